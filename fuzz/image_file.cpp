// The image-file reader (stb: BMP, TGA, PNG; libjpeg-turbo: JPG) over arbitrary files: what it
// accepts is decoded to the working form and written as BMP and TGA, which must
// read back at the same size.
//
// The seeds in corpus/image_file are files our writers made (PNG by stb's); run
// with IMAGE_FILE_WRITE_SEEDS=<folder> to write them again. crashes/image_file keeps
// files whose headers claim far more texels than they hold: two TGA files of a few
// bytes (3,855 x 3,855 and 2,053 x 2,056), one of 17 bytes, a byte short of its own
// header (1,847 x 2,141), and an 822-byte JPG of 4,096 x 4,096 whose data ends at
// once. They must be refused at once, not decoded as zeros (up to a minute each). And
// an 88-byte PNG whose second image-data chunk claims 1.5 GB: refused before its reader
// asks for 2 GB, past the fuzzer's default memory limit. A PNG that ends in its end
// chunk must read as the same picture with that chunk, or its check sum, cut off;
// 5x3_3_no_end.png has none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <stb_image_write.h>

#include "platform/d3dx/ImageFile.h"
#include "platform/d3dx/PixelCodec.h"
#include "platform/d3dx/PixelFormat.h"

using namespace d3dx;

namespace {

void Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteSeeds(const std::filesystem::path& folder) {
    for (auto [w, h] : {std::pair{1u, 1u}, {5u, 3u}, {17u, 9u}}) {
        TexelImage image(w, h);
        for (uint32_t i = 0; i < image.texels.size(); ++i)
            image.texels[i] = {float(i % 7) / 6, float(i % 5) / 4, float(i % 3) / 2, float(i % 4) / 3};
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        Save(folder / (size + ".bmp"), WriteBmp(image));
        Save(folder / (size + ".tga"), WriteTga(image, false));
        Save(folder / (size + "_alpha.tga"), WriteTga(image, true));
        Save(folder / (size + ".jpg"), WriteJpg(image));
        for (int channels = 1; channels <= 4; ++channels) {
            std::vector<uint8_t> pixels(size_t(w) * h * channels);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 29);
            std::vector<uint8_t> png;
            auto sink = [](void* context, void* data, int n) {
                auto* o = static_cast<std::vector<uint8_t>*>(context);
                o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
            };
            stbi_write_png_to_func(sink, &png, int(w), int(h), channels, pixels.data(), int(w) * channels);
            Save(folder / (size + "_" + std::to_string(channels) + ".png"), png);
            // One cut before its end chunk, as a writer stopped short leaves it.
            if (w == 5 && channels == 3) Save(folder / (size + "_3_no_end.png"), {png.begin(), png.end() - 12});
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("IMAGE_FILE_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StoredImage image;
    if (!DecodeImageFile(data, size, image)) return 0;
    TexelImage texels;
    if (!DecodeTexels(image.format, image.levels[0].data(), size_t(PackedRowBytes(image.format, image.width)),
                      image.width, image.height, texels))
        std::abort();
    for (const std::vector<uint8_t>& bytes : {WriteBmp(texels), WriteTga(texels, true)}) {
        StoredImage back;
        if (!DecodeImageFile(bytes.data(), bytes.size(), back) || back.width != image.width ||
            back.height != image.height)
            std::abort();
    }
    // A PNG that ends in its end chunk holds all its data before it: cut off that chunk,
    // or only its check sum, it reads as the same picture.
    static constexpr uint8_t kPngEnd[8] = {0, 0, 0, 0, 'I', 'E', 'N', 'D'};
    if (size >= 20 && std::memcmp(data, "\x89PNG", 4) == 0 && std::memcmp(data + size - 12, kPngEnd, 8) == 0)
        for (const size_t cut : {size_t(12), size_t(4)}) {
            StoredImage shorter;
            if (!DecodeImageFile(data, size - cut, shorter) || shorter.width != image.width ||
                shorter.height != image.height || shorter.levels[0] != image.levels[0])
                std::abort();
        }
    return 0;
}
