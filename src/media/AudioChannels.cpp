/*
 * Owns the process's one sound device and its volume channels, and works out how loud a
 * controller's sound should be. SoundLevelOfController multiplies the contribution by the channel
 * that ChannelVolumeOf picks, and LevelToAttenuation turns the result into the unit the device
 * takes. The device and the channels are file-wide state behind the accessors here.
 */
#include "media/AudioChannels.h"

#include "anim/PlaybackController.h"
#include "core/FrameClock.h"
#include "platform/MessageBoxes.h"
#include "platform/audio/AudioDevice.h"
#include "scene/Scene.h"

#include <climits>
#include <cmath>
#include <memory>
#include <string>

namespace {

std::unique_ptr<AudioDevice> gpDevice;
AudioChannels gChannels;

// Each reason starts with two spaces because it is joined straight onto the first sentence of the
// message; an unlisted code adds nothing and the text still reads.
const char* ReasonOf(int32_t error) {
    switch (error) {
    case AudioDevice::kErrOutOfMemory: return "  Insufficient memory.";
    case AudioDevice::kErrAllocated: return "  Audio device already in use.";
    case AudioDevice::kErrNoDriver: return "  No sound driver is available for use.";
    default: return "";
    }
}

} // namespace

bool InitAudioDevice(WindowHandle) {
    if (gpDevice) return true;
    int32_t error = 0;
    gpDevice = AudioDevice::Create(error);
    if (gpDevice) return true;
    const std::string text =
        std::string("Unable to create audio device!") + ReasonOf(error) + "   Try shutting down all open programs.";
    ShowMessageBox(0, text.c_str(), "Velquist Games", MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
    return true;
}

void ReleaseDirectSound() { gpDevice.reset(); }

AudioDevice* GetAudioDevice() { return gpDevice.get(); }

const AudioChannels& GetAudioChannels() { return gChannels; }
void SetVoiceVolume(float volume) { gChannels.mVoice = volume; }
void SetSoundVolume(float volume) { gChannels.mSound = volume; }
void SetMusicVolume(float volume) { gChannels.mMusic = volume; }
void SetAmbientVolume(float volume) { gChannels.mAmbient = volume; }
void ResetAudioChannels() { gChannels = AudioChannels(); }

float ChannelVolumeOf(const PlaybackController& controller) {
    if (controller.HasFlags(PlaybackController::eVoiceChannel)) return gChannels.mVoice;
    if (controller.HasFlags(PlaybackController::eMusicChannel)) return gChannels.mMusic;
    if (controller.HasFlags(PlaybackController::eAmbientChannel)) return gChannels.mAmbient;
    return gChannels.mSound;
}

float SoundLevelOfController(PlaybackController& controller) {
    float contribution = controller.mContribution;
    if (Ptr<PlaybackController> parent = controller.GetParent()) contribution *= parent->GetTotalContribution();
    const float level = contribution * ChannelVolumeOf(controller);
    if (controller.HasFlags(PlaybackController::eTimeSyncOff)) return level;
    // The scale gates the sound but does not scale it: 1.0 times a scene's 0.5 gives silence,
    // while 0.95 leaves the level as it is.
    float timeScale = gTimeScale;
    if (Scene* scene = controller.GetScene()) timeScale *= scene->mTimeScale;
    return timeScale < 0.9f ? 0.0f : level;
}

int32_t LevelToAttenuation(float level) {
    // A level that is no number counts as silence; an infinite one as the
    // largest attenuation an int holds.
    if (!(level >= 0.0001f)) return -10000;
    // A level of 0.5 gives 4000 * -0.30103, cut to -1204, and a level of 1 gives 0.
    const double value = std::trunc(4000.0 * std::log10(double(level)));
    // The floor is already met near 0.00316, where 4000 * -2.5 is -10000, so levels between 0.0001
    // and there need this clamp.
    if (value < -10000.0) return -10000;
    return value > double(INT_MAX) ? INT_MAX : int32_t(value);
}
