// A line heard and seen: its voice, its subtitle and its lip-sync under one
// controller, so that pausing, fading or stopping the controller takes all
// three along. In a chore the line's track controller is that controller; a
// line played alone gets one of its own.
#include <algorithm>

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "chore/AddToChoreDefault.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreLineBlock.h"
#include "chore/ChoreResource.h"
#include "core/FunctionBase.h"
#include "core/Seams.h"
#include "dialog/DialogInstance.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageResource.h"
#include "language/Subtitle.h"
#include "language/TextMarkup.h"
#include "meta/MetaOperation.h"
#include "resource/ObjCache.h"
#include "scene/ActorAgentMapper.h"
#include "scene/Agent.h"

namespace {

using PC = PlaybackController;

constexpr int kSpeechPriority = 10000;
// A track's chore-resource flag: its line plays without lip-sync.
constexpr int kTrackNoLipSync = 2;

// The chore's operation on a loaded resource, found on its most derived class.
void AddToAgentInst(const HandleBase& resource, ChoreAgentInst* instance) {
    void* object = resource.GetHandleObjectPointer();
    MetaClassDescription* cls = resource.GetTypeDescription();
    if (!object || !cls) return;
    cls->GetDynamicType(&object, &cls);
    PerformMetaOperation(object, cls, nullptr, eMetaOpAddToChoreAgentInst, &MetaOp_AddToChoreAgentInstDefault,
                         instance);
}

bool HasDisplayText(const String& lineName) {
    Handle<LanguageResource> line(lineName);
    const LanguageResource* record = line.operator->();
    if (!record) return false;
    String text = record->GetText();
    StripMarkup(text);
    return !text.empty();
}

// Begin and end bits of `lineName` among the chore's lines with text, by
// block start; the names compare byte for byte.
int SequenceFlags(Chore& chore, const String& lineName) {
    DCArray<ChoreLineBlock> blocks;
    chore.CollectResourceBlocks(blocks, String(), String("langres"));
    const ChoreLineBlock* first = nullptr;
    const ChoreLineBlock* last = nullptr;
    for (const ChoreLineBlock& block : blocks)
        if (HasDisplayText(block.mpResource->mResName)) {
            first = &block;
            break;
        }
    for (int i = blocks.GetSize() - 1; i >= 0; --i)
        if (HasDisplayText(blocks[i].mpResource->mResName)) {
            last = &blocks[i];
            break;
        }
    if (!first || !last) return 0;
    int flags = 0;
    if (lineName == first->mpResource->mResName) flags |= Subtitle::eBeginsSequence;
    if (lineName == last->mpResource->mResName) flags |= Subtitle::eEndsSequence;
    return flags;
}

// On the top clock's completion list, ahead of the wake of any script waiting on that
// clock: a play that has ended, and does not hold its last frame, lets go of the line's
// voice and lip-sync there and then, so that a woken script that switches the language
// and plays the line again hears and sees the new language's. The subtitle goes at the
// track's own stop, which follows, so the subtitle callbacks keep their place.
class ReleaseLineAtEnd : public FunctionBase {
public:
    ReleaseLineAtEnd(PC* track, const HandleBase& lipSync)
        : FunctionBase(kMethodByPtr), mpTrack(track), mhLipSync(lipSync) {}
    void Destroy(bool freeMemory) override {
        this->~ReleaseLineAtEnd();
        if (freeMemory) GetPool().Free(this, false);
    }
    void* GetObject() const override { return mpTrack.Get(); }
    uint32_t GetFunctionKey() const override { return FoldAddress(reinterpret_cast<uintptr_t>(mpTrack.Get())); }
    MetaClassDescription* GetArgumentDescription() const override { return GetMetaClassDescription<PC>(); }
    void Invoke(void* value, MetaClassDescription*) override {
        const auto* top = static_cast<const PC*>(value);
        if (!top || top->HasFlags(PC::ePaused) || !mpTrack) return;
        Seams::StopVoiceSounds(mpTrack.Get());
        // The chore's mixers keep their own references to the values they were handed.
        mpTrack->UnlockResource(mhLipSync.mpHandleObjectInfo);
    }

private:
    Ptr<PC> mpTrack;
    HandleBase mhLipSync;
};

}  // namespace

bool LanguageResource::StartVoice(PlaybackController* controller) const {
    const Handle<VoiceData> voice = GetVoiceToPlay();
    if (!controller || !voice.GetHandleObjectPointer()) return false;
    controller->SetFlags(PC::eVoiceChannel);
    Seams::StartVoiceSound(voice, controller);
    return true;
}

Ptr<PlaybackController> LanguageResource::Play(float contribution) {
    const Handle<VoiceData> voice = GetVoiceToPlay();
    if (!voice.GetHandleObjectPointer()) return Ptr<PC>();
    Ptr<PC> controller(new PC);
    controller->SetLength(GetVoiceLength());
    controller->mName = voice.GetObjectName();
    controller->mContribution = contribution;
    StartVoice(controller.Get());
    PlayLineOnSpeaker(Ptr<LanguageResource>(this), ActorToAgent(mPrefix), controller);
    controller->Play();
    return controller;
}

bool PlayLineOnSpeaker(Ptr<LanguageResource> line, const String&, Ptr<PlaybackController> controller) {
    if (!line || !controller) return false;
    // The dialog manager's remap acts on lines as on the dialog chores.
    String name = ActorToAgent(line->GetPrefix());
    Seams::DialogChoreAgentRemap.CallOr(false, name, name);
    Ptr<Agent> agent = FindAgent(name);
    Ptr<Node> node = agent ? agent->GetNode() : Ptr<Node>();
    AnimationManager* manager = node ? node->GetObjData<AnimationManager>(String(), false) : nullptr;
    const Handle<Animation> animation = line->GetPresentAnimationHandle();
    auto* loaded = static_cast<Animation*>(animation.GetHandleObjectPointer());
    if (!manager || !loaded) return false;
    manager->AddAnimation(controller.Get(), loaded, -1);
    return true;
}

MetaOpResult LanguageResource::MetaOperation_AddToChore(void* object, MetaClassDescription* cls,
                                                        MetaMemberDescription* member, void* userData) {
    const MetaOpResult result = MetaOp_AddToChoreDefault(object, cls, member, userData);
    // Adds no curves beyond the line's own; loads the explicit animation and
    // voice while the chore is built. A voice that is not there is named when the
    // line plays, with the line and its language.
    auto* line = static_cast<LanguageResource*>(object);
    for (const HandleBase* explicitOne : {static_cast<const HandleBase*>(&line->mhAnimation),
                                          static_cast<const HandleBase*>(&line->mhVoiceData)}) {
        if (explicitOne->GetObjectName().empty()) continue;
        if (explicitOne == &line->mhVoiceData && !ObjCache::Available(explicitOne->GetObjectName())) continue;
        if (void* loaded = explicitOne->GetHandleObjectPointer())
            MetaOp_AddToChoreDefault(loaded, explicitOne->GetTypeDescription(), nullptr, userData);
    }
    return result;
}

MetaOpResult LanguageResource::MetaOperation_AddToChoreAgentInst(void* object, MetaClassDescription*,
                                                                 MetaMemberDescription*, void* userData) {
    auto* line = static_cast<LanguageResource*>(object);
    auto* instance = static_cast<ChoreAgentInst*>(userData);
    PC* controller = instance ? instance->GetController() : nullptr;
    if (!line || !controller) return eMetaOpSuccess;
    // The line is read to the end: the lines and sounds it loads run the loading call,
    // which may switch the language or purge the database the line lives in.
    const HandleLock<LanguageDatabase> database = HoldLineDatabase(line);

    controller->SetPriority(kSpeechPriority);
    controller->SetFlags(PC::eVoiceChannel);
    const int playingFor = Seams::PlayingDialogInstanceID.CallOr(-1);
    if (playingFor != -1)
        controller->AddObjData(new DialogInstance::InstanceID(playingFor),
                               String(DialogInstance::InstanceID::kObjDataName));

    auto* subtitle = new Subtitle;
    if (Chore* chore = instance->GetChoreInst() ? instance->GetChoreInst()->GetChore() : nullptr) {
        subtitle->mSequenceFlags = SequenceFlags(*chore, line->mName);
        subtitle->mSequenceName = chore->mName;
    }
    subtitle->Display(Ptr<PC>(controller), Handle<LanguageResource>(line->mName));
    controller->AddAnonymousObjData<Subtitle>(subtitle);

    const ChoreResource* track = instance->GetChoreResource();
    HandleBase lipSync;
    if (!track || !(track->mFlags.mFlags & kTrackNoLipSync)) {
        lipSync = line->GetPresentAnimationHandle();
        AddToAgentInst(lipSync, instance);
    }
    AddToAgentInst(line->GetVoiceToPlay(), instance);
    if (Ptr<PC> top = controller->GetTopController(); top.Get() != controller)
        top->AddCompletedCallback(NewPooledCallback<ReleaseLineAtEnd>(controller, lipSync));
    return eMetaOpSuccess;
}
