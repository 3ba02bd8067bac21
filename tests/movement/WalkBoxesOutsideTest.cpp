// Walk boxes checked from outside the engine: a second writer and reader of the
// file form (wbox_file.py), and a check of paths against the walkable area
// (wbox_path_check.py, with shapely and networkx).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/OutsideChecker.h"

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"
#include "movement/WalkBoxes.h"
#include "movement/WalkPath.h"
#include "support/TempFolder.h"

namespace {

struct WalkBoxesOutside : ::testing::Test {
    void SetUp() override { RegisterIntrinsicSerialize(); }

    // "key value" lines a script prints; empty when it fails.
    static std::map<std::string, std::string> Run(const std::string& script, const std::string& arguments) {
        const char* source = std::getenv("ENGINE_TEST_SOURCE");
        const std::string command = std::string(WALKBOXES_PYTHON) + " '" + (source ? source : ".") +
                                    "/tests/movement/" + script + "' " + arguments;
        return RunKeyValueCommand(command);
    }

    // The L of three quads as the outside writer makes it, read by the engine.
    WalkBoxes LoadPythonL() {
        Run("wbox_file.py", "l-of-quads '" + mTemp.Path().string() + "/l.wbox'");
        const std::string file = TempFolder::Read(mTemp.Path() / "l.wbox");
        WalkBoxes boxes;
        MetaStream in;
        EXPECT_TRUE(in.OpenMemory(reinterpret_cast<const uint8_t*>(file.data()), int(file.size()),
                                  String("read.wbox")));
        PerformSerialize(&boxes, GetMetaClassDescription<WalkBoxes>(), in);
        EXPECT_FALSE(in.HasFailed());
        return boxes;
    }

    // The section of the engine's file of `boxes`, saved for the scripts.
    std::string SaveSection(WalkBoxes& boxes) {
        std::vector<uint8_t> bytes;
        MetaStream out;
        EXPECT_TRUE(out.OpenMemoryWrite(String("l.wbox"), &bytes));
        PerformSerialize(&boxes, GetMetaClassDescription<WalkBoxes>(), out);
        EXPECT_TRUE(out.Close());
        return "'" + mTemp.Write("section.bin", SectionOf(std::string(bytes.begin(), bytes.end()))).string() + "'";
    }

    static std::string Ints(const int* values, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(values[i]);
        return s;
    }

    TempFolder mTemp;
};

bool Near(const Vector3& a, const Vector3& b) { return (a - b).Length() < 1e-5f; }

TEST_F(WalkBoxesOutside, QuadsFromTheOtherWriterLoadAsTheLAndItsReaderReadsTheEngineBack) {
    WalkBoxes boxes = LoadPythonL();
    ASSERT_EQ(boxes.mTris.GetSize(), 6);
    EXPECT_EQ(boxes.mQuads.GetSize(), 0);
    for (const WalkBoxes::Tri& tri : boxes.mTris) EXPECT_EQ(tri.mQuadBuddy, -1);
    // Neighbours: each quad's pair across q1-q2; quad 0 to quad 1 at x = 1, quad 1 to quad 2 at z = 1.
    const int dests[6][3] = {{-1, 1, -1}, {-1, 0, 2}, {-1, 3, 1}, {4, 2, -1}, {3, 5, -1}, {-1, 4, -1}};
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(boxes.mTris[t].mEdgeInfo[k].mEdgeDest, dests[t][k]) << t << " " << k;
    // Unit vectors in order of first need: triangle 0's normal, then its edges.
    ASSERT_GE(boxes.mNormals.GetSize(), 4);
    EXPECT_TRUE(Near(boxes.mNormals[0], Vector3(0, -1, 0)));
    EXPECT_TRUE(Near(boxes.mNormals[1], Vector3(1, 0, 0)));
    EXPECT_TRUE(Near(boxes.mNormals[2], Vector3(-0.70710677f, 0, 0.70710677f)));
    EXPECT_TRUE(Near(boxes.mNormals[3], Vector3(0, 0, -1)));
    for (int i = 0; i < boxes.mNormals.GetSize(); ++i)
        for (int j = 0; j < i; ++j) EXPECT_FALSE(Near(boxes.mNormals[i], boxes.mNormals[j])) << i << " " << j;

    std::map<std::string, std::string> read = Run("wbox_file.py", "read " + SaveSection(boxes));
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read["name"], "read.wbox");
    EXPECT_EQ(read["tris.count"], "6");
    EXPECT_EQ(read["verts.count"], "9");
    EXPECT_EQ(read["normals.count"], std::to_string(boxes.mNormals.GetSize()));
    EXPECT_EQ(read["quads"], "-");
    EXPECT_EQ(read["verts.5.pos"], "2 0 1");
    for (int t = 0; t < 6; ++t) {
        const WalkBoxes::Tri& tri = boxes.mTris[t];
        const std::string at = "tris." + std::to_string(t) + ".";
        EXPECT_EQ(read[at + "verts"], Ints(tri.mVerts.begin(), 3));
        EXPECT_EQ(read[at + "offsets"], Ints(tri.mVertOffsets.begin(), 3));
        EXPECT_EQ(read[at + "normal"], std::to_string(tri.mNormal));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(read[at + "edges." + std::to_string(k) + ".dest"], std::to_string(dests[t][k]));
    }
}

TEST_F(WalkBoxesOutside, APathAcrossTheLStaysInsideAndIsNoShorterThanTheGeodesic) {
    WalkBoxes boxes = LoadPythonL();
    const Vector3 start(0.2f, 0, 0.5f), end(1.5f, 0, 1.8f);
    WalkPath path;
    ASSERT_TRUE(boxes.FindPath(start, end, 0.0f, path, true));
    EXPECT_EQ(path.mSegments.mpHead->GetStart(), start);
    EXPECT_EQ(path.mSegments.mpTail->GetEnd(), end);
    std::string points;
    for (PathBase* s = path.mSegments.mpHead; s; s = LinkedList<PathBase>::Next(s)) {
        if (s == path.mSegments.mpHead) points += std::to_string(start.x) + " " + std::to_string(start.z) + "\n";
        points += std::to_string(s->GetEnd().x) + " " + std::to_string(s->GetEnd().z) + "\n";
    }
    const std::string pointsFile = "'" + mTemp.Write("path.txt", points).string() + "'";

    std::map<std::string, std::string> check = Run("wbox_path_check.py", SaveSection(boxes) + " " + pointsFile);
    ASSERT_FALSE(check.empty());
    EXPECT_EQ(check["inside"], "1");
    EXPECT_NEAR(std::stof(check["length"]), path.GetLength(), 1e-4f);
    EXPECT_GE(path.GetLength(), std::stof(check["geodesic"]) - 1e-5f);
    // The corner (1, 1) lies on the way: the geodesic bends there.
    EXPECT_GT(std::stof(check["geodesic"]), (end - start).Length() + 0.01f);
}

} // namespace
