#pragma once
// The categories of script functions, in the order their register-alls run at
// every start of the script state, each with the number of functions it holds
// once every subsystem has landed.
#include "script/LuaFunctionRegObject.h"

#define SCRIPT_CATEGORIES(X)        \
    X(LuaActing, 2)                 \
    X(LuaAgent, 65)                 \
    X(LuaAnimation, 13)             \
    X(LuaAudio, 5)                  \
    X(LuaCamera, 13)                \
    X(LuaChore, 40)                 \
    X(LuaCursor, 17)                \
    X(LuaDialog, 30)                \
    X(LuaFile, 11)                  \
    X(LuaInput, 10)                 \
    X(LuaMisc, 44)                  \
    X(LuaPlaybackController, 28)    \
    X(LuaPropertySet, 24)           \
    X(LuaResource, 18)              \
    X(LuaRollover, 7)               \
    X(LuaScene, 19)                 \
    X(LuaShader, 15)                \
    X(LuaSkeleton, 11)              \
    X(LuaLanguage, 15)              \
    X(LuaText, 20)                  \
    X(LuaThread, 12)                \
    X(LuaWalkBoxes, 7)              \
    X(LuaRender, 11)                \
    X(LuaSubtitle, 14)              \
    X(LuaContainer, 5)              \
    X(LuaMesh, 5)                   \
    X(LuaMovie, 4)                  \
    X(LuaGameLogic, 5)              \
    X(LuaRules, 5)                  \
    X(LuaPath, 16)                  \
    X(LuaTexture, 5)                \
    X(LuaDictionary, 3)             \
    X(LuaDebug, 4)                  \
    X(LuaSQL, 5)                    \
    X(LuaMath, 5)                   \
    X(LuaInstall, 5)                \
    X(LuaPhysics, 9)                \
    X(LuaString, 2)

// Each category's function list (LuaStringFunctions ...) and register-all
// (RegisterLuaStringFunctions ...), which calls Register on every record of
// the list from head to tail and returns the list.
#define SCRIPT_CATEGORY_DECLARE(Name, Count) \
    extern LuaFunctionList Name##Functions;  \
    LuaFunctionList* Register##Name##Functions();
SCRIPT_CATEGORIES(SCRIPT_CATEGORY_DECLARE)
#undef SCRIPT_CATEGORY_DECLARE

// The 39th register-all: a unit without functions or category name.
LuaFunctionList* RegisterUnnamedFunctions();

struct ScriptCategory {
    const char* name;  // null for the unnamed unit
    int functionCount; // once every subsystem has landed
    LuaFunctionList* list;
    LuaFunctionList* (*registerAll)();
};

constexpr int kScriptCategoryCount = 39;
// In registration order.
extern const ScriptCategory kScriptCategories[kScriptCategoryCount];
