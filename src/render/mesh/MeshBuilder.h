#pragma once
// Meshes made in memory with the engine's own classes, for programs that make game
// data (and the engine's tests and fuzz seeds): streams from plain arrays, one index
// buffer, and triangle sets whose vertex ranges are taken from their indices. The
// device seam must answer a device for the buffers to hold data (HeadlessDevice).
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "render/mesh/D3DMesh.h"

class MeshBuilder {
public:
    explicit MeshBuilder(const char* name) { mMesh->mName = name; }

    // One stream of `count` elements of `size` bytes from `data`.
    MeshBuilder& Stream(int slot, int type, int size, const void* data, int count) {
        delete mMesh->mpVertexBuffers[slot];
        auto* b = new D3DVertexBuffer;
        mMesh->mpVertexBuffers[slot] = b;
        b->Create(count, size, type);
        if (count > 0 && b->Lock(false)) {
            for (int i = 0; i < count; ++i) b->SetVertex(i, static_cast<const uint8_t*>(data) + size_t(i) * size_t(size));
            b->Unlock();
        }
        return *this;
    }
    MeshBuilder& Positions(const std::vector<Vector3>& p) {
        if (!p.empty()) {
            mMesh->mBoundingBox.SetPoint(p[0]);
            for (const Vector3& v : p) {
                mMesh->mBoundingBox.mMin = Vector3(std::min(mMesh->mBoundingBox.mMin.x, v.x),
                                                   std::min(mMesh->mBoundingBox.mMin.y, v.y),
                                                   std::min(mMesh->mBoundingBox.mMin.z, v.z));
                mMesh->mBoundingBox.mMax = Vector3(std::max(mMesh->mBoundingBox.mMax.x, v.x),
                                                   std::max(mMesh->mBoundingBox.mMax.y, v.y),
                                                   std::max(mMesh->mBoundingBox.mMax.z, v.z));
            }
        }
        return Stream(D3DMesh::eStreamPosition, D3DVertexBuffer::eTypePosition, 12, p.data(), int(p.size()));
    }
    MeshBuilder& Normals(const std::vector<Vector3>& n) {
        return Stream(D3DMesh::eStreamNormal, D3DVertexBuffer::eTypeNormal, 12, n.data(), int(n.size()));
    }
    MeshBuilder& Weights(const std::vector<Vector3>& w) {
        mMesh->mbDeformable = true;
        return Stream(D3DMesh::eStreamWeights, D3DVertexBuffer::eTypeWeights, 12, w.data(), int(w.size()));
    }
    MeshBuilder& BoneIndices(const std::vector<uint32_t>& b) {
        return Stream(D3DMesh::eStreamBoneIndices, 5, 4, b.data(), int(b.size()));
    }
    MeshBuilder& TexCoords(const std::vector<Vector2>& t, int slot = D3DMesh::eStreamTexCoord) {
        std::vector<float> f;
        for (const Vector2& v : t) f.insert(f.end(), {v.x, v.y});
        return Stream(slot, D3DVertexBuffer::eTypeTexCoord, 8, f.data(), int(t.size()));
    }
    MeshBuilder& Indices(const std::vector<int>& indices, int format = 101) {
        delete mMesh->mpIndexBuffer;
        mIndices = indices;
        mMesh->mpIndexBuffer = new D3DIndexBuffer;
        mMesh->mpIndexBuffer->Create(int(indices.size()), format);
        if (!indices.empty() && mMesh->mpIndexBuffer->Lock(false)) {
            for (size_t i = 0; i < indices.size(); ++i) mMesh->mpIndexBuffer->SetIndex(int(i), indices[i]);
            mMesh->mpIndexBuffer->Unlock();
        }
        return *this;
    }
    // A set drawing `triangles` list triangles from index `start`; its vertex range
    // and box come from the indices given so far. The indices it draws must have been
    // given (Indices comes first) and name vertices the positions given have: a
    // negative start or count, a range past the indices or an index past the positions
    // is a mistake of the calling program, which stops there with a message saying so.
    D3DMesh::TriangleSet& Set(int start, int triangles) {
        const long long end = start + 3LL * triangles;
        if (start < 0 || triangles < 0 || end > (long long)mIndices.size())
            Refuse("Set(%d, %d) on %s: %lld indices from index %d are asked for, %zu were given", start,
                   triangles, mMesh->mName.c_str(), end - start, start, mIndices.size());
        const D3DVertexBuffer* positions = mMesh->mpVertexBuffers[D3DMesh::eStreamPosition];
        const int vertices = positions ? positions->mNumVerts : 0;
        for (long long i = start; i < end; ++i)
            if (mIndices[size_t(i)] < 0 || mIndices[size_t(i)] >= vertices)
                Refuse("Set(%d, %d) on %s: index %lld names vertex %d, %d positions were given", start, triangles,
                       mMesh->mName.c_str(), i, mIndices[size_t(i)], vertices);
        D3DMesh::TriangleSet& set = *mMesh->mTriangleSets.AddElement();
        set.mStartIndex = start;
        set.mNumPrimitives = triangles;
        set.mNumTotalIndices = 3 * triangles;
        if (triangles > 0) {
            set.mMinVertIndex = *std::min_element(mIndices.begin() + start, mIndices.begin() + end);
            set.mMaxVertIndex = *std::max_element(mIndices.begin() + start, mIndices.begin() + end);
        }
        set.mBoundingBox = mMesh->mBoundingBox;
        return set;
    }
    MeshBuilder& Palette(const std::vector<const char*>& bones) {
        DCArray<D3DMesh::PaletteEntry>& palette = *mMesh->mBonePalettes.AddElement();
        for (const char* bone : bones) palette.AddElement()->mBoneName = bone;
        return *this;
    }

    D3DMesh& Mesh() { return *mMesh; }
    // The mesh with its shaders chosen, as a read or a save leaves it.
    std::unique_ptr<D3DMesh> Build() {
        mMesh->mbLowQualityRender = D3DMesh::GetRenderQualitySwitch();
        for (D3DMesh::TriangleSet& set : mMesh->mTriangleSets) mMesh->ChooseShaders(set);
        return std::move(mMesh);
    }

    // A flat grid of cols x rows cells, two triangles a cell, counter-clockwise
    // seen from +z, with normals and texture coordinates; no sets.
    static MeshBuilder Grid(const char* name, int cols, int rows) {
        MeshBuilder b(name);
        std::vector<Vector3> p, n;
        std::vector<Vector2> t;
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= cols; ++x) {
                p.emplace_back(float(x), float(y), 0.0f);
                n.emplace_back(0.0f, 0.0f, 1.0f);
                t.emplace_back(float(x) / float(cols), float(y) / float(rows));
            }
        std::vector<int> idx;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                const int a = y * (cols + 1) + x, c = a + cols + 1;
                idx.insert(idx.end(), {a, a + 1, c + 1, a, c + 1, c});
            }
        b.Positions(p).Normals(n).TexCoords(t).Indices(idx);
        return b;
    }

    // A cube of edge `size` centred on `centre`: four vertices a face, each face two
    // triangles counter-clockwise seen from outside (as the grid is from +z), with its
    // outward normal and the whole texture, upright as seen from outside: the picture's
    // top toward +y on the four side faces, toward +z on the top face and toward -z on
    // the bottom face (as a camera on the -z side sees them when it tilts down or up to
    // them), its left on the viewer's left. No sets.
    static MeshBuilder Cube(const char* name, float size, const Vector3& centre = Vector3(0, 0, 0)) {
        MeshBuilder b(name);
        // Per face: the outward normal and the picture's up; its right as seen from
        // outside is up x normal (the view looking at +z has +x on its left).
        const Vector3 faces[6][2] = {
            {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}},
            {{0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, -1}},
        };
        const float h = size / 2.0f;
        // The picture's bottom left, bottom right, top right and top left, as seen.
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        std::vector<Vector3> p, n;
        std::vector<Vector2> t;
        std::vector<int> idx;
        for (const auto& [normal, up] : faces) {
            const Vector3 right = Cross(up, normal);
            const int first = int(p.size());
            for (const auto& [x, y] : corners) {
                p.push_back(centre + normal * h + right * (x * h) + up * (y * h));
                n.push_back(normal);
                t.emplace_back((x + 1) / 2, (1 - y) / 2);
            }
            idx.insert(idx.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
        b.Positions(p).Normals(n).TexCoords(t).Indices(idx);
        return b;
    }

private:
    // A call the builder cannot carry out: the message, then the program stops.
    [[noreturn]] __attribute__((format(printf, 1, 2))) static void Refuse(const char* format, ...) {
        std::fputs("MeshBuilder::", stderr);
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
        std::fputc('\n', stderr);
        std::abort();
    }

    std::unique_ptr<D3DMesh> mMesh = std::make_unique<D3DMesh>();
    std::vector<int> mIndices;
};
