// The "LuaMath" and "LuaDebug" script functions and VectorNormalize.
#include "core/DCArray.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptObjectFixture.h"

#include <cmath>
#include <string>

namespace {

// Drives the vector math and debug script functions through Lua code and checks what lands in
// globals. A math test hands CallVector a call as text; it runs inside a small packing function
// that leaves the result count in `n` and the first result in `r`, and VectorGlobal turns `r` back
// into a Vector3. The debug tests switch trace flags and object tracking from scripts, then look
// at the registration records, the reports and the line hook events. Reports add up over a test,
// so a test clears them before it counts those of one step.
class MathScriptTest : public ScriptFixture {
protected:
    // The vector table in the global `name`; NaN components when it is no table.
    Vector3 VectorGlobal(const char* name) {
        lua_getglobal(L, name);
        Vector3 v(NAN, NAN, NAN);
        if (lua_istable(L, -1)) {
            // Each lua_getfield pushes one value, so the table sinks from -1 to -2 to -3;
            // afterwards x lies at -3, y at -2 and z at -1.
            lua_getfield(L, -1, "x");
            lua_getfield(L, -2, "y");
            lua_getfield(L, -3, "z");
            v = Vector3(float(lua_tonumber(L, -3)), float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1)));
        }
        // Empties the whole stack, not just the values pushed here, so a caller must keep nothing
        // on it across this call.
        lua_settop(L, 0);
        return v;
    }
    // Runs `call`, which must give exactly one vector.
    Vector3 CallVector(const std::string& call) {
        // The count comes before the values, so `n, r` takes the count and the first result; a
        // second result would be dropped from `r` but still show in `n`. EXPECT is used because
        // ASSERT macros can't return from a function that gives a value.
        EXPECT_EQ(Run("local function pack(...) return select('#', ...), ... end n, r = pack(" + call + ")"), "")
            << call;
        EXPECT_EQ(Number("n"), 1) << call;
        // When the call gave no table this is NaN in each component, and EXPECT_NEAR fails on NaN,
        // so a missing result can't pass as a zero vector.
        return VectorGlobal("r");
    }
};

// A macro, so that a failure names the line of the test. `v_` holds the result because `actual` is
// usually a script run that must happen once, not once per component.
#define EXPECT_VECTOR_NEAR(actual, ex, ey, ez)                                   \
    do {                                                                         \
        Vector3 v_ = (actual);                                                   \
        EXPECT_NEAR(v_.x, ex, 1e-6f);                                            \
        EXPECT_NEAR(v_.y, ey, 1e-6f);                                            \
        EXPECT_NEAR(v_.z, ez, 1e-6f);                                            \
    } while (0)

TEST_F(MathScriptTest, PointLineDistanceIsOneNumberAndCoincidentPointsGiveNotANumber) {
    // `far` measures from (3, 0, 4) to the y axis: sqrt(9 + 16) = 5, whatever the two points on
    // the axis are. `nan` gives the same point twice, which defines no line.
    ASSERT_EQ(Run("n = select('#', MathPointLineDistance({x=0,y=1,z=0}, {x=0,y=0,z=0}, {x=1,y=0,z=0}))\n"
                  "d = MathPointLineDistance({x=0,y=1,z=0}, {x=0,y=0,z=0}, {x=1,y=0,z=0})\n"
                  "far = MathPointLineDistance({x=3,y=0,z=4}, {x=0,y=-1,z=0}, {x=0,y=5,z=0})\n"
                  "nan = MathPointLineDistance({x=0,y=1,z=0}, {x=2,y=2,z=2}, {x=2,y=2,z=2})"),
              "");
    EXPECT_EQ(Number("n"), 1);
    EXPECT_EQ(Number("d"), 1);
    EXPECT_FLOAT_EQ(float(Number("far")), 5.0f);
    EXPECT_TRUE(std::isnan(Number("nan")));
    // The coincident points are answered with NaN alone; no report goes with it.
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(MathScriptTest, RayAndPlaneMeetBehindTheStartAndNeverWhenParallel) {
    // The start is at y = 5 and the direction points away from the plane y = 0, so the meeting
    // point lies at -5 times the direction: behind the start, and still returned.
    EXPECT_VECTOR_NEAR(CallVector("MathRayPlaneIntersect({x=1,y=5,z=2}, {x=0,y=1,z=0}, {x=0,y=0,z=0}, {x=0,y=1,z=0})"),
                       1, 0, 2);
    // Neither direction nor normal is made unit length; the plane need not pass the origin.
    EXPECT_VECTOR_NEAR(CallVector("MathRayPlaneIntersect({x=0,y=0,z=0}, {x=1,y=1,z=0}, {x=0,y=3,z=0}, {x=0,y=2,z=0})"),
                       3, 3, 0);
    // Parallel gives (0, 0, 0), which a true meeting at the origin would give too; only
    // MathDoRayAndPlaneIntersect tells the two apart.
    EXPECT_VECTOR_NEAR(CallVector("MathRayPlaneIntersect({x=1,y=5,z=2}, {x=1,y=0,z=0}, {x=0,y=0,z=0}, {x=0,y=1,z=0})"),
                       0, 0, 0);
    ASSERT_EQ(Run("parallel = MathDoRayAndPlaneIntersect({x=1,y=5,z=2}, {x=1,y=0,z=0}, {x=0,y=0,z=0}, {x=0,y=1,z=0})\n"
                  "meets = MathDoRayAndPlaneIntersect({x=9,y=9,z=9}, {x=0,y=-1,z=0}, {x=0,y=0,z=0}, {x=0,y=1,z=0})"),
              "");
    // The type is checked first because lua_toboolean also reads nil as false, so a missing result
    // would pass the check below.
    EXPECT_EQ(Type("parallel"), LUA_TBOOLEAN);
    lua_getglobal(L, "parallel");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_getglobal(L, "meets");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_settop(L, 0);
}

TEST_F(MathScriptTest, RotationUsesTheAxisAsGiven) {
    Vector3 turned = CallVector("MathRotateAroundAxis({x=1,y=0,z=0}, {x=0,y=1,z=0}, 90)");
    // Adding 1 moves the comparison away from zero, where EXPECT_FLOAT_EQ allows almost no error.
    // The cosine of 90 degrees in float is some 4e-8 off zero, which would fail against 0 but
    // vanishes next to 1.
    EXPECT_FLOAT_EQ(turned.x + 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(turned.y + 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(turned.z, -1.0f);
    // An axis of length 2 turns by 2 atan2(2 sin 45, cos 45), about 126.87 degrees.
    EXPECT_VECTOR_NEAR(CallVector("MathRotateAroundAxis({x=1,y=0,z=0}, {x=0,y=2,z=0}, 90)"), -0.6f, 0, -0.8f);
    // An axis of length zero turns nothing: the vector comes back as it was.
    EXPECT_VECTOR_NEAR(CallVector("MathRotateAroundAxis({x=1,y=2,z=3}, {x=0,y=0,z=0}, 90)"), 1, 2, 3);
    // The angle may be given as text.
    EXPECT_VECTOR_NEAR(CallVector("MathRotateAroundAxis({x=0,y=0,z=1}, {x=1,y=0,z=0}, '180')"), 0, 0, -1);
}

TEST_F(MathScriptTest, EulerAnglesOfADirection) {
    // Expected angles in degrees. Yaw runs from +z towards +x, so +x is 90 and -z is 180; pitch is
    // negative upwards, so +y is -90. The zero vector has no direction and gives zeros.
    struct Case {
        const char* vector;
        float pitch, yaw;
    } cases[] = {
        {"{x=0,y=0,z=5}", 0, 0},     {"{x=1,y=0,z=0}", 0, 90},  {"{x=0,y=1,z=0}", -90, 0},
        {"{x=0,y=0,z=0}", 0, 0},     {"{x=0,y=-3,z=0}", 90, 0}, {"{x=0,y=0,z=-2}", 0, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector);
        Vector3 angles = CallVector(std::string("MathGetEulars(") + c.vector + ")");
        EXPECT_NEAR(angles.x, c.pitch, 1e-4f);
        EXPECT_NEAR(angles.y, c.yaw, 1e-4f);
        // Compared exactly, unlike the other two: a direction says nothing about roll, so it stays
        // a plain zero.
        EXPECT_EQ(angles.z, 0.0f);
    }
}

TEST_F(MathScriptTest, WrongCountsGiveNothingAndNonVectorsCountAsZero) {
    for (const char* call : {"MathGetEulars()", "MathPointLineDistance({}, {})",
                             "MathRayPlaneIntersect({}, {}, {}, {}, {})", "MathRotateAroundAxis({}, {})"}) {
        // Cleared for each call, so that the single report expected below belongs to this one.
        Reports().clear();
        ASSERT_EQ(Run(std::string("n = select('#', ") + call + ")"), "") << call;
        // `select('#', ...)` tells no result from a nil result: nil would count as 1.
        EXPECT_EQ(Number("n"), 0) << call;
        EXPECT_EQ(On("ScriptError").size(), 1u) << call;
    }
    Reports().clear();
    // `true` is no vector: reported, then used as (0, 0, 0).
    EXPECT_VECTOR_NEAR(CallVector("MathRotateAroundAxis(true, {x=0,y=1,z=0}, 90)"), 0, 0, 0);
    EXPECT_EQ(On("ScriptError").size(), 1u);
}

TEST_F(MathScriptTest, VectorNormalizeScalesToTheLengthAndLeavesZeroAlone) {
    EXPECT_VECTOR_NEAR(CallVector("VectorNormalize({x=3,y=4,z=0})"), 0.6f, 0.8f, 0);
    // The vector has length 5, so a length of 10 doubles it to (6, 8, 0). Without the second
    // argument the length is 1, and a negative one turns the vector round.
    EXPECT_VECTOR_NEAR(CallVector("VectorNormalize({x=3,y=4,z=0}, 10)"), 6, 8, 0);
    EXPECT_VECTOR_NEAR(CallVector("VectorNormalize({x=3,y=4,z=0}, -1)"), -0.6f, -0.8f, 0);
    EXPECT_VECTOR_NEAR(CallVector("VectorNormalize({x=0,y=0,z=0}, 10)"), 0, 0, 0);
    EXPECT_TRUE(On("ScriptError").empty());
    // No count check: extra arguments are ignored, a missing vector is reported and stays zero.
    EXPECT_VECTOR_NEAR(CallVector("VectorNormalize({x=0,y=0,z=2}, 3, 'extra')"), 0, 0, 3);
    EXPECT_VECTOR_NEAR(CallVector("VectorNormalize()"), 0, 0, 0);
    // Nothing has been cleared since the start, so this one report also proves that the call with
    // the extra argument made none.
    EXPECT_EQ(On("ScriptError").size(), 1u);
}

class DebugScriptTest : public ScriptObjectFixture {
protected:
    void TearDown() override {
        // Trace flags outlive the state; leave none on for other tests.
        ScriptManager::SetTrace("ThreadStart", false);
        ScriptObjectFixture::TearDown();
    }
    // Sums the flags of all registered functions, so a Trace call that hit the wrong function or
    // several of them shows up in the count.
    static int TracedCount() {
        int traced = 0;
        for (LuaFunctionRegObject* record : ScriptManager::GetRegistrationSet()) traced += record->mTrace;
        return traced;
    }
};

TEST_F(DebugScriptTest, TraceSwitchesTheTraceLineOfOneFunctionByName) {
    ASSERT_EQ(Run("Trace('ThreadStart', true)"), "");
    EXPECT_EQ(TracedCount(), 1);
    Reports().clear();
    // The leading @ marks the chunk name as a file name; Lua drops it in messages, which is why
    // the trace line reads "traced.lua:1".
    ASSERT_EQ(Run("ThreadStart(function() end) ThreadStart(function() end)", "@traced.lua"), "");
    std::vector<Report> lines = On("ScriptOutput");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find("traced.lua:1"), std::string::npos) << lines[0].text;

    // A nil given as the second argument switches the trace off. Leaving the argument out is a
    // wrong count instead, reported and without effect, as the end of the test shows.
    ASSERT_EQ(Run("Trace('ThreadStart', nil)"), "");
    Reports().clear();
    ASSERT_EQ(Run("ThreadStart(function() end)"), "");
    EXPECT_TRUE(On("ScriptOutput").empty());

    // A number is read as its text: no function is named 12. Other values do nothing.
    ASSERT_EQ(Run("Trace(12, true) Trace({}, true) Trace(nil, true)"), "");
    EXPECT_EQ(TracedCount(), 0);
    EXPECT_TRUE(On("ScriptError").empty());
    ASSERT_EQ(Run("Trace('ThreadStart')"), "");
    EXPECT_EQ(TracedCount(), 0);
    EXPECT_EQ(On("ScriptError").size(), 1u);
}

TEST_F(DebugScriptTest, DebuggerFunctionsDoNothingAndTrackingWatchesTheObjectsTable) {
    ASSERT_EQ(Run("a = select('#', BreakIntoDebugger()) b = select('#', ValidateMemory())"), "");
    // Neither count can be negative, so a sum of 0 means that both functions return nothing.
    EXPECT_EQ(Number("a") + Number("b"), 0);
    EXPECT_TRUE(On("ScriptError").empty());
    ASSERT_EQ(Run("BreakIntoDebugger(1)"), "");
    EXPECT_EQ(On("ScriptError").size(), 1u);

    // Twelve instructions on one line: one line event, unless something is watched.
    const char* script = "n = 0 debug.sethook(function(e) if e == 'line' then n = n + 1 end end, 'l')\n"
                         "local a, b, c, d, e, f = 1, 2, 3, 4, 5, 6 a, b, c, d, e, f = 1, 2, 3, 4, 5, 6\n"
                         "debug.sethook()";
    ASSERT_EQ(Run("TrackZ7Object({}) TrackZ7Object(nil)"), "");  // no script object: nothing watched
    ASSERT_EQ(Run(script), "");
    // One event for the second line and one for the third, which takes the hook off again.
    EXPECT_LE(Number("n"), 2);

    // The script is given the address of this local, so it has to stay in scope while the scripts
    // below use `list`.
    DCArray<int> list;
    ScriptManager::PushValue(L, &list, GetMetaClassDescription<DCArray<int>>());
    lua_setglobal(L, "list");
    ASSERT_EQ(Run("TrackZ7Object(list)"), "");
    // Code that touches nothing watched sees no more events; each move of the object's
    // table calls the line hook at the next instruction, on the same line too.
    ASSERT_EQ(Run(script), "");
    EXPECT_LE(Number("n"), 2);
    ASSERT_EQ(Run("n = 0 debug.sethook(function(e) if e == 'line' then n = n + 1 end end, 'l')\n"
                  "local a, b, c, d, e, f = list, list, list, list, list, list\n"
                  "debug.sethook()"),
              "");
    // Six copies of the watched table on one line give at least six events, where the same line
    // with numbers stays within two.
    EXPECT_GE(Number("n"), 6);
}

}  // namespace
