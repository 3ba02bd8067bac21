// first_make_crate: makes what no script function makes for the first game: the
// crate's mesh and texture, and the floor it walks on, its walk boxes and its mesh.
//
//   first_make_crate <game data folder> <image> <floor image>
//
// Writes, into the folder, "Textures/<image name>.d3dtx" (the image imported),
// "<image name>.d3dmesh" (a box of edge 0.6 drawing it, its origin at the middle
// of its bottom face, so that it stands where it walks), "first_floor.wbox"
// (the floor: y = 0, x -2..2, z -1..2) and "<floor image name>.d3dmesh" (the
// same rectangle drawn, one tile of the floor image a unit square).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/StartupTypes.h"
#include "meta/MetaOpIntrinsics.h"
#include "movement/WalkBoxes.h"
#include "platform/d3d8/HeadlessDevice.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/MeshBuilder.h"
#include "resource/GameDataMaker.h"

namespace {

// The image imported as a mesh's texture, written as "Textures/<image name>.d3dtx";
// an empty handle (reported) when it did not import.
Handle<D3DTexture> ImportTexture(const std::filesystem::path& image) {
    Set<String> imported;
    Handle<D3DTexture> texture = ImportMeshTexture(imported, String(image.string().c_str()), true, false, false);
    if (!texture.GetHandleObjectPointer()) GameDataMaker::Fail(image.string() + ": no texture was made of it");
    return texture;
}

// The crate: its texture first, as the mesh names it.
bool MakeCrate(const std::filesystem::path& folder, const std::filesystem::path& image) {
    const Handle<D3DTexture> texture = ImportTexture(image);
    if (!texture.GetHandleObjectPointer()) return false;
    const std::string name = image.stem().string() + ".d3dmesh";
    MeshBuilder crate = MeshBuilder::Cube(name.c_str(), 0.6f, Vector3(0.0f, 0.3f, 0.0f));
    // One triangle set: all 12 triangles, drawing the texture.
    crate.Set(0, 12).mhDiffuseMap = texture;
    std::unique_ptr<D3DMesh> mesh = crate.Build();
    if (!GameDataMaker::Write(*mesh, folder, name)) return false;
    std::printf("Textures/%s\n%s\n", texture.GetObjectName().c_str(), name.c_str());
    return true;
}

// The floor: one rectangle of two triangles, counter-clockwise seen from above.
bool MakeFloor(const std::filesystem::path& folder) {
    WalkBoxes floor;
    floor.AddTriangle(Vector3(-2, 0, -1), Vector3(2, 0, -1), Vector3(-2, 0, 2), false);
    floor.AddTriangle(Vector3(2, 0, 2), Vector3(-2, 0, 2), Vector3(2, 0, -1), false);
    if (!GameDataMaker::Write(floor, folder, "first_floor.wbox")) return false;
    std::printf("first_floor.wbox\n");
    return true;
}

// The floor drawn where it is walked: the walk boxes' rectangle as a mesh facing up.
bool MakeFloorMesh(const std::filesystem::path& folder, const std::filesystem::path& image) {
    const Handle<D3DTexture> texture = ImportTexture(image);
    if (!texture.GetHandleObjectPointer()) return false;
    const std::string name = image.stem().string() + ".d3dmesh";
    MeshBuilder floor(name.c_str());
    // Texture coordinates past 1 repeat the image: one tile a unit square.
    floor.Positions({{-2, 0, -1}, {2, 0, -1}, {2, 0, 2}, {-2, 0, 2}})
        .Normals(std::vector<Vector3>(4, Vector3(0, 1, 0)))
        .TexCoords({{0, 0}, {4, 0}, {4, 3}, {0, 3}})
        .Indices({0, 2, 1, 0, 3, 2});
    floor.Set(0, 2).mhDiffuseMap = texture;
    std::unique_ptr<D3DMesh> mesh = floor.Build();
    if (!GameDataMaker::Write(*mesh, folder, name)) return false;
    std::printf("Textures/%s\n%s\n", texture.GetObjectName().c_str(), name.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    GameDataMaker::gProgram = "first_make_crate";
    if (argc != 4) {
        std::fprintf(stderr, "usage: first_make_crate <game data folder> <image> <floor image>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    // Mounting the folder makes it the working folder: the image's path is taken first.
    const std::filesystem::path image = std::filesystem::absolute(argv[2]);
    const std::filesystem::path floorImage = std::filesystem::absolute(argv[3]);
    // The engine's types, and a device without a window for the texture and the
    // shaders the mesh stores.
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    RenderDevice::SetDevice(HeadlessDevice::Make());
    CreateAllVertexShaders();
    CreateAllPixelShaders();
    const bool made = GameDataMaker::InGameData(folder, [&](ObjCache&) {
        return MakeCrate(folder, image) && MakeFloor(folder) && MakeFloorMesh(folder, floorImage);
    });
    DeleteAllPixelShaders();
    DeleteAllVertexShaders();
    RenderDevice::SetDevice(nullptr);
    // 1 also when the engine reported a mistake on the way (a file not written).
    return GameDataMaker::ExitCode(made);
}
