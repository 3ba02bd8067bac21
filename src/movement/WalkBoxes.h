#pragma once
// Walk boxes ("wbox" files): the floor characters walk on, as triangles over
// shared vertices. A triangle's index is its identity (paths, scripts).
//
// Besides the triangles and vertices the class keeps derived data that makes
// path search cheap, all rebuilt from positions and corners by RebuildEdges:
// a table of shared unit vectors (normals, edge directions, corner inset
// directions), the neighbour across every edge, and per corner the direction
// and distance per unit radius by which it moves inward when the area is
// shrunk by a character's radius.
//
// Files may hold quads; a load (or a write) turns each into two triangles and
// empties the quad list. A load whose triangles or quads name a vertex that
// does not exist, or whose edges name a neighbour that does not exist, fails
// with a report.
#include "core/BoundingBox.h"
#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/SArray.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleMeta.h"

#include <vector>

class MetaStream;
class WalkPath;

class WalkBoxes {
public:
    // Triangle flag bits.
    static constexpr int eTriVisited = 0x10;
    static constexpr int eTriDisabled = 0x20;
    // Triangles with this bit are passed over by FindTriangleAlongLine.
    static constexpr int eTriUnpickable = 0x800;
    // Triangle and vertex flag bit of the editing operations.
    static constexpr int eSelected = 0x1;
    // Vertex flag bit: a copy made by SplitSelectedVertices (or its original).
    static constexpr int eVertSplit = 0x4;
    // Edge flag bit: shared with another triangle.
    static constexpr int eEdgeShared = 0x2;

    class Edge {
    public:
        int mEdgeFlags = 0; // not in files
        int mV1 = 0;
        int mV2 = 0;
        int mEdgeDest = -1;
        int mEdgeDestEdge = -1;
        int mEdgeDir = 0;
        float mMaxRadius = 0.0f; // carried in files; unused

        static MetaClassDescription* RegisterMetaMembers();
    };

    class Tri {
    public:
        Flags mFlags;
        int mNormal = -1;
        int mQuadBuddy = -1;
        float mMaxRadius = 0.0f;
        SArray<int, 3> mVerts{};
        SArray<Edge, 3> mEdgeInfo{};
        SArray<int, 3> mVertOffsets{};
        SArray<float, 3> mVertScales{};

        bool IsDisabled() const { return (mFlags.mFlags & eTriDisabled) != 0; }
        static MetaClassDescription* RegisterMetaMembers();
    };

    class Vert {
    public:
        Flags mFlags;
        Vector3 mPos;

        static MetaClassDescription* RegisterMetaMembers();
    };

    class Quad {
    public:
        SArray<int, 4> mVerts{};

        static MetaClassDescription* RegisterMetaMembers();
    };

    // ---- geometry and file form ----
    void Serialize(MetaStream& stream);
    // Recomputes every derived member from the positions and corners.
    void RebuildEdges();
    int AddTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2, bool forceNewVertices);
    int FindOrAddVertex(const Vector3& pos, bool forceNew);
    int FindOrAddNormal(const Vector3& v);
    void EnableAll();
    // Sets (enable false) or clears bit 0x20 of every triangle overlapping `box`,
    // a box in the frame placed by `transform`.
    void SetAreaEnabled(const BoundingBox& box, const Transform& transform, bool enable);
    // The meeting point, for radius r, of the two border lines at the start
    // (ComputeEdgeClearance) or end (…Twin) corner of edge k of triangle b.
    bool ComputeEdgeClearance(int b, int k, float r, Vector3& meeting) const;
    bool ComputeEdgeClearanceTwin(int b, int k, float r, Vector3& meeting) const;

    // ---- point queries and path search ----
    bool TriangleContainsPoint(int tri, const Vector3& p, float radius, Vector3* out = nullptr) const;
    int FindTriangle(const Vector3& p) const;
    // With a radius above 0 the walkable area shrinks as a whole: a point at
    // least `radius` from every border edge of the area (edges with no walkable
    // neighbour) stays where it is (true); a nearer one moves to the nearest
    // point that far inside (false) among those a short walk from it reaches;
    // where there is none (its passage is narrower than twice the radius) it
    // moves to the nearest walkable point, as with radius 0.
    bool ClosestPointOnWalkBoxes(const Vector3& p, float radius, Vector3* out, bool includeDisabled) const;
    bool RayHitPoint(const Vector3& origin, const Vector3& dir, float radius, Vector3* out,
                     bool includeDisabled) const;
    Vector3 GetEdgePoint(int tri, int edge, float radius, const Vector3& from, const Vector3& to) const;
    bool FindPath(const Vector3& start, const Vector3& dest, float radius, WalkPath& path, bool fallback);

    // ---- editing and picking (tools; the run time never calls these) ----
    void SelectVertex(int index, bool clearOthers);
    // Also selects the quad buddy and the buddy's vertices.
    void SelectTriangle(int index, bool clearOthers);
    void SelectTrianglesOfSelectedVertices();
    // Merges vertices at the same position; derived data is left as it was.
    void WeldVertices();
    void RemoveUnusedVertices();
    // Removes the triangle and the vertices nothing uses any more, then rebuilds.
    void RemoveTriangle(int index);
    // Gives every triangle but the first that shares a selected vertex a copy of its own.
    void SplitSelectedVertices();
    void MoveSelectedVertices(const Vector3& offset);
    // Adjusts a proposed move of the selected vertices: with `snap`, onto a
    // vertex or an edge within 0.05; zero when the move would turn a face over.
    void SnapSelectionOffset(Vector3& offset, bool snap) const;
    int FindVertexNearRay(const Vector3& origin, const Vector3& dir) const;
    Set<int> EdgeVerticesNearRay(const Vector3& origin, const Vector3& dir) const;
    int FindTriangleAlongLine(const Vector3& point, const Vector3& dir) const;
    bool ProjectsIntoTriangle(int tri, const Vector3& point) const;
    Set<int> TrianglesUsingVertex(int vertex) const;
    Set<int> SelectedTriangles() const;
    Set<int> SelectedVertices() const;
    Set<int> VerticesOfSelectedTriangles() const;

    // Position of corner c (mod 3) of triangle t.
    const Vector3& CornerPos(int t, int c) const { return mVerts[mTris[t].mVerts[c % 3]].mPos; }
    // Corner c of triangle t moved inward by r.
    Vector3 ShrunkCorner(int t, int c, float r) const;

    // One crossing of a triangle edge considered by the path search.
    struct SearchElement {
        int mFromTri = -1;
        int mToTri = -1; // entered through edge mEdge of mFromTri
        int mEdge = -1;
        float mCost = 0.0f;     // the walk from the start to mPoint
        float mEstimate = 0.0f; // straight from mPoint to the destination
        int mParent = -1;       // the crossing before, by index; -1 out of the start
        Vector3 mPoint;
    };
    // An element waiting in the search's open heap.
    struct OpenEntry {
        float mTotal;
        int mElement; // its index, which is also its order of creation
    };

    static MetaOperationFn MetaOperation_Serialize;
    static MetaOperationFn MetaOperation_SetObjectName;
    static MetaClassDescription* RegisterMetaMembers();

    String mName;
    DCArray<Tri> mTris;
    DCArray<Vert> mVerts;
    DCArray<Vector3> mNormals;
    DCArray<Quad> mQuads;

private:
    // Appends a triangle over the three vertices, without a rebuild.
    int AppendTriangle(int v0, int v1, int v2);
    // What is wrong with the vertex and neighbour indices; null when all are in range.
    const char* IndexProblem() const;
    bool EdgeClearance(int b, int corner, float r, Vector3& meeting) const;
    // The walkable point nearest p (p itself moved onto the triangle under or
    // over it, `over` true) and its triangle; -1, with p, when none is walkable.
    int NearestWalkablePoint(const Vector3& p, bool includeDisabled, Vector3& nearest, bool& over) const;
    // ClosestPointOnWalkBoxes for a radius above 0, around `nearest` (the
    // walkable point nearest p, in triangle `nearestTri`); false with `out`
    // untouched when no point around it lies that far inside.
    bool ClosestPointWithClearance(const Vector3& p, float r, int nearestTri, const Vector3& nearest, Vector3& out,
                                   bool& unmoved, bool includeDisabled) const;
    // The search between ends already placed in their triangles. With
    // `fallback`, a destination cut off gives the way to the nearest point of
    // the enabled triangles the search reached.
    bool SearchPath(const Vector3& s, int startTri, const Vector3& e, int endTri, float radius, WalkPath& path,
                    bool fallback);
    // Where the line through `origin` along `dir` (both ways) crosses triangle
    // t's plane; false when it runs parallel to it.
    bool PlaneCrossing(int t, const Vector3& origin, const Vector3& dir, Vector3& crossing) const;
    // Where a ray from `origin` along `dir` heads on triangle t's plane: where it meets the
    // plane; a ray that never does (it runs along the plane or away from it: a click above
    // the horizon) heads for the point of the plane straight ahead of it, `reach` out.
    Vector3 RayTarget(int t, const Vector3& origin, const Vector3& dir, float reach) const;
    // Renumbers corner references by `newIndex` (old vertex -> new) and drops
    // the vertices mapped to -1.
    void RenumberVertices(const std::vector<int>& newIndex);
    bool IsSelectedVertex(int v) const { return (mVerts[v].mFlags.mFlags & eSelected) != 0; }
    // The triangles using each vertex, ascending; built by RebuildEdges.
    std::vector<std::vector<int>> mTrisOfVertex;
    // The path search's scratch, kept from one search to the next.
    std::vector<SearchElement> mSearchElements;
    std::vector<OpenEntry> mSearchOpen;
    std::vector<uint32_t> mPassStamps; // a triangle passed through holds the search's stamp
    uint32_t mPassStamp = 0;
};

template <> struct MetaTypeName<WalkBoxes> : MetaNamed<"class WalkBoxes"> {};
template <> struct MetaTypeName<WalkBoxes::Edge> : MetaNamed<"class WalkBoxes::Edge"> {};
template <> struct MetaTypeName<WalkBoxes::Tri> : MetaNamed<"class WalkBoxes::Tri"> {};
template <> struct MetaTypeName<WalkBoxes::Vert> : MetaNamed<"class WalkBoxes::Vert"> {};
template <> struct MetaTypeName<WalkBoxes::Quad> : MetaNamed<"class WalkBoxes::Quad"> {};

// Container types of walk boxes, described at start-up.
void RegisterMovementContainerDescriptions();
