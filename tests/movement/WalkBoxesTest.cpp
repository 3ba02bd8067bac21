#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "LFloor.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "movement/WalkBoxes.h"
#include "movement/WalkPath.h"

namespace {

bool Near(const Vector3& a, const Vector3& b, float eps = 1e-4f) { return (a - b).Length() < eps; }

void DisableQuad(WalkBoxes& boxes, int quad) {
    for (int t : {2 * quad, 2 * quad + 1}) boxes.mTris[t].mFlags.mFlags |= WalkBoxes::eTriDisabled;
}

struct WalkBoxesFile : ::testing::Test {
    void SetUp() override { RegisterIntrinsicSerialize(); }
};

TEST_F(WalkBoxesFile, QuadsLoadAsNeighbouringTrianglePairs) {
    WalkBoxes boxes = LoadedL();
    ASSERT_EQ(boxes.mTris.GetSize(), 6);
    EXPECT_EQ(boxes.mQuads.GetSize(), 0);
    EXPECT_EQ(boxes.mName, String("read.wbox"));
    // Each quad's pair shares the edge q1-q2.
    for (int q = 0; q < 3; ++q) {
        const WalkBoxes::Tri& a = boxes.mTris[2 * q];
        const WalkBoxes::Tri& b = boxes.mTris[2 * q + 1];
        EXPECT_EQ(a.mQuadBuddy, -1);
        EXPECT_EQ(b.mQuadBuddy, -1);
        EXPECT_EQ(a.mEdgeInfo[1].mEdgeDest, 2 * q + 1);
        EXPECT_EQ(b.mEdgeInfo[1].mEdgeDest, 2 * q);
        EXPECT_EQ(a.mEdgeInfo[1].mEdgeFlags, WalkBoxes::eEdgeShared);
    }
    // Quad 0's second triangle borders quad 1's first at x = 1; quad 1's second
    // borders quad 2's first at z = 1.
    EXPECT_EQ(boxes.mTris[1].mEdgeInfo[2].mEdgeDest, 2);
    EXPECT_EQ(boxes.mTris[3].mEdgeInfo[0].mEdgeDest, 4);
    // Normals first, in order of first need: triangle 0's normal, then its edge directions.
    ASSERT_GE(boxes.mNormals.GetSize(), 4);
    EXPECT_TRUE(Near(boxes.mNormals[0], Vector3(0, -1, 0)));
    EXPECT_TRUE(Near(boxes.mNormals[1], Vector3(1, 0, 0)));
    for (const WalkBoxes::Tri& tri : boxes.mTris) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(tri.mEdgeInfo[k].mV1, tri.mVerts[k]);
            EXPECT_EQ(tri.mEdgeInfo[k].mV2, tri.mVerts[(k + 1) % 3]);
            EXPECT_EQ(tri.mEdgeInfo[k].mEdgeFlags != 0, tri.mEdgeInfo[k].mEdgeDest != -1);
            EXPECT_TRUE(std::isfinite(tri.mVertScales[k]));
        }
    }
    // What the engine writes back reads the same.
    WalkBoxes again;
    ASSERT_TRUE(Read(Write(boxes), again));
    ASSERT_EQ(again.mTris.GetSize(), 6);
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(again.mTris[t].mEdgeInfo[k].mEdgeDest, boxes.mTris[t].mEdgeInfo[k].mEdgeDest);
            EXPECT_EQ(again.mTris[t].mVertScales[k], boxes.mTris[t].mVertScales[k]);
        }
}

TEST_F(WalkBoxesFile, NeighboursAreJoinedByVertexIndexNotPosition) {
    WalkBoxes apart;
    for (Vector3 p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 0, 1),
                      Vector3(1, 0, 0)})
        apart.mVerts.AddElement()->mPos = p;
    for (int t = 0; t < 2; ++t) {
        WalkBoxes::Tri* tri = apart.mTris.AddElement();
        for (int c = 0; c < 3; ++c) tri->mVerts[c] = t * 3 + c;
    }
    apart.RebuildEdges();
    EXPECT_EQ(apart.mTris[0].mEdgeInfo[1].mEdgeDest, -1);

    WalkBoxes joined;
    joined.AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), false);
    joined.AddTriangle(Vector3(1, 0, 1), Vector3(0, 0, 1), Vector3(1, 0, 0), false);
    EXPECT_EQ(joined.mVerts.GetSize(), 4);
    EXPECT_EQ(joined.mTris[0].mEdgeInfo[1].mEdgeDest, 1);
    EXPECT_EQ(joined.mTris[1].mEdgeInfo[1].mEdgeDest, 0);
}

TEST_F(WalkBoxesFile, OutOfRangeIndicesFailTheLoad) {
    struct Case {
        const char* what;
        void (*spoil)(WalkBoxes&);
    };
    const Case cases[] = {
        {"quad vertex", [](WalkBoxes& b) { b.mQuads[0].mVerts[3] = 9; }},
        {"negative quad vertex", [](WalkBoxes& b) { b.mQuads[1].mVerts[0] = -1; }},
        {"triangle vertex", [](WalkBoxes& b) {
             WalkBoxes::Tri* tri = b.mTris.AddElement();
             tri->mVerts[2] = 100;
         }},
        {"edge destination", [](WalkBoxes& b) {
             WalkBoxes::Tri* tri = b.mTris.AddElement();
             tri->mVerts[0] = 0, tri->mVerts[1] = 1, tri->mVerts[2] = 3;
             tri->mEdgeInfo[0].mEdgeDest = 7;
         }},
    };
    for (const Case& c : cases) {
        WalkBoxes boxes = LOfQuads();
        c.spoil(boxes);
        WalkBoxes back;
        EXPECT_FALSE(Read(Write(boxes), back)) << c.what;
        EXPECT_EQ(back.mTris.GetSize(), 0) << c.what;
    }
}

TEST_F(WalkBoxesFile, DegenerateTrianglesStayFiniteAndHoldNothing) {
    WalkBoxes boxes;
    // A zero-area triangle and a sliver with a corner of 0 degrees.
    boxes.AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), true);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(boxes.mTris[0].mVertScales[k]));
    EXPECT_FALSE(boxes.TriangleContainsPoint(0, Vector3(5, 3, 7), 0.0f));
    EXPECT_EQ(boxes.FindTriangle(Vector3(0.5f, 0, 0)), -1);
    boxes.AddTriangle(Vector3(0, 0, 3), Vector3(1, 0, 3), Vector3(0, 0, 4), true);
    Vector3 out;
    EXPECT_TRUE(boxes.ClosestPointOnWalkBoxes(Vector3(0.2f, 1, 3.2f), 0.0f, &out, false));
    EXPECT_TRUE(Near(out, Vector3(0.2f, 0, 3.2f)));
}

TEST_F(WalkBoxesFile, AreaEditsAndEnableAll) {
    WalkBoxes boxes = LoadedL();
    boxes.SetAreaEnabled(BoundingBox(Vector3(-0.25f, -1, -0.25f), Vector3(0.25f, 1, 0.25f)),
                         Transform(Quaternion(), Vector3(1.5f, 0, 1.5f)), false);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(boxes.mTris[t].IsDisabled(), t >= 4) << t;
    boxes.SetAreaEnabled(BoundingBox(Vector3(-9, -9, -9), Vector3(9, 9, 9)), Transform(), false);
    for (int t = 0; t < 6; ++t) EXPECT_TRUE(boxes.mTris[t].IsDisabled());
    boxes.EnableAll();
    for (int t = 0; t < 6; ++t) EXPECT_FALSE(boxes.mTris[t].IsDisabled());
}

TEST_F(WalkBoxesFile, QueriesTable) {
    WalkBoxes boxes = LoadedL();
    // On the shared diagonal of quad 0: both triangles hold it, the lower wins.
    EXPECT_EQ(boxes.FindTriangle(Vector3(0.5f, 0, 0.5f)), 0);
    // Just outside the L's edge x = 0 (edge length 1): inside up to 1e-5.
    EXPECT_EQ(boxes.FindTriangle(Vector3(-0.000009f, 0, 0.2f)), 0);
    EXPECT_EQ(boxes.FindTriangle(Vector3(-0.0001f, 0, 0.2f)), -1);
    // Far above still projects along the normal.
    EXPECT_EQ(boxes.FindTriangle(Vector3(1.5f, 5, 1.8f)), 5);

    Vector3 out;
    EXPECT_TRUE(boxes.ClosestPointOnWalkBoxes(Vector3(0.3f, 2, 0.2f), 0.0f, &out, false));
    EXPECT_TRUE(Near(out, Vector3(0.3f, 0, 0.2f)));
    EXPECT_FALSE(boxes.ClosestPointOnWalkBoxes(Vector3(0.5f, 0, 1.5f), 0.0f, &out, false));
    EXPECT_NEAR(Dot(out - Vector3(0.5f, 0, 1.5f), out - Vector3(0.5f, 0, 1.5f)), 0.25f, 1e-4f);

    EXPECT_TRUE(boxes.RayHitPoint(Vector3(1.5f, 3, 0.5f), Vector3(0, -1, 0), 0.0f, &out, false));
    EXPECT_TRUE(Near(out, Vector3(1.5f, 0, 0.5f)));
    EXPECT_FALSE(boxes.RayHitPoint(Vector3(3, 3, 0.5f), Vector3(0, -1, 0), 0.0f, &out, false));
    EXPECT_TRUE(Near(out, Vector3(2, 0, 0.5f)));
    // A ray that never meets the floor (along it, or up and away: a click above the horizon)
    // heads for its edge ahead, in line with the ray, not for the one behind the origin
    // where the ray's line crosses the floor's plane.
    EXPECT_FALSE(boxes.RayHitPoint(Vector3(0, 1, 0), Vector3(1, 0, 0), 0.0f, &out, false));
    EXPECT_TRUE(Near(out, Vector3(2, 0, 0)));
    EXPECT_FALSE(boxes.RayHitPoint(Vector3(1.5f, 1, 0.5f), Vector3(0, 1, 1), 0.0f, &out, false));
    EXPECT_TRUE(Near(out, Vector3(1.5f, 0, 2)));

    WalkBoxes empty;
    out = Vector3(7, 7, 7);
    EXPECT_FALSE(empty.ClosestPointOnWalkBoxes(Vector3(), 0.0f, &out, true));
    EXPECT_FALSE(empty.RayHitPoint(Vector3(), Vector3(0, -1, 0), 0.0f, &out, true));
    EXPECT_EQ(out, Vector3(7, 7, 7));
    EXPECT_EQ(empty.FindTriangle(Vector3()), -1);
    WalkPath path;
    EXPECT_FALSE(empty.FindPath(Vector3(), Vector3(1, 0, 1), 0.0f, path, true));
}

// Every segment joins the next, the first starts at mStart, the last ends at mEnd.
void ExpectJoined(const WalkPath& path) {
    ASSERT_NE(path.mSegments.mpHead, nullptr);
    EXPECT_EQ(path.mSegments.mpHead->GetStart(), path.mStart);
    EXPECT_EQ(path.mSegments.mpTail->GetEnd(), path.mEnd);
    for (PathBase* s = path.mSegments.mpHead; LinkedList<PathBase>::Next(s); s = LinkedList<PathBase>::Next(s))
        EXPECT_EQ(s->GetEnd(), LinkedList<PathBase>::Next(s)->GetStart());
}

TEST_F(WalkBoxesFile, PathsOnTheL) {
    WalkBoxes boxes = LoadedL();
    WalkPath path;
    ASSERT_TRUE(boxes.FindPath(Vector3(0.2f, 0, 0.5f), Vector3(1.5f, 0, 1.8f), 0.0f, path, true));
    ExpectJoined(path);
    EXPECT_EQ(path.mStart, Vector3(0.2f, 0, 0.5f));
    EXPECT_EQ(path.mEnd, Vector3(1.5f, 0, 1.8f));
    EXPECT_TRUE(path.ReachesDestination());
    // Around the inner corner (1, 1): at least the geodesic through it.
    const float geodesic = (Vector3(1, 0, 1) - Vector3(0.2f, 0, 0.5f)).Length() +
                           (Vector3(1.5f, 0, 1.8f) - Vector3(1, 0, 1)).Length();
    EXPECT_GE(path.GetLength(), geodesic - 1e-4f);
    for (PathBase* s = path.mSegments.mpHead; s; s = LinkedList<PathBase>::Next(s)) {
        // Inside the L: the segment's midpoint lies on the walk boxes.
        EXPECT_GE(boxes.FindTriangle((s->GetStart() + s->GetEnd()) * 0.5f), 0);
    }

    // Within one triangle: one segment.
    ASSERT_TRUE(boxes.FindPath(Vector3(0.1f, 0, 0.1f), Vector3(0.3f, 0, 0.2f), 0.0f, path, false));
    EXPECT_EQ(path.mSegments.mCount, 1);
    EXPECT_EQ(path.mTriangles.size(), 1u);
    // Across quad 0's diagonal: two segments meeting on it.
    ASSERT_TRUE(boxes.FindPath(Vector3(0.1f, 0, 0.1f), Vector3(0.9f, 0, 0.9f), 0.0f, path, false));
    ASSERT_EQ(path.mSegments.mCount, 2);
    EXPECT_TRUE(Near(path.mSegments.mpHead->GetEnd(), Vector3(0.5f, 0, 0.5f)));
    EXPECT_EQ(path.mTriangles.size(), 2u);

    // Off the walk boxes: ends at the nearest walkable point.
    ASSERT_TRUE(boxes.FindPath(Vector3(0.2f, 0, 0.5f), Vector3(3, 0, 3), 0.0f, path, true));
    EXPECT_TRUE(Near(path.mEnd, Vector3(2, 0, 2)));
    EXPECT_FALSE(path.ReachesDestination());
}

TEST_F(WalkBoxesFile, CutOffDestinationFallsBackOrFails) {
    WalkBoxes boxes = LoadedL();
    // The corner quad (1,0)-(2,1) disabled: the top quad is cut off.
    boxes.mTris[2].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    boxes.mTris[3].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    WalkPath path;
    ASSERT_TRUE(boxes.FindPath(Vector3(0.2f, 0, 0.5f), Vector3(1.5f, 0, 1.8f), 0.0f, path, true));
    ExpectJoined(path);
    EXPECT_EQ(path.mRequestedEnd, Vector3(1.5f, 0, 1.8f));
    EXPECT_FALSE(path.ReachesDestination());
    EXPECT_LE(path.mEnd.z, 1.0f + 1e-4f);

    EXPECT_FALSE(boxes.FindPath(Vector3(0.2f, 0, 0.5f), Vector3(1.5f, 0, 1.8f), 0.0f, path, false));
    EXPECT_EQ(path.mSegments.mCount, 0);

    // A start triangle without shared edges: no walk, even with the fallback.
    WalkBoxes islands;
    islands.AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), true);
    islands.AddTriangle(Vector3(5, 0, 0), Vector3(6, 0, 0), Vector3(5, 0, 1), true);
    for (const bool withFallback : {false, true}) {
        EXPECT_FALSE(islands.FindPath(Vector3(0.1f, 0, 0.1f), Vector3(5.1f, 0, 0.1f), 0.0f, path, withFallback));
        EXPECT_EQ(path.mSegments.mCount, 0);
    }
}

// A doorway closed by disabling the boxes in it: a click behind it walks up
// to it, not across it.
TEST_F(WalkBoxesFile, ACutOffWalkEndsAtTheNearestEnabledTriangleReached) {
    WalkBoxes corridor = Grid(6, 1);
    DisableQuad(corridor, 3);
    const Vector3 dest(5.5f, 0, 0.5f);
    WalkPath path;
    ASSERT_TRUE(corridor.FindPath(Vector3(0.5f, 0, 0.3f), dest, 0.0f, path, true));
    ExpectJoined(path);
    EXPECT_TRUE(Near(path.mEnd, Vector3(3, 0, 0.5f))) << path.mEnd.x << " " << path.mEnd.z;
    EXPECT_EQ(path.mRequestedEnd, dest);
    EXPECT_FALSE(path.ReachesDestination());
    for (int t : path.mTriangles) EXPECT_FALSE(corridor.mTris[t].IsDisabled()) << t;
    for (PathBase* s = path.mSegments.mpHead; s; s = LinkedList<PathBase>::Next(s))
        EXPECT_LE(s->GetEnd().x, 3.0f + 1e-4f);

}

// Disabled triangles are never walked through, yet a destination inside one is
// reached from an enabled neighbour. A game keeps figures out by closing the
// ring around the area too, or by moving the destination with the radius query.
TEST_F(WalkBoxesFile, ADestinationInADisabledAreaIsReachedFromOpenGround) {
    const Vector3 start(0.5f, 0, 0.3f), dest(3.3f, 0, 0.5f);
    struct Case {
        const char* what;
        std::vector<int> closed; // quads of the corridor disabled
        bool reaches;
        float endX;
    } const cases[] = {
        {"bordering open ground", {3}, true, 3.3f},
        {"its ring closed too", {2, 3, 4}, false, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkBoxes corridor = Grid(6, 1);
        for (int quad : c.closed) DisableQuad(corridor, quad);
        WalkPath path;
        ASSERT_TRUE(corridor.FindPath(start, dest, 0.0f, path, true));
        ExpectJoined(path);
        EXPECT_EQ(path.ReachesDestination(), c.reaches);
        EXPECT_NEAR(path.mEnd.x, c.endX, 1e-4f);
        EXPECT_EQ(corridor.mTris[corridor.FindTriangle(path.mEnd)].IsDisabled(), c.reaches);
        // Only the last stretch lies in a disabled triangle.
        int disabledSegments = 0;
        for (PathBase* s = path.mSegments.mpHead; s; s = LinkedList<PathBase>::Next(s))
            disabledSegments += corridor.mTris[static_cast<PathSegment*>(s)->mTriangle].IsDisabled();
        EXPECT_EQ(disabledSegments, c.reaches ? 1 : 0);
    }

    // Moved first, the destination lies r clear of the closed quad, on open ground.
    WalkBoxes corridor = Grid(6, 1);
    DisableQuad(corridor, 3);
    Vector3 moved;
    corridor.ClosestPointOnWalkBoxes(dest, 0.2f, &moved, false);
    EXPECT_TRUE(Near(moved, Vector3(2.8f, 0, 0.5f))) << moved.x << " " << moved.z;
    WalkPath path;
    ASSERT_TRUE(corridor.FindPath(start, moved, 0.0f, path, true));
    EXPECT_TRUE(path.ReachesDestination());
    for (int t : path.mTriangles) EXPECT_FALSE(corridor.mTris[t].IsDisabled()) << t;
}

// The start's own triangle is one of those a cut-off walk may end in: a figure
// by the closed quad walks up to it, not back to the triangle behind it, and one
// whose triangle is the only one left still walks within it.
TEST_F(WalkBoxesFile, ACutOffWalkMayEndInTheStartTriangle) {
    struct Case {
        const char* what;
        int quads, closedFrom; // triangles from closedFrom on are disabled
        Vector3 start, dest, end;
        int segments;
    } const cases[] = {
        // Triangle 5, x + z >= 3 in quad 2: its edge x = 3 borders the closed quad.
        {"beside the closed quad", 6, 6, Vector3(2.8f, 0, 0.5f), Vector3(5.5f, 0, 0.5f), Vector3(3, 0, 0.5f), 1},
        {"the only triangle left", 2, 1, Vector3(0.2f, 0, 0.2f), Vector3(1.5f, 0, 0.5f), Vector3(1, 0, 0), 1},
        // Standing in it already, the walker may move within a disabled triangle.
        {"the disabled triangle it stands in", 2, 0, Vector3(0.2f, 0, 0.2f), Vector3(1.5f, 0, 0.5f),
         Vector3(1, 0, 0), 1},
        // The triangle ahead of the start's comes nearer: the walk goes on into it.
        {"a nearer triangle reached", 6, 6, Vector3(2.2f, 0, 0.2f), Vector3(5.5f, 0, 0.5f), Vector3(3, 0, 0.5f), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkBoxes boxes = Grid(c.quads, 1);
        for (int t = c.closedFrom; t < boxes.mTris.GetSize(); ++t)
            boxes.mTris[t].mFlags.mFlags |= WalkBoxes::eTriDisabled;
        WalkPath path;
        ASSERT_TRUE(boxes.FindPath(c.start, c.dest, 0.0f, path, true));
        ExpectJoined(path);
        EXPECT_TRUE(Near(path.mEnd, c.end)) << path.mEnd.x << " " << path.mEnd.z;
        EXPECT_EQ(path.mSegments.mCount, c.segments);
        EXPECT_EQ(path.mRequestedEnd, c.dest);
        EXPECT_FALSE(path.ReachesDestination());
        EXPECT_NEAR(path.GetLength(), (c.end - c.start).Length(), 1e-4f);
    }
}

TEST_F(WalkBoxesFile, AZeroAreaTriangleJoinsItsNeighbours) {
    WalkBoxes boxes = StitchedT();
    const int stitch = 6;
    ASSERT_EQ(boxes.mVerts.GetSize(), 8);
    EXPECT_EQ(boxes.FindTriangle(Vector3(1, 0, 1)), 1); // nothing stands in the stitch
    for (const Vector3& to : {Vector3(0.2f, 0, 1.7f), Vector3(1.8f, 0, 1.8f)}) {
        WalkPath path;
        ASSERT_TRUE(boxes.FindPath(Vector3(1.5f, 0, 0.5f), to, 0.0f, path, false)) << to.z;
        ExpectJoined(path);
        EXPECT_TRUE(path.ReachesDestination());
        EXPECT_EQ(path.mTriangles.count(stitch), 1u);
        for (PathBase* s = path.mSegments.mpHead; s; s = LinkedList<PathBase>::Next(s))
            EXPECT_GE(boxes.FindTriangle((s->GetStart() + s->GetEnd()) * 0.5f), 0);
    }
}

// With a radius the walkable area shrinks as a whole: shared edges and the
// vertices along a straight border move nothing.
TEST_F(WalkBoxesFile, ARadiusKeepsPointsClearOfTheBorderOnly) {
    WalkBoxes corridor = Grid(6, 1);
    WalkBoxes closed = Grid(6, 1);
    DisableQuad(closed, 3);
    WalkBoxes floor = Grid(10, 10);
    WalkBoxes l = LoadedL();
    struct Case {
        const char* what;
        const WalkBoxes& boxes;
        Vector3 point;
        Vector3 expected;
        bool stays;
    };
    const Case cases[] = {
        {"the corridor's middle", corridor, Vector3(3, 0, 0.5f), Vector3(3, 0, 0.5f), true},
        {"on a shared diagonal", corridor, Vector3(2.5f, 0, 0.5f), Vector3(2.5f, 0, 0.5f), true},
        {"above the floor", corridor, Vector3(3, 2, 0.5f), Vector3(3, 0, 0.5f), true},
        {"near a long side", corridor, Vector3(3, 0, 0.05f), Vector3(3, 0, 0.2f), false},
        {"into a corner", corridor, Vector3(0.05f, 0, 0.05f), Vector3(0.2f, 0, 0.2f), false},
        {"beyond the end", corridor, Vector3(7, 0, 0.5f), Vector3(5.8f, 0, 0.5f), false},
        {"beyond a corner", corridor, Vector3(-1, 0, -1), Vector3(0.2f, 0, 0.2f), false},
        {"before disabled boxes", closed, Vector3(2.9f, 0, 0.5f), Vector3(2.8f, 0, 0.5f), false},
        {"the open floor's centre", floor, Vector3(5, 0, 5), Vector3(5, 0, 5), true},
        {"the open floor's side", floor, Vector3(5, 0, 0.1f), Vector3(5, 0, 0.2f), false},
        {"round the L's inner corner", l, Vector3(1.1f, 0, 0.9f),
         Vector3(1 + 0.2f * 0.70710678f, 0, 1 - 0.2f * 0.70710678f), false},
        {"beside the L's inner corner", l, Vector3(0.9f, 0, 0.9f), Vector3(0.9f, 0, 0.8f), false},
    };
    for (const Case& c : cases) {
        Vector3 out(7, 7, 7);
        EXPECT_EQ(c.boxes.ClosestPointOnWalkBoxes(c.point, 0.2f, &out, false), c.stays) << c.what;
        EXPECT_TRUE(Near(out, c.expected, 1e-3f)) << c.what << ": " << out.x << " " << out.y << " " << out.z;
    }
}

// A place to stand is sought around the point, among the places a short walk
// from it reaches: never behind a wall, however near in a straight line. Where
// the point's own passage is narrower than twice the radius it gets the
// nearest walkable point, as where no passage anywhere is that wide.
TEST_F(WalkBoxesFile, ARadiusFindsRoomAroundThePointNotBehindAWall) {
    WalkBoxes boxes = CorridorBesideRoom();
    constexpr float r = 0.6f; // the corridor and the joining quad are 1 wide
    struct Case {
        const char* what;
        Vector3 point;
        Vector3 expected;
        bool over;
    } const cases[] = {
        // The room at (1, 2.6) is 2.1 away in a straight line and about 17 to walk.
        {"in the corridor beside the room", Vector3(1, 0, 0.5f), Vector3(1, 0, 0.5f), true},
        {"between the corridor and the room", Vector3(1, 0, 1.4f), Vector3(1, 0, 1), false},
        // Round the corner (9, 2) of the way in, r from it.
        {"in the corridor by the way into the room", Vector3(9.5f, 0, 0.5f), Vector3(9.4f, 0, 2.4472136f), false},
        {"in the room by its wall", Vector3(1, 0, 2.1f), Vector3(1, 0, 2.6f), false},
        {"in the room's middle", Vector3(5, 0, 3.5f), Vector3(5, 0, 3.5f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3 out(7, 7, 7);
        EXPECT_EQ(boxes.ClosestPointOnWalkBoxes(c.point, r, &out, false), c.over);
        EXPECT_TRUE(Near(out, c.expected, 1e-3f)) << out.x << " " << out.y << " " << out.z;
        // The walk there is as long as the straight line from the walkable point nearest.
        Vector3 start;
        boxes.ClosestPointOnWalkBoxes(c.point, 0.0f, &start, false);
        WalkPath path;
        ASSERT_TRUE(boxes.FindPath(start, out, 0.0f, path, false));
        EXPECT_NEAR(path.GetLength(), (out - start).Length(), 1e-3f);
    }
}

// Crossings of equal total are common: both edges at a corner give that corner
// as their point. Keeping one of them alone lost the way through a door.
TEST_F(WalkBoxesFile, AWayThroughADoorIsFound) {
    // Three by three unit quads; the middle column is a wall but for its middle quad.
    WalkBoxes boxes;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const float x = float(i), z = float(j);
            boxes.AddTriangle(Vector3(x, 0, z), Vector3(x + 1, 0, z), Vector3(x, 0, z + 1), false);
            boxes.AddTriangle(Vector3(x + 1, 0, z + 1), Vector3(x, 0, z + 1), Vector3(x + 1, 0, z), false);
            if (i == 1 && j != 1)
                for (int t : {boxes.mTris.GetSize() - 2, boxes.mTris.GetSize() - 1})
                    boxes.mTris[t].mFlags.mFlags |= WalkBoxes::eTriDisabled;
        }
    WalkPath path;
    ASSERT_TRUE(boxes.FindPath(Vector3(0.3f, 0, 0.3f), Vector3(2.3f, 0, 2.3f), 0.0f, path, false));
    ExpectJoined(path);
    EXPECT_TRUE(path.ReachesDestination());
    for (int t : path.mTriangles) EXPECT_FALSE(boxes.mTris[t].IsDisabled()) << t;
}

TEST(WalkPath, DistancesTable) {
    WalkPath empty;
    EXPECT_EQ(empty.GetLength(), 0.0f);
    EXPECT_EQ(empty.GetPositionAtDistance(3.0f), Vector3());

    WalkPath path;
    auto add = [&](Vector3 a, Vector3 b) {
        auto* s = new PathSegment;
        s->mStart = a;
        s->mEnd = b;
        s->mLength = (b - a).Length();
        path.mSegments.AddTail(s);
    };
    add(Vector3(0, 0, 0), Vector3(2, 0, 0));
    add(Vector3(2, 0, 0), Vector3(2, 0, 0)); // zero length
    add(Vector3(2, 0, 0), Vector3(2, 0, 3));
    struct Case {
        float distance;
        Vector3 expected;
    };
    const Case cases[] = {
        {-1.0f, Vector3(0, 0, 0)}, {0.0f, Vector3(0, 0, 0)},    {1.0f, Vector3(1, 0, 0)},
        {2.0f, Vector3(2, 0, 0)},  {3.5f, Vector3(2, 0, 1.5f)}, {99.0f, Vector3(2, 0, 3)},
        {NAN, Vector3(0, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_TRUE(Near(path.GetPositionAtDistance(c.distance), c.expected)) << c.distance;
    EXPECT_FLOAT_EQ(path.GetLength(), 5.0f);
    // The zero-length segment alone.
    PathSegment* zero = static_cast<PathSegment*>(LinkedList<PathBase>::Next(path.mSegments.mpHead));
    zero->mEnd = Vector3(2, 0, 1);
    EXPECT_EQ(zero->GetPositionAtDistance(0.0f), zero->mStart);
    EXPECT_EQ(zero->GetPositionAtDistance(0.5f), zero->mEnd);

    path.mRequestedStart = Vector3(1, 1, 1);
    path.mRequestedEnd = Vector3(2, 2, 2);
    path.mStart = Vector3(3, 3, 3);
    path.mEnd = Vector3(2, 2, 2.009f);
    EXPECT_TRUE(path.ReachesDestination());
    path.mTriangles.insert(4);
    path.Clear();
    EXPECT_EQ(path.mSegments.mCount, 0);
    EXPECT_TRUE(path.mTriangles.empty());
    EXPECT_EQ(path.mRequestedStart, Vector3(1, 1, 1));
    EXPECT_EQ(path.mRequestedEnd, Vector3(2, 2, 2));
    EXPECT_EQ(path.mStart, Vector3(3, 3, 3));
    path.mEnd = Vector3(2, 2, 2.011f);
    EXPECT_FALSE(path.ReachesDestination());
}

// The L's triangles: 0 (0,1,3), 1 (4,3,1), 2 (1,2,4), 3 (5,4,2), 4 (4,5,7),
// 5 (8,7,5); vertex 6 (0,2) is used by none.
TEST_F(WalkBoxesFile, EditingAndPickingTable) {
    using Ints = std::set<int>;
    auto ints = [](const Set<int>& s) { return Ints(s.begin(), s.end()); };
    const Vector3 down(0, -1, 0);
    struct Case {
        const char* what;
        std::function<void(WalkBoxes&)> run;
    };
    const Case cases[] = {
        {"select vertices",
         [&](WalkBoxes& b) {
             b.SelectVertex(2, false);
             b.SelectVertex(4, true);
             b.SelectVertex(5, false);
             EXPECT_EQ(ints(b.SelectedVertices()), (Ints{4, 5}));
             b.SelectVertex(-1, true);
             EXPECT_TRUE(b.SelectedVertices().empty());
         }},
        {"select a triangle, its buddy and the buddy's vertices",
         [&](WalkBoxes& b) {
             b.SelectTriangle(3, false);
             b.mTris[0].mQuadBuddy = 1;
             b.SelectTriangle(0, true);
             EXPECT_EQ(ints(b.SelectedTriangles()), (Ints{0, 1}));
             EXPECT_EQ(ints(b.SelectedVertices()), (Ints{1, 3, 4}));
             EXPECT_EQ(ints(b.VerticesOfSelectedTriangles()), (Ints{0, 1, 3, 4}));
             b.mTris[2].mQuadBuddy = 99; // from a file; nothing checks it
             b.SelectTriangle(2, true);
             EXPECT_EQ(ints(b.SelectedTriangles()), (Ints{2}));
         }},
        {"triangles of selected vertices",
         [&](WalkBoxes& b) {
             for (int v : {0, 1, 3, 4}) b.SelectVertex(v, false);
             b.SelectTrianglesOfSelectedVertices();
             EXPECT_EQ(ints(b.SelectedTriangles()), (Ints{0, 1}));
             EXPECT_EQ(ints(b.TrianglesUsingVertex(4)), (Ints{1, 2, 3, 4}));
         }},
        {"weld vertices at one position",
         [&](WalkBoxes& b) {
             b = WalkBoxes();
             b.AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), true);
             b.AddTriangle(Vector3(1, 0, 1), Vector3(0, 0, 1), Vector3(1, 0, 0), true);
             b.FindOrAddVertex(Vector3(0, 0, 1), true); // a third copy, used by none
             ASSERT_EQ(b.mVerts.GetSize(), 7);
             b.WeldVertices();
             ASSERT_EQ(b.mVerts.GetSize(), 4);
             EXPECT_EQ(b.mTris[1].mVerts[1], b.mTris[0].mVerts[2]);
             EXPECT_EQ(b.mTris[1].mVerts[2], b.mTris[0].mVerts[1]);
             EXPECT_EQ(b.mTris[1].mEdgeInfo[1].mEdgeDest, -1); // not rebuilt
             b.RebuildEdges();
             EXPECT_EQ(b.mTris[1].mEdgeInfo[1].mEdgeDest, 0);
         }},
        {"remove unused vertices",
         [&](WalkBoxes& b) {
             b.RemoveUnusedVertices();
             ASSERT_EQ(b.mVerts.GetSize(), 8);
             EXPECT_EQ(b.mTris[5].mVerts[0], 7);
             EXPECT_EQ(b.mVerts[7].mPos, Vector3(2, 0, 2));
         }},
        {"remove a triangle: later ones move down and still find paths",
         [&](WalkBoxes& b) {
             b.RemoveTriangle(0);
             ASSERT_EQ(b.mTris.GetSize(), 5);
             EXPECT_EQ(b.mVerts.GetSize(), 7); // vertex 0 and the unused one
             for (const WalkBoxes::Tri& tri : b.mTris)
                 for (int k = 0; k < 3; ++k) EXPECT_LT(tri.mEdgeInfo[k].mEdgeDest, 5);
             WalkPath path;
             EXPECT_TRUE(b.FindPath(Vector3(1.5f, 0, 0.5f), Vector3(1.5f, 0, 1.8f), 0.0f, path, false));
             EXPECT_EQ(b.FindTriangle(Vector3(0.2f, 0, 0.2f)), -1);
         }},
        {"split a selected vertex",
         [&](WalkBoxes& b) {
             b.SelectVertex(4, true);
             b.SelectVertex(3, false);
             b.SplitSelectedVertices();
             EXPECT_EQ(ints(b.TrianglesUsingVertex(4)), (Ints{1}));
             // Triangle 1 also holds selected vertex 3, which triangle 0 shares.
             EXPECT_EQ(ints(b.TrianglesUsingVertex(3)), (Ints{0}));
             ASSERT_EQ(b.mVerts.GetSize(), 9 + 3 + 1);
             for (int v = 9; v < 13; ++v) EXPECT_EQ(b.mVerts[v].mFlags.mFlags, WalkBoxes::eVertSplit) << v;
             EXPECT_EQ(b.mVerts[9].mPos, Vector3(0, 0, 1));
             EXPECT_EQ(b.mVerts[10].mPos, Vector3(1, 0, 1));
             EXPECT_TRUE(b.mVerts[4].mFlags.mFlags & WalkBoxes::eVertSplit);
             EXPECT_TRUE(b.mVerts[3].mFlags.mFlags & WalkBoxes::eVertSplit);
         }},
        {"move selected vertices",
         [&](WalkBoxes& b) {
             b.mVerts[8].mFlags.mFlags = WalkBoxes::eSelected | WalkBoxes::eVertSplit;
             b.MoveSelectedVertices(Vector3(0.5f, 0, 0.5f));
             EXPECT_EQ(b.mVerts[8].mPos, Vector3(2.5f, 0, 2.5f));
             EXPECT_EQ(b.mVerts[8].mFlags.mFlags, WalkBoxes::eSelected);
             EXPECT_EQ(b.FindTriangle(Vector3(2.2f, 0, 2.2f)), 5); // rebuilt
         }},
        {"snap onto an edge of another triangle",
         [&](WalkBoxes& b) {
             b.SelectVertex(3, true);
             Vector3 offset(0.97f, 0, 0.5f);
             b.SnapSelectionOffset(offset, true);
             EXPECT_TRUE(Near(offset, Vector3(1, 0, 0.5f), 1e-6f));
             offset = Vector3(0.97f, 0, 0.5f);
             b.SnapSelectionOffset(offset, false);
             EXPECT_EQ(offset, Vector3(0.97f, 0, 0.5f));
             b.mVerts[3].mFlags.mFlags |= WalkBoxes::eVertSplit;
             b.SnapSelectionOffset(offset, true);
             EXPECT_EQ(offset, Vector3(0.97f, 0, 0.5f));
         }},
        {"snap onto a vertex, refused when it turns a face over",
         [&](WalkBoxes& b) {
             b.SelectVertex(8, true);
             Vector3 offset(0.01f, 0, -0.98f);
             b.SnapSelectionOffset(offset, true);
             EXPECT_TRUE(Near(offset, Vector3(0, 0, -1), 1e-6f)); // onto vertex 5
             b.SelectVertex(0, true);
             offset = Vector3(0.02f, 0, 1.97f); // lands by vertex 6, over triangle 0's far edge
             b.SnapSelectionOffset(offset, true);
             EXPECT_EQ(offset, Vector3());
             offset = Vector3(0.2f, 0, 0.2f);
             b.SnapSelectionOffset(offset, false);
             EXPECT_EQ(offset, Vector3(0.2f, 0, 0.2f));
         }},
        {"vertex near a ray",
         [&](WalkBoxes& b) {
             EXPECT_EQ(b.FindVertexNearRay(Vector3(1.04f, 5, 1), down), 4);
             EXPECT_EQ(b.FindVertexNearRay(Vector3(1.1f, 5, 1), down), -1);
             EXPECT_EQ(b.FindVertexNearRay(Vector3(1, -5, 1), down), -1); // behind the origin
             EXPECT_EQ(b.FindVertexNearRay(Vector3(-1, 0, 0), Vector3(1, 0, 0)), 0);
         }},
        {"edge vertices near a ray",
         [&](WalkBoxes& b) {
             EXPECT_EQ(ints(b.EdgeVerticesNearRay(Vector3(0.5f, 5, 0.02f), down)), (Ints{0, 1}));
             EXPECT_EQ(ints(b.EdgeVerticesNearRay(Vector3(1, 5, 0.5f), down)), (Ints{1, 4}));
             EXPECT_EQ(ints(b.EdgeVerticesNearRay(Vector3(0.5f, 5, 0.5f), down)), (Ints{1, 3}));
             EXPECT_TRUE(b.EdgeVerticesNearRay(Vector3(0.5f, -5, 0.5f), down).empty());
             b.mTris[0].mQuadBuddy = 1;
             b.mTris[1].mQuadBuddy = 0;
             EXPECT_TRUE(b.EdgeVerticesNearRay(Vector3(0.5f, 5, 0.5f), down).empty());
         }},
        {"triangle along a line",
         [&](WalkBoxes& b) {
             EXPECT_EQ(b.FindTriangleAlongLine(Vector3(1.5f, -5, 1.5f), down), 4); // either way along it
             b.mTris[4].mFlags.mFlags |= WalkBoxes::eTriUnpickable;
             EXPECT_EQ(b.FindTriangleAlongLine(Vector3(1.5f, 5, 1.5f), down), 5);
             b.mTris[5].mFlags.mFlags |= WalkBoxes::eTriDisabled;
             EXPECT_EQ(b.FindTriangleAlongLine(Vector3(1.5f, 5, 1.5f), down), -1);
             EXPECT_EQ(b.FindTriangleAlongLine(Vector3(0.2f, 1, 0.2f), Vector3(1, 0, 0)), -1);
         }},
        {"projects into a triangle",
         [&](WalkBoxes& b) {
             EXPECT_TRUE(b.ProjectsIntoTriangle(0, Vector3(0.2f, 3, 0.2f)));
             EXPECT_TRUE(b.ProjectsIntoTriangle(0, Vector3(0.5f, 0, 0)));
             EXPECT_FALSE(b.ProjectsIntoTriangle(0, Vector3(0.8f, 0, 0.8f)));
             b.AddTriangle(Vector3(5, 0, 5), Vector3(6, 0, 5), Vector3(7, 0, 5), true);
             EXPECT_FALSE(b.ProjectsIntoTriangle(6, Vector3(6, 0, 5)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkBoxes boxes = LoadedL();
        c.run(boxes);
    }
}

} // namespace
