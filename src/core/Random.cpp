/*
 * Advances one shared 32-bit state, wrapping modulo 2^32; the first unseeded draw is 41.
 */
#include "core/Random.h"

namespace {
uint32_t gRandState = 1;
}

int EngineRand() {
    gRandState = gRandState * 214013u + 2531011u;
    return static_cast<int>((gRandState >> 16) & 0x7FFFu);
}

void EngineSeedRand(uint32_t seed) {
    gRandState = seed;
}
