#include "script/ScriptCategories.h"

#include "core/Seams.h"

namespace {

LuaFunctionList* RegisterList(LuaFunctionList& list) {
    for (LuaFunctionRegObject* record = list.mpHead; record; record = LuaFunctionList::Next(record))
        record->Register();
    return &list;
}
constinit LuaFunctionList gUnnamedFunctions;
}  // namespace

// Constant-initialised, so records of any file can link into them during
// static initialisation.
#define SCRIPT_CATEGORY_DEFINE(Name, Count) \
    constinit LuaFunctionList Name##Functions; \
    LuaFunctionList* Register##Name##Functions() { return RegisterList(Name##Functions); }
SCRIPT_CATEGORIES(SCRIPT_CATEGORY_DEFINE)
#undef SCRIPT_CATEGORY_DEFINE

LuaFunctionList* RegisterUnnamedFunctions() {
    // Every file of script functions is linked: the shell's list names them all.
    Seams::KeepScriptFunctionFiles();
    return RegisterList(gUnnamedFunctions);
}

#define SCRIPT_CATEGORY_ENTRY(Name, Count) {#Name, Count, &Name##Functions, &Register##Name##Functions},
const ScriptCategory kScriptCategories[kScriptCategoryCount] = {
    SCRIPT_CATEGORIES(SCRIPT_CATEGORY_ENTRY){nullptr, 0, &gUnnamedFunctions, &RegisterUnnamedFunctions}};
#undef SCRIPT_CATEGORY_ENTRY
