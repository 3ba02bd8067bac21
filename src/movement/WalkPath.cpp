/*
 * Measures a path and finds points along it by walking its segments from the head.
 */
#include "movement/WalkPath.h"

Vector3 PathSegment::GetPositionAtDistance(float distance) const {
    // Zero length gives NaN or infinity here, which the clamp below turns into an end of the
    // segment.
    float t = distance / mLength;
    if (t > 0.0f) t = t < 1.0f ? t : 1.0f;
    else t = 0.0f; // also NaN
    return mStart + (mEnd - mStart) * t;
}

void WalkPath::Clear() {
    mTriangles.clear();
    mSegments.DeleteAll();
}

float WalkPath::GetLength() const {
    float length = 0.0f;
    for (PathBase* s = mSegments.mpHead; s; s = LinkedList<PathBase>::Next(s)) length += s->GetLength();
    return length;
}

Vector3 WalkPath::GetPositionAtDistance(float distance) const {
    for (PathBase* s = mSegments.mpHead; s; s = LinkedList<PathBase>::Next(s)) {
        const float length = s->GetLength();
        // Negated so that NaN stops at the first segment; with lengths 2 and 3, distance 4 becomes
        // 2 into the second.
        if (!(length < distance)) return s->GetPositionAtDistance(distance);
        distance -= length;
    }
    return mSegments.mpTail ? mSegments.mpTail->GetEnd() : Vector3();
}

bool WalkPath::ReachesDestination() const { return (mRequestedEnd - mEnd).Length() < 0.01f; }
