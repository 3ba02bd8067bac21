#pragma once
// The engine's one pseudo-random sequence. Gesture picks, camera cuts, range
// draws and the script functions all share it, and its sequence is the same
// on every run unless a script seeds it: state starts at 1 and each draw is
// state = state * 214013 + 2531011, giving (state >> 16) & 0x7FFF.
#include <cstdint>

constexpr int kEngineRandMax = 32767;

// The next draw, 0 to kEngineRandMax inclusive.
int EngineRand();

// Restarts the sequence from `seed`.
void EngineSeedRand(uint32_t seed);
