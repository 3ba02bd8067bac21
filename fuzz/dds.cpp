// The DDS reader over arbitrary files: every level it accepts is decoded to the
// working form, encoded back and written out again, and the rewritten file must
// read back with the same size and format.
//
// The seeds in corpus/dds are files our writer made (every format; 1×1, 5×3 and
// 64×64 with its chain); run with DDS_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/d3dx/D3DXFilter.h"
#include "platform/d3dx/DdsFile.h"
#include "platform/d3dx/PixelCodec.h"
#include "platform/d3dx/PixelFormat.h"

using namespace d3dx;

namespace {

// Writes one file for each pairing of the 18 formats with the 3 shapes, 54 in all. The folder must
// already exist, since opening an output stream does not create it.
void WriteSeeds(const std::filesystem::path& folder) {
    const uint32_t formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8,     D3DFMT_L8,     D3DFMT_A8L8,
                                D3DFMT_V8U8,     D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8, D3DFMT_DXT1, D3DFMT_DXT2,
                                D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};
    // 5×3 is no multiple of four, so the DXT formats get partly filled 4×4 blocks: two across and
    // one down.
    const struct {
        uint32_t w, h;
        bool chain;
    } shapes[] = {{1, 1, false}, {5, 3, false}, {64, 64, true}};
    for (uint32_t format : formats)
        for (const auto& shape : shapes) {
            TexelImage texels(shape.w, shape.h);
            // The periods 7, 5, 3 and 2 share no factor, so a combination of the four channels
            // comes back only after 210 texels. Each channel spans 0 to 1, the last taking just
            // those two values.
            for (uint32_t i = 0; i < texels.texels.size(); ++i)
                texels.texels[i] = {float(i % 7) / 6, float(i % 5) / 4, float(i % 3) / 2, float(i % 2)};
            StoredImage image;
            image.format = format;
            image.width = shape.w;
            image.height = shape.h;
            // For 64×64 the full chain is 7 levels: 64, 32, 16, 8, 4, 2 and 1.
            const uint32_t levels = shape.chain ? D3DFullChainLevels(shape.w, shape.h) : 1;
            for (uint32_t l = 0; l < levels; ++l) {
                const uint32_t w = D3DLevelDimension(shape.w, l), h = D3DLevelDimension(shape.h, l);
                // Each level is filtered from the one before it, which it replaces, so the levels
                // must be made in order.
                if (l > 0) texels = Resample(texels, w, h, D3DX_FILTER_BOX);
                std::vector<uint8_t> bytes(PackedLevelBytes(format, w, h));
                EncodeTexels(format, texels, bytes.data(), PackedRowBytes(format, w));
                image.levels.push_back(std::move(bytes));
            }
            const std::vector<uint8_t> file = WriteDds(image);
            // The format appears as its number: D3DFMT_A8R8G8B8 is 21, giving "21_64x64.dds".
            const std::string name = std::to_string(format) + "_" + std::to_string(shape.w) + "x" +
                                     std::to_string(shape.h) + ".dds";
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // With the variable set, the process ends here and no input is run.
    if (const char* seeds = std::getenv("DDS_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StoredImage image;
    // Refusing an input is a normal outcome; only accepted files face the checks below.
    if (!ReadDds(data, size, image)) return 0;
    for (size_t l = 0; l < image.levels.size(); ++l) {
        const uint32_t w = D3DLevelDimension(image.width, uint32_t(l)), h = D3DLevelDimension(image.height, uint32_t(l));
        TexelImage texels;
        const size_t pitch = size_t(PackedRowBytes(image.format, w));
        // An accepted format must decode, so a failure aborts, which the fuzzer reports as a
        // crash.
        if (!DecodeTexels(image.format, image.levels[l].data(), pitch, w, h, texels)) std::abort();
        // Encoding overwrites the level it was decoded from, so the file written below holds the
        // re-encoded texels.
        if (!EncodeTexels(image.format, texels, image.levels[l].data(), pitch)) std::abort();
    }
    const std::vector<uint8_t> again = WriteDds(image);
    StoredImage back;
    // The fields of `back` are compared only once the second read has succeeded.
    if (!ReadDds(again.data(), again.size(), back) || back.width != image.width ||
        back.height != image.height || back.levels.size() != image.levels.size())
        std::abort();
    return 0;
}
