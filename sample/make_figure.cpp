// sample_make_figure: makes the sample game's second actor, a jointed figure
// (sample/SampleFigure.h), with the engine's writers.
//
//   sample_make_figure body <game data folder> <image>
//       the image as the texture "Textures/<image name>.d3dtx", the skinned mesh
//       "sample_figure.d3dmesh" drawing it, its skeleton "sample_figure.skl", its
//       shadow's square "sample_figure_shadow.d3dmesh", and
//       its animations: the walk cycle, the body idle, the face idle, the eyes and
//       the gestures (sample_figure_<what>.anm)
//   sample_make_figure feet <game data folder>
//       the figure's property file "sample_figure.prop" (made by the maker script)
//       given its foot nodes, foot_l and foot_r, and its step sound, sample_step.aud
//   sample_make_figure lipsync <language folder> <line id> ...
//       for each line, its voice "<id>.vox" decoded and its lip-sync "<id>.anm"
//       written beside it, the jaw following the voice's loudness
// Each file written is printed, one a line.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "SampleFigure.h"
#include "app/StartupTypes.h"
#include "media/AudioData.h"
#include "media/VoiceData.h"
#include "media/VoiceDecoder.h"
#include "meta/MetaOpIntrinsics.h"
#include "platform/d3d8/HeadlessDevice.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "resource/GameDataMaker.h"
#include "resource/PropertySet.h"

namespace {

using GameDataMaker::Fail;

template <class T>
bool Written(T& object, const std::filesystem::path& folder, const std::string& name) {
    if (!GameDataMaker::Write(object, folder, name)) return false;
    std::printf("%s\n", name.c_str());
    return true;
}

bool MakeBody(const std::filesystem::path& folder, const std::filesystem::path& image) {
    Set<String> imported;
    Handle<D3DTexture> texture = ImportMeshTexture(imported, String(image.string().c_str()), true, false, false);
    auto* pixels = static_cast<D3DTexture*>(texture.GetHandleObjectPointer());
    if (!pixels || !pixels->mbHasTextureData) {
        Fail(image.string() + ": the image did not import");
        return false;
    }
    std::printf("Textures/%s\n", texture.GetObjectName().c_str());
    std::unique_ptr<D3DMesh> mesh = SampleFigure::MakeMesh("sample_figure.d3dmesh", texture);
    std::unique_ptr<Skeleton> skeleton = SampleFigure::MakeSkeleton();
    std::unique_ptr<D3DMesh> shadow = SampleFigure::MakeShadow("sample_figure_shadow.d3dmesh", texture);
    bool made = Written(*mesh, folder, "sample_figure.d3dmesh") && Written(*skeleton, folder, "sample_figure.skl") &&
                Written(*shadow, folder, "sample_figure_shadow.d3dmesh");
    using Maker = std::unique_ptr<Animation> (*)(const char*);
    const struct {
        const char* name;
        Maker make;
    } animations[] = {
        {"sample_figure_walk.anm", &SampleFigure::MakeWalk},   {"sample_figure_idle.anm", &SampleFigure::MakeIdle},
        {"sample_figure_face.anm", &SampleFigure::MakeFaceIdle}, {"sample_figure_eyes.anm", &SampleFigure::MakeEyes},
        {"sample_figure_wave.anm", &SampleFigure::MakeWave},   {"sample_figure_bow.anm", &SampleFigure::MakeNod},
        {"sample_figure_shrug.anm", &SampleFigure::MakeShrug},
    };
    for (const auto& [name, make] : animations) {
        std::unique_ptr<Animation> animation = make(name);
        made = Written(*animation, folder, name) && made;
    }
    return made;
}

bool SetFeet(const std::filesystem::path& folder) {
    Handle<PropertySet> handle{String("sample_figure.prop")};
    auto* props = static_cast<PropertySet*>(handle.GetHandleObjectPointer());
    if (!props) {
        Fail((folder / "sample_figure.prop").string() + ": did not load");
        return false;
    }
    DCArray<String> feet;
    feet.Push(String("foot_l"));
    feet.Push(String("foot_r"));
    DCArray<Handle<AudioData>> steps;
    steps.Push(Handle<AudioData>(String("sample_step.aud")));
    props->SetKeyValue(String("Footsteps - Foot Nodes"), feet, true);
    props->SetKeyValue(String("Footsteps - Sound files"), steps, true);
    if (!handle.Save()) {
        Fail((folder / "sample_figure.prop").string() + ": not written");
        return false;
    }
    std::printf("sample_figure.prop\n");
    return true;
}

bool MakeLipSync(const std::filesystem::path& folder, const std::string& id) {
    Handle<VoiceData> handle{String((id + ".vox").c_str())};
    auto* voice = static_cast<VoiceData*>(handle.GetHandleObjectPointer());
    if (!voice) {
        Fail((folder / (id + ".vox")).string() + ": did not load");
        return false;
    }
    std::vector<int16_t> samples;
    VoiceDecoder decoder;
    decoder.SetData(voice);
    decoder.DecodeRange(0.0f, voice->mLength, samples);
    decoder.SetData(nullptr);
    const std::string name = id + ".anm";
    std::unique_ptr<Animation> animation = SampleFigure::MakeLipSync(name.c_str(), samples, voice->mSampleRate);
    return Written(*animation, folder, name);
}

}  // namespace

int main(int argc, char** argv) {
    GameDataMaker::gProgram = "sample_make_figure";
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "body" && argc == 4) || (mode == "feet" && argc == 3) || (mode == "lipsync" && argc >= 4))) {
        std::fprintf(stderr, "usage: sample_make_figure body <game data folder> <image>\n"
                             "       sample_make_figure feet <game data folder>\n"
                             "       sample_make_figure lipsync <language folder> <line id> ...\n");
        return 2;
    }
    const std::filesystem::path folder(argv[2]);
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    if (mode == "feet")
        return GameDataMaker::ExitCode(GameDataMaker::InGameData(folder, [&](ObjCache&) { return SetFeet(folder); }));
    if (mode == "lipsync") {
        return GameDataMaker::ExitCode(GameDataMaker::InGameData(folder, [&](ObjCache&) {
            bool made = true;
            for (int i = 3; i < argc; ++i) made = MakeLipSync(folder, argv[i]) && made;
            return made;
        }));
    }
    // Mounting the folder makes it the working folder.
    const std::filesystem::path image = std::filesystem::absolute(argv[3]);
    std::error_code error;
    std::filesystem::create_directories(folder / "Textures", error);
    if (error) {
        Fail((folder / "Textures").string() + ": " + error.message());
        return 1;
    }
    RenderDevice::SetDevice(HeadlessDevice::Make());
    // The mesh stores the shaders it is drawn with, chosen among the engine's.
    CreateAllVertexShaders();
    CreateAllPixelShaders();
    const bool made = GameDataMaker::InGameData(folder, [&](ObjCache&) { return MakeBody(folder, image); });
    DeleteAllPixelShaders();
    DeleteAllVertexShaders();
    RenderDevice::SetDevice(nullptr);
    // 1 also after any mistake the engine reported on the way (a file not written).
    return GameDataMaker::ExitCode(made);
}
