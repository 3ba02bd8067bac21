/*
 * Turns the heights of watched foot nodes into step sounds. The registered attach pass gives a
 * matching agent one object, whose key callbacks fill in the sound list, volume, heights and
 * monitors. From then on Update polls the monitors, and any step among them leads to a single
 * PlayStep, which starts a sound on a fresh controller and moves the turn on. The height setters
 * write both the object's values and the monitors' copies, so the two stay equal.
 */
#include "media/FootSteps.h"

#include "anim/PlaybackController.h"
#include "core/FrameClock.h"
#include "media/AudioSound.h"
#include "movement/WalkAnimator.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"

namespace {
// Built on the first call and shared afterwards, so the key is ready whatever the order of static
// initialisation.
const String& FootNodesKey() {
    static const String key("Footsteps - Foot Nodes");
    return key;
}
const String& SoundFilesKey() {
    static const String key("Footsteps - Sound files");
    return key;
}
const String& VolumeAdjustKey() {
    static const String key("Footsteps - Volume Adjust");
    return key;
}
const String& MinHeightKey() {
    static const String key("Footsteps - Min Height");
    return key;
}
const String& MaxHeightKey() {
    static const String key("Footsteps - Max Height");
    return key;
}
const String& UseWalkAnimatorKey() {
    static const String key("Footsteps - Use Walk Animator");
    return key;
}

PropertySet* PropertiesOf(Agent* agent) { return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr; }
} // namespace

void FootSteps::FootStepMonitor::SetNode(const Ptr<Node>& node) {
    mpNode = node;
    mbFootDown = false;
}

// The monitors are copied with their nodes and foot-down state, but the key callbacks stay bound
// to the original, so later property changes don't reach the copy.
FootSteps::FootSteps(const FootSteps& other)
    : Periodic(),
      mpAgent(other.mpAgent),
      mNextSound(other.mNextSound),
      mVolumeAdjust(other.mVolumeAdjust),
      mMinHeight(other.mMinHeight),
      mMaxHeight(other.mMaxHeight),
      mSoundOrder(other.mSoundOrder),
      mFootNodeNames(other.mFootNodeNames),
      mSoundFiles(other.mSoundFiles),
      mMonitors(other.mMonitors),
      mbSkipFirstStep(other.mbSkipFirstStep) {}

FootSteps::~FootSteps() {
    // The callbacks point at this object, and the properties are reached through mpAgent, so this
    // must come before mpAgent is cleared.
    if (PropertySet* props = PropertiesOf(mpAgent.Get())) props->RemoveCallbacksOf(this);
    mMonitors.Clear();
    mSoundFiles.Clear();
    mpAgent.Clear();
}

void FootSteps::AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = PropertiesOf(agent.Get());
    if (!props || !props->HasParent(module, true)) return;
    auto* steps = new FootSteps;
    steps->BindKeyCallbacks(agent);
    agent->GetNode()->AddObjData(steps, String());
}

void FootSteps::BindKeyCallbacks(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet* props = PropertiesOf(agent.Get());
    if (!props) return;
    props->AddKeyCallback<DCArray<Handle<AudioData>>>(SoundFilesKey(), this, &FootSteps::SetSoundFiles);
    props->AddKeyCallback<float>(VolumeAdjustKey(), this, &FootSteps::SetVolumeAdjust);
    props->AddKeyCallback<float>(MinHeightKey(), this, &FootSteps::SetMinHeight);
    props->AddKeyCallback<float>(MaxHeightKey(), this, &FootSteps::SetMaxHeight);
    props->AddKeyCallback<DCArray<String>>(FootNodesKey(), this, &FootSteps::SetFootNodes);
    props->CallKeyCallbacksOf(this);
}

void FootSteps::SetFootNodes(const DCArray<String>& names) {
    mMonitors.Clear();
    mFootNodeNames = names;
    Node* root = mpAgent ? mpAgent->GetNode().Get() : nullptr;
    if (!root) return;
    for (const String& name : names) {
        Node* foot = root->FindByName(name);
        // A name missing from the tree is skipped, so monitor indices need not match those of
        // mFootNodeNames.
        if (!foot) continue;
        FootStepMonitor* monitor = mMonitors.AddElement();
        monitor->SetNode(Ptr<Node>(foot));
        monitor->mpAgent = mpAgent;
        // UpdateMonitor reads only the monitor's own heights, so a new monitor must be given the
        // current ones here.
        monitor->mMinHeight = mMinHeight;
        monitor->mMaxHeight = mMaxHeight;
    }
}

void FootSteps::SetSoundFiles(const DCArray<Handle<AudioData>>& sounds) {
    mSoundFiles = sounds;
    // The order holds indices into the old list, so it must be rebuilt whenever the list changes.
    RebuildSoundOrder();
}

void FootSteps::SetMinHeight(const float& height) {
    mMinHeight = height;
    for (FootStepMonitor& monitor : mMonitors) monitor.mMinHeight = height;
}

void FootSteps::SetMaxHeight(const float& height) {
    mMaxHeight = height;
    for (FootStepMonitor& monitor : mMonitors) monitor.mMaxHeight = height;
}

void FootSteps::RebuildSoundOrder() {
    mSoundOrder.Clear();
    for (int i = 0; i < mSoundFiles.GetSize(); ++i) mSoundOrder.Push(i);
    mNextSound = 0;
}

void FootSteps::Update() {
    bool stepped = false;
    // The call stands left of || so that every monitor is updated. The other way round, the first
    // step would short-circuit the rest and leave their foot state stale.
    for (FootStepMonitor& monitor : mMonitors) stepped = UpdateMonitor(monitor) || stepped;
    if (!stepped) return;
    // Monitors start with the foot up, so a foot already resting below the minimum height reports
    // a step at its first check; this flag swallows the first one.
    if (mbSkipFirstStep)
        mbSkipFirstStep = false;
    else
        PlayStep();
}

bool FootSteps::UpdateMonitor(FootStepMonitor& monitor) {
    // With practically no frame time, as when time stands still, the foot state is left as it was.
    if (gFrameTime < 0.000001f || !monitor.mpNode) return false;
    bool useWalkAnimator = true;
    if (PropertySet* props = PropertiesOf(monitor.mpAgent.Get()))
        props->GetKeyValue<bool>(UseWalkAnimatorKey(), useWalkAnimator, true);
    // The agent the foot belongs to; a joint made without one is the watched agent's.
    Agent* owner = monitor.mpNode->GetAgent().Get();
    if (!owner) owner = monitor.mpAgent.Get();
    if (!owner || !owner->GetNode()) return false;
    if (useWalkAnimator) {
        // Returning before the height test freezes mbFootDown: a foot lifted during a low-weight
        // spell still counts as down until a later check finds it above the maximum.
        if (WalkAnimator* walk = WalkAnimator::Of(owner); walk && walk->GetForwardContribution() < 0.9f) return false;
    }
    // Measured in the owner's space, so the agent's own position and tilt in the world don't count
    // as foot height.
    const float height = owner->GetWorldTransform().ToLocal(monitor.mpNode->GetWorldTransform().mTrans).y;
    // Two thresholds keep a jittering foot from stepping repeatedly. With 0.05 and 0.075: 0.04
    // steps, 0.06 changes nothing, 0.08 lifts the foot, and the next 0.04 steps again. Both
    // comparisons are strict, so exactly 0.05 is no step.
    if (monitor.mbFootDown) {
        if (height > monitor.mMaxHeight) monitor.mbFootDown = false;
        return false;
    }
    if (height < monitor.mMinHeight) {
        monitor.mbFootDown = true;
        return true;
    }
    return false;
}

void FootSteps::PlayStep() {
    if (mSoundOrder.GetSize() == 0) return;
    const int index = mSoundOrder[mNextSound];
    // An index outside the list yields an empty handle instead of a read past the array.
    const Handle<AudioData> handle = index >= 0 && index < mSoundFiles.GetSize() ? mSoundFiles[index]
                                                                                 : Handle<AudioData>();
    if (auto* data = static_cast<AudioData*>(handle.GetHandleObjectPointer())) {
        Ptr<PlaybackController> controller(new PlaybackController);
        controller->SetLength(data->mLength);
        controller->mName = handle.GetObjectName();
        auto* sound = new AudioSound;
        sound->SetData(handle);
        sound->SetController(controller);
        // Its own time: not muted by slow time scales, never moved to the clock's time.
        controller->SetFlags(PlaybackController::eTimeSyncOff);
        controller->mContribution = mVolumeAdjust;
        controller->Play();
        // The controller now owns the sound, while the sound holds a Ptr back to it. The sound
        // lets that go when the controller stops, which breaks the cycle.
        controller->AddAnonymousObjData<AudioSound>(sound);
    }
    // Outside the check above, so a sound without data still uses up its turn. With three sounds
    // the turn runs 0, 1, 2, then the rebuild returns it to 0.
    if (++mNextSound >= mSoundOrder.GetSize()) RebuildSoundOrder();
}

FootSteps* FootSteps::Of(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    // The empty name must match the one AttachToAgent stores the object under.
    return node ? node->GetObjData<FootSteps>(String(), false) : nullptr;
}

void FootSteps::WriteModuleProperties() {
    PropertySet set;
    // With both lists empty by default, an agent has to name its feet and sounds before anything
    // is heard.
    set.SetKeyValue<DCArray<String>>(FootNodesKey(), DCArray<String>(), true);
    set.SetKeyValue<DCArray<Handle<AudioData>>>(SoundFilesKey(), DCArray<Handle<AudioData>>(), true);
    // Differs from the member's initial 0.5, which holds only until the key's callback delivers a
    // value.
    set.SetKeyValue<float>(VolumeAdjustKey(), 0.9f, true);
    set.SetKeyValue<float>(MinHeightKey(), 0.05f, true);
    set.SetKeyValue<float>(MaxHeightKey(), 0.075f, true);
    set.SetKeyValue<bool>(UseWalkAnimatorKey(), true, true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::FootSteps), set);
}

void FootSteps::RegisterModule() {
    SetModuleAttachPass(AgentModule::FootSteps, &FootSteps::AttachToAgent);
    SetModuleBuilder(ModuleBuilder::FootSteps, &FootSteps::WriteModuleProperties);
}

MetaClassDescription* FootSteps::RegisterMetaMembers() {
    MetaRegistrar<FootSteps> r;
    r.Member<&FootSteps::mpAgent>("mpAgent");
    return r.Done();
}
