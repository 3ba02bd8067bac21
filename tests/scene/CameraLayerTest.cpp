// Camera layers: the weak camera stacks, the view camera across layers, the
// camera-changed level, and cameras found through agents.
#include <memory>

#include "SceneFixture.h"
#include "core/FrameClock.h"
#include "resource/ObjOwner.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"

namespace {

// Works on a scene that is never opened, with one layer added by hand and three cameras that
// belong to no agent, so the stacks can be tested without agents or property sets.
class CameraLayerTest : public ::testing::Test {
public:
    void SetUp() override {
        mScene.SetName(String("room.scene"));
        mBase = mScene.AddCameraLayer(mScene.GetName());
        // The level is a global, so it is cleared before and after each test.
        gCameraChangedLevel = 0;
    }
    void TearDown() override { gCameraChangedLevel = 0; }

    // Spells the stack from the top down: pushing A and then B reads "BA", and the first letter is
    // the camera in view.
    std::string Stack(CameraLayer* layer) {
        std::string out;
        for (const CameraLayer::CameraRef& ref : layer->mCameraStack) {
            Camera* camera = Camera::FromWeakId(ref.mWeakId);
            out += camera == a.get() ? "A" : camera == b.get() ? "B" : camera == c.get() ? "C" : "?";
        }
        return out;
    }

    // Members are destroyed in reverse order, so the cameras go before the scene whose stacks
    // still list them. That works because the entries hold weak ids, not pointers.
    Scene mScene;
    CameraLayer* mBase = nullptr;
    // Held by unique_ptr so that a test can end one camera's life midway with reset.
    std::unique_ptr<Camera> a = std::make_unique<Camera>();
    std::unique_ptr<Camera> b = std::make_unique<Camera>();
    std::unique_ptr<Camera> c = std::make_unique<Camera>();
};

TEST_F(CameraLayerTest, PopRemovesTheFirstEntryOfTheCameraFromTheTop) {
    mScene.PushCamera(a.get());
    mScene.PushCamera(b.get());
    // The stack reads "BA" here, so A is taken from below the top and B stays in view.
    mScene.PopCamera(a.get());
    EXPECT_EQ(Stack(mBase), "B");
    EXPECT_EQ(mScene.GetViewCamera(), b.get());

    // Setting no camera empties the whole stack.
    mScene.SetCamera(nullptr);
    EXPECT_EQ(Stack(mBase), "");
    mScene.PushCamera(a.get());
    mScene.PushCamera(b.get());
    mScene.PushCamera(a.get());
    EXPECT_EQ(Stack(mBase), "ABA");
    // Only the upper A of "ABA" goes, which brings B to the top; the lower A stays.
    mScene.PopCamera(a.get());
    EXPECT_EQ(Stack(mBase), "BA");
    EXPECT_EQ(mScene.GetViewCamera(), b.get());
    // Pushing the top camera again adds nothing; RemoveCamera takes every entry.
    mScene.PushCamera(b.get());
    // From "BA", pushing A gives "ABA" and pushing B then gives "BABA": a camera may be listed
    // twice, just not by pushing it onto itself.
    mScene.PushCamera(a.get());
    mScene.PushCamera(b.get());
    EXPECT_EQ(Stack(mBase), "BABA");
    // Taking out both B entries leaves two A entries side by side; they are not merged.
    mScene.RemoveCamera(b.get());
    EXPECT_EQ(Stack(mBase), "AA");
    mScene.PopCamera(c.get());
    EXPECT_EQ(Stack(mBase), "AA");
}

TEST_F(CameraLayerTest, ADeadTopCameraIsDroppedWhenTheTopIsAskedFor) {
    mScene.PushCamera(a.get());
    mScene.PushCamera(b.get());
    b.reset();
    // The size still counts the dead entry. Asking for the view camera is what drops it, so the
    // order of these checks matters.
    EXPECT_EQ(mBase->GetStackSize(), 2);
    EXPECT_EQ(mScene.GetViewCamera(), a.get());
    EXPECT_EQ(mBase->GetStackSize(), 1);
    // A new camera taking the dead one's slot is not the dead one.
    b = std::make_unique<Camera>();
    EXPECT_EQ(mScene.GetViewCamera(), a.get());
}

TEST_F(CameraLayerTest, AnEmptyChoreLayerShowsTheBaseLayerAndAFilledOneWins) {
    mScene.PushCamera(a.get());
    CameraLayer* chore = mScene.AddCameraLayer(String("chore"));
    // The chore layer was added later but its stack is empty, so the base layer remains current.
    EXPECT_EQ(mScene.GetCurrentCameraLayer(), mBase);
    EXPECT_EQ(mScene.GetViewCamera(), a.get());
    chore->PushCamera(b.get());
    EXPECT_EQ(mScene.GetViewCamera(), b.get());
    // Scripts still act on the base layer.
    mScene.PushCamera(c.get());
    EXPECT_EQ(mScene.GetViewCamera(), b.get());
    // Layer names are matched with case, so this removes nothing and B stays in view.
    mScene.RemoveCameraLayer(String("CHORE"));
    EXPECT_EQ(mScene.GetViewCamera(), b.get());
    // C, pushed onto the base layer while the chore layer covered it, now comes into view.
    mScene.RemoveCameraLayer(String("chore"));
    EXPECT_EQ(mScene.GetViewCamera(), c.get());
    EXPECT_EQ(mScene.GetCameraLayers().mCount, 1);
}

TEST_F(CameraLayerTest, TheCameraChangedLevelRisesOnlyWhenTheViewChanges) {
    // One request and the level it should leave behind. The lambdas capture nothing, so they
    // convert to plain function pointers and get the fixture as an argument.
    struct Step {
        const char* what;
        void (*act)(CameraLayerTest&);
        int level;
    };
    // The steps run in order on one scene, so each starts from the stack the last one left;
    // reordering them changes the expected levels. Note that removing B from the top leaves the
    // level at 0, while popping B raises it to 1.
    const Step steps[] = {
        {"activate A", [](CameraLayerTest& t) { t.mScene.SetCamera(t.a.get()); }, 1},
        {"activate A again", [](CameraLayerTest& t) { t.mScene.SetCamera(t.a.get()); }, 0},
        {"push the top camera", [](CameraLayerTest& t) { t.mScene.PushCamera(t.a.get()); }, 0},
        {"pop a camera not there", [](CameraLayerTest& t) { t.mScene.PopCamera(t.b.get()); }, 0},
        {"push B", [](CameraLayerTest& t) { t.mScene.PushCamera(t.b.get()); }, 1},
        {"remove B", [](CameraLayerTest& t) { t.mScene.RemoveCamera(t.b.get()); }, 0},
        {"activate B", [](CameraLayerTest& t) { t.mScene.SetCamera(t.b.get()); }, 1},
        {"pop B", [](CameraLayerTest& t) { t.mScene.PopCamera(t.b.get()); }, 1},
    };
    for (const Step& step : steps) {
        // Cleared before every step so that the level read afterwards comes from that step alone.
        gCameraChangedLevel = 0;
        step.act(*this);
        EXPECT_EQ(gCameraChangedLevel, step.level) << step.what;
    }
    // A higher level is left as it is.
    gCameraChangedLevel = 3;
    mScene.PushCamera(a.get());
    EXPECT_EQ(gCameraChangedLevel, 3);
}

TEST_F(CameraLayerTest, ASceneWithoutLayersIgnoresCameraRequests) {
    // No layer is added here, unlike mScene in SetUp, so there is no stack to act on and the
    // requests must pass without effect.
    Scene closed;
    closed.PushCamera(a.get());
    closed.SetCamera(b.get());
    EXPECT_EQ(closed.GetViewCamera(), nullptr);
    EXPECT_EQ(closed.GetCurrentCameraLayer(), nullptr);
    EXPECT_EQ(gCameraChangedLevel, 0);
}

// Uses an opened scene with real agents, for the lookups that go from agent names and scene
// entries to cameras.
class CameraAgentTest : public SceneFixture {
protected:
    // Puts a camera on the node of an agent that is already made. The camera's link to its agent
    // is set by hand, and GetAgent relies on it later in the test.
    static Camera* GiveCamera(const char* agent) {
        Node* node = FindAgent(String(agent))->GetNode().Get();
        auto* camera = static_cast<Camera*>(GetMetaClassDescription<Camera>()->New());
        camera->mpAgent = FindAgent(String(agent));
        return node->AddObjData(camera, String());
    }
};

TEST_F(CameraAgentTest, CamerasAreFoundThroughTheirAgentsAndTheirEntries) {
    Handle<PropertySet> module = MakeSet("module_camera.prop");
    Scene& scene = NewScene("room.scene");
    for (const char* name : {"cam1", "cam2", "plain"}) Add(scene, name);
    scene.Open();
    Camera* cam1 = GiveCamera("cam1");
    Camera* cam2 = GiveCamera("cam2");
    // Added after Open, so the entry exists but no agent has been made for it. Its camera module
    // parent is all that marks it as a camera.
    Scene::AgentInfo* unmade = Add(scene, "unmade");
    ASSERT_TRUE(unmade->mAgentSceneProps.AddParent(module));
    Add(scene, "unmadePlain");

    CameraLayer* base = scene.GetCurrentCameraLayer();
    // Agent names are matched without regard to case, unlike the layer names above.
    base->SetCameraByAgentName(String("CAM1"));
    EXPECT_EQ(scene.GetViewCamera(), cam1);
    // The plain agent has no camera of its own and answers with the one in view.
    EXPECT_EQ(FindAgent(String("plain"))->GetCamera(), cam1);
    // An entry whose agent is not made changes nothing; one without camera, or
    // no entry at all, empties the stack.
    base->SetCameraByAgentName(String("unmade"));
    EXPECT_EQ(scene.GetViewCamera(), cam1);
    base->SetCameraByAgentName(String("plain"));
    EXPECT_EQ(scene.GetViewCamera(), nullptr);
    // Brings a camera into view first; otherwise the null after the unknown name would prove
    // nothing.
    base->SetCameraByAgentName(String("cam2"));
    base->SetCameraByAgentName(String("nobody"));
    EXPECT_EQ(scene.GetViewCamera(), nullptr);

    Set<Ptr<Camera>> cameras;
    // Collecting finds only cameras that exist, hence two; the names below also include "unmade",
    // known from its entry, but not "unmadePlain".
    scene.CollectCameras(cameras);
    EXPECT_EQ(cameras.size(), 2u);
    EXPECT_TRUE(cameras.count(Ptr<Camera>(cam2)));
    Set<String> names;
    scene.GetCameraAgentNames(names);
    EXPECT_EQ(names.size(), 3u);
    for (const char* name : {"cam1", "cam2", "unmade"}) EXPECT_TRUE(names.count(String(name))) << name;
    EXPECT_EQ(cam1->GetAgent().Get(), FindAgent(String("cam1")).Get());

    // Closing ends the layers with the scene's agents and their cameras.
    scene.Close();
    EXPECT_EQ(scene.GetCameraLayers().mCount, 0);
    EXPECT_EQ(scene.GetViewCamera(), nullptr);
}

}  // namespace
