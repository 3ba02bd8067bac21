// Walk-box files read from arbitrary bytes, then searched as a walk searches
// them: a path between fixed points with the fallback on, a pick ray and an
// area disabled.
//
// The seeds in corpus/walk_boxes are files the engine wrote through AddTriangle
// and the serialiser; run with WALK_BOXES_WRITE_SEEDS=<folder> to write them again.
// The engine never writes quads: l_quads.wbox, the L as quads alone, comes from
// the tests' second writer (python3 tests/movement/wbox_file.py l-of-quads <file>).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "movement/WalkBoxes.h"
#include "movement/WalkPath.h"
#include "support/FuzzDataFolder.h"

namespace {

void WriteSeeds(const std::string& folder)
{
    WalkBoxes boxes;
    boxes.AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), false);
    boxes.AddTriangle(Vector3(1, 0, 1), Vector3(0, 0, 1), Vector3(1, 0, 0), false);
    FuzzDataFolder::WriteSeed("quad.wbox", boxes, folder);

    boxes.AddTriangle(Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(1, 0, 1), false);
    boxes.AddTriangle(Vector3(2, 0, 1), Vector3(1, 0, 1), Vector3(2, 0, 0), false);
    boxes.AddTriangle(Vector3(1, 0, 1), Vector3(2, 0, 1), Vector3(1, 0, 2), false);
    boxes.AddTriangle(Vector3(2, 0, 2), Vector3(1, 0, 2), Vector3(2, 0, 1), false);
    FuzzDataFolder::WriteSeed("l.wbox", boxes, folder);

    boxes.mTris[2].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    boxes.mTris[3].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    FuzzDataFolder::WriteSeed("l_disabled.wbox", boxes, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("WALK_BOXES_WRITE_SEEDS", &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WalkBoxes boxes;
    if (FuzzDataFolder::ReadInput(data, size, boxes)) {
        WalkPath path;
        boxes.FindPath(Vector3(0.2f, 0, 0.5f), Vector3(1.5f, 0, 1.8f), 0.0f, path, true);
        path.GetPositionAtDistance(path.GetLength() * 0.5f);
        Vector3 hit;
        boxes.RayHitPoint(Vector3(0.5f, 5, 0.5f), Vector3(0, -1, 0), 0.0f, &hit, false);
        boxes.ClosestPointOnWalkBoxes(Vector3(3, 0, 3), 0.1f, &hit, false);
        boxes.SetAreaEnabled(BoundingBox(Vector3(-0.5f, -1, -0.5f), Vector3(0.5f, 1, 0.5f)),
                             Transform(Quaternion(), Vector3(1, 0, 1)), false);
        boxes.FindPath(Vector3(0.2f, 0, 0.5f), Vector3(1.5f, 0, 1.8f), 0.0f, path, true);
    }
    return 0;
}
