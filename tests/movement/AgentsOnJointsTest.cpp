// Agents that scripts hang on another agent, on its root or on one of its
// skeleton's joints: found by the joint's name before any agent of that name,
// left where they were in the world when that agent is destroyed, and put back
// on the joint by a save's load, even of an agent a script makes at run time.
#include <gtest/gtest.h>

#include <cmath>

#include "MovementFixture.h"
#include "core/Seams.h"
#include "resource/FileSysBase.h"
#include "scene/SaveGame.h"

namespace {

void ExpectNear(const Vector3& got, const Vector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// "figure" stands at (1.9, 0, 1.8) turned about y, on a skeleton hips <- spine
// <- head (the head turned too); "cube" and "hat" stand 0.2 up, 0.1 forward.
class AgentsOnJointsTest : public MovementFixture {
protected:
    void SetUp() override {
        MovementFixture::SetUp();
        auto* skeleton = new Skeleton;
        skeleton->AddEntry(String("hips"), String(), Vector3(0, 0.78f, 0), Quaternion());
        skeleton->AddEntry(String("spine"), String("hips"), Vector3(0, 0.07f, 0), Quaternion());
        skeleton->AddEntry(String("head"), String("spine"), Vector3(0, 0.39f, 0.02f), Quaternion(0.6f, 0, 0, 0.8f));
        mSkeleton = Handle<Skeleton>(mCache->Create(String("figure.skl"), skeleton, GetMetaClassDescription<Skeleton>()));
        mSkeleton->Prepare();
        OpenAgent(
            "figure", {mSkeletonModule},
            [&](PropertySet& own) { own.SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), mSkeleton, true); },
            Vector3(1.9f, 0, 1.8f), Quaternion(0, 0.6f, 0, 0.8f));
        OpenAgent("cube", {}, Vector3(0, 0.2f, 0.1f));
        OpenAgent("hat", {}, Vector3(0, 0.2f, 0.1f));
    }
};

TEST_F(AgentsOnJointsTest, DestroyingTheOwnerLeavesWhatHangsOnItWhereItWas) {
    ASSERT_EQ(Run("AgentAttachToNode('cube', 'figure', 'head')  AgentAttach('hat', 'figure', false)"), "");
    Agent& cube = *FindAgent(String("cube"));
    Agent& hat = *FindAgent(String("hat"));
    ASSERT_EQ(cube.GetNode()->GetParent(), FindAgent(String("figure"))->FindNode(String("head")).Get());
    ASSERT_EQ(hat.GetNode()->GetParent(), FindAgent(String("figure"))->GetNode().Get());
    const Transform cubeWas = cube.GetWorldTransform();
    const Transform hatWas = hat.GetWorldTransform();
    ASSERT_GT(cubeWas.mTrans.y, 1.0f);

    ASSERT_EQ(Run("AgentDestroy('figure')"), "");
    Scene::UpdateAll();
    ASSERT_FALSE(FindAgent(String("figure")));
    for (auto [agent, was] : {std::pair<Agent*, Transform>{&cube, cubeWas}, {&hat, hatWas}}) {
        SCOPED_TRACE(agent->GetName().c_str());
        EXPECT_EQ(agent->GetNode()->GetParent(), nullptr);
        ExpectNear(agent->GetWorldPosition(), was.mTrans);
        const Quaternion& rot = agent->GetWorldTransform().mRot;
        EXPECT_NEAR(std::fabs(rot.x * was.mRot.x + rot.y * was.mRot.y + rot.z * was.mRot.z + rot.w * was.mRot.w), 1.0f,
                    1e-5f);
    }
}

// A script's attach by name and a save's load find the same node: the joint
// first, though an agent of its name hangs on the figure.
TEST_F(AgentsOnJointsTest, AttachByNameFindsTheJointBeforeAnAgentOfItsName) {
    OpenAgent("head", {}, Vector3(0, 3, 0));
    ASSERT_EQ(Run("AgentAttach('head', 'figure')  AgentAttachToNode('cube', 'figure', 'head')"), "");
    Agent& figure = *FindAgent(String("figure"));
    Node* joint = Seams::SkeletonJointNode(figure.GetNode().Get(), String("head"));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(FindAgent(String("head"))->GetNode()->GetParent(), figure.GetNode().Get());
    EXPECT_EQ(FindAgent(String("cube"))->GetNode()->GetParent(), joint);
}

// Saves of a cube hung on the head of "walker", a figure a script makes at run
// time, which no save holds.
class AgentsOnJointsSaveTest : public AgentsOnJointsTest {
protected:
    static constexpr const char* kMakeWalker = "AgentCreate('walker', 'walker.prop', {x = 1, y = 0, z = 0})";

    void SetUp() override {
        AgentsOnJointsTest::SetUp();
        FileSysBase* files = FileSysBase::Get();
        files->SetSpecialDirectory(FileSysBase::kProjectFolder,
                                   files->GetSpecialDirectory(FileSysBase::kGameDataHome));
        ScriptManager::SetCurrentScriptName(String("chapter1.lua"));
        mDir.WriteFile("chapter1.lua", "");
        mWalker = MakeSet("walker.prop");
        Of(mWalker).AddParent(mSkeletonModule);
        Of(mWalker).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), mSkeleton, true);
        mCubeScene = FindAgent(String("cube"))->GetScene()->GetName();
        mHatScene = FindAgent(String("hat"))->GetScene()->GetName();
    }
    void TearDown() override {
        ScriptManager::SetPendingScript(String(), false);
        ScriptManager::SetCurrentScriptName(String());
        GetLoadedSaveGame() = SaveGame();
        mWalker.Clear();
        AgentsOnJointsTest::TearDown();
    }
    static Agent& Cube() { return *FindAgent(String("cube")); }
    static Node* WalkersHead() {
        Agent* walker = FindAgent(String("walker")).Get();
        return walker ? Seams::SkeletonJointNode(walker->GetNode().Get(), String("head")) : nullptr;
    }
    // The walker made, the cube hung on its head 0.5 below it: the cube's place
    // in the world.
    Vector3 HangTheCubeOnTheWalker() {
        EXPECT_EQ(Run(kMakeWalker), "");
        EXPECT_EQ(Run("AgentAttachToNode('cube', 'walker', 'head')"), "");
        Cube().GetNode()->SetLocalPosition(Vector3(0, -0.5f, 0));
        return Cube().GetWorldPosition();
    }
    static void Save(const char* name) {
        PropertySet::UpdateAll();
        SaveGameWrite(String(name), false);
    }
    // The frame's load step, the script host started again, and the cube's scene opened.
    void LoadAndOpenTheCubesScene(const char* name) {
        LoadGameRequest(String(name));
        ProcessPendingLoadGame();
        ScriptManager::Initialize();
        L = ScriptManager::GetState();
        Reports().clear();
        Scene::SetPendingOpen(mCubeScene, String());
        Scene::UpdateAll();
    }
    // How often the console told that the cube waits for the walker.
    int Waits() {
        int count = 0;
        for (const Report& report : Reports())
            count += report.text.find("\"cube\" hangs on \"walker\"") != std::string::npos;
        return count;
    }

    // Held, so that no load's purge takes it.
    Handle<PropertySet> mWalker;
    String mCubeScene;
    String mHatScene;
};

// After a load, what hung on the walker's joint stays where its scene puts it,
// and the wait is reported, until the script makes the walker again; then it
// goes back onto the joint.
TEST_F(AgentsOnJointsSaveTest, AfterALoadWhatHangsOnAFigureMadeAtRunTimeWaitsForIt) {
    const Vector3 onTheJoint = HangTheCubeOnTheWalker();
    Save("slot");

    LoadAndOpenTheCubesScene("slot");
    EXPECT_EQ(Cube().GetNode()->GetParent(), nullptr);
    ExpectNear(Cube().GetWorldPosition(), Vector3(0, 0.2f, 0.1f));
    EXPECT_EQ(Waits(), 1);
    // Another scene's open applies the save again: the cube still waits, unreported.
    Scene::AddPendingSceneAdd(mHatScene, String());
    Scene::UpdateAll();
    EXPECT_EQ(Cube().GetNode()->GetParent(), nullptr);
    EXPECT_EQ(Waits(), 1);

    ASSERT_EQ(Run(kMakeWalker), "");
    EXPECT_EQ(Cube().GetNode()->GetParent(), WalkersHead());
    ExpectNear(Cube().GetWorldPosition(), onTheJoint);
}

// A save made while the cube waits keeps the wait, in place of the cube's
// place since the load, and so does one made with its scene closed; the next
// load's walker takes the cube back. Once the walker is made, the cube's own
// place is what a save holds.
TEST_F(AgentsOnJointsSaveTest, ASaveMadeWhileWhatHangsOnAFigureWaitsKeepsTheWait) {
    const Vector3 onTheJoint = HangTheCubeOnTheWalker();
    Save("slot");
    LoadAndOpenTheCubesScene("slot");
    Save("waiting");
    LoadAndOpenTheCubesScene("waiting");
    EXPECT_EQ(Waits(), 1);
    Scene::FindOpenScene(mCubeScene)->Close();
    Save("closed");
    LoadAndOpenTheCubesScene("closed");
    EXPECT_EQ(Cube().GetNode()->GetParent(), nullptr);
    EXPECT_EQ(Waits(), 1);
    ASSERT_EQ(Run(kMakeWalker), "");
    EXPECT_EQ(Cube().GetNode()->GetParent(), WalkersHead());
    ExpectNear(Cube().GetWorldPosition(), onTheJoint);

    Cube().GetNode()->SetLocalPosition(Vector3(0, -0.25f, 0));
    const Vector3 moved = Cube().GetWorldPosition();
    Save("made");
    LoadAndOpenTheCubesScene("made");
    ASSERT_EQ(Run(kMakeWalker), "");
    EXPECT_EQ(Cube().GetNode()->GetParent(), WalkersHead());
    ExpectNear(Cube().GetWorldPosition(), moved);
}

}  // namespace
