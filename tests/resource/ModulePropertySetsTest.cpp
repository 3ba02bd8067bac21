// Agent module sets: the sixteen handles, the attach passes in module order,
// and the builders in their own order.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "anim/SkeletonInstance.h"
#include "app/Cursor.h"
#include "chore/Style.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySetFixture.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/NavCam.h"
#include "scene/Rollover.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"
#include "support/ModuleFilesFolder.h"

namespace {

// What an agent is to the recording passes: its property set.
struct StandInAgent {
    Handle<PropertySet> mhProps;
};

std::vector<int>& Calls() {
    static std::vector<int> calls;
    return calls;
}

// A pass that records its module when the agent derives from the module's set.
template <int Module>
void RecordingPass(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    auto* standIn = reinterpret_cast<StandInAgent*>(agent.Get());
    PropertySet* props = PropertySet::Resolve(standIn->mhProps);
    if (props && props->HasParent(module, true)) Calls().push_back(Module);
}

template <int Builder>
void RecordingBuilder() {
    Calls().push_back(Builder);
}

template <int... I>
void SetRecordingPasses(std::integer_sequence<int, I...>, bool on) {
    (SetModuleAttachPass(AgentModule(I), on ? &RecordingPass<I> : nullptr), ...);
}
template <int... I>
void SetRecordingBuilders(std::integer_sequence<int, I...>, bool on) {
    (SetModuleBuilder(ModuleBuilder(I), on ? &RecordingBuilder<I> : nullptr), ...);
}
void SetRecorders(bool on) {
    SetRecordingPasses(std::make_integer_sequence<int, kAgentModuleCount>(), on);
    SetRecordingBuilders(std::make_integer_sequence<int, kModuleBuilderCount>(), on);
}

class ModulePropertySetsTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        Calls().clear();
        SetRecorders(true);
    }
    void TearDown() override {
        SetRecorders(false);
        // The built-in rows back for the tests that follow.
        SetModuleAttachPass(AgentModule::Scene, &AttachSceneModule);
        SetModuleBuilder(ModuleBuilder::Scene, &Scene::WriteModuleProperties);
        SetModuleAttachPass(AgentModule::Skeleton, &AttachSkeletonModule);
        SetModuleBuilder(ModuleBuilder::Skeleton, &CreateSkeletonModuleProperties);
        SetModuleAttachPass(AgentModule::Light, &LightInstance::AttachToAgent);
        SetModuleBuilder(ModuleBuilder::Light, &LightInstance::SetupModule);
        SetModuleAttachPass(AgentModule::Camera, &Camera::AttachToAgent);
        SetModuleBuilder(ModuleBuilder::Camera, &Camera::WriteModuleProperties);
        SetModuleAttachPass(AgentModule::Selectable, &Selectable::AttachToAgent);
        SetModuleBuilder(ModuleBuilder::Selectable, &Selectable::WriteModuleProperties);
        SetModuleAttachPass(AgentModule::Trigger, &Trigger::AttachToAgent);
        SetModuleBuilder(ModuleBuilder::Trigger, &Trigger::WriteModuleProperties);
        SetModuleAttachPass(AgentModule::Rollover, &Rollover::AttachToAgent);
        SetModuleBuilder(ModuleBuilder::Rollover, &Rollover::WriteModuleProperties);
        SetModuleBuilder(ModuleBuilder::Cursor, &RegisterCursorModuleProperties);
        RegisterStyleModule();
        SetModuleAttachPass(AgentModule::NavCam, &NavCam::AttachToAgent);
        SetModuleBuilder(ModuleBuilder::NavCam, &NavCam::WriteModuleProperties);
        SetModuleAttachPass(AgentModule::Renderable, &AttachMeshModule);
        SetModuleBuilder(ModuleBuilder::Renderable, &BuildRenderableModule);
        ReleaseModuleHandles();
        PropertySetFixture::TearDown();
    }
};

TEST_F(ModulePropertySetsTest, AnAgentGetsThePassesOfItsModulesInModuleOrder) {
    Handle<PropertySet> text = MakeSet("module_text.prop");
    Handle<PropertySet> camera = MakeSet("module_camera.prop");
    LoadModuleHandles();
    for (int i = 0; i < kAgentModuleCount; ++i) {
        const Handle<PropertySet>& handle = GetModuleHandle(AgentModule(i));
        EXPECT_EQ(handle.GetObjectName(), GetModuleFileName(AgentModule(i))) << i;
    }
    EXPECT_TRUE(GetModuleHandle(AgentModule::Camera) == camera);
    EXPECT_EQ(GetModuleFileName(AgentModule::WalkAnimator), "module_walk_animator.prop");

    // Parents in the other order: the passes still go camera first. The cursor's
    // slot takes no pass.
    Handle<PropertySet> props = MakeSet("agent.prop");
    ASSERT_TRUE(Of(props).AddParent(text));
    ASSERT_TRUE(Of(props).AddParent(camera));
    StandInAgent agent{props};
    Ptr<Agent> attached = AttachAgentModules(Ptr<Agent>(reinterpret_cast<Agent*>(&agent)));
    EXPECT_EQ(attached.Get(), reinterpret_cast<Agent*>(&agent));
    EXPECT_EQ(Calls(), (std::vector<int>{int(AgentModule::Camera), int(AgentModule::Text)}));

    Calls().clear();
    StandInAgent plain{MakeSet("plain.prop")};
    AttachAgentModules(Ptr<Agent>(reinterpret_cast<Agent*>(&plain)));
    EXPECT_TRUE(Calls().empty());

    ReleaseModuleHandles();
    for (int i = 0; i < kAgentModuleCount; ++i)
        EXPECT_EQ(GetModuleHandle(AgentModule(i)).mpHandleObjectInfo, nullptr) << i;
}

// A module's set purged from the cache by name while agents hold it: sets loaded
// after it take a new record of the name as their parent, and an agent made then
// still gets the module.
TEST_F(ModulePropertySetsTest, AModuleSetPurgedByNameIsFoundAgainByItsName) {
    Handle<PropertySet> before = MakeSet("module_camera.prop");
    LoadModuleHandles();
    mCache->PurgeCascade(String("module_camera.prop"), true);
    Handle<PropertySet> after = MakeSet("module_camera.prop");
    ASSERT_NE(after.mpHandleObjectInfo, before.mpHandleObjectInfo);

    Handle<PropertySet> props = MakeSet("agent.prop");
    ASSERT_TRUE(Of(props).AddParent(after));
    StandInAgent agent{props};
    AttachAgentModules(Ptr<Agent>(reinterpret_cast<Agent*>(&agent)));
    EXPECT_EQ(Calls(), (std::vector<int>{int(AgentModule::Camera)}));
    EXPECT_TRUE(GetModuleHandle(AgentModule::Camera) == after);
}

// A module's set purged by name while it is held stays the one record of its name:
// a set loaded before the purge, one that names the module after it, and the agents
// of both derive from what GetModuleHandle answers (an agent whose set was loaded
// before a purge of the camera module's set got no camera nor navigation camera).
TEST_F(ModulePropertySetsTest, AModuleSetPurgedWhileHeldStaysTheRecordOfItsName) {
    Handle<PropertySet> camera = MakeSet("module_camera.prop");
    LoadModuleHandles();
    Handle<PropertySet> earlier = MakeSet("earlier.prop");
    ASSERT_TRUE(Of(earlier).AddParent(camera));
    mCache->PurgeCascade(String("module_camera.prop"), true);
    const Handle<PropertySet> named(String("module_camera.prop"));
    EXPECT_EQ(named.mpHandleObjectInfo, camera.mpHandleObjectInfo);
    Handle<PropertySet> later = MakeSet("later.prop");
    Of(later).AddParent(named);
    EXPECT_TRUE(GetModuleHandle(AgentModule::Camera) == camera);
    for (const Handle<PropertySet>* props : {&earlier, &later}) {
        Calls().clear();
        StandInAgent agent{*props};
        AttachAgentModules(Ptr<Agent>(reinterpret_cast<Agent*>(&agent)));
        EXPECT_EQ(Calls(), (std::vector<int>{int(AgentModule::Camera)})) << props->GetObjectName().c_str();
        EXPECT_TRUE(Of(*props).HasParent(GetModuleHandle(AgentModule::Camera), true));
    }
}

// The style module's file is its builder's (StyleIdleTest reads it back).
TEST_F(ModulePropertySetsTest, BuildRunsTheBuildersInTheirOrder) {
    ModuleFilesFolder folder(true);
    BuildModulePropertySets();
    std::vector<int> order;
    for (int i = 0; i < kModuleBuilderCount; ++i) order.push_back(i);
    EXPECT_EQ(Calls(), order);
}

TEST_F(ModulePropertySetsTest, BuildWithoutTheModulesFolderWritesNothing) {
    ModuleFilesFolder folder(false);
    BuildModulePropertySets();
    EXPECT_TRUE(std::filesystem::is_empty(folder.mTemp.Path() / "Pack"));
}

}  // namespace
