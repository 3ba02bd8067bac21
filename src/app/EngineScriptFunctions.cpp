// "LuaMisc" script functions of the engine itself: random numbers, the
// developer key chord, a full garbage collection, a validity test for script
// objects, and the few that answer fixed values in this engine. SetTimeScale,
// between them in the list, is with the frame loop's functions.
#include "app/GameEngine.h"
#include "core/Random.h"
#include "platform/KeyboardState.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(EngineScriptFunctions)

namespace {

// The single-precision number nearest to 1/32767: a draw times it lies in [0, 1].
constexpr float kDrawScale = 3.0518509e-05f;

// The developer chord: Shift, Ctrl and 'D', asked in this order.
constexpr int kDeveloperChord[] = {0x10, 0x11, 0x44};

}  // namespace

SCRIPT_FUNCTION(LuaMisc, 1, QXFSendTracking, "nil QXFSendTracking(_tagName,_action,_lastCall)",
                "For QXF demo tracking software") {
    frame.AcceptAny(3, "the tag's name");
    // Read as the tracking call would send them; this platform has no tracking
    // library, so they go nowhere and the script goes on.
    const String tag = ScriptManager::ToText(L, 1);
    const String action = frame.Count() == 2 || frame.Count() == 3 ? ScriptManager::ToText(L, 2) : String();
    const bool lastCall = frame.Count() == 3 && lua_toboolean(L, 3);
    (void)tag;
    (void)action;
    (void)lastCall;
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 2, Test, "float Test()", "") {
    if (!frame.Accept(0)) return 0;
    // Nothing to test: the promised number, so the call is not reported as wrong.
    ScriptManager::PushNumber(L, 0.0);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 3, GetProjectName, "string GetProjectName()", "") {
    if (!frame.Accept(0)) return 0;
    lua_pushstring(L, GameEngine::GetProjectName());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 4, IsToolBuild, "bool IsToolBuild()", "") {
    if (!frame.Accept(0)) return 0;
    lua_pushboolean(L, false);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 5, ResetSourceSafe, "nil ResetSourceSafe()", "") {
    if (!frame.Accept(0)) return 0;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 7, GarbageCollect, "nil GarbageCollect()", "") {
    if (!frame.Accept(0)) return 0;
    ScriptManager::CollectGarbage();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 8, RandomInt, "int RandomInt(low,high)", "") {
    if (!frame.Accept(2)) return 0;
    const int low = ScriptManager::ToInteger(L, 1);
    const int high = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    // Single precision throughout, and cut toward zero: negative ranges favour
    // the values nearer zero, as games were tuned with.
    const float above = float(high) + 1.0f;
    const float base = float(low);
    const float unit = float(EngineRand()) * kDrawScale;
    const int drawn = ScriptManager::ToInteger(base + unit * (above - base));
    ScriptManager::PushNumber(L, drawn > high ? high : drawn);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 9, RandomFloat, "float RandomFloat(low,high)", "") {
    if (!frame.Accept(2)) return 0;
    const float low = ScriptManager::ToNumber(L, 1);
    const float high = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    const float unit = float(EngineRand()) * kDrawScale;
    ScriptManager::PushNumber(L, low + (high - low) * unit);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 10, DeveloperKeyPressed, "bool DeveloperKeyPressed()", "") {
    if (!frame.Accept(0)) return 0;
    const KeyboardState& keys = KeyboardState::Get();
    bool held = true;
    for (int key : kDeveloperChord) {
        if (!keys.IsKeyDown(key)) {
            held = false;
            break;
        }
    }
    lua_pushboolean(L, held);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 11, ValidateZ7Object, "bool ValidateZ7Object(obj)", "Is this a valid Z7 object?") {
    if (!frame.Accept(1)) return 0;
    const bool valid = ScriptManager::ToScriptObject(L, 1) != nullptr;
    lua_settop(L, 0);
    lua_pushboolean(L, valid);
    return frame.Results(1);
}
