// What a scene draws and lights: the render list in priority order over two
// passes, and the scene's lights with their named groups.
#include <gtest/gtest.h>

#include <string>

#include "core/Console.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Scene.h"

namespace {

// A drawable that writes its name and the pass into a shared log.
class Recorder : public RenderObjectInterface {
public:
    // The log is held by reference, so it must outlive the recorder; the tests declare it ahead of
    // their recorders.
    Recorder(Scene* scene, const char* name, std::string& log)
        : RenderObjectInterface(Ptr<Scene>(scene)), mName(name), mLog(log) {}
    void Render(int pass) override { mLog += mName + std::to_string(pass) + " "; }

private:
    std::string mName;
    std::string& mLog;
};

std::string Order(const Scene& scene) {
    std::string out;
    for (RenderObjectInterface* o = scene.GetRenderList().mpHead; o; o = LinkedList<RenderObjectInterface>::Next(o))
        out += std::to_string(o->GetRenderPriority()) + " ";
    return out;
}

TEST(SceneRenderList, LowerPrioritiesDrawFirstAndEqualsInInsertionOrderInBothPasses) {
    Scene scene;
    std::string log;
    {
        Recorder x(&scene, "x", log);
        Recorder y(&scene, "y", log);
        Recorder z(&scene, "z", log);
        // All three start at priority 0 in the order made, x y z. Setting -1 takes z from the tail
        // to the head, and pass 0 runs over the whole list before pass 1 begins.
        z.SetRenderPriority(-1);
        scene.Render();
        EXPECT_EQ(log, "z0 x0 y0 z1 x1 y1 ");

        // Setting a priority again moves the object behind its equals.
        x.SetRenderPriority(0);
        log.clear();
        scene.Render();
        EXPECT_EQ(log, "z0 y0 x0 z1 y1 x1 ");

        // A new object joins at priority 0 and moves when its priority is set: d goes behind the
        // zeros and e ahead of z at -1, so the list reads e z y x d.
        Recorder d(&scene, "d", log);
        d.SetRenderPriority(5);
        Recorder e(&scene, "e", log);
        e.SetRenderPriority(-3);
        EXPECT_EQ(Order(scene), "-3 -1 0 0 5 ");
    }
    // The recorders ended with the block above while the scene lives on, so a count of 0 shows
    // that destroying an object takes it out of the list.
    EXPECT_EQ(scene.GetRenderList().mCount, 0);
}

TEST(SceneRenderList, HiddenScenesDrawNothingAndHiddenAgentsAreSkipped) {
    Scene scene;
    std::string log;
    Recorder shown(&scene, "shown", log);
    Recorder hidden(&scene, "hidden", log);
    Ptr<Agent> agent = Agent::Create(String("ghost"), Ptr<Scene>(&scene));
    hidden.SetAgent(agent);
    agent->SetHidden(true);
    scene.Render();
    EXPECT_EQ(log, "shown0 shown1 ");
    log.clear();
    scene.SetHidden(true);
    scene.Render();
    EXPECT_EQ(log, "");
    hidden.SetAgent(Ptr<Agent>());
    Agent::Destroy(agent);

    // An object made without a scene is in no list.
    Recorder loose(nullptr, "loose", log);
    loose.SetRenderPriority(4);
    EXPECT_EQ(loose.GetRenderPriority(), 4);
    EXPECT_EQ(scene.GetRenderList().mCount, 2);
}

TEST(SceneLights, RemovingALightTakesItOutOfItsGroupsAndMakesMissingOnesEmpty) {
    ConsoleBase console;
    ConsoleBase::SetGlobal(&console);
    Scene scene;
    // A new scene already holds "default". With false the search adds no group, which the final
    // count of 2 relies on after "Default" was looked up in vain.
    ASSERT_NE(scene.FindLightGroup(String("default"), false), nullptr);
    EXPECT_EQ(scene.FindLightGroup(String("Default"), false), nullptr);
    LightInstance sun;
    LightInstance lamp;
    sun.mGroups.insert(String("default"));
    sun.mGroups.insert(String("outside"));
    scene.AddLight(&sun);
    scene.AddLight(&lamp);
    LightGroup* group = scene.FindLightGroup(String("default"), true);
    group->AddLight(&sun);
    group->AddLight(&lamp);
    // A group does not check for duplicates: it now holds sun, lamp, sun. Removing sun from the
    // scene has to take out both entries and leave lamp alone.
    group->AddLight(&sun);
    EXPECT_EQ(group->mLights.size(), 3u);

    scene.RemoveLight(&sun);
    EXPECT_EQ(scene.GetLights().mCount, 1);
    EXPECT_EQ(scene.GetLights().mpHead, &lamp);
    ASSERT_EQ(group->mLights.size(), 1u);
    EXPECT_EQ(group->mLights.front(), &lamp);
    // Nothing asked for "outside" to be made. It exists because sun names it in mGroups, and
    // removing sun creates the groups it names that are missing.
    LightGroup* outside = scene.FindLightGroup(String("outside"), false);
    ASSERT_NE(outside, nullptr);
    EXPECT_TRUE(outside->mLights.empty());
    EXPECT_EQ(scene.GetLightGroups().mCount, 2);

    scene.RemoveLight(&lamp);
    scene.ClearLightGroups();
    EXPECT_EQ(scene.FindLightGroup(String("default"), false), nullptr);
    // The console is a local of this test, so the global pointer is cleared before it goes out of
    // scope.
    ConsoleBase::SetGlobal(nullptr);
}

}  // namespace
