// Meshes: the file written, read back and read by a second reader; the texture
// lists and diffuse index; vertex alpha; the shader choice and the quality
// switch; strips for archives; lying files; set defaults, copies and palettes.
#include <algorithm>
#include <set>
#include <tuple>

#include "MeshFixture.h"
#include "anim/Skeleton.h"

namespace {

using Triangle = std::tuple<int, int, int>;

// A triangle turned so its smallest index comes first: same winding, same key.
Triangle Canonical(int a, int b, int c) {
    // The indices are turned in a circle and never swapped, so the winding survives: (5,2,7) and
    // (7,5,2) both become (2,7,5), while the mirrored (2,5,7) keeps a key of its own. The
    // comparisons are strict, so the key is independent of the starting corner just for three
    // different indices.
    if (b < a && b < c) return {b, c, a};
    if (c < a && c < b) return {c, a, b};
    return {a, b, c};
}

// The non-degenerate triangles a set draws: its list part and its strips.
std::multiset<Triangle> TrianglesOf(D3DMesh& mesh, const D3DMesh::TriangleSet& set) {
    // A multiset keeps repeats, so a triangle that is drawn twice after stripping, or lost, makes
    // the comparison fail; a plain set would hide the repeat.
    std::multiset<Triangle> out;
    D3DIndexBuffer& ib = *mesh.mpIndexBuffer;
    EXPECT_TRUE(ib.Lock(true));
    for (int t = 0; t < set.mNumPrimitives; ++t) {
        // List triangles take three indices apiece, counted from the set's start: with mStartIndex
        // 6, triangle 1 reads indices 9, 10 and 11.
        const int at = set.mStartIndex + 3 * t;
        out.insert(Canonical(ib.GetIndex(at), ib.GetIndex(at + 1), ib.GetIndex(at + 2)));
    }
    // mTriStrips holds boundaries, not lengths: entry k is a strip's first index and entry k + 1
    // is one past its last. [0, 5] is one strip of three triangles (i = 0, 1, 2), [18, 18] is an
    // empty one, and a single entry draws nothing.
    for (int k = 0; k + 1 < set.mTriStrips.GetSize(); ++k)
        for (int i = set.mTriStrips[k]; i + 2 < set.mTriStrips[k + 1]; ++i) {
            int a = ib.GetIndex(i), b = ib.GetIndex(i + 1), c = ib.GetIndex(i + 2);
            // Repeated corners have no area and are left out of the result. The position i still
            // moves on past them, so the parity used for the next triangle counts them too.
            if (a == b || b == c || a == c) continue;
            // In a strip the winding flips with every triangle, so the odd ones are swapped back.
            // Parity runs from the strip's own start and not from index 0: in a strip that starts
            // at 18, the triangle at 19 is the first to be swapped.
            if ((i - set.mTriStrips[k]) % 2) std::swap(a, b);
            out.insert(Canonical(a, b, c));
        }
    ib.Unlock();
    return out;
}

// The second reader gives its strings in double quotes; this puts a name in the same form for
// comparison. Nothing inside the name is escaped.
std::string Quoted(const String& s) { return "\"" + std::string(s.c_str()) + "\""; }

// TEST_F names the suite after the fixture class, so this empty subclass is there to give the
// tests below a suite name while the set-up stays in MeshOnDevice.
class MeshFile : public MeshOnDevice {};

// Builds a grid of 4 by 2 cells, which is 15 vertices and 48 indices, shared out over three sets:
// indices 0-17, 18-29 and 30-47. The sets differ in their textures so that the name lists, the
// indices into them and the shader names can be told apart after the round trip.
TEST_F(MeshFile, SavedLoadedSavedGivesTheSameBytesAndTheSecondReaderAgrees) {
    MeshBuilder b = MeshBuilder::Grid("crate.d3dmesh", 4, 2);
    D3DMesh::TriangleSet& lit = b.Set(0, 6);
    lit.mhDiffuseMap = Texture("wood");
    lit.mhLightMap = Texture("crate_lm");
    lit.mLightingGroup = "inside";
    lit.mAlphaMode = 1;
    // Two equal boundaries make a strip with no triangles. The field is thus written and read back
    // with content, while what the set draws stays the same.
    lit.mTriStrips.Push(18);
    lit.mTriStrips.Push(18);
    // This set gets no texture on purpose: it is what puts the empty name into the diffuse list.
    b.Set(18, 4);
    D3DMesh::TriangleSet& shiny = b.Set(30, 6);
    shiny.mhDiffuseMap = Texture("wood");
    shiny.mhEnvMap = Texture("sky");
    shiny.mfReflectivity = 0.5f;
    // Turned on for the third set alone; the second reader is expected to show a pixel shader
    // there and none for set 0.
    shiny.mbHasPixelShader_RemoveMe = true;
    // One coordinate for each of the 5 x 3 grid vertices. The count has to match the positions, as
    // a stream of another count makes the load fail.
    std::vector<Vector2> lightCoords(15, Vector2(0.25f, 0.75f));
    b.TexCoords(lightCoords, D3DMesh::eStreamLightMapCoord);
    std::unique_ptr<D3DMesh> mesh = b.Build();

    // Saving comes before the comparisons because it also chooses the shaders: the names read from
    // the mesh's sets further down are filled in by this call.
    const std::vector<uint8_t> first = Save(*mesh);
    std::unique_ptr<D3DMesh> loaded = Load(first);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Section(Save(*loaded)), Section(first));

    // The diffuse list: sorted, the empty name first, shared names one entry.
    ASSERT_EQ(loaded->mDiffuseTextureNames.GetSize(), 2);
    // Three sets with the names wood, none and wood leave two entries. The empty name sorts first,
    // so the sets' indices come out as 1, 0 and 1.
    EXPECT_EQ(loaded->mDiffuseTextureNames[0], "");
    EXPECT_EQ(loaded->mDiffuseTextureNames[1], "wood.d3dtx");
    EXPECT_EQ(loaded->mTriangleSets[0].mDiffuseIndex, 1);
    EXPECT_EQ(loaded->mTriangleSets[1].mDiffuseIndex, 0);
    EXPECT_EQ(loaded->mTriangleSets[2].mDiffuseIndex, 1);
    // Two of the three sets have no light map, yet the list has one entry: unlike the diffuse
    // list, this one does not take in the empty name. The environment list behaves the same way.
    EXPECT_EQ(loaded->mLightMapNames.GetSize(), 1);
    EXPECT_EQ(loaded->mEnvMapNames.GetSize(), 1);
    EXPECT_EQ(loaded->mDetailTextureNames.GetSize(), 0);
    EXPECT_EQ(loaded->mBumpMapNames.GetSize(), 0);

    // The second reader sees what the builder made.
    std::map<std::string, std::string> py = ReadWithPython(first);
    // An empty map means the reader gave nothing. Stopping here matters because operator[] below
    // would insert empty strings and bury the cause under a row of mismatches.
    ASSERT_FALSE(py.empty());
    EXPECT_EQ(py["name"], "\"crate.d3dmesh\"");
    EXPECT_EQ(py["deformable"], "false");
    EXPECT_EQ(py["alpha_support"], "false");
    EXPECT_EQ(py["sets.size"], "3");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const D3DMesh::TriangleSet& s = mesh->mTriangleSets[i];
        const std::string at = "sets." + std::to_string(i) + ".";
        EXPECT_EQ(py[at + "start"], std::to_string(s.mStartIndex));
        EXPECT_EQ(py[at + "primitives"], std::to_string(s.mNumPrimitives));
        EXPECT_EQ(py[at + "min"], std::to_string(s.mMinVertIndex));
        EXPECT_EQ(py[at + "max"], std::to_string(s.mMaxVertIndex));
        EXPECT_EQ(py[at + "group"], Quoted(s.mLightingGroup));
        EXPECT_EQ(py[at + "diffuse"], Quoted(s.mhDiffuseMap.GetObjectName()));
        EXPECT_EQ(py[at + "alpha_mode"], std::to_string(s.mAlphaMode));
        // The reader gives the vertex shader's name under two keys, the set's member and the
        // shader itself, and both have to agree with the mesh.
        EXPECT_EQ(py[at + "vertex_shader_member"], Quoted(s.mVertexShaderName));
        EXPECT_EQ(py[at + "vertex_shader"], Quoted(s.mVertexShaderName));
    }
    EXPECT_EQ(py["sets.0.vertex_shader_member"], "\"Lightmap\"");
    EXPECT_EQ(py["sets.0.strips"], "[18, 18]");
    EXPECT_EQ(py["sets.2.vertex_shader_member"], "\"Env\"");
    EXPECT_EQ(py["sets.2.pixel_shader"], "\"Env\"");
    // Absence is tested with count, since operator[] would add the key and could not tell a
    // missing entry from an empty one.
    EXPECT_EQ(py.count("sets.0.pixel_shader"), 0u);
    // 4 x 2 cells, two triangles in a cell and three indices in a triangle give 48.
    EXPECT_EQ(py["index_buffer.count"], "48");
    EXPECT_EQ(py["index_buffer.format"], "101");
    EXPECT_EQ(py["streams.0.count"], "15");
    EXPECT_EQ(py["streams.5.type"], "3");
    EXPECT_EQ(py.count("streams.2.count"), 0u);
    EXPECT_EQ(py.count("streams.9.count"), 0u);
}

// Covers the stored forms the first test leaves out: bone weights and palettes, compressed streams
// and four-byte indices. The two sets take 12 indices each of the 24 and refer to different
// palettes.
TEST_F(MeshFile, SkinnedCompressedAndWideIndicesReadBackWhole) {
    MeshBuilder b = MeshBuilder::Grid("arm.d3dmesh", 2, 2);
    b.Weights(std::vector<Vector3>(9, Vector3(0.5f, 0.25f, 0.25f)));
    b.BoneIndices(std::vector<uint32_t>(9, 0x00000804));
    b.Palette({"shoulder", "elbow"}).Palette({"wrist"});
    // The indices are written out by hand so that they can be passed with format 102, which the
    // second reader then shows with a byte size of 4.
    std::vector<int> idx = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 3, 4, 7, 3, 7, 6, 4, 5, 8, 4, 8, 7};
    b.Indices(idx, 102);
    b.Set(0, 4).mBonePaletteIndex = 0;
    b.Set(12, 4).mBonePaletteIndex = 1;
    std::unique_ptr<D3DMesh> mesh = b.Build();
    mesh->mpVertexBuffers[D3DMesh::eStreamNormal]->mbStoreCompressed = true;
    mesh->mpVertexBuffers[D3DMesh::eStreamWeights]->mbStoreCompressed = true;
    mesh->mbDeformable = false;  // stream 2 makes it deformable when read

    const std::vector<uint8_t> first = Save(*mesh);
    std::unique_ptr<D3DMesh> loaded = Load(first);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->mbDeformable);
    EXPECT_EQ(loaded->mTriangleSets[0].mVertexShaderName, "SimpleDeform");
    // The byte comparison starts from the second save and not the first: loading turned
    // mbDeformable on, so the first file and the second need not match. From here on a further
    // round trip has to change nothing.
    const std::vector<uint8_t> second = Save(*loaded);
    std::unique_ptr<D3DMesh> again = Load(second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Section(Save(*again)), Section(second));

    std::map<std::string, std::string> py = ReadWithPython(first);
    ASSERT_FALSE(py.empty());
    EXPECT_EQ(py["palettes.size"], "2");
    // The -1 is the joint's index in a skeleton. It stays unresolved because no skeleton has been
    // given to this mesh; ResolveBonePalettes fills it in by name.
    EXPECT_EQ(py["palettes.0.0"], "[\"shoulder\", -1]");
    EXPECT_EQ(py["palettes.0.1"], "[\"elbow\", -1]");
    EXPECT_EQ(py["palettes.1.0"], "[\"wrist\", -1]");
    EXPECT_EQ(py["index_buffer.byte_size"], "4");
    EXPECT_EQ(py["streams.2.compressed"], "true");
    EXPECT_EQ(py["sets.1.palette"], "1");

    // Without stream 2 a mesh stays as stored.
    std::unique_ptr<D3DMesh> plain = Load(Save(*MeshBuilder::Grid("flat.d3dmesh", 1, 1).Build()));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->mbDeformable);
}

// Saves the same mesh before and after the alpha stream is made, so that the difference in the
// file comes from that one call. The new stream starts at 1.0 for the 9 vertices.
TEST_F(MeshFile, VertexAlphaStreamIsStoredOnlyWithItsSupport) {
    std::unique_ptr<D3DMesh> mesh = MeshBuilder::Grid("glass.d3dmesh", 2, 2).Build();
    std::map<std::string, std::string> before = ReadWithPython(Save(*mesh));
    EXPECT_EQ(before["alpha_support"], "false");
    EXPECT_EQ(before.count("streams.9.count"), 0u);

    mesh->CreateVertexAlphaStream();
    const std::vector<uint8_t> bytes = Save(*mesh);
    std::map<std::string, std::string> after = ReadWithPython(bytes);
    EXPECT_EQ(after["alpha_support"], "true");
    EXPECT_EQ(after["streams.9.count"], "9");
    EXPECT_EQ(after["streams.9.floats"], "[1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0]");
    std::unique_ptr<D3DMesh> loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->mpVertexBuffers[D3DMesh::eStreamAlpha], nullptr);

    // Painting: the centre goes to 0, a vertex at the radius is untouched.
    loaded->PaintVertexAlpha(Vector3(0, 0, 0), 1.0f, -1.0f);
    // The strength falls with the distance from the centre: vertex 0 lies on it and gets the full
    // -1, so 1 - 1 = 0. Vertex 1 lies at the radius and vertex 4 beyond it, so both keep 1.
    EXPECT_EQ(loaded->GetVertexAlpha(0), 0.0f);
    EXPECT_EQ(loaded->GetVertexAlpha(1), 1.0f);
    EXPECT_EQ(loaded->GetVertexAlpha(4), 1.0f);
    // One vertex at 0 and eight at 1 give 8/9. The tolerance is there because the sum is made in
    // floats.
    EXPECT_NEAR(loaded->GetAverageVertexAlpha(), 8.0f / 9.0f, 1e-6f);

    // Without stream 9 the average makes it; without vertices it is 1, not 0/0.
    std::unique_ptr<D3DMesh> other = MeshBuilder::Grid("wall.d3dmesh", 1, 1).Build();
    // This call has to come first: asking for the average is what creates the stream that the next
    // two checks look for.
    EXPECT_EQ(other->GetAverageVertexAlpha(), 1.0f);
    EXPECT_TRUE(other->mbVertexAlphaSupport);
    EXPECT_NE(other->mpVertexBuffers[D3DMesh::eStreamAlpha], nullptr);
    D3DMesh empty;
    EXPECT_EQ(empty.GetVertexCount(), 0);
    EXPECT_EQ(empty.GetAverageVertexAlpha(), 1.0f);
    // With no vertices, index 0 is already out of range; the answer is the default of 1 and not a
    // read past the end.
    EXPECT_EQ(empty.GetVertexAlpha(0), 1.0f);
}

// One row of the shader table: the state to put on a fresh mesh and set, then the two names
// expected from ChooseShaders. The rows are filled by position, so a field moved here has to move
// in the table too.
struct ChoiceCase {
    const char* name;
    bool deformable, env;
    float reflectivity;
    bool bump, light, specular;
    const char* vertexShader;
    // Compared with the pixel shader's name. It differs from vertexShader just in the skinned
    // rows, where "EnvDeform" goes with "Env": skinning changes the vertex side alone.
    const char* setup;
};

TEST_F(MeshFile, ShaderChoiceFollowsTheSetsTexturesAndTheQualitySwitch) {
    // The rows fix an order of precedence. Skinning comes first, then a reflective environment
    // map, then bump, then light. With "env light" the bump map is set too but leaves no trace in
    // the name. The specular flag matters for unskinned bump sets: the same bump and light
    // textures give "BumpLightmap" with it and "BumpDiffuseLightmap" without.
    const ChoiceCase cases[] = {
        {"reflectivity 0.01 is not reflective", false, true, 0.01f, true, false, true, "Bump", "Bump"},
        {"skinned env bump light", true, true, 0.5f, true, true, true, "EnvDeform", "Env"},
        {"skinned bump", true, false, 0, true, true, false, "BumpDeform", "Bump"},
        {"skinned plain", true, false, 0, false, true, true, "SimpleDeform", "Simple"},
        {"env light", false, true, 0.5f, true, true, true, "EnvLightmap", "EnvLightmap"},
        {"env", false, true, 0.5f, true, false, true, "Env", "Env"},
        {"bump light", false, false, 0, true, true, true, "BumpLightmap", "BumpLightmap"},
        {"bump diffuse light", false, false, 0, true, true, false, "BumpDiffuseLightmap", "BumpDiffuseLightmap"},
        {"bump diffuse", false, false, 0, true, false, false, "BumpDiffuse", "BumpDiffuse"},
        {"light", false, false, 0, false, true, true, "Lightmap", "Lightmap"},
        {"nothing", false, false, 0, false, false, true, "Simple", "Simple"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mesh for each row, so that no name or shader chosen for an earlier row can satisfy
        // a later one.
        D3DMesh mesh;
        mesh.mbDeformable = c.deformable;
        D3DMesh::TriangleSet& set = *mesh.mTriangleSets.AddElement();
        if (c.env) set.mhEnvMap = Texture("sky");
        set.mfReflectivity = c.reflectivity;
        if (c.bump) set.mhBumpMap = Texture("bmap_rock");
        if (c.light) set.mhLightMap = Texture("rock_lm");
        set.mbBumpEffectsSpecular = c.specular;
        mesh.ChooseShaders(set);
        EXPECT_EQ(set.mVertexShaderName, c.vertexShader);
        EXPECT_EQ(set.mPixelShaderName, c.setup);
        // The shader objects must exist and carry the same names as the members. The assertion
        // stops the test before a missing one is dereferenced.
        ASSERT_TRUE(set.mpVertexShader);
        EXPECT_EQ(set.mpVertexShader->GetName(), c.vertexShader);
        ASSERT_TRUE(set.mpPixelShader);
        EXPECT_EQ(set.mpPixelShader->GetName(), c.setup);
    }

    // A missing environment file keeps E false (and its failed load is kept).
    D3DMesh missing;
    D3DMesh::TriangleSet& set = *missing.mTriangleSets.AddElement();
    set.mhEnvMap = Handle<D3DTexture>(String("nowhere.d3dtx"));
    // Well above the reflective limit, so the missing texture is the one thing that can keep the
    // set from becoming "Env".
    set.mfReflectivity = 0.9f;
    // The first pass tries the load and fails; the second meets a handle already marked as failed.
    // Both must end with "Simple" and leave the mark in place.
    for (int i = 0; i < 2; ++i) {
        missing.ChooseShaders(set);
        EXPECT_EQ(set.mVertexShaderName, "Simple");
        EXPECT_TRUE(set.mhEnvMap.mpHandleObjectInfo->Bits() & HandleObjectInfo::eLoadFailed);
    }

    // "Low Quality Render": light-mapped static sets keep "Lightmap", the others
    // turn "Simple", at the next UpdateRenderQuality; off restores the rule.
    MeshBuilder b = MeshBuilder::Grid("room.d3dmesh", 2, 1);
    D3DMesh::TriangleSet& bumpy = b.Set(0, 2);
    bumpy.mhBumpMap = Texture("bmap_rock");
    bumpy.mhLightMap = Texture("rock_lm");
    D3DMesh::TriangleSet& shiny = b.Set(6, 2);
    shiny.mhEnvMap = Texture("sky");
    shiny.mfReflectivity = 0.5f;
    std::unique_ptr<D3DMesh> room = Load(Save(*b.Build()));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->mTriangleSets[0].mVertexShaderName, "BumpLightmap");
    EXPECT_EQ(room->mTriangleSets[1].mVertexShaderName, "Env");
    // The switch belongs to RenderDevice and not to a mesh, so it would reach past this test; it
    // is turned off again below. Setting it leaves the loaded mesh alone, as the next check shows.
    RenderDevice::SetLowQualityRender(true);
    EXPECT_EQ(room->mTriangleSets[0].mVertexShaderName, "BumpLightmap");
    room->UpdateRenderQuality();
    EXPECT_TRUE(room->mbLowQualityRender);
    // The bump map is dropped and the light map kept, so a room does not lose its baked lighting
    // at low quality. The reflective set has no light map and falls to "Simple".
    EXPECT_EQ(room->mTriangleSets[0].mVertexShaderName, "Lightmap");
    EXPECT_EQ(room->mTriangleSets[0].mPixelShaderName, "Lightmap");
    EXPECT_EQ(room->mTriangleSets[1].mVertexShaderName, "Simple");
    EXPECT_EQ(room->mTriangleSets[1].mPixelShaderName, "Simple");
    // A chosen shader stays until the switch changes again.
    room->SetVertexShaderForAllSets(String("Billboard"));
    // The mesh remembers the switch in mbLowQualityRender. As the two still agree, nothing is
    // chosen again and "Billboard" stays.
    room->UpdateRenderQuality();
    EXPECT_EQ(room->mTriangleSets[1].mVertexShaderName, "Billboard");
    RenderDevice::SetLowQualityRender(false);
    room->UpdateRenderQuality();
    // Now the switch differs from what the mesh remembers, so the sets are chosen anew from their
    // textures, and that also replaces "Billboard".
    EXPECT_EQ(room->mTriangleSets[0].mVertexShaderName, "BumpLightmap");
    EXPECT_EQ(room->mTriangleSets[1].mVertexShaderName, "Env");
    EXPECT_EQ(room->mTriangleSets[1].mPixelShaderName, "Env");
}

// --- Strips ---

int gStandInLength = 0;
// Ignores the indices it is given and returns one strip of gStandInLength zeros, so a test can set
// the exact length of the new index buffer. The length is a global because the stripper is passed
// as a function pointer, which cannot carry state. Set it before calling BuildTriangleStrips.
std::vector<D3DMesh::PrimitiveGroup> StandInStripper(const std::vector<uint16_t>&) {
    std::vector<D3DMesh::PrimitiveGroup> groups(1);
    groups[0].mType = D3DMesh::PrimitiveGroup::eStrip;
    groups[0].mIndices.assign(size_t(gStandInLength), 0);
    return groups;
}

TEST_F(MeshFile, StripsCoverTheSameTrianglesWithTheSameWinding) {
    MeshBuilder b = MeshBuilder::Grid("floor.d3dmesh", 10, 10);
    // Indices 0..599 are the 200 triangles; a small set and an empty one follow.
    b.Set(0, 200);
    // Uses indices 0-14 again, which the first set also draws. Stripping therefore has to give the
    // two sets index ranges of their own instead of rewriting the shared one in place.
    b.Set(0, 5);
    // The checks below read through this reference after Build, so they rely on Build handing over
    // the mesh itself and not a copy.
    D3DMesh::TriangleSet& none = b.Set(17, 0);
    none.mTriStrips.Push(3);
    std::unique_ptr<D3DMesh> mesh = b.Build();
    // Taken before the mesh is prepared, since stripping replaces the index buffer these are read
    // from.
    std::vector<std::multiset<Triangle>> before;
    for (const D3DMesh::TriangleSet& s : mesh->mTriangleSets) before.push_back(TrianglesOf(*mesh, s));
    EXPECT_EQ(before[0].size(), 200u);

    // The first preparation goes through the meta class operation; the second, further down, calls
    // PrepareToArchive directly. Both have to lead to the same result.
    PerformMetaOperation(mesh.get(), GetMetaClassDescription<D3DMesh>(), nullptr, eMetaOpPrepareToArchive, nullptr, nullptr);
    const D3DMesh::TriangleSet& big = mesh->mTriangleSets[0];
    EXPECT_EQ(big.mGeometryFormat, 1);
    // The whole set has moved out of the list part: no list triangles are left, and two boundaries
    // stand for a single strip.
    EXPECT_EQ(big.mNumPrimitives, 0);
    ASSERT_EQ(big.mTriStrips.GetSize(), 2);
    EXPECT_LT(mesh->mpIndexBuffer->mNumIndicies, 600);
    EXPECT_EQ(mesh->mpIndexBuffer->mFormat, 101);
    const D3DMesh::TriangleSet& small = mesh->mTriangleSets[1];
    // A set this small stays a list: 5 triangles, 15 indices and no strip boundaries.
    EXPECT_EQ(small.mNumPrimitives, 5);
    EXPECT_EQ(small.mTriStrips.GetSize(), 0);
    EXPECT_EQ(small.mNumTotalIndices, 15);
    // Compared as sets of triangles, because stripping may change their order but neither their
    // corners nor their winding.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(TrianglesOf(*mesh, mesh->mTriangleSets[i]), before[size_t(i)]);
    // A set without triangles keeps its fields and is marked stripped.
    EXPECT_EQ(none.mGeometryFormat, 1);
    EXPECT_EQ(none.mStartIndex, 17);
    EXPECT_EQ(none.mNumPrimitives, 0);
    ASSERT_EQ(none.mTriStrips.GetSize(), 1);
    EXPECT_EQ(none.mTriStrips[0], 3);
    // Streams other than positions and weights are marked for compressed storage.
    EXPECT_FALSE(mesh->mpVertexBuffers[0]->mbStoreCompressed);
    EXPECT_TRUE(mesh->mpVertexBuffers[1]->mbStoreCompressed);
    EXPECT_TRUE(mesh->mpVertexBuffers[4]->mbStoreCompressed);

    // Preparing twice changes nothing; the stripped mesh reads back.
    const std::vector<uint8_t> once = Save(*mesh);
    mesh->PrepareToArchive();
    // If preparing were not repeatable, a mesh archived twice would be stripped from its strips.
    // The whole section is compared to catch a change in any field.
    EXPECT_EQ(Section(Save(*mesh)), Section(once));
    std::unique_ptr<D3DMesh> loaded = Load(once);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(TrianglesOf(*loaded, loaded->mTriangleSets[0]), before[0]);

    // Compaction keeps what every set draws, strips included.
    loaded->CompactVerticesPerSet();
    // The sets no longer share vertices. The first keeps the 11 x 11 = 121; the second gets copies
    // of the 8 it uses, 6 for its first two cells and 2 more for the fifth triangle.
    EXPECT_EQ(loaded->GetVertexCount(), 121 + 8);
    // Just the number is compared, as compaction is free to renumber the vertices.
    EXPECT_EQ(TrianglesOf(*loaded, loaded->mTriangleSets[0]).size(), 200u);
    // The index ranges follow one another without a gap, and so do the vertices: 0-120 for the
    // first set, 121-128 for the second.
    EXPECT_EQ(loaded->mTriangleSets[1].mStartIndex, loaded->mTriangleSets[0].mNumTotalIndices);
    EXPECT_EQ(loaded->mTriangleSets[1].mMinVertIndex, 121);
    EXPECT_EQ(loaded->mTriangleSets[1].mMaxVertIndex, 128);
    // Loading checks ranges, strips and stream counts, so a mesh that compaction left inconsistent
    // would come back as null.
    EXPECT_TRUE(Load(Save(*loaded)) != nullptr);
}

TEST_F(MeshFile, StripsBeyondSixteenBitsFallBackAndTheMeshIsSavedUnstripped) {
    D3DMesh::SetTriangleStripper(&StandInStripper);
    // The longest index buffer that is still accepted; one more index, tried below, makes the mesh
    // fall back to its list.
    gStandInLength = 65535;
    {
        MeshBuilder b = MeshBuilder::Grid("fits.d3dmesh", 1, 1);
        b.Set(0, 2);
        std::unique_ptr<D3DMesh> mesh = b.Build();
        mesh->BuildTriangleStrips();
        EXPECT_EQ(mesh->mpIndexBuffer->mNumIndicies, 65535);
        EXPECT_EQ(mesh->mTriangleSets[0].mGeometryFormat, 1);
        EXPECT_FALSE(mesh->mbDontTriStrip);
    }
    gStandInLength = 65536;
    MeshBuilder b = MeshBuilder::Grid("big.d3dmesh", 1, 1);
    b.Set(0, 2);
    // This mesh goes into the cache under its name, with a file of that name in the mounted
    // folder, because the fallback writes the marked mesh back to its file. The block above needs
    // neither, as its strip fits.
    auto* mesh = new D3DMesh(b.Mesh());
    Handle<D3DMesh> handle(mCache->Create(String("big.d3dmesh"), mesh, GetMetaClassDescription<D3DMesh>()));
    // Written before the strips are built, so the file starts out unmarked. The mark found in it
    // afterwards can then come from BuildTriangleStrips alone.
    const std::vector<uint8_t> file = Save(*mesh);
    dir->WriteFile("big.d3dmesh", std::string(file.begin(), file.end()));
    mesh->BuildTriangleStrips();
    EXPECT_TRUE(mesh->mbDontTriStrip);
    // The two list triangles are still there: the attempt that was too long has not touched the
    // index buffer or the set's format.
    EXPECT_EQ(mesh->mpIndexBuffer->mNumIndicies, 6);
    EXPECT_EQ(mesh->mTriangleSets[0].mGeometryFormat, 0);
    std::string stored = dir->ReadFile("big.d3dmesh");
    ASSERT_FALSE(stored.empty());
    std::unique_ptr<D3DMesh> reread = Load(std::vector<uint8_t>(stored.begin(), stored.end()));
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(reread->mbDontTriStrip);
    EXPECT_EQ(reread->mTriangleSets[0].mGeometryFormat, 0);
    // Marked, it is left alone from now on.
    gStandInLength = 3;
    // A strip of 3 would fit easily, so it is the mark that keeps the mesh a list.
    mesh->BuildTriangleStrips();
    EXPECT_EQ(mesh->mTriangleSets[0].mGeometryFormat, 0);
}

// --- Files that lie ---

TEST_F(MeshFile, TruncatedAndLyingFilesFailTheLoadCleanly) {
    // The valid mesh that the lies are made from. Its limits are 9 vertices (0-8), 24 indices and
    // one palette, and the values below are picked against them.
    MeshBuilder good = MeshBuilder::Grid("good.d3dmesh", 2, 2);
    good.Set(0, 8).mBonePaletteIndex = 0;
    good.Palette({"root"});
    const std::vector<uint8_t> bytes = Save(good.Mesh());
    const std::string section = Section(bytes);
    // The unchanged section has to load; otherwise the failures below would prove nothing about
    // the changes.
    ASSERT_NE(Load(WithSection(section)), nullptr);
    // Tries the prefixes from nothing up to two bytes short of the whole: for a section of 10
    // bytes, n runs from 0 to 8.
    for (size_t n = 0; n + 1 < section.size(); ++n)
        EXPECT_EQ(Load(WithSection(section.substr(0, n))), nullptr) << n;

    // A huge triangle-set count: after the class list, the name block, two
    // bools and the box comes the sets' block and then their count.
    size_t at = 4;
    // Starts behind the 4-byte class count. A class takes a 4-byte length, that many bytes and 4
    // bytes more, so a length of 7 moves on by 15.
    for (uint32_t classes = ReadU32At(section, 0); classes > 0; --classes) at += 4 + ReadU32At(section, at) + 4;
    // The name block's size counts its own 4 bytes, so adding it lands right behind the block.
    // Then come 2 bytes for the bools, 24 for the box's six floats and 4 for the size of the sets'
    // block, which leaves the position on the count. A field added to the mesh before its sets has
    // to be added here.
    at += ReadU32At(section, at) + 2 + 24 + 4;
    std::string huge = section;
    // With the 7F that follows, these bytes read low byte first as 0x7FFFFFFF, the largest
    // positive int. The loader has to refuse it before trying to make that many sets.
    huge[at] = huge[at + 1] = huge[at + 2] = char(0xFF);
    huge[at + 3] = char(0x7F);
    EXPECT_EQ(Load(WithSection(huge)), nullptr);

    // One way to spoil a valid mesh. The lambdas below capture nothing, which is what lets them
    // convert to this plain function pointer.
    struct Lie {
        const char* name;
        void (*apply)(D3DMesh&);
    };
    // Most lies go just past a limit, where a check that is off by one would let them through: 9
    // triangles need 27 of the 24 indices. The start of 0x7FFFFFF0 tests something else: adding
    // the set's 24 indices exceeds the largest int, so a check that sums in 32 bits could wrap
    // around and pass.
    const Lie lies[] = {
        {"index past the vertices",
         [](D3DMesh& m) {
             m.mpIndexBuffer->Lock(false);
             // Vertex 8 is the last of the nine, so 9 is the first number that is not a vertex.
             m.mpIndexBuffer->SetIndex(4, 9);
             m.mpIndexBuffer->Unlock();
         }},
        {"list past the indices", [](D3DMesh& m) { m.mTriangleSets[0].mNumPrimitives = 9; }},
        {"start past the indices", [](D3DMesh& m) { m.mTriangleSets[0].mStartIndex = 0x7FFFFFF0; }},
        {"strip past the end",
         [](D3DMesh& m) {
             // There are 24 indices, so a boundary may be at most 24 and 25 is one too far.
             m.mTriangleSets[0].mTriStrips.Push(20);
             m.mTriangleSets[0].mTriStrips.Push(25);
         }},
        {"strips not ascending",
         [](D3DMesh& m) {
             // Both boundaries lie inside the buffer; what is wrong is that the strip ends before
             // it starts.
             m.mTriangleSets[0].mTriStrips.Push(10);
             m.mTriangleSets[0].mTriStrips.Push(4);
         }},
        {"palette index out of range", [](D3DMesh& m) { m.mTriangleSets[0].mBonePaletteIndex = 1; }},
        {"vertex range past the vertices", [](D3DMesh& m) { m.mTriangleSets[0].mMaxVertIndex = 9; }},
        {"stream of another count",
         [](D3DMesh& m) {
             // The mesh owns its buffers, so the old one is deleted before its slot is reused. The
             // replacement has a count of 3 where the positions have 9.
             delete m.mpVertexBuffers[4];
             m.mpVertexBuffers[4] = new D3DVertexBuffer;
             m.mpVertexBuffers[4]->Create(3, 8, 3);
         }},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.name);
        // Each lie is applied to its own copy. Copies have their own buffers, so the valid mesh is
        // still whole for the next one.
        D3DMesh liar(good.Mesh());
        lie.apply(liar);
        // Cleared so that the count below is this lie's alone: a refused file is reported once,
        // not once for each check it fails.
        Reports().clear();
        EXPECT_EQ(Load(Save(liar)), nullptr);
        EXPECT_EQ(CountOn("Render"), 1u);
    }

    // Through the cache: the failed load is recorded and not retried.
    D3DMesh liar(good.Mesh());
    liar.mTriangleSets[0].mBonePaletteIndex = 7;
    const std::vector<uint8_t> lying = Save(liar);
    dir->WriteFile("liar.d3dmesh", std::string(lying.begin(), lying.end()));
    Handle<D3DMesh> handle(String("liar.d3dmesh"));
    Reports().clear();
    // Asking for the pointer is what loads the file. The second call has to give null from the
    // recorded failure, and the single report shows that the file was not read again.
    EXPECT_EQ(handle.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(handle.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(CountOn("Render"), 1u);
    EXPECT_TRUE(handle.mpHandleObjectInfo->Bits() & HandleObjectInfo::eLoadFailed);
}

// --- Sets, copies and palettes ---

TEST_F(MeshFile, SetDefaultsCentreAndTheProvisionalSetUp) {
    D3DMesh::TriangleSet set;
    EXPECT_EQ(set.GetAlphaMode(), 3);
    EXPECT_EQ(set.GetBumpHeight(), 1.0f);
    EXPECT_EQ(set.GetReflectivity(), 0.0f);
    EXPECT_EQ(set.GetLightingGroup(), "default");
    EXPECT_EQ(set.GetAmbientColor(), Color(0, 0, 0, 1));
    EXPECT_EQ(set.GetSpecularColor(), Color(0, 0, 0, 1));
    EXPECT_TRUE(set.mbBumpEffectsSpecular);
    EXPECT_EQ(set.GetBumpMap(), nullptr);
    // The centre is halfway between the corners: (-1 + 3) / 2 = 1, (0 + 4) / 2 = 2, and 2 on the
    // flat axis.
    set.mBoundingBox = BoundingBox(Vector3(-1, 0, 2), Vector3(3, 4, 2));
    EXPECT_EQ(set.GetBoundingBoxCenter(), Vector3(1, 2, 2));

    // Read on its own (no mesh choice after it): without the stored set-up
    // name the set takes "Simple"; the stored vertex-shader name is kept.
    set.SetVertexShaderName(String("Bump"));
    // The shader itself stays set and just the member holding its name is emptied, so the "Bump"
    // read back must have been stored from the shader.
    set.mVertexShaderName.clear();
    std::vector<uint8_t> bytes;
    {
        MetaStream out;
        ASSERT_TRUE(out.OpenMemoryWrite(String("set.bin"), &bytes));
        PerformSerialize(&set, GetMetaClassDescription<D3DMesh::TriangleSet>(), out);
        // The stream is closed before its bytes are used, and a failed close ends the test rather
        // than leaving half a set to be read.
        ASSERT_TRUE(out.Close());
    }
    D3DMesh::TriangleSet read;
    MetaStream in;
    ASSERT_TRUE(in.OpenMemory(bytes.data(), int(bytes.size()), String("set.bin")));
    PerformSerialize(&read, GetMetaClassDescription<D3DMesh::TriangleSet>(), in);
    EXPECT_FALSE(in.HasFailed());
    EXPECT_EQ(read.mPixelShaderName, "Simple");
    EXPECT_TRUE(read.mpPixelShader);
    EXPECT_EQ(read.mVertexShaderName, "Bump");
    EXPECT_TRUE(read.mpVertexShader);
}

TEST_F(MeshFile, CopiesKeepTheirTexturesAndOwnTheirBuffers) {
    Handle<D3DTexture> rock = Texture("rock");
    // A change of 0 returns the current count and leaves it as it was. The checks are relative to
    // it because the handle above and the cache may hold references too.
    const int32_t references = rock.mpHandleObjectInfo->ModifyRefCount(0);
    auto source = std::make_unique<D3DMesh::TriangleSet>();
    source->mhDiffuseMap = rock;
    source->mhBumpMap = rock;
    D3DMesh::TriangleSet copy(*source);
    // Two sets with two handles apiece make four references more; once the source is destroyed,
    // the copy's two remain.
    EXPECT_EQ(rock.mpHandleObjectInfo->ModifyRefCount(0), references + 4);
    source.reset();
    EXPECT_EQ(rock.mpHandleObjectInfo->ModifyRefCount(0), references + 2);
    EXPECT_NE(copy.GetBumpMap(), nullptr);

    MeshBuilder b = MeshBuilder::Grid("box.d3dmesh", 1, 1);
    b.Set(0, 2).mhDiffuseMap = rock;
    D3DMesh& mesh = b.Mesh();
    mesh.CreateVertexAlphaStream();
    Save(mesh);  // chooses the shaders
    // Kept on the heap so that it can be destroyed before the mesh: the save after that shows that
    // the twin took none of the mesh's buffers with it.
    auto twin = std::make_unique<D3DMesh>(mesh);
    EXPECT_NE(twin->mpIndexBuffer, mesh.mpIndexBuffer);
    // Different wrapper objects are not enough. The device buffers beneath them have to differ as
    // well, or destroying one mesh would release what the other draws from.
    EXPECT_NE(twin->mpIndexBuffer->mpD3DBuffer, mesh.mpIndexBuffer->mpD3DBuffer);
    for (int i = 0; i < D3DMesh::kStreamCount; ++i) {
        // A stream has to be present in both meshes or in neither, so an empty slot stays empty in
        // the copy.
        EXPECT_EQ(twin->mpVertexBuffers[i] != nullptr, mesh.mpVertexBuffers[i] != nullptr);
        if (mesh.mpVertexBuffers[i]) {
            EXPECT_NE(twin->mpVertexBuffers[i], mesh.mpVertexBuffers[i]);
        }
    }
    const std::string original = Section(Save(mesh));
    EXPECT_EQ(Section(Save(*twin)), original);
    twin.reset();
    EXPECT_EQ(Section(Save(mesh)), original);

    // Locking the mesh resource locks its textures.
    const int32_t locks = rock.mpHandleObjectInfo->ModifyLockCount(0);
    PerformMetaOperation(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr, eMetaOpResourceLock, nullptr, nullptr);
    // One more lock, as the mesh has one set and that set uses the texture once; unlocking has to
    // take it back exactly.
    EXPECT_EQ(rock.mpHandleObjectInfo->ModifyLockCount(0), locks + 1);
    PerformMetaOperation(&mesh, GetMetaClassDescription<D3DMesh>(), nullptr, eMetaOpResourceUnlock, nullptr, nullptr);
    EXPECT_EQ(rock.mpHandleObjectInfo->ModifyLockCount(0), locks);
}

TEST_F(MeshFile, PalettesResolveAgainstTheSkeletonsJointsByName) {
    auto* skeleton = static_cast<Skeleton*>(GetMetaClassDescription<Skeleton>()->New());
    // The order of these calls fixes the joint numbers the palettes are checked against: root is
    // 0, spine 1 and head 2.
    skeleton->AddEntry(String("root"), String(""), Vector3(), Quaternion());
    skeleton->AddEntry(String("spine"), String("root"), Vector3(0, 1, 0), Quaternion());
    skeleton->AddEntry(String("head"), String("spine"), Vector3(0, 1, 0), Quaternion());
    Handle<Skeleton> body(mCache->Create(String("body.skl"), skeleton, GetMetaClassDescription<Skeleton>()));
    MeshBuilder b("man.d3dmesh");
    b.Palette({"head", "root"}).Palette({"tail", "spine"});
    D3DMesh& mesh = b.Mesh();
    mesh.ResolveBonePalettes(body);
    // The palette's order is kept and each entry is looked up by name, so "head", "root" gives 2,
    // 0. "tail" is no joint of this skeleton and gets -1, without keeping "spine" after it from
    // being found.
    EXPECT_EQ(mesh.mBonePalettes[0][0].mSkeletonIndex, 2);
    EXPECT_EQ(mesh.mBonePalettes[0][1].mSkeletonIndex, 0);
    EXPECT_EQ(mesh.mBonePalettes[1][0].mSkeletonIndex, -1);
    EXPECT_EQ(mesh.mBonePalettes[1][1].mSkeletonIndex, 1);
}

}  // namespace

namespace {

TEST_F(MeshFile, TextureImportsOfTheMeshClass) {
    Set<String> imported;
    // No image name means no texture: the handle that comes back is empty and refers to no
    // resource at all.
    EXPECT_EQ(ImportMeshTexture(imported, String(), true, false, false).mpHandleObjectInfo, nullptr);

    // A material's image becomes its texture resource, a bump map in A8L8, written
    // into the game data's textures' folder (the maker makes it: the engine makes none).
    dir.reset();
    // The old folder is released first because make_unique runs before the assignment; without
    // that the new folder would be mounted while the old one still was.
    dir = std::make_unique<MountedFolder>(std::initializer_list<const char*>{"Textures"});
    D3DTexture picture;
    MakeArgb(picture, 4, 4, std::vector<uint8_t>(64, 0x80));
    ASSERT_TRUE(picture.SaveToFile(dir->Path("stone.bmp").c_str()));
    Handle<D3DTexture> bump = ImportMeshTexture(imported, dir->Path("stone.bmp"), false, false, true);
    EXPECT_GT(std::filesystem::file_size(dir->Native("Textures/bmap_stone.d3dtx")), 0u);
    // The resource's name is built from the image's: folder and extension go, and a bump map gets
    // "bmap_" in front, so stone.bmp becomes bmap_stone.d3dtx.
    EXPECT_EQ(bump.GetObjectName(), "bmap_stone.d3dtx");
    ASSERT_NE(bump.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(bump->mD3DFormat, D3DFMT_A8L8);
    EXPECT_EQ(imported.count(String("bmap_stone.d3dtx")), 1u);
    // Named already: the same resource, not imported again.
    EXPECT_EQ(ImportMeshTexture(imported, String("elsewhere\\stone.tga"), false, false, true), bump);

    // A light map that does not import is opaque white.
    std::unique_ptr<D3DTexture> white(LoadLightMapOrWhite(dir->Path("missing.tga")));
    ASSERT_EQ(white->mWidth, 512u);
    EXPECT_EQ(Level(*white)[0], 0xFF);

    // Merging: only the source's opaque pixels (alpha above 7) replace the target's.
    D3DTexture target, source;
    MakeArgb(target, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    // The fourth byte of a pixel is its alpha. 7 is the highest value that still leaves the target
    // alone and 8 the lowest that replaces it, and then the whole pixel is taken, alpha included.
    MakeArgb(source, 2, 1, {9, 9, 9, 7, 20, 21, 22, 8});
    MergeTextureByAlpha(target, source);
    EXPECT_EQ(Level(target), (std::vector<uint8_t>{1, 2, 3, 4, 20, 21, 22, 8}));
}

// An image that does not import makes no texture: no file is written (a texture with no
// picture would draw grey), the empty handle comes back, and the report names the image
// and why, for the maker to say.
TEST_F(MeshFile, AnImageThatDoesNotImportWritesNoTextureAndSaysWhy) {
    D3DTexture picture;
    MakeArgb(picture, 4, 4, std::vector<uint8_t>(64, 0x80));
    ASSERT_TRUE(picture.SaveToFile(dir->Path("whole.dds").c_str()));
    // A valid image is saved first so that the "cut.dds" case can use its first half: a proper
    // start with the data missing.
    const std::string whole = dir->ReadFile("whole.dds");
    // The length is given because the text contains zero bytes: without it the string would end at
    // the first of them, after 8 bytes instead of 20.
    const std::string pngHead("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x04", 20);
    const struct {
        const char* image;
        std::string bytes;  // none written for "missing.png"
        const char* why;
    } cases[] = {
        {"missing.png", "", "it was not found"},
        {"empty.png", "", "the file is empty"},
        {"words.png", "not a picture at all\n", "it is not an image the engine reads (cut short, damaged, or of another format)"},
        {"cut.png", pngHead, "it is not an image the engine reads"},
        {"cut.dds", whole.substr(0, whole.size() / 2), "it is not an image the engine reads"},
        {"folder.png", "", "it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        if (std::string(c.image) == "folder.png")
            std::filesystem::create_directory(dir->Native(c.image));
        else if (std::string(c.image) != "missing.png")
            dir->WriteFile(c.image, c.bytes);
        // Listed after the case's own file or folder is in place, so a difference afterwards can
        // come from the import alone.
        const std::string before = dir->Listing();
        Reports().clear();
        // It has to stay empty. A name recorded for a failed import would make the next request
        // for that texture look as if it had been imported.
        Set<String> imported;
        const Handle<D3DTexture> texture = ImportMeshTexture(imported, dir->Path(c.image), true, false, false);
        EXPECT_EQ(texture.GetHandleObjectPointer(), nullptr);
        EXPECT_TRUE(imported.empty());
        EXPECT_EQ(dir->Listing(), before);
        ASSERT_EQ(CountOn("GameData"), 1u);
        std::string said;
        for (const TextureReport& r : Reports())
            if (r.channel == "GameData") said = r.text;
        // The closing quote directly after the image's name ties the message to this image
        // whatever folder comes before it.
        EXPECT_NE(said.find(std::string(c.image) + "\" could not be imported as the texture \""), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
    }
}

}  // namespace

namespace {

// A set the builder's indices or positions do not hold stops the maker program there,
// saying which call asked for what, instead of reading past the indices.
TEST_F(MeshFile, ABuildersSetPastItsIndicesOrPositionsStopsTheProgramSayingWhy) {
    // In this style the death test runs in a freshly started copy of the program instead of
    // carrying on from a fork, which is more dependable when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One bad request to the builder. The message is a regular expression searched for in what the
    // dying program writes to stderr, hence the escaped brackets and dots.
    struct Case {
        const char* what;
        std::vector<int> indices;  // of a grid of one cell: 4 positions
        int start, triangles;
        const char* message;
    } const cases[] = {
        {"past the last index", {0, 1, 2, 0, 2, 3}, 3, 2,
         "MeshBuilder::Set\\(3, 2\\) on cell\\.d3dmesh: 6 indices from index 3 are asked for, 6 were given"},
        {"before the first index", {0, 1, 2, 0, 2, 3}, -3, 1, "Set\\(-3, 1\\) .*from index -3"},
        {"a negative count", {0, 1, 2, 0, 2, 3}, 0, -1, "Set\\(0, -1\\) .*-3 indices"},
        {"a count whose indices overflow an int", {0, 1, 2, 0, 2, 3}, 3, 0x7FFFFFFF,
         "Set\\(3, 2147483647\\) .*6442450941 indices"},
        {"no indices given", {}, 0, 1, "3 indices from index 0 are asked for, 0 were given"},
        {"an index past the positions", {0, 1, 2, 0, 2, 4}, 0, 2,
         "Set\\(0, 2\\) on cell\\.d3dmesh: index 5 names vertex 4, 4 positions were given"},
        {"a negative index", {0, 1, 2, -1, 2, 3}, 0, 2, "index 3 names vertex -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshBuilder b = MeshBuilder::Grid("cell.d3dmesh", 1, 1);
        // Replaces the grid's own six indices rather than adding to them, so the empty list really
        // leaves none.
        b.Indices(c.indices);
        EXPECT_DEATH(b.Set(c.start, c.triangles), c.message);
    }
    // The whole range, and an empty set at its end, are taken.
    MeshBuilder b = MeshBuilder::Grid("cell.d3dmesh", 1, 1);
    // The largest index among the six names the last of the 4 positions, which is 3.
    EXPECT_EQ(b.Set(0, 2).mMaxVertIndex, 3);
    // Starting at 6 is allowed here because no index is read: 6 + 0 does not go past the 6 given.
    EXPECT_EQ(b.Set(6, 0).mNumPrimitives, 0);
}

} // namespace
