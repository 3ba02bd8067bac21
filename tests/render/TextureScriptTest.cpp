// The "LuaTexture" functions from Lua over a mounted game folder holding
// rock.d3dtx, with the textures on the headless device.
#include <filesystem>

#include "ScriptOnDevice.h"
#include "platform/d3dx/D3DX8.h"
#include "platform/d3dx/DdsFile.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"

namespace {

class TextureScriptTest : public ScriptOnDevice {
protected:
    void SetUp() override {
        ScriptOnDevice::SetUp();
        D3DTexture rock;
        // A full chain from 64 x 64 has seven levels (64, 32, 16, 8, 4, 2, 1), the count the flag
        // and export tests expect.
        rock.Create(64, 64, true, true);
        rock.mName = "rock.d3dtx";
        rock.mImportName = "D:\\src\\ui\\button.tga";
        WriteResource("rock.d3dtx", rock);
        // Reports made while the resource was written are dropped, so a test counts its own.
        Reports().clear();
    }
    void TearDown() override {
        // The handle lets go of the texture before the base class takes down what it stands on.
        mRock.Clear();
        ScriptOnDevice::TearDown();
    }

    D3DTexture& Rock() {
        // The handle is made on first use and then kept, so a script can be the first to touch the
        // resource in a test.
        if (!mRock.GetHandleObjectInfo()) mRock = Handle<D3DTexture>(String("rock.d3dtx"));
        auto* texture = static_cast<D3DTexture*>(mRock.GetHandleObjectPointer());
        EXPECT_NE(texture, nullptr);
        return *texture;
    }

    Handle<D3DTexture> mRock;
};

TEST_F(TextureScriptTest, CategoryListsItsFiveFunctionsInOrder) {
    std::vector<std::string> names, prototypes, help;
    // The three vectors grow together, so one index means the same function in each: 2 is
    // TextureSetFiltering.
    for (LuaFunctionRegObject* r = LuaTextureFunctions.mpHead; r; r = LuaFunctionList::Next(r)) {
        names.push_back(r->mName);
        prototypes.push_back(r->mPrototype);
        help.push_back(r->mHelp);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"TextureGetMipMapping", "TextureSetMipMapping", "TextureSetFiltering",
                                               "TextureReimport", "TextureExport"}));
    EXPECT_EQ(prototypes[0], "bIsMipMapping TextureGetMipMapping(texture)");
    EXPECT_EQ(prototypes[2], "nil TextureSetFiltering(texture,onOff)");
    EXPECT_EQ(help[2], "Set the texture to use mip-mapping or not");
    EXPECT_EQ(help[3], "");
}

TEST_F(TextureScriptTest, FlagsAreReadAndSetByLuaTruth) {
    Ok("on = TextureGetMipMapping('rock')");
    EXPECT_TRUE(Bool("on"));
    // The script said 'rock' without an extension, and the texture it reached is the one stored as
    // rock.d3dtx.
    EXPECT_EQ(Rock().mName, String("rock.d3dtx"));
    Ok("TextureSetMipMapping('rock', nil)");
    EXPECT_FALSE(Rock().mbIsMipMapped);
    EXPECT_EQ(Rock().GetLevelCount(), 7u);  // only the flag changes
    // In Lua just nil and false count as false, so 0 switches the flag on, as does the string
    // 'yes' below.
    Ok("TextureSetMipMapping('rock', 0)");
    EXPECT_TRUE(Rock().mbIsMipMapped);
    Ok("TextureSetFiltering('rock', false)");
    EXPECT_FALSE(Rock().mbIsFiltered);
    Ok("TextureSetFiltering('rock', 'yes')");
    EXPECT_TRUE(Rock().mbIsFiltered);
    Ok("missing = TextureGetMipMapping('nothing')");
    // An unknown texture gives nil, which a script can tell from a false flag.
    EXPECT_EQ(Text("missing"), "<nil>");
    Ok("TextureSetMipMapping('nothing', true)");
}

// The file goes to the engine's current folder (the one FileGetWorkingDirectory gives),
// whatever the process's working folder is.
TEST_F(TextureScriptTest, ExportWritesEveryLevelAsDdsInTheCurrentFolder) {
    // The process's folder is pointed at a place of its own, so a file written relative to it
    // would turn up there and fail the check below.
    std::filesystem::create_directories(mTemp.Path() / "out");
    std::filesystem::current_path(mTemp.Path() / "out");
    Ok("FileFindFirst('*.none', sub) TextureExport('rock')");
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path() / "out" / "rock.dds"));
    const std::string bytes = TempFolder::Read(Native("Sub/rock.dds"));
    d3dx::StoredImage image;
    ASSERT_TRUE(d3dx::ReadDds(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image));
    EXPECT_EQ(image.width, 64u);
    // Seven levels in the file show that the chain was written down to 1 x 1, not just the top
    // level.
    EXPECT_EQ(image.levels.size(), 7u);
    EXPECT_EQ(image.format, uint32_t(D3DFMT_A8R8G8B8));
}

TEST_F(TextureScriptTest, ReimportTriesTheSourceThenTheArtFolder) {
    Ok("done = TextureReimport('rock')");
    EXPECT_FALSE(Bool("done"));
    // Both tries failed: the texture is empty and names the art folder's file.
    EXPECT_EQ(Rock().mImportName, String("C:\\Velquist\\ArtData\\UI\\QXF\\button.tga"));
    EXPECT_FALSE(Rock().mbHasTextureData);
    bool named = false;
    // Several reports may arrive, so the flag gathers over all of them; one on the empty channel
    // has to name the first path tried.
    for (const Report& r : Reports()) named |= r.channel.empty() && r.text.find("D:\\src\\ui\\button.tga") != std::string::npos;
    EXPECT_TRUE(named);

    // A source that is there: one level in its own format.
    Write("button.bmp", "");
    D3DTexture source;
    source.Create(16, 8, false, false);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(source.mpD3DTexture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(D3DXSaveSurfaceToFileA((Home() + "button.bmp").c_str(), D3DXIFF_BMP, level, nullptr, nullptr), D3D_OK);
    // GetSurfaceLevel added a reference to the surface, which is given back once the picture is
    // saved.
    level->Release();
    Rock().mImportName = S(Home() + "button.bmp");
    Ok("done = TextureReimport('rock')");
    EXPECT_TRUE(Bool("done"));
    // Width 16 and a single level come from the new picture, replacing the 64 wide texture with
    // seven levels.
    EXPECT_EQ(Rock().mWidth, 16u);
    EXPECT_EQ(Rock().mNumMipLevels, 1u);
    EXPECT_FALSE(Rock().IsCompressed());
}

TEST_F(TextureScriptTest, WrongArgumentCountsReportAndReturnNothing) {
    // select('#') counts the returned values: 0 means nothing came back, where a returned nil
    // would count as 1.
    Ok("n = select('#', TextureReimport('rock', 1))");
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(CountOn("ScriptError"), 1u);
    Ok("n = select('#', TextureGetMipMapping())");
    EXPECT_EQ(Number("n"), 0);
    // Reports are not cleared between the calls, so the second error brings the total to 2.
    EXPECT_EQ(CountOn("ScriptError"), 2u);
    // The refused TextureReimport left the texture's data alone, where a failed import would have
    // emptied it.
    EXPECT_TRUE(Rock().mbHasTextureData);
}

}  // namespace
