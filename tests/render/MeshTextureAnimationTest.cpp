// Texture animation on a mesh agent: values named "<texture>:<property>" bound
// to its texture instances under real play clocks, blended into the fields once
// per update, and dropped when their clock stops or the mesh changes; the same
// through the agent's animation manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/KeyedValues.h"
#include "MeshAgentFixture.h"
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/PlaybackController.h"
#include "meta/MetaOpIntrinsics.h"

namespace {

using PC = PlaybackController;
using Binding = RenderObject_Mesh::TextureAnimation;

class MeshTextureAnimation : public MeshAgentFixture {
protected:
    void SetUp() override {
        MeshAgentFixture::SetUp();
        for (const char* name : {"sand", "pebbles"}) Texture(name);
        Of(mModule).SetKeyValue(String("D3D Mesh"), Tiles("pool.d3dmesh", {"rock", "water"}), true);
        mAgent = MakeAgent("pool");
        mObject = MeshObjectOf(mAgent);
        ASSERT_NE(mObject, nullptr);
        ASSERT_EQ(mObject->mTextureInstances.GetSize(), 2);
        ASSERT_EQ(TextureOf(Water()), "water.d3dtx");
    }
    void TearDown() override {
        mAgent = Ptr<Agent>();
        mObject = nullptr;
        MeshAgentFixture::TearDown();
        mClocks.clear();
        PC::CollectUnreferenced();
        mAnimations.clear();
        mValues.clear();
    }

    RenderObject_Mesh::TextureInstance& Water() { return mObject->mTextureInstances[1]; }

    PC* Clock(float contribution = 1.0f) {
        PC* clock = new PC;
        mClocks.emplace_back(clock);
        clock->mContribution = contribution;
        clock->mLength = 10.0f;
        clock->Play();
        return clock;
    }
    // A texture value holding `value` from time 0.
    template <class T> static KeyframedValue<T>* Curve(const char* name, const T& value) {
        auto* curve = new KeyframedValue<T>(Keyed<T>({{0.0f, value}}));
        curve->mName = name;
        curve->mFlags = eValueFlag_Texture;
        return curve;
    }
    // The same, owned by the fixture (an animation owns its own values).
    template <class T> KeyframedValue<T>* Value(const char* name, const T& value) {
        KeyframedValue<T>* curve = Curve(name, value);
        mValues.emplace_back(curve);
        return curve;
    }
    template <class T> void Bind(PC* clock, const char* name, const T& value) {
        mObject->AddTextureAnimation(Ptr<PC>(clock), Value<T>(name, value));
    }
    int Bindings() const { return mObject->mTextureAnimations.mCount; }

    Ptr<Agent> mAgent;
    RenderObject_Mesh* mObject = nullptr;
    std::vector<Ptr<PC>> mClocks;
    std::vector<std::unique_ptr<Animation>> mAnimations;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
};

TEST_F(MeshTextureAnimation, ValuesBindByTextureNameIgnoringCaseAndByExactPropertyName) {
    struct Case {
        const char* name;
        int instance;  // -1: not bound
        int kind;
    } const cases[] = {
        {"WATER.D3DTX:Move U", 1, Binding::eMoveU},
        {"rock.d3dtx:Rotate", 0, Binding::eRotate},
        {"water.d3dtx:move u", -1, 0},
        {"water.d3dtx", -1, 0},
        {"Move U", -1, 0},
        {"water.d3dtx:Move U:", -1, 0},
        {"sand.d3dtx:Move U", -1, 0},
        {":Move U", -1, 0},
    };
    PC* clock = Clock();
    for (const Case& c : cases) {
        Bind(clock, c.name, 1.0f);
        if (c.instance < 0) {
            EXPECT_EQ(Bindings(), 0) << c.name;
        } else {
            ASSERT_EQ(Bindings(), 1) << c.name;
            const Binding* binding = mObject->mTextureAnimations.mpHead;
            EXPECT_EQ(binding->mpTextureInstance, &mObject->mTextureInstances[c.instance]) << c.name;
            EXPECT_EQ(binding->mKind, c.kind) << c.name;
            EXPECT_EQ(binding->mpController.Get(), clock);
        }
        mObject->ClearTextureAnimations();
    }
    // Each kind takes values of its own type only: a text read as a float
    // would be garbage.
    Bind(clock, "water.d3dtx:Move U", String("sand.d3dtx"));
    Bind(clock, "water.d3dtx:Visible", 1.0f);
    EXPECT_EQ(Bindings(), 0);
    // One value bound twice stays bound twice.
    AnimationValueInterfaceBase* twice = Value("water.d3dtx:Scale U", 2.0f);
    mObject->AddTextureAnimation(Ptr<PC>(clock), twice);
    mObject->AddTextureAnimation(Ptr<PC>(clock), twice);
    EXPECT_EQ(Bindings(), 2);
}

TEST_F(MeshTextureAnimation, EachUpdateBlendsFromTheFieldAsItStandsByTheTotalContribution) {
    // Half the parent's contribution reaches the child's values.
    PC* parent = Clock(0.5f);
    PC* clock = Clock(1.0f);
    clock->SetParent(parent);
    Bind(clock, "water.d3dtx:Move U", 1.0f);
    Bind(clock, "water.d3dtx:Move V", -1.0f);
    Bind(clock, "water.d3dtx:Scale U", 3.0f);
    Bind(clock, "water.d3dtx:Scale V", 0.0f);
    Bind(clock, "water.d3dtx:Rotate", 90.0f);
    ASSERT_EQ(Bindings(), 5);
    mObject->UpdateTextureAnimations();
    EXPECT_FLOAT_EQ(Water().mXlateU, 0.5f);
    EXPECT_FLOAT_EQ(Water().mXlateV, -0.5f);
    EXPECT_FLOAT_EQ(Water().mScaleU, 2.0f);
    EXPECT_FLOAT_EQ(Water().mScaleV, 0.5f);
    EXPECT_FLOAT_EQ(Water().mRotate, 45.0f);
    mObject->UpdateTextureAnimations();
    EXPECT_FLOAT_EQ(Water().mXlateU, 0.75f);
    EXPECT_FLOAT_EQ(Water().mRotate, 67.5f);
    // The other instance is not touched.
    EXPECT_EQ(mObject->mTextureInstances[0].mXlateU, 0.0f);

    // At full weight the value is taken whole.
    parent->mContribution = 1.0f;
    mObject->UpdateTextureAnimations();
    EXPECT_EQ(Water().mXlateU, 1.0f);
    EXPECT_EQ(Water().mScaleV, 0.0f);
}

TEST_F(MeshTextureAnimation, VisibleSwitchesFromHalfWeightOnAndAPausedClockChangesNothing) {
    PC* clock = Clock(0.4f);
    Bind(clock, "water.d3dtx:Visible", false);
    mObject->UpdateTextureAnimations();
    EXPECT_FALSE(Water().mbHidden);
    clock->mContribution = 0.6f;
    mObject->UpdateTextureAnimations();
    EXPECT_TRUE(Water().mbHidden);

    // Paused: neither a blended field nor the flag moves, whatever a script
    // wrote meanwhile.
    Bind(clock, "water.d3dtx:Move U", 1.0f);
    Water().mXlateU = 0.2f;
    Water().mbHidden = false;
    clock->Pause();
    for (int i = 0; i < 3; ++i) mObject->UpdateTextureAnimations();
    EXPECT_EQ(Water().mXlateU, 0.2f);
    EXPECT_FALSE(Water().mbHidden);
    clock->Play();
    mObject->UpdateTextureAnimations();
    EXPECT_FLOAT_EQ(Water().mXlateU, 0.2f + 0.8f * 0.6f);
    EXPECT_TRUE(Water().mbHidden);
}

TEST_F(MeshTextureAnimation, ALaterBindingOfTheSameFieldWins) {
    PC* first = Clock();
    PC* second = Clock();
    Bind(second, "water.d3dtx:Rotate", 60.0f);
    Bind(first, "water.d3dtx:Rotate", 30.0f);
    mObject->UpdateTextureAnimations();
    EXPECT_EQ(Water().mRotate, 30.0f);
}

TEST_F(MeshTextureAnimation, OverrideShowsATextureThatLoadsFromHalfWeightOn) {
    PC* clock = Clock(0.4f);
    Bind(clock, "water.d3dtx:Override", String("sand.d3dtx"));
    mObject->UpdateTextureAnimations();
    EXPECT_EQ(TextureOf(Water()), "water.d3dtx");
    clock->mContribution = 0.5f;
    const int sandLocks = Texture("sand").mpHandleObjectInfo->mLockCount;
    const int waterLocks = Texture("water").mpHandleObjectInfo->mLockCount;
    mObject->UpdateTextureAnimations();
    EXPECT_EQ(TextureOf(Water()), "sand.d3dtx");
    // The instance's lock went with it.
    EXPECT_EQ(Texture("sand").mpHandleObjectInfo->mLockCount, sandLocks + 1);
    EXPECT_EQ(Texture("water").mpHandleObjectInfo->mLockCount, waterLocks - 1);

    // A name that does not load, and the empty name, change nothing.
    mObject->ClearTextureAnimations();
    clock->mContribution = 1.0f;
    Bind(clock, "water.d3dtx:Override", String("missing.d3dtx"));
    mObject->UpdateTextureAnimations();
    EXPECT_EQ(TextureOf(Water()), "sand.d3dtx");
    mObject->ClearTextureAnimations();
    Bind(clock, "water.d3dtx:Override", String());
    mObject->UpdateTextureAnimations();
    EXPECT_EQ(TextureOf(Water()), "sand.d3dtx");
}

TEST_F(MeshTextureAnimation, TheManagerHandsOverTextureValuesAndDropsThemWhenTheirClockStops) {
    RegisterIntrinsicInterpolate();
    auto* animation = new Animation;
    mAnimations.emplace_back(animation);
    animation->mName = "ripple.anm";
    animation->AddValue(Curve("water.d3dtx:Move U", 0.25f));
    animation->AddValue(Curve("water.d3dtx:Visible", false));
    // Not a texture value: not the mesh's, whatever its name.
    KeyframedValue<float>* plain = Curve("water.d3dtx:Move V", 0.5f);
    plain->mFlags = 0;
    animation->AddValue(plain);

    AnimationManager* manager = AnimationManager::Of(mAgent.Get(), true);
    ASSERT_NE(manager, nullptr);
    // Without the texture bit the mesh hears of nothing.
    PC* other = Clock();
    manager->AddAnimation(other, animation, AnimationManager::eProperties);
    EXPECT_EQ(Bindings(), 0);

    PC* clock = Clock();
    manager->AddAnimation(clock, animation, -1);
    EXPECT_EQ(Bindings(), 2);
    manager->Update(-2);
    EXPECT_EQ(Water().mXlateU, 0.25f);
    EXPECT_EQ(Water().mXlateV, 0.0f);
    EXPECT_TRUE(Water().mbHidden);

    // Stopped: the bindings go, the fields keep what they were given.
    clock->Stop();
    clock->FireStopped();
    EXPECT_EQ(Bindings(), 0);
    Water().mbHidden = false;
    manager->Update(-2);
    EXPECT_EQ(Water().mXlateU, 0.25f);
    EXPECT_FALSE(Water().mbHidden);
}

TEST_F(MeshTextureAnimation, AChangeOfMeshDropsTheBindingsAndTheClockPlaysOn) {
    PC* clock = Clock();
    Bind(clock, "water.d3dtx:Move U", 0.5f);
    Bind(clock, "rock.d3dtx:Visible", false);
    ASSERT_EQ(Bindings(), 2);
    // The new mesh has a water texture too; its instance is a new one.
    Key(mAgent, "D3D Mesh", Tiles("lake.d3dmesh", {"water"}));
    EXPECT_EQ(Bindings(), 0);
    EXPECT_TRUE(clock->IsPlaying());
    // Nothing reaches the destroyed instances (ASan) nor the new one.
    mObject->UpdateTextureAnimations();
    ASSERT_EQ(mObject->mTextureInstances.GetSize(), 1);
    EXPECT_EQ(mObject->mTextureInstances[0].mXlateU, 0.0f);
    // Stopping the clock afterwards finds nothing to remove.
    mObject->RemoveControllerTextureAnimations(clock);
    EXPECT_EQ(Bindings(), 0);
}

TEST_F(MeshTextureAnimation, AnAgentDestroyedWithBindingsLeavesNothingBehind) {
    AnimationManager* manager = AnimationManager::Of(mAgent.Get(), true);
    auto* animation = new Animation;
    mAnimations.emplace_back(animation);
    animation->AddValue(Curve("water.d3dtx:Rotate", 10.0f));
    PC* clock = Clock();
    manager->AddAnimation(clock, animation, -1);
    ASSERT_EQ(Bindings(), 1);
    // The mesh object and the manager go with the node; the clock stops then.
    Agent::Destroy(mAgents.back());
    mAgents.pop_back();
    mAgent = Ptr<Agent>();
    mObject = nullptr;
    clock->Stop();
    clock->FireStopped();
    EXPECT_FALSE(clock->IsPlaying());
}

}  // namespace
