// Loading a 512x512 DXT5 texture file with its mip chain rebuilt (what a
// player waits for when a scene opens) beside a copy of the file's bytes and
// beside D3DX loading the same DDS image alone with its chain: the share of
// the texture file's wrapper (stream, members, image head) and of the mip
// rebuild show. All on the headless device over Mesa's software renderer.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Seams.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/PlatformFile.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3dx/D3DX8.h"
#include "render/texture/D3DTexture.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"

#include "CopyPeer.h"
#include "HeadlessDevice.h"
#include "RatioReporter.h"

namespace {

// A 512-texel side gives a full chain of 10 levels (512, 256, 128 and so on down to 1).
// BM_LoadTextureFile checks for exactly 10, so that number has to change together with this one.
constexpr uint32_t kSide = 512;

// Everything the three benchmarks share, built once. Any step that fails aborts the process, so a
// benchmark runs only on complete data.
struct Setup {
    HeadlessDevice headless{64, 48, false};
    std::filesystem::path root;
    String pack;
    std::vector<uint8_t> file;  // the texture file's bytes
    std::vector<uint8_t> dds;   // its stored image
    FileSysBase fileSystem;
    DirectoryWin32* location = nullptr;

    Setup() {
        if (!headless.device) std::abort();
        UseAsRendererDevice(headless.device);
        RegisterIntrinsicSerialize();

        // mkdtemp writes the unique name over the six X characters in place, so the pattern must
        // be a writable string; afterwards it holds the real directory path.
        std::string pattern = (std::filesystem::temp_directory_path() / "vqbench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        pack = String((pattern + "\\").c_str());
        location = new DirectoryWin32(pack, true);
        fileSystem.AddRoot(location, true);
        fileSystem.SetSpecialDirectory(FileSysBase::kGameDataHome, location);

        // A smooth picture, compressed and mip-mapped as an imported texture is.
        D3DTexture t;
        t.Create(kSide, kSide, true, true);
        int pitch = 0;
        // Level 0 is filled row by row through the returned pitch, which may be larger than 512 *
        // 4 bytes.
        auto* bits = static_cast<uint8_t*>(t.Lock(pitch, 0));
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                uint8_t* texel = bits + size_t(y) * size_t(pitch) + x * 4;
                // The divisors keep each channel within a byte over the whole picture: 511 / 2 and
                // (511 + 511) / 4 both give 255. Alpha runs from 255 in the top row to 0 in the
                // bottom one, so it varies as well.
                texel[0] = uint8_t(x / 2);
                texel[1] = uint8_t(y / 2);
                texel[2] = uint8_t((x + y) / 4);
                texel[3] = uint8_t(255 - y / 2);
            }
        t.Unlock(0);
        t.Compress();
        t.mName = "bench.d3dtx";
        {
            // The stream is closed, and the result of closing checked, before ReadAll opens the
            // same file.
            MetaStream out;
            if (!out.Open(pack + "bench.d3dtx", MetaStream::eMode_Write)) std::abort();
            PerformSerialize(&t, GetMetaClassDescription<D3DTexture>(), out);
            if (!out.Close()) std::abort();
        }
        file = ReadAll(root / "bench.d3dtx");
        // Only the top level is saved, so the DDS image carries no smaller levels and D3DX has to
        // rebuild them just as the engine's read does.
        IDirect3DSurface8* level = nullptr;
        ID3DXBuffer* image = nullptr;
        if (t.mpD3DTexture->GetSurfaceLevel(0, &level) != D3D_OK ||
            D3DXSaveSurfaceToFileInMemory(&image, D3DXIFF_DDS, level, nullptr, nullptr) != D3D_OK)
            std::abort();
        const auto* bytes = static_cast<const uint8_t*>(image->GetBufferPointer());
        // The bytes are copied out before Release, because the pointer belongs to the D3DX buffer.
        dds.assign(bytes, bytes + image->GetBufferSize());
        image->Release();
        level->Release();
    }

    // Reads the whole file in one call; a short read aborts, so a truncated file cannot become the
    // copy benchmark's input.
    static std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
        PlatformFile in;
        if (!in.Open(path.string(), PlatformFile::Access::Read)) std::abort();
        std::vector<uint8_t> bytes(size_t(std::filesystem::file_size(path)));
        if (in.Read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) std::abort();
        return bytes;
    }
};

Setup& TheSetup() {
    // Built on the first call. Each benchmark calls this before its timed loop, so the set-up is
    // never measured.
    static Setup setup;
    return setup;
}

void BM_LoadTextureFile(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        // Texture and stream are new in each pass, so opening the file and destroying the loaded
        // texture are part of the measured time.
        D3DTexture t;
        MetaStream in;
        if (!in.Open(s.pack + "bench.d3dtx", MetaStream::eMode_Read)) std::abort();
        PerformSerialize(&t, GetMetaClassDescription<D3DTexture>(), in);
        if (t.mNumMipLevels != 10) std::abort();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.file.size()));
}

void BM_CopyFileBytes(benchmark::State& state) { CopyBytesPeer(state, TheSetup().file); }

void BM_LoadDdsAlone(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        IDirect3DTexture8* t = nullptr;
        // Width, height and level count are left to D3DX, which takes the size from the image and
        // makes the full chain; the format also comes from the image. D3DX_FILTER_BOX is the mip
        // filter, and the colour key of 0 turns keying off.
        if (D3DXCreateTextureFromFileInMemoryEx(s.headless.device, s.dds.data(), uint32_t(s.dds.size()), D3DX_DEFAULT,
                                                D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                D3DX_DEFAULT, D3DX_FILTER_BOX, 0, nullptr, nullptr, &t) != D3D_OK)
            std::abort();
        t->Release();
    }
    // The rate uses the texture file's size, not that of the DDS image, so all three benchmarks
    // report against the same byte count.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.file.size()));
}

}  // namespace

BENCHMARK(BM_LoadTextureFile)->Name("D3dtxLoad512Dxt5/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFileBytes)->Name("D3dtxLoad512Dxt5/peer_memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDdsAlone)->Name("D3dtxLoad512Dxt5/peer_dds")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();
