// The "LuaChore" functions that play a chore: ChorePlay gives the script the
// chore's controller, ChorePlayAndWait sleeps the calling thread until the
// controller completes.
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreScriptArguments.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptThreads.h"

SCRIPT_FUNCTION_FILE(ChoreScriptFunctions)

namespace ChoreScript {

PlayArguments ReadPlayArguments(lua_State* L, int first, int count) {
    PlayArguments arguments;
    if (count >= first) arguments.priority = ScriptManager::ToInteger(L, first);
    for (int i = first + 1; i < count; i += 2)
        arguments.remap[ScriptManager::ToText(L, i)] = ScriptManager::ToText(L, i + 1);
    return arguments;
}

Ptr<PlaybackController> PlayOnNewController(Chore& chore, const PlayArguments& arguments) {
    Ptr<PlaybackController> controller(new PlaybackController);
    chore.Play(arguments.priority, &arguments.remap, controller.Get());
    controller->Play();
    controller->ClearFlags(PlaybackController::eLooping);
    return controller;
}

} // namespace ChoreScript

namespace {

// Reads the chore, the priority and the name pairs, empties the stack and
// plays the chore on a new controller, started and not looping. Null when
// the chore cannot be reached.
Ptr<PlaybackController> PlayFromArguments(lua_State* L, ScriptFrame& frame) {
    HandleLock<Chore> handle;
    Chore* chore = ChoreScript::ReadChore(L, 1, handle);
    if (!chore) {
        lua_settop(L, 0);
        return Ptr<PlaybackController>();
    }
    const ChoreScript::PlayArguments arguments = ChoreScript::ReadPlayArguments(L, 2, frame.Count());
    lua_settop(L, 0);
    return ChoreScript::PlayOnNewController(*chore, arguments);
}

} // namespace

SCRIPT_FUNCTION(LuaChore, 1, ChorePlay, "controller ChorePlay(chore)",
                "Play the specified chore.\nFirst optional parameter is controller priority (default is 100).\n"
                "Additional optional parameters are for remapping chore agent names:\neach pair of parameters "
                "specifies the current agent name, followed by the new agent name.") {
    frame.AcceptAny();
    Ptr<PlaybackController> controller = PlayFromArguments(L, frame);
    if (controller)
        ScriptManager::PushValue(L, controller.Get(), GetMetaClassDescription<PlaybackController>());
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaChore, 2, ChorePlayAndWait, "nil ChorePlayAndWait(chore)",
                "Play the specified chore and wait until playback is complete.\nFirst optional parameter is "
                "controller priority (default is 100).\nAdditional optional parameters are for remapping chore "
                "agent names:\neach pair of parameters specifies the current agent name, followed by the new "
                "agent name.") {
    frame.AcceptAny();
    // Without a thread to wait, the chore plays on, unwaited.
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "the chore is not played");
    if (place.refused) return frame.Results(0);
    Ptr<PlaybackController> controller = PlayFromArguments(L, frame);
    if (!controller || !place.thread) return frame.Results(0);
    return ScriptManager::YieldIntoWait(L, place.thread, {.controller = controller.Get()});
}
