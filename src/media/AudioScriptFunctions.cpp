// The "LuaAudio" functions: scripts play an audio or voice resource on a new
// controller, which they get back (or sleep on until it ends), and ask for a
// voice's length. A name's extension is replaced by the resource's ("music.ogg"
// plays music.aud).
#include "anim/PlaybackController.h"
#include "media/AudioData.h"
#include "media/AudioSound.h"
#include "media/VoiceData.h"
#include "media/VoiceSound.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptThreads.h"

SCRIPT_FUNCTION_FILE(AudioScriptFunctions)

namespace {

// Reads the resource, the volume and the fade-in (left out: full volume and none; given,
// numbers, so that a nil there, a typo'd variable, is said), empties the stack and plays
// the data on a new controller that owns its sound. Null when it does not load.
Ptr<PlaybackController> PlayAudio(lua_State* L, ScriptFrame& frame) {
    const int n = frame.Count();
    Handle<AudioData> handle = ScriptManager::ToHandle<AudioData>(L, 1);
    const float volume = n >= 2 ? ScriptManager::ToNumber(L, 2) : 1.0f;
    const float fade = n >= 3 ? ScriptManager::ToNumber(L, 3) : 0.0f;
    lua_settop(L, 0);
    auto* data = static_cast<AudioData*>(handle.GetHandleObjectPointer());
    if (!data) return Ptr<PlaybackController>();
    Ptr<PlaybackController> controller(new PlaybackController);
    controller->SetLength(data->mLength);
    controller->mName = handle.GetObjectName();
    controller->mContribution = volume;
    auto* sound = new AudioSound;
    sound->SetData(handle);
    sound->SetController(controller);
    if (fade == 0.0f) controller->Play();
    else controller->FadeIn(fade);
    controller->AddAnonymousObjData<AudioSound>(sound);
    return controller;
}

// The same for a voice: the volume and whether it is a language line (the
// voice channel and the voice-line rules).
Ptr<PlaybackController> PlayVoice(lua_State* L, ScriptFrame& frame) {
    Handle<VoiceData> handle = ScriptManager::ToHandle<VoiceData>(L, 1);
    const float volume = frame.Count() >= 2 ? ScriptManager::ToNumber(L, 2) : 1.0f;
    const bool line = lua_toboolean(L, 3);
    lua_settop(L, 0);
    auto* data = static_cast<VoiceData*>(handle.GetHandleObjectPointer());
    if (!data) return Ptr<PlaybackController>();
    Ptr<PlaybackController> controller(new PlaybackController);
    if (line) controller->SetFlags(PlaybackController::eVoiceChannel);
    controller->SetLength(data->mLength);
    controller->mName = handle.GetObjectName();
    controller->mContribution = volume;
    auto* voice = new VoiceSound;
    voice->SetVoiceData(handle);
    voice->SetController(controller);
    controller->Play();
    controller->AddAnonymousObjData<VoiceSound>(voice);
    return controller;
}

int PushController(lua_State* L, ScriptFrame& frame, const Ptr<PlaybackController>& controller) {
    if (controller)
        ScriptManager::PushValue(L, controller.Get(), GetMetaClassDescription<PlaybackController>());
    else
        lua_pushnil(L);
    return frame.Results(1);
}

// Sleeps `thread` (WaitingThread's) until the sound ends; without a thread the
// sound plays on, unwaited.
int SleepOn(lua_State* L, ScriptFrame& frame, ScriptObject* thread, const Ptr<PlaybackController>& controller) {
    if (!controller || !thread) return frame.Results(0);
    return ScriptManager::YieldIntoWait(L, thread, {.controller = controller.Get()});
}

} // namespace

SCRIPT_FUNCTION(LuaAudio, 1, AudioPlay, "PlaybackController AudioPlay(audResource)",
                "Play a .aud file\nOptional 2nd parameter is the volume.  Optional 3rd parameter is fade in time.") {
    frame.AcceptAny();
    return PushController(L, frame, PlayAudio(L, frame));
}

SCRIPT_FUNCTION(LuaAudio, 2, AudioPlayAndWait, "nil AudioPlayAndWait(audResource)",
                "Play a .aud file and sleep until playback is complete.\nOptional 2nd parameter is the volume.  "
                "Optional 3rd parameter is fade in time") {
    frame.AcceptAny();
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "the sound is not played");
    if (place.refused) return frame.Results(0);
    return SleepOn(L, frame, place.thread, PlayAudio(L, frame));
}

SCRIPT_FUNCTION(LuaAudio, 3, VoicePlay, "PlaybackController VoicePlay(voxResource)",
                "Play a .vox file\nOptional 2nd parameter is the volume.\nOptional 3rd parameter is treat as "
                "language line.\n") {
    frame.AcceptAny();
    return PushController(L, frame, PlayVoice(L, frame));
}

SCRIPT_FUNCTION(LuaAudio, 4, VoicePlayAndWait, "nil VoicePlayAndWait(voxResource)",
                "Play a .vox file and sleep until playback is complete.\nOptional 2nd parameter is the "
                "volume.Optional 3rd parameter is treat as language line.\n") {
    frame.AcceptAny();
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "the voice is not played");
    if (place.refused) return frame.Results(0);
    return SleepOn(L, frame, place.thread, PlayVoice(L, frame));
}

SCRIPT_FUNCTION(LuaAudio, 5, GetVoiceLength, "float GetVoiceLength(voxResource)",
                "Get the length in seconds of the voice resource") {
    if (!frame.Accept(1)) return 0;
    Handle<VoiceData> handle = ScriptManager::ToHandle<VoiceData>(L, 1);
    lua_settop(L, 0);
    const auto* data = static_cast<const VoiceData*>(handle.GetHandleObjectPointer());
    ScriptManager::PushNumber(L, data ? data->mLength : 0.0f);
    return frame.Results(1);
}
