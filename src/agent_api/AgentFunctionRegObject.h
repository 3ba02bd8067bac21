#pragma once
// The frame every agent script function ("LuaAgent" and "LuaActing") follows,
// and the fixed order in which the two categories enter their functions into
// the script state.
//
// A function declares its argument count (exact, or kOptionalArguments for the
// functions that read optional arguments by position) and its result count (0,
// 1 or kUncheckedResults); the frame does the count check and the trace line
// before the body and the result check after it:
//
//     #include "agent_api/AgentFunctionRegObject.h"
//     SCRIPT_FUNCTION_FILE(AgentLifeScriptFunctions)        // once per file
//
//     AGENT_FUNCTION(LuaAgent, AgentGetName, 1, 1, "string AgentGetName(agent)",
//                    "Get the name of the agent.") {
//         Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);  // read every argument,
//         lua_settop(L, 0);                                 // empty the stack,
//         ScriptManager::PushText(L, agent ? agent->GetName() : String());  // act, push
//     }
//
// The body sees `L` and `frame` (frame.Count() is the number of arguments the
// script passed; frame.Report(reason) is the function's "ScriptError" report).
// An agent that does not resolve is the function's own business: it skips its
// work and pushes its value for a missing agent, reporting nothing.
//
// Joining a later unit of functions: its file uses AGENT_FUNCTION with a name
// already listed in LUA_AGENT_FUNCTIONS below (the list is the registration
// order; a name not listed does not compile), and the file's anchor is added
// to SCRIPT_FUNCTION_FILES in app/ScriptFunctionFiles.cpp. Nothing else
// changes: each record takes its place from the list, whatever order the files
// are linked in.
#include "scene/SceneScriptConversions.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"

// The "LuaAgent" functions in their registration order.
#define LUA_AGENT_FUNCTIONS(X)                                                                                     \
    X(AgentCreate) X(AgentDuplicate) X(AgentDestroy) X(AgentAtCursorPos) X(AgentIsUnderCursor) X(AgentAtScreenPos) \
    X(AgentAttach) X(AgentAttachToNode) X(AgentDetach) X(AgentCollide) X(AgentContaining) X(AgentFind)             \
    X(AgentExists) X(AgentGetPos) X(AgentSetPos) X(AgentGetRot) X(AgentSetRot) X(AgentIncYRot)                     \
    X(AgentGetForwardVec) X(AgentGetRightVec) X(AgentGetName) X(AgentSetName) X(AgentIsAncestor)                   \
    X(AgentGetParent) X(AgentHasChild) X(AgentGetChild) X(AgentGetChildren) X(AgentGetScreenPos)                   \
    X(AgentGetSelectionScreenPos) X(AgentGetWorldRot) X(AgentSetWorldRot) X(AgentGetWorldPos)                      \
    X(AgentSetWorldPos) X(AgentSetWorldPosFromScreenPos) X(AgentGetWorldPosFromScreenPos)                          \
    X(AgentSetWorldPosFromCursorPos) X(AgentGetWorldPosFromCursorPos) X(AgentHide) X(AgentInsert)                  \
    X(AgentIsHidden) X(AgentFacePos) X(AgentGetProperties) X(AgentGetSceneProperties)                              \
    X(AgentGetClassProperties) X(AgentGetProperty) X(AgentHasProperty) X(AgentSetProperty)                         \
    X(AgentRemovePropertyKeyValues) X(AgentImportPropertyKeyValues) X(AgentImportAgentPropertyKeyValues)          \
    X(AgentIsParentProperty) X(AgentRestore) X(AgentSetSelectable) X(AgentGetCamera) X(AgentEnableMover)           \
    X(AgentGetScene) X(AgentGetPixelScale) X(AgentDistanceToAgent) X(AgentGetSelectionCenter)                      \
    X(AgentLocalToWorld) X(AgentWorldToLocal) X(AgentRotateToWorld) X(AgentRotateToLocal) X(AgentGetAnglesTo)      \
    X(AgentIsOnScreen)

// The "LuaActing" functions in their registration order.
#define LUA_ACTING_FUNCTIONS(X) X(ActorToAgent) X(AgentToActor)

// Each function's place (1-based) in its category's list.
#define AGENT_FUNCTION_PLACE(Name) Name,
enum class LuaAgentPlace { kBeforeFirst, LUA_AGENT_FUNCTIONS(AGENT_FUNCTION_PLACE) kCount };
enum class LuaActingPlace { kBeforeFirst, LUA_ACTING_FUNCTIONS(AGENT_FUNCTION_PLACE) kCount };
#undef AGENT_FUNCTION_PLACE

// One shared text per category.
inline constexpr char kLuaAgentCategoryText[] = "LuaAgent";
inline constexpr char kLuaActingCategoryText[] = "LuaActing";

// A record whose four texts stay null until Register fills them.
class AgentFunctionRegObject : public LuaFunctionRegObject {
public:
    AgentFunctionRegObject(LuaFunctionList& list, int place, const char* name, const char* prototype,
                           const char* category, const char* help, lua_CFunction function);
    void Register() override;

private:
    const char* mTexts[4];
};

constexpr int kOptionalArguments = -1;
constexpr int kUncheckedResults = -1;

// The frame around one body: count check (or none) and trace line, the body,
// the result check (or none). Returns the number of results.
int RunAgentFunction(lua_State* L, ScriptFrame& frame, int arguments, int results,
                     void (*body)(lua_State*, ScriptFrame&));

#define AGENT_FUNCTION(Category, Name, Arguments, Results, Prototype, Help)                                     \
    static void lua##Name##Body(lua_State* L, ScriptFrame& frame);                                             \
    static int lua##Name(lua_State* L);                                                                        \
    static AgentFunctionRegObject lua##Name##Reg(Category##Functions, int(Category##Place::Name), #Name,       \
                                                 Prototype, k##Category##CategoryText, Help,                   \
                                                 &lua##Name);                                                \
    static int lua##Name(lua_State* L) {                                                                       \
        return RunScriptFunction(L, lua##Name##Reg, [](lua_State* L, ScriptFrame& frame) {                     \
            return RunAgentFunction(L, frame, Arguments, Results, &lua##Name##Body);                           \
        });                                                                                                    \
    }                                                                                                          \
    static void lua##Name##Body([[maybe_unused]] lua_State* L, [[maybe_unused]] ScriptFrame& frame)
