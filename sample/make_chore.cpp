// sample_make_chore: makes the sample game's show, a chore that no script
// function of the game makes, with the chore editing operations, in a game
// data folder that already holds the dawn and the cube's texture.
//
//   sample_make_chore <game data folder>
//
// "sample_show.chore": the scene agent plays sample_dawn.anm in a block held a
// moment at its end, the cube's texture track turns "sample_cube.d3dtx:Rotate",
// and the caption's agent track sets its "Text String".
#include <cstdio>
#include <filesystem>
#include <string>

#include "anim/AnimationValueInterfaceBase.h"
#include "anim/IntrinsicCreators.h"
#include "anim/KeyframedValue.h"
#include "app/StartupTypes.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/DebugOutput.h"
#include "platform/d3d8/HeadlessDevice.h"
#include "render/device/RenderDevice.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/GameDataMaker.h"
#include "resource/ObjCache.h"

namespace {

constexpr const char* kChoreName = "sample_show.chore";
constexpr float kHold = 0.02f;           // the dawn's last key held this long
constexpr float kLength = 0.16f;         // the show, the dawn and its hold within
constexpr float kTurn = 45.0f;           // degrees the texture turns
constexpr float kTurnTime = 0.1f;        // by this time
constexpr const char* kCaption = "A chore turned the cube";

using GameDataMaker::Fail;

// The track of `resource` played by the chore agent `agent`; null when the
// resource did not load.
ChoreResource* TrackOf(Chore& chore, const char* agent, const char* resource) {
    ChoreResource* track = chore.GetResource(chore.AddResource(String(resource), 0));
    if (!track || !track->GetResourceObject()) {
        Fail(std::string(resource) + ": did not load");
        return nullptr;
    }
    chore.GetAgent(chore.AddAgent(String(agent)))->AddResourceIndex(track->GetIndex());
    return track;
}

bool BuildShow(Chore& chore) {
    chore.mLength = kLength;
    ChoreResource* dawn = TrackOf(chore, "sample.scene", "sample_dawn.anm");
    if (!dawn) return false;
    if (dawn->AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0.0f, kHold, -1.0f) < 0) {
        Fail("the dawn's block did not fit");
        return false;
    }

    ChoreResource* texture = TrackOf(chore, "sample_cube", "sample_cube.d3dtx");
    if (!texture) return false;
    KeyframedValue<float>* rotate = texture->FindControlFloat(String("sample_cube.d3dtx:Rotate"));
    if (!rotate) {
        Fail("the texture track has no \"sample_cube.d3dtx:Rotate\"");
        return false;
    }
    rotate->AddKey(kTurnTime, kTurn, KeyframedValueInterface::eTangentKnot);

    ChoreAgent& caption = *chore.GetAgent(chore.AddAgent(String("sample_caption")));
    chore.SetAgentPropertyKey(caption, String("Text String"), String(kCaption), 0.0f, eValueFlag_Property);
    if (!caption.GetAgentResource(false)) {
        Fail("the caption's agent track was not made");
        return false;
    }
    return true;
}

// The show into the mounted game data home; false when it could not be built
// or written.
bool MakeShow(const std::filesystem::path& folder) {
    auto* chore = new Chore;
    String name(kChoreName);
    PerformMetaOperation(chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOpSetObjectName, nullptr, &name);
    const bool made = BuildShow(*chore) && GameDataMaker::Write(*chore, folder, kChoreName);
    delete chore;
    if (made) std::printf("%s\n", kChoreName);
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    GameDataMaker::gProgram = "sample_make_chore";
    if (argc != 2) {
        std::fprintf(stderr, "usage: sample_make_chore <game data folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    // The caption's track makes its curve through the intrinsic curve maker.
    RegisterIntrinsicCreateKeyFramedValue();
    // The texture track reads the cube's texture, which loads onto a device.
    RenderDevice::SetDevice(HeadlessDevice::Make());
    const bool made = GameDataMaker::InGameData(folder, [&](ObjCache&) { return MakeShow(folder); });
    RenderDevice::SetDevice(nullptr);
    // 1 also after any mistake the engine reported on the way (a file not written).
    return GameDataMaker::ExitCode(made);
}
