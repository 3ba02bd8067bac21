#include "platform/d3dx/ImageFile.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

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

// The kind of the file by its first bytes; kIffDds for none of the four read here.
// A TGA has no mark of its own: it is known by a colour-map flag of 0 or 1 in its
// second byte, which none of the other kinds has there. stb reads more kinds (GIF,
// PSD, PIC, PNM, HDR), none of which starts so: they are refused here.
uint32_t SniffKind(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return kIffBmp;
    if (size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return kIffPng;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return kIffJpg;
    if (size >= 2 && data[1] <= 1) return kIffTga;
    return kIffDds;
}

// Little-endian fields; a byte past the end reads as 0, as the decoder reads it.
uint32_t Byte(const uint8_t* data, size_t size, size_t at) { return at < size ? data[at] : 0; }
uint32_t Get16(const uint8_t* data, size_t size, size_t at) {
    return Byte(data, size, at) | Byte(data, size, at + 1) << 8;
}
uint32_t Get32(const uint8_t* data, size_t size, size_t at) {
    return Get16(data, size, at) | Get16(data, size, at + 2) << 16;
}

// The fewest bytes a BMP or TGA file of that size can hold its header and texels
// in; 0 for a PNG (WalkPngChunks checks it, chunk by chunk). stb pads a short
// file with zeros rather than failing, so without this a few bytes that claim
// thousands of texels on a side decode as a picture of that size. Every field is
// read as the decoder reads it, zeros past the end included: the least always takes
// in the fields read, so a file cut inside its header is refused too.
uint64_t LeastBytesFor(uint32_t kind, const uint8_t* data, size_t size, uint32_t w, uint32_t h) {
    const uint64_t texels = uint64_t(w) * h;
    if (kind == kIffBmp) {
        // Uncompressed rows (plain or bit fields), each padded to 4 bytes, after
        // the file header and the info header.
        const uint32_t headerSize = Get32(data, size, 14);
        const uint32_t bits = headerSize == 12 ? Get16(data, size, 24) : Get16(data, size, 28);
        const uint32_t compression = headerSize == 12 ? 0 : Get32(data, size, 30);
        const uint64_t header = 14 + std::max<uint64_t>(headerSize, 4);
        if (compression != 0 && compression != 3) return header;
        return header + (uint64_t(w) * bits + 31) / 32 * 4 * h;
    }
    if (kind != kIffTga) return 0;
    const uint32_t type = Byte(data, size, 2);
    const uint64_t texelBytes = (uint64_t(Byte(data, size, 16)) + 7) / 8;
    // The header, the image id and, for colour-mapped texels, the colour map.
    const bool mapped = type == 1 || type == 9;
    const uint64_t header = 18 + uint64_t(Byte(data, size, 0)) +
                            (mapped ? uint64_t(Get16(data, size, 5)) * ((Byte(data, size, 7) + 7) / 8) : 0);
    if (type == 1 || type == 2 || type == 3) return header + texels * texelBytes;
    // Run-length packets: one count byte and at least one texel for up to 128.
    if (type == 9 || type == 10 || type == 11) return header + (texels + 127) / 128 * (1 + texelBytes);
    return header;
}

// Where a PNG's chunks end: every chunk from the signature on must lie whole inside
// the file, since stb gathers the image data by growing its store to what each data
// chunk claims (a few bytes claiming a chunk of gigabytes had it ask for gigabytes
// before the read past the end failed). The walk stops at "IEND"; a file that ends
// without one (cut after its last chunk, or inside the end chunk's own framing) still
// holds all its image data, so it ends after its last whole chunk.
struct PngChunks {
    bool fit = false;
    bool ended = false; // an "IEND" was found
    size_t end = 0;     // the bytes up to the end of the last whole chunk
};

PngChunks WalkPngChunks(const uint8_t* data, size_t size) {
    constexpr size_t kSignature = 8, kFraming = 12; // length, type, then the check sum after the data
    PngChunks chunks;
    if (size < kSignature) return chunks;
    size_t at = kSignature;
    for (; size - at >= kFraming; at += kFraming) {
        const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                                uint32_t(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - kFraming) return chunks;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) {
            chunks.ended = true;
            at += kFraming + length;
            break;
        }
        at += length;
    }
    chunks.fit = true;
    chunks.end = at;
    return chunks;
}
// A JPG through libjpeg-turbo, which says when the data ends early (stb fills what
// is missing with zeros): such a file is refused, at once, as is one of a side past
// kImageFileMaxSide or of more scans than any encoder writes.
constexpr int kJpgMaxScans = 500;

struct JpgErrors {
    jpeg_error_mgr manager;
    std::jmp_buf failed;
};

[[noreturn]] void JpgFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpgErrors*>(info->err)->failed, 1); }

void JpgMessage(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF)) JpgFail(info);
}

void JpgProgress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kJpgMaxScans) JpgFail(info);
}

// Texels as R, G, B, A bytes with the file's channel count (1 grey, 3 colour).
bool DecodeJpg(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, int& w, int& h, int& channels) {
    jpeg_decompress_struct info{};
    JpgErrors errors{};
    jpeg_progress_mgr progress{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpgFail;
    errors.manager.emit_message = JpgMessage;
    progress.progress_monitor = JpgProgress;
    // A failure jumps back here from inside libjpeg: nothing it skips owns anything
    // (the row lives in libjpeg's memory, `rgba` is the caller's).
    if (setjmp(errors.failed)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        info.image_width > kImageFileMaxSide || info.image_height > kImageFileMaxSide) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool grey = info.num_components == 1;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    w = int(info.output_width);
    h = int(info.output_height);
    channels = grey ? 1 : 3;
    rgba.assign(size_t(w) * size_t(h) * 4, 255);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               JDIMENSION(w * info.output_components), 1);
    while (info.output_scanline < info.output_height) {
        uint8_t* out = rgba.data() + size_t(info.output_scanline) * size_t(w) * 4;
        jpeg_read_scanlines(&info, row, 1);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row[0] + size_t(x) * size_t(info.output_components);
            uint8_t* q = out + size_t(x) * 4;
            if (grey) {
                q[0] = q[1] = q[2] = p[0];
            } else if (cmyk) {
                // Adobe's inverted CMYK, as libjpeg hands it over: each colour times K.
                for (int c = 0; c < 3; ++c) q[c] = uint8_t((uint32_t(p[c]) * p[3] + 127) / 255);
            } else {
                std::memcpy(q, p, 4);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Texels as R, G, B, A bytes from stb, which this reader uses for BMP, TGA and PNG.
bool DecodeStb(const uint8_t* data, size_t size, uint32_t kind, std::vector<uint8_t>& rgba, int& w, int& h,
               int& channels) {
    std::vector<uint8_t> ended;
    if (kind == kIffPng) {
        const PngChunks chunks = WalkPngChunks(data, size);
        if (!chunks.fit) return false;
        if (!chunks.ended) {
            // stb reads chunks until their end chunk: it is given one after the last whole chunk.
            static constexpr uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
            ended.assign(data, data + chunks.end);
            ended.insert(ended.end(), kEnd, kEnd + sizeof kEnd);
            data = ended.data();
            size = ended.size();
        }
    }
    if (!stbi_info_from_memory(data, int(size), &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || uint32_t(w) > kImageFileMaxSide || uint32_t(h) > kImageFileMaxSide ||
        LeastBytesFor(kind, data, size, uint32_t(w), uint32_t(h)) > size)
        return false;
    int gotW = 0, gotH = 0, gotChannels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &gotW, &gotH, &gotChannels, 4);
    if (!pixels) return false;
    const bool same = gotW == w && gotH == h;
    if (same) rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return same;
}

} // namespace

bool DecodeImageFile(const uint8_t* data, size_t size, StoredImage& out, uint32_t* kind) {
    if (size == 0 || size > size_t(INT_MAX)) return false;
    const uint32_t found = SniffKind(data, size);
    if (found == kIffDds) return false;
    int w = 0, h = 0, channels = 0;
    std::vector<uint8_t> rgba;
    if (!(found == kIffJpg ? DecodeJpg(data, size, rgba, w, h, channels)
                           : DecodeStb(data, size, found, rgba, w, h, channels)) ||
        channels < 1 || channels > 4)
        return false;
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
        const uint8_t* p = rgba.data() + 4 * i;
        uint8_t* q = level.data() + i * layout.bytes;
        switch (channels) {
        case 1: q[0] = p[0]; break;
        case 2: q[0] = p[0], q[1] = p[3]; break;
        default: q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = channels == 4 ? p[3] : 0xFF; break;
        }
    }
    image.levels.push_back(std::move(level));
    out = std::move(image);
    if (kind) *kind = found;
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
