// The cursor model: its look from cursor property sets, the quad it hands to
// the renderer, and the rollover tracking over agents under an injected mouse.
#include <gtest/gtest.h>

#include "CursorFixture.h"

namespace {

using CursorTest = CursorFixture;

TEST_F(CursorTest, ApplyingASetTakesItsKeysThroughParentsAndAlwaysReplacesTheTexture) {
    const CursorState& state = GetCursorState();
    EXPECT_FALSE(state.mbShown);
    EXPECT_EQ(state.mSize, 24.0f);
    EXPECT_EQ(state.mOffsetX, 1.0f);
    EXPECT_EQ(state.mOffsetY, 1.0f);
    EXPECT_EQ(state.mColor, Color(1, 1, 1, 1));
    EXPECT_EQ(state.mhTexture.mpHandleObjectInfo, nullptr);

    // Only a texture, over the module: the module's defaults for the rest.
    const Handle<D3DTexture> arrow = Texture("arrow.d3dtx");
    Handle<PropertySet> textured = MakeSet("textured.prop");
    ASSERT_TRUE(Of(textured).AddParent(mCursorModule));
    Of(textured).SetKeyValue<Handle<D3DTexture>>(String("Cursor Texture"), arrow, true);
    SetCursorColor(Color(1, 0, 0, 1));
    SetCursorProperties(textured);
    EXPECT_EQ(state.mSize, 32.0f);
    EXPECT_EQ(state.mOffsetX, 0.0f);
    EXPECT_EQ(state.mOffsetY, 0.0f);
    EXPECT_EQ(state.mColor, Color(1, 1, 1, 1));
    EXPECT_EQ(state.mhTexture, arrow);
    EXPECT_EQ(Locks(arrow), 1);
    EXPECT_EQ(Locks(textured), 2);  // default and current

    // Only a size: the texture goes, offsets and colour stay as they were.
    SetCursorOffset(3, 4);
    const Handle<PropertySet> sized = CursorSet("sized.prop", 50.0f);
    SetCursorProperties(sized);
    EXPECT_EQ(state.mSize, 50.0f);
    EXPECT_EQ(state.mOffsetX, 3.0f);
    EXPECT_EQ(state.mOffsetY, 4.0f);
    EXPECT_EQ(state.mhTexture.mpHandleObjectInfo, nullptr);
    EXPECT_EQ(Locks(arrow), 0);
    EXPECT_EQ(Locks(textured), 0);
    EXPECT_EQ(Locks(sized), 2);

    // A single value lasts until the set is applied again.
    SetCursorSize(7.0f);
    ApplyCursorProperties();
    EXPECT_EQ(state.mSize, 50.0f);

    // A set that does not load changes nothing.
    const HandleBase missing = mCache->GetOrCreate(String("missing.prop"), GetMetaClassDescription<PropertySet>());
    SetCursorProperties(Handle<PropertySet>(missing));
    EXPECT_EQ(state.mSize, 50.0f);

    ReleaseCursorResources();
    EXPECT_EQ(Locks(sized), 0);
}

TEST_F(CursorTest, TheQuadSitsAtTheMouseMovedByTheOffsetsAndClampedToTheClientArea) {
    const Handle<D3DTexture> arrow = Texture("arrow.d3dtx");
    SetCursorTexture(arrow);
    SetCursorShown(true);
    SetCursorColor(Color(0.5f, 0.25f, 1, 1));
    struct Case {
        float offsetX, offsetY;
        int mouseX, mouseY;
        float x, y;  // lower-left corner, bottom-up; client area 800 x 600, size 24
    };
    const Case cases[] = {
        {1, 1, 100, 200, 101, 377},   // one pixel right of and above the mouse point
        {0, 0, 100, 200, 100, 376},   // the top-left pixel on the mouse point
        {5, 5, 100, 200, 105, 381},
        {0, 0, -50, -20, 0, 576},     // past the top-left corner: at it
        {0, 0, 900, 700, 800, -24},   // past the bottom-right corner: at it
        {0, 0, 800, 600, 800, -24},
    };
    for (const Case& c : cases) {
        SetCursorOffset(c.offsetX, c.offsetY);
        MoveMouse(c.mouseX, c.mouseY);
        ASSERT_EQ(GameWindow::GetCursorPosition().x, c.mouseX);
        ClearRecordedCursorQuads();
        mWindow.CallModeOverlay();
        ASSERT_EQ(GetRecordedCursorQuadCount(), 1);
        const CursorQuad& quad = GetLastCursorQuad();
        EXPECT_EQ(quad.mPosition, Vector3(c.x, c.y, 0)) << c.mouseX << "," << c.mouseY;
        EXPECT_EQ(quad.mSize, Vector3(24, 24, 1));
        EXPECT_EQ(quad.mScreenSize, Vector2(800, 600));
        EXPECT_EQ(quad.mColor, Color(0.5f, 0.25f, 1, 1));
        EXPECT_EQ(quad.mhTexture, arrow);
    }
}

TEST_F(CursorTest, NothingIsDrawnHiddenOrWithoutATextureThoughTrackedAndOutsideTheWindowAtItsEdge) {
    OpenRoom();
    MoveMouse(kOnA, 300);
    SetCursorTexture(Texture("arrow.d3dtx"));
    // Hidden: no quad, no tracking.
    mWindow.CallModeOverlay();
    EXPECT_EQ(GetRecordedCursorQuadCount(), 0);
    EXPECT_EQ(RolledOn(), "none");
    // Shown with the mouse gone past the right edge: drawn at that edge.
    SetCursorShown(true);
    MoveMouse(900, 300);
    mWindow.SetMouseOutside(true);
    mWindow.CallModeOverlay();
    ASSERT_EQ(GetRecordedCursorQuadCount(), 1);
    EXPECT_EQ(GetLastCursorQuad().mPosition, Vector3(801, 277, 0));
    EXPECT_EQ(RolledOn(), "none");
    ClearRecordedCursorQuads();
    // Back inside with a texture that does not load: tracked, not drawn.
    MoveMouse(kOnA, 300);
    mWindow.SetMouseOutside(false);
    SetCursorTexture(Handle<D3DTexture>(mCache->GetOrCreate(String("gone.d3dtx"), GetMetaClassDescription<D3DTexture>())));
    mWindow.CallModeOverlay();
    EXPECT_EQ(GetRecordedCursorQuadCount(), 0);
    EXPECT_EQ(RolledOn(), "A");
    // Without any texture: the same.
    SetCursorTexture(Handle<D3DTexture>());
    MoveMouse(kOnB, 300);
    mWindow.CallModeOverlay();
    EXPECT_EQ(GetRecordedCursorQuadCount(), 0);
    EXPECT_EQ(RolledOn(), "B");
    // Hidden again: B stays rolled on whatever is under the mouse.
    SetCursorShown(false);
    MoveMouse(400, 300);
    mWindow.CallModeOverlay();
    EXPECT_EQ(RolledOn(), "B");
}

TEST_F(CursorTest, RollingOnSwitchesToTheAgentsSetAndRollingOffBackToTheDefault) {
    const Handle<PropertySet> fallback = CursorSet("default.prop", 10.0f, Texture("arrow.d3dtx"));
    Of(fallback).SetKeyValue<Color>(String("Cursor Color"), Color(1, 0, 0, 1), true);
    const Handle<PropertySet> setA = CursorSet("a.prop", 20.0f, Texture("hand.d3dtx"));
    Of(setA).SetKeyValue<Color>(String("Cursor Color"), Color(0, 1, 0, 1), true);
    const Handle<PropertySet> setB = CursorSet("b.prop", 30.0f, Texture("eye.d3dtx"));
    OpenRoom(setA, setB);
    SetCursorShown(true);
    SetCursorProperties(fallback);
    const CursorState& state = GetCursorState();
    Schedule("0 move 520 300\n1 move 280 300\n2 move 400 508\n3 move 520 300\n5 move 400 300");

    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(RolledOn(), "A");
    EXPECT_EQ(state.mhCurrentProps, setA);
    EXPECT_EQ(state.mSize, 20.0f);
    EXPECT_EQ(GetLastCursorQuad().mSize, Vector3(20, 20, 1));
    // A to B in one frame: A off (the default's red comes back), then B on (B names no colour).
    Frame();
    EXPECT_EQ(RolledOn(), "B");
    EXPECT_EQ(state.mSize, 30.0f);
    EXPECT_EQ(state.mColor, Color(1, 0, 0, 1));
    EXPECT_EQ(Locks(setA), 1);  // A's rollover's own
    EXPECT_EQ(Locks(setB), 2);  // B's rollover's and the current set's
    // Onto a plain selectable: B's rollover ends, none starts.
    Frame();
    EXPECT_EQ(RolledOn(), "none");
    EXPECT_EQ(state.mhCurrentProps, fallback);
    EXPECT_EQ(state.mSize, 10.0f);
    // CursorSet while A is rolled on applies at once and stays while A is.
    Frame();
    EXPECT_EQ(state.mSize, 20.0f);
    const Handle<PropertySet> other = CursorSet("other.prop", 15.0f);
    ASSERT_EQ(Run("CursorSet('other.prop')"), "");
    EXPECT_EQ(state.mSize, 15.0f);
    Frame();
    EXPECT_EQ(RolledOn(), "A");
    EXPECT_EQ(state.mSize, 15.0f);
    // Off A: the new default.
    Frame();
    EXPECT_EQ(state.mhCurrentProps, other);
    EXPECT_EQ(Locks(fallback), 0);
    EXPECT_EQ(Locks(other), 2);
}

TEST_F(CursorTest, CallbacksTakeThePlaceOfTheSwitchAndTheirNamesGoWithTheSceneState) {
    const Handle<PropertySet> fallback = CursorSet("default.prop", 10.0f);
    OpenRoom(CursorSet("a.prop", 20.0f), CursorSet("b.prop", 30.0f));
    SetCursorShown(true);
    SetCursorProperties(fallback);
    const CursorState& state = GetCursorState();
    ASSERT_EQ(Run("RolloverSetRolledOnCallback('onOn') RolloverSetRolledOffCallback('onOff')"), "");
    Schedule("0 move 520 300\n1 move 280 300\n2 move 400 508\n3 move 520 300\n5 move 280 300");

    EXPECT_EQ(Frame(), "on(A) ");
    EXPECT_EQ(Frame(), "off(A) on(B) ");
    EXPECT_EQ(Frame(), "off(B) ");  // onto a plain selectable
    EXPECT_EQ(state.mSize, 10.0f);  // the look never changed
    EXPECT_EQ(state.mhCurrentProps, fallback);
    EXPECT_EQ(Frame(), "on(A) ");
    EXPECT_EQ(Frame(), "");
    // A destroyed agent rolled on gets no callback; the next one is rolled on.
    Ptr<Agent> a = FindAgent(String("A"));
    Scene* scene = a->GetScene().Get();
    scene->QueueAgentRemoval(a.Get());
    a = Ptr<Agent>();
    scene->ProcessAgentRemovals();
    EXPECT_EQ(Frame(), "on(B) ");

    // Without a roll-on callback rolling on switches again; the roll-off callback stays.
    ASSERT_EQ(Run("RolloverSetRolledOnCallback(nil)"), "");
    EXPECT_TRUE(Rollover::GetRolledOnCallback().empty());
    EXPECT_EQ(Rollover::GetRolledOffCallback(), "onOff");
    Seams::ResetSceneState();
    EXPECT_TRUE(Rollover::GetRolledOffCallback().empty());
}

TEST_F(CursorTest, AfterResetStatusTheAgentIsRolledOnAgainAndTheMappersSeeANewEnter) {
    OpenRoom(CursorSet("a.prop", 20.0f));
    SetCursorShown(true);
    std::vector<std::string> seen;
    static std::vector<std::string>* sSeen;
    sSeen = &seen;
    InputMapper mapper;
    mapper.AddMappingWithCallback(eInputCode_MouseRollover, 0, InputMapper::Callback(+[](const InputMapper::RawEvent& e) {
        sSeen->push_back(std::string("enter ") + (e.mAgent.Get() ? e.mAgent.Get()->GetName().c_str() : "-"));
    }));
    mapper.SetActive(true);
    ASSERT_EQ(Run("RolloverSetRolledOnCallback('onOn') RolloverSetRolledOffCallback('onOff')"), "");
    Schedule("0 move 520 300");

    EXPECT_EQ(Frame(), "on(A) ");
    EXPECT_EQ(seen, std::vector<std::string>{"enter A"});
    EXPECT_EQ(Frame(), "");
    ASSERT_EQ(Run("RolloverResetStatus()"), "");
    EXPECT_EQ(RolledOn(), "none");
    EXPECT_EQ(Frame(), "on(A) ");  // no roll-off first
    EXPECT_EQ(seen, (std::vector<std::string>{"enter A", "enter A"}));
}

TEST_F(CursorTest, TheRolloverKeepsALockOnItsCursorSetAndAttachesThroughAChainOfParents) {
    const Handle<PropertySet> setA = CursorSet("a.prop", 20.0f), setB = CursorSet("b.prop", 30.0f);
    Handle<PropertySet> chain = MakeSet("chain.prop");
    ASSERT_TRUE(Of(chain).AddParent(mRolloverModule));
    Scene& scene = Room("chain.scene", 0);
    Scene::AgentInfo* d = Add(scene, "D");
    ASSERT_TRUE(d->mAgentSceneProps.AddParent(chain));
    Add(scene, "E");
    scene.Open();
    Ptr<Agent> agent = FindAgent(String("D"));
    Rollover* rollover = Rollover::Of(agent.Get());
    ASSERT_NE(rollover, nullptr);
    EXPECT_EQ(rollover->GetAgent(), agent);
    EXPECT_EQ(Rollover::Of(FindAgent(String("E")).Get()), nullptr);

    auto setKey = [&](const Handle<PropertySet>& set) {
        Runtime("D").SetKeyValue<Handle<PropertySet>>(String("Rollover Cursor Props"), set, true);
        PropertySet::UpdateAll();
    };
    setKey(setA);
    EXPECT_EQ(Locks(setA), 1);
    setKey(setB);
    EXPECT_EQ(Locks(setA), 0);
    EXPECT_EQ(Locks(setB), 1);
    setKey(Handle<PropertySet>());
    EXPECT_EQ(Locks(setB), 0);
    EXPECT_EQ(rollover->GetCursorProperties().mpHandleObjectInfo, nullptr);

    setKey(setA);
    scene.QueueAgentRemoval(agent.Get());
    agent = Ptr<Agent>();
    scene.ProcessAgentRemovals();
    EXPECT_EQ(Locks(setA), 0);
}

}  // namespace
