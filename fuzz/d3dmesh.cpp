// Mesh files read from arbitrary bytes on the headless device, then what
// drawing and archive preparation do with a mesh that passed the reader's
// checks: vertex alpha, strips, vertex compaction and a save.
//
// The seeds in corpus/d3dmesh are meshes the test builder made and the
// serialiser wrote, each also in the plain (unscrambled) form of the
// container; run with D3DMESH_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/FuzzDataFolder.h"
#include "core/Seams.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/HeadlessDevice.h"
#include "render/mesh/MeshBuilder.h"

namespace {

IDirect3DDevice8* gDevice = nullptr;

void Seed(const char* name, D3DMesh& mesh, const std::string& folder)
{
    FuzzDataFolder::WriteSeed(name, mesh, folder);
    FuzzDataFolder::WritePlainSeed(name, folder);
}

void WriteSeeds(const std::string& folder)
{
    {
        MeshBuilder b = MeshBuilder::Grid("static.d3dmesh", 3, 2);
        b.Set(0, 8).mhDiffuseMap = Handle<D3DTexture>(String("wood.d3dtx"));
        b.Set(24, 4);
        Seed("static.d3dmesh", *b.Build(), folder);
    }
    {
        MeshBuilder b = MeshBuilder::Grid("skinned.d3dmesh", 2, 2);
        b.Weights(std::vector<Vector3>(9, Vector3(0.5f, 0.3f, 0.2f)));
        b.BoneIndices(std::vector<uint32_t>(9, 0x00080400));
        b.Palette({"hip", "knee", "ankle"}).Palette({"toe"});
        b.Set(0, 4).mBonePaletteIndex = 0;
        b.Set(12, 4).mBonePaletteIndex = 1;
        std::unique_ptr<D3DMesh> mesh = b.Build();
        mesh->mpVertexBuffers[D3DMesh::eStreamNormal]->mbStoreCompressed = true;
        mesh->mpVertexBuffers[D3DMesh::eStreamWeights]->mbStoreCompressed = true;
        Seed("skinned.d3dmesh", *mesh, folder);
    }
    {
        MeshBuilder b = MeshBuilder::Grid("lightmapped.d3dmesh", 2, 1);
        b.TexCoords(std::vector<Vector2>(6, Vector2(0.5f, 0.5f)), D3DMesh::eStreamLightMapCoord);
        b.Set(0, 4).mbHasPixelShader_RemoveMe = true;
        std::unique_ptr<D3DMesh> mesh = b.Build();
        mesh->mbLightmaps = true;
        Seed("lightmapped.d3dmesh", *mesh, folder);
    }
    {
        MeshBuilder b = MeshBuilder::Grid("stripped.d3dmesh", 6, 5);
        b.Set(0, 50);
        b.Set(150, 10);
        std::unique_ptr<D3DMesh> mesh = b.Build();
        mesh->PrepareToArchive();
        Seed("stripped.d3dmesh", *mesh, folder);
    }
    {
        MeshBuilder b = MeshBuilder::Grid("alpha.d3dmesh", 2, 2);
        b.Set(0, 8);
        std::unique_ptr<D3DMesh> mesh = b.Build();
        mesh->PaintVertexAlpha(Vector3(1, 1, 0), 1.5f, -0.5f);
        Seed("alpha.d3dmesh", *mesh, folder);
    }
    {
        MeshBuilder b("wide.d3dmesh");
        b.Positions({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)});
        b.Indices({0, 1, 2, 2, 1, 3}, 102);
        b.Set(0, 2);
        Seed("wide.d3dmesh", *b.Build(), folder);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("D3DMESH_WRITE_SEEDS", &WriteSeeds, [] {
        gDevice = HeadlessDevice::Make();
        GetMetaClassDescription<D3DMesh>();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    D3DMesh mesh;
    String input = FuzzDataFolder::WriteInput(data, size);
    bool read = false;
    {
        MetaStream s;
        if (s.Open(input, MetaStream::eMode_Read)) {
            PerformSerialize(&mesh, GetMetaClassDescription<D3DMesh>(), s);
            read = !s.HasFailed();
        }
    }
    if (read) {
        mesh.GetAverageVertexAlpha();
        mesh.PrepareToArchive();
        // Compaction copies shared vertices once per set: keep its output small.
        const int64_t indices = mesh.mpIndexBuffer ? mesh.mpIndexBuffer->mNumIndicies : 0;
        if (indices * int64_t(mesh.mTriangleSets.GetSize()) < (int64_t(1) << 20))
            mesh.CompactVerticesPerSet();
        std::vector<uint8_t> bytes;
        MetaStream out;
        if (out.OpenMemoryWrite(String("out.d3dmesh"), &bytes)) {
            PerformSerialize(&mesh, GetMetaClassDescription<D3DMesh>(), out);
            out.Close();
        }
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
