#pragma once
// The floors of the walk-box tests. The L: three unit quads written through the
// engine's serialiser and read back, so that they load as six neighbouring
// triangles. Grids of unit quads, and a T-junction stitched by a triangle
// without area.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "movement/WalkBoxes.h"

// Three unit quads in x/z forming an L: (0,0)-(1,1), (1,0)-(2,1), (1,1)-(2,2).
// Vertex (i, j) sits at x = i, z = j, index j * 3 + i.
inline WalkBoxes LOfQuads() {
    WalkBoxes boxes;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) boxes.mVerts.AddElement()->mPos = Vector3(float(i), 0, float(j));
    auto quad = [&](int i, int j) {
        WalkBoxes::Quad* q = boxes.mQuads.AddElement();
        q->mVerts[0] = j * 3 + i;
        q->mVerts[1] = j * 3 + i + 1;
        q->mVerts[2] = (j + 1) * 3 + i;
        q->mVerts[3] = (j + 1) * 3 + i + 1;
    };
    quad(0, 0);
    quad(1, 0);
    quad(1, 1);
    return boxes;
}

inline std::vector<uint8_t> Write(WalkBoxes& boxes) {
    std::vector<uint8_t> bytes;
    MetaStream out;
    EXPECT_TRUE(out.OpenMemoryWrite(String("l.wbox"), &bytes));
    PerformSerialize(&boxes, GetMetaClassDescription<WalkBoxes>(), out);
    EXPECT_TRUE(out.Close());
    return bytes;
}

inline bool Read(const std::vector<uint8_t>& bytes, WalkBoxes& boxes) {
    MetaStream in;
    if (!in.OpenMemory(bytes.data(), int(bytes.size()), String("read.wbox"))) return false;
    PerformSerialize(&boxes, GetMetaClassDescription<WalkBoxes>(), in);
    return !in.HasFailed();
}

inline WalkBoxes LoadedL() {
    WalkBoxes quads = LOfQuads();
    WalkBoxes boxes;
    EXPECT_TRUE(Read(Write(quads), boxes));
    return boxes;
}

// Unit quads over x 0..width, z 0..depth, row by row; quad (i, j) is
// triangles 2 (j * width + i) and the one after.
inline WalkBoxes Grid(int width, int depth) {
    WalkBoxes boxes;
    for (int j = 0; j < depth; ++j)
        for (int i = 0; i < width; ++i) {
            const float x = float(i), z = float(j);
            boxes.AddTriangle(Vector3(x, 0, z), Vector3(x + 1, 0, z), Vector3(x, 0, z + 1), false);
            boxes.AddTriangle(Vector3(x + 1, 0, z + 1), Vector3(x, 0, z + 1), Vector3(x + 1, 0, z), false);
        }
    return boxes;
}

// Two unit quads (triangles 0-3) meet one quad of 2 x 1 (triangles 4, 5) along
// z = 1, where the upper quad's edge runs whole; triangle 6, without area,
// stitches the junction: (0, 1), (1, 1), (2, 1).
inline WalkBoxes StitchedT() {
    WalkBoxes boxes = Grid(2, 1);
    boxes.AddTriangle(Vector3(0, 0, 1), Vector3(2, 0, 1), Vector3(0, 0, 2), false);
    boxes.AddTriangle(Vector3(2, 0, 2), Vector3(0, 0, 2), Vector3(2, 0, 1), false);
    boxes.AddTriangle(Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(2, 0, 1), false);
    return boxes;
}

// A corridor of unit quads over x 0..10, z 0..1 (triangles 0-19) beside a room
// over x 0..10, z 2..5 (triangles 20-79, rows of ten quads), joined only at the
// far end by the quad x 9..10, z 1..2 (triangles 80, 81).
inline WalkBoxes CorridorBesideRoom() {
    WalkBoxes boxes = Grid(10, 1);
    auto quad = [&](float x, float z) {
        boxes.AddTriangle(Vector3(x, 0, z), Vector3(x + 1, 0, z), Vector3(x, 0, z + 1), false);
        boxes.AddTriangle(Vector3(x + 1, 0, z + 1), Vector3(x, 0, z + 1), Vector3(x + 1, 0, z), false);
    };
    for (int j = 2; j < 5; ++j)
        for (int i = 0; i < 10; ++i) quad(float(i), float(j));
    quad(9, 1);
    return boxes;
}
