// What a playing chore does around its tracks: attachments made while it
// plays and undone when it stops, the render delay and the navigation-camera
// reset at its stop, the chore's camera layer on a scene's own agent with its
// "Active Camera" cut, chores whose agents or scene go while they play, and
// the removals refused while instances read the chore.
#include <memory>

#include "ChorePlayFixture.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"
#include "scene/SceneInstData.h"

namespace {

class ChoreStageTest : public ChorePlayFixture {
protected:
    // Boy rides on Hero's arm (or as `change` says) in "ride.chore".
    Chore& Ride(const std::function<void(ChoreAgent::Attachment&)>& change) {
        Chore& chore = NewChore(("ride" + std::to_string(mRides++) + ".chore").c_str(), 1.0f);
        ChoreAgent& boy = AgentOf(chore, "Boy", {});
        boy.mAttachment.mbDoAttach = true;
        boy.mAttachment.mAttachTo = "Hero";
        boy.mAttachment.mAttachToNode = "arm";
        if (change) change(boy.mAttachment);
        return chore;
    }
    int mRides = 0;
};

TEST_F(ChoreStageTest, AttachmentsFollowThePlayState) {
    Agent* boy = MakeAgent("Boy", false);
    Node* hero = mHero->GetNode().Get();
    Node* arm = Joint(mHero, "arm");
    hero->SetLocalPosition(Vector3(5, 0, 0));
    boy->GetNode()->SetLocalPosition(Vector3(1, 2, 3));
    const Vector3 world = boy->GetWorldPosition();
    struct Case {
        const char* name;
        std::function<void(ChoreAgent::Attachment&)> change;
        Node* parentWhilePlaying;
        bool attachedAfter;
        Vector3 localWhilePlaying; // only when the world transform is not kept
    } cases[] = {
        {"to a named joint, detached keeping the world transform", nullptr, arm, false, {}},
        {"to the agent's own node without a joint", [](auto& a) { a.mAttachToNode = ""; }, hero, false, {}},
        {"to the agent's node when the joint is missing", [](auto& a) { a.mAttachToNode = "tail"; }, hero, false,
         {}},
        {"kept with leave-attached", [](auto& a) { a.mbLeaveAttachedWhenComplete = true; }, arm, true, {}},
        {"alone for a missing target", [](auto& a) { a.mAttachTo = "Nobody"; }, nullptr, false, {}},
        {"at the given place without keeping the world transform",
         [](auto& a) {
             a.mbAttachPreserveWorldPos = false;
             a.mAttachPos = Vector3(0, 0.25f, 0);
         },
         arm, false, Vector3(0, 0.25f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<PC> controller(new PC);
        Ride(c.change).Play(100, nullptr, controller.Get());
        EXPECT_EQ(boy->GetNode()->GetParent(), nullptr); // not before it plays
        controller->Play();
        EXPECT_EQ(boy->GetNode()->GetParent(), c.parentWhilePlaying);
        if (c.parentWhilePlaying && !(c.localWhilePlaying == Vector3())) {
            EXPECT_EQ(boy->GetNode()->mLocal.mTrans, c.localWhilePlaying);
        } else if (c.parentWhilePlaying) {
            EXPECT_LT((boy->GetWorldPosition() - world).Length(), 1e-4f);
        }
        Frame(0.25f);
        controller->FireStopped();
        EXPECT_EQ(boy->GetNode()->GetParent() != nullptr, c.attachedAfter);
        if (!c.attachedAfter && c.localWhilePlaying == Vector3()) {
            EXPECT_LT((boy->GetWorldPosition() - world).Length(), 1e-4f);
        }
        boy->GetNode()->Detach(false);
        boy->GetNode()->SetLocalPosition(Vector3(1, 2, 3));
        boy->GetNode()->SetLocalRotation(Quaternion());
    }
}

TEST_F(ChoreStageTest, TheStopRaisesTheRenderDelayAndResetsNavigationCameras) {
    Chore& chore = Walk();
    chore.mRenderDelay = 3;
    gCameraChangedLevel = 0;
    Ptr<PC> controller = Play(chore);
    EXPECT_EQ(gCameraChangedLevel, 0);
    controller->FireStopped();
    EXPECT_EQ(gCameraChangedLevel, 3);
    EXPECT_EQ(ChoreInst::GetList().mCount, 0);
    // A larger pending delay stays.
    gCameraChangedLevel = 5;
    Play(chore)->FireStopped();
    EXPECT_EQ(gCameraChangedLevel, 5);

    chore.mRenderDelay = 0;
    chore.mbResetNavCamsOnExit = true;
    gCameraChangedLevel = 0;
    Reports().clear();
    Play(chore)->FireStopped();
    EXPECT_EQ(gCameraChangedLevel, 1);
    EXPECT_TRUE(Reported("resets the navigation cameras"));
}

TEST_F(ChoreStageTest, ASceneChoreCutsToItsCameraOnItsOwnLayerWhilePlaying) {
    // The scene's own agent, with the scene module's object and key, and two cameras.
    Agent* sceneAgent = MakeAgent("yard.scene", false);
    PropertySet::Resolve(sceneAgent->GetProperties())->SetKeyValue<String>(String("Active Camera"), String(), true);
    sceneAgent->GetNode()->AddObjData(new SceneInstData(Ptr<Agent>(sceneAgent)), String());
    std::unique_ptr<Camera> cameras[2];
    const char* names[2] = {"base", "cam"};
    for (int i = 0; i < 2; ++i) {
        Agent* agent = MakeAgent(names[i], false);
        cameras[i] = std::make_unique<Camera>();
        cameras[i]->SetAgent(Ptr<Agent>(agent));
        agent->GetNode()->AddObjData(cameras[i].release(), String());
    }
    Camera* base = FindAgent(String("base"))->GetNode()->GetObjData<Camera>(String(), false);
    Camera* cam = FindAgent(String("cam"))->GetNode()->GetObjData<Camera>(String(), false);
    mScene.PushCamera(base);
    ASSERT_EQ(mScene.GetViewCamera(), base);

    // "other.scene" names no agent: the bottom scene's agent plays it.
    Chore& chore = NewChore("cut.chore", 2.0f);
    auto* track = new ChoreResource;
    track->mResName = "other.scene";
    track->mbIsAgentResource = true;
    track->mPriority = ChoreResource::kAgentTrackPriority;
    track->mFlags.mFlags = ChoreResource::eAgentTrack;
    KeyframedValue<String>* key = track->mControlAnimation.AddKeyframedString(String("Active Camera"));
    key->mFlags |= eValueFlag_Property;
    key->AddKey(0.0f, String("cut.chore:cam"), KeyframedValueInterface::eTangentStepped);
    chore.AdoptResource(track);
    AgentOf(chore, "other.scene", {0});

    Ptr<PC> controller = Play(chore);
    ChoreInst* instance = InstanceOf(controller.Get());
    EXPECT_NE(instance->FindAgentInst(sceneAgent), nullptr);
    auto layerNamed = [&](const char* name) {
        for (CameraLayer* l = mScene.GetCameraLayers().mpHead; l; l = LinkedList<CameraLayer>::Next(l))
            if (l->mName == name) return true;
        return false;
    };
    EXPECT_TRUE(layerNamed("cut.chore"));
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_EQ(mScene.GetViewCamera(), cam);
    controller->FireStopped();
    EXPECT_FALSE(layerNamed("cut.chore"));
    EXPECT_EQ(mScene.GetViewCamera(), base);
}

TEST_F(ChoreStageTest, AgentsAndScenesThatGoMidChoreAndControllersLetGo) {
    // An agent destroyed while its chore plays: the chore plays on without it.
    Agent* boy = MakeAgent("Boy", true);
    Chore& chore = Walk();
    AgentOf(chore, "Boy", {0});
    Ptr<PC> controller = Play(chore);
    Frame(0.25f);
    Frame(0.25f);
    for (Ptr<Agent>& agent : mAgents)
        if (agent.Get() == boy) {
            agent->GetNode()->Detach(false);
            Agent::Destroy(agent);
        }
    for (int frame = 0; frame < 3; ++frame) Frame(0.25f);
    controller->FireStopped();
    controller.Clear();
    PC::CollectUnreferenced();

    // A scene closed while its agent plays a chore.
    Scene barn;
    barn.SetName(String("barn.scene"));
    barn.Open();
    auto* info = new Scene::AgentInfo;
    info->mAgentName = "Cow";
    info->mhAgentRuntimeProps = MakeSet("Cow Runtime Properties");
    barn.mAgentList.AddTail(info);
    info->mpAgent = Agent::Create(String("Cow"), Ptr<Scene>(&barn));
    info->mpAgent->SetProperties(info->mhAgentRuntimeProps);
    AgentOf(chore, "Cow", {0});
    controller = Play(chore);
    Frame(0.25f);
    barn.Close();
    for (int frame = 0; frame < 3; ++frame) Frame(0.25f);

    // The script's controller of a finished chore is collected once let go.
    Ok("c = ChorePlay('walk')");
    for (int frame = 0; frame < 16; ++frame) Frame(0.25f);
    const int held = PC::GetCount();
    Ok("c = nil  collectgarbage()  collectgarbage()");
    Frame(0.25f);
    EXPECT_LT(PC::GetCount(), held);
    controller->FireStopped();
    controller.Clear();
    barn.mAgentList.DeleteAll();
}

TEST_F(ChoreStageTest, RemovalsAreRefusedWhileInstancesReadTheChore) {
    Chore& chore = Walk();
    EXPECT_FALSE(chore.RefuseRemovalWhileInUse("RemoveResourceAt"));
    const int tracks = chore.GetNumResources(), agents = chore.GetNumAgents();
    ASSERT_GT(tracks, 0);
    ASSERT_GT(agents, 0);
    Ptr<PC> controller = Play(chore);
    Reports().clear();
    chore.RemoveResourceAt(0);
    EXPECT_TRUE(Reported("RemoveResourceAt refused"));
    Frame(0.25f);
    controller->Pause();
    chore.RemoveAgentAt(0);
    EXPECT_TRUE(Reported("RemoveAgentAt refused"));
    // The rule-driven removals and Clear refuse once instead of looping.
    chore.RemoveUnreferencedResources();
    chore.RemoveAutoActedResources(String());
    chore.Clear();
    EXPECT_EQ(chore.GetNumResources(), tracks);
    EXPECT_EQ(chore.GetNumAgents(), agents);
    Frame(0.25f);
    controller->FireStopped();
    // Stopped, the instance reads nothing more, though its controller still lives.
    EXPECT_FALSE(chore.RefuseRemovalWhileInUse("RemoveResourceAt"));
    EXPECT_EQ(chore.GetUseCount(), 0);
    chore.RemoveResourceAt(0);
    EXPECT_EQ(chore.GetNumResources(), tracks - 1);
}

TEST_F(ChoreStageTest, AnInstanceDeletedInTheFramesCollectionStopsItsBoundControllerAndItIsCollectedToo) {
    // The instance's owner is let go while another controller is bound to it:
    // deleted inside the frame's walk, the instance completes and stops that
    // one and asks for a collection, which the same walk then runs.
    Chore& chore = NewChore("nobody.chore", 1.0f);
    AgentOf(chore, "Nobody", {});
    const int before = PC::GetCount();
    Ptr<PC> owner(new PC);
    ChoreInst* instance = chore.Play(100, nullptr, owner.Get());
    ASSERT_NE(instance, nullptr);
    owner->Play();
    Ptr<PC> bound(new PC);
    bound->SetLength(1.0f);
    bound->Play();
    instance->SetController(bound.Get());
    static bool completed;
    completed = false;
    bound->AddCompletedCallback(Function<PC>::Create(+[](PC*) { completed = true; }));
    owner.Clear();
    bound.Clear();
    EXPECT_EQ(ChoreInst::GetList().mCount, 1);
    PC::UpdateAll(0.25f);
    EXPECT_TRUE(completed);
    EXPECT_EQ(ChoreInst::GetList().mCount, 0);
    EXPECT_EQ(PC::GetCount(), before) << "both controllers gone in that one update";
}

} // namespace
