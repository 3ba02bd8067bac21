// The "LuaWalkBoxes" functions from Lua in a headless 800 x 600 game window
// whose view camera sits at the origin looking along +z, over a floor at
// y = -2 spanning x -2..2 and z 2..6: triangles 0 and 1 cover x -2..0,
// 2 and 3 cover x 0..2, and triangle 4 lies on triangle 0 over vertices of
// its own. The selectable "crate" stands on triangle 0.
#include <algorithm>
#include <string>

#include "movement/WalkBoxes.h"
#include "scene/SelectableFixture.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"

namespace {

constexpr float kFloor = -2.0f;

class WalkBoxesScriptTest : public SelectableFixture {
protected:
    void SetUp() override {
        SelectableFixture::SetUp();
        auto* boxes = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
        auto at = [](float x, float z) { return Vector3(x, kFloor, z); };
        boxes->AddTriangle(at(-2, 2), at(0, 2), at(-2, 6), false);
        boxes->AddTriangle(at(0, 2), at(0, 6), at(-2, 6), false);
        boxes->AddTriangle(at(0, 2), at(2, 2), at(0, 6), false);
        boxes->AddTriangle(at(2, 2), at(2, 6), at(0, 6), false);
        boxes->AddTriangle(at(-2, 2), at(0, 2), at(-2, 6), true);
        mBoxes = Handle<WalkBoxes>(mCache->Create(String("floor.wbox"), boxes, GetMetaClassDescription<WalkBoxes>()));
        mScene = &Room("walk.scene", 0);
        Box(*mScene, "crate", Vector3(-1, kFloor, 3), Vector3(-0.25f, -0.25f, -0.25f), Vector3(0.25f, 0.25f, 0.25f));
        mScene->Open();
        mScene->SetWalkBoxes(mBoxes);
    }
    void TearDown() override {
        mBoxes = Handle<WalkBoxes>();
        SelectableFixture::TearDown();
    }

    WalkBoxes& Boxes() { return *static_cast<WalkBoxes*>(mBoxes.GetHandleObjectPointer()); }
    // The disabled triangles' indices, "0 1 4".
    std::string Disabled() {
        std::string list;
        for (int t = 0; t < Boxes().mTris.GetSize(); ++t)
            if (Boxes().mTris[t].IsDisabled()) list += (list.empty() ? "" : " ") + std::to_string(t);
        return list;
    }
    void DisableOnly(const char* list) {
        Boxes().EnableAll();
        for (const char* c = list; *c; ++c)
            if (*c != ' ') Boxes().mTris[*c - '0'].mFlags.mFlags |= WalkBoxes::eTriDisabled;
        ASSERT_EQ(Disabled(), list);
    }
    // Runs `call`; its "ScriptError" reports, joined.
    std::string Errors(const std::string& call) {
        Reports().clear();
        EXPECT_EQ(Run(call), "") << call;
        std::string errors;
        for (const Report& r : On("ScriptError")) errors += r.text;
        return errors;
    }
    // The global table `name` as a vector; false when it is not a table.
    bool Global(const char* name, Vector3& v) {
        lua_getglobal(L, name);
        const bool table = lua_istable(L, -1);
        if (table) {
            float* fields[] = {&v.x, &v.y, &v.z};
            const char* keys[] = {"x", "y", "z"};
            for (int i = 0; i < 3; ++i) {
                lua_getfield(L, -1, keys[i]);
                *fields[i] = float(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        return table;
    }
    // Where the view ray through the pixel crosses the floor's plane, moved
    // onto the floor's rectangle.
    Vector3 NearestOnFloor(int x, int y) {
        const Vector3 dir = CameraOfAgent(mLastCam.c_str())->ScreenToWorld(x, y);
        const Vector3 crossing = dir * (kFloor / dir.y);
        return Vector3(std::clamp(crossing.x, -2.0f, 2.0f), kFloor, std::clamp(crossing.z, 2.0f, 6.0f));
    }

    Handle<WalkBoxes> mBoxes;
    Scene* mScene = nullptr;
};

TEST_F(WalkBoxesScriptTest, TheCategoryHoldsTheSevenFunctionsWithTheirTexts) {
    struct Text {
        const char* name;
        const char* prototype;
        const char* help;
    };
    const Text texts[] = {
        {"WalkBoxesGetClickPos", "pos WalkBoxesGetClickPos()",
         "Get a walk to position from the cursor.\nReturns nil if the click position does not intersect a walkbox."},
        {"WalkBoxesPosOnWalkBoxes", "Vector3 WalkBoxesPosOnWalkBoxes(position,radius)", ""},
        {"WalkBoxesEnableAll", "nil WalkBoxesEnableAll(walkBoxes)", "Enable all the walk boxes"},
        {"WalkBoxesDisableTri", "nil WalkBoxesDisableTri(walkBoxes,triIndex)",
         "Disable / Enable a walkbox triangle by index\nOptional 3rd parameter: bool bDisable = true.\n"},
        {"WalkBoxesDisableAreaAroundAgent", "nil WalkBoxesDisableAreaAroundAgent(walkBoxes,agent)",
         "Disable the walk boxes in the area contained by the given agent\nOptional: 3rd parameter is "
         "inflate/deflate amount in meters.\n          This can be a single size for uniform or a vector for "
         "non-proportional"},
        {"WalkBoxesEnableAreaAroundAgent", "nil WalkBoxesEnableAreaAroundAgent(walkBoxes,agent)",
         "Enable the walk boxes in the area contained by the given agent"},
        {"WalkBoxesValidatePosition", "bool WalkBoxesValidatePosition(walkBoxes,world_position)",
         "Validate that the given position is accessable from the walkboxes"},
    };
    LuaFunctionRegObject* record = LuaWalkBoxesFunctions.mpHead;
    for (const Text& t : texts) {
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->mName, t.name);
        EXPECT_STREQ(record->mPrototype, t.prototype);
        EXPECT_STREQ(record->mHelp, t.help);
        EXPECT_STREQ(record->mCategory, "LuaWalkBoxes");
        record = LuaFunctionList::Next(record);
    }
    EXPECT_EQ(record, nullptr);
}

TEST_F(WalkBoxesScriptTest, TheClickPositionIsTheNearestFloorPointUnderTheCursor) {
    struct Case {
        int x, y;
    };
    // Inside the floor, past its left and right edges.
    const Case cases[] = {{400, 599}, {0, 599}, {799, 450}};
    for (const Case& c : cases) {
        GameWindow::SetCursorPosition(PlatformPoint{c.x, c.y});
        ASSERT_EQ(Errors("p = WalkBoxesGetClickPos()"), "");
        Vector3 p;
        ASSERT_TRUE(Global("p", p)) << c.x << " " << c.y;
        const Vector3 expected = NearestOnFloor(c.x, c.y);
        EXPECT_NEAR(p.x, expected.x, 1e-4f) << c.x << " " << c.y;
        EXPECT_NEAR(p.y, expected.y, 1e-4f) << c.x << " " << c.y;
        EXPECT_NEAR(p.z, expected.z, 1e-4f) << c.x << " " << c.y;
    }
    // Above the horizon (on the wall behind the floor, say) the ray never meets the floor: the
    // point is on the floor's edge behind, on the side of the click, not on the edge before
    // the camera, where the ray's line crosses the floor's plane behind it.
    const struct {
        int x, y;
        float side;  // the sign of x: +x is to the left
    } above[] = {{400, 0, 0.0f}, {200, 100, 1.0f}, {700, 200, -1.0f}};
    for (const auto& c : above) {
        GameWindow::SetCursorPosition(PlatformPoint{c.x, c.y});
        ASSERT_EQ(Errors("p = WalkBoxesGetClickPos()"), "");
        Vector3 p;
        ASSERT_TRUE(Global("p", p)) << c.x << " " << c.y;
        EXPECT_NEAR(p.y, kFloor, 1e-4f) << c.x << " " << c.y;
        EXPECT_NEAR(p.z, 6.0f, 1e-4f) << c.x << " " << c.y;
        if (c.side == 0.0f)
            EXPECT_NEAR(p.x, 0.0f, 1e-4f);
        else
            EXPECT_GT(p.x * c.side, 0.1f) << c.x << " " << c.y;
    }
    // Every triangle disabled: the zero vector.
    DisableOnly("0 1 2 3 4");
    ASSERT_EQ(Errors("p = WalkBoxesGetClickPos()"), "");
    Vector3 p(9, 9, 9);
    ASSERT_TRUE(Global("p", p));
    EXPECT_EQ(p, Vector3());
    // An argument: a wrong count and no result.
    EXPECT_EQ(Errors("p = WalkBoxesGetClickPos(1)"), "test:1: WalkBoxesGetClickPos: wrong number of arguments");
    EXPECT_EQ(Type("p"), LUA_TNIL);
    // Without walk boxes: nil.
    mScene->SetWalkBoxes(Handle<WalkBoxes>());
    ASSERT_EQ(Errors("p = WalkBoxesGetClickPos()"), "");
    EXPECT_EQ(Type("p"), LUA_TNIL);
}

TEST_F(WalkBoxesScriptTest, OneTriangleIsSwitchedByATruncatedIndex) {
    struct Case {
        const char* before;
        const char* call;
        const char* after;
        const char* error;
    };
    const Case cases[] = {
        {"", "WalkBoxesDisableTri('floor', 2.7)", "2", ""},
        {"", "WalkBoxesDisableTri('floor', -0.5)", "0", ""},
        {"", "WalkBoxesDisableTri('floor', 3, true)", "3", ""},
        {"", "WalkBoxesDisableTri('floor', 5)", "", ""},  // the triangle count
        {"", "WalkBoxesDisableTri('floor', -1)", "", ""},
        {"0 1 2", "WalkBoxesDisableTri('floor', 1, false)", "0 2", ""},
        {"0 1 2", "WalkBoxesDisableTri('floor', 1, nil)", "0 2", ""},  // given, nil is false
        {"0 1 2", "WalkBoxesDisableTri('floor', 1, 0)", "0 1 2", ""},  // 0 is true
        {"", "WalkBoxesDisableTri('floor')", "", "test:1: WalkBoxesDisableTri: wrong number of arguments"},
        {"0 1 2", "WalkBoxesEnableAll('floor')", "", ""},
    };
    for (const Case& c : cases) {
        DisableOnly(c.before);
        EXPECT_EQ(Errors(c.call), c.error) << c.call;
        EXPECT_EQ(Disabled(), c.after) << c.call;
    }
}

TEST_F(WalkBoxesScriptTest, TheTrianglesUnderTheAgentsBoxAreSwitched) {
    struct Case {
        const char* before;
        const char* call;
        const char* after;
        const char* error;
    };
    // The box grown by 0.5 reaches over triangle 0's long edge into 1; grown
    // by 1.5 along x only, also into 2.
    const Case cases[] = {
        {"", "WalkBoxesDisableAreaAroundAgent('floor', 'crate', 0.5)", "0 1 4", ""},
        {"", "WalkBoxesDisableAreaAroundAgent('floor', 'crate', {x = 0.5, y = 0.5, z = 0.5})", "0 1 4", ""},
        {"", "WalkBoxesDisableAreaAroundAgent('floor', 'crate', '0.5')", "0 1 4", ""},
        {"", "WalkBoxesDisableAreaAroundAgent('floor', 'crate', {x = 1.5, y = 0, z = 0})", "0 1 2 4", ""},
        {"", "WalkBoxesDisableAreaAroundAgent('floor', 'crate', -0.2)", "0 4", ""},
        {"", "WalkBoxesDisableAreaAroundAgent('floor', 'crate')", "0 4", ""},
        // Nil given for the amount: said, with both kinds it takes, and read as none.
        {"", "WalkBoxesDisableAreaAroundAgent('floor', 'crate', nil)", "0 4",
         "test:1: WalkBoxesDisableAreaAroundAgent: argument 3 is nil; a number or a vector is taken"},
        {"0 1 4", "WalkBoxesEnableAreaAroundAgent('floor', 'crate')", "1", ""},
        {"0 1 4", "WalkBoxesEnableAreaAroundAgent('floor', 'crate', 0.5)", "0 1 4",
         "test:1: WalkBoxesEnableAreaAroundAgent: wrong number of arguments"},
        {"", "WalkBoxesDisableAreaAroundAgent('floor')", "",
         "test:1: WalkBoxesDisableAreaAroundAgent: argument 2 is missing; an agent (its name or table) is taken"},
    };
    for (const Case& c : cases) {
        DisableOnly(c.before);
        EXPECT_EQ(Errors(c.call), c.error) << c.call;
        EXPECT_EQ(Disabled(), c.after) << c.call;
    }
}

TEST_F(WalkBoxesScriptTest, APositionIsValidOverAnEnabledFirstTriangle) {
    struct Case {
        const char* disabled;
        const char* position;
        const char* valid;
    };
    const Case cases[] = {
        {"", "{x = 1, y = 1, z = 3}", "true"},       // above triangle 2
        {"", "{x = 1, y = -7, z = 3}", "true"},      // below it
        {"", "{x = -1.5, y = -2, z = 2.5}", "true"}, // on triangle 0
        {"0", "{x = -1.5, y = -2, z = 2.5}", "false"},  // triangle 4 below is not asked
        {"4", "{x = -1.5, y = -2, z = 2.5}", "true"},
        {"", "{x = 3, y = -2, z = 3}", "false"},     // beside the floor
    };
    for (const Case& c : cases) {
        DisableOnly(c.disabled);
        const std::string call = std::string("r = tostring(WalkBoxesValidatePosition('floor', ") + c.position + "))";
        EXPECT_EQ(Errors(call), "") << call;
        EXPECT_EQ(Text("r"), c.valid) << call;
    }
    EXPECT_EQ(Errors("r = WalkBoxesValidatePosition('floor')"),
              "test:1: WalkBoxesValidatePosition: wrong number of arguments");
    EXPECT_EQ(Type("r"), LUA_TNIL);
}

}  // namespace
