#include "platform/d3dx/ImageFile.h"
#include "platform/d3dx/PixelCodec.h"
#include "platform/d3dx/PixelFormat.h"

#include <gtest/gtest.h>
#include <atomic>
#include <stb_image.h>
#include <stb_image_write.h>

#include "D3DXTestSupport.h"

using namespace d3dx;

namespace {

std::vector<uint8_t> Png(int w, int h, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    auto sink = [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(context);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    stbi_write_png_to_func(sink, &out, w, h, channels, pixels.data(), w * channels);
    return out;
}

extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));

// The largest single allocation since the last Reset, where the sanitizers' hooks exist.
struct LargestAllocation {
    static inline std::atomic<size_t> bytes{0};
    static bool Watch() {
        static const bool watching = __sanitizer_install_malloc_and_free_hooks &&
                                     __sanitizer_install_malloc_and_free_hooks(&Seen, &Freed) != 0;
        bytes = 0;
        return watching;
    }
    static void Freed(const volatile void*) {}
    static void Seen(const volatile void*, size_t size) {
        size_t was = bytes.load();
        while (size > was && !bytes.compare_exchange_weak(was, size)) {
        }
    }
};

void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

} // namespace

// The format follows the file's channels: 1 L8, 2 A8L8, 3 X8R8G8B8, 4 A8R8G8B8,
// and the texels are the file's.
TEST(ImageFile, ImportKeepsSizeAndChannels) {
    const struct {
        int channels;
        uint32_t format;
    } cases[] = {{1, D3DFMT_L8}, {2, D3DFMT_A8L8}, {3, D3DFMT_X8R8G8B8}, {4, D3DFMT_A8R8G8B8}};
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels(5 * 3 * c.channels);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 17 + 3);
        StoredImage image;
        uint32_t kind = 99;
        const std::vector<uint8_t> png = Png(5, 3, c.channels, pixels);
        ASSERT_TRUE(DecodeImageFile(png.data(), png.size(), image, &kind));
        EXPECT_EQ(kind, kIffPng);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.width, 5u);
        EXPECT_EQ(image.height, 3u);
        TexelImage texels;
        ASSERT_TRUE(DecodeTexels(image.format, image.levels[0].data(), PackedRowBytes(image.format, 5), 5, 3, texels));
        const Texel& t = texels.At(4, 2); // pixel 14
        const uint8_t* p = pixels.data() + 14 * c.channels;
        EXPECT_EQ(d3dxtest::Byte(t.r), p[0]);
        if (c.channels >= 3) {
            EXPECT_EQ(d3dxtest::Byte(t.b), p[2]);
        }
        if (c.channels % 2 == 0) {
            EXPECT_EQ(d3dxtest::Byte(t.a), p[c.channels - 1]);
        } else {
            EXPECT_EQ(t.a, 1.0f);
        }
    }
}

TEST(ImageFile, RefusesWhatItCannotRead) {
    StoredImage image;
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(DecodeImageFile(junk, sizeof junk, image));
    EXPECT_FALSE(DecodeImageFile(junk, 0, image));
    std::vector<uint8_t> png = Png(4, 4, 3, std::vector<uint8_t>(48, 9));
    png.resize(png.size() / 2);
    EXPECT_FALSE(DecodeImageFile(png.data(), png.size(), image));
    // Too wide for a texture: refused from the header alone.
    std::vector<uint8_t> wide = Png(kImageFileMaxSide + 1, 1, 1, std::vector<uint8_t>(kImageFileMaxSide + 1, 0));
    EXPECT_FALSE(DecodeImageFile(wide.data(), wide.size(), image));
}

// The reader pads a short BMP or TGA with zeros: a file that holds fewer texels
// than its header claims is refused, whole files of every layout are not.
TEST(ImageFile, RefusesABmpOrTgaShorterThanItsTexels) {
    const TexelImage image = d3dxtest::Pattern(64, 32, true);
    std::vector<uint8_t> rle; // stb's writer runs its TGA lengths
    stbi_write_tga_to_func(
        [](void* context, void* data, int size) {
            auto* o = static_cast<std::vector<uint8_t>*>(context);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &rle, 64, 32, 4, std::vector<uint8_t>(64 * 32 * 4, 7).data());
    ASSERT_EQ(rle[2], 10) << "run-length";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t cutTo; // a length too short for the texels
    } cases[] = {
        {"bmp", WriteBmp(image), 54 + 64 * 3 * 31},
        {"tga", WriteTga(image, false), 18 + 64 * 32 * 3 - 1},
        {"tga with alpha", WriteTga(image, true), 18 + 64 * 4},
        {"run-length tga", rle, 18 + 16 * 5 - 1},
        // Cut inside the header: what is missing would be read as zeros.
        {"tga without the header's last byte", WriteTga(image, false), 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredImage decoded;
        ASSERT_TRUE(DecodeImageFile(c.bytes.data(), c.bytes.size(), decoded));
        EXPECT_EQ(decoded.width, 64u);
        ASSERT_LT(c.cutTo, c.bytes.size());
        EXPECT_FALSE(DecodeImageFile(c.bytes.data(), c.cutTo, decoded));
    }
}

// Row order and alpha: a small image whose every texel differs.
TEST(ImageFile, WritersKeepRowOrderAndTgaAlpha) {
    const TexelImage image = d3dxtest::Pattern(5, 3, true);
    for (bool tga : {false, true}) {
        const std::vector<uint8_t> bytes = tga ? WriteTga(image, true) : WriteBmp(image);
        StoredImage back;
        ASSERT_TRUE(DecodeImageFile(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back.format, tga ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
        TexelImage texels;
        ASSERT_TRUE(DecodeTexels(back.format, back.levels[0].data(), 20, 5, 3, texels));
        for (size_t i = 0; i < texels.texels.size(); ++i) {
            EXPECT_EQ(d3dxtest::Byte(texels.texels[i].r), d3dxtest::Byte(image.texels[i].r)) << i;
            EXPECT_EQ(d3dxtest::Byte(texels.texels[i].a), tga ? d3dxtest::Byte(image.texels[i].a) : 255);
        }
    }
}

// A file whose data ends early is refused at once, not decoded with zeros for what is
// missing: a TGA one byte short of its header that claims 1847 x 2141 texels (run-length,
// 24 bits), a JPG cut short (with its end marker put back, or not).
TEST(ImageFile, RefusesAFileWhoseDataEndsEarly) {
    const std::vector<uint8_t> jpg = WriteJpg(d3dxtest::Pattern(64, 64, false));
    StoredImage image;
    ASSERT_TRUE(DecodeImageFile(jpg.data(), jpg.size(), image));
    std::vector<uint8_t> cutJpg(jpg.begin(), jpg.begin() + std::ptrdiff_t(jpg.size() / 2));
    std::vector<uint8_t> cutJpgEnded = cutJpg;
    cutJpgEnded.insert(cutJpgEnded.end(), {0xFF, 0xD9});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"17-byte tga", {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x37, 0x07, 0x5D, 0x08, 24}},
        {"jpg cut short", cutJpg},
        {"jpg cut short, its end marker put back", cutJpgEnded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeImageFile(c.bytes.data(), c.bytes.size(), image));
    }
}

// Only the four kinds of the image file type are read: stb would read more. One red
// texel in each of those kinds (stb's PIC too is refused by its first bytes).
TEST(ImageFile, RefusesKindsOtherThanBmpTgaPngAndJpg) {
    using namespace std::string_literals;
    const struct {
        const char* kind;
        std::string bytes;
    } cases[] = {
        {"gif", "GIF89a\x01\0\x01\0\xf0\0\0\xff\0\0\0\0\0!\xf9\x04\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02" "D\x01\0;"s},
        {"psd", "8BPS\0\x01\0\0\0\0\0\0\0\x03\0\0\0\x01\0\0\0\x01\0\x08\0\x03"s + std::string(14, '\0') + "\xff\0\0"s},
        {"ppm", "P6\n1 1\n255\n\xff\0\0"s},
        {"pgm", "P5\n1 1\n255\n\x80"s},
        {"hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\x80\0\0\x81"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        int w = 0, h = 0, channels = 0;
        stbi_uc* read = stbi_load_from_memory(data, int(c.bytes.size()), &w, &h, &channels, 4);
        ASSERT_NE(read, nullptr) << "stb reads it";
        stbi_image_free(read);
        StoredImage image;
        EXPECT_FALSE(DecodeImageFile(data, c.bytes.size(), image));
    }
}

// A PNG whose chunks do not lie whole inside the file is refused before any is read:
// the reader grows its store to what a data chunk claims, so 88 bytes claiming a chunk
// of 1.5 GB made it ask for 2 GB. Bytes after the end chunk are no chunk. One that lacks
// only its end chunk, or part of it, holds all its picture and is read.
TEST(ImageFile, RefusesAPngWhoseChunkClaimsMoreThanTheFileHolds) {
    const std::vector<uint8_t> png = Png(5, 2, 1, std::vector<uint8_t>(10, 200));
    // stb writes the header chunk (13 bytes) and one data chunk after the signature.
    constexpr size_t kDataChunk = 8 + 12 + 13;
    ASSERT_EQ(std::string(png.begin() + kDataChunk + 4, png.begin() + kDataChunk + 8), "IDAT");
    const auto withDataLength = [&](uint32_t length) {
        std::vector<uint8_t> bytes = png;
        PutBigEndian(bytes, kDataChunk, length);
        return bytes;
    };
    const auto withoutLast = [](std::vector<uint8_t> bytes, size_t count) {
        bytes.resize(bytes.size() - count);
        return bytes;
    };
    // Its data in two chunks (their check sums left as zeros, which the reader skips), the
    // second left out or not, and nothing after them: whole chunks either way.
    const auto splitData = [&](bool both) {
        const size_t length = size_t(png[kDataChunk + 2]) << 8 | png[kDataChunk + 3];
        const auto data = png.begin() + long(kDataChunk) + 8;
        std::vector<uint8_t> bytes(png.begin(), data - 8);
        for (const auto& [from, count] : {std::pair{size_t(0), length / 2}, std::pair{length / 2, length - length / 2}}) {
            if (from && !both) break;
            bytes.insert(bytes.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
            PutBigEndian(bytes, bytes.size() - 8, uint32_t(count));
            bytes.insert(bytes.end(), data + long(from), data + long(from + count));
            bytes.insert(bytes.end(), 4, 0);
        }
        return bytes;
    };
    std::vector<uint8_t> trailing = png;
    trailing.insert(trailing.end(), {0, 0, 0, 9, 'J', 'U', 'N', 'K'});
    const uint32_t dataLength = uint32_t(png[kDataChunk]) << 24 | uint32_t(png[kDataChunk + 1]) << 16 |
                                uint32_t(png[kDataChunk + 2]) << 8 | png[kDataChunk + 3];
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;
    } cases[] = {
        {"whole", png, true},
        {"bytes after the end chunk", trailing, true},
        {"a data chunk claiming 1.5 GB", withDataLength(0x60000000u), false},
        {"a data chunk claiming 2^32 - 1 bytes", withDataLength(0xFFFFFFFFu), false},
        {"a data chunk one byte longer than what follows it", withDataLength(uint32_t(png.size() - kDataChunk - 12 + 1)), false},
        {"no end chunk", withoutLast(png, 12), true},
        {"cut inside its end chunk", withoutLast(png, 5), true},
        {"no end chunk and a data chunk claiming 1.5 GB", withoutLast(withDataLength(0x60000000u), 12), false},
        {"no data chunk", std::vector<uint8_t>(png.begin(), png.begin() + kDataChunk), false},
        {"its data in two chunks and no end chunk", splitData(true), true},
        {"the first of those two chunks alone", splitData(false), false},
        {"cut inside its signature", std::vector<uint8_t>(png.begin(), png.begin() + 6), false},
    };
    ASSERT_LT(dataLength, 100u);
    StoredImage whole;
    ASSERT_TRUE(DecodeImageFile(png.data(), png.size(), whole));
    const bool watching = LargestAllocation::Watch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LargestAllocation::Watch();
        StoredImage image;
        EXPECT_EQ(DecodeImageFile(c.bytes.data(), c.bytes.size(), image), c.read);
        if (watching) EXPECT_LT(LargestAllocation::bytes.load(), size_t(1) << 20);
        if (c.read && !image.levels.empty()) EXPECT_EQ(image.levels[0], whole.levels[0]) << "the whole picture";
    }
}
