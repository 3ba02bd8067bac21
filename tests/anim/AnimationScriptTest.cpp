// The "LuaAnimation" functions from Lua over a mounted game folder: an
// animation file made by AnimationCreate, built key by key in the cache, then
// played on an agent whose property key follows it.
#include <filesystem>
#include <string>
#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/IntrinsicCreators.h"
#include "anim/KeyframedValue.h"
#include "anim/SkeletonInstance.h"
#include "core/Seams.h"
#include "meta/MetaOpIntrinsics.h"
#include "resource/ModulePropertySets.h"
#include "scene/Agent.h"
#include "scene/NavCam.h"
#include "scene/Scene.h"
#include "script/ScriptCategories.h"
#include "script/ScriptFilesFixture.h"

// A type whose creator makes a curve of another value type (String): no key of
// it fits the curve it makes.
struct MismatchedKey {
    int32_t mVal = 0;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<MismatchedKey> r;
        // The member is an int, but the creator registered here builds a String curve. The test
        // with 'struct MismatchedKey' relies on that clash: a curve can be made, yet no key of
        // this type can go into it.
        r.Operation<eMetaOpCreateKeyFramedValue>("MismatchedKey creator", MetaOp_CreateKeyFramedValue<String>);
        r.Member<&MismatchedKey::mVal>("mVal");
        return r.Done();
    }
};
// Scripts ask for the type by this text, "struct" included, as the failing calls further down do.
template <> struct MetaTypeName<MismatchedKey> : MetaNamed<"struct MismatchedKey"> {};

namespace {

using PC = PlaybackController;

// Each test starts with an empty animation t.anm in a mounted game folder and reaches it from two
// sides: Lua calls change or play it, while T(), Value() and Glow() read the C++ objects behind
// it. Tests that play something also need an agent in mAgent, made by MakeAgent() or by hand.
class AnimationScriptTest : public ScriptFilesFixture {
protected:
    void SetUp() override {
        ScriptFilesFixture::SetUp();
        GetMetaClassDescription<Animation>();
        // The types and operations start-up registers, for the property keys.
        GetMetaClassDescription<float>();
        GetMetaClassDescription<Vector3>();
        // A property key arrives as text such as '1,2,3', so its type needs a conversion from
        // string, a creator for the curve and an interpolation to play it.
        RegisterIntrinsicFromString();
        RegisterIntrinsicCreateKeyFramedValue();
        RegisterIntrinsicInterpolate();
        mTemp.MakeFolder("Pack/Animations");
        Mount();
        // The folder has to be mounted before this call, which writes the file there. Reports are
        // cleared afterwards so that a test counts only its own.
        Ok("made = AnimationCreate('t')");
        EXPECT_TRUE(Bool("made"));
        Reports().clear();
    }
    // The agent goes first, while its animation still exists. Emptying the Lua stack and running a
    // full collection then releases controllers held by script tables, and only after that are the
    // handle and the remaining controllers dropped. The base fixture closes last because the steps
    // before it still use L.
    void TearDown() override {
        if (mAgent) {
            Agent::Destroy(mAgent);
            mAgent.Clear();
        }
        lua_settop(L, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        mT.Clear();
        PC::StopAll();
        ScriptFilesFixture::TearDown();
    }

    Animation& T() {
        // The handle is looked up by name once and then kept, so a test can watch the same record
        // across an unload. Asking it for the object again on each call brings an unloaded
        // animation back; after mT.Clear() the next call looks the name up anew.
        if (!mT.GetHandleObjectInfo()) mT = Handle<Animation>(String("t.anm"));
        auto* animation = static_cast<Animation*>(mT.GetHandleObjectPointer());
        EXPECT_NE(animation, nullptr);
        return *animation;
    }
    template <class V> KeyframedValue<V>* Value(const char* name) {
        // The type is part of the search because one name can carry two curves: 'relativeNode'
        // below has both a Vector3 and a Quaternion one. The result is null when there is no curve
        // of type V, so callers check it before use.
        return dynamic_cast<KeyframedValue<V>*>(T().FindValue(GetMetaClassDescription<V>(), String(name)));
    }
    // An agent whose runtime set holds the float "Glow" 0.
    void MakeAgent() {
        Handle<PropertySet> props = MakeSet("Hero Runtime Properties");
        // The key must exist on the agent under the same name as the curve, since that name is
        // what ties the two together when the animation plays.
        Of(props).SetKeyValue(String("Glow"), 0.0f, true);
        mAgent = Agent::Create(String("Hero"), Ptr<Scene>(&mScene));
        mAgent->SetProperties(props);
    }
    float Glow() {
        // The curves used here stay between 0 and 1, so -1 cannot be mistaken for a played value.
        float value = -1;
        PropertySet::Resolve(mAgent->GetProperties())->GetKeyValue(String("Glow"), value, true);
        return value;
    }

    // Scripts name their agent by string, as in PlayAnimation('Hero', 't'); this puts the real
    // agent access behind the seam those calls go through.
    ScopedSeamFill<decltype(Seams::ScriptAgents)> mRealAgents{Seams::ScriptAgents, &GetScriptAgentAccess};
    // Declared before mAgent, so it is destroyed after it: the agent is created with a pointer to
    // this scene.
    Scene mScene;
    Ptr<Agent> mAgent;
    Handle<Animation> mT;
};

TEST_F(AnimationScriptTest, CreateWritesAnEmptyFileIntoTheAnimationsFolderOnce) {
    EXPECT_TRUE(std::filesystem::is_regular_file(Native("Animations/t.anm")));
    EXPECT_EQ(T().mValues.mSize, 0);
    EXPECT_STREQ(T().mName.c_str(), "t.anm");
    // Only the case differs from the 't' made in SetUp, and that counts as the same name, so
    // nothing new is created.
    Ok("again = AnimationCreate('T')");
    EXPECT_FALSE(Bool("again"));
    // A file that cannot be put in place is no success.
    std::filesystem::create_directories(Native("Animations/taken.anm/inside"));
    // A folder that is not empty now sits at the target name, so no file can take its place. The
    // four backslashes become two in the Lua source and one in the path.
    Ok("taken = AnimationCreate(home .. 'Animations\\\\taken')");
    EXPECT_FALSE(Bool("taken"));
}

TEST_F(AnimationScriptTest, KeysAreAddedByBoneAndTypeWithTheirTangentModes) {
    // The prefix 'yard:body|' is dropped, so this key and the next land in one curve named 'hips',
    // which is why two samples are expected there.
    Ok("a = AnimationAddPositionKey('t', 'yard:body|hips', 0, 1, 2, 3, false)");
    // This call also passes false, like the one before, yet its key ends up as a knot and not
    // stepped; the eighth argument makes the difference.
    Ok("b = AnimationAddPositionKey('t', 'hips', 1, 4, 5, 6, false, 'eighth')");
    Ok("c = AnimationAddQuaternionKey('t', 'relativeNode', 0, 0, 0, 0, 2)");
    Ok("d = AnimationAddPositionKey('t', 'relativeNode', 0)");
    Ok("e = AnimationAddPositionKey('nothing', 'hips', 0, 1, 2, 3)");
    EXPECT_TRUE(Bool("a"));
    EXPECT_FALSE(Bool("e"));
    KeyframedValue<Vector3>* hips = Value<Vector3>("hips");
    ASSERT_NE(hips, nullptr);
    ASSERT_EQ(hips->mSamples.mSize, 2);
    EXPECT_EQ(hips->mSamples[0].mTangentMode, KeyframedValueInterface::eTangentStepped);
    EXPECT_EQ(hips->mSamples[1].mTangentMode, KeyframedValueInterface::eTangentKnot);
    EXPECT_EQ(hips->mSamples[0].mValue, Vector3(1, 2, 3));
    KeyframedValue<Quaternion>* turn = Value<Quaternion>("relativeNode");
    ASSERT_NE(turn, nullptr);
    // The key was given as (0, 0, 0, 2) and is stored at unit length, 2 / 2 = 1.
    EXPECT_EQ(turn->mSamples[0].mValue, Quaternion(0, 0, 0, 1));
    // Of the two curves named 'relativeNode' only the position curve carries the root motion flag;
    // the rotation curve does not.
    EXPECT_EQ(turn->mFlags & eValueFlag_RootMotion, 0);
    EXPECT_NE(Value<Vector3>("relativeNode")->mFlags & eValueFlag_RootMotion, 0);
    // The call left out x, y and z, and each missing component counts as 0.
    EXPECT_EQ(Value<Vector3>("relativeNode")->mSamples[0].mValue, Vector3(0, 0, 0));

    Ok("f = AnimationAddPropertyKey('t', 'Spot', 'vector3', 0, '1,2,3')");
    // Type names are matched without regard to case: 'FLOAT' finds float just as 'vector3' finds
    // Vector3.
    Ok("g = AnimationAddPropertyKey('t', 'Glow', 'FLOAT', 0, '0.5')");
    Ok("h = AnimationAddPropertyKey('t', 'Glow', 'int', 1, '2')");      // another type: refused
    Ok("i = AnimationAddPropertyKey('t', 'Other', 'no such type', 0, '2')");
    EXPECT_TRUE(Bool("f"));
    EXPECT_TRUE(Bool("g"));
    EXPECT_FALSE(Bool("h"));
    EXPECT_FALSE(Bool("i"));
    KeyframedValue<Vector3>* spot = Value<Vector3>("Spot");
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->mSamples[0].mValue, Vector3(1, 2, 3));
    EXPECT_NE(spot->mFlags & eValueFlag_Property, 0);
    KeyframedValue<float>* glow = Value<float>("Glow");
    ASSERT_EQ(glow->mSamples.mSize, 1);
    // Without the last argument a property key is stepped; the tests that need a moving value pass
    // true to get a knot.
    EXPECT_EQ(glow->mSamples[0].mTangentMode, KeyframedValueInterface::eTangentStepped);
    // A refused key must not leave an empty curve behind under its name.
    EXPECT_EQ(T().FindValueByName(String("Other")), nullptr);
}

TEST_F(AnimationScriptTest, AnEnumerationKeyIsAnIntCurveThatPlaysIntoTheEnumerationKey) {
    GetMetaClassDescription<NavCam::EnumMode>();
    Ok("m = AnimationAddPropertyKey('t', 'Mode', 'struct NavCam::EnumMode', 0, '3', true)");
    EXPECT_TRUE(Bool("m"));
    ASSERT_EQ(T().mValues.mSize, 1);
    // The curve holds plain integers, so it has to be looked up as int32_t; the enumeration type
    // appears only in the script call and on the agent's key.
    KeyframedValue<int32_t>* mode = Value<int32_t>("Mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_NE(mode->mFlags & eValueFlag_Property, 0);
    ASSERT_EQ(mode->mSamples.mSize, 1);
    EXPECT_EQ(mode->mSamples[0].mValue, 3);
    EXPECT_EQ(mode->mSamples[0].mTangentMode, KeyframedValueInterface::eTangentKnot);

    Handle<PropertySet> props = MakeSet("Hero Runtime Properties");
    // The key starts at a different mode from the one the curve holds, so finding eOrbit later
    // proves that playing wrote it.
    Of(props).SetKeyValue(String("Mode"), NavCam::EnumMode{{}, NavCam::eLookAt}, true);
    mAgent = Agent::Create(String("Hero"), Ptr<Scene>(&mScene));
    mAgent->SetProperties(props);
    Ok("c = PlayAnimation('Hero', 't')");
    // Controllers advance first, then the managers write the values at the new time to the agent;
    // the other tests that read played values keep this order.
    PC::UpdateAll(0.1f);
    AnimationManager::UpdateAll(-2);
    PropertySet* set = PropertySet::Resolve(mAgent->GetProperties());
    // The int curve writes its value into the key without turning the key itself into an int.
    EXPECT_EQ(set->GetKeyType(String("Mode")), GetMetaClassDescription<NavCam::EnumMode>());
    NavCam::EnumMode played{{}, NavCam::eNone};
    EXPECT_TRUE(set->GetKeyValue(String("Mode"), played, true));
    EXPECT_EQ(played.mVal, NavCam::eOrbit);
}

TEST_F(AnimationScriptTest, AFailingPropertyKeyLeavesTheAnimationsValuesAsTheyWere) {
    GetMetaClassDescription<NavCam::EnumMode>();
    GetMetaClassDescription<MismatchedKey>();
    // The one good key: a single curve with a single sample is the state each failing call below
    // must leave untouched.
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 0, '0.5')");
    const char* failing[] = {
        "AnimationAddPropertyKey('t', 'Glow', 'String', 1, 'x')",                 // another type's curve
        "AnimationAddPropertyKey('t', 'Glow', 'struct NavCam::EnumMode', 1, '3')", // an enumeration on a float curve
        "AnimationAddPropertyKey('t', 'Odd', 'struct MismatchedKey', 0, '1')",    // a creator of another type
        "AnimationAddPropertyKey('t', 'Odd', 'class PropertySet', 0, '1')",       // a type without a creator
        "AnimationAddPropertyKey('t', 'Odd', 'no such type', 0, '1')",
    };
    for (const char* call : failing) {
        Ok(std::string("r = ") + call);
        EXPECT_FALSE(Bool("r")) << call;
        EXPECT_EQ(T().mValues.mSize, 1) << call;
    }
    // Two of the calls aimed at 'Glow' itself at time 1, so the sample count is checked as well as
    // the number of curves.
    EXPECT_EQ(Value<float>("Glow")->mSamples.mSize, 1);
}

TEST_F(AnimationScriptTest, PlayingDrivesTheAgentsKeyAndRefusesEditsWhilePlaying) {
    MakeAgent();
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 0, '0', true)");
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 2, '1', true)");
    Ok("fin = AnimationFinalize('t')");
    EXPECT_TRUE(Bool("fin"));
    Ok("len = AnimationGetLength('t')  name = AnimationGetName('t')  none = AnimationGetLength('none')");
    // The length is the time of the last key, 2. An unknown animation gives 0 instead of stopping
    // the script.
    EXPECT_EQ(Number("len"), 2.0);
    EXPECT_EQ(Number("none"), 0.0);

    // A fractional priority is cut, not rounded: 2.9 becomes 2, as the first controller in the set
    // shows.
    Ok("c = PlayAnimation('Hero', 't', 2.9)  c4 = PlayAnimation('Hero', 't', 2.9, 1)  n = PlayAnimation(nil, 't')");
    EXPECT_EQ(AnimationManager::GetCount(), 1); // one manager for the agent
    int priorities[2] = {-1, -1};
    int i = 0;
    // The slots start at -1, a value neither controller is expected to have, and the test on i
    // keeps the writes inside the array.
    for (const Ptr<PC>& controller : AnimationManager::Of(mAgent.Get(), false)->mpControllers)
        if (i < 2) {
            EXPECT_STREQ(controller->mName.c_str(), "t.anm");
            priorities[i++] = controller->mPriority;
        }
    EXPECT_EQ(priorities[0], 2);
    EXPECT_EQ(priorities[1], 0);
    EXPECT_EQ(i, 2);

    Ok("clear = AnimationClear('t')");
    EXPECT_FALSE(Bool("clear"));
    EXPECT_EQ(T().mValues.mSize, 1);

    // The first frame starts the clocks; then the key follows the curve.
    float last = -1.0f;
    // Three frames of 0.5 put the clock at 1.0, because the first only starts it. That is halfway
    // along a curve of length 2, so the value must lie strictly between 0 and 1.
    for (int frame = 0; frame < 3; ++frame) {
        PC::UpdateAll(0.5f);
        AnimationManager::UpdateAll(-2);
        EXPECT_GE(Glow(), last);
        last = Glow();
    }
    EXPECT_GT(last, 0.0f);
    EXPECT_LT(last, 1.0f);
    // Both controllers are stopped and their tables collected before the reports are cleared, so
    // that only the next call can add one.
    Ok("ControllerStop(c)  ControllerStop(c4)  c = nil  c4 = nil  collectgarbage()");
    Reports().clear();
    // The looping call takes no third argument; passing one is reported as a script error.
    Ok("bad = PlayAnimationLooping('Hero', 't', 1)");
    EXPECT_EQ(CountOn("ScriptError"), 1u);
}

// The agent's bindings point into the values of the animation a controller
// plays: Revert and ResourceDelete of it are refused with a report, Unload waits
// for the controller, and it plays on unchanged. Once the controller is gone each
// goes through (the waiting Unload as the controller goes).
TEST_F(AnimationScriptTest, APlayingAnimationIsNotUnloadedRevertedOrDeletedUntilItsControllerGoes) {
    MakeAgent();
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 0, '0', true)");
    // The curve lasts 4 so that the controller is still running after the three frames below: they
    // reach time 1.0, a quarter of the way.
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 4, '1', true)");
    Ok("AnimationFinalize('t')  saved = Save('t.anm')"); // what a reload reads
    ASSERT_TRUE(Bool("saved"));
    enum Call { eUnload, eRevert, eDelete };
    const struct {
        Call call;
        const char* text;
    } cases[] = {
        {eUnload, "Unload('t.anm')"},
        {eRevert, "Revert('t.anm')"},
        {eDelete, "deleted = ResourceDelete('t.anm')"}, // last: the file goes
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        // Called for its effect: it fills mT, and loads the animation again if the previous case
        // unloaded it, before the record is taken from the handle.
        T();
        HandleObjectInfo* record = mT.mpHandleObjectInfo;
        Ok("c = PlayAnimation('Hero', 't')");
        Animation* played = &T();
        Reports().clear();
        Ok(k.text);
        // The same pointer means the object was neither dropped nor swapped for a freshly loaded
        // one behind the bindings.
        ASSERT_EQ(record->mpObject, played);
        ASSERT_EQ(played->mValues.mSize, 1);
        // A waiting unload is silent, while a refused revert or delete gives exactly one report.
        EXPECT_EQ(CountOn("ScriptError"), k.call == eUnload ? 0u : 1u);
        EXPECT_FALSE(Bool("deleted"));
        EXPECT_TRUE(std::filesystem::is_regular_file(Native("Animations/t.anm")));
        // It plays on (under ASan: nothing reads freed values).
        for (int frame = 0; frame < 3; ++frame) {
            PC::UpdateAll(0.5f);
            AnimationManager::UpdateAll(-2);
        }
        EXPECT_GT(Glow(), 0.0f);
        EXPECT_LT(Glow(), 1.0f);

        // Killing the controller is not enough while the script's table still refers to it. The
        // variable is cleared and collected first, and then CollectUnreferenced can let the
        // controller go.
        Ok("ControllerKill(c)  c = nil  collectgarbage()");
        PC::CollectUnreferenced();
        if (k.call == eUnload) EXPECT_EQ(record->mpObject, nullptr);
        // Back to 0, so that a value above 0 in the next case comes from that case's own play.
        PropertySet::Resolve(mAgent->GetProperties())->SetKeyValue(String("Glow"), 0.0f, true);
        // After the unload this call loads the animation again, which gives the second Unload an
        // object to drop. For Revert the unsaved 'Extra' is the mark: it must vanish when the
        // saved file is read back.
        Ok("AnimationAddPropertyKey('t', 'Extra', 'float', 0, '1')"); // in memory only
        Reports().clear();
        Ok(k.text);
        EXPECT_EQ(CountOn("ScriptError"), 0u);
        switch (k.call) {
        case eUnload: EXPECT_EQ(record->mpObject, nullptr); break;
        case eRevert: EXPECT_EQ(T().FindValueByName(String("Extra")), nullptr); break;
        case eDelete:
            EXPECT_TRUE(Bool("deleted"));
            EXPECT_FALSE(std::filesystem::exists(Native("Animations/t.anm")));
            break;
        }
    }
}

// A play loads the variants of the agent's animation sets (the set's name + the name),
// and each load runs the game's loading call; one that unloads or purges the animation
// being played meets it held: it plays to its end, the purge takes it out of the cache,
// the unload is carried out once its controller lets go (the sanitizers catch a read of a
// freed animation).
TEST_F(AnimationScriptTest, ALoadingCallRunByAPlayLeavesThePlayedAnimationToThePlay) {
    MakeAgent();
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 0, '0', true)");
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 4, '1', true)");
    Ok("AnimationFinalize('t')  saved = Save('t.anm')");
    ASSERT_TRUE(Bool("saved"));
    // This setting is shared by the whole cache and not tied to the fixture, so it is switched off
    // again at the end of the test.
    ObjCache::SetLoadingCallEveryLoad(true);
    for (const char* ask : {"Unload('t.anm')", "ResourcePurge('t.anm')"}) {
        SCOPED_TRACE(ask);
        const bool unload = ask[0] == 'U';
        // A set of its own for each case: a variant that is not there is looked for once.
        AnimationManager::Of(mAgent.Get(), true)->mAnimationSetNames = {String(std::string(ask, 3).c_str())};
        T();
        // Everything runs as one script: the loading call counts its runs and asks for the unload
        // or purge, so that request arrives in the middle of PlayAnimation.
        Ok(std::string("calls = 0  ResourceSetLoadingCall(\"calls = calls + 1 ") + ask +
           "\")  c = PlayAnimation('Hero', 't')  ResourceSetLoadingCall('')");
        // Without at least one run the animation was never asked to go, and the checks below would
        // pass without testing anything.
        ASSERT_GT(Number("calls"), 0) << "the play loaded no variant";
        for (int frame = 0; frame < 3; ++frame) {
            PC::UpdateAll(0.5f);
            AnimationManager::UpdateAll(-2);
        }
        EXPECT_GT(Glow(), 0.0f);
        EXPECT_LT(Glow(), 1.0f);
        // Taken while the handle still refers to it, to compare with what the cache holds after
        // the controller is gone.
        HandleObjectInfo* record = mT.mpHandleObjectInfo;
        Ok("ControllerKill(c)  c = nil  collectgarbage()");
        PC::CollectUnreferenced();
        // The two calls leave different traces: an unload keeps the record and empties it, while
        // after a purge the cache finds another record under the name.
        if (unload)
            EXPECT_EQ(record->mpObject, nullptr) << "the unload was dropped";
        else
            EXPECT_NE(gpObjCache->Find(String("t.anm")).mpHandleObjectInfo, record) << "the purge was dropped";
        // The handle still refers to the old record; clearing it makes the next T() look up the
        // name again.
        mT.Clear();
        PropertySet::Resolve(mAgent->GetProperties())->SetKeyValue(String("Glow"), 0.0f, true);
    }
    ObjCache::SetLoadingCallEveryLoad(false);
}

// A controller locks its animation only while the manager has the values
// bound: once it has finished, a script still holding it no longer keeps the
// animation from being edited or unloaded.
TEST_F(AnimationScriptTest, AFinishedControllerHeldByTheScriptNoLongerLocksItsAnimation) {
    MakeAgent();
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 0, '0', true)");
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 1, '1', true)");
    Ok("AnimationFinalize('t')  c = PlayAnimation('Hero', 't')  busy = AnimationFinalize('t')");
    EXPECT_FALSE(Bool("busy"));
    AnimationManager* manager = AnimationManager::Of(mAgent.Get(), false);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->mpControllers.size(), 1u);
    // A counted pointer, because the manager lets go of the controller when it finishes and the
    // test still has to look at it.
    Ptr<PC> played = *manager->mpControllers.begin();
    // With a length of 1 the first frame starts the clock, the next two bring it to 0.6 and past
    // the end, and a further one completes it. The limit of five keeps a controller that never
    // ends from hanging the test.
    for (int frame = 0; frame < 5 && played->IsPlaying(); ++frame) PC::UpdateAll(0.6f);
    ASSERT_FALSE(played->IsPlaying());
    EXPECT_TRUE(manager->mpControllers.empty());
    // The one hold left is the script's variable c, which is kept until the last line of the test.
    EXPECT_EQ(played->GetScriptHoldCount(), 1);
    // The test's own pointer is dropped so that the script alone holds the controller during the
    // edits and the unload.
    played.Clear();

    Reports().clear();
    Ok("fin = AnimationFinalize('t')  cleared = AnimationClear('t')");
    EXPECT_TRUE(Bool("fin"));
    EXPECT_TRUE(Bool("cleared"));
    EXPECT_EQ(T().mValues.mSize, 0);
    Ok("Unload('t.anm')");
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    EXPECT_EQ(mT.mpHandleObjectInfo->mpObject, nullptr);
    Ok("c = nil  collectgarbage()");
}

TEST_F(AnimationScriptTest, TheCategoryHoldsItsThirteenFunctionsInOrder) {
    std::vector<std::string> names;
    // The functions form a linked list, so walking it from the head gives the order in which the
    // category holds them.
    for (LuaFunctionRegObject* r = LuaAnimationFunctions.mpHead; r; r = LuaFunctionList::Next(r)) {
        names.push_back(r->mName);
        EXPECT_STREQ(r->mCategory, "LuaAnimation");
    }
    const std::vector<std::string> expected{
        "AnimationCreate", "AnimationGetName", "AnimationGetLength", "AnimationClear", "AnimationFinalize",
        "AnimationHomogenize", "AnimationAddPositionKey", "AnimationAddQuaternionKey",
        "AnimationAddPositionAndQuaternionKey", "AnimationAddPropertyKey", "PlayAnimationAndWait", "PlayAnimation",
        "PlayAnimationLooping"};
    EXPECT_EQ(names, expected);
    // The tail must be the last function of the walk, PlayAnimationLooping; its help text
    // identifies it.
    EXPECT_STREQ(LuaAnimationFunctions.mpTail->mHelp,
                 "Start an animation playing looping on the given agent\n   agent - agent object\n   animation - "
                 "animation object");
}

TEST_F(AnimationScriptTest, WaitingResumesWhenTheControllerCompletesAndCollectingALoopStopsIt) {
    MakeAgent();
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 0, '0', true)");
    Ok("AnimationAddPropertyKey('t', 'Glow', 'float', 1, '1', true)");
    Ok("AnimationFinalize('t')");
    // woke is set only after the waiting call returns, so it tells whether the thread has resumed.
    Ok("woke = false  th = ThreadStart(function() PlayAnimationAndWait('Hero', 't') woke = true end)");
    Ok("sleeping = ThreadIsSleeping(th)");
    EXPECT_TRUE(Bool("sleeping"));
    AnimationManager* manager = AnimationManager::Of(mAgent.Get(), false);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->mpControllers.size(), 1u);
    // A plain pointer is enough here: it is used only while the manager still holds the
    // controller, and not after the completing frame.
    PC* waited = manager->mpControllers.begin()->Get();
    PC::UpdateAll(0.5f); // the started frame
    for (int frame = 0; frame < 2 && !waited->HasFlags(PC::eEndReached); ++frame) PC::UpdateAll(0.6f);
    EXPECT_TRUE(waited->HasFlags(PC::eEndReached));
    // Reaching the end and completing are separate frames: the flag is set here, but the thread
    // sleeps until the next update.
    EXPECT_FALSE(Bool("woke"));
    PC::UpdateAll(0.1f); // completion: the thread resumes inside it
    EXPECT_TRUE(Bool("woke"));
    EXPECT_TRUE(manager->mpControllers.empty());
    EXPECT_TRUE(On("ScriptError").empty());

    // Outside a thread the animation plays on, unwaited, with a report.
    Ok("PlayAnimationAndWait('Hero', 't')");
    EXPECT_EQ(CountOn("ScriptError"), 1u);
    EXPECT_EQ(manager->mpControllers.size(), 1u);

    // The looping controller stops when its last table goes.
    Ok("loop = PlayAnimationLooping('Hero', 't')");
    ASSERT_EQ(manager->mpControllers.size(), 2u);
    // The unwaited controller from the call before is still in the set, and the new one comes
    // last.
    PC* looping = manager->mpControllers.rbegin()->Get();
    EXPECT_TRUE(looping->HasFlags(PC::eLooping));
    // Four frames carry the clock to 1.8, past the length of 1. The looping controller goes on,
    // while the unwaited one completes and leaves, so the set is empty once the loop is collected.
    for (int frame = 0; frame < 4; ++frame) PC::UpdateAll(0.6f);
    EXPECT_TRUE(looping->IsPlaying());
    Ok("loop = nil  collectgarbage()  collectgarbage()");
    EXPECT_EQ(manager->mpControllers.size(), 0u);
}

TEST_F(AnimationScriptTest, ABonePlayedFromLuaFollowsItsCurveFrameByFrame) {
    // The module set supplies an empty "Skeleton File" key. The agent's set takes it as a parent
    // and overrides the key with the hero skeleton, and that gives the agent its SkeletonInstance.
    Handle<PropertySet> module = MakeSet("module_skeleton.prop");
    Of(module).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), Handle<Skeleton>(), true);
    LoadModuleHandles();
    auto* skeleton = new Skeleton;
    // The bone rests at y = 1, the same height at which the curve starts.
    skeleton->AddEntry(String("hips"), String(), Vector3(0, 1, 0), Quaternion(0, 0, 0, 1));
    Handle<Skeleton> hero(mCache->Create(String("hero.skl"), skeleton, GetMetaClassDescription<Skeleton>()));
    Handle<PropertySet> props = MakeSet("Hero Runtime Properties");
    EXPECT_TRUE(Of(props).AddParent(module));
    Of(props).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), hero, true);
    mAgent = Agent::Create(String("Hero"), Ptr<Scene>(&mScene));
    mAgent->SetProperties(props);
    SkeletonInstance* instance = mAgent->GetNode()->GetObjData<SkeletonInstance>(String(), false);
    ASSERT_NE(instance, nullptr);
    Node& hips = *instance->FindNode(String("hips"))->mNode;

    Ok("AnimationAddPositionKey('t', 'hips', 0, 0, 1, 0)  AnimationAddPositionKey('t', 'hips', 1, 0, 3, 0)");
    Ok("AnimationFinalize('t')  c = PlayAnimation('Hero', 't')");
    PC::UpdateAll(0.25f); // the started frame
    float last = 0.0f;
    for (int frame = 0; frame < 4; ++frame) {
        // The pose is read before the clock advances at the bottom of the loop, so the four frames
        // see times 0, 0.25, 0.5 and 0.75.
        AnimationManager::UpdateAll(-2);
        AnimationManager::UpdateAll(1);
        const float y = hips.mLocal.mTrans.y;
        // At time 0 the bone sits exactly on the first key. Later frames are only required to
        // rise, since these keys are not stepped, and the last stays below 3 because time 1 is
        // never read.
        if (frame == 0) EXPECT_NEAR(y, 1.0f, 1e-5f);
        else EXPECT_GT(y, last);
        last = y;
        PC::UpdateAll(0.25f);
    }
    EXPECT_LT(last, 3.0f);
    // The agent goes before the skeleton and property handles it uses, and the test's handles go
    // before the module's. The reference hips must not be used from here on.
    Agent::Destroy(mAgent);
    mAgent.Clear();
    hero.Clear();
    module.Clear();
    ReleaseModuleHandles();
}

} // namespace
