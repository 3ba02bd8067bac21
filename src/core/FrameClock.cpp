/*
 * Turns each frame's elapsed seconds into a clamped, scaled frame time, then updates the total and
 * a running average from it. The state is a set of globals without locking, plus a history ring
 * private to this file. gFrameNumber must already be advanced when RecordFrameTime runs, because
 * it picks the ring slot.
 */
#include "core/FrameClock.h"

#include <algorithm>
#include <iterator>

int32_t gFrameNumber = 0;
float gFrameTime = 0.0f;
float gAverageFrameTime = 0.0f;
float gTotalTime = 0.0f;
float gTimeScale = 1.0f;
bool gbResetFrameTimes = true;
bool gbRenderEnabled = true;
int gCameraChangedLevel = 0;

namespace {
float gHistory[kFrameTimeHistorySize] = {};
// From the clock's origin: the first frame of the process reads as a stall.
uint32_t gLastClockReading = 0;
}  // namespace

void RecordFrameTime(float elapsed, uint32_t clockReading) {
    gLastClockReading = clockReading;

    float frameTime = elapsed;
    // This test must come before the 0.2 cap: 1.5 gives 0, while 0.5 gives 0.2, or 0.4 at a time
    // scale of 2.
    if (frameTime > 1.0f) frameTime = 0.0f;
    if (frameTime > 0.2f) frameTime = 0.2f;
    gFrameTime = frameTime * gTimeScale;

    // A stalled or zero-scaled frame leaves the history and the average as they were.
    if (gFrameTime > 0.0f) {
        if (gbResetFrameTimes) {
            std::fill(std::begin(gHistory), std::end(gHistory), 0.0f);
            gbResetFrameTimes = false;
        } else {
            // The unsigned cast keeps the slot within 0 to 63 even for a negative frame number;
            // frame 65 uses slot 1.
            gHistory[uint32_t(gFrameNumber) % kFrameTimeHistorySize] = gFrameTime;
            float sum = 0.0f;
            int count = 0;
            for (float entry : gHistory) {
                // Unfilled slots are 0 and are skipped, so the average is right before the ring is
                // full.
                if (entry > 0.0f) {
                    sum += entry;
                    ++count;
                }
            }
            gAverageFrameTime = count ? sum / float(count) : 0.0f;
        }
    }
    gTotalTime += gFrameTime;
}

void ResetFrameClock() {
    gFrameNumber = 0;
    gFrameTime = 0.0f;
    gAverageFrameTime = 0.0f;
    gTotalTime = 0.0f;
    gTimeScale = 1.0f;
    gbResetFrameTimes = true;
    gbRenderEnabled = true;
    gCameraChangedLevel = 0;
    std::fill(std::begin(gHistory), std::end(gHistory), 0.0f);
    gLastClockReading = 0;
}

uint32_t GetLastFrameClockReading() { return gLastClockReading; }

const float* GetFrameTimeHistory() { return gHistory; }
