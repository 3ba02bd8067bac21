// Chores (".chore") read from arbitrary files: the counts of tracks and agents
// can lie, track records hold animations, property sets and blocks, embedded
// objects name any class, and agents name any track index. After the read
// (sound or not, the object must stay safe to use) every agent's indices are
// followed, the blocks walked and edited a little, the chore copied and the
// copy written again.
//
// The seeds in corpus/chore are files the engine's writer made: an empty
// chore, and one with tracks holding blocks and curves, an embedded look-at,
// an agent track, two agents (one attached) and editor keys with a
// style-guide reference map and a nested property set. Run with
// CHORE_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim/KeyframedValue.h"
#include "anim/Procedural_LookAt.h"
#include "chore/AddToChoreDefault.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "chore/StyleGuide.h"
#include "resource/PropertySet.h"
#include "support/FuzzDataFolder.h"

namespace {

constexpr int kKnot = KeyframedValueInterface::eTangentKnot;
constexpr int kFlat = KeyframedValueInterface::eTangentFlat;

ChoreResource& AddTrack(Chore& chore, const char* name, float length) {
    auto* track = new ChoreResource;
    track->mResName = name;
    track->mResLength = length;
    MetaOp_AddToChoreDefault(nullptr, nullptr, nullptr, track);
    chore.AdoptResource(track);
    return *track;
}

void Fill(Chore& chore) {
    chore.mName = "talk.chore";
    chore.mLength = 8.0f;
    chore.mChoreSceneFile = "house.scene";
    chore.mRenderDelay = 2;

    ChoreResource& walk = AddTrack(chore, "walk.anm", 2.0f);
    walk.mhObject = gpObjCache->GetOrCreate(walk.mResName, nullptr);
    walk.mResourceGroupInclude.Insert(String("arms"), 0.5f);
    walk.mResourceProperties.SetKeyValue(String("Speed"), 1.5f, true);
    walk.AddBlock(0.5f, -1.0f, kFlat, 0, 0, -1);
    walk.AddBlock(3.0f, 0.0f, kKnot, 0.25f, 0.25f, 1.5f);

    ChoreResource& look = *chore.GetResource(chore.AdoptResource(new ChoreResource));
    Procedural_LookAt* lookAt = Procedural_LookAt::Create();
    lookAt->AddToChore(look);
    lookAt->mName = "Procedural Look At";
    look.mResName = "Procedural Look At";
    look.mbEmbedded = true;
    Ptr<HandleObjectInfo> record =
        HandleObjectInfo::Create(look.mResName, GetMetaClassDescription<Procedural_LookAt>(), lookAt);
    record->SetFlags(HandleObjectInfo::eNotPurgeable | HandleObjectInfo::eLoaded);
    look.mhObject = record;
    look.mResourceProperties.SetKeyValue(String(Procedural_LookAt::kTargetAgent), String("Clerk"), true);
    look.AddBlock(1.0f, 0.2f, kFlat, 0, 0, 2.0f);

    ChoreResource& blocking = AddTrack(chore, "Hero blocking", 1.0f);
    blocking.mbIsAgentResource = true;
    blocking.mPriority = ChoreResource::kAgentTrackPriority;
    blocking.mFlags.mFlags = ChoreResource::eBlockingTrack;
    blocking.AddBlockingValues();

    auto* hero = new ChoreAgent;
    hero->mAgentName = "Hero";
    for (int index : {0, 1, 2}) hero->mResources.Push(index);
    hero->mAttachment.mbDoAttach = true;
    hero->mAttachment.mAttachTo = "Clerk";
    hero->mAttachment.mAttachToNode = "hand_R";
    hero->mAttachment.mAttachPos = Vector3(1, 2, 3);
    chore.AdoptAgent(hero);
    auto* clerk = new ChoreAgent;
    clerk->mAgentName = "Clerk";
    clerk->mResources.Push(0);
    chore.AdoptAgent(clerk);

    Map<String, StyleGuideRef> refs;
    refs[String("Hero")].mhStyleGuide = Handle<StyleGuide>(String("hero.style"));
    refs[String("Hero")].mPalettesUsed.Push(true);
    chore.mEditorProps.SetKeyValue(String("Chore Styleguide Refs"), refs, true);
    chore.mEditorProps.AddKey(String("Chore Auto Direction"), GetMetaClassDescription<PropertySet>());
    if (auto* direction = chore.mEditorProps.GetKeyValuePtr<PropertySet>(String("Chore Auto Direction"), false))
        direction->SetKeyValue(String("AD Cut Rate"), 0.5f, true);
}

void WriteSeeds(const std::string& folder) {
    ObjCache cache;
    {
        Chore empty;
        FuzzDataFolder::WriteSeedAndPlain("empty.chore", empty, folder);
        Chore full;
        Fill(full);
        FuzzDataFolder::WriteSeedAndPlain("talk.chore", full, folder);
    }
    PropertySet::UpdateAll();
    cache.Shutdown();
}

// What playback and editing do with a chore just read.
void Walk(Chore& chore) {
    for (int a = 0; a < chore.GetNumAgents(); ++a)
        for (int index : chore.GetAgent(a)->mResources)
            if (!chore.GetResource(index)) std::abort(); // an index the reader let through
    for (int t = 0; t < chore.GetNumResources(); ++t) {
        ChoreResource& track = *chore.GetResource(t);
        track.FindControlFloat(String("time"));
        track.FindControlFloat(String("contribution"));
        track.GetResourceObject();
        if (track.mBlocks.mSize == 0) continue;
        track.SetBlockSelected(0, true);
        track.ClampSelectedEndMove(0.5f);
        const ChoreResource::Block& last = track.mBlocks[track.mBlocks.mSize - 1];
        track.RemoveBlockAt(0.5f * (last.mStartTime + last.mEndTime));
    }
    chore.SetLength(-1.0f);
    Chore copy(chore);
    std::vector<uint8_t> bytes;
    MetaStream out;
    if (out.OpenMemoryWrite(String("copy.chore"), &bytes)) {
        PerformSerialize(&copy, GetMetaClassDescription<Chore>(), out);
        out.Close();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataFolder::Start("CHORE_WRITE_SEEDS", &WriteSeeds, &FuzzDataFolder::PrepareEngineTypes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        ObjCache cache;
        {
            Chore chore;
            if (FuzzDataFolder::ReadInput(data, size, chore)) Walk(chore);
        }
        PropertySet::UpdateAll();
        cache.Shutdown();
        PropertySet::UpdateAll();
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
