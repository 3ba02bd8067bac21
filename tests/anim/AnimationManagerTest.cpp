// Animation managers: values handed to bones and property keys, animation-set
// variants, following controllers to their stop, and managers that go while
// their controllers still play.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KeyedValues.h"
#include "anim/AnimationManager.h"
#include "anim/IntrinsicCreators.h"
#include "anim/SkeletonInstance.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaOpIntrinsics.h"
#include "movement/Mover.h"
#include "resource/HandleMeta.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySetFixture.h"
#include "scene/Agent.h"
#include "scene/NavCam.h"
#include "scene/Scene.h"

namespace {

using PC = PlaybackController;

// KeepReport is a free function with no fixture to write to, so the texts live in this static
// list. It outlives each test, which is why SetUp clears it.
std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
}
// Only the text is kept, as a copy, so nothing depends on how long the reported String lives.
void KeepReport(int, const char*, const String& text) { Reports().emplace_back(text.c_str()); }

// Two joints: the hips as root, with no parent name, and the head below them. The hips rest at y =
// 1, the height the tests expect as long as no animation has moved them. The caller takes
// ownership; SetUp passes the skeleton on to the cache.
Skeleton* MakeSkeleton() {
    auto* skeleton = new Skeleton;
    skeleton->AddEntry(String("hips"), String(), Vector3(0, 1, 0), Quaternion(0, 0, 0, 1));
    skeleton->AddEntry(String("head"), String("hips"), Vector3(0, 0.5f, 0), Quaternion(0, 0, 0, 1));
    return skeleton;
}

class AnimationManagerTest : public PropertySetFixture {
protected:
    // The base fixture comes first, since the sets and the cache used below are its business. The
    // module set exists before LoadModuleHandles runs, and the skeleton is prepared before an
    // agent uses it.
    void SetUp() override {
        PropertySetFixture::SetUp();
        RegisterIntrinsicInterpolate(); // keys blend, and mixers are made, as start-up has it
        RegisterIntrinsicCreateAnimMixer();
        // Both counts are process-wide. Starting from 0 is what lets TearDown blame a leftover
        // controller or manager on the test that just ran.
        ASSERT_EQ(PC::GetCount(), 0);
        ASSERT_EQ(AnimationManager::GetCount(), 0);
        Reports().clear();
        mOldWatcher = SetConsoleReportWatcher(&KeepReport);
        // The module set has the "Skeleton File" key with an empty handle. Each hero's set takes
        // this set as its parent and overrides the key with the real skeleton.
        mModule = MakeSet("module_skeleton.prop");
        Of(mModule).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), Handle<Skeleton>(), true);
        LoadModuleHandles();
        mScene.SetName(String("yard.scene"));
        mSkeleton = Handle<Skeleton>(mCache->Create(String("hero.skl"), MakeSkeleton(),
                                                    GetMetaClassDescription<Skeleton>()));
        mSkeleton->Prepare();
    }
    // The order matters. Agents go first, as their managers still hold controllers and bindings to
    // animation values; then the test's references to the clocks; and the animations are freed
    // only once both counts have been checked against 0.
    void TearDown() override {
        // A test that destroys its agent itself clears the slot, so empty entries are passed over
        // here.
        for (Ptr<Agent>& agent : mAgents)
            if (agent) {
                if (Ptr<Node> node = agent->GetNode()) node->Detach(false);
                Agent::Destroy(agent);
            }
        mScene.mAgentList.DeleteAll();
        mClocks.clear();
        // This has to follow mClocks.clear(), which drops the fixture's references, and precede
        // the count, since it is the collection that removes controllers nobody refers to.
        PC::CollectUnreferenced();
        EXPECT_EQ(PC::GetCount(), 0);
        EXPECT_EQ(AnimationManager::GetCount(), 0);
        mAnimations.clear();
        mCachedAnimations.clear();
        mSkeleton.Clear();
        mModule.Clear();
        ReleaseModuleHandles();
        SetConsoleReportWatcher(mOldWatcher);
        PropertySetFixture::TearDown();
    }

    // A skinned agent of the yard whose runtime set holds the float "Glow" 0.0.
    Agent& MakeHero(const char* name) {
        // The info belongs to the scene's list, which deletes it in TearDown through DeleteAll.
        auto* info = new Scene::AgentInfo;
        info->mAgentName = name;
        mScene.mAgentList.AddTail(info);
        info->mpAgent = Agent::Create(String(name), Ptr<Scene>(&mScene));
        mAgents.push_back(info->mpAgent);
        Handle<PropertySet> props = MakeSet((std::string(name) + ".prop").c_str());
        // Through the parent a hero also sees keys set on the module later on, as the test with
        // the inherited "Mode" key needs.
        EXPECT_TRUE(Of(props).AddParent(mModule));
        Of(props).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), mSkeleton, true);
        Of(props).SetKeyValue<float>(String("Glow"), 0.0f, true);
        Of(props).SetKeyValue<int>(String("Count"), 3, true);
        mAgents.back()->SetProperties(props);
        // The reference is to the agent and not to the vector's slot, so making a second hero,
        // which may move the slots, leaves it valid.
        return *mAgents.back();
    }
    // A failed lookup leaves the -1, a value no test expects, so a missing key cannot pass for a
    // real one.
    static float Glow(Agent& agent) {
        float value = -1.0f;
        PropertySet::Resolve(agent.GetProperties())->GetKeyValue<float>(String("Glow"), value, true);
        return value;
    }
    // Nothing is checked on the way: the agent must have a skeleton instance and the joint must
    // exist, or the access goes through null.
    static Node& Joint(Agent& agent, const char* name) {
        return *agent.GetNode()->GetObjData<SkeletonInstance>(String(), false)->FindNode(String(name))->mNode;
    }
    // The curve's name and flags decide where its value goes: with flags 0 "hips" means a bone,
    // with the property flag "Glow" means a key of the agent's set. The curve is made with new and
    // handed to Animation::AddValue by the callers.
    template <class T>
    static KeyframedValue<T>* Curve(const char* name, int flags, std::initializer_list<KeyEntry<T>> keys) {
        auto* curve = new KeyframedValue<T>(Keyed<T>(keys));
        curve->mName = name;
        curve->mFlags = flags;
        return curve;
    }
    // An animation the fixture owns; cached under its name when `cached`.
    Animation* MakeAnimation(const char* name, bool cached) {
        auto* animation = new Animation;
        animation->mName = name;
        // The hips rise from y = 1 to y = 3 within a second, so time 0.5 gives 2. "Glow" has a
        // single key, which the sparse-value case of the chore test relies on.
        animation->AddValue(Curve<Vector3>("hips", 0, {{0.0f, Vector3(0, 1, 0)}, {1.0f, Vector3(0, 3, 0)}}));
        animation->AddValue(Curve<float>("Glow", eValueFlag_Property, {{0.0f, 1.0f}}));
        // Each animation has one owner. A cached one belongs to the cache and the fixture keeps a
        // handle to it; any other goes into mAnimations. Entering it in both would free it twice.
        if (cached) {
            mCache->Create(String(name), animation, GetMetaClassDescription<Animation>());
            mCachedAnimations.emplace_back(String(name));
            return animation;
        }
        mAnimations.emplace_back(animation);
        return animation;
    }
    // The clock is held by mClocks until TearDown, so the raw pointer stays good for the whole
    // test, even after the controller has stopped. Its length of 10 leaves room for the times the
    // tests set.
    PC* Clock(float contribution) {
        PC* c = new PC;
        mClocks.emplace_back(c);
        c->mContribution = contribution;
        c->mLength = 10.0f;
        c->Play();
        return c;
    }

    Handle<PropertySet> mModule;
    Handle<Skeleton> mSkeleton;
    Scene mScene;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<Ptr<PC>> mClocks;
    std::vector<std::unique_ptr<Animation>> mAnimations;
    std::vector<Handle<Animation>> mCachedAnimations;
    ConsoleReportWatcher mOldWatcher = nullptr;
};

TEST_F(AnimationManagerTest, ValuesReachBonesAndPropertyKeysUntilTheControllerStops) {
    Agent& hero = MakeHero("Hero");
    // With true the manager is made if the agent has none yet; a further call finds the same one.
    AnimationManager* manager = AnimationManager::Of(&hero, true);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(AnimationManager::Of(&hero, true), manager); // one manager per agent
    EXPECT_EQ(manager->mpAgent.Get(), &hero);

    PC* clock = Clock(0.5f);
    // The last argument is a mask of the kinds of value to play; -1 has all bits set and takes
    // every kind.
    manager->AddAnimation(clock, MakeAnimation("wave.anm", false), -1);
    EXPECT_EQ(clock->GetScene(), &mScene);
    EXPECT_EQ(manager->mNumAnimations, 1);
    ASSERT_EQ(manager->mpControllers.size(), 1u);
    // The animation has two values but one binding: "Glow" is bound to its property key, while the
    // bone value "hips" does not count here.
    EXPECT_EQ(manager->mBindings.mCount, 1);

    // Each frame blends from the key as it stands.
    AnimationManager::UpdateAll(-2);
    // Glow goes from 0 towards the animated 1 at weight 0.5, which gives 0.5. The next frame
    // starts from that result, not from the original 0: 0.5 + (1 - 0.5) * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(Glow(hero), 0.5f);
    AnimationManager::UpdateAll(-2);
    EXPECT_FLOAT_EQ(Glow(hero), 0.75f);
    EXPECT_EQ(Joint(hero, "hips").mLocal.mTrans, Vector3(0, 1, 0)); // -2 leaves the bones alone

    // A hidden agent's bones stay still while its keys update.
    clock->mContribution = 1.0f;
    // At 0.5 the hips curve stands halfway between 1 and 3. The joint must stay at 1 while the
    // agent is hidden and reach 2 on the first bone update after that.
    clock->SetTime(0.5f);
    hero.SetHidden(true);
    AnimationManager::UpdateAll(1);
    EXPECT_EQ(Joint(hero, "hips").mLocal.mTrans, Vector3(0, 1, 0));
    AnimationManager::UpdateAll(-2);
    // At full weight the blend gives the animated 1.0 whatever the key held before, here 0.75.
    EXPECT_FLOAT_EQ(Glow(hero), 1.0f);
    hero.SetHidden(false);
    AnimationManager::UpdateAll(1);
    EXPECT_NEAR(Joint(hero, "hips").mLocal.mTrans.y, 2.0f, 1e-5f);

    // Stopping takes the bindings and the controller out in the same call.
    PropertySet::Resolve(hero.GetProperties())->SetKeyValue<float>(String("Glow"), 0.25f, true);
    // The key was just set to 0.25 by hand. A binding that survived the stop would write 1.0 over
    // it in the update at the end of this test.
    clock->Stop();
    // Stop ends the playing and FireStopped runs the stopped callbacks, through which the manager
    // lets go of the controller. No frame loop runs here, so the test makes this call itself.
    clock->FireStopped();
    EXPECT_EQ(manager->mNumAnimations, 0);
    EXPECT_TRUE(manager->mpControllers.empty());
    EXPECT_EQ(manager->mBindings.mCount, 0);
    EXPECT_EQ(clock->GetStoppedCallbacks().GetCount(), 0);
    AnimationManager::UpdateAll(-2);
    EXPECT_FLOAT_EQ(Glow(hero), 0.25f);
}

TEST_F(AnimationManagerTest, APropertyValueBindsToAKeyOfItsOwnTypeAndAnIntValueToAnEnumerationKey) {
    Agent& hero = MakeHero("Hero");
    PropertySet* props = PropertySet::Resolve(hero.GetProperties());
    // Inherited: the key written on the agent's own set must stay an enumeration.
    Of(mModule).SetKeyValue(String("Mode"), NavCam::EnumMode{{}, NavCam::eLookAt}, true);
    // "Label" exists but holds a String, so the float value of that name finds a key and still
    // cannot bind to it.
    props->SetKeyValue(String("Label"), String("x"), true);
    AnimationManager* manager = AnimationManager::Of(&hero, true);
    auto* animation = new Animation;
    mAnimations.emplace_back(animation);
    animation->mName = "count.anm";
    animation->AddValue(Curve<int32_t>("Mode", eValueFlag_Property, {{0.0f, 6}}));     // an enumeration key
    animation->AddValue(Curve<float>("Label", eValueFlag_Property, {{0.0f, 9.0f}}));   // a String key
    animation->AddValue(Curve<float>("Count", eValueFlag_Property, {{0.0f, 9.0f}}));   // an int key
    animation->AddValue(Curve<float>("Missing", eValueFlag_Property, {{0.0f, 9.0f}})); // no key
    PC* clock = Clock(0.5f);
    manager->AddAnimation(clock, animation, -1);
    // Of the four values only "Mode" is bound. The other three are reported one by one and left
    // out, without keeping the animation from playing.
    EXPECT_EQ(manager->mBindings.mCount, 1);
    EXPECT_EQ(manager->mNumAnimations, 1); // still followed and counted
    int reported = 0;
    // The comparison with npos gives true for a report that contains the words, and adding it
    // counts 1. The three are Label, Count and Missing.
    for (const std::string& r : Reports()) reported += r.find("property key") != std::string::npos;
    EXPECT_EQ(reported, 3);

    // The enumeration blends as its int, halfway from 2 to 6, and keeps its type.
    AnimationManager::UpdateAll(-1);
    // Until now "Mode" was inherited from the module. The write creates the key on the agent's own
    // set, which is why its type has to be checked there.
    ASSERT_NE(props->GetKeyInfo(String("Mode"), false, false), nullptr);
    EXPECT_EQ(props->GetKeyType(String("Mode")), GetMetaClassDescription<NavCam::EnumMode>());
    NavCam::EnumMode mode{{}, NavCam::eNone};
    EXPECT_TRUE(props->GetKeyValue(String("Mode"), mode, true));
    // From 2 towards 6 at weight 0.5: 2 + (6 - 2) * 0.5 = 4.
    EXPECT_EQ(mode.mVal, NavCam::Mode(4));
    int count = 0;
    EXPECT_TRUE(props->GetKeyValue<int>(String("Count"), count, true));
    // A float value is not converted for an int key, so "Count" keeps the 3 that MakeHero gave it.
    EXPECT_EQ(count, 3);
    String label;
    EXPECT_TRUE(props->GetKeyValue(String("Label"), label, true));
    EXPECT_STREQ(label.c_str(), "x");
}

TEST_F(AnimationManagerTest, AnimationSetNamesPlayEachVariantOnce) {
    Agent& hero = MakeHero("Hero");
    AnimationManager* manager = AnimationManager::Of(&hero, true);
    // A set name is the part of an animation's name before the underscore: with A and B known,
    // "A_walk.anm" and "B_walk.anm" are variants of each other.
    manager->mAnimationSetNames.insert(String("A"));
    manager->mAnimationSetNames.insert(String("B"));
    Animation* a = MakeAnimation("A_walk.anm", true);
    Animation* b = MakeAnimation("B_walk.anm", true);
    MakeAnimation("A_walk", true);

    struct Case {
        const char* name;
        std::vector<Animation*> expected;
    };
    // Either variant leads to the same pair, whichever was asked for. An empty list stands for the
    // case where the animation comes back alone.
    for (const Case& c : {Case{"A_walk.anm", {a, b}}, Case{"B_walk.anm", {a, b}}, Case{"A_walk", {}}}) {
        SCOPED_TRACE(c.name);
        Ptr<Animation> played = Handle<Animation>(String(c.name)).GetObject();
        ASSERT_TRUE(played);
        // Being a set of pointers, the result holds an animation at most once, even if it is found
        // both as the one played and as a variant.
        Set<Ptr<Animation>> out;
        manager->CollectAnimations(played.Get(), out);
        if (c.expected.empty()) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out.begin()->Get(), played.Get());
            continue;
        }
        ASSERT_EQ(out.size(), c.expected.size());
        for (Animation* want : c.expected) EXPECT_TRUE(out.count(Ptr<Animation>(want)));
    }

    // Both variants play under the controller, each locked once.
    PC* clock = Clock(1.0f);
    // A single call with A brings in B as well: two animations and two locked resources under one
    // controller, and two bindings, as each variant has its own "Glow" value.
    manager->AddAnimation(clock, a, -1);
    EXPECT_EQ(manager->mNumAnimations, 2);
    EXPECT_EQ(manager->mpControllers.size(), 1u);
    EXPECT_EQ(clock->GetResourceCount(), 2);
    EXPECT_EQ(manager->mBindings.mCount, 2);
    clock->Stop();
    clock->FireStopped();
    // Animations added minus controllers stopped: the variant is not taken back.
    EXPECT_EQ(manager->mNumAnimations, 1);
    // The count above comes to 2 - 1 = 1, so it cannot tell whether the manager is idle; the empty
    // list of controllers and the binding count can.
    EXPECT_TRUE(manager->mpControllers.empty());
    EXPECT_EQ(manager->mBindings.mCount, 0);
}

TEST_F(AnimationManagerTest, ControllersFollowTheirCreationOrder) {
    Agent& hero = MakeHero("Hero");
    AnimationManager* manager = AnimationManager::Of(&hero, true);
    Animation* animation = MakeAnimation("wave.anm", false);
    std::vector<PC*> made;
    for (int i = 0; i < 5; ++i) made.push_back(Clock(1.0f));
    // The controllers are added out of order on purpose. The loop below then expects them in the
    // order they were made, 0 to 4, so the manager's list cannot be in order of adding.
    for (int i : {3, 0, 4, 1, 2}) manager->AddAnimation(made[i], animation, AnimationManager::eProperties);
    int i = 0;
    for (const Ptr<PC>& controller : manager->mpControllers) EXPECT_EQ(controller.Get(), made[i++]);
}

TEST_F(AnimationManagerTest, AnAgentDestroyedWhilePlayingStopsItsControllers) {
    Agent& hero = MakeHero("Hero");
    AnimationManager* manager = AnimationManager::Of(&hero, true);
    PC* clock = Clock(1.0f);
    manager->AddAnimation(clock, MakeAnimation("wave.anm", false), -1);
    // The local reference keeps the agent alive for the calls below, while the cleared slot keeps
    // TearDown from destroying it a second time.
    Ptr<Agent> gone = mAgents.back();
    mAgents.back().Clear();
    gone->GetNode()->Detach(false);
    Agent::Destroy(gone);
    EXPECT_EQ(AnimationManager::GetCount(), 0);
    // The test has not called Stop: the manager stopped the controller on its way out, and took
    // back its callback too.
    EXPECT_FALSE(clock->IsPlaying());
    EXPECT_EQ(clock->GetStoppedCallbacks().GetCount(), 0);
    AnimationManager::UpdateAll(-1);
}

TEST_F(AnimationManagerTest, AManagerFollowingASuppressedControllerGivesUpAndLeavesNoCallback) {
    Agent& hero = MakeHero("Hero");
    AnimationManager* manager = AnimationManager::Of(&hero, true);
    PC* clock = Clock(1.0f);
    manager->AddAnimation(clock, MakeAnimation("wave.anm", false), -1);
    // With its callbacks suppressed the controller cannot tell the manager that it has stopped.
    // The manager must not wait for that call; it reports once and removes its callback by itself.
    clock->SetFlags(PC::eCallbacksSuppressed);
    Ptr<Agent> gone = mAgents.back();
    mAgents.back().Clear();
    gone->GetNode()->Detach(false);
    Agent::Destroy(gone);
    EXPECT_EQ(AnimationManager::GetCount(), 0);
    int reported = 0;
    for (const std::string& r : Reports()) reported += r.find("would not stop") != std::string::npos;
    EXPECT_EQ(reported, 1);
    // The callbacks no longer reach the freed manager.
    EXPECT_EQ(clock->GetStoppedCallbacks().GetCount(), 0);
    // With callbacks allowed again, a full round of play and stop runs whatever is still
    // registered. A callback left behind would now call into the freed manager.
    clock->ClearFlags(PC::eCallbacksSuppressed);
    clock->Play();
    clock->Stop();
    clock->FireStopped();
}

// Root motion, texture and style values: what goes to the mover, the mesh and
// the style module.
Animation* ConsumerAnimation(std::vector<std::unique_ptr<Animation>>& owned) {
    // Ownership goes to the caller's list at once; the returned pointer is good as long as that
    // list keeps the animation.
    auto* animation = new Animation;
    owned.emplace_back(animation);
    animation->mName = "consumers.anm";
    // Each curve has one key at time 0 and exactly one of the consumer flags, so it concerns one
    // consumer and no other.
    auto curve = [&](const char* name, int flags) {
        auto* value = new KeyframedValue<Vector3>;
        value->AddKey(0.0f, Vector3(0, 0, 1), kKnot);
        value->mName = name;
        value->mFlags = flags;
        animation->AddValue(value);
    };
    curve("relativeNode", eValueFlag_RootMotion);
    curve("uv", eValueFlag_Texture);
    curve("idle", eValueFlag_Style);
    return animation;
}

TEST_F(AnimationManagerTest, RootMotionMakesTheAgentsOneMoverAndHandsItTheValues) {
    Agent& hero = MakeHero("Hero");
    ASSERT_EQ(Mover::Of(&hero, false), nullptr);
    AnimationManager* manager = AnimationManager::Of(&hero, true);
    // The count is compared with its state before the two animations, as it covers the movers of
    // all agents.
    const int before = Mover::GetCount();
    manager->AddAnimation(Clock(1.0f), ConsumerAnimation(mAnimations), -1);
    manager->AddAnimation(Clock(1.0f), ConsumerAnimation(mAnimations), -1);
    Mover* mover = Mover::Of(&hero, false);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->mpAgent.Get(), &hero);
    EXPECT_TRUE(mover->mbEnabled);
    EXPECT_EQ(Mover::GetCount(), before + 1);
    // Each controller is watched, and only the root-motion value reaches a mixer.
    EXPECT_EQ(mover->mControllers.size(), 2u);
    // One entry for each of the two controllers, both from "relativeNode". The name and the
    // Vector3 type lead to the mixer for relative positions; the other three stay empty.
    EXPECT_EQ(mover->mRelativePosMixer.GetEntryCount(), 2);
    EXPECT_EQ(mover->mAbsolutePosMixer.GetEntryCount() + mover->mAbsoluteRotMixer.GetEntryCount() +
                  mover->mRelativeRotMixer.GetEntryCount(),
              0);

    // Without the root-motion flag the mover is neither made nor told.
    Agent& other = MakeHero("Other");
    // All bits but the one for root motion, so the other kinds of value are still played.
    AnimationManager::Of(&other, true)->AddAnimation(Clock(1.0f), ConsumerAnimation(mAnimations),
                                                     -1 & ~AnimationManager::eRootMotion);
    EXPECT_EQ(Mover::Of(&other, false), nullptr);
}

TEST_F(AnimationManagerTest, EachUnbuiltConsumerReportsOncePerProcess) {
    // A snapshot of one seam. Two are taken, before and after the animations run, since what a
    // seam reports depends on what the process has already done.
    struct Probe {
        const char* name;
        bool filled;
        bool reported;
        bool reportedBefore;
    };
    auto probes = [] {
        auto probe = [](const auto& seam) {
            // Both fields take the same reading. The check below uses reportedBefore from the
            // first snapshot and reported from the second.
            return Probe{seam.GetName(), seam.IsFilled(), seam.HasReported(), seam.HasReported()};
        };
        return std::vector<Probe>{probe(Seams::StyleOnAnimationAdded),
                                  probe(Seams::StyleOnAnimationStopped),
                                  probe(Seams::MeshAddTextureAnimation),
                                  probe(Seams::MeshRemoveControllerTextureAnimations),
                                  probe(Seams::MeshUpdateTextureAnimations)};
    };
    // This must come before the first animation is added. Another test of the same process may
    // already have made a seam report, and that report will not come again.
    const std::vector<Probe> before = probes();
    Agent& hero = MakeHero("Hero");
    AnimationManager* manager = AnimationManager::Of(&hero, true);
    // The first round reaches the seams for adding, updating and stopping. The second repeats the
    // same calls to show that they stay silent from then on.
    for (int round = 0; round < 2; ++round) {
        PC* clock = Clock(1.0f);
        manager->AddAnimation(clock, ConsumerAnimation(mAnimations), -1);
        AnimationManager::UpdateAll(-1);
        clock->Stop();
        clock->FireStopped();
    }
    const std::vector<Probe> after = probes();
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        if (before[i].filled) continue; // its subsystem has landed
        EXPECT_TRUE(after[i].reported);
        // The opening bracket is part of the searched text, so a seam whose name merely begins
        // with this one's is not counted.
        const std::string text = std::string("Not built yet: ") + before[i].name + " (";
        int reports = 0;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the report begins with the text.
        for (const std::string& r : Reports()) reports += r.rfind(text, 0) == 0;
        // SetUp emptied the reports, so a seam that had spoken earlier in the process must show 0
        // here, and a fresh one 1 in spite of the two rounds.
        EXPECT_EQ(reports, before[i].reportedBefore ? 0 : 1);
    }
}

TEST_F(AnimationManagerTest, TheFrameLoopReachesTheManagers) {
    EXPECT_TRUE(Seams::AnimationManagerUpdateAll.IsFilled());
}

TEST_F(AnimationManagerTest, TheChoreHandOverFeedsOneMixerPerValueName) {
    Agent& hero = MakeHero("Hero");
    AnimationManager::Of(&hero, true)->mAnimationSetNames = {String("A"), String("B")};
    Animation* a = MakeAnimation("A_talk.anm", true);
    MakeAnimation("B_talk.anm", true);
    // Only variant A has this value, so its mixer gets one source where the others get two. Its
    // two keys keep it from counting as sparse further down.
    a->AddValue(Curve<Vector3>("relativeNode", eValueFlag_RootMotion, {{0.0f, Vector3()}, {1.0f, Vector3()}}));
    // An unknown name counts as 0 entries. The mixers looked up are of float or Vector3; one of
    // another type would fail both casts and must not be asked for here.
    auto entries = [](ChoreAgentInst& inst, const char* name) {
        AnimationValueInterfaceBase* mixer = inst.FindValueByName(String(name));
        if (!mixer) return 0;
        if (auto* floats = dynamic_cast<AnimationMixer<float, 1>*>(mixer)) return floats->GetEntryCount();
        return dynamic_cast<AnimationMixer<Vector3, 1>*>(mixer)->GetEntryCount();
    };
    // The hand-over runs as a meta operation on animation A, with the instance as its user data.
    // Agent and current track must be set on the instance beforehand, as they say for whom and
    // under which controller the values are mixed.
    auto handOver = [&](ChoreAgentInst& inst) {
        return PerformMetaOperation(a, GetMetaClassDescription<Animation>(), nullptr, eMetaOpAddToChoreAgentInst,
                                    MetaOp_AddToChoreAgentInstDefault, &inst);
    };
    ChoreResource resource;

    // Variants join: two sources in each mixer, the value's name and flags on it.
    PC* chore = Clock(1.0f);
    ChoreAgentInst all;
    all.SetAgent(nullptr, &hero);
    all.SetCurrentTrack(&resource, chore);
    EXPECT_EQ(handOver(all), eMetaOpSuccess);
    // One source each from A and B. The two share a mixer because their values have the same name.
    EXPECT_EQ(entries(all, "hips"), 2);
    EXPECT_EQ(entries(all, "Glow"), 2);
    EXPECT_EQ(entries(all, "relativeNode"), 1);
    EXPECT_NE(all.FindValueByName(String("Glow"))->mFlags & eValueFlag_Property, 0);
    // Both variants are locked by the controller, though only A was handed over.
    EXPECT_EQ(chore->GetResourceCount(), 2);

    // A voice plays the animation alone; its flag 0x1 leaves out values of one key.
    PC* voice = Clock(1.0f);
    voice->SetFlags(PC::eVoiceChannel | PC::eSkipSparseValues);
    ChoreAgentInst spoken;
    spoken.SetAgent(nullptr, &hero);
    spoken.SetCurrentTrack(&resource, voice);
    handOver(spoken);
    EXPECT_EQ(entries(spoken, "hips"), 1);
    // "Glow" has one key and is left out. "hips" and "relativeNode" have two and remain, with one
    // source each, as no variant joins under the voice flag.
    EXPECT_EQ(entries(spoken, "Glow"), 0);
    EXPECT_EQ(entries(spoken, "relativeNode"), 1);

    // The resource's bit 0 leaves out root motion.
    resource.mFlags.mFlags = ChoreResource::eNoRootMotion;
    PC* still = Clock(1.0f);
    // The voice flag is set without eSkipSparseValues, so the one-key "Glow" is back below: it was
    // the other flag that left it out before.
    still->SetFlags(PC::eVoiceChannel);
    ChoreAgentInst rooted;
    rooted.SetAgent(nullptr, &hero);
    rooted.SetCurrentTrack(&resource, still);
    handOver(rooted);
    // The resource is shared by all three instances; its bit was set after the first two
    // hand-overs, which is why they still got root motion.
    EXPECT_EQ(entries(rooted, "relativeNode"), 0);
    EXPECT_EQ(entries(rooted, "Glow"), 1);
}

} // namespace
