#pragma once
// The queue of 3D debug lines: filled during a frame, drawn in one call after the
// scene being drawn (with whatever camera was set last), then emptied. The immediate
// debug shapes are RenderDevice's own (RenderDevice.h).
//
// Process-wide; main thread only.
#include "core/Color.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

struct DebugLine {
    Vector3 mStart;
    Vector3 mEnd;
    Color mStartColor;
    Color mEndColor;
};

// A sphere of latitude bands: for n bands, 2n steps round each, two lines a step
// (along the band's upper circle and down to the next one); n < 1 adds nothing.
void AddDebugSphere(const float sphere[4], const Color& color, int n);
// Draws every queued line in one list draw (world identity, alpha-blended, depth-tested,
// no programme or texture) and empties the queue; an empty queue touches nothing.
void FlushDebugLines();
// What is queued now (for tests).
const std::vector<DebugLine>& GetQueuedDebugLines();
