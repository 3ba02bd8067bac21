// The "LuaMesh" functions from Lua over a game folder holding crate.d3dmesh
// (two triangle sets, both on wood.d3dtx), bare.d3dmesh (no sets), plain.d3dmesh (a set
// without a texture) and the
// textures wood.d3dtx and stone.d3dtx.
#include <string>
#include <vector>

#include "ScriptOnDevice.h"
#include "render/mesh/MeshBuilder.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"

namespace {

class MeshScriptTest : public ScriptOnDevice {
protected:
    void SetUp() override {
        ScriptOnDevice::SetUp();
        GetMetaClassDescription<D3DMesh>();
        WriteTextures({"wood.d3dtx", "stone.d3dtx"});
        MeshBuilder crate = MeshBuilder::Grid("crate.d3dmesh", 2, 1);
        crate.Set(0, 2).mhDiffuseMap = Handle<D3DTexture>(String("wood.d3dtx"));
        D3DMesh::TriangleSet& second = crate.Set(6, 2);
        second.mhDiffuseMap = Handle<D3DTexture>(String("wood.d3dtx"));
        second.mAlphaMode = 5;
        WriteResource("crate.d3dmesh", *crate.Build());
        WriteResource("bare.d3dmesh", *MeshBuilder::Grid("bare.d3dmesh", 1, 1).Build());
        MeshBuilder plain = MeshBuilder::Grid("plain.d3dmesh", 1, 1);
        plain.Set(0, 2);
        WriteResource("plain.d3dmesh", *plain.Build());
        Reports().clear();
    }
    void TearDown() override {
        mCrate.Clear();
        ScriptOnDevice::TearDown();
    }

    D3DMesh& Crate() {
        if (!mCrate.GetHandleObjectInfo()) mCrate = Handle<D3DMesh>(String("crate.d3dmesh"));
        auto* mesh = static_cast<D3DMesh*>(mCrate.GetHandleObjectPointer());
        EXPECT_NE(mesh, nullptr);
        return *mesh;
    }
    std::vector<int> Modes() {
        std::vector<int> modes;
        for (const D3DMesh::TriangleSet& set : Crate().mTriangleSets) modes.push_back(set.mAlphaMode);
        return modes;
    }
    std::vector<std::string> Diffuse() {
        std::vector<std::string> names;
        for (const D3DMesh::TriangleSet& set : Crate().mTriangleSets) names.push_back(set.mhDiffuseMap.GetObjectName().c_str());
        return names;
    }
    std::vector<std::string> DiffuseNames() {
        std::vector<std::string> names;
        for (const String& name : Crate().mDiffuseTextureNames) names.push_back(name.c_str());
        return names;
    }
    // The texture the global's table is bound to; "" for none.
    std::string TextureOf(const char* global) {
        lua_getglobal(L, global);
        std::string name = lua_istable(L, -1) ? ScriptManager::ToHandle<D3DTexture>(L, -1).GetObjectName().c_str() : "";
        lua_pop(L, 1);
        return name;
    }
    static HandleObjectInfo& Record(const char* name) {
        return *Handle<D3DTexture>(String(name)).mpHandleObjectInfo;
    }

    Handle<D3DMesh> mCrate;
};

TEST_F(MeshScriptTest, CategoryListsItsFiveFunctionsInOrderWithTheirTexts) {
    std::vector<std::vector<std::string>> records;
    for (LuaFunctionRegObject* r = LuaMeshFunctions.mpHead; r; r = LuaFunctionList::Next(r))
        records.push_back({r->mName, r->mPrototype, r->mCategory, r->mHelp});
    const std::vector<std::vector<std::string>> expected = {
        {"MeshGetVertCount", "int MeshGetVertCount(d3d_mesh)", "LuaMesh", "Get the vert count for the given d3d mesh"},
        {"MeshGetAlphaMode", "mode MeshGetAlphaMode(d3d_mesh,tri_set)", "LuaMesh",
         "Get the alpha mode of tri_set given d3d mesh"},
        {"MeshSetAlphaMode", "nil MeshSetAlphaMode(d3d_mesh,modeVal)", "LuaMesh",
         "Set the alpha mode to modeVal for the triangle sets in the given d3d mesh"},
        {"MeshSetDiffuseTexture", "nil MeshSetDiffuseTexture(d3d_mesh,texture)", "LuaMesh",
         "Set diffuse the triangle sets in the given d3d mesh"},
        {"MeshGetDiffuseTexture", "texture MeshGetDiffuseTexture(d3d_mesh)", "LuaMesh",
         "Get diffuse the triangle sets in the given d3d mesh"},
    };
    EXPECT_EQ(records, expected);
}

TEST_F(MeshScriptTest, VertexCountIsThePositionStreamsOrZero) {
    Ok("n = select('#', MeshGetVertCount('crate')); count = MeshGetVertCount('crate.d3dtx')");
    EXPECT_EQ(Number("n"), 1);
    EXPECT_EQ(Number("count"), 6);  // the extension is the mesh's whatever the name says
    Ok("count = MeshGetVertCount('nothing')");
    EXPECT_EQ(Number("count"), 0);
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    // A texture's table is not a mesh: the conversion reports where.
    Ok("count = MeshGetVertCount(MeshGetDiffuseTexture('crate'))");
    EXPECT_EQ(Number("count"), 0);
    EXPECT_EQ(CountOn("ScriptError"), 1u);
}

TEST_F(MeshScriptTest, AlphaModeIsReadPerSetAndSetOnEverySet) {
    struct Read {
        const char* call;
        const char* result;
    };
    for (const Read& read : std::vector<Read>{{"MeshGetAlphaMode('crate')", "3"},
                                              {"MeshGetAlphaMode('crate', 1)", "5"},
                                              {"MeshGetAlphaMode('crate', 1.9)", "5"},
                                              {"MeshGetAlphaMode('crate', '1')", "5"},
                                              {"MeshGetAlphaMode('crate', 2)", "<nil>"},
                                              {"MeshGetAlphaMode('crate', -1)", "<nil>"},
                                              {"MeshGetAlphaMode('bare')", "<nil>"},
                                              {"MeshGetAlphaMode('nothing', 0)", "<nil>"}}) {
        Ok(std::string("n = select('#', ") + read.call + "); v = " + read.call);
        EXPECT_EQ(Number("n"), 1) << read.call;
        EXPECT_EQ(Text("v"), read.result) << read.call;
    }
    // The set left out is the first, in silence; given as nil, it is said, and read as 0.
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    Ok("v = MeshGetAlphaMode('crate', nil)");
    EXPECT_EQ(Text("v"), "3");
    EXPECT_EQ(CountOn("ScriptError"), 1u);

    Ok("MeshSetAlphaMode('crate', 7.8)");
    EXPECT_EQ(Modes(), (std::vector<int>{7, 7}));
    Ok("MeshSetAlphaMode('crate', 42)");  // stored as it is
    EXPECT_EQ(Modes(), (std::vector<int>{42, 42}));
    // The mode left out is said, as nil is, and read as 0.
    Ok("MeshSetAlphaMode('crate')");
    EXPECT_EQ(Modes(), (std::vector<int>{0, 0}));
    EXPECT_EQ(CountOn("ScriptError"), 2u);
    // Not two arguments: 0, and the mode not read is said.
    Ok("MeshSetAlphaMode('crate', 4); MeshSetAlphaMode('crate', 6, 'more')");
    EXPECT_EQ(Modes(), (std::vector<int>{0, 0}));
    EXPECT_EQ(CountOn("ScriptWarning"), 1u);
    Ok("MeshSetAlphaMode('nothing', 4); n = select('#', MeshSetAlphaMode('crate', 2))");
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(Modes(), (std::vector<int>{2, 2}));
    EXPECT_EQ(CountOn("ScriptError"), 2u);
}

TEST_F(MeshScriptTest, DiffuseTextureIsSwappedOnEverySetAndReadFromTheFirst) {
    Ok("old = MeshGetDiffuseTexture('crate')");
    EXPECT_EQ(TextureOf("old"), "wood.d3dtx");
    const std::vector<std::string> names = DiffuseNames();
    const int index = Crate().mTriangleSets[0].mDiffuseIndex;

    Ok("MeshSetDiffuseTexture('crate', 'ghost')");  // no such file
    Ok("MeshSetDiffuseTexture('nothing', 'stone')");
    EXPECT_EQ(Diffuse(), (std::vector<std::string>{"wood.d3dtx", "wood.d3dtx"}));

    Ok("n = select('#', MeshSetDiffuseTexture('crate', 'stone')); new = MeshGetDiffuseTexture('crate')");
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(Diffuse(), (std::vector<std::string>{"stone.d3dtx", "stone.d3dtx"}));
    EXPECT_EQ(TextureOf("new"), "stone.d3dtx");
    Ok("same = new == MeshGetDiffuseTexture('crate') and new ~= old");
    EXPECT_TRUE(Bool("same"));
    // Only the sets' textures change.
    EXPECT_EQ(DiffuseNames(), names);
    EXPECT_EQ(Crate().mTriangleSets[0].mDiffuseIndex, index);

    // A texture's table serves as well as its name.
    Ok("MeshSetDiffuseTexture('crate', old); back = MeshGetDiffuseTexture('crate')");
    EXPECT_EQ(TextureOf("back"), "wood.d3dtx");
    EXPECT_EQ(CountOn("ScriptError"), 0u);
}

// The texture of a mesh without sets, of one whose first set has none and of no mesh: nil,
// as its sibling getters give nil or 0 for no mesh, and no report (no value and the result
// check's report for no mesh or no texture, as it was).
TEST_F(MeshScriptTest, DiffuseTextureOfAMeshWithoutOneOrOfNoMeshIsNil) {
    for (const char* mesh : {"'bare'", "'plain'", "'nothing'", "nil", "{}"}) {
        SCOPED_TRACE(mesh);
        Reports().clear();
        Ok(std::string("n = select('#', MeshGetDiffuseTexture(") + mesh + ")); v = MeshGetDiffuseTexture(" + mesh + ")");
        EXPECT_EQ(Number("n"), 1);
        EXPECT_EQ(Text("v"), "<nil>");
        for (const auto& r : Reports()) EXPECT_EQ(r.text.find("wrong number of results"), std::string::npos);
    }
}

TEST_F(MeshScriptTest, ASwappedTextureTakesOverTheLockedMeshsLock) {
    Crate();
    mCrate.mpHandleObjectInfo->ModifyLockCount(+1);
    EXPECT_EQ(Record("wood.d3dtx").mLockCount, 2);  // one per set
    Ok("MeshSetDiffuseTexture('crate', 'stone')");
    EXPECT_EQ(Record("wood.d3dtx").mLockCount, 0);
    EXPECT_EQ(Record("stone.d3dtx").mLockCount, 2);
    mCrate.mpHandleObjectInfo->ModifyLockCount(-1);
    EXPECT_EQ(Record("stone.d3dtx").mLockCount, 0);
    EXPECT_EQ(Record("wood.d3dtx").mLockCount, 0);
}

TEST_F(MeshScriptTest, WrongArgumentCountsReportAndReturnNothing) {
    const char* calls[] = {"MeshGetVertCount()", "MeshGetVertCount('crate', 1)", "MeshSetDiffuseTexture('crate')",
                           "MeshSetDiffuseTexture('crate', 'stone', 1)", "MeshGetDiffuseTexture('crate', 1)"};
    size_t reports = 0;
    for (const char* call : calls) {
        Ok(std::string("n = select('#', ") + call + ")");
        EXPECT_EQ(Number("n"), 0) << call;
        EXPECT_EQ(CountOn("ScriptError"), ++reports) << call;
    }
    EXPECT_EQ(Diffuse(), (std::vector<std::string>{"wood.d3dtx", "wood.d3dtx"}));
}

}  // namespace
