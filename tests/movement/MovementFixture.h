#pragma once
// Agents of opened scenes with the walking modules ("module_path_to.prop",
// "module_walk_animator.prop") and the skeleton module, animations made in
// code and cached by name, and play clocks the fixture holds.
#include <memory>
#include <string>
#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/IntrinsicCreators.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "anim/Skeleton.h"
#include "anim/SingleValue.h"
#include "resource/ModulePropertySets.h"
#include "scene/Node.h"
#include "scene/SceneFixture.h"

class MovementFixture : public SceneFixture {
public:
    using SceneFixture::Run;

    void SetUp() override {
        SceneFixture::SetUp();
        RegisterIntrinsicInterpolate();
        RegisterIntrinsicCreateAnimMixer();
        mPathTo = MakeSet("module_path_to.prop");
        Of(mPathTo).SetKeyValue<float>(String("Max Path Length"), 1000.0f, true);
        Of(mPathTo).SetKeyValue<float>(String("Walk Radius"), 0.5f, true);
        Of(mPathTo).SetKeyValue<Vector3>(String("Use Direction"), Vector3(0, 0, 1), true);
        mWalk = MakeSet("module_walk_animator.prop");
        mSkeletonModule = MakeSet("module_skeleton.prop");
        Of(mSkeletonModule).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), Handle<Skeleton>(), true);
        LoadModuleHandles();
    }
    void TearDown() override {
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        mClocks.clear();
        PlaybackController::CollectUnreferenced();
        ReleaseModuleHandles();
        mPathTo = mWalk = mSkeletonModule = Handle<PropertySet>();
        mSkeleton = Handle<Skeleton>();
        SceneFixture::TearDown();
        mAnimations.clear();
    }

    // A new scene holding one agent `name` at `at` turned by `rot`, whose
    // scene properties derive from `modules` and are set up by `keys`, opened.
    template <class Keys>
    Agent& OpenAgent(const char* name, std::initializer_list<Handle<PropertySet>> modules, Keys keys,
                     Vector3 at = Vector3(), Quaternion rot = Quaternion()) {
        Scene& scene = NewScene((std::to_string(mScenes++) + "walk.scene").c_str());
        Scene::AgentInfo* info = scene.AddAgentInfo(String(name), Handle<PropertySet>(), at, rot, false);
        for (const Handle<PropertySet>& module : modules) EXPECT_TRUE(info->mAgentSceneProps.AddParent(module));
        keys(info->mAgentSceneProps);
        scene.Open();
        return *FindAgent(String(name));
    }
    Agent& OpenAgent(const char* name, std::initializer_list<Handle<PropertySet>> modules = {},
                     Vector3 at = Vector3(), Quaternion rot = Quaternion()) {
        return OpenAgent(name, modules, [](PropertySet&) {}, at, rot);
    }

    // A playing clock of that length, held by the fixture.
    PlaybackController* Clock(float length, const char* name = "clock") {
        auto* clock = new PlaybackController;
        clock->mName = name;
        clock->SetLength(length);
        clock->Play();
        mClocks.emplace_back(clock);
        return clock;
    }
    // An animation of `length` the fixture owns; cached under `name` when it
    // ends in ".anm".
    Animation* MakeAnimation(const char* name, float length) {
        auto* animation = new Animation;
        animation->mName = name;
        animation->mLength = length;
        const std::string text(name);
        if (text.size() > 4 && text.substr(text.size() - 4) == ".anm")
            mCache->Create(String(name), animation, GetMetaClassDescription<Animation>());
        else
            mAnimations.emplace_back(animation);
        return animation;
    }
    // A settable root-motion value of the animation.
    template <class T> static SingleValue<T>* RootValue(Animation* animation, const char* name, const T& value) {
        auto* single = new SingleValue<T>;
        single->mName = name;
        single->mFlags = eValueFlag_RootMotion;
        single->SetValue(value);
        animation->AddValue(single);
        return single;
    }
    // Plays the animation on the agent with every part.
    static void Play(Agent& agent, PlaybackController* clock, Animation* animation) {
        AnimationManager::Of(&agent, true)->AddAnimation(clock, animation, -1);
    }
    static Node& NodeOf(Agent& agent) { return *agent.GetNode(); }

    Handle<PropertySet> mPathTo;
    Handle<PropertySet> mWalk;
    Handle<PropertySet> mSkeletonModule;
    Handle<Skeleton> mSkeleton;
    std::vector<Ptr<PlaybackController>> mClocks;
    std::vector<std::unique_ptr<Animation>> mAnimations;
    int mScenes = 0;
};
