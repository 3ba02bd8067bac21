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

// A figure a script makes at run time is in no save. After a load, what hung
// on its joint stays where its scene puts it, and the wait is reported, until
// the script makes the figure again; then it goes back onto the joint.
TEST_F(AgentsOnJointsTest, AfterALoadWhatHangsOnAFigureMadeAtRunTimeWaitsForIt) {
    FileSysBase* files = FileSysBase::Get();
    files->SetSpecialDirectory(FileSysBase::kProjectFolder, files->GetSpecialDirectory(FileSysBase::kGameDataHome));
    ScriptManager::SetCurrentScriptName(String("chapter1.lua"));
    mDir.WriteFile("chapter1.lua", "");
    struct Forget {
        ~Forget() {
            ScriptManager::SetPendingScript(String(), false);
            ScriptManager::SetCurrentScriptName(String());
            GetLoadedSaveGame() = SaveGame();
        }
    } forget;
    Handle<PropertySet> walker = MakeSet("walker.prop");
    Of(walker).AddParent(mSkeletonModule);
    Of(walker).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), mSkeleton, true);
    const char* make = "AgentCreate('walker', 'walker.prop', {x = 1, y = 0, z = 0})";
    ASSERT_EQ(Run(make), "");
    ASSERT_EQ(Run("AgentAttachToNode('cube', 'walker', 'head')"), "");
    Agent* cube = FindAgent(String("cube")).Get();
    cube->GetNode()->SetLocalPosition(Vector3(0, -0.5f, 0));
    const Vector3 onTheJoint = cube->GetWorldPosition();
    const String cubeScene = cube->GetScene()->GetName();
    const String hatScene = FindAgent(String("hat"))->GetScene()->GetName();
    PropertySet::UpdateAll();
    SaveGameWrite(String("slot"), false);

    LoadGameRequest(String("slot"));
    ProcessPendingLoadGame();
    ScriptManager::Initialize();
    L = ScriptManager::GetState();
    Reports().clear();
    Scene::SetPendingOpen(cubeScene, String());
    Scene::UpdateAll();
    cube = FindAgent(String("cube")).Get();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetNode()->GetParent(), nullptr);
    ExpectNear(cube->GetWorldPosition(), Vector3(0, 0.2f, 0.1f));
    auto waits = [] {
        int count = 0;
        for (const Report& report : Reports())
            count += report.text.find("\"cube\" hangs on \"walker\"") != std::string::npos;
        return count;
    };
    EXPECT_EQ(waits(), 1);
    // Another scene's open applies the save again: the cube still waits, unreported.
    Scene::AddPendingSceneAdd(hatScene, String());
    Scene::UpdateAll();
    EXPECT_EQ(cube->GetNode()->GetParent(), nullptr);
    EXPECT_EQ(waits(), 1);

    ASSERT_EQ(Run(make), "");
    Agent& figure = *FindAgent(String("walker"));
    EXPECT_EQ(cube->GetNode()->GetParent(), Seams::SkeletonJointNode(figure.GetNode().Get(), String("head")));
    ExpectNear(cube->GetWorldPosition(), onTheJoint);
}

}  // namespace
