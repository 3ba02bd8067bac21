/*
 * Scales over-bright colours back into range and packs colours into 32 bits.
 */
#include "core/Color.h"

#include "core/MathUtil.h"

const Color Color::White(1.0f, 1.0f, 1.0f, 1.0f);

void Color::NormalizeToUnit() {
    if (r > 1.0f || g > 1.0f || b > 1.0f) {
        float m = r > g ? r : g;
        if (b > m)
            m = b;
        // One shared factor keeps the hue: 2, 1, 0 becomes 1, 0.5, 0.
        float s = 1.0f / m;
        r *= s;
        g *= s;
        b *= s;
    }
    if (a > 1.0f)
        a = 1.0f;
}

uint32_t Color::ToPackedABGR() const {
    // The mask wraps, not clamps: 2.0 gives 510, stored as 254.
    auto channel = [](float v) { return static_cast<uint32_t>(TruncToInt(v * 255.0f)) & 0xFFu; };
    return channel(r) | channel(g) << 8 | channel(b) << 16 | channel(a) << 24;
}
