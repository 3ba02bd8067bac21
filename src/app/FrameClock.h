#pragma once
// The process-wide frame clock. The frame loop's timing step computes these
// values once per frame; the rest of the engine only reads them (tests set
// them directly).
#include <cstdint>

// Incremented at the start of every frame's timing; 0 before the first frame.
extern int32_t gFrameNumber;
// Seconds the current frame lasted, clamped and already multiplied by the time
// scale; the timed sleeps of script threads count down by it.
extern float gFrameTime;
// Mean of the positive entries of the recent frame-time history.
extern float gAverageFrameTime;
// Sum of all frame times.
extern float gTotalTime;
// Multiplies every frame's elapsed time (1.0 at start).
extern float gTimeScale;
// When set, the next frame with a positive time clears the history instead of
// recording itself, and clears the flag (set at start).
extern bool gbResetFrameTimes;
// Frame renders still to skip; camera changes raise it.
extern int gCameraChangedLevel;
