#pragma once
// The software mixer: every playing buffer, at its own rate (linear
// interpolation), mono to both sides, scaled by its volume, summed into 16-bit
// stereo at AudioDevice::kMixRate with saturation.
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
};
