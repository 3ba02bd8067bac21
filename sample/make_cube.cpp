// sample_make_cube: makes the sample game's cube, which no script function can
// make: a textured cube mesh and its texture, written into a game data folder.
//
//   sample_make_cube <game data folder> <image> <ground image>
//
// The image becomes the texture resource "Textures/<image name>.d3dtx" (imported
// and saved by the mesh class's texture import), and the cube, one triangle set
// drawing that texture, is written as "<image name>.d3dmesh" beside "Textures/".
// Both go through the engine's own writers on a headless device.
// The floor around the cube, 6 x 4 unit quads with the one at the back corner on the
// camera's left missing, is written as the walk boxes "sample_floor.wbox", and drawn
// as the mesh "<ground image name>.d3dmesh", a tile of the ground image a quad.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/StartupTypes.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "movement/WalkBoxes.h"
#include "platform/DebugOutput.h"
#include "platform/d3d8/HeadlessDevice.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/MeshBuilder.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/GameDataMaker.h"
#include "resource/ObjCache.h"

namespace {

using GameDataMaker::Fail;

// The image imported as a mesh's texture and written under "Textures/"; an empty
// handle (reported) when it did not import.
Handle<D3DTexture> ImportTexture(const std::filesystem::path& image) {
    Set<String> imported;
    Handle<D3DTexture> texture =
        ImportMeshTexture(imported, String(image.string().c_str()), true, false, false);
    auto* pixels = static_cast<D3DTexture*>(texture.GetHandleObjectPointer());
    if (!pixels || !pixels->mbHasTextureData) {
        Fail(image.string() + ": the image did not import");
        return Handle<D3DTexture>();
    }
    return texture;
}

// The cube and its texture into the mounted game data home; false when either
// could not be written.
bool MakeCube(const std::filesystem::path& folder, const std::filesystem::path& image) {
    const Handle<D3DTexture> texture = ImportTexture(image);
    if (!texture.GetHandleObjectPointer()) return false;
    const std::string textureFile = texture.GetObjectName().c_str();
    if (!std::filesystem::is_regular_file(folder / "Textures" / textureFile)) {
        Fail((folder / "Textures" / textureFile).string() + ": not written");
        return false;
    }

    const std::string name = image.stem().string() + ".d3dmesh";
    // The origin at the middle of the bottom face: the cube stands where it walks.
    MeshBuilder builder = MeshBuilder::Cube(name.c_str(), 1.0f, Vector3(0.0f, 0.5f, 0.0f));
    builder.Set(0, 12).mhDiffuseMap = texture;
    std::unique_ptr<D3DMesh> mesh = builder.Build();

    if (!GameDataMaker::Write(*mesh, folder, name)) return false;
    std::printf("Textures/%s\n%s\n", textureFile.c_str(), name.c_str());
    return true;
}

// The floor's cells: x -3..3, z -2..2 in unit quads, without the quad x 2..3,
// z 1..2 (the walk boxes' gap); true for a cell the floor has.
bool FloorCell(int i, int j) { return !(i == 5 && j == 3); }

// The ground drawn where the floor is: one tile of `image` a cell, facing up, its
// origin at the floor's height (the agent stands at y = -0.5, as the cube does).
bool MakeGround(const std::filesystem::path& folder, const std::filesystem::path& image) {
    const Handle<D3DTexture> texture = ImportTexture(image);
    if (!texture.GetHandleObjectPointer()) return false;
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uvs;
    std::vector<int> indices;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i) {
            if (!FloorCell(i, j)) continue;
            const float x = float(i - 3), z = float(j - 2);
            const int first = int(positions.size());
            for (const auto& [dx, dz] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
                positions.emplace_back(x + float(dx), 0.0f, z + float(dz));
                normals.emplace_back(0.0f, 1.0f, 0.0f);
                uvs.emplace_back(float(dx), float(dz));
            }
            // Counter-clockwise seen from above.
            indices.insert(indices.end(), {first, first + 2, first + 1, first, first + 3, first + 2});
        }
    const std::string name = image.stem().string() + ".d3dmesh";
    MeshBuilder builder(name.c_str());
    builder.Positions(positions).Normals(normals).TexCoords(uvs).Indices(indices);
    builder.Set(0, int(indices.size() / 3)).mhDiffuseMap = texture;
    std::unique_ptr<D3DMesh> mesh = builder.Build();
    if (!GameDataMaker::Write(*mesh, folder, name)) return false;
    std::printf("Textures/%s\n%s\n", texture.GetObjectName().c_str(), name.c_str());
    return true;
}

// The floor at the cube's foot (y = -0.5), its cells as the ground's; false when it
// could not be written.
bool MakeFloor(const std::filesystem::path& folder) {
    WalkBoxes floor;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i) {
            if (!FloorCell(i, j)) continue;
            const float x = float(i - 3), z = float(j - 2), y = -0.5f;
            floor.AddTriangle(Vector3(x, y, z), Vector3(x + 1, y, z), Vector3(x, y, z + 1), false);
            floor.AddTriangle(Vector3(x + 1, y, z + 1), Vector3(x, y, z + 1), Vector3(x + 1, y, z), false);
        }
    const char* name = "sample_floor.wbox";
    if (!GameDataMaker::Write(floor, folder, name)) return false;
    std::printf("%s\n", name);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    GameDataMaker::gProgram = "sample_make_cube";
    if (argc != 4) {
        std::fprintf(stderr, "usage: sample_make_cube <game data folder> <image> <ground image>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    // Mounting the folder makes it the working folder.
    const std::filesystem::path image = std::filesystem::absolute(argv[2]);
    const std::filesystem::path groundImage = std::filesystem::absolute(argv[3]);
    std::error_code error;
    // The stream writer finds only folders that exist when the data is mounted.
    std::filesystem::create_directories(folder / "Textures", error);
    if (error) {
        Fail((folder / "Textures").string() + ": " + error.message());
        return 1;
    }
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    RenderDevice::SetDevice(HeadlessDevice::Make());
    // The mesh stores the shaders it is drawn with, chosen among the engine's.
    CreateAllVertexShaders();
    CreateAllPixelShaders();
    const bool made = GameDataMaker::InGameData(folder, [&](ObjCache&) {
        const bool cube = MakeCube(folder, image);
        const bool ground = MakeGround(folder, groundImage);
        return MakeFloor(folder) && cube && ground;
    });
    DeleteAllPixelShaders();
    DeleteAllVertexShaders();
    RenderDevice::SetDevice(nullptr);
    // 1 also after any mistake the engine reported on the way (a file not written).
    return GameDataMaker::ExitCode(made);
}
