/*
 * Plays the mix through SDL2. Once Open has opened and unpaused the device, SDL calls Pull on its
 * audio thread, and Pull passes SDL's buffer to Mix. The factory hands out a device only after
 * Open succeeded; a half-opened one is undone by the destructor.
 */
#include "platform/audio/SdlAudioDevice.h"

#include "platform/audio/AudioDevice.h"

#include <SDL.h>

namespace {

// SDL calls back on its audio thread for the next piece of the mix.
class SdlAudioDevice final : public AudioDevice {
public:
    bool Open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        mbStarted = true;
        SDL_AudioSpec want{};
        want.freq = int(kMixRate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlAudioDevice::Pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes are allowed, so SDL converts for other hardware and the callback still sees
        // 16-bit stereo at kMixRate.
        mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (mDevice == 0) return false;
        SDL_PauseAudioDevice(mDevice, 0);
        return true;
    }
    ~SdlAudioDevice() override {
        // The callback must be done before the buffers go.
        if (mDevice) SDL_CloseAudioDevice(mDevice);
        if (mbStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

private:
    static void Pull(void* self, Uint8* stream, int bytes) {
        // A stereo frame is 4 bytes: 4096 bytes ask for 1024 frames.
        static_cast<SdlAudioDevice*>(self)->Mix(reinterpret_cast<int16_t*>(stream), uint32_t(bytes) / 4);
    }

    SDL_AudioDeviceID mDevice = 0;
    bool mbStarted = false;
};

} // namespace

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(int32_t& error) {
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice);
    if (!device->Open()) {
        error = AudioDevice::kErrNoDriver;
        return nullptr;
    }
    error = 0;
    return device;
}
