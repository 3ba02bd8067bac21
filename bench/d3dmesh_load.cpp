// Reading a 20,000-vertex skinned mesh file (normals and weights stored
// compressed, triangles stripped), which a scene's opening waits on, beside a
// copy of the file's bytes. Both from memory, on the headless device over
// Mesa's software renderer: the reader's own share (members, checks, the
// expansion of compressed streams, device buffers) shows.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Seams.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/mesh/MeshBuilder.h"

#include "CopyPeer.h"
#include "HeadlessDevice.h"
#include "RatioReporter.h"

namespace {

struct Setup {
    HeadlessDevice headless{64, 48, false};
    std::vector<uint8_t> file;

    Setup() {
        if (!headless.device) std::abort();
        UseAsRendererDevice(headless.device);
        RegisterIntrinsicSerialize();
        // 200 x 100 vertices.
        MeshBuilder b = MeshBuilder::Grid("bench.d3dmesh", 199, 99);
        b.Weights(std::vector<Vector3>(20000, Vector3(0.6f, 0.3f, 0.1f)));
        b.BoneIndices(std::vector<uint32_t>(20000, 0x00080400));
        b.Palette({"hip", "knee", "ankle"});
        // The strips of 70 of the 99 rows fit one 16-bit index buffer.
        b.Set(0, 199 * 70 * 2).mBonePaletteIndex = 0;
        std::unique_ptr<D3DMesh> mesh = b.Build();
        mesh->PrepareToArchive();
        mesh->mpVertexBuffers[D3DMesh::eStreamWeights]->mbStoreCompressed = true;
        if (mesh->mTriangleSets[0].mGeometryFormat != 1) std::abort();
        MetaStream out;
        if (!out.OpenMemoryWrite(String("bench.d3dmesh"), &file)) std::abort();
        PerformSerialize(mesh.get(), GetMetaClassDescription<D3DMesh>(), out);
        if (!out.Close()) std::abort();
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_ReadMeshFile(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        D3DMesh mesh;
        MetaStream in;
        if (!in.OpenMemory(s.file.data(), int(s.file.size()), String("bench.d3dmesh"))) std::abort();
        PerformSerialize(&mesh, GetMetaClassDescription<D3DMesh>(), in);
        if (in.HasFailed() || mesh.GetVertexCount() != 20000) std::abort();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.file.size()));
}

void BM_CopyFileBytes(benchmark::State& state) { CopyBytesPeer(state, TheSetup().file); }

}  // namespace

BENCHMARK(BM_ReadMeshFile)->Name("D3dmeshRead20kSkinned/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFileBytes)->Name("D3dmeshRead20kSkinned/peer")->Unit(benchmark::kMicrosecond);

RATIO_BENCHMARK_MAIN();
