// Movies read from arbitrary bytes: opened through the file interface with the
// accepted demuxers and decoders only, then every picture decoded into a texture on
// the headless device, as the movie mode does, the texture fitted to the movie's size,
// the sound decoded and queued on the headless audio device.
// The stream's sizes, timestamps, packets and sound may be anything.
//
// The seeds in corpus/movie are tiny movies FFmpeg's tool made (scripts/make-fuzz-seeds.sh
// movie): 16 x 16 pictures with and without sound, 1 x 1, an MPEG-4 one, and sound alone.
// crashes/movie keeps one of those (a picture, 20 ms of sound) whose sound claims
// 524,288,000 Hz: it must be refused at once, not have the resampler built for it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/MemoryFile.h"
#include "media/MoviePlayback.h"
#include "platform/audio/AudioDevice.h"
#include "platform/d3d8/HeadlessDevice.h"
#include "platform/movie/MovieFile.h"
#include "render/texture/D3DTexture.h"

namespace {

// Bounds that keep one input quick: the largest picture decoded and the pictures shown.
constexpr uint32_t kMaxSide = 512;
constexpr int kMaxPictures = 200;

std::unique_ptr<AudioDevice> gSound;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    GetMetaClassDescription<D3DTexture>();
    HeadlessDevice::Make();
    int32_t error = 0;
    gSound = AudioDevice::Create(error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    std::string error;
    std::unique_ptr<MovieFile> movie = MovieFile::Open(new MemoryFile(data, int(size)), gSound.get(), error);
    if (!movie || movie->GetWidth() > kMaxSide || movie->GetHeight() > kMaxSide) return 0;
    D3DTexture texture;
    texture.Create(std::max(movie->GetWidth(), 2u), std::max(movie->GetHeight(), 2u), false, false);
    MovieFile::PixelLayout layout = MovieFile::PixelLayout::BGRX;
    if (!MovieLayoutOf(texture.mD3DFormat, layout)) return 0;
    const bool alphaFix = texture.mD3DFormat == D3DFMT_A8R8G8B8;
    for (int i = 0; i < kMaxPictures; ++i) {
        movie->Wait();
        if (gSound) gSound->Step();
        if (GameWindowMovieDecodeFrame(movie.get(), layout, alphaFix, &texture)) break;
    }
    return 0;
}
