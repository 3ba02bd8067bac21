// The "LuaCursor" and "LuaRollover" script functions over the cursor model, the
// headless mouse and a room of boxes; the cursor and rollover module files.
#include <gtest/gtest.h>

#include "CursorFixture.h"
#include "render/mesh/D3DMesh.h"
#include "support/ModuleFilesFolder.h"

namespace {

// Each test runs script chunks, reads their results back through Lua globals and compares them
// with the cursor state, the headless mouse or the agents' property sets. The base fixture resets
// the cursor state and the rollover callbacks around every test, so tests do not depend on each
// other, but the statements inside one build on the state left by those before.
class CursorScriptFunctionsTest : public CursorFixture {
protected:
    // The three numbers of a Vector3 the chunk's expression gives, "x y z".
    std::string Vector(const std::string& expression) {
        // The expression is evaluated once. "%g" keeps six significant digits and drops trailing
        // zeros, so expected strings read "0 0 -1" or "0 0 -10000.5", and a negative zero would
        // show as "-0".
        EXPECT_EQ(Run("local v = " + expression + " r = string.format('%g %g %g', v.x, v.y, v.z)"), "");
        return Text("r");
    }
    static PlatformPoint Mouse() { return GameWindow::GetCursorPosition(); }
    // A camera at `at` looking along +z and the cube "Box" (-1..1) at the origin.
    Scene& BoxView(const char* name, Vector3 at, int priority = 0) {
        // Adds just the camera agent and returns the scene unopened, so a test can still add its
        // own agents before calling Open().
        Scene& scene = NewScene(name);
        Scene::AgentInfo* cam = Add(scene, (std::string(name) + ".cam").c_str(), at);
        EXPECT_TRUE(cam->mAgentSceneProps.AddParent(mModule));
        // Set before the scene opens, so that the camera is the scene's view camera as soon as the
        // scene runs.
        cam->mAgentSceneProps.SetKeyValue<bool>(String("Camera Push"), true, true);
        scene.SetRenderPriority(priority);
        return scene;
    }
};

TEST_F(CursorScriptFunctionsTest, ShowingMovingAndReadingTheMouse) {
    ASSERT_EQ(Run("r = tostring(CursorHidden())"), "");
    EXPECT_EQ(Text("r"), "true");
    // The argument counts by Lua truth: nil shows the cursor and 1 hides it.
    ASSERT_EQ(Run("CursorHide(nil) r = tostring(CursorHidden())"), "");
    EXPECT_EQ(Text("r"), "false");
    ASSERT_EQ(Run("CursorHide(1) r = tostring(CursorHidden())"), "");
    EXPECT_EQ(Text("r"), "true");

    MoveMouse(200, 150);
    ASSERT_EQ(Run("local p = CursorGetPos() x, y = p.x, p.y"), "");
    // Positions are fractions of the client area: 200/800 and 150/600 both give 0.25.
    EXPECT_EQ(Number("x"), 0.25);
    EXPECT_EQ(Number("y"), 0.25);
    MoveMouse(-80, 150);
    ASSERT_EQ(Run("x = CursorGetPos().x"), "");
    // Left of the window the fraction goes negative, -80/800, instead of being clamped. The cast
    // is needed because -0.1 has no exact form and the script's number is a double.
    EXPECT_EQ(float(Number("x")), -0.1f);

    ASSERT_EQ(Run("CursorSetAtScreenCenter()"), "");
    EXPECT_EQ(Mouse(), (PlatformPoint{400, 300}));
    mWindow.Destroy();
    // Odd sizes reveal how fractions become pixels: 801 * 0.5 is 400.5 and gives 400, and below
    // 801 * 0.1 is 80.1 and gives 80.
    OpenWindow(801, 601);
    ASSERT_EQ(Run("CursorSetPos({x = 0.5, y = 0.5})"), "");
    EXPECT_EQ(Mouse(), (PlatformPoint{400, 300}));
    ASSERT_EQ(Run("CursorSetPos({x = 0.1})"), "");  // a missing field counts 0
    EXPECT_EQ(Mouse(), (PlatformPoint{80, 0}));
    // A number that is no finite number is reported and moves nothing.
    ASSERT_EQ(Run("CursorSetPos({x = 0.5, y = 0/0})"), "");
    EXPECT_EQ(Mouse(), (PlatformPoint{80, 0}));
    // Past every int: saturated, not undefined (the mouse then stops at the desktop).
    ASSERT_EQ(Run("CursorSetPos({x = 1e30, y = 0})"), "");
    // Just a lower bound, because where the mouse stops depends on the size of the desktop.
    EXPECT_GE(Mouse().x, 801);
}

TEST_F(CursorScriptFunctionsTest, ConfineActsByTheTypesOfItsArguments) {
    HeadlessMouse& mouse = HeadlessMouse::Instance();
    const WindowHandle window = mWindow.GetHandle();
    PlatformRect outer;
    ASSERT_TRUE(WindowSystem::Get().GetWindowRect(window, outer));
    struct Case {
        const char* call;
        bool clipped;  // afterwards
    };
    // Each row starts from the clip the previous one left. CursorConfine(true) comes after a
    // release and so must set the clip itself, while the last three rows follow a release and show
    // that such arguments set none.
    const Case cases[] = {
        {"CursorConfine()", true},       {"CursorConfine(false)", false}, {"CursorConfine(true)", true},
        {"CursorConfine(5)", true},      {"CursorConfine(nil)", true},    {"CursorConfine(false)", false},
        {"CursorConfine('a', 'b')", false}, {"CursorConfine({}, 1)", false}, {"CursorConfine(true, true, true)", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.call), "") << c.call;
        EXPECT_EQ(mouse.HasClip(), c.clipped) << c.call;
        if (c.clipped) {
            // Without corner tables the clip is the whole window with its frame, not the client
            // area.
            EXPECT_EQ(mouse.GetClip(), outer) << c.call;
        }
    }
    ASSERT_EQ(Run("CursorConfine({x = 0.25, y = 0.5}, {x = 0.5, y = 1})"), "");
    const PlatformPoint corner = WindowSystem::Get().ClientToScreen(window, PlatformPoint{0, 0});
    // Two tables give opposite corners as fractions of the client area: 0.25 * 800 = 200 and 0.5 *
    // 600 = 300, then 400 and 600. The clip is held in screen coordinates, so the client corner's
    // screen position is added.
    EXPECT_EQ(mouse.GetClip(), (PlatformRect{corner.x + 200, corner.y + 300, corner.x + 400, corner.y + 600}));
}

TEST_F(CursorScriptFunctionsTest, TheLookByValueByTextureAndBySet) {
    // A reference to the live state, so the checks see what each chunk changed without fetching it
    // again.
    const CursorState& state = GetCursorState();
    ASSERT_EQ(Run("CursorSetColor(0.5, 0.25, 1)"), "");
    // All four components are required. With three the call reports once and the colour stays
    // white.
    EXPECT_EQ(On("ScriptError").size(), 1u);
    EXPECT_EQ(state.mColor, Color(1, 1, 1, 1));
    ASSERT_EQ(Run("CursorSetColor(0.5, 0.25, 1, 0.75) CursorSetSize(40) CursorSetOffset(3, 'x')"), "");
    EXPECT_EQ(state.mColor, Color(0.5f, 0.25f, 1, 0.75f));
    EXPECT_EQ(state.mSize, 40.0f);
    EXPECT_EQ(state.mOffsetX, 3.0f);
    // The text 'x' is not a number and counts as 0, while the valid 3 before it still takes
    // effect.
    EXPECT_EQ(state.mOffsetY, 0.0f);

    ASSERT_EQ(Run("t = CursorGetTexture()"), "");
    EXPECT_EQ(Type("t"), LUA_TNIL);
    const Handle<D3DTexture> arrow = Texture("arrow.d3dtx");
    // The extension given does not matter, as 'arrow.tga' finds "arrow.d3dtx". The unknown name
    // that follows leaves the arrow in place.
    ASSERT_EQ(Run("CursorSetTexture('arrow.tga') CursorSetTexture('nowhere') t = CursorGetTexture()"), "");
    EXPECT_EQ(state.mhTexture, arrow);
    EXPECT_EQ(Locks(arrow), 1);
    EXPECT_EQ(Type("t"), LUA_TTABLE);
    ASSERT_EQ(Run("CursorSetTexture(t)"), "");
    // The state holds one lock on its texture. Setting the same texture again, this time through
    // the script's table, must not add a second lock, which would never be released.
    EXPECT_EQ(Locks(arrow), 1);

    const Handle<PropertySet> set = CursorSet("pointer.prop", 12.0f);
    ASSERT_EQ(Run("CursorSet('nothing.prop')"), "");
    // An unknown set is not stored as the default, so it cannot become what CursorReset goes back
    // to.
    EXPECT_EQ(state.mhDefaultProps.mpHandleObjectInfo, nullptr);
    ASSERT_EQ(Run("CursorSet('pointer')"), "");
    EXPECT_EQ(state.mhDefaultProps, set);
    EXPECT_EQ(state.mSize, 12.0f);
    EXPECT_EQ(state.mhTexture.mpHandleObjectInfo, nullptr);  // the set names none
    // The size set by hand is temporary: the reset applies the default set again and brings back
    // its 12.
    ASSERT_EQ(Run("CursorSetSize(5) CursorReset()"), "");
    EXPECT_EQ(state.mSize, 12.0f);
}

TEST_F(CursorScriptFunctionsTest, TheAgentUnderTheMouseAndThePointWhereTheRayEntersItsBox) {
    Scene& scene = BoxView("box.scene", Vector3(0, 0, -10));
    Box(scene, "Box", Vector3(), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    scene.Open();
    MoveMouse(400, 300);
    ASSERT_EQ(Run("a = CursorGetAgent()"), "");
    EXPECT_EQ(Type("a"), LUA_TTABLE);
    // The centre ray runs along +z from z = -10 and meets the box first at its near face, z = -1.
    EXPECT_EQ(Vector("CursorGetPointOnAgent('Box')"), "0 0 -1");
    // An unknown agent gives the zero vector, the same answer as a ray that misses.
    EXPECT_EQ(Vector("CursorGetPointOnAgent('nobody')"), "0 0 0");
    EXPECT_EQ(Vector("CursorGetPointOnAgent(a)"), "0 0 -1");
    // A ray beside the box.
    MoveMouse(10, 300);
    EXPECT_EQ(Vector("CursorGetPointOnAgent('Box')"), "0 0 0");
    ASSERT_EQ(Run("a = CursorGetAgent()"), "");
    EXPECT_EQ(Type("a"), LUA_TNIL);
    // The camera inside the box: its own position.
    MoveMouse(400, 300);
    FindAgent(String("box.scene.cam"))->GetNode()->SetLocalPosition(Vector3(0, 0.5f, 0));
    EXPECT_EQ(Vector("CursorGetPointOnAgent('Box')"), "0 0.5 0");
    // A box only the far end of the segment reaches: the camera's position too.
    FindAgent(String("box.scene.cam"))->GetNode()->SetLocalPosition(Vector3(0, 0, -10000.5f));
    // The near face is 9999.5 units ahead and the far face 10001.5, so a segment ending between
    // them has its far end inside the box and does not cross it completely.
    EXPECT_EQ(Vector("CursorGetPointOnAgent('Box')"), "0 0 -10000.5");
    // Behind the camera.
    FindAgent(String("box.scene.cam"))->GetNode()->SetLocalPosition(Vector3(0, 0, 5));
    // From z = 5 the camera looks away from the box, so a hit found by extending the ray backwards
    // would be wrong.
    EXPECT_EQ(Vector("CursorGetPointOnAgent('Box')"), "0 0 0");
}

TEST_F(CursorScriptFunctionsTest, TheMouseRayComesFromTheChosenScenesViewCamera) {
    // With no scene open there is no camera to ask, and the calls fall back to the zero point and
    // the +z direction.
    EXPECT_EQ(Vector("CursorGet3DOrigin()"), "0 0 0");
    EXPECT_EQ(Vector("CursorGet3DDirection()"), "0 0 1");
    BoxView("low.scene", Vector3(1, 2, 3), 0).Open();
    BoxView("high.scene", Vector3(4, 5, 6), 5).Open();
    MoveMouse(400, 300);
    // Without a scene argument the bottom scene is used, the one with the lowest render priority,
    // although "high.scene" was opened later.
    EXPECT_EQ(Vector("CursorGet3DOrigin()"), "1 2 3");
    EXPECT_EQ(Vector("CursorGet3DOrigin('high.scene')"), "4 5 6");
    // A second argument of 1 makes the answer come from the bottom scene even though another one
    // is named.
    EXPECT_EQ(Vector("CursorGet3DOrigin('high.scene', 1)"), "1 2 3");
    // Nil for the scene is the bottom one, as left out.
    EXPECT_EQ(Vector("CursorGet3DOrigin(nil)"), "1 2 3");
    // An unknown scene does not fall back to the bottom one, which would give "1 2 3".
    EXPECT_EQ(Vector("CursorGet3DOrigin('nowhere.scene')"), "0 0 0");
    EXPECT_EQ(Vector("CursorGet3DDirection('high')"), "0 0 1");
}

TEST_F(CursorScriptFunctionsTest, RolloverTextColoursAndMeshCopyIntoTheAgentsOwnKeys) {
    Scene& scene = Room("texts.scene", 0);
    Scene::AgentInfo* a = Add(scene, "Sign");
    ASSERT_TRUE(a->mAgentSceneProps.AddParent(mRolloverModule));
    a->mAgentSceneProps.SetKeyValue<Color>(String("Text Color"), Color(1, 0, 0, 1), true);
    a->mAgentSceneProps.SetKeyValue<Color>(String("Rollover Text Color"), Color(0, 1, 0, 1), true);
    a->mAgentSceneProps.SetKeyValue<String>(String("Rollover Text"), String("Open me"), true);
    a->mAgentSceneProps.SetKeyValue<Handle<D3DMesh>>(String("Rollover Mesh"), Handle<D3DMesh>(String("glow.d3dmesh")), true);
    Add(scene, "Plain");
    scene.Open();
    PropertySet& sign = Runtime("Sign");
    // Tells whether the key is stored in the set itself, as opposed to a value that a parent set
    // supplies.
    auto local = [&](PropertySet& set, const char* key) { return set.GetKeyInfo(String(key), false, false) != nullptr; };

    // Nil stands for both an unknown agent and an agent without the text key, so a script cannot
    // tell them apart by the result.
    ASSERT_EQ(Run("t, u, v = RolloverGetText('Sign'), RolloverGetText('nobody'), RolloverGetText('Plain')"), "");
    EXPECT_EQ(Text("t"), "Open me");
    EXPECT_EQ(Type("u"), LUA_TNIL);
    EXPECT_EQ(Type("v"), LUA_TNIL);

    Color color;
    ASSERT_EQ(Run("RolloverEnableTextColor('Sign', true)"), "");
    ASSERT_TRUE(local(sign, "Text Color"));
    ASSERT_TRUE(sign.GetKeyValue<Color>(String("Text Color"), color, false));
    // Enabling copies "Rollover Text Color" over "Text Color" in the agent's runtime properties.
    // Disabling copies the scene entry's "Text Color" back, so that entry has to stay unchanged
    // for the red to return.
    EXPECT_EQ(color, Color(0, 1, 0, 1));
    ASSERT_EQ(Run("RolloverEnableTextColor('Sign', false)"), "");
    ASSERT_TRUE(sign.GetKeyValue<Color>(String("Text Color"), color, false));
    EXPECT_EQ(color, Color(1, 0, 0, 1));
    Color inScene;
    ASSERT_TRUE(Of(FindAgent(String("Sign"))->GetSceneProperties()).GetKeyValue<Color>(String("Text Color"), inScene, false));
    EXPECT_EQ(inScene, Color(1, 0, 0, 1));  // the scene entry is untouched

    // Missing sources write nothing: no rollover colour at all, no scene background colour, no scene mesh.
    ASSERT_EQ(Run("RolloverEnableTextColor('Plain', true) RolloverEnableTextColor('nobody', true)"), "");
    // "Plain" has no rollover module as parent and so no rollover colour to copy; the call must
    // not create the key with a made-up value.
    EXPECT_FALSE(local(Runtime("Plain"), "Text Color"));
    ASSERT_EQ(Run("RolloverEnableTextBackgroundColor('Sign', true) RolloverEnableTextBackgroundColor('Sign', nil)"), "");
    // "Sign" sets no rollover background of its own, so true copies the one inherited from the
    // module. Nil acts as false, finds no background in the scene entry and leaves the copy there.
    ASSERT_TRUE(sign.GetKeyValue<Color>(String("Text Background Color"), color, false));
    EXPECT_EQ(color, Color(0, 0, 0, 1));  // the module's default stays
    ASSERT_EQ(Run("RolloverEnableRolloverMesh('Sign', true) RolloverEnableRolloverMesh('Sign', false)"), "");
    Handle<D3DMesh> mesh;
    ASSERT_TRUE(sign.GetKeyValue<Handle<D3DMesh>>(String("D3D Mesh"), mesh, false));
    // The scene entry has no "D3D Mesh" to restore, so switching off keeps the mesh that switching
    // on copied.
    EXPECT_EQ(mesh.GetObjectName(), "glow.d3dmesh");

    ASSERT_EQ(Run("RolloverSetRolledOnCallback('on') RolloverSetRolledOffCallback(12)"), "");
    EXPECT_EQ(Rollover::GetRolledOnCallback(), "on");
    EXPECT_EQ(Rollover::GetRolledOffCallback(), "");  // a number names no function: said, nothing set
    ASSERT_EQ(Run("RolloverSetRolledOnCallback(nil) RolloverSetRolledOffCallback({})"), "");
    EXPECT_TRUE(Rollover::GetRolledOnCallback().empty());
    EXPECT_TRUE(Rollover::GetRolledOffCallback().empty());
    // Earlier calls have reported too, so the list is emptied before counting the single report
    // for the missing argument.
    Reports().clear();
    ASSERT_EQ(Run("RolloverGetText()"), "");
    EXPECT_EQ(On("ScriptError").size(), 1u);
}

TEST_F(CursorScriptFunctionsTest, TheCursorAndRolloverModuleFilesReadBackWithTheirKeysAndDefaults) {
    ModuleFilesFolder folder;
    // Must run while the folder object exists and before the reads, since the files read below are
    // written by this call.
    BuildModulePropertySets();
    PropertySet cursor, rollover;
    ASSERT_TRUE(folder.Read("module_cursor.prop", cursor));
    ASSERT_TRUE(folder.Read("module_rollover.prop", rollover));
    Set<String> names;
    cursor.GetKeyNames(names, false);
    // Together with the five reads by name further down, the count proves that the set holds no
    // further key. The names are cleared before the second set so that the first set's names
    // cannot add to its count.
    EXPECT_EQ(names.size(), 5u);
    names.clear();
    rollover.GetKeyNames(names, false);
    EXPECT_EQ(names.size(), 5u);

    // The variables start with values that differ from the expected defaults, like the named
    // handles below, so a read that wrote nothing would be noticed.
    float size = 0, x = 1, y = 1;
    Color color, text, background;
    Handle<D3DTexture> texture(String("something.d3dtx"));
    EXPECT_TRUE(cursor.GetKeyValue<float>(String("Cursor Size"), size, false));
    EXPECT_TRUE(cursor.GetKeyValue<float>(String("Cursor Offset X"), x, false));
    EXPECT_TRUE(cursor.GetKeyValue<float>(String("Cursor Offset Y"), y, false));
    EXPECT_TRUE(cursor.GetKeyValue<Color>(String("Cursor Color"), color, false));
    EXPECT_TRUE(cursor.GetKeyValue<Handle<D3DTexture>>(String("Cursor Texture"), texture, false));
    EXPECT_EQ(size, 32.0f);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(color, Color(1, 1, 1, 1));
    EXPECT_TRUE(texture.GetObjectName().empty());

    Handle<PropertySet> props(String("something.prop"));
    Handle<D3DMesh> mesh(String("something.d3dmesh"));
    String label("x");
    EXPECT_TRUE(rollover.GetKeyValue<Handle<PropertySet>>(String("Rollover Cursor Props"), props, false));
    EXPECT_TRUE(rollover.GetKeyValue<Handle<D3DMesh>>(String("Rollover Mesh"), mesh, false));
    EXPECT_TRUE(rollover.GetKeyValue<String>(String("Rollover Text"), label, false));
    EXPECT_TRUE(rollover.GetKeyValue<Color>(String("Rollover Text Color"), text, false));
    EXPECT_TRUE(rollover.GetKeyValue<Color>(String("Rollover Text Background Color"), background, false));
    EXPECT_TRUE(props.GetObjectName().empty());
    EXPECT_TRUE(mesh.GetObjectName().empty());
    EXPECT_TRUE(label.empty());
    EXPECT_EQ(text, Color(0, 0, 0, 1));
    EXPECT_EQ(background, Color(0, 0, 0, 1));
    // Neither set has a parent, so the keys checked above are all that an agent inherits from
    // these modules.
    EXPECT_TRUE(cursor.mParentList.empty());
    EXPECT_TRUE(rollover.mParentList.empty());
}

}  // namespace
