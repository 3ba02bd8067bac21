#pragma once
// The software mixer: every playing buffer, at its own rate (resampled to the
// mix rate by AudioResampler), mono to both sides, scaled by its volume, summed
// into 16-bit stereo at AudioDevice::kMixRate with saturation.
#include <cstdint>
#include <vector>

class AudioBuffer;

class AudioMixer {
public:
    // Adds `frames` frames of the buffer, from its cursor on, into `sum` (2 per
    // frame) and moves its cursor; a buffer that is not looping stops at its end,
    // its cursor back at the start.
    static void Accumulate(AudioBuffer& buffer, int32_t* sum, uint32_t frames);
    // Adds what is left of the buffer's fade-out, at most `frames` frames, from the
    // fade's own cursor, its level going down to silence in a straight line.
    static void AccumulateFade(AudioBuffer& buffer, int32_t* sum, uint32_t frames);
    // The sums, saturated to 16 bits.
    static void Saturate(const int32_t* sum, int16_t* out, uint32_t samples);
    // 10^(volume / 2000) in 16.16 fixed point.
    static int32_t GainOf(int32_t volume);
    // The buffer frames one mix frame moves a cursor, 32.32.
    static uint64_t StepOf(const AudioBuffer& buffer);

private:
    // The buffer's frames from `position` on through its resampler (made or restarted
    // there when it is not), `frames` of them as floats; silence when that fails.
    static bool Resample(AudioBuffer& buffer, uint64_t position, float* out, uint32_t frames);
};
