#pragma once
// Meshes on the headless device with the engine's shaders made, an object
// cache holding named textures, and a mounted game folder; meshes go through
// the writer and reader in memory.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/OutsideChecker.h"

#include "TextureFixture.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/MeshBuilder.h"
#include "resource/PropertySetFixture.h"

class MeshOnDevice : public TextureOnDevice, public PropertySetCache {
protected:
    void SetUp() override {
        TextureOnDevice::SetUp();
        Start();
        RenderDevice::SetDevice(device);
        CreateAllVertexShaders();
        CreateAllPixelShaders();
        GetMetaClassDescription<D3DMesh>();
        RenderDevice::SetLowQualityRender(false);
        dir = std::make_unique<MountedFolder>();
    }
    void TearDown() override {
        RenderDevice::SetLowQualityRender(false);
        D3DMesh::SetTriangleStripper(nullptr);
        dir.reset();
        mTextures.clear();
        Stop();
        DeleteAllPixelShaders();
        DeleteAllVertexShaders();
        RenderDevice::SetDevice(nullptr);
        TextureOnDevice::TearDown();
    }

    // A texture entered in the cache under `name` (".d3dtx" added).
    Handle<D3DTexture> Texture(const std::string& name) {
        Handle<D3DTexture>& h = mTextures[name];
        if (!h.mpHandleObjectInfo) {
            const String full((name + ".d3dtx").c_str());
            auto* t = static_cast<D3DTexture*>(GetMetaClassDescription<D3DTexture>()->New());
            t->mName = full;
            h = Handle<D3DTexture>(mCache->Create(full, t, GetMetaClassDescription<D3DTexture>()));
        }
        return h;
    }

    static std::vector<uint8_t> Save(D3DMesh& mesh) {
        std::vector<uint8_t> bytes;
        MetaStream out;
        EXPECT_TRUE(out.OpenMemoryWrite(String("mesh.d3dmesh"), &bytes));
        PerformSerialize(&mesh, GetMetaClassDescription<D3DMesh>(), out);
        EXPECT_TRUE(out.Close());
        return bytes;
    }
    // The mesh the bytes read as, or null when the read fails.
    static std::unique_ptr<D3DMesh> Load(const std::vector<uint8_t>& bytes) {
        MetaStream in;
        if (!in.OpenMemory(bytes.data(), int(bytes.size()), String("mesh.d3dmesh"))) return nullptr;
        auto mesh = std::make_unique<D3DMesh>();
        PerformSerialize(mesh.get(), GetMetaClassDescription<D3DMesh>(), in);
        if (in.HasFailed()) return nullptr;
        return mesh;
    }
    static std::string Section(const std::vector<uint8_t>& bytes) {
        return SectionOf(std::string(bytes.begin(), bytes.end()));
    }
    // The file again, unscrambled, with its section replaced.
    static std::vector<uint8_t> WithSection(const std::string& section) {
        const std::string file = MakeFile(MetaStream::kTagPlain, section, kLargeBlocks);
        return std::vector<uint8_t>(file.begin(), file.end());
    }

    // What the second reader (the Python script) finds in a file's section:
    // "path" -> JSON value; empty when it refuses the bytes.
    std::map<std::string, std::string> ReadWithPython(const std::vector<uint8_t>& bytes) {
        const std::string section = Section(bytes);
        dir->WriteFile("section.bin", section);
        const std::string script = ScriptPath();
        const std::string command = "python3 '" + script + "' '" + dir->Native("section.bin").string() + "'";
        return RunKeyValueCommand(command);
    }

    // The script beside this file: the tests' environment names the source tree.
    static std::string ScriptPath() {
        const char* source = std::getenv("ENGINE_TEST_SOURCE");
        const std::filesystem::path root = source ? source : std::filesystem::path(__FILE__).parent_path() / "../..";
        return (root / "tests" / "render" / "mesh_reader.py").string();
    }

    std::unique_ptr<MountedFolder> dir;
    std::map<std::string, Handle<D3DTexture>> mTextures;
};
