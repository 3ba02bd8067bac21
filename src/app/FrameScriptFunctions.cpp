// LuaMisc: the frame loop's own values for the game's scripts (the frame clock,
// the time scale) and the script's way to end the game.
#include "app/GameEngine.h"
#include "core/FrameClock.h"
#include "platform/WindowSystem.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptNumber.h"

#include <cmath>

SCRIPT_FUNCTION_FILE(FrameScriptFunctions)

namespace {

int PushFrameValue(lua_State* L, ScriptFrame& frame, double value) {
    if (!frame.Accept(0)) return 0;
    ScriptManager::PushNumber(L, value);
    return frame.Results(1);
}

}  // namespace

SCRIPT_FUNCTION(LuaMisc, 6, SetTimeScale, "nil SetTimeScale(scale)", "") {
    if (!frame.Accept(1)) return 0;
    const float scale = ScriptManager::ToNumber(L, 1);
    lua_settop(L, 0);
    // Below 0 is a pause (games pause with -1) and 10 or more is 10, infinities too:
    // both are meant. NaN is no number: said, as the readers say a text of no number,
    // and it pauses as 0 does.
    if (std::isnan(scale)) frame.Report("argument 1 is NaN, no number; 0 is taken");
    GameEngine::SetTimeScale(scale);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 25, GetFrameNumber, "int GetFrameNumber()", "") {
    return PushFrameValue(L, frame, gFrameNumber);
}

SCRIPT_FUNCTION(LuaMisc, 26, GetFrameTime, "float GetFrameTime()", "Get the number of seconds the last frame lasted") {
    return PushFrameValue(L, frame, gFrameTime);
}

SCRIPT_FUNCTION(LuaMisc, 27, GetAverageFrameTime, "float GetAverageFrameTime()",
                "Get the average number of seconds the last frame lasted") {
    return PushFrameValue(L, frame, gAverageFrameTime);
}

SCRIPT_FUNCTION(LuaMisc, 28, GetTotalTime, "float GetTotalTime()",
                "Get the number of seconds the game has been running") {
    return PushFrameValue(L, frame, gTotalTime);
}

SCRIPT_FUNCTION(LuaMisc, 35, EngineQuit, "nil EngineQuit()", "Exit the program.") {
    if (!frame.Accept(0)) return 0;
    GameEngine::SetQuitAllowed(true);
    WindowSystem::Get().PostQuit(1);
    return frame.Results(0);
}
