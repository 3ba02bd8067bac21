#pragma once
// The result of a path search over walk boxes: straight segments in walking
// order, the triangles they cross, and the ends the search was given and the
// ones it settled on.
#include "core/LinkedList.h"
#include "core/Set.h"
#include "core/Vector3.h"

class PathBase : public ListNode<PathBase> {
public:
    virtual ~PathBase() = default;
    virtual Vector3 GetStart() const = 0;
    virtual Vector3 GetEnd() const = 0;
    virtual float GetLength() const = 0;
    virtual Vector3 GetPositionAtDistance(float distance) const = 0;
};

class PathSegment : public PathBase {
public:
    Vector3 GetStart() const override { return mStart; }
    Vector3 GetEnd() const override { return mEnd; }
    float GetLength() const override { return mLength; }
    // Clamped to the segment; a NaN distance gives the start.
    Vector3 GetPositionAtDistance(float distance) const override;

    int mTriangle = -1;
    float mLength = 0.0f;
    Vector3 mStart;
    Vector3 mEnd;
};

class WalkPath {
public:
    WalkPath() = default;
    WalkPath(const WalkPath&) = delete;
    WalkPath& operator=(const WalkPath&) = delete;
    ~WalkPath() { mSegments.DeleteAll(); }

    // Segments and triangles go; the four points stay.
    void Clear();
    float GetLength() const;
    Vector3 GetPositionAtDistance(float distance) const;
    // The settled destination lies within 0.01 of the requested one.
    bool ReachesDestination() const;

    LinkedList<PathBase> mSegments;
    Set<int> mTriangles;
    Vector3 mRequestedStart;
    Vector3 mRequestedEnd;
    Vector3 mStart;
    Vector3 mEnd;
};
