#pragma once
// The audio device of the process and the four volume channels that the
// player's preferences set, with the rules that turn a play clock's state into
// a sound level and a level into the device's attenuation.
#include <cstdint>

#include "platform/WindowMessages.h"

class AudioDevice;
class PlaybackController;

// Makes the device when there is none. A failure shows the box "Unable to
// create audio device!" (with the reason for three codes) and leaves the
// process without sound; the answer is true in every case.
bool InitAudioDevice(WindowHandle window);
// Releases the device (a headless capture is written then).
void ReleaseDirectSound();
// Null while there is no device.
AudioDevice* GetAudioDevice();

// The channels, stored as the preferences give them (no clamping).
struct AudioChannels {
    float mVoice = 1.0f;
    float mMusic = 0.5f;
    float mAmbient = 0.5f;
    float mSound = 0.5f;
};
const AudioChannels& GetAudioChannels();
void SetVoiceVolume(float volume);
void SetSoundVolume(float volume);
void SetMusicVolume(float volume);
void SetAmbientVolume(float volume);
// Back to the defaults (a fresh process, for tests).
void ResetAudioChannels();

// The channel a controller's flags choose: voice, then music, then ambient, else sound.
float ChannelVolumeOf(const PlaybackController& controller);
// Contribution (times the parent's total) times the channel; 0 when the
// effective time scale (the process's times the scene's) is below 0.9, unless
// the controller's time sync is off.
float SoundLevelOfController(PlaybackController& controller);
// Hundredths of a decibel: 4000 log10(level), truncated, at least -10000
// (below a level of 0.0001 too); a level above 1 gives a positive value.
int32_t LevelToAttenuation(float level);
