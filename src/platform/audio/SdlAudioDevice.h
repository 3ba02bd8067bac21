#pragma once
// The audio device on SDL2's audio output (VQ_PLATFORM=sdl).
#include <cstdint>
#include <memory>

class AudioDevice;

// Opens the system's default output at the mix format; null with
// AudioDevice::kErrNoDriver when there is none.
std::unique_ptr<AudioDevice> CreateSdlAudioDevice(int32_t& error);
