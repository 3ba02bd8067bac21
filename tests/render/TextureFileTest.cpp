// Texture files: members and level 0 written and read back, the body's layout
// with the DDS image at its place, the enciphered image head, textures stored
// without an image, and damaged files refused whole.
#include <cstring>
#include <filesystem>

#include "TextureFixture.h"
#include "core/DCArray.h"
#include "platform/d3d8/D3DFormatTable.h"
#include "platform/d3dx/DdsFile.h"
#include "support/SpelledClassList.h"

namespace {

// The body after the class list of a file's plain section.
std::string BodyOf(const std::string& file) {
    // The section begins with the number of classes. Per class come a length, that many bytes of
    // name and four bytes more, so one name of 10 bytes puts the body at 4 + 4 + 10 + 4 = 22.
    const std::string section = SectionOf(file);
    size_t at = 4;
    for (uint32_t n = ReadU32At(section, 0); n > 0; --n) at += 4 + ReadU32At(section, at) + 4;
    return section.substr(at);
}

// Where the fields after the two names start, and the stored image.
struct Body {
    std::string bytes;
    // The names vary in length; everything behind them up to the image has fixed offsets from
    // here.
    size_t afterNames = 0;
    size_t Field(int index) const {  // 8..17 as numbered in the file's table, 18 the image length
        // Fields 3 to 7 are five flags of one byte each, at offsets 0 to 4. Then come five
        // four-byte numbers (8 to 12), four more flags (13 to 16), the brightness (17) and the
        // image length (18). An index outside 8 to 18 would read past the table.
        static constexpr size_t kAt[] = {5, 9, 13, 17, 21, 25, 26, 27, 28, 29, 33};
        return afterNames + kAt[index - 8];
    }
    // Meant for the four-byte fields: on one of the flags 13 to 16 it would take in the bytes
    // behind it as well.
    uint32_t U(int index) const { return ReadU32At(bytes, Field(index)); }
    std::string Image() const { return bytes.substr(Field(18) + 4, U(18)); }
};

Body Parse(const std::string& file) {
    Body b{BodyOf(file)};
    size_t at = 0;
    // A name's leading number counts its whole block, itself included, so adding it steps straight
    // to the next one.
    for (int i = 0; i < 2; ++i) at += ReadU32At(b.bytes, at);
    b.afterNames = at;
    return b;
}

class TextureFile : public TextureOnDevice {
protected:
    // Returns the file's bytes and leaves the file in the folder, where later steps read it again
    // by name.
    std::string FileOf(D3DTexture& t, const char* name) {
        Write(t, dir.Path(name));
        return dir.ReadFile(name);
    }
    // Needs good.d3dtx to have been written and mGoodBody to hold its body: the class list is
    // whatever precedes that body in the section.
    void WritePlain(const char* name, const std::string& body) {
        // A file of the same class list with a changed body, stored unscrambled.
        const std::string section = SectionOf(dir.ReadFile("good.d3dtx"));
        const std::string classes = section.substr(0, section.size() - mGoodBody.size());
        dir.WriteFile(name, MakeFile(MetaStream::kTagPlain, classes + body, kLargeBlocks));
    }

    MountedFolder dir;
    // Used for its length, which tells where the class list of good.d3dtx ends.
    std::string mGoodBody;
};

struct RoundTripCase {
    const char* name;
    D3DFORMAT format;
    uint32_t w, h;
    bool mipmapped;
    bool encrypted;
};

// The cases pair the formats with sizes that stress the chain: 17 x 5 has no sides that are powers
// of two, and 1 x 1 is flagged as mip-mapped although its full chain is a single level.
TEST_F(TextureFile, MembersAndLevelZeroReadBackAndLevelsAreRebuilt) {
    const RoundTripCase cases[] = {
        {"argb_mip", D3DFMT_A8R8G8B8, 64, 64, true, false},  {"argb_enc", D3DFMT_A8R8G8B8, 64, 64, true, true},
        {"xrgb_odd", D3DFMT_X8R8G8B8, 17, 5, false, false},  {"dxt1_mip", D3DFMT_DXT1, 64, 32, true, true},
        {"dxt5", D3DFMT_DXT5, 32, 32, false, false},          {"one", D3DFMT_A8R8G8B8, 1, 1, true, false},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        D3DTexture t;
        Make(t, c.w, c.h, c.format, d3dxtest::Pattern(c.w, c.h, true), c.mipmapped);
        t.mbIsMipMapped = c.mipmapped;  // kept as stored, even for a 1 x 1 texture
        t.mName = "stone.d3dtx";
        t.mImportName = "D:\\src\\stone.tga";
        t.mbIsWrapU = false;
        t.mbIsFiltered = false;
        t.mbEncrypted = c.encrypted;
        t.mbAlphaHDR = true;
        t.mType = D3DTexture::eTypeBlank;
        t.mDetailMapBrightness = 0.75f;
        // Remembered before the member is falsified below, as the reader must arrive at the true
        // count.
        const uint32_t levels = t.mNumMipLevels;
        // A stored level count says nothing: the chain is rebuilt.
        t.mNumMipLevels = 3;
        // The members were set away from their defaults where possible, so that one skipped by the
        // writer or the reader shows up as a default value.
        Write(t, dir.Path(std::string(c.name) + ".d3dtx"));

        D3DTexture* r = Read(dir.Path(std::string(c.name) + ".d3dtx"));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->mName, t.mName);
        EXPECT_EQ(r->mImportName, t.mImportName);
        EXPECT_TRUE(r->mbHasTextureData);
        EXPECT_EQ(r->mbIsMipMapped, c.mipmapped);
        EXPECT_FALSE(r->mbIsWrapU);
        // Left at its default on purpose: with mbIsWrapU false beside it, a mix-up of the two
        // neighbouring flags is noticed.
        EXPECT_TRUE(r->mbIsWrapV);
        EXPECT_FALSE(r->mbIsFiltered);
        EXPECT_EQ(r->mNumMipLevels, levels);
        EXPECT_EQ(r->mNumMipLevels, c.mipmapped ? D3DFullChainLevels(c.w, c.h) : 1u);
        EXPECT_EQ(r->GetLevelCount(), levels);
        EXPECT_EQ(r->mD3DFormat, c.format);
        EXPECT_EQ(r->mWidth, c.w);
        EXPECT_EQ(r->mHeight, c.h);
        EXPECT_EQ(r->mType, D3DTexture::eTypeBlank);
        EXPECT_TRUE(r->mbAlphaHDR);
        EXPECT_EQ(r->mbEncrypted, c.encrypted);
        EXPECT_FALSE(r->mbUsedAsBumpmap);
        EXPECT_FALSE(r->mbUsedAsDetailMap);
        EXPECT_EQ(r->mDetailMapBrightness, 0.75f);
        EXPECT_EQ(Level(*r), Level(t));
        // The file holds level 0 alone, so the source's own chain is generated again the same way
        // before the smallest levels are compared. A single level has nothing further to compare.
        if (c.mipmapped && levels > 1) {
            t.GenerateMipLevels();
            EXPECT_EQ(Level(*r, levels - 1), Level(t, levels - 1));
        }
        // Read hands over an object the test must delete itself.
        Delete(r);
    }
}

// Another writer spells the class list from the member table (the format as an
// unsigned int): the engine writes the same list and reads such a file whole.
TEST_F(TextureFile, AFileWhoseClassListIsSpelledByHandLoadsWhole) {
    D3DTexture t;
    Make(t, 16, 8, D3DFMT_A8R8G8B8, d3dxtest::Pattern(16, 8, true));
    t.mName = "spelled.d3dtx";
    t.mImportName = "D:\\src\\spelled.tga";
    t.mbIsWrapV = false;
    t.mType = D3DTexture::eTypeBlank;
    t.mDetailMapBrightness = 0.5f;
    const std::string file = FileOf(t, "engine.d3dtx");
    // Fails as soon as a member is added, moved or given another type, any of which would change
    // the list in the files.
    EXPECT_EQ(ClassListIn(file), ClassListOf({kSpelledD3DTexture}));

    // The body stays the engine's own and just the class list is replaced, so a failed load can be
    // put down to the list.
    dir.WriteFile("spelled.d3dtx", WithSpelledClassList(file, {kSpelledD3DTexture}));
    D3DTexture* r = Read(dir.Path("spelled.d3dtx"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mName, t.mName);
    EXPECT_EQ(r->mImportName, t.mImportName);
    EXPECT_TRUE(r->mbHasTextureData);
    EXPECT_FALSE(r->mbIsWrapV);
    EXPECT_EQ(r->mD3DFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(r->mWidth, 16u);
    EXPECT_EQ(r->mHeight, 8u);
    EXPECT_EQ(r->mType, D3DTexture::eTypeBlank);
    EXPECT_EQ(r->mDetailMapBrightness, 0.5f);
    EXPECT_EQ(Level(*r), Level(t));
    Delete(r);
}

TEST_F(TextureFile, BodyHoldsTheMembersThenTheDdsImageInPlace) {
    D3DTexture t;
    Make(t, 40, 24, D3DFMT_DXT5, d3dxtest::Gradient(40, 24, true), true);
    t.mName = "sky.d3dtx";
    const Body b = Parse(FileOf(t, "sky.d3dtx"));
    // The name's block is 17 bytes: its size, the length 9 and the nine characters, which
    // therefore start at byte 8.
    EXPECT_EQ(ReadU32At(b.bytes, 0), 8u + 9u);
    EXPECT_EQ(b.bytes.substr(8, 9), "sky.d3dtx");
    // The five flags from mbHasTextureData to mbIsFiltered, stored as the characters 0 and 1 and
    // not as binary values.
    EXPECT_EQ(b.bytes.substr(b.afterNames, 5), "11111");
    // 40 x 24 halves through 20, 10, 5 and 2 down to 1, which makes six levels. The member records
    // all of them although the image holds the first alone.
    EXPECT_EQ(b.U(8), 6u);
    EXPECT_EQ(b.U(9), uint32_t(D3DFMT_DXT5));
    EXPECT_EQ(b.U(10), 40u);
    EXPECT_EQ(b.U(11), 24u);
    // mbAlphaHDR, mbEncrypted, mbUsedAsBumpmap and mbUsedAsDetailMap.
    EXPECT_EQ(b.bytes.substr(b.Field(13), 4), "0000");
    // The image is the last thing in the body; nothing may follow it.
    EXPECT_EQ(b.bytes.size(), b.Field(18) + 4 + b.U(18));

    // Magic and header take 128 bytes. Level 0 is 10 x 6 blocks of 16 bytes, or 960, so the image
    // comes to 1088 bytes.
    const std::string image = b.Image();
    ASSERT_EQ(image.substr(0, 4), "DDS ");
    const std::filesystem::path cut = dir.Native("cut.dds");
    {
        // The image is cut out into a file of its own and closed before it is identified, which
        // shows that it is a complete DDS file without the members around it.
        FILE* f = fopen(cut.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(image.data(), 1, image.size(), f);
        fclose(f);
    }
    const std::string identified = d3dxtest::Identify(cut);
    EXPECT_NE(identified.find("Geometry: 40x24"), std::string::npos) << identified;
    EXPECT_NE(identified.find("DXT5"), std::string::npos) << identified;
    // Only level 0 is stored.
    EXPECT_EQ(image.size(), 128u + D3DFormatLevelBytes(D3DFMT_DXT5, 40, 24));
}

TEST_F(TextureFile, EncipheredHeadIsItsWholeBlocksUpTo2048Bytes) {
    // Five bytes hold no whole block, so nothing is enciphered. 1003 gives 1000, with three bytes
    // left over, and 5000 is held to 2048.
    for (int length : {5, 1003, 5000}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> plain(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) plain[size_t(i)] = uint8_t(i * 7 + 3);
        std::vector<uint8_t> bytes = plain;
        const int n = D3DTexture::CipherImageHead(bytes.data(), length, true);
        EXPECT_EQ(n, std::min(length & ~7, 2048));
        // Compared block by block, since one difference anywhere would not show that the blocks in
        // between were changed too.
        for (int block = 0; block < n / 8; ++block)
            EXPECT_NE(std::memcmp(&bytes[size_t(block) * 8], &plain[size_t(block) * 8], 8), 0) << block;
        EXPECT_TRUE(std::equal(bytes.begin() + n, bytes.end(), plain.begin() + n));
        // Works in place and derives the same head from the length, so the length must be the one
        // used for enciphering.
        D3DTexture::CipherImageHead(bytes.data(), length, false);
        EXPECT_EQ(bytes, plain);
    }
    // In a file: an L8 image of 35 x 25 texels is 1003 bytes; the stored
    // image differs from the plain one in its first 1000 bytes only.
    D3DTexture t;
    // 35 x 25 texels of one byte are 875 bytes, and the 128 bytes before them make 1003.
    Make(t, 35, 25, D3DFMT_L8, d3dxtest::Pattern(35, 25, false));
    // The sizes below hold for one byte a texel; a substituted format would upset them.
    ASSERT_EQ(t.mD3DFormat, D3DFMT_L8);
    const std::string plain = Parse(FileOf(t, "plain.d3dtx")).Image();
    t.mbEncrypted = true;
    const std::string stored = Parse(FileOf(t, "enc.d3dtx")).Image();
    ASSERT_EQ(plain.size(), 1003u);
    ASSERT_EQ(stored.size(), 1003u);
    // The first block and the last whole one, bytes 992 to 999, must differ; the three bytes
    // behind them are stored plain.
    EXPECT_NE(stored.substr(0, 8), plain.substr(0, 8));
    EXPECT_NE(stored.substr(992, 8), plain.substr(992, 8));
    EXPECT_EQ(stored.substr(1000), plain.substr(1000));
    D3DTexture* r = Read(dir.Path("enc.d3dtx"));
    ASSERT_NE(r, nullptr);
    // The reader undoes the cipher before decoding the image.
    EXPECT_EQ(Level(*r), Level(t));
    Delete(r);
}

TEST_F(TextureFile, TextureWithoutImageIsImportedFromItsSource) {
    // The source: a 24-bit BMP beside the file.
    D3DTexture source;
    // Opaque on purpose: the import chooses the compressed format, and DXT1 is expected below.
    Make(source, 32, 16, D3DFMT_X8R8G8B8, d3dxtest::Gradient(32, 16, false));
    IDirect3DSurface8* level = Surface(source.mpD3DTexture);
    const String bmp = dir.Path("source.bmp");
    ASSERT_EQ(D3DXSaveSurfaceToFileA(bmp.c_str(), D3DXIFF_BMP, level, nullptr, nullptr), D3D_OK);
    // Surface gives out a reference of its own, which would otherwise keep the source texture
    // alive.
    level->Release();

    D3DTexture t;
    t.mName = "late.d3dtx";
    t.mImportName = bmp;
    // Writing does not import, even though the source is there: the body ends with the four bytes
    // of field 17.
    const Body b = Parse(FileOf(t, "late.d3dtx"));
    // No image length and no image after the brightness.
    EXPECT_EQ(b.bytes.size(), b.Field(17) + 4);
    EXPECT_EQ(b.bytes[b.afterNames], '0');

    // The import happens while reading, so the source must still be in place at this point.
    D3DTexture* r = Read(dir.Path("late.d3dtx"));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->mbHasTextureData);
    EXPECT_EQ(r->mWidth, 32u);
    EXPECT_EQ(r->mHeight, 16u);
    EXPECT_EQ(r->mD3DFormat, D3DFMT_DXT1);  // imported compressed
    EXPECT_EQ(r->mNumMipLevels, D3DFullChainLevels(32, 16));
    Delete(r);

    // A source that is gone: reported (by default, naming the source and why), and the
    // texture stays empty.
    std::filesystem::remove(dir.Native("source.bmp"));
    // Cleared so that the counts below belong to this one load.
    Reports().clear();
    // The load itself succeeds: the caller gets an object without an image and must look at
    // mbHasTextureData before using it.
    r = Read(dir.Path("late.d3dtx"));
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->mbHasTextureData);
    EXPECT_EQ(r->mpD3DTexture, nullptr);
    // Deriving from the empty texture gives null instead of a map.
    EXPECT_EQ(r->GetBumpMap(), nullptr);
    EXPECT_GE(CountOn("Render"), 1u);
    ASSERT_EQ(CountOn("GameData"), 1u);
    for (const TextureReport& report : Reports())
        if (report.channel == "GameData")
            EXPECT_NE(report.text.find("Texture \"late.d3dtx\" holds no image, and its image \"" + std::string(bmp.c_str()) +
                                       "\" could not be imported: it was not found"),
                      std::string::npos)
                << report.text;
    Delete(r);
}

TEST_F(TextureFile, DamagedFilesFailTheLoadWhole) {
    D3DTexture t;
    Make(t, 8, 8, D3DFMT_A8R8G8B8, d3dxtest::Pattern(8, 8, true));
    // The name matters, since WritePlain takes its class list from good.d3dtx.
    const Body good = Parse(FileOf(t, "good.d3dtx"));
    mGoodBody = good.bytes;
    // Returns a copy of the good body with one four-byte field replaced, so a case differs from a
    // loadable file in just that value.
    const auto with = [&](int field, uint32_t value) {
        std::string body = good.bytes;
        std::memcpy(&body[good.Field(field)], &value, 4);
        return body;
    };
    struct Case {
        const char* name;
        std::string body;
    };
    // The lengths lie about the data, the cuts leave data out, and the sizes are out of range.
    // length_past_end asks for a single byte too many; cut_in_members ends right before the width;
    // 0x80000000 is negative when read as signed.
    const Case cases[] = {
        {"negative_length", with(18, 0xFFFFFFFFu)},
        {"length_past_end", with(18, good.U(18) + 1)},
        {"huge_length", with(18, 0x7FFFFFFFu)},
        {"cut_in_image", good.bytes.substr(0, good.bytes.size() - 10)},
        {"cut_before_length", good.bytes.substr(0, good.Field(18) + 2)},
        {"cut_in_members", good.bytes.substr(0, good.Field(10))},
        {"too_wide", with(10, 8192)},
        {"too_tall", with(11, 0x80000000u)},
        {"no_width", with(10, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".d3dtx";
        WritePlain(name.c_str(), c.body);
        D3DTexture* r = Read(dir.Path(name));
        // Null and not a partly filled object: a caller never sees the members that were read
        // before the damage.
        EXPECT_EQ(r, nullptr);
        if (r) Delete(r);
    }
    // Bytes that are no image leave level 0 as made.
    std::string garbage = good.bytes;
    // The stored length stays right, so the body passes as complete and the failure is left to the
    // image decoder.
    std::memset(&garbage[good.Field(18) + 4], 0x5A, good.U(18));
    WritePlain("garbage.d3dtx", garbage);
    D3DTexture* r = Read(dir.Path("garbage.d3dtx"));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->mbHasTextureData);
    EXPECT_EQ(r->mWidth, 8u);
    Delete(r);
    // A format number the device lacks: D3DX's substitute is made and recorded.
    WritePlain("format.d3dtx", with(9, 12345));
    r = Read(dir.Path("format.d3dtx"));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->mbHasTextureData);
    // The member must name the format the device texture really has and not the number from the
    // file, because later code works out texel sizes from it.
    EXPECT_EQ(r->mD3DFormat, D3DFMT_X8R8G8B8);
    Delete(r);
}

// A large mip-mapped texture is only reported; it is written as any other.
TEST_F(TextureFile, LargeMipMappedTexturesAreReported) {
    struct Case {
        uint32_t w, h;
        bool mipmapped, reported;
    };
    // The three cases fix the bound: 1024 x 1024 texels with mipmaps are reported, one row less is
    // not, and without mipmaps the size does not matter.
    for (const Case& c : {Case{1024, 1024, true, true}, Case{1024, 1023, true, false}, Case{1024, 1024, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.mipmapped ? " mip" : ""));
        D3DTexture t;
        t.CreateWithFormat(c.w, c.h, D3DFMT_DXT1);
        // CreateWithFormat makes a single level, so the flag alone decides about the report.
        t.mbIsMipMapped = c.mipmapped;
        t.mName = "big.d3dtx";
        Reports().clear();
        const Body b = Parse(FileOf(t, "big.d3dtx"));
        size_t reports = 0;
        // Counts reports without a channel that name the texture; a report on another channel is
        // left out even if it names it.
        for (const TextureReport& r : Reports()) reports += r.channel.empty() && r.text.find("big.d3dtx") != std::string::npos;
        EXPECT_EQ(reports, c.reported ? 1u : 0u);
        EXPECT_EQ(b.U(10), c.w);
        // DXT1 takes half a byte per texel and the header adds to that, so anything smaller would
        // mean the image was cut.
        EXPECT_GT(b.U(18), c.w * c.h / 2);
    }
}

TEST_F(TextureFile, SaveOfATextureWithoutItsImageFails) {
    D3DTexture t;
    t.mbHasTextureData = true;  // says it has data, holds none
    MetaStream out;
    ASSERT_TRUE(out.Open(dir.Path("none.d3dtx"), MetaStream::eMode_Write));
    // With no device texture behind the flag there is nothing to store, and the stream must be
    // marked as failed instead of holding a body that promises an image.
    PerformSerialize(&t, GetMetaClassDescription<D3DTexture>(), out);
    EXPECT_TRUE(out.HasFailed());
    EXPECT_FALSE(out.Close());
    // A failed write leaves no file, so a broken texture cannot be picked up later.
    EXPECT_FALSE(std::filesystem::exists(dir.Native("none.d3dtx")));
}

TEST_F(TextureFile, DerivedTexturesAreMadeAgainAfterLoading) {
    D3DTexture t;
    Make(t, 16, 16, D3DFMT_A8R8G8B8, d3dxtest::Pattern(16, 16, false));
    // The requests set the two flags, and these together with the brightness are what the file
    // carries; the derived texels are not stored.
    ASSERT_NE(t.GetBumpMap(), nullptr);
    ASSERT_NE(t.GetDetailMap(0.5f), nullptr);
    EXPECT_TRUE(t.mbUsedAsBumpmap);
    EXPECT_TRUE(t.mbUsedAsDetailMap);
    Write(t, dir.Path("derived.d3dtx"));
    D3DTexture* r = Read(dir.Path("derived.d3dtx"));
    ASSERT_NE(r, nullptr);
    // The member is read directly, because GetBumpMap would make the map on request and so hide
    // that loading had not done it.
    EXPECT_NE(r->mpBumpMap, nullptr);
    // The map is filed under 0.5, the stored mDetailMapBrightness.
    ASSERT_NE(r->mDetailMaps.Find(0.5f), nullptr);
    EXPECT_EQ(Level(**r->mDetailMaps.Find(0.5f)), Level(**t.mDetailMaps.Find(0.5f)));
    Delete(r);
}

// Copies hold their own reference: an array that grows by copying keeps every
// device texture alive, and only the last release destroys it.
TEST_F(TextureFile, CopiesInAGrowingArrayKeepTheDeviceTexture) {
    {
        D3DTexture original;
        Make(original, 8, 8, D3DFMT_A8R8G8B8, d3dxtest::Pattern(8, 8, false));
        original.mName = "page.d3dtx";
        ASSERT_NE(original.GetBumpMap(), nullptr);
        DCArray<D3DTexture> pages;
        // Twenty pushes make the array move its elements to larger storage on the way, copying and
        // destroying them each time.
        for (int i = 0; i < 20; ++i) pages.Push(original);
        for (const D3DTexture& page : pages) {
            EXPECT_EQ(page.mpD3DTexture, original.mpD3DTexture);
            EXPECT_EQ(page.mpBumpMap, nullptr);  // derived again on request
            EXPECT_TRUE(page.mbUsedAsBumpmap);
        }
        // One for the original and one for each of the 20 pages. A higher count would mean that
        // copies dropped while growing kept their reference.
        EXPECT_EQ(Refs(original.mpD3DTexture), 21u);
        EXPECT_EQ(Level(pages[19]), Level(original));
        D3DTexture assigned;
        assigned = pages[3];
        EXPECT_EQ(Refs(original.mpD3DTexture), 22u);
        // All 22 references are still held here, so a destruction reported earlier is not what
        // gets counted below; the releases happen at the closing brace.
        Reports().clear();
    }
    size_t destroyed = 0;
    for (const TextureReport& r : Reports()) destroyed += r.channel == "Render" && r.text.find("page.d3dtx") != std::string::npos;
    // More than one would mean the texture was destroyed again for a copy, none that a reference
    // was leaked.
    EXPECT_EQ(destroyed, 1u);
}

TEST_F(TextureFile, ReleaseKeepsNamesFlagsAndSamplingChoices) {
    D3DTexture t;
    Make(t, 8, 8, D3DFMT_A8R8G8B8, d3dxtest::Pattern(8, 8, false));
    t.mImportName = "a.tga";
    t.mbEncrypted = true;
    t.mbIsWrapV = false;
    t.mbAlphaHDR = true;
    t.ReleaseResources();
    EXPECT_EQ(t.mImportName, String("a.tga"));
    EXPECT_TRUE(t.mbEncrypted);
    EXPECT_FALSE(t.mbIsWrapV);
    // Unlike the other choices this flag describes the texels and goes with them; if it stayed
    // set, PrepareAlphaHDR would skip the next image.
    EXPECT_FALSE(t.mbAlphaHDR);
    EXPECT_FALSE(t.mbHasTextureData);
    EXPECT_EQ(t.mWidth, 0u);
    EXPECT_EQ(t.mD3DFormat, D3DFMT_UNKNOWN);
    // A .tif source loads nothing and succeeds.
    EXPECT_TRUE(t.Import("picture.TIF", true, true));
    // The extension is recognised in capitals too. Success therefore does not promise an image,
    // and a caller has to look at mpD3DTexture.
    EXPECT_EQ(t.mpD3DTexture, nullptr);
    EXPECT_FALSE(t.Import(nullptr, true, true));
}

}  // namespace

#include "anim/KeyframedValue.h"
#include "chore/ChoreResource.h"

namespace {

TEST(TextureChore, AddsItsSevenAnimatedValuesOnce) {
    ChoreResource chore;
    D3DTexture water;
    water.mName = "water.d3dtx";
    MetaClassDescription* description = GetMetaClassDescription<D3DTexture>();
    // The second round must find the values already there; the count of seven below would
    // otherwise be fourteen.
    for (int i = 0; i < 2; ++i)
        PerformMetaOperation(&water, description, nullptr, eMetaOpAddToChore, nullptr, &chore);
    Animation& a = chore.mControlAnimation;
    ASSERT_EQ(a.mValues.GetSize(), 7);
    struct Float {
        const char* word;
        float minimum, maximum, key;
    };
    // The range is followed by the value of the first key, which leaves the texture unchanged: no
    // movement, scale 1, no rotation. The order is that of the values in the animation.
    const Float floats[] = {{"Move U", -1, 1, 0}, {"Move V", -1, 1, 0}, {"Scale U", 0, 2, 1}, {"Scale V", 0, 2, 1},
                            {"Rotate", -180, 180, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(floats[i].word);
        // The cast also checks the value's type, as the array holds the values by their common
        // base.
        auto* value = dynamic_cast<KeyframedValue<float>*>(a.mValues[i].Get());
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->mName, String("water.d3dtx:") + floats[i].word);
        // Tests the one bit and allows others beside it; the two values further down must have
        // exactly 0x40.
        EXPECT_EQ(value->mFlags & 0x40, 0x40);
        EXPECT_EQ(value->mMinVal, floats[i].minimum);
        EXPECT_EQ(value->mMaxVal, floats[i].maximum);
        ASSERT_EQ(value->mSamples.GetSize(), 1);
        EXPECT_EQ(value->mSamples[0].mTime, 0.0f);
        EXPECT_EQ(value->mSamples[0].mValue, floats[i].key);
        EXPECT_EQ(value->mSamples[0].mTangentMode, KeyframedValueInterface::eTangentKnot);
    }
    auto* override = dynamic_cast<KeyframedValue<String>*>(a.mValues[5].Get());
    ASSERT_NE(override, nullptr);
    EXPECT_EQ(override->mName, String("water.d3dtx:Override"));
    EXPECT_EQ(override->mFlags, 0x40);
    // Unlike the floats it starts without a key.
    EXPECT_EQ(override->mSamples.GetSize(), 0);
    auto* visible = dynamic_cast<KeyframedValue<bool>*>(a.mValues[6].Get());
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->mName, String("water.d3dtx:Visible"));
    EXPECT_EQ(visible->mFlags, 0x40);

    float length = 0.0f;
    PerformMetaOperation(&water, description, nullptr, eMetaOpGetLength, nullptr, &length);
    // A texture has no duration of its own, and -1 is how it answers.
    EXPECT_EQ(length, -1.0f);
    water.mImportName = "src.tga";
    // Preparing for the archive empties the source path and turns the cipher on, so both change in
    // the object itself and not just in what is written.
    PerformMetaOperation(&water, description, nullptr, eMetaOpPrepareToArchive, nullptr, nullptr);
    EXPECT_TRUE(water.mImportName.empty());
    EXPECT_TRUE(water.mbEncrypted);
}

TEST(TextureClass, DescriptionNamesItsFileAndMembersInOrder) {
    MetaClassDescription* d = GetMetaClassDescription<D3DTexture>();
    EXPECT_STREQ(d->mpExtension, "d3dtx");
    EXPECT_STREQ(d->mpDescription, "D3D Texture File");
    std::vector<std::string> names;
    MetaMemberDescription* format = nullptr;
    // The order of this list is the order of the fields in the file, so moving a member changes
    // the format. mNumMipLevels is the eighth, which is where the numbers used by Body::Field come
    // from.
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember) {
        names.push_back(m->mpName);
        // The format is the one member with a flag, 0x40, and the one whose enumeration values are
        // examined below.
        EXPECT_EQ(m->mFlags, std::string(m->mpName) == "mD3DFormat" ? 0x40u : 0u) << m->mpName;
        if (names.back() == "mD3DFormat") format = m;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mName", "mImportName", "mbHasTextureData", "mbIsMipMapped",
                                               "mbIsWrapU", "mbIsWrapV", "mbIsFiltered", "mNumMipLevels", "mD3DFormat",
                                               "mWidth", "mHeight", "mType", "mbAlphaHDR", "mbEncrypted",
                                               "mbUsedAsBumpmap", "mbUsedAsDetailMap", "mDetailMapBrightness"}));
    ASSERT_NE(format, nullptr);
    // An enumeration kept in an int, declared as the unsigned int it is.
    EXPECT_STREQ(format->mpDeclaredType->name(), "unsigned int");
    // The name written to files and the description used for the value differ: the first is
    // unsigned int, the second that of int. Both are needed for files to stay readable.
    EXPECT_EQ(format->GetTypeDescription(), GetMetaClassDescription<int>());
    // The device's 41 formats, each at its own value.
    size_t count = 0;
    // Checked by number and by name, so a name attached to the wrong value is caught and not just
    // a missing one.
    for (MetaEnumValue* v = format->mpEnumValues; v; v = v->mpNext) {
        const D3DFormatInfo* info = D3DFormatInfoOf(D3DFORMAT(v->mValue));
        ASSERT_NE(info, nullptr) << v->mpName;
        EXPECT_STREQ(info->name, v->mpName);
        ++count;
    }
    EXPECT_EQ(count, 41u);
    // A new texture.
    D3DTexture t;
    EXPECT_TRUE(t.mbIsMipMapped && t.mbIsFiltered && t.mbIsWrapU && t.mbIsWrapV);
    EXPECT_FALSE(t.mbHasTextureData || t.mbEncrypted || t.mbUsedAsBumpmap || t.mbAlphaHDR);
    EXPECT_EQ(t.mNumMipLevels + t.mWidth + t.mHeight + uint32_t(t.mType), 0u);
}

}  // namespace
