#include "movement/WalkBoxes.h"

#include "core/Console.h"
#include "core/Geometry.h"
#include "meta/MetaOpContainers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "movement/WalkPath.h"
#include "script/ScriptConversions.h"

#include <algorithm>
#include <cmath>

namespace {

Vector3 Normalized(Vector3 v) { return v.Normalize(); }

// Sines below this between two border lines leave the corner its own inset:
// nearly parallel lines meet far away or nowhere.
constexpr float kParallelSine = 0.01f;

} // namespace

// ---- geometry ----

Vector3 WalkBoxes::ShrunkCorner(int t, int c, float r) const {
    const Tri& tri = mTris[t];
    c %= 3;
    return CornerPos(t, c) + mNormals[tri.mVertOffsets[c]] * (r * tri.mVertScales[c]);
}

int WalkBoxes::FindOrAddVertex(const Vector3& pos, bool forceNew) {
    if (!forceNew)
        for (int i = 0; i < mVerts.GetSize(); ++i)
            if ((mVerts[i].mPos - pos).LengthSquared() < 1e-12f) return i;
    mVerts.AddElement()->mPos = pos;
    return mVerts.GetSize() - 1;
}

int WalkBoxes::FindOrAddNormal(const Vector3& v) {
    for (int i = 0; i < mNormals.GetSize(); ++i)
        if ((mNormals[i] - v).LengthSquared() < 1.0000001e-6f) return i;
    mNormals.Push(v);
    return mNormals.GetSize() - 1;
}

int WalkBoxes::AppendTriangle(int v0, int v1, int v2) {
    Tri* tri = mTris.AddElement();
    tri->mVerts[0] = v0;
    tri->mVerts[1] = v1;
    tri->mVerts[2] = v2;
    return mTris.GetSize() - 1;
}

int WalkBoxes::AddTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2, bool forceNewVertices) {
    const int v0 = FindOrAddVertex(p0, forceNewVertices);
    const int v1 = FindOrAddVertex(p1, forceNewVertices);
    const int v2 = FindOrAddVertex(p2, forceNewVertices);
    const int index = AppendTriangle(v0, v1, v2);
    RebuildEdges();
    return index;
}

void WalkBoxes::RebuildEdges() {
    const int count = mTris.GetSize();
    mNormals.Clear();
    // Normals and edge directions.
    for (int t = 0; t < count; ++t) {
        Tri& tri = mTris[t];
        const Vector3 e1 = Normalized(CornerPos(t, 1) - CornerPos(t, 0));
        const Vector3 e2 = Normalized(CornerPos(t, 2) - CornerPos(t, 0));
        tri.mNormal = FindOrAddNormal(Normalized(Cross(e1, e2)));
        for (int k = 0; k < 3; ++k)
            tri.mEdgeInfo[k].mEdgeDir = FindOrAddNormal(Normalized(CornerPos(t, k + 1) - CornerPos(t, k)));
    }
    // Which triangles use each vertex, ascending: neighbours share both ends of
    // an edge, so only these need comparing.
    mTrisOfVertex.assign(size_t(mVerts.GetSize()), {});
    for (int t = 0; t < count; ++t)
        for (int c = 0; c < 3; ++c) {
            std::vector<int>& list = mTrisOfVertex[size_t(mTris[t].mVerts[c])];
            if (list.empty() || list.back() != t) list.push_back(t);
        }
    // Adjacency: the last triangle (in index order) sharing an edge is recorded.
    for (int t = 0; t < count; ++t) {
        Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mEdgeFlags &= ~eEdgeShared;
            tri.mEdgeInfo[k].mEdgeDest = -1;
        }
        for (int k = 0; k < 3; ++k) {
            const int a = tri.mVerts[k], b = tri.mVerts[(k + 1) % 3];
            for (int g : mTrisOfVertex[size_t(a)]) {
                if (g == t) continue;
                const Tri& other = mTris[g];
                for (int l = 0; l < 3; ++l) {
                    const int c = other.mVerts[l], d = other.mVerts[(l + 1) % 3];
                    if ((c == a && d == b) || (c == b && d == a)) {
                        tri.mEdgeInfo[k].mEdgeFlags |= eEdgeShared;
                        tri.mEdgeInfo[k].mEdgeDest = g;
                        tri.mEdgeInfo[k].mEdgeDestEdge = l;
                    }
                }
            }
        }
    }
    // Corner insets: each triangle shrunk on its own.
    for (int t = 0; t < count; ++t) {
        Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mV1 = tri.mVerts[k];
            tri.mEdgeInfo[k].mV2 = tri.mVerts[(k + 1) % 3];
            const Vector3 d1 = Normalized(CornerPos(t, k + 1) - CornerPos(t, k));
            const Vector3 d2 = Normalized(CornerPos(t, k + 2) - CornerPos(t, k));
            // A degenerate corner would give NaN and spoil every query on its triangle.
            const float cosine = std::clamp(Dot(d1, d2), -1.0f, 1.0f);
            float scale = 1.0f / std::sin(std::acos(cosine) * 0.5f);
            if (!std::isfinite(scale)) scale = 0.0f;
            tri.mVertOffsets[k] = FindOrAddNormal(Normalized(d1 + d2));
            tri.mVertScales[k] = scale;
        }
    }
    // Border corners: re-aimed so that the area as a whole shrinks. Read from
    // the step above throughout; written back at the end.
    std::vector<SArray<int, 3>> offsets(static_cast<size_t>(count));
    std::vector<SArray<float, 3>> scales(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) {
        offsets[size_t(t)] = mTris[t].mVertOffsets;
        scales[size_t(t)] = mTris[t].mVertScales;
    }
    for (int b = 0; b < count; ++b) {
        for (int k = 0; k < 3; ++k) {
            for (int end = 0; end < 2; ++end) {
                Vector3 meeting;
                const bool found = end == 0 ? ComputeEdgeClearance(b, k, 0.01f, meeting)
                                            : ComputeEdgeClearanceTwin(b, k, 0.01f, meeting);
                if (!found) continue;
                const int c = (k + end) % 3;
                const Vector3 w = meeting - CornerPos(b, c);
                const float length = w.Length();
                if (length < 1e-20f) {
                    offsets[size_t(b)][c] = FindOrAddNormal(w);
                    scales[size_t(b)][c] = 0.0f;
                } else {
                    offsets[size_t(b)][c] = FindOrAddNormal(w / length);
                    scales[size_t(b)][c] = length * 100.0f;
                }
            }
        }
    }
    for (int t = 0; t < count; ++t) {
        mTris[t].mVertOffsets = offsets[size_t(t)];
        mTris[t].mVertScales = scales[size_t(t)];
        mTris[t].mMaxRadius = 100000.0f;
    }
}

bool WalkBoxes::ComputeEdgeClearance(int b, int k, float r, Vector3& meeting) const {
    return (mTris[b].mEdgeInfo[k % 3].mEdgeFlags & eEdgeShared) && EdgeClearance(b, k % 3, r, meeting);
}

bool WalkBoxes::ComputeEdgeClearanceTwin(int b, int k, float r, Vector3& meeting) const {
    return (mTris[b].mEdgeInfo[k % 3].mEdgeFlags & eEdgeShared) && EdgeClearance(b, (k + 1) % 3, r, meeting);
}

bool WalkBoxes::EdgeClearance(int b, int corner, float r, Vector3& meeting) const {
    const int v = mTris[b].mVerts[corner];
    // The first border edge at v is A; later ones overwrite B, one per triangle.
    int aTri = -1, aEdge = -1, bTri = -1, bEdge = -1;
    const std::vector<int>* users = size_t(v) < mTrisOfVertex.size() ? &mTrisOfVertex[size_t(v)] : nullptr;
    if (!users) return false;
    for (int t : *users) {
        const Tri& tri = mTris[t];
        for (int e = 0; e < 3; ++e) {
            const Edge& edge = tri.mEdgeInfo[e];
            if ((edge.mEdgeFlags & eEdgeShared) || (tri.mVerts[e] != v && tri.mVerts[(e + 1) % 3] != v)) continue;
            if (aTri < 0) {
                aTri = t;
                aEdge = e;
            } else {
                bTri = t;
                bEdge = e;
                break;
            }
        }
    }
    if (aTri < 0 || bTri < 0) return false;
    auto line = [&](int t, int e, Vector3& nearPoint, Vector3& farPoint) {
        const bool startIsV = mTris[t].mVerts[e] == v;
        nearPoint = ShrunkCorner(t, startIsV ? e : e + 1, r);
        farPoint = ShrunkCorner(t, startIsV ? e + 1 : e, r);
    };
    Vector3 aNear, aFar, bNear, bFar;
    line(aTri, aEdge, aNear, aFar);
    line(bTri, bEdge, bNear, bFar);
    const Vector3 aDir = Normalized(aNear - aFar), bDir = Normalized(bNear - bFar);
    if (Cross(aDir, bDir).Length() < kParallelSine) return false;
    ClosestPointsOfSegments(aFar, aFar + (aNear - aFar) * 1000.0f, bFar, bFar + (bNear - bFar) * 1000.0f, meeting,
                            nullptr);
    return true;
}

void WalkBoxes::EnableAll() {
    for (Tri& tri : mTris) tri.mFlags.mFlags &= ~eTriDisabled;
}

void WalkBoxes::SetAreaEnabled(const BoundingBox& box, const Transform& transform, bool enable) {
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const Vector3 a = transform.ToLocal(CornerPos(t, 0));
        const Vector3 b = transform.ToLocal(CornerPos(t, 1));
        const Vector3 c = transform.ToLocal(CornerPos(t, 2));
        if (!box.IntersectsTriangle(a, b, c)) continue;
        if (enable) mTris[t].mFlags.mFlags &= ~eTriDisabled;
        else mTris[t].mFlags.mFlags |= eTriDisabled;
    }
}

// ---- file form ----

const char* WalkBoxes::IndexProblem() const {
    const int verts = mVerts.GetSize(), tris = mTris.GetSize();
    for (const Tri& tri : mTris) {
        for (int c = 0; c < 3; ++c) {
            if (tri.mVerts[c] < 0 || tri.mVerts[c] >= verts) return "a walk-box triangle names a missing vertex";
            const int dest = tri.mEdgeInfo[c].mEdgeDest;
            if (dest < -1 || dest >= tris) return "a walk-box edge names a missing triangle";
        }
    }
    for (const Quad& quad : mQuads)
        for (int c = 0; c < 4; ++c)
            if (quad.mVerts[c] < 0 || quad.mVerts[c] >= verts) return "a walk-box quad names a missing vertex";
    return nullptr;
}

void WalkBoxes::Serialize(MetaStream& stream) {
    MetaOp_SerializeDefault(this, GetMetaClassDescription<WalkBoxes>(), nullptr, &stream);
    const char* problem = IndexProblem();
    if (problem) ConsoleReportf(0, nullptr, "\"%s\": %s", stream.GetFileName().c_str(), problem);
    // Written as it is; nothing more can be made of it.
    if (problem && stream.IsWriting()) return;
    if (stream.IsReading()) {
        if (problem) stream.SetFailed(problem);
        if (stream.HasFailed()) {
            // Nothing half-read is kept.
            mTris.Clear();
            mVerts.Clear();
            mNormals.Clear();
            mQuads.Clear();
            mTrisOfVertex.clear();
            return;
        }
        mName = stream.GetFileName();
    }
    // Every rebuild starts from scratch: one after all quads gives what one
    // after each would.
    for (const Quad& quad : mQuads) {
        AppendTriangle(quad.mVerts[0], quad.mVerts[1], quad.mVerts[2]);
        AppendTriangle(quad.mVerts[3], quad.mVerts[2], quad.mVerts[1]);
    }
    mQuads.Clear();
    RebuildEdges();
}

MetaOpResult WalkBoxes::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                void* userData) {
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    static_cast<WalkBoxes*>(object)->Serialize(stream);
    return SerializeOutcome(stream);
}

MetaOpResult WalkBoxes::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                    void* userData) {
    if (userData) static_cast<WalkBoxes*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOpSuccess;
}

MetaClassDescription* WalkBoxes::Edge::RegisterMetaMembers() {
    MetaRegistrar<Edge> r;
    r.Member<&Edge::mEdgeFlags>("mEdgeFlags", MemberFlag_NotSerialized);
    r.Member<&Edge::mV1>("mV1");
    r.Member<&Edge::mV2>("mV2");
    r.Member<&Edge::mEdgeDest>("mEdgeDest");
    r.Member<&Edge::mEdgeDestEdge>("mEdgeDestEdge");
    r.Member<&Edge::mEdgeDir>("mEdgeDir");
    r.Member<&Edge::mMaxRadius>("mMaxRadius");
    return r.Done();
}

MetaClassDescription* WalkBoxes::Tri::RegisterMetaMembers() {
    MetaRegistrar<Tri> r;
    r.Member<&Tri::mFlags>("mFlags");
    r.Member<&Tri::mNormal>("mNormal");
    r.Member<&Tri::mQuadBuddy>("mQuadBuddy");
    r.Member<&Tri::mMaxRadius>("mMaxRadius");
    r.Member<&Tri::mVerts>("mVerts");
    r.Member<&Tri::mEdgeInfo>("mEdgeInfo");
    r.Member<&Tri::mVertOffsets>("mVertOffsets");
    r.Member<&Tri::mVertScales>("mVertScales");
    return r.Done();
}

MetaClassDescription* WalkBoxes::Vert::RegisterMetaMembers() {
    MetaRegistrar<Vert> r;
    r.Member<&Vert::mFlags>("mFlags");
    r.Member<&Vert::mPos>("mPos");
    return r.Done();
}

MetaClassDescription* WalkBoxes::Quad::RegisterMetaMembers() {
    MetaRegistrar<Quad> r;
    r.Member<&Quad::mVerts>("mVerts");
    return r.Done();
}

MetaClassDescription* WalkBoxes::RegisterMetaMembers() {
    MetaRegistrar<WalkBoxes> r;
    ScriptManager::AddHandleKeyType<WalkBoxes>(); // a walk-box key takes a walk boxes' script table
    r.Resource("wbox", "Walk Boxes");
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &WalkBoxes::MetaOperation_Serialize);
    r.Operation<eMetaOpSetObjectName>("\"MetaOp_SetObjectNameID\"", &WalkBoxes::MetaOperation_SetObjectName);
    r.Member<&WalkBoxes::mName>("mName");
    r.Member<&WalkBoxes::mTris>("mTris");
    r.Member<&WalkBoxes::mVerts>("mVerts");
    r.Member<&WalkBoxes::mNormals>("mNormals");
    r.Member<&WalkBoxes::mQuads>("mQuads");
    return r.Done();
}

void RegisterMovementContainerDescriptions() {
    DescribeTypes<SArray<WalkBoxes::Edge, 3>, DCArray<WalkBoxes::Tri>, DCArray<WalkBoxes::Vert>,
                  DCArray<WalkBoxes::Quad>>();
}

// ---- point queries ----

namespace {

// A triangle whose normal is zero (no area) holds no point.
bool HasArea(const Vector3& normal) { return normal.LengthSquared() > 0.5f; }

} // namespace

bool WalkBoxes::TriangleContainsPoint(int t, const Vector3& p, float radius, Vector3* out) const {
    const Vector3& n = mNormals[mTris[t].mNormal];
    if (!HasArea(n)) return false;
    const Vector3 onPlane = p - n * (Dot(n, p) - Dot(n, CornerPos(t, 0)));
    const Vector3 c[3] = {ShrunkCorner(t, 0, radius), ShrunkCorner(t, 1, radius), ShrunkCorner(t, 2, radius)};
    bool outside = false;
    Vector3 best;
    float bestDistance = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const Vector3 e = c[(i + 1) % 3] - c[i];
        if (Dot(n, Cross(e, onPlane - c[i])) >= -0.00001f) continue;
        if (!out) return false;
        Vector3 candidate;
        ClosestPointOnSegment(candidate, c[i], c[(i + 1) % 3], onPlane);
        const float distance = (candidate - onPlane).Length();
        if (!outside || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            outside = true;
        }
    }
    if (out) *out = outside ? best : onPlane;
    return true;
}

int WalkBoxes::FindTriangle(const Vector3& p) const {
    for (int t = 0; t < mTris.GetSize(); ++t)
        if (TriangleContainsPoint(t, p, 0.0f)) return t;
    return -1;
}

int WalkBoxes::NearestWalkablePoint(const Vector3& p, bool includeDisabled, Vector3& nearest, bool& over) const {
    int nearestTri = -1;
    nearest = p;
    over = false;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (!includeDisabled && mTris[t].IsDisabled()) continue;
        const Vector3& n = mNormals[mTris[t].mNormal];
        const Vector3 s = p - n * (Dot(n, p) - Dot(n, CornerPos(t, 0)));
        Vector3 w;
        if (!TriangleContainsPoint(t, s, 0.0f, &w)) continue;
        const float d = (w - s).Length();
        if (d < 0.00001f) {
            nearest = w;
            over = true;
            return t;
        }
        if (nearestTri < 0 || d < (s - nearest).Length()) {
            nearest = w;
            nearestTri = t;
        }
    }
    return nearestTri;
}

bool WalkBoxes::ClosestPointOnWalkBoxes(const Vector3& p, float radius, Vector3* out, bool includeDisabled) const {
    if (mTris.GetSize() == 0) return false;
    Vector3 nearest;
    bool over = false;
    const int tri = NearestWalkablePoint(p, includeDisabled, nearest, over);
    if (tri >= 0 && radius > 0.0f && std::isfinite(radius)) {
        Vector3 inside;
        bool unmoved = false;
        if (ClosestPointWithClearance(p, radius, tri, nearest, inside, unmoved, includeDisabled)) {
            if (out) *out = inside;
            return unmoved;
        }
        // Nowhere around the point that far inside (its passage is narrower
        // than twice the radius): the nearest walkable point is the best there is.
    }
    if (out) *out = nearest;
    return over;
}

namespace {

// A border edge of the walkable area and the plane it lies in.
struct BorderEdge {
    Vector3 a, b;
    Vector3 normal;
};

// Two unit axes across a plane's normal: 2-D coordinates in the plane.
struct PlaneFrame {
    Vector3 origin, u, w;

    PlaneFrame(const Vector3& at, const Vector3& normal) : origin(at) {
        const Vector3 helper = std::fabs(normal.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        u = Normalized(Cross(normal, helper));
        w = Cross(normal, u);
    }
    Vector2 To(const Vector3& p) const { return Vector2(Dot(p - origin, u), Dot(p - origin, w)); }
    Vector3 From(const Vector2& p) const { return origin + u * p.x + w * p.y; }
};

float Cross2(const Vector2& a, const Vector2& b) { return a.x * b.y - a.y * b.x; }
float Dot2(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }

// The points r from a border edge's line, on either side; a line is a point
// and a unit direction.
struct Line2 {
    Vector2 at, dir;
};

void LineLine(const Line2& l, const Line2& m, std::vector<Vector2>& found) {
    const float denominator = Cross2(l.dir, m.dir);
    if (std::fabs(denominator) < 1e-6f) return;
    const Vector2 between(m.at.x - l.at.x, m.at.y - l.at.y);
    const float t = Cross2(between, m.dir) / denominator;
    found.emplace_back(l.at.x + l.dir.x * t, l.at.y + l.dir.y * t);
}

void LineCircle(const Line2& l, const Vector2& centre, float r, std::vector<Vector2>& found) {
    const Vector2 toCentre(centre.x - l.at.x, centre.y - l.at.y);
    const float along = Dot2(toCentre, l.dir);
    const Vector2 foot(l.at.x + l.dir.x * along, l.at.y + l.dir.y * along);
    const float offSquared = (centre.x - foot.x) * (centre.x - foot.x) + (centre.y - foot.y) * (centre.y - foot.y);
    const float h = r * r - offSquared;
    if (h < 0.0f) return;
    const float root = std::sqrt(h);
    found.emplace_back(foot.x + l.dir.x * root, foot.y + l.dir.y * root);
    found.emplace_back(foot.x - l.dir.x * root, foot.y - l.dir.y * root);
}

void CircleCircle(const Vector2& c1, const Vector2& c2, float r, std::vector<Vector2>& found) {
    const Vector2 d(c2.x - c1.x, c2.y - c1.y);
    const float distance = std::sqrt(Dot2(d, d));
    if (distance < 1e-6f || distance > 2.0f * r) return;
    const float h = std::sqrt(std::max(0.0f, r * r - distance * distance * 0.25f));
    const Vector2 mid(c1.x + d.x * 0.5f, c1.y + d.y * 0.5f);
    const Vector2 across(-d.y / distance, d.x / distance);
    found.emplace_back(mid.x + across.x * h, mid.y + across.y * h);
    found.emplace_back(mid.x - across.x * h, mid.y - across.y * h);
}

} // namespace

bool WalkBoxes::ClosestPointWithClearance(const Vector3& p, float r, int nearestTri, const Vector3& nearest,
                                          Vector3& out, bool& unmoved, bool includeDisabled) const {
    const int count = mTris.GetSize();
    auto walkable = [&](int t) { return includeDisabled || !mTris[t].IsDisabled(); };
    // Around the point: the walkable area within kAround × r of its nearest
    // walkable point that joins that point's triangle without leaving that
    // reach. A place to stand is sought there only, so that the answer is one
    // a walk from the point reaches, never one behind a wall; the reach covers
    // a border corner of 30 degrees (whose inset point lies r / sin 15° ≈ 3.9 r
    // from it) and the mouth of a narrow passage a few radii ahead.
    constexpr float kAround = 4.0f;
    const float around = kAround * r;
    const float slack = std::max(1e-4f, r * 1e-3f);
    constexpr float kBeyond = 0.001f;
    auto distanceSquaredToSegment = [](const Vector3& a, const Vector3& b, const Vector3& q) {
        Vector3 onEdge;
        ClosestPointOnSegment(onEdge, a, b, q);
        return (onEdge - q).LengthSquared();
    };

    // The walkable triangles whose box meets the box around the reach widened
    // by r (and by the border probes' step): the only ground whose border edges
    // can come within r of a point in reach.
    const float borderReach = around + r + slack;
    const float halfSide = borderReach + 0.02f + 2.0f * kBeyond;
    const Vector3 low = nearest - Vector3(halfSide, halfSide, halfSide);
    const Vector3 high = nearest + Vector3(halfSide, halfSide, halfSide);
    std::vector<int> local;
    for (int t = 0; t < count; ++t) {
        if (!walkable(t)) continue;
        const Vector3 &a = CornerPos(t, 0), &b = CornerPos(t, 1), &c = CornerPos(t, 2);
        if (std::max({a.x, b.x, c.x}) < low.x || std::min({a.x, b.x, c.x}) > high.x ||
            std::max({a.y, b.y, c.y}) < low.y || std::min({a.y, b.y, c.y}) > high.y ||
            std::max({a.z, b.z, c.z}) < low.z || std::min({a.z, b.z, c.z}) > high.z)
            continue;
        local.push_back(t);
    }
    auto walkableAt = [&](const Vector3& q) {
        for (int t : local)
            if (TriangleContainsPoint(t, q, 0.0f)) return true;
        return false;
    };

    // The triangles of the area around the point, reached across shared edges
    // that come within the reach.
    std::vector<int> region{nearestTri};
    std::vector<char> inRegion(size_t(count), 0);
    inRegion[size_t(nearestTri)] = 1;
    for (size_t i = 0; i < region.size(); ++i) {
        const int t = region[i];
        for (int k = 0; k < 3; ++k) {
            const int dest = mTris[t].mEdgeInfo[k].mEdgeDest;
            if (dest < 0 || inRegion[size_t(dest)] || !walkable(dest) ||
                distanceSquaredToSegment(CornerPos(t, k), CornerPos(t, k + 1), nearest) > around * around)
                continue;
            inRegion[size_t(dest)] = 1;
            region.push_back(dest);
        }
    }

    // The plane a triangle's edges lie in; a triangle without area borrows
    // the plane of one with area at one of its corners.
    auto planeOf = [&](int t) -> const Vector3* {
        if (HasArea(mNormals[mTris[t].mNormal])) return &mNormals[mTris[t].mNormal];
        for (int c = 0; c < 3; ++c) {
            const size_t v = size_t(mTris[t].mVerts[c]);
            if (v >= mTrisOfVertex.size()) continue;
            for (int g : mTrisOfVertex[v])
                if (HasArea(mNormals[mTris[g].mNormal])) return &mNormals[mTris[g].mNormal];
        }
        return nullptr;
    };

    // The border within reach: edges of walkable triangles with no walkable
    // neighbour and no walkable ground just beyond them (a triangle laid over
    // another, or a T-junction left unstitched, borders nothing). Shared edges
    // are no border, so the area shrinks as a whole and not triangle by
    // triangle. Ground beyond is probed next to the edge's point nearest the
    // point, which is where it can matter.
    std::vector<BorderEdge> borders;
    for (int t : local) {
        const Vector3* normal = planeOf(t);
        const bool area = HasArea(mNormals[mTris[t].mNormal]);
        for (int k = 0; k < 3; ++k) {
            const int dest = mTris[t].mEdgeInfo[k].mEdgeDest;
            if (dest >= 0 && walkable(dest)) continue;
            const Vector3 a = CornerPos(t, k), b = CornerPos(t, k + 1);
            Vector3 probe;
            ClosestPointOnSegment(probe, a, b, nearest);
            if ((probe - nearest).LengthSquared() > borderReach * borderReach) continue;
            bool border = !normal;
            if (normal) {
                // Off the edge's ends, a probe beyond could land on the ground
                // round a corner rather than across the edge.
                const float length = (b - a).Length();
                const float along = std::clamp((probe - a).Length(), std::min(0.01f, length * 0.5f),
                                               std::max(length - 0.01f, length * 0.5f));
                if (length > 0.0f) probe = a + (b - a) * (along / length);
                // Outward from a triangle with area; either way from one without.
                const Vector3 across = Normalized(Cross(b - a, *normal)) * kBeyond;
                const bool outside = Dot(across, CornerPos(t, k + 2) - probe) < 0.0f;
                for (float side : {1.0f, -1.0f})
                    if ((!area || outside == (side > 0.0f)) && !walkableAt(probe + across * side)) border = true;
            }
            if (border) borders.push_back({a, b, normal ? *normal : Vector3()});
        }
    }
    const float clearSquared = (r - slack) * (r - slack);
    auto distanceSquaredTo = [&](const BorderEdge& edge, const Vector3& q) {
        return distanceSquaredToSegment(edge.a, edge.b, q);
    };
    const float withinSquared = (around + slack) * (around + slack);
    auto valid = [&](const Vector3& q) {
        if ((q - nearest).LengthSquared() > withinSquared) return false;
        for (const BorderEdge& edge : borders)
            if (distanceSquaredTo(edge, q) < clearSquared) return false;
        for (int t : region)
            if (TriangleContainsPoint(t, q, 0.0f)) return true;
        return false;
    };

    // The answer is the point itself, or lies on the shrunk border: r from a
    // border edge's line, r from a border vertex, or where two of those meet.
    struct Candidate {
        Vector3 point;
        float distanceSquared;
        bool unmoved;
    };
    std::vector<Candidate> candidates;
    auto consider = [&](const Vector3& q, bool itself) {
        candidates.push_back({q, (q - p).LengthSquared(), itself});
    };
    for (int t : region) {
        const Vector3& n = mNormals[mTris[t].mNormal];
        if (!HasArea(n)) continue;
        const Vector3 s = p - n * (Dot(n, p) - Dot(n, CornerPos(t, 0)));
        if (TriangleContainsPoint(t, s, 0.0f)) consider(s, true);
    }
    auto offsetLine = [&](const BorderEdge& edge, float side, Vector3& a, Vector3& b) {
        const Vector3 across = Normalized(Cross(edge.normal, edge.b - edge.a)) * (side * r);
        a = edge.a + across;
        b = edge.b + across;
    };
    for (const BorderEdge& edge : borders) {
        if (!HasArea(edge.normal)) continue;
        for (float side : {1.0f, -1.0f}) {
            Vector3 a, b, q;
            offsetLine(edge, side, a, b);
            consider(ClosestPointOnSegment(q, a, b, p), false);
        }
        for (const Vector3& v : {edge.a, edge.b}) {
            Vector3 d = p - v;
            d -= edge.normal * Dot(edge.normal, d);
            const float length = d.Length();
            if (length > 1e-6f) consider(v + d * (r / length), false);
        }
    }
    auto best = [&]() -> const Candidate* {
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& x, const Candidate& y) { return x.distanceSquared < y.distanceSquared; });
        for (const Candidate& c : candidates)
            if (valid(c.point)) return &c;
        return nullptr;
    };
    const Candidate* found = best();
    if (found && found->unmoved) {
        out = found->point;
        unmoved = true;
        return true;
    }

    // Corners of the shrunk area: where the lines and circles of two border
    // edges meet. Only edges within reach of the point can make the answer:
    // it lies r from them and no farther from the point than the best so far.
    // The nearest few are enough, and keep the pairs few on a floor of slivers.
    constexpr size_t kMostEdges = 32;
    const float reach = (found ? std::sqrt(found->distanceSquared) : 1e30f) + r + slack;
    std::vector<std::pair<float, const BorderEdge*>> byDistance;
    for (const BorderEdge& edge : borders) {
        const float distanceSquared = distanceSquaredTo(edge, p);
        if (HasArea(edge.normal) && distanceSquared <= reach * reach) byDistance.emplace_back(distanceSquared, &edge);
    }
    const size_t kept = std::min(byDistance.size(), kMostEdges);
    std::partial_sort(byDistance.begin(), byDistance.begin() + std::ptrdiff_t(kept), byDistance.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<const BorderEdge*> near;
    for (size_t i = 0; i < kept; ++i) near.push_back(byDistance[i].second);
    std::vector<Vector2> meetings;
    for (size_t i = 0; i < near.size(); ++i) {
        const BorderEdge& first = *near[i];
        const PlaneFrame frame(first.a, first.normal);
        for (size_t j = i + 1; j < near.size(); ++j) {
            const BorderEdge& second = *near[j];
            // Edges farther apart than 2r share no point r from both.
            Vector3 onFirst, onSecond;
            ClosestPointsOfSegments(first.a, first.b, second.a, second.b, onFirst, &onSecond);
            if ((onFirst - onSecond).Length() > 2.0f * r + slack &&
                distanceSquaredTo(first, second.a) > 4.0f * r * r && distanceSquaredTo(first, second.b) > 4.0f * r * r &&
                distanceSquaredTo(second, first.a) > 4.0f * r * r && distanceSquaredTo(second, first.b) > 4.0f * r * r)
                continue;
            meetings.clear();
            Line2 lines[2][2];
            const BorderEdge* pair[2] = {&first, &second};
            for (int e = 0; e < 2; ++e)
                for (int side = 0; side < 2; ++side) {
                    Vector3 a, b;
                    offsetLine(*pair[e], side ? -1.0f : 1.0f, a, b);
                    const Vector2 a2 = frame.To(a), b2 = frame.To(b);
                    Vector2 dir(b2.x - a2.x, b2.y - a2.y);
                    const float length = std::sqrt(Dot2(dir, dir));
                    if (length > 1e-12f) dir = Vector2(dir.x / length, dir.y / length);
                    lines[e][side] = {a2, dir};
                }
            const Vector2 ends[2][2] = {{frame.To(first.a), frame.To(first.b)}, {frame.To(second.a), frame.To(second.b)}};
            for (int s1 = 0; s1 < 2; ++s1)
                for (int s2 = 0; s2 < 2; ++s2) LineLine(lines[0][s1], lines[1][s2], meetings);
            for (int e = 0; e < 2; ++e)
                for (int side = 0; side < 2; ++side)
                    for (const Vector2& centre : ends[1 - e]) LineCircle(lines[e][side], centre, r, meetings);
            for (const Vector2& c1 : ends[0])
                for (const Vector2& c2 : ends[1]) CircleCircle(c1, c2, r, meetings);
            for (const Vector2& m : meetings) consider(frame.From(m), false);
        }
    }
    found = best();
    if (!found) return false;
    out = found->point;
    unmoved = found->unmoved;
    return true;
}

bool WalkBoxes::RayHitPoint(const Vector3& origin, const Vector3& dir, float radius, Vector3* out,
                            bool includeDisabled) const {
    if (mTris.GetSize() == 0) return false;
    // A ray that never meets the floor heads as far out as the farthest corner: the floor's
    // edge behind, in line with the ray, not the one before the origin.
    float reach = 0.0f;
    for (const Vert& vert : mVerts) reach = std::max(reach, (vert.mPos - origin).Length());
    bool haveBest = false;
    Vector3 best;
    float bestDistance = 0.0f;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (!includeDisabled && mTris[t].IsDisabled()) continue;
        const Vector3 q = RayTarget(t, origin, dir, reach);
        Vector3 g;
        if (!TriangleContainsPoint(t, q, radius, &g)) continue;
        const float d = (g - q).Length();
        if (d < 0.00001f) {
            if (out) *out = g;
            return true;
        }
        if (!haveBest || d < bestDistance) {
            best = g;
            bestDistance = d;
            haveBest = true;
        }
    }
    if (haveBest && out) *out = best;
    return false;
}

Vector3 WalkBoxes::RayTarget(int t, const Vector3& origin, const Vector3& dir, float reach) const {
    const Vector3& n = mNormals[mTris[t].mNormal];
    const float square = Dot(n, n);
    if (square == 0.0f) return origin;
    const float along = Dot(n, dir);
    // The origin's height over the plane, in lengths of n.
    const float height = (Dot(n, origin) - Dot(n, CornerPos(t, 0))) / square;
    if (along != 0.0f && height * along <= 0.0f) return origin - dir * (height * square / along);
    const Vector3 foot = origin - n * height;
    const Vector3 flat = dir - n * (along / square);
    const float length = flat.Length();
    return length > 0.0f ? foot + flat * (reach / length) : foot;
}

bool WalkBoxes::PlaneCrossing(int t, const Vector3& origin, const Vector3& dir, Vector3& crossing) const {
    const Vector3& n = mNormals[mTris[t].mNormal];
    const float along = Dot(n, dir);
    if (along == 0.0f) return false;
    crossing = origin - dir * ((Dot(n, origin) - Dot(n, CornerPos(t, 0))) / along);
    return true;
}

Vector3 WalkBoxes::GetEdgePoint(int t, int k, float radius, const Vector3& from, const Vector3& to) const {
    const Vector3 a = CornerPos(t, k), b = CornerPos(t, k + 1);
    Vector3 d = b - a;
    const float length = d.Length();
    if (length >= 1e-20f) d *= radius / length;
    Vector3 point;
    ClosestPointsOfSegments(a + d, b - d, from, to, point, nullptr);
    return point;
}

// ---- path search ----

namespace {

// Open elements in a binary heap, smallest total first and, among equal
// totals, the one made first: the order a set of (total, creation) gives.
bool OpenLater(const WalkBoxes::OpenEntry& x, const WalkBoxes::OpenEntry& y) {
    return x.mTotal != y.mTotal ? x.mTotal > y.mTotal : x.mElement > y.mElement;
}

} // namespace

bool WalkBoxes::FindPath(const Vector3& start, const Vector3& dest, float radius, WalkPath& path, bool fallback) {
    path.Clear();
    for (Tri& tri : mTris) tri.mFlags.mFlags &= ~eTriVisited;
    path.mRequestedStart = start;
    path.mRequestedEnd = dest;

    auto place = [&](const Vector3& p, Vector3& placed) {
        placed = p;
        int tri = FindTriangle(placed);
        if (tri < 0) {
            ClosestPointOnWalkBoxes(p, radius, &placed, false);
            tri = FindTriangle(placed);
        }
        return tri;
    };
    Vector3 s, e;
    const int startTri = place(start, s);
    const int endTri = place(dest, e);
    if (startTri < 0 || endTri < 0) return false;
    return SearchPath(s, startTri, e, endTri, radius, path, fallback);
}

bool WalkBoxes::SearchPath(const Vector3& s, int startTri, const Vector3& e, int endTri, float radius,
                           WalkPath& path, bool fallback) {
    path.mStart = s;
    path.mEnd = e;

    auto addSegment = [&](const Vector3& from, const Vector3& to, int tri) {
        auto* segment = new PathSegment;
        segment->mTriangle = tri;
        segment->mStart = from;
        segment->mEnd = to;
        segment->mLength = (to - from).Length();
        path.mSegments.AddHead(segment);
        path.mTriangles.insert(tri);
    };
    if (startTri == endTri) {
        addSegment(s, e, startTri);
        return true;
    }

    // Every element belongs to the search. Elements of equal total are all kept
    // (two edges at one corner cross at the same point, and dropping one lost the
    // way through a door), and each triangle is passed through once, by the
    // cheapest element that enters it: without that a floor's triangles were
    // entered again for every crossing that reached them. The elements, the
    // open heap and the pass marks are kept between searches, so that a search
    // allocates nothing once they have grown.
    std::vector<SearchElement>& elements = mSearchElements;
    std::vector<OpenEntry>& open = mSearchOpen;
    elements.clear();
    open.clear();
    auto add = [&](int from, int edge, const Vector3& point, float cost, int parent) {
        SearchElement& element = elements.emplace_back();
        element.mFromTri = from;
        element.mToTri = mTris[from].mEdgeInfo[edge].mEdgeDest;
        element.mEdge = edge;
        element.mPoint = point;
        element.mCost = cost;
        element.mEstimate = (point - e).Length();
        element.mParent = parent;
        open.push_back({element.mCost + element.mEstimate, int(elements.size() - 1)});
        std::push_heap(open.begin(), open.end(), OpenLater);
    };

    // A pass mark is this search's stamp; a new stamp clears every mark at once.
    const size_t count = static_cast<size_t>(mTris.GetSize());
    if (mPassStamps.size() != count || ++mPassStamp == 0) {
        mPassStamps.assign(count, 0);
        mPassStamp = 1;
    }
    const uint32_t stamp = mPassStamp;
    auto passedThrough = [&](int t) { return mPassStamps[size_t(t)] == stamp; };

    // A triangle without area is entered like any other: stitching a
    // T-junction, it joins its neighbours though nothing stands inside it.
    for (int k = 0; k < 3; ++k) {
        const Edge& edge = mTris[startTri].mEdgeInfo[k];
        if (!(edge.mEdgeFlags & eEdgeShared)) continue;
        const Vector3 point = GetEdgePoint(startTri, k, radius, s, e);
        add(startTri, k, point, (s - point).Length(), -1);
    }
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), OpenLater);
        const int taken = open.back().mElement;
        open.pop_back();
        const SearchElement& b = elements[size_t(taken)];
        mTris[b.mFromTri].mFlags.mFlags |= eTriVisited;
        const int d = mTris[b.mFromTri].mEdgeInfo[b.mEdge].mEdgeDest;
        if (d == endTri) {
            // From the destination back: each segment goes to the front.
            addSegment(b.mPoint, e, b.mToTri);
            int x = taken;
            for (; elements[size_t(x)].mParent >= 0; x = elements[size_t(x)].mParent) {
                const SearchElement& element = elements[size_t(x)];
                addSegment(elements[size_t(element.mParent)].mPoint, element.mPoint, element.mFromTri);
            }
            addSegment(s, elements[size_t(x)].mPoint, startTri);
            return true;
        }
        if (mTris[d].IsDisabled() || passedThrough(d)) continue;
        mPassStamps[size_t(d)] = stamp;
        const Vector3 from = b.mPoint;
        const float cost = b.mCost;
        for (int k = 0; k < 3; ++k) {
            const Edge& edge = mTris[d].mEdgeInfo[k];
            if (!(edge.mEdgeFlags & eEdgeShared) || (mTris[edge.mEdgeDest].mFlags.mFlags & eTriVisited)) continue;
            const Vector3 point = GetEdgePoint(d, k, radius, from, e);
            add(d, k, point, cost + (from - point).Length(), taken);
        }
    }
    // A start triangle with no shared edge made no crossing: a walker on an
    // island has nowhere to fall back to, and asks for no walk at all.
    if (!fallback || elements.empty()) return false;
    // Cut off: the way leads to the point nearest the destination of the
    // triangles the walker can reach: its own (it stands there already; first,
    // so that a tie keeps the walk within it) and the enabled ones passed
    // through. A disabled one bordering them is never the goal, or the walk
    // would end inside the area that was closed.
    int nearestTri = -1;
    Vector3 nearest;
    float nearestDistance = 0.0f;
    auto consider = [&](int t) {
        Vector3 point;
        if (!TriangleContainsPoint(t, e, radius, &point)) return;
        const float distance = (point - e).Length();
        if (nearestTri < 0 || distance < nearestDistance) {
            nearestTri = t;
            nearest = point;
            nearestDistance = distance;
        }
    };
    consider(startTri);
    for (int t = 0; t < mTris.GetSize(); ++t)
        if (t != startTri && passedThrough(t)) consider(t);
    if (nearestTri < 0) return false;
    // A search of its own that ends in the triangle chosen (not in a disabled
    // one sharing the edge the point lies on). The path keeps the destination
    // the caller asked for, so that it does not claim to reach it.
    path.Clear();
    for (Tri& tri : mTris) tri.mFlags.mFlags &= ~eTriVisited;
    path.mRequestedStart = s;
    return SearchPath(s, startTri, nearest, nearestTri, radius, path, false);
}

// ---- editing and picking ----

namespace {

// Snapping and picking distance, in metres.
constexpr float kPickDistance = 0.05f;

bool Uses(const WalkBoxes::Tri& tri, int v) { return tri.mVerts[0] == v || tri.mVerts[1] == v || tri.mVerts[2] == v; }

} // namespace

void WalkBoxes::SelectVertex(int index, bool clearOthers) {
    if (clearOthers)
        for (Vert& vert : mVerts) vert.mFlags.mFlags &= ~eSelected;
    if (index >= 0 && index < mVerts.GetSize()) mVerts[index].mFlags.mFlags |= eSelected;
}

void WalkBoxes::SelectTriangle(int index, bool clearOthers) {
    if (clearOthers)
        for (Tri& tri : mTris) tri.mFlags.mFlags &= ~eSelected;
    if (index < 0 || index >= mTris.GetSize()) return;
    mTris[index].mFlags.mFlags |= eSelected;
    // The buddy comes from the file, unchecked by the load.
    const int buddy = mTris[index].mQuadBuddy;
    if (buddy < 0 || buddy >= mTris.GetSize()) return;
    mTris[buddy].mFlags.mFlags |= eSelected;
    for (int c = 0; c < 3; ++c) mVerts[mTris[buddy].mVerts[c]].mFlags.mFlags |= eSelected;
}

void WalkBoxes::SelectTrianglesOfSelectedVertices() {
    for (Tri& tri : mTris)
        if (IsSelectedVertex(tri.mVerts[0]) && IsSelectedVertex(tri.mVerts[1]) && IsSelectedVertex(tri.mVerts[2]))
            tri.mFlags.mFlags |= eSelected;
}

void WalkBoxes::RenumberVertices(const std::vector<int>& newIndex) {
    for (Tri& tri : mTris)
        for (int c = 0; c < 3; ++c) tri.mVerts[c] = newIndex[size_t(tri.mVerts[c])];
    DCArray<Vert> kept;
    for (int v = 0; v < mVerts.GetSize(); ++v)
        if (newIndex[size_t(v)] == kept.GetSize()) kept.Push(mVerts[v]);
    mVerts = kept;
}

void WalkBoxes::WeldVertices() {
    // Scanning on from a merged pair finds what starting over would: no earlier
    // pair was close, and a merge removes a vertex without moving any other.
    for (int i = 0; i < mVerts.GetSize(); ++i) {
        for (int j = i + 1; j < mVerts.GetSize();) {
            if ((mVerts[i].mPos - mVerts[j].mPos).LengthSquared() >= 1e-12f) {
                ++j;
                continue;
            }
            std::vector<int> newIndex(size_t(mVerts.GetSize()));
            for (int v = 0; v < mVerts.GetSize(); ++v) newIndex[size_t(v)] = v < j ? v : v == j ? i : v - 1;
            RenumberVertices(newIndex);
        }
    }
}

void WalkBoxes::RemoveUnusedVertices() {
    std::vector<int> newIndex(size_t(mVerts.GetSize()), -1);
    for (const Tri& tri : mTris)
        for (int c = 0; c < 3; ++c) newIndex[size_t(tri.mVerts[c])] = 0;
    int next = 0;
    for (int& index : newIndex)
        if (index == 0) index = next++;
    RenumberVertices(newIndex);
}

void WalkBoxes::RemoveTriangle(int index) {
    if (index < 0 || index >= mTris.GetSize()) return;
    mTris.Remove(index);
    RemoveUnusedVertices();
    // Neighbours are named by index: every later one has moved.
    RebuildEdges();
}

void WalkBoxes::SplitSelectedVertices() {
    const int count = mVerts.GetSize();
    for (int v = 0; v < count; ++v) {
        if (!IsSelectedVertex(v)) continue;
        const Set<int> users = TrianglesUsingVertex(v);
        if (users.size() < 2) continue;
        const Vector3 pos = mVerts[v].mPos;
        for (auto it = std::next(users.begin()); it != users.end(); ++it) {
            const int copy = FindOrAddVertex(pos, true);
            mVerts[copy].mFlags.mFlags = eVertSplit;
            for (int c = 0; c < 3; ++c)
                if (mTris[*it].mVerts[c] == v) mTris[*it].mVerts[c] = copy;
        }
        const Tri& first = mTris[*users.begin()];
        for (int c = 0; c < 3; ++c)
            if (IsSelectedVertex(first.mVerts[c])) mVerts[first.mVerts[c]].mFlags.mFlags |= eVertSplit;
    }
}

void WalkBoxes::MoveSelectedVertices(const Vector3& offset) {
    for (Vert& vert : mVerts) {
        if (!(vert.mFlags.mFlags & eSelected)) continue;
        vert.mPos += offset;
        vert.mFlags.mFlags &= ~eVertSplit;
    }
    RebuildEdges();
}

void WalkBoxes::SnapSelectionOffset(Vector3& offset, bool snap) const {
    const int count = mTris.GetSize();
    bool snapped = !snap;
    for (int t = 0; t < count && !snapped; ++t) {
        for (int c = 0; c < 3 && !snapped; ++c) {
            const int v = mTris[t].mVerts[c];
            // A split copy would snap straight back onto its twin.
            if (!IsSelectedVertex(v) || (mVerts[v].mFlags.mFlags & eVertSplit)) continue;
            const Vector3 from = mVerts[v].mPos;
            const Vector3 to = from + offset;
            for (int u = 0; u < mVerts.GetSize() && !snapped; ++u) {
                if (u == v || (mVerts[u].mPos - to).Length() >= kPickDistance) continue;
                offset = mVerts[u].mPos - from;
                snapped = true;
            }
            for (int g = 0; g < count && !snapped; ++g) {
                if (Uses(mTris[g], v)) continue;
                for (int k = 0; k < 3 && !snapped; ++k) {
                    Vector3 onEdge;
                    ClosestPointOnSegment(onEdge, CornerPos(g, k), CornerPos(g, k + 1), to);
                    if ((onEdge - to).Length() >= kPickDistance) continue;
                    offset = onEdge - from;
                    snapped = true;
                }
            }
        }
    }
    // A move that turns a face over is refused.
    for (int t = 0; t < count; ++t) {
        Vector3 p[3];
        bool moved = false;
        for (int c = 0; c < 3; ++c) {
            const bool selected = IsSelectedVertex(mTris[t].mVerts[c]);
            p[c] = selected ? CornerPos(t, c) + offset : CornerPos(t, c);
            moved = moved || selected;
        }
        if (moved && Dot(Cross(p[1] - p[0], p[2] - p[0]), mNormals[mTris[t].mNormal]) < 0.0f) {
            offset = Vector3();
            return;
        }
    }
}

int WalkBoxes::FindVertexNearRay(const Vector3& origin, const Vector3& dir) const {
    for (int v = 0; v < mVerts.GetSize(); ++v) {
        Vector3 onRay;
        ClosestPointOnRay(onRay, origin, dir, mVerts[v].mPos);
        if ((onRay - mVerts[v].mPos).Length() < kPickDistance) return v;
    }
    return -1;
}

Set<int> WalkBoxes::EdgeVerticesNearRay(const Vector3& origin, const Vector3& dir) const {
    Set<int> found;
    const Vector3 unit = Normalized(dir);
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            // The diagonal inside a quad is no edge to the one who drew it.
            if (tri.mQuadBuddy >= 0 && tri.mEdgeInfo[k].mEdgeDest == tri.mQuadBuddy) continue;
            const Vector3 a = CornerPos(t, k), b = CornerPos(t, k + 1);
            // No point of the edge is nearest a ray point farther out than this.
            const float reach = std::max((a - origin).Length(), (b - origin).Length()) + 1.0f;
            Vector3 onEdge, onRay;
            ClosestPointsOfSegments(a, b, origin, origin + unit * reach, onEdge, &onRay);
            if ((onEdge - onRay).Length() >= kPickDistance) continue;
            found.insert(tri.mVerts[k]);
            found.insert(tri.mVerts[(k + 1) % 3]);
        }
    }
    return found;
}

int WalkBoxes::FindTriangleAlongLine(const Vector3& point, const Vector3& dir) const {
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (mTris[t].mFlags.mFlags & (eTriDisabled | eTriUnpickable)) continue;
        Vector3 crossing;
        if (PlaneCrossing(t, point, dir, crossing) && TriangleContainsPoint(t, crossing, 0.0f)) return t;
    }
    return -1;
}

bool WalkBoxes::ProjectsIntoTriangle(int t, const Vector3& point) const {
    const Vector3& n = mNormals[mTris[t].mNormal];
    if (!HasArea(n)) return false;
    const Vector3 onPlane = point - n * (Dot(n, point) - Dot(n, CornerPos(t, 0)));
    for (int k = 0; k < 3; ++k)
        if (Dot(n, Cross(mNormals[mTris[t].mEdgeInfo[k].mEdgeDir], onPlane - CornerPos(t, k))) < 0.0f) return false;
    return true;
}

Set<int> WalkBoxes::TrianglesUsingVertex(int vertex) const {
    Set<int> found;
    for (int t = 0; t < mTris.GetSize(); ++t)
        if (Uses(mTris[t], vertex)) found.insert(t);
    return found;
}

Set<int> WalkBoxes::SelectedTriangles() const {
    Set<int> found;
    for (int t = 0; t < mTris.GetSize(); ++t)
        if (mTris[t].mFlags.mFlags & eSelected) found.insert(t);
    return found;
}

Set<int> WalkBoxes::SelectedVertices() const {
    Set<int> found;
    for (int v = 0; v < mVerts.GetSize(); ++v)
        if (IsSelectedVertex(v)) found.insert(v);
    return found;
}

Set<int> WalkBoxes::VerticesOfSelectedTriangles() const {
    Set<int> found;
    for (const Tri& tri : mTris)
        if (tri.mFlags.mFlags & eSelected) found.insert(tri.mVerts.begin(), tri.mVerts.end());
    return found;
}
