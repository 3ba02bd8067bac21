// Walk boxes on a floor of 60 x 60 unit quads (7,200 triangles) split by three
// walls of disabled triangles, each with one door:
// - FindPath/engine: the path search for 100 point pairs (radius 0, fallback
//   on), against FindPath/peer: a plain A* over the same triangle adjacency,
//   with a binary heap and edge midpoints as its nodes' positions. Both place
//   the ends with FindTriangle. Goal: at most 2x the peer.
// - Load4x/engine: reading a file of 120 x 120 quads, four times the floor,
//   against Load4x/peer_quarter: reading the floor's file. Goal: at most 8x;
//   a rebuild after every quad would make it about 64x.
// - PosOnWalkBoxes/engine: the radius query (radius 0.4, disabled triangles
//   left out) at 100 points, a third of them by a wall, on a floor of 100 x 100
//   quads (20,000 triangles) with walls like the one above, against
//   PosOnWalkBoxes/peer_find_triangle: FindTriangle at the same points, the
//   scan of every triangle any query over walk boxes makes. Goal: at most 4x,
//   and a query well within a frame (per_query, a few ms at most).
#include <array>
#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

#include "RatioReporter.h"

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "movement/WalkBoxes.h"
#include "movement/WalkPath.h"

namespace {

constexpr int kSide = 60;
constexpr int kPairs = 100;
constexpr int kLargeSide = 100;
constexpr int kQueries = 100;
constexpr float kRadius = 0.4f;

// Quad (i, j) spans x i..i+1, z j..j+1; it is a wall when its column is one of
// the walls' and its row is not the door's. The large floor repeats them.
bool IsWall(int i, int j) {
    const int walls[3][2] = {{15, 50}, {30, 6}, {45, 31}}; // column, door row
    for (const auto& wall : walls)
        if (i % kSide == wall[0] && j % kSide != wall[1]) return true;
    return false;
}

// A file of side x side quads over shared vertices, as the engine writes a
// walk box whose quads are not yet turned into triangles.
std::vector<uint8_t> FloorFile(int side) {
    WalkBoxes boxes;
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i) boxes.mVerts.AddElement()->mPos = Vector3(float(i), 0, float(j));
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            WalkBoxes::Quad* q = boxes.mQuads.AddElement();
            q->mVerts[0] = j * (side + 1) + i;
            q->mVerts[1] = j * (side + 1) + i + 1;
            q->mVerts[2] = (j + 1) * (side + 1) + i;
            q->mVerts[3] = (j + 1) * (side + 1) + i + 1;
        }
    std::vector<uint8_t> bytes;
    MetaStream out;
    if (!out.OpenMemoryWrite(String("floor.wbox"), &bytes)) std::abort();
    PerformSerialize(&boxes, GetMetaClassDescription<WalkBoxes>(), out);
    if (!out.Close()) std::abort();
    return bytes;
}

bool Load(const std::vector<uint8_t>& bytes, WalkBoxes& boxes) {
    MetaStream in;
    if (!in.OpenMemory(bytes.data(), int(bytes.size()), String("floor.wbox"))) return false;
    PerformSerialize(&boxes, GetMetaClassDescription<WalkBoxes>(), in);
    return !in.HasFailed();
}

// The peer: A* over triangles, each entered at the midpoint of the edge it was
// entered by, with a binary heap and a closed list.
class MidpointAStar {
public:
    explicit MidpointAStar(const WalkBoxes& boxes) : mBoxes(boxes) {
        const int count = boxes.mTris.GetSize();
        mNeighbours.resize(size_t(count));
        mMidpoints.resize(size_t(count));
        mDisabled.resize(size_t(count));
        for (int t = 0; t < count; ++t) {
            mDisabled[size_t(t)] = boxes.mTris[t].IsDisabled();
            for (int k = 0; k < 3; ++k) {
                mNeighbours[size_t(t)][size_t(k)] = boxes.mTris[t].mEdgeInfo[k].mEdgeDest;
                mMidpoints[size_t(t)][size_t(k)] = (boxes.CornerPos(t, k) + boxes.CornerPos(t, k + 1)) * 0.5f;
            }
        }
    }

    // The points from start to dest; empty when no way leads there.
    bool Find(const Vector3& start, const Vector3& dest, std::vector<Vector3>& points) {
        points.clear();
        const int from = mBoxes.FindTriangle(start), to = mBoxes.FindTriangle(dest);
        if (from < 0 || to < 0) return false;
        const size_t count = mNeighbours.size();
        mCost.assign(count, 1e30f);
        mParent.assign(count, -1);
        mPosition.resize(count);
        mClosed.assign(count, 0);
        struct Open {
            float total;
            int tri;
            bool operator<(const Open& other) const { return total > other.total; }
        };
        std::priority_queue<Open> open;
        mCost[size_t(from)] = 0;
        mPosition[size_t(from)] = start;
        open.push({(dest - start).Length(), from});
        while (!open.empty()) {
            const int t = open.top().tri;
            open.pop();
            if (mClosed[size_t(t)]) continue;
            mClosed[size_t(t)] = 1;
            if (t == to) break;
            for (int k = 0; k < 3; ++k) {
                const int n = mNeighbours[size_t(t)][size_t(k)];
                if (n < 0 || mClosed[size_t(n)] || (mDisabled[size_t(n)] && n != to)) continue;
                const Vector3& at = mMidpoints[size_t(t)][size_t(k)];
                const float cost = mCost[size_t(t)] + (at - mPosition[size_t(t)]).Length();
                if (cost >= mCost[size_t(n)]) continue;
                mCost[size_t(n)] = cost;
                mParent[size_t(n)] = t;
                mPosition[size_t(n)] = at;
                open.push({cost + (dest - at).Length(), n});
            }
        }
        if (!mClosed[size_t(to)]) return false;
        points.push_back(dest);
        for (int t = to; t >= 0; t = mParent[size_t(t)]) points.push_back(mPosition[size_t(t)]);
        points.back() = start;
        return true;
    }

private:
    const WalkBoxes& mBoxes;
    std::vector<std::array<int, 3>> mNeighbours;
    std::vector<std::array<Vector3, 3>> mMidpoints;
    std::vector<char> mDisabled;
    std::vector<float> mCost;
    std::vector<int> mParent;
    std::vector<Vector3> mPosition;
    std::vector<char> mClosed;
};

// Walk boxes of side x side quads read from their file, the walls disabled.
void LoadWalled(const std::vector<uint8_t>& file, int side, WalkBoxes& boxes) {
    if (!Load(file, boxes) || boxes.mTris.GetSize() != 2 * side * side) std::abort();
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            if (IsWall(i, j))
                for (int t : {2 * (j * side + i), 2 * (j * side + i) + 1})
                    boxes.mTris[t].mFlags.mFlags |= WalkBoxes::eTriDisabled;
}

struct Setup {
    std::vector<uint8_t> floor, larger;
    WalkBoxes boxes, large;
    std::vector<std::pair<Vector3, Vector3>> pairs;
    std::vector<Vector3> queries;

    Setup() {
        RegisterIntrinsicSerialize();
        floor = FloorFile(kSide);
        larger = FloorFile(kSide * 2);
        LoadWalled(floor, kSide, boxes);
        LoadWalled(FloorFile(kLargeSide), kLargeSide, large);
        std::mt19937 random(91);
        std::uniform_int_distribution<int> cell(0, kSide - 1);
        std::uniform_real_distribution<float> within(0.1f, 0.9f);
        auto point = [&] {
            for (;;) {
                const int i = cell(random), j = cell(random);
                if (!IsWall(i, j)) return Vector3(float(i) + within(random), 0, float(j) + within(random));
            }
        };
        while (int(pairs.size()) < kPairs) pairs.emplace_back(point(), point());
        // A third within the radius of a wall's side, the rest anywhere open.
        std::uniform_int_distribution<int> largeCell(0, kLargeSide - 1);
        std::uniform_real_distribution<float> byWall(0.0f, kRadius);
        while (int(queries.size()) < kQueries) {
            const int i = largeCell(random), j = largeCell(random);
            if (IsWall(i, j)) continue;
            if (queries.size() % 3 == 0) {
                if (!IsWall(i + 1, j)) continue;
                queries.emplace_back(float(i + 1) - byWall(random), 0, float(j) + within(random));
            } else {
                queries.emplace_back(float(i) + within(random), 0, float(j) + within(random));
            }
        }
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void FindPathEngine(benchmark::State& state) {
    Setup& s = Shared();
    WalkPath path;
    int unjoined = 0;
    for (auto _ : state) {
        unjoined = 0;
        for (const auto& [from, to] : s.pairs) {
            // The search drops crossings of equal total, and with them some ways through doors.
            if (!s.boxes.FindPath(from, to, 0.0f, path, true) || !path.ReachesDestination()) ++unjoined;
            benchmark::DoNotOptimize(path.mSegments.mCount);
        }
    }
    state.counters["unjoined"] = unjoined;
}

void FindPathPeer(benchmark::State& state) {
    Setup& s = Shared();
    MidpointAStar peer(s.boxes);
    std::vector<Vector3> points;
    for (auto _ : state)
        for (const auto& [from, to] : s.pairs) {
            if (!peer.Find(from, to, points)) std::abort();
            benchmark::DoNotOptimize(points.data());
        }
}

void PosOnWalkBoxesEngine(benchmark::State& state) {
    Setup& s = Shared();
    Vector3 out;
    for (auto _ : state)
        for (const Vector3& p : s.queries) {
            s.large.ClosestPointOnWalkBoxes(p, kRadius, &out, false);
            benchmark::DoNotOptimize(out);
        }
    state.counters["per_query"] = benchmark::Counter(
        double(kQueries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PosOnWalkBoxesPeer(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state)
        for (const Vector3& p : s.queries) benchmark::DoNotOptimize(s.large.FindTriangle(p));
}

void LoadFile(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        WalkBoxes boxes;
        if (!Load(bytes, boxes)) std::abort();
        benchmark::DoNotOptimize(boxes.mTris.GetSize());
    }
}

void LoadLarger(benchmark::State& state) { LoadFile(state, Shared().larger); }
void LoadFloor(benchmark::State& state) { LoadFile(state, Shared().floor); }

} // namespace

BENCHMARK(FindPathEngine)->Name("FindPath/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(FindPathPeer)->Name("FindPath/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(PosOnWalkBoxesEngine)->Name("PosOnWalkBoxes/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(PosOnWalkBoxesPeer)->Name("PosOnWalkBoxes/peer_find_triangle")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadLarger)->Name("Load4x/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFloor)->Name("Load4x/peer_quarter")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();
