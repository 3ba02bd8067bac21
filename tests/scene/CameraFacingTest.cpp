// Which of a scene's cameras see an agent and face it (its head when its
// skeleton has one), nearest first.
#include <gtest/gtest.h>

#include <vector>

#include "CameraFixture.h"
#include "core/DCArray.h"
#include "core/Seams.h"
#include "scene/Agent.h"

namespace {

// A half-unit cube for "bob"; no mesh for anyone else.
bool BobsMesh(Agent* agent, BoundingBox& box) {
    if (!agent || agent->GetName() != String("bob")) return false;
    box = BoundingBox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
    return true;
}

Node* gHead = nullptr;
Node* TestHead(Agent*) { return gHead; }

Quaternion TurnedAround() {
    Quaternion q;
    q.SetAxisAngle(Vector3(0, 1, 0), 3.1415927f);
    return q;
}

class CameraFacingTest : public CameraFixture {
public:
    void TearDown() override {
        gHead = nullptr;
        CameraFixture::TearDown();
    }
    // Bob at the origin facing `bobRot`'s +z; cameras looking along +z at
    // z = -10 ("far") and -5 ("near"), one 20 to the side that cannot see him
    // ("offside") and one behind him looking back along -z ("behind"); listed
    // so that neither list order nor distance order agree.
    Scene& OpenScene(Quaternion bobRot) {
        OpenWindow(800, 600);
        Scene& scene = NewScene("facing.scene");
        AddCamera(scene, "far", Vector3(0, 0, -10), Quaternion());
        AddCamera(scene, "offside", Vector3(20, 0, -5), Quaternion());
        AddCamera(scene, "behind", Vector3(0, 0, 10), TurnedAround());
        AddCamera(scene, "near", Vector3(0, 0, -5), Quaternion());
        scene.AddAgentInfo(String("bob"), Handle<PropertySet>(), Vector3(), bobRot, false);
        scene.Open();
        return scene;
    }
    void AddCamera(Scene& scene, const char* name, Vector3 at, Quaternion rot) {
        Scene::AgentInfo* info = scene.AddAgentInfo(String(name), Handle<PropertySet>(), at, rot, false);
        EXPECT_TRUE(info->mAgentSceneProps.AddParent(mModule));
    }
    static std::vector<String> Facing(Scene& scene, const char* agent) {
        DCArray<Ptr<Camera>> cameras;
        scene.FindCamerasFacingAgent(FindAgent(String(agent)).Get(), cameras);
        std::vector<String> names;
        for (int i = 0; i < cameras.GetSize(); ++i) names.push_back(cameras[i]->GetAgent()->GetName());
        return names;
    }
    using Names = std::vector<String>;
};

TEST_F(CameraFacingTest, CamerasThatSeeTheBodyAndFaceItComeNearestFirst) {
    ScopedSeamFill mesh(Seams::AgentMeshBoundingBox, &BobsMesh);
    // Bob has no skeleton: the head seam's own fill finds no head.
    Scene& scene = OpenScene(TurnedAround());
    EXPECT_EQ(Facing(scene, "bob"), (Names{String("near"), String("far")}));

    // Turned to face +z, bob shows his back to near and far, his face to behind.
    FindAgent(String("bob"))->GetNode()->SetLocalRotation(Quaternion());
    EXPECT_EQ(Facing(scene, "bob"), (Names{String("behind")}));
}

TEST_F(CameraFacingTest, WithAHeadTheHeadsDirectionAndTheBoxAroundItsJointsDecide) {
    ScopedSeamFill mesh(Seams::AgentMeshBoundingBox, &BobsMesh);
    ScopedSeamFill headSeam(Seams::AgentHeadJoint, &TestHead);
    // Bob's body faces +z (away from near and far) but his head is turned back.
    Scene& scene = OpenScene(Quaternion());
    Node* body = FindAgent(String("bob"))->GetNode().Get();
    // neck > head (first child), eye; head > top.
    Ptr<Node> neck = Node::Create(), head = Node::Create(), eye = Node::Create(), top = Node::Create();
    neck->AttachTo(body, false);
    eye->AttachTo(neck.Get(), false);
    head->AttachTo(neck.Get(), false);
    top->AttachTo(head.Get(), false);
    neck->SetLocalPosition(Vector3(0, 1.4f, 0));
    head->SetLocalPosition(Vector3(0, 0.2f, 0));
    head->SetLocalRotation(TurnedAround());
    eye->SetLocalPosition(Vector3(0, 0.2f, 0.1f));
    top->SetLocalPosition(Vector3(0, 0.3f, 0));
    gHead = head.Get();
    EXPECT_EQ(Facing(scene, "bob"), (Names{String("near"), String("far")}));

    // Lifted above near's view (half height 2.07 at 5), the head box, not the
    // body, keeps near out; far still sees it.
    neck->SetLocalPosition(Vector3(0, 2.5f, 0));
    EXPECT_EQ(Facing(scene, "bob"), (Names{String("far")}));

    // Head turned forward again: only behind faces it.
    neck->SetLocalPosition(Vector3(0, 1.4f, 0));
    head->SetLocalRotation(Quaternion());
    EXPECT_EQ(Facing(scene, "bob"), (Names{String("behind")}));
}

TEST_F(CameraFacingTest, WithoutMeshBoundsOrCamerasNothingIsAppended) {
    // The mesh seam unfilled: cameras facing bob append nothing.
    {
        ScopedSeamFill mesh(Seams::AgentMeshBoundingBox, nullptr);
        Scene& scene = OpenScene(TurnedAround());
        EXPECT_TRUE(Facing(scene, "bob").empty());
        // A mesh stand-in, but the agent asked about is not bob.
        ScopedSeamFill bobs(Seams::AgentMeshBoundingBox, &BobsMesh);
        EXPECT_TRUE(Facing(scene, "near").empty());
        scene.Close();
    }
    // A scene without cameras.
    ScopedSeamFill mesh(Seams::AgentMeshBoundingBox, &BobsMesh);
    Scene& lonely = NewScene("lonely.scene");
    lonely.AddAgentInfo(String("bob"), Handle<PropertySet>(), Vector3(), Quaternion(), false);
    lonely.Open();
    EXPECT_TRUE(Facing(lonely, "bob").empty());
    DCArray<Ptr<Camera>> none;
    lonely.FindCamerasFacingAgent(nullptr, none);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST_F(CameraFacingTest, AddNodeTreeToBoundingBoxAddsPositionsInTheReferenceFrameWithSiblingAndChildWhenRecursing) {
    Ptr<Node> reference = Node::Create(), node = Node::Create(), sibling = Node::Create(),
              child = Node::Create(), grandchild = Node::Create(), root = Node::Create();
    // The reference at (1, 0, 0) turned a quarter about +y: its +z is world +x.
    Quaternion quarter;
    quarter.SetAxisAngle(Vector3(0, 1, 0), 1.5707964f);
    reference->SetLocalRotation(quarter);
    reference->SetLocalPosition(Vector3(1, 0, 0));
    sibling->AttachTo(root.Get(), false);
    node->AttachTo(root.Get(), false);
    child->AttachTo(node.Get(), false);
    grandchild->AttachTo(child.Get(), false);
    node->SetLocalPosition(Vector3(3, 0, 0));      // 2 ahead of the reference
    sibling->SetLocalPosition(Vector3(1, 5, 0));   // 5 above it
    child->SetLocalPosition(Vector3(0, 0, 4));     // world (3, 0, 4): 4 to its -x side
    grandchild->SetLocalPosition(Vector3(0, 100, 0));  // not reached

    BoundingBox box;
    box.SetPoint(Vector3());
    AddNodeTreeToBoundingBox(box, reference.Get(), node.Get(), false);
    EXPECT_NEAR(box.mMax.z, 2.0f, 1e-5f);
    EXPECT_NEAR(box.mMax.y, 0.0f, 1e-5f);
    AddNodeTreeToBoundingBox(box, reference.Get(), node.Get(), true);
    EXPECT_NEAR(box.mMax.y, 5.0f, 1e-5f);
    EXPECT_NEAR(box.mMin.x, -4.0f, 1e-5f);
    EXPECT_NEAR(box.mMax.z, 2.0f, 1e-5f);
    EXPECT_NEAR(box.mMin.y, 0.0f, 1e-5f);
}

}  // namespace
