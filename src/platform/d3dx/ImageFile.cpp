#include "platform/d3dx/ImageFile.h"

#include <climits>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/d3dx/PixelCodec.h"
#include "platform/d3dx/PixelFormat.h"

namespace d3dx {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Each texel as blue, green, red, alpha bytes, rows top first.
std::vector<uint8_t> ToBgra(const TexelImage& image) {
    std::vector<uint8_t> bgra(size_t(image.width) * image.height * 4);
    EncodeTexels(D3DFMT_A8R8G8B8, image, bgra.data(), size_t(image.width) * 4);
    return bgra;
}

uint32_t SniffKind(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return kIffBmp;
    if (size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return kIffPng;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return kIffJpg;
    return kIffTga;
}

uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

// The fewest bytes a BMP or TGA file of that size can hold its texels in; 0 for
// other files (their decoders fail on a short file themselves). The reader pads
// a short file with zeros rather than failing, so without this a few bytes that
// claim thousands of texels on a side decode as a picture of that size.
uint64_t LeastBytesFor(const uint8_t* data, size_t size, uint32_t w, uint32_t h) {
    const uint64_t texels = uint64_t(w) * h;
    if (size >= 30 && data[0] == 'B' && data[1] == 'M') {
        // Uncompressed rows (plain or bit fields), each padded to 4 bytes, after
        // the file header and the info header.
        const uint32_t headerSize = Get32(data + 14);
        const uint32_t bits = headerSize == 12 ? Get16(data + 24) : Get16(data + 28);
        const uint32_t compression = headerSize == 12 || size < 34 ? 0 : Get32(data + 30);
        if (compression != 0 && compression != 3) return 0;
        return 14 + uint64_t(headerSize) + (uint64_t(w) * bits + 31) / 32 * 4 * h;
    }
    // TGA, as its reader recognises it: a colour-map flag of 0 or 1, which no
    // other format the reader knows has in its second byte.
    if (size < 18 || data[1] > 1) return 0;
    const uint32_t type = data[2];
    const uint64_t texelBytes = (uint64_t(data[16]) + 7) / 8;
    const uint64_t header = 18 + uint64_t(data[0]);
    if (type == 1 || type == 2 || type == 3) return header + texels * texelBytes;
    // Run-length packets: one count byte and at least one texel for up to 128.
    if (type == 9 || type == 10 || type == 11) return header + (texels + 127) / 128 * (1 + texelBytes);
    return 0;
}

} // namespace

bool DecodeImageFile(const uint8_t* data, size_t size, StoredImage& out, uint32_t* kind) {
    if (size == 0 || size > size_t(INT_MAX)) return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || uint32_t(w) > kImageFileMaxSide || uint32_t(h) > kImageFileMaxSide ||
        channels < 1 || channels > 4 || LeastBytesFor(data, size, uint32_t(w), uint32_t(h)) > size)
        return false;
    int gotW = 0, gotH = 0, gotChannels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &gotW, &gotH, &gotChannels, 4);
    if (!pixels) return false;
    if (gotW != w || gotH != h) {
        stbi_image_free(pixels);
        return false;
    }
    static constexpr uint32_t kFormats[] = {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    StoredImage image;
    image.format = kFormats[channels - 1];
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    const size_t count = size_t(w) * size_t(h);
    std::vector<uint8_t> level;
    FormatLayout layout;
    GetFormatLayout(image.format, layout);
    level.resize(count * layout.bytes);
    for (size_t i = 0; i < count; ++i) {
        const stbi_uc* p = pixels + 4 * i;
        uint8_t* q = level.data() + i * layout.bytes;
        switch (channels) {
        case 1: q[0] = p[0]; break;
        case 2: q[0] = p[0], q[1] = p[3]; break;
        default: q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = channels == 4 ? p[3] : 0xFF; break;
        }
    }
    stbi_image_free(pixels);
    image.levels.push_back(std::move(level));
    out = std::move(image);
    if (kind) *kind = SniffKind(data, size);
    return true;
}

std::vector<uint8_t> WriteBmp(const TexelImage& image) {
    const std::vector<uint8_t> bgra = ToBgra(image);
    const uint32_t rowBytes = (image.width * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * image.height;
    std::vector<uint8_t> out;
    out.reserve(54 + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pixelBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, image.width);
    Put32(out, image.height); // positive: rows stored bottom first
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, pixelBytes);
    Put32(out, 2835); // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (uint32_t y = image.height; y-- > 0;) {
        const uint8_t* row = bgra.data() + size_t(y) * image.width * 4;
        for (uint32_t x = 0; x < image.width; ++x) out.insert(out.end(), row + 4 * x, row + 4 * x + 3);
        out.resize(out.size() + (rowBytes - image.width * 3), 0);
    }
    return out;
}

std::vector<uint8_t> WriteTga(const TexelImage& image, bool alpha) {
    if (image.width > 0xFFFF || image.height > 0xFFFF) return {};
    const std::vector<uint8_t> bgra = ToBgra(image);
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0};
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, image.width);
    Put16(out, image.height);
    out.push_back(alpha ? 32 : 24);
    out.push_back(uint8_t((alpha ? 8 : 0) | 0x20)); // alpha bits; top-left origin
    const size_t step = alpha ? 4 : 3;
    out.reserve(out.size() + size_t(image.width) * image.height * step);
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i)
        out.insert(out.end(), bgra.data() + 4 * i, bgra.data() + 4 * i + step);
    return out;
}

std::vector<uint8_t> WriteJpg(const TexelImage& image) {
    const std::vector<uint8_t> bgra = ToBgra(image);
    std::vector<uint8_t> rgb(size_t(image.width) * image.height * 3);
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
        rgb[3 * i] = bgra[4 * i + 2];
        rgb[3 * i + 1] = bgra[4 * i + 1];
        rgb[3 * i + 2] = bgra[4 * i];
    }
    std::vector<uint8_t> out;
    auto sink = [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(context);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (!stbi_write_jpg_to_func(sink, &out, int(image.width), int(image.height), 3, rgb.data(), kJpgQuality))
        return {};
    return out;
}

} // namespace d3dx
