// Archive preparation of a mesh: each set's triangles become a list part and
// strips in one new 16-bit index buffer, streams are marked for compressed
// storage, and (for tools) each set's vertices can be made contiguous.
//
// Strips are built into scratch copies of the sets' fields and committed only
// when the whole output fits 16 bits, so a mesh that does not fit is left as it
// was (then marked never to be stripped and saved so).
#include <algorithm>
#include <map>

#include <meshoptimizer.h>

#include "core/Console.h"
#include "render/mesh/D3DMesh.h"

namespace {

// Turns the sets' triangle lists into list-and-strip layouts, and can renumber vertices so that no
// two sets share one. The strip path reads the indices of all sets first, runs each list through
// the current stripper into one growing output, then swaps in the new set fields and index buffer.
// Vertex compaction is a separate pass that handles plain and stripped sets alike and rebuilds the
// vertex buffers too. Both rely on a set's start index and strip boundaries being absolute
// positions in the shared index buffer, so the two must move together.
constexpr int kMinStripTriangles = 20;
constexpr size_t kMaxIndices = 65535;

// Short sets stay a list; longer ones become one strip, joined by degenerate
// triangles, after ordering the triangles for a 16-entry vertex cache.
std::vector<D3DMesh::PrimitiveGroup> StripWithMeshOptimizer(const std::vector<uint16_t>& list) {
    // One group is returned in either case. The threshold is in triangles: 19 (57 indices) stay a
    // list, 20 (60 indices) become a strip.
    std::vector<D3DMesh::PrimitiveGroup> groups(1);
    if (list.size() / 3 < size_t(kMinStripTriangles)) {
        groups[0].mType = D3DMesh::PrimitiveGroup::eList;
        groups[0].mIndices = list;
        return groups;
    }
    // The library wants a vertex count above the highest index, not the number of distinct
    // vertices: a list using only 100 to 200 gives 201.
    const size_t vertices = size_t(*std::max_element(list.begin(), list.end())) + 1;
    std::vector<unsigned> ordered(list.begin(), list.end());
    meshopt_optimizeVertexCache(ordered.data(), ordered.data(), ordered.size(), vertices);
    // Sized for the worst case first, then cut to the length really written. The restart index 0
    // asks for degenerate triangles instead of restart markers, so no reserved index value ends up
    // in the buffer.
    std::vector<unsigned> strip(meshopt_stripifyBound(ordered.size()));
    strip.resize(meshopt_stripify(strip.data(), ordered.data(), ordered.size(), vertices, 0));
    groups[0].mType = D3DMesh::PrimitiveGroup::eStrip;
    groups[0].mIndices.assign(strip.begin(), strip.end());
    return groups;
}

D3DMesh::TriangleStripper gStripper = nullptr;

// The index fields strip building changes.
struct SetLayout {
    int32_t mStartIndex = 0;
    int32_t mNumPrimitives = 0;
    std::vector<int32_t> mTriStrips;
    int32_t mNumTotalIndices = 0;
};

// Appends one set's indices to the shared output and records where they went. With 300 indices
// already there, a list group of 30 and strips of 12 and 8 give start 300, 10 primitives,
// boundaries 330, 342, 350 and a total of 50.
void StripifyTriangleSet(const std::vector<uint16_t>& input, SetLayout& set, std::vector<uint16_t>& output) {
    // Without a whole triangle the layout and output stay as they were, and the stripper is never
    // handed an empty list, whose highest index could not be taken.
    if (input.size() < 3) return;
    const std::vector<D3DMesh::PrimitiveGroup> groups = (gStripper ? gStripper : &StripWithMeshOptimizer)(input);
    set.mStartIndex = int32_t(output.size());
    // List groups go first so they form one run from the start index; the primitive count below is
    // measured before any strip is appended and so covers the list part alone.
    for (const D3DMesh::PrimitiveGroup& g : groups)
        if (g.mType == D3DMesh::PrimitiveGroup::eList) output.insert(output.end(), g.mIndices.begin(), g.mIndices.end());
    set.mNumPrimitives = int32_t((output.size() - size_t(set.mStartIndex)) / 3);
    set.mTriStrips.clear();
    for (const D3DMesh::PrimitiveGroup& g : groups)
        if (g.mType == D3DMesh::PrimitiveGroup::eStrip && g.mIndices.size() > 2) {
            set.mTriStrips.push_back(int32_t(output.size()));
            output.insert(output.end(), g.mIndices.begin(), g.mIndices.end());
        }
    // The closing entry gives the last strip an end, so n strips have n + 1 entries. A set without
    // strips keeps an empty array.
    if (!set.mTriStrips.empty()) set.mTriStrips.push_back(int32_t(output.size()));
    set.mNumTotalIndices = int32_t(output.size()) - set.mStartIndex;
}

}  // namespace

// The stripper is shared by all meshes, not held per mesh.
void D3DMesh::SetTriangleStripper(TriangleStripper stripper) { gStripper = stripper; }

// Streams are marked even when strip building returns early.
void D3DMesh::PrepareToArchive() {
    BuildTriangleStrips();
    MarkBuffersForCompressedStorage();
}

// Streams 0 (positions) and 2 (weights) are left out. Only the flag is set here; the vertex data
// is not touched.
void D3DMesh::MarkBuffersForCompressedStorage() {
    for (int i : {1, 3, 4, 5, 6, 7, 8, 9})
        if (mpVertexBuffers[i]) mpVertexBuffers[i]->mbStoreCompressed = true;
}

void D3DMesh::BuildTriangleStrips() {
    if (mbDontTriStrip) return;
    ConsoleReportf(0, nullptr, "Building triangle strips for \"%s\"", mName.c_str());
    // One stripped set is enough to leave the whole mesh alone: its primitive count covers only
    // the list part, so reading it again as a list would lose its strips.
    for (const TriangleSet& set : mTriangleSets)
        if (set.mGeometryFormat == 1) return;

    // Every set's list indices, read before anything changes.
    std::vector<std::vector<uint16_t>> lists(size_t(mTriangleSets.GetSize()));
    // Without an index buffer the count is 0, so nothing is locked and any set that claims
    // triangles is found to lie outside.
    const int count = mpIndexBuffer ? mpIndexBuffer->mNumIndicies : 0;
    if (count > 0 && !mpIndexBuffer->Lock(true)) {
        ConsoleReportf(0, "Render", "Mesh \"%s\": its indices cannot be read; not stripped", mName.c_str());
        return;
    }
    bool wide = false, outside = false;
    for (int s = 0; s < mTriangleSets.GetSize(); ++s) {
        const TriangleSet& set = mTriangleSets[s];
        // The 64-bit counter keeps three times the primitive count, and the position added to it,
        // from overflowing on large values.
        for (int64_t i = 0; i < 3 * int64_t(set.mNumPrimitives); ++i) {
            const int64_t at = set.mStartIndex + i;
            if (at < 0 || at >= count) {
                outside = true;
                break;
            }
            const int value = mpIndexBuffer->GetIndex(int(at));
            wide |= value < 0 || value > 65535;
            // The cast may cut a wide value short, but then the flag is set and the lists are
            // dropped unused.
            lists[size_t(s)].push_back(uint16_t(value));
        }
    }
    if (count > 0) mpIndexBuffer->Unlock();
    if (wide || outside) {
        // 16-bit strips cannot hold such indices.
        ConsoleReportf(0, "Render", "Mesh \"%s\": indices beyond 16 bits; not stripped", mName.c_str());
        return;
    }

    std::vector<uint16_t> output;
    std::vector<SetLayout> layouts(lists.size());
    for (size_t s = 0; s < lists.size(); ++s) {
        const TriangleSet& set = mTriangleSets[int(s)];
        // Starts from the set's present fields, so a set the stripper skips is committed with the
        // values it had.
        layouts[s] = {set.mStartIndex, set.mNumPrimitives, {set.mTriStrips.begin(), set.mTriStrips.end()},
                      set.mNumTotalIndices};
        StripifyTriangleSet(lists[s], layouts[s], output);
    }

    // The limit is on the indices of all sets together, not on each set; exactly 65535 still
    // passes.
    if (output.size() > kMaxIndices) {
        ConsoleReportf(0, "Render", "Mesh \"%s\": too many indices for strips; marked not to be stripped",
                       mName.c_str());
        mbDontTriStrip = true;
        // The resource of this name may be another object than this mesh, so the flag is set there
        // as well before saving. The return below comes before any set field or buffer is changed.
        Handle<D3DMesh> resource(mName);
        if (auto* cached = static_cast<D3DMesh*>(resource.GetHandleObjectPointer())) {
            cached->mbDontTriStrip = true;
            if (!resource.Save()) ConsoleReportf(0, "Render", "Mesh \"%s\" could not be saved", mName.c_str());
        }
        return;
    }

    for (size_t s = 0; s < layouts.size(); ++s) {
        TriangleSet& set = mTriangleSets[int(s)];
        set.mStartIndex = layouts[s].mStartIndex;
        set.mNumPrimitives = layouts[s].mNumPrimitives;
        set.mTriStrips.Clear();
        for (int32_t b : layouts[s].mTriStrips) set.mTriStrips.Push(b);
        set.mNumTotalIndices = layouts[s].mNumTotalIndices;
        set.mGeometryFormat = 1;
    }
    delete mpIndexBuffer;
    mpIndexBuffer = new D3DIndexBuffer;
    mpIndexBuffer->Create(int(output.size()), D3DFMT_INDEX16);
    if (!output.empty() && mpIndexBuffer->Lock(false)) {
        for (size_t i = 0; i < output.size(); ++i) mpIndexBuffer->SetIndex(int(i), output[i]);
        mpIndexBuffer->Unlock();
    }
}

// Gives each set its own contiguous vertex range. Sets using old vertices 5, 2, 9 and 2, 7, 9 get
// 2, 5, 9 as new 0, 1, 2 and 2, 7, 9 as new 3, 4, 5: six vertices, with 2 and 9 stored twice.
void D3DMesh::CompactVerticesPerSet() {
    if (!mpIndexBuffer) return;
    const int count = mpIndexBuffer->mNumIndicies;
    if (count > 0 && !mpIndexBuffer->Lock(true)) return;
    // Each set's indices (its list part and strips), and its distinct vertices
    // in ascending order: a vertex several sets use is copied for each of them.
    struct Pass {
        std::vector<int> indices;
        std::map<int, int> remap;
    };
    std::vector<Pass> passes(size_t(mTriangleSets.GetSize()));
    int total = 0, indexTotal = 0;
    for (int s = 0; s < mTriangleSets.GetSize(); ++s) {
        const TriangleSet& set = mTriangleSets[s];
        // The total covers list and strips of a stripped set; three times the primitive count
        // serves a plain list whose total was not filled in.
        const int n = std::max(set.mNumTotalIndices, 3 * set.mNumPrimitives);
        for (int i = 0; i < n; ++i) {
            const int64_t at = int64_t(set.mStartIndex) + i;
            if (at < 0 || at >= count) break;
            const int value = mpIndexBuffer->GetIndex(int(at));
            passes[size_t(s)].indices.push_back(value);
            passes[size_t(s)].remap[value] = 0;
        }
        // The map runs in ascending order of old index, and the counter carries on from set to
        // set, which makes the ranges contiguous and disjoint.
        for (auto& [old, fresh] : passes[size_t(s)].remap) fresh = total++;
        indexTotal += int(passes[size_t(s)].indices.size());
    }
    if (count > 0) mpIndexBuffer->Unlock();

    // New buffers sized by what is written.
    D3DVertexBuffer* fresh[kStreamCount] = {};
    for (int k = 0; k < kStreamCount; ++k) {
        D3DVertexBuffer* old = mpVertexBuffers[k];
        if (!old) continue;
        fresh[k] = new D3DVertexBuffer;
        fresh[k]->Create(total, old->mVertSize, old->mType);
        fresh[k]->mbStoreCompressed = old->mbStoreCompressed;
        if (total > 0 && fresh[k]->Lock(false)) {
            if (old->Lock(true)) {
                // A stream may hold fewer vertices than the indices refer to; elements beyond its
                // end are not copied.
                for (const Pass& pass : passes)
                    for (const auto& [o, n] : pass.remap)
                        if (o >= 0 && o < old->mNumVerts) CopyVertexElement(old, o, fresh[k], n);
                old->Unlock();
            }
            fresh[k]->Unlock();
        }
    }
    auto* indices = new D3DIndexBuffer;
    // 65536 vertices are numbered 0 to 65535 and still fit 16 bits; one more needs 32.
    indices->Create(indexTotal, total > 65536 ? D3DFMT_INDEX32 : D3DFMT_INDEX16);
    const bool writable = indexTotal > 0 && indices->Lock(false);
    int position = 0;
    for (int s = 0; s < mTriangleSets.GetSize(); ++s) {
        TriangleSet& set = mTriangleSets[s];
        const Pass& pass = passes[size_t(s)];
        int lowest = 9999999, highest = 0;
        for (size_t i = 0; i < pass.indices.size(); ++i) {
            const int value = pass.remap.at(pass.indices[i]);
            if (writable) indices->SetIndex(position + int(i), value);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        // Strip boundaries follow the set's indices.
        for (int32_t& boundary : set.mTriStrips) boundary += position - set.mStartIndex;
        set.mStartIndex = position;
        set.mMinVertIndex = lowest;
        set.mMaxVertIndex = highest;
        position += int(pass.indices.size());
    }
    if (writable) indices->Unlock();
    // The old buffers are let go only now, after their vertices were copied, and the mesh then
    // owns the new ones.
    ReleaseBuffers();
    mpIndexBuffer = indices;
    for (int k = 0; k < kStreamCount; ++k) mpVertexBuffers[k] = fresh[k];
}
