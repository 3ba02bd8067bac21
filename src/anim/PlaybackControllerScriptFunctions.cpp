// The "LuaPlaybackController" script functions. Scripts never make play clocks
// here: they get them from the functions that start something playing and from
// ControllerFind, and pass them back as the first argument. A value that is no
// play clock's table makes every function do nothing (and give its neutral
// result).
#include "anim/PlaybackController.h"
#include "core/Seams.h"
#include "resource/HandleObjectInfo.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"


// Lets Lua scripts steer play clocks. A call checks its argument count, resolves its first
// argument to a controller through ToController and ControllerOf, reads the other arguments,
// clears the Lua stack, and only then acts and reports its result count. The small templates carry
// that order for the common shapes, with a lambda as the action; waiting, killing, finding and a
// few others spell it out. Clocks reach scripts through PushPlaybackControllerValue, where every
// table is one script hold, so how long a script keeps its tables affects whether a looping or
// paused clock goes on.
SCRIPT_FUNCTION_FILE(PlaybackControllerScriptFunctions)

bool PushPlaybackControllerValue(lua_State* L, const void* value, MetaClassDescription* description) {
    // On false nothing has been pushed, so the caller's Lua stack is as it was. The description
    // must be exactly the controller's, because value is an untyped pointer.
    if (!value || description != GetMetaClassDescription<PlaybackController>()) return false;
    // A new table each time (binding it is a script hold), owned by Lua's collector.
    ScriptObject* object = ScriptManager::CreateScriptObject(const_cast<void*>(value), description);
    // Two pushes of one controller give two tables and two holds. Dropping one table changes
    // nothing; only the release of the last hold can stop a controller left looping or paused.
    object->Push(L, true);
    object->MakeCollectable(L, true);
    return true;
}

namespace {

MetaClassDescription* ControllerClass() { return GetMetaClassDescription<PlaybackController>(); }

// The play clock a script object is bound to: directly, or through a resource
// record of the clock's class (loaded as a dereference loads it).
PlaybackController* ControllerOf(ScriptObject* object, ScriptFrame& frame) {
    // A table unbound by ControllerKill may still have its ScriptObject, with no object behind it;
    // it names no controller.
    if (!object || !object->mpObject) return nullptr;
    // mpObject is untyped, so the description has to be compared before the cast.
    if (object->mpDescription == ControllerClass()) return static_cast<PlaybackController*>(object->mpObject);
    if (object->mpDescription == GetMetaClassDescription<HandleObjectInfo>()) {
        auto* record = static_cast<HandleObjectInfo*>(object->mpObject);
        // The record's class is tested before the pointer is asked for, so a record of another
        // class is reported without being loaded here. Objects that are neither a controller nor a
        // record fall through to null with no report.
        if (record->mpClassDescription == ControllerClass())
            return static_cast<PlaybackController*>(HandleBase(record).GetHandleObjectPointer());
        frame.Report("the resource is not a playback controller");
    }
    return nullptr;
}

// A table whose controller is gone (killed, or ended and freed) names no controller,
// as nil does: every function then does nothing, without a report.
PlaybackController* ToController(lua_State* L, int index, ScriptFrame& frame) {
    // Tested before the lookup, so an ended table never gets as far as ControllerOf and its
    // report. ControllerKill repeats this test because it needs the ScriptObject as well as the
    // controller.
    if (ScriptManager::IsTableOfEndedObject(L, index)) return nullptr;
    return ControllerOf(ScriptManager::ToScriptObject(L, index), frame);
}

// The script library's string conversion: a string or a number's text, else empty.
String TextOf(lua_State* L, int index) {
    size_t length = 0;
    // lua_isstring also accepts numbers, and lua_tolstring then turns the number into a string in
    // its stack slot. Callers must use the result before they clear the stack, since Lua owns the
    // text.
    const char* text = lua_isstring(L, index) ? lua_tolstring(L, index, &length) : nullptr;
    return text ? String(text, length) : String();
}

// The shape of most functions: a controller and nothing more.
template <class Act>
int WithController(lua_State* L, ScriptFrame& frame, Act act) {
    if (!frame.Accept(1)) return 0;
    PlaybackController* controller = ToController(L, 1, frame);
    // The arguments are dropped before the action, so callbacks it may run do not find them on the
    // stack. The raw pointer outlives the table's stack slot because controllers are deleted by
    // the frame update or a collect, not when a count falls.
    lua_settop(L, 0);
    if (controller) act(*controller);
    return frame.Results(0);
}

// A controller and an on/off value for one flag bit of its own.
int SetFlag(lua_State* L, ScriptFrame& frame, uint32_t bit) {
    if (!frame.Accept(2)) return 0;
    PlaybackController* controller = ToController(L, 1, frame);
    // Lua truth applies: only nil and false turn the bit off, so ControllerSetLooping(c, 0) turns
    // looping on.
    bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    // Changes the bit on this controller alone, not on its root or children.
    if (controller) controller->SetFlagsTo(bit, on);
    return frame.Results(0);
}

// A controller and a number (a time, a volume, a priority), checked by
// ScriptFrame::AcceptFinite before `act` runs.
template <class Act>
int WithTime(lua_State* L, ScriptFrame& frame, const char* what, bool nonNegative, Act act) {
    if (!frame.Accept(2)) return 0;
    PlaybackController* controller = ToController(L, 1, frame);
    float number = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    // The number is checked first, so a bad one is caught even when there is no controller. With
    // nonNegative false, negative numbers pass on to the action.
    if (frame.AcceptFinite(what, number, nonNegative) && controller) act(*controller, number);
    return frame.Results(0);
}

// A controller in, one number out (`fallback` without a controller).
template <class Get>
int GetNumber(lua_State* L, ScriptFrame& frame, float fallback, Get get) {
    if (!frame.Accept(1)) return 0;
    PlaybackController* controller = ToController(L, 1, frame);
    lua_settop(L, 0);
    // With a fallback of 0, a script cannot tell a missing controller from one whose value is 0.
    ScriptManager::PushNumber(L, controller ? get(*controller) : fallback);
    return frame.Results(1);
}

// A controller in, true or false out (false without a controller).
template <class Get>
int GetTruth(lua_State* L, ScriptFrame& frame, Get get) {
    if (!frame.Accept(1)) return 0;
    PlaybackController* controller = ToController(L, 1, frame);
    lua_settop(L, 0);
    // The && keeps get from running on a null controller.
    lua_pushboolean(L, controller && get(*controller));
    return frame.Results(1);
}

// Playing is read from the root, but the started bit from this controller itself. ControllerWait
// and ControllerIsPlaying share this test, so a controller that a script sees as playing is also
// one it can wait for.
bool IsPlayingOrStarting(const PlaybackController& c) {
    return c.IsPlaying() || c.HasFlags(PlaybackController::eStartedThisFrame);
}

const PlaybackController& RootOf(const PlaybackController& c) {
    // GetRoot is private, so the climb uses GetParent. Each counted Ptr it returns ends with the
    // loop test; the child's own link keeps the parent counted after that.
    const PlaybackController* root = &c;
    while (PlaybackController* parent = root->GetParent().Get()) root = parent;
    return *root;
}

}  // namespace

SCRIPT_FUNCTION(LuaPlaybackController, 1, ControllerPlay, "nil ControllerPlay(playbackController)", "Play") {
    return WithController(L, frame, [](PlaybackController& c) { c.Play(); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 2, ControllerPause, "nil ControllerPause(playbackController)", "Pause") {
    return WithController(L, frame, [](PlaybackController& c) { c.Pause(); });
}

// Stop clears playing without the stop callbacks and does not complete the play, so it does not
// wake a script in ControllerWait. ControllerKill does end the play.
SCRIPT_FUNCTION(LuaPlaybackController, 3, ControllerStop, "nil ControllerStop(playbackController)", "Stop") {
    return WithController(L, frame, [](PlaybackController& c) { c.Stop(); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 4, ControllerWait, "nil ControllerWait(playbackController)",
                "Wait for this controller to end") {
    if (!frame.Accept(1)) return 0;
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "nothing is waited for");
    if (place.refused) return frame.Results(0);
    PlaybackController* controller = ToController(L, 1, frame);
    lua_settop(L, 0);
    // A controller that is not playing may never complete, so waiting on it could leave the thread
    // asleep; the script goes on at once instead. Looping is not tested: a wait on a loop lasts
    // until something ends it, such as a kill or a fade out.
    if (!place.thread || !controller || !IsPlayingOrStarting(*controller)) return frame.Results(0);
    // The thread holds the controller and wakes on its completion callbacks.
    return ScriptManager::YieldIntoWait(L, place.thread, {.controller = controller});
}

SCRIPT_FUNCTION(LuaPlaybackController, 5, ControllerFadeIn, "nil ControllerFadeIn(playbackController,fadeSeconds)",
                "Fade In") {
    return WithTime(L, frame, "the fade's time", false, [](PlaybackController& c, float seconds) { c.FadeIn(seconds); });
}

// The end of the fade completes the controller, so this also ends a looping one and wakes the
// threads waiting on it.
SCRIPT_FUNCTION(LuaPlaybackController, 6, ControllerFadeOut, "nil ControllerFadeOut(playbackController,fadeSeconds)",
                "Fade Out") {
    return WithTime(L, frame, "the fade's time", false,
                    [](PlaybackController& c, float seconds) { c.FadeOut(seconds); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 7, ControllerFadeTo,
                "nil ControllerFadeTo(playbackController,fadeSeconds,fadeTo)", "Fade To") {
    if (!frame.Accept(3)) return 0;
    PlaybackController* controller = ToController(L, 1, frame);
    float seconds = ScriptManager::ToNumber(L, 2);
    float to = ScriptManager::ToNumber(L, 3);
    lua_settop(L, 0);
    // A fade toward no number never reaches its end either.
    if (!frame.AcceptFinite("the fade's time", seconds) || !frame.AcceptFinite("the fade's end", to))
        return frame.Results(0);
    // The fade starts from the total contribution, parents included: with 0.5 here under a parent
    // at 0.5 it starts at 0.25.
    if (controller) controller->SetFade(seconds, controller->GetTotalContribution(), to);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPlaybackController, 8, ControllerKill, "nil ControllerKill(playbackController)", "Kill") {
    if (!frame.Accept(1)) return 0;
    // The ScriptObject itself is needed, to unbind it below, so ToController is not enough.
    ScriptObject* object =
        ScriptManager::IsTableOfEndedObject(L, 1) ? nullptr : ScriptManager::ToScriptObject(L, 1);
    PlaybackController* controller = ControllerOf(object, frame);
    lua_settop(L, 0);
    if (controller) {
        // Unbinding releases this table's hold; the table no longer names the
        // controller. Releasing the last hold stops a looping or paused
        // controller, stop callbacks and all; its owners hear of the stop once.
        uint32_t stops = controller->GetStopCount();
        // The stop count must be read before this call, which may itself stop the controller. If
        // it was 3 and the release makes it 4, EndSince(3) runs the completion callbacks but not
        // the stop callbacks again. If another table still holds the controller, the count stays 3
        // and EndSince runs both.
        object->SetObject(nullptr, nullptr);
        controller->EndSince(stops);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPlaybackController, 9, ControllerGetLength, "float ControllerGetLength(playbackController)",
                "Controller length, in seconds") {
    if (!frame.Accept(1)) return 0;
    PlaybackController* controller = ToController(L, 1, frame);
    lua_settop(L, 0);
    // Gives nil rather than 0 without a controller, because 0 is a real length: a new controller
    // starts with it.
    if (controller)
        ScriptManager::PushNumber(L, controller->mLength);
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPlaybackController, 10, ControllerSetLength, "nil ControllerSetLength(playbackController,_len)",
                "Set length, in seconds") {
    // Also resets the play range to [0, length], dropping a narrower one, and leaves the time
    // where it is. Negative lengths are refused.
    return WithTime(L, frame, "the length", true, [](PlaybackController& c, float length) { c.SetLength(length); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 11, ControllerIsPlaying, "bool ControllerIsPlaying(playbackController)",
                "Is the playback controller playing?") {
    return GetTruth(L, frame, [](PlaybackController& c) { return IsPlayingOrStarting(c); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 12, ControllerIsPaused, "bool ControllerIsPaused(playbackController)",
                "Is the playback controller paused?") {
    // Asks the root, so a child of a paused parent answers true, and its own paused bit does not
    // count while it has a parent.
    return GetTruth(L, frame,
                    [](PlaybackController& c) { return RootOf(c).HasFlags(PlaybackController::ePaused); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 13, ControllerSetVolume, "nil ControllerSetVolume(playbackController,volume)",
                "Set the volume (0..1)") {
    // Writes the same field as ControllerSetContribution, so the later call wins. The value is not
    // clamped to 0..1.
    return WithTime(L, frame, "the volume", false,
                    [](PlaybackController& c, float volume) { c.mContribution = volume; });
}

SCRIPT_FUNCTION(LuaPlaybackController, 14, ControllerSetLooping,
                "nil ControllerSetLooping(playbackController,looping)", "Set looping on or off") {
    return SetFlag(L, frame, PlaybackController::eLooping);
}

SCRIPT_FUNCTION(LuaPlaybackController, 15, ControllerSetEndPause,
                "nil ControllerSetEndPause(playbackController,endPause)", "Turn end pause on or off") {
    // At its end such a controller runs its completion callbacks, which wakes waiting scripts, but
    // stays paused on its last time instead of being stopped.
    return SetFlag(L, frame, PlaybackController::eEndPause);
}

SCRIPT_FUNCTION(LuaPlaybackController, 16, ControllerGetTime, "float ControllerGetTime(playbackController)",
                "Get the current time") {
    // A controller that follows its parent's time answers with the time of the first one up the
    // chain that does not.
    return GetNumber(L, frame, 0.0f, [](PlaybackController& c) { return c.GetTime(); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 17, ControllerSetTime, "nil ControllerSetTime(playbackController,time)",
                "Set the current time") {
    // At or past the length, a looping controller wraps and another one stops.
    return WithTime(L, frame, "the time", false, [](PlaybackController& c, float time) { c.SetTime(time); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 18, ControllerSetTimePercent,
                "nil ControllerSetTimePercent(playbackController,time)", "Set the current percentage (0..1)") {
    // The value is a fraction, not a percentage: 0.25 on a length of 8 gives 2 seconds.
    return WithTime(L, frame, "the time", false,
                    [](PlaybackController& c, float fraction) { c.SetTimePercent(fraction); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 19, ControllerGetContribution,
                "float ControllerGetContribution(playbackController)",
                "Get the contribution of the playback controller") {
    // This is the product up the parent chain, so it can differ from the value last set: 0.5 set
    // under a parent at 0.5 reads back as 0.25.
    return GetNumber(L, frame, 0.0f, [](PlaybackController& c) { return c.GetTotalContribution(); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 20, ControllerSetContribution,
                "nil ControllerSetContribution(playbackController,contibution)",
                "Set the contribution of the playback controller") {
    return WithTime(L, frame, "the contribution", false,
                    [](PlaybackController& c, float contribution) { c.mContribution = contribution; });
}

SCRIPT_FUNCTION(LuaPlaybackController, 21, ControllerDisableTimeSync,
                "nil ControllerDisableTimeSync(playbackController,onOff)",
                "Disable/Enable the time syncronaztion for this controller") {
    // The bit means off, so true disables the syncing and false restores it.
    return SetFlag(L, frame, PlaybackController::eTimeSyncOff);
}

SCRIPT_FUNCTION(LuaPlaybackController, 22, ControllerSetMusic, "nil ControllerSetMusic(playbackController,onOff)",
                "Set the controller as a music controller") {
    return SetFlag(L, frame, PlaybackController::eMusicChannel);
}

SCRIPT_FUNCTION(LuaPlaybackController, 23, ControllerSetAmbient, "nil ControllerSetAmbient(playbackController,onOff)",
                "Set the controller as an ambient sound controller") {
    // The music and ambient bits are independent: setting one does not clear the other.
    return SetFlag(L, frame, PlaybackController::eAmbientChannel);
}

SCRIPT_FUNCTION(LuaPlaybackController, 24, ControllerSetName,
                "nil ControllerSetName(playbackController,controllerName)", "Name the playback controller") {
    if (!frame.Accept(2)) return 0;
    PlaybackController* controller = ToController(L, 1, frame);
    String name = TextOf(L, 2);
    lua_settop(L, 0);
    if (controller) controller->mName = name;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPlaybackController, 25, ControllerFind, "PlaybackController ControllerFind(controllerName)",
                "Find the playback controller") {
    if (!frame.Accept(1)) return 0;
    String name = TextOf(L, 1);
    lua_settop(L, 0);
    // The newest of that name: the last match in creation order.
    Ptr<PlaybackController> found;
    // Names need not be unique, so the walk cannot stop at the first match and visits every
    // controller on each call.
    for (PlaybackController* c = PlaybackController::GetFirst(); c; c = PlaybackController::GetNext(c))
        if (c->mName == name) found = c;
    // The Ptr keeps the controller counted until the new table has its own hold. That hold
    // matters: if it is the only one, its release can stop a looping controller that was merely
    // looked up.
    ScriptManager::PushValue(L, found.Get(), found ? ControllerClass() : nullptr);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPlaybackController, 26, ControllerDrift, "nil ControllerDrift(controller,onOff)", "") {
    // With this bit on, a script can let go of its last table and a looping or paused controller
    // is not stopped for it.
    return SetFlag(L, frame, PlaybackController::eDrift);
}

SCRIPT_FUNCTION(LuaPlaybackController, 27, ControllerSetPriority, "nil ControllerSetPriority(controller,pri)",
                "Set the priority for the controller") {
    // The finite check comes before the conversion, since infinity and NaN have no integer value.
    return WithTime(L, frame, "the priority", false,
                    [](PlaybackController& c, float priority) { c.SetPriority(ScriptManager::ToInteger(priority)); });
}

SCRIPT_FUNCTION(LuaPlaybackController, 28, ControllerSetScene, "nil ControllerSetScene(controller,scene)",
                "Set the controller's scene.") {
    if (!frame.Accept(2)) return 0;
    PlaybackController* controller = ToController(L, 1, frame);
    Scene* scene = Seams::ScriptToScene(L, 2);
    lua_settop(L, 0);
    // A value that gives no scene leaves the present one in place, so this cannot clear it. The
    // scene is stored on the root, so setting it through a child changes it for the whole tree.
    if (controller && scene) controller->SetScene(scene);
    return frame.Results(0);
}
