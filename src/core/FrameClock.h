#pragma once
// The process-wide frame clock. The frame loop's timing step (UpdateFrameTiming)
// computes these values once per frame; the rest of the engine only reads them.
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
// Multiplies every frame's elapsed time (1.0 at start); set through
// GameEngine::SetTimeScale.
extern float gTimeScale;
// When set, the next frame with a positive time clears the history instead of
// recording itself, and clears the flag (set at start).
extern bool gbResetFrameTimes;
// Frames are rendered (the renderer and its script functions switch it).
extern bool gbRenderEnabled;
// Frame renders still to skip; camera changes raise it.
extern int gCameraChangedLevel;

// Recent frame times, indexed by frame number modulo the size.
inline constexpr int kFrameTimeHistorySize = 64;

// The frame loop's timing step (the shell's UpdateFrameTiming) counts the frame in
// gFrameNumber, waits out the frame's minimum duration and then records the frame
// here: `elapsed` seconds since the last reading, `clockReading` the millisecond
// clock now. An elapsed time above 1 s counts as 0 (a stall), above 0.2 s as 0.2;
// then the time scale applies.
void RecordFrameTime(float elapsed, uint32_t clockReading);

// Every value back to its start (a test's fresh process).
void ResetFrameClock();
// The last reading of the millisecond clock (0 before the first frame).
uint32_t GetLastFrameClockReading();
const float* GetFrameTimeHistory();
