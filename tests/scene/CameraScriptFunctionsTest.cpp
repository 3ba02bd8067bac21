// The "LuaCamera" functions as scripts call them on real camera agents: the
// keys the navigation setters write, settling, the field of view and the
// camera layers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "NavCamFixture.h"
#include "script/ScriptCategories.h"

namespace {

using CameraScriptTest = NavCamFixture;

// Starts from eNone, so a read that fails returns a mode no case expects and the test fails
// instead of passing on a stale value.
NavCam::Mode ModeKey() {
    NavCam::EnumMode mode{{}, NavCam::eNone};
    CameraFixture::Runtime("cam").GetKeyValue(String(NavCamKeys::kMode), mode, true);
    return mode.mVal;
}

// Walks the registration list from its head and joins the names, each followed by a space, so one
// comparison pins spelling, count and order. A function added to the list must be added to this
// string at the same position.
TEST_F(CameraScriptTest, TheThirteenFunctionsRegisterInOrder) {
    std::string names;
    for (LuaFunctionRegObject* r = LuaCameraFunctions.mpHead; r; r = LuaFunctionList::Next(r))
        names += std::string(r->mName) + " ";
    EXPECT_EQ(names,
              "CameraActivate CameraPush CameraPop CameraSettle CameraGetFOV CameraSetFOV CameraSetNavTarget "
              "CameraSetNavTargetOffset CameraSetNavHome CameraSetNavMode CameraSetNavResetOnActivate "
              "CameraSetNavChore CameraGetSettled ");
}

// The rows run in order on one scene and share its agents, so many depend on what earlier rows
// left behind: the settle rows toggle one pending reset, and the pop row needs the push before it.
// Insert or move rows with that in mind.
TEST_F(CameraScriptTest, Functions) {
    OpenNavScene();
    NavCam* cam = Nav("cam");
    ASSERT_NE(cam, nullptr);
    SetGlobalTable("targetAgent", GetScriptObjectForAgent(FindAgent(String("target")).Get()));
    // The camera rows compare this scene's view camera. The failing 'plain' calls leave "cam" in
    // view, activating "cam2" replaces it, pushing "cam" covers it, and popping "cam" brings
    // "cam2" back.
    Scene* scene = FindAgent(String("cam"))->GetScene().Get();

    struct Case {
        const char* script;
        std::function<void()> check;
        // Defaults to 0, so a row that names no count also checks that its script reported no
        // error.
        int scriptErrors = 0;
    };
    // The loop writes eLookAt before each script, so a mode row expecting eLookAt means that
    // nothing was written: the name is case sensitive, and an unknown name or a number is ignored
    // without a report. The eOrbit row reads the NavCam's own field instead, to show that the key
    // reaches it.
    const Case cases[] = {
        {"CameraSetNavMode('cam', 'eAnimation_Time')", [] { EXPECT_EQ(ModeKey(), NavCam::eAnimation_Time); }},
        {"CameraSetNavMode('cam', 'eanimation_time')", [] { EXPECT_EQ(ModeKey(), NavCam::eLookAt); }},
        {"CameraSetNavMode('cam', 'eScenePosition')", [] { EXPECT_EQ(ModeKey(), NavCam::eLookAt); }},
        {"CameraSetNavMode('cam', 3)", [] { EXPECT_EQ(ModeKey(), NavCam::eLookAt); }},
        {"CameraSetNavMode('cam', 'eOrbit')", [&] { EXPECT_EQ(cam->mMode.mVal, NavCam::eOrbit); }},
        {"CameraSettle('cam')",
         [&] {
             // Settling leaves the reset pending even though the controller already plays and the
             // position value already holds the solved place.
             EXPECT_TRUE(cam->IsResetPending());
             EXPECT_TRUE(cam->GetController()->IsPlaying());  // solved at once
             EXPECT_EQ(cam->GetPositionValue()->mCurrentValue, Vector3(1, 0, 0));
         }},
        {"CameraSettle('cam', false)", [&] { EXPECT_FALSE(cam->IsResetPending()); }},
        {"CameraSettle('cam', false, 1)", [&] { EXPECT_TRUE(cam->IsResetPending()); }},
        {"CameraSettle('cam', false)", [&] { EXPECT_FALSE(cam->IsResetPending()); }},
        {"CameraSettle('cam', true)", [&] { EXPECT_TRUE(cam->IsResetPending()); }},
        {"CameraSettle('cam', nil)", [&] { EXPECT_FALSE(cam->IsResetPending()); }},  // given, nil is false
        {"CameraSettle('cam', true)", [&] { EXPECT_TRUE(cam->IsResetPending()); }},
        {"settled = CameraGetSettled('camonly')", [&] { EXPECT_TRUE(Bool("settled")); }},
        {"settled = CameraGetSettled('cam')", [&] { EXPECT_TRUE(Bool("settled")); }},
        {"CameraSetNavChore('cam', nil)",
         [] {
             // Preset with a name so that the empty result must come from the key: nil stores an
             // empty value and does not leave the key out.
             AnimOrChore written;
             written.SetName(String("old.chore"));
             EXPECT_TRUE(Runtime("cam").GetKeyValue(String(NavCamKeys::kAnimation), written, false));
             EXPECT_TRUE(written.GetName().empty());
         }},
        {"CameraSetNavChore('cam', 'x')",
         [] {
             // A name without extension becomes "x.chore" and fills the chore handle alone.
             AnimOrChore written;
             EXPECT_TRUE(Runtime("cam").GetKeyValue(String(NavCamKeys::kAnimation), written, false));
             EXPECT_STREQ(written.mhChore.GetObjectName().c_str(), "x.chore");
             EXPECT_TRUE(written.mhAnim.GetObjectName().empty());
         }},
        // Binding a chore asks the camera to move, even one that binds nothing.
        {"settled = CameraGetSettled('cam')", [&] { EXPECT_FALSE(Bool("settled")); }},
        // An agent name that finds nothing: the conversion's one report, nothing else.
        {"CameraSetNavTarget('cam', 'nobody')",
         [] { EXPECT_EQ(Runtime("cam").GetKeyInfo(String(NavCamKeys::kTargetAgent), false, false), nullptr); }, 1},
        {"fov = CameraGetFOV('nobody')  settled = CameraGetSettled('nobody')",
         [&] {
             // Both getters still return a value for an unknown agent, 0 and settled, and each
             // adds one report, hence the 2.
             EXPECT_EQ(Number("fov"), 0.0);
             EXPECT_TRUE(Bool("settled"));
         },
         2},
        {"CameraSetNavTarget('cam', targetAgent)", [&] { EXPECT_STREQ(cam->GetTargetAgentName().c_str(), "target"); }},
        {"CameraSetNavTargetOffset('cam', 1, 2, 3) CameraSetNavHome('cam', 4, 5, 6)",
         [&] {
             EXPECT_EQ(cam->mTargetOffset, Vector3(1, 2, 3));
             EXPECT_EQ(cam->mHomePos, Vector3(4, 5, 6));
         }},
        {"CameraSetNavResetOnActivate('cam', false)", [&] { EXPECT_FALSE(cam->IsResetOnActivate()); }},
        {"CameraSetNavHome('navonly', 7, 8, 9)",
         [] {
             Vector3 home;
             EXPECT_TRUE(Runtime("navonly").GetKeyValue(String(NavCamKeys::kHomePosition), home, false));
             EXPECT_EQ(home, Vector3(7, 8, 9));
         }},
        {"CameraActivate('plain') CameraPush('plain') CameraPop('plain')",
         [&] { EXPECT_EQ(scene->GetViewCamera(), CameraOfAgent("cam")); }, 3},
        {"CameraActivate('cam2')", [&] { EXPECT_EQ(scene->GetViewCamera(), CameraOfAgent("cam2")); }},
        {"CameraPush('cam')", [&] { EXPECT_EQ(scene->GetViewCamera(), CameraOfAgent("cam")); }},
        {"CameraPop('cam')", [&] { EXPECT_EQ(scene->GetViewCamera(), CameraOfAgent("cam2")); }},
        {"CameraSetFOV('cam', 42.5) fov = CameraGetFOV('cam')",
         [&] {
             // The setter changes the camera's field but not the property, which still reads 60
             // after the update. The value 42.5 is exact in float and double, so plain equality
             // holds.
             EXPECT_EQ(Number("fov"), 42.5);
             EXPECT_EQ(CameraOfAgent("cam")->mHFOV, 42.5f);
             float key = 0.0f;
             Runtime("cam").GetKeyValue(String("Field of View"), key, true);
             EXPECT_EQ(key, 60.0f);
         }},
        {"fov = CameraGetFOV('plain')", [&] { EXPECT_EQ(Number("fov"), 0.0); }, 1},
        {"CameraSetFOV('plain', 10)", [] {}, 1},
        {"CameraGetSettled('cam', 1)", [] {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The mode is reset before the reports are cleared, so nothing the setup might report is
        // counted against the script.
        Key("cam", NavCamKeys::kMode, NavCam::EnumMode{{}, NavCam::eLookAt});
        Reports().clear();
        // An empty result means the chunk ran to its end. Bad arguments do not abort it; they show
        // up in the "ScriptError" count checked last.
        ASSERT_EQ(Run(c.script), "");
        PropertySet::UpdateAll();
        c.check();
        EXPECT_EQ(int(On("ScriptError").size()), c.scriptErrors);
    }
}

}  // namespace
