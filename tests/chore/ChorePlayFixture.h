#pragma once
// Chores played on agents, from C++ and from Lua: a started script host over a
// mounted game folder, a skinned agent "Hero" (joints hips, arm, head and
// its eyes eye_L, eye_R; arm and head belong to the group "upper" at 1.0) of an open scene, an animation
// "wave.anm" moving arm and hips along x by their time (x = t) and setting
// the float property "Glow" to t, and chores held by the cache, built track
// by track. A frame runs what the engine's frame runs for chores: the
// controllers, ChoreInst::UpdateAll and both animation-manager passes.
#include <string>

#include "anim/AnimationManager.h"
#include "anim/AnimationMixer.h"
#include "anim/IntrinsicCreators.h"
#include "anim/KeyframedValue.h"
#include "anim/Skeleton.h"
#include "anim/SkeletonInstance.h"
#include "app/StartupTypes.h"
#include "chore/AddToChoreDefault.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "meta/MetaOpIntrinsics.h"
#include "resource/ModulePropertySets.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/ScriptFilesFixture.h"

class ChorePlayFixture : public ScriptFilesFixture {
protected:
    using PC = PlaybackController;

    void SetUp() override {
        ScriptFilesFixture::SetUp();
        static const bool described = [] {
            DescribeStartupTypes();
            RegisterIntrinsicObjectState();
            RegisterIntrinsicCreateAnimMixer();
            RegisterIntrinsicCreateKeyFramedValue();
            RegisterIntrinsicInterpolate();
            return true;
        }();
        (void)described;
        Mount();
        mModule = MakeSet("module_skeleton.prop");
        Of(mModule).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), Handle<Skeleton>(), true);
        LoadModuleHandles();
        auto* skeleton = new Skeleton;
        const Quaternion rest(0, 0, 0, 1);
        skeleton->AddEntry(String("hips"), String(), Vector3(0, 1, 0), rest);
        skeleton->AddEntry(String("arm"), String("hips"), Vector3(0, 0.5f, 0), rest);
        skeleton->AddEntry(String("head"), String("hips"), Vector3(0, 0.7f, 0), rest);
        skeleton->AddEntry(String("eye_L"), String("head"), Vector3(0.05f, 0.1f, 0.1f), rest);
        skeleton->AddEntry(String("eye_R"), String("head"), Vector3(-0.05f, 0.1f, 0.1f), rest);
        for (const char* joint : {"arm", "head"})
            skeleton->mEntries[skeleton->FindEntry(String(joint))].mResourceGroupMembership[String("upper")] = 1.0f;
        mSkeleton = Handle<Skeleton>(mCache->Create(String("hero.skl"), skeleton, GetMetaClassDescription<Skeleton>()));
        mScene.SetName(String("yard.scene"));
        mScene.Open();
        mHero = MakeAgent("Hero", true);
        MakeWave();
        mSavedDelay = gCameraChangedLevel;
    }
    void TearDown() override {
        lua_settop(L, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        PC::StopAll();
        for (Ptr<Agent>& agent : mAgents)
            if (agent) {
                agent->GetNode()->Detach(false);
                Agent::Destroy(agent);
            }
        mAgents.clear();
        mScene.mAgentList.DeleteAll();
        if (mScene.IsActive()) mScene.Close();
        PC::CollectUnreferenced();
        mChores.clear();
        mWave.Clear();
        mSkeleton.Clear();
        mModule.Clear();
        ReleaseModuleHandles();
        gCameraChangedLevel = mSavedDelay;
        ScriptFilesFixture::TearDown();
    }

    // An agent of the scene (with an entry), skinned with hero.skl when asked.
    Agent* MakeAgent(const char* name, bool skinned) {
        Handle<PropertySet> props = MakeSet((std::string(name) + " Runtime Properties").c_str());
        Of(props).SetKeyValue(String("Glow"), 0.0f, true);
        if (skinned) {
            EXPECT_TRUE(Of(props).AddParent(mModule));
            Of(props).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), mSkeleton, true);
        }
        auto* info = new Scene::AgentInfo;
        info->mAgentName = name;
        mScene.mAgentList.AddTail(info);
        Ptr<Agent> agent = Agent::Create(String(name), Ptr<Scene>(&mScene));
        agent->SetProperties(props);
        info->mpAgent = agent;
        mAgents.push_back(agent);
        return agent.Get();
    }

    // wave.anm: arm and hips at x = t for t in [0, 2], Glow = t.
    void MakeWave() {
        auto* wave = new Animation;
        wave->mName = "wave.anm";
        wave->mLength = 2.0f;
        for (const char* bone : {"arm", "hips"}) {
            auto* curve = new KeyframedValue<Vector3>;
            curve->mName = bone;
            curve->AddKey(0.0f, Vector3(0, 0, 0), KeyframedValueInterface::eTangentKnot);
            curve->AddKey(2.0f, Vector3(2, 0, 0), KeyframedValueInterface::eTangentKnot);
            wave->AddValue(curve);
        }
        auto* glow = new KeyframedValue<float>;
        glow->mName = "Glow";
        glow->mFlags |= eValueFlag_Property;
        glow->AddKey(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot);
        glow->AddKey(2.0f, 2.0f, KeyframedValueInterface::eTangentKnot);
        wave->AddValue(glow);
        mWave = Handle<Animation>(mCache->Create(String("wave.anm"), wave, GetMetaClassDescription<Animation>()));
    }

    // A new chore held by the cache under `name`, `length` seconds long.
    Chore& NewChore(const char* name, float length) {
        auto* chore = new Chore;
        chore->mLength = length;
        mChores.emplace_back(mCache->Create(String(name), chore, GetMetaClassDescription<Chore>()));
        PerformMetaOperation(chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOpSetObjectName,
                             nullptr, const_cast<String*>(&mChores.back().GetObjectName()));
        return *chore;
    }
    // A track of `chore` playing `resource` (its length and curves from its
    // type), without blocks.
    static ChoreResource& Track(Chore& chore, const char* resource) {
        auto* track = new ChoreResource;
        track->mResName = resource;
        track->mhObject.SetFromName(String(resource), nullptr);
        chore.AdoptResource(track);
        if (void* object = track->GetResourceObject()) {
            MetaClassDescription* type = track->mhObject.GetTypeDescription();
            PerformMetaOperation(object, type, nullptr, eMetaOpGetLength, nullptr, &track->mResLength);
            PerformMetaOperation(object, type, nullptr, eMetaOpAddToChore, &MetaOp_AddToChoreDefault, track);
        }
        return *track;
    }
    static ChoreAgent& AgentOf(Chore& chore, const char* name, std::initializer_list<int> tracks) {
        auto* agent = new ChoreAgent;
        agent->mAgentName = name;
        for (int index : tracks) agent->mResources.Push(index);
        chore.AdoptAgent(agent);
        return *agent;
    }
    // "walk.chore": Hero's one track plays wave.anm in a block [0.5, 2.5]
    // with 0.25 s fades, in a chore of 3 s.
    Chore& Walk() {
        Chore& chore = NewChore("walk.chore", 3.0f);
        Track(chore, "wave.anm").AddBlock(0.5f, 0.25f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
        AgentOf(chore, "Hero", {0});
        return chore;
    }

    // Plays `chore` on a new controller, started; the controller is held by the caller's Ptr.
    Ptr<PC> Play(Chore& chore, int priority = 100, const Map<String, String>* remap = nullptr) {
        Ptr<PC> controller(new PC);
        chore.Play(priority, remap, controller.Get());
        controller->Play();
        return controller;
    }
    // One frame of `seconds`, as the engine's frame runs the chore steps (and
    // the change callbacks of the keys they drive).
    static void Frame(float seconds) {
        PC::UpdateAll(seconds);
        ChoreInst::UpdateAll();
        AnimationManager::UpdateAll(-2);
        AnimationManager::UpdateAll(1);
        PropertySet::UpdateAll();
    }

    static ChoreInst* InstanceOf(PC* controller) {
        return controller ? controller->GetObjData<ChoreInst>(String(), false) : nullptr;
    }
    static Node* Joint(Agent* agent, const char* name) {
        SkeletonInstance* skeleton = SkeletonInstanceOf(agent);
        SkeletonInstance::SklNodeData* joint = skeleton ? skeleton->FindNode(String(name)) : nullptr;
        return joint ? joint->mNode.Get() : nullptr;
    }
    float Glow(Agent* agent) {
        float value = -1;
        PropertySet::Resolve(agent->GetProperties())->GetKeyValue(String("Glow"), value, true);
        return value;
    }
    // The contribution scale of the first source of `instance`'s mixer for
    // `name` of type T; -1 when it has no such mixer.
    template <class T> static float MixerScale(ChoreAgentInst& instance, const char* name) {
        auto* mixer = dynamic_cast<AnimationMixer<T, 1>*>(
            instance.FindValue(GetMetaClassDescription<T>(), String(name)));
        return mixer && mixer->mMixedValues.mpHead ? mixer->mMixedValues.mpHead->mContributionScale : -1.0f;
    }

    static bool Reported(const std::string& part) {
        for (const Report& r : Reports())
            if (r.text.find(part) != std::string::npos) return true;
        return false;
    }

    ScopedSeamFill<decltype(Seams::ScriptAgents)> mRealAgents{Seams::ScriptAgents, &GetScriptAgentAccess};
    Scene mScene;
    Agent* mHero = nullptr;
    std::vector<Ptr<Agent>> mAgents;
    Handle<PropertySet> mModule;
    Handle<Skeleton> mSkeleton;
    Handle<Animation> mWave;
    std::vector<HandleBase> mChores;
    int mSavedDelay = 0;
};
