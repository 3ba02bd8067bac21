/*
 * Checks the conversions between Lua values and engine values in both directions. The first tests
 * put values in known stack slots, call a ScriptManager reader or PushValue, and compare the
 * result with the engine object. The PropertyAssignmentTest cases run script text against a global
 * table `set`, whose property set inherits typed keys from a parent, and then read in C++ what the
 * assignment stored. Complaints are observed as collected reports, so a test that counts them per
 * step clears them first. Tests that work on the stack empty it with lua_settop when done, because
 * slot numbers are written out as constants.
 */
#include "ScriptObjectFixture.h"
#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/Skeleton.h"
#include "app/StartupTypes.h"
#include "core/DCArray.h"
#include "dialog/DialogResource.h"
#include "language/Font.h"
#include "movement/WalkBoxes.h"
#include "render/mesh/D3DMesh.h"
#include "render/texture/D3DTexture.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

namespace {

// A class scripts see as text (as the script enumerations are).
struct FakeEnum {
    String mCurValue;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<FakeEnum> r;
        // With this flag a value crosses as its text: PushedValuesComeBackAsTheyWent pushes a
        // FakeEnum holding "eOpen" and reads that string straight from the stack.
        r.Flags(ClassFlag_StringValue);
        r.Member<&FakeEnum::mCurValue>("mCurValue");
        return r.Done();
    }
};

}  // namespace

// An explicit specialization has to stand in a namespace that encloses the primary template, so
// the unnamed namespace is closed before this line and opened again after it.
template <> struct MetaTypeName<FakeEnum> : MetaNamed<"class FakeEnum"> {};

namespace {

using ScriptConversionsTest = ScriptObjectFixture;

TEST_F(ScriptConversionsTest, MathTablesReadTheirFieldsAndMissingOnesAreZero) {
    ASSERT_EQ(Run("v = {y = 2}  c = {r = 1}  p = {r = 3, yaw = 0.5, pitch = -1}  m = {min = 1, max = 4, extra = 9}\n"
                  "s = {x = 'text'}"),
              "");
    // The order of these pushes fixes the slots used below: v is 1, c is 2, p is 3, m is 4 and s
    // is 5.
    lua_getglobal(L, "v");
    lua_getglobal(L, "c");
    lua_getglobal(L, "p");
    lua_getglobal(L, "m");
    lua_getglobal(L, "s");
    // The outputs start at values the tables do not hold. For {y = 2} a reader that skipped
    // missing fields would leave (9, 2, 9) instead of (0, 2, 0).
    Vector3 v(9, 9, 9);
    ScriptManager::ToVector3(L, 1, v);
    EXPECT_EQ(v, Vector3(0, 2, 0));
    Color c(9, 9, 9, 9);
    ScriptManager::ToColor(L, 2, c);
    EXPECT_EQ(c, Color(1, 0, 0, 0));
    Polar p;
    ScriptManager::ToPolar(L, 3, p);
    EXPECT_EQ(p.mR, 3.0f);
    // The script's yaw lands in mTheta and its pitch in mPhi, so {r = 3, yaw = 0.5, pitch = -1}
    // reads as 3, 0.5, -1.
    EXPECT_EQ(p.mTheta, 0.5f);
    EXPECT_EQ(p.mPhi, -1.0f);
    TRange<float> m;
    // With five values on the stack, -2 is slot 4, the table m. A reader that pushes a field
    // before resolving a negative index would look at the wrong slot.
    ScriptManager::ToRange(L, -2, m);  // negative indices name the same slot
    EXPECT_EQ(m.min, 1.0f);
    EXPECT_EQ(m.max, 4.0f);
    // Missing fields and the unknown field `extra` are accepted in silence. This has to be checked
    // before s is read, since that read adds a report.
    EXPECT_TRUE(On("ScriptError").empty());
    // A field of another kind reads as 0, and no game means it: reported.
    Vector2 s(5, 5);
    ScriptManager::ToVector2(L, 5, s);
    EXPECT_EQ(s.x, 0.0f);
    EXPECT_EQ(s.y, 0.0f);
    // Reading fields pushes them for a moment; the count is still five only if each reader pops
    // what it pushed.
    EXPECT_EQ(lua_gettop(L), 5);
    // Only the text in x is reported. The absent y is an ordinary missing field, so there is one
    // report and not two.
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_NE(On("ScriptError")[0].text.find("is a table whose x is a string; a vector is taken"), std::string::npos)
        << On("ScriptError")[0].text;
    lua_settop(L, 0);
}

TEST_F(ScriptConversionsTest, AVectorReadsFromTextAndOtherValuesAreReportedAndLeaveTheOutput) {
    lua_pushstring(L, "1,2.5,-3");
    lua_pushboolean(L, 1);
    Vector3 v;
    ScriptManager::ToVector3(L, 1, v);
    EXPECT_EQ(v, Vector3(1, 2.5f, -3));
    // A boolean is neither a table nor text, so v must keep the (1, 2.5, -3) it got from the
    // string in slot 1.
    ScriptManager::ToVector3(L, 2, v);
    Color c(1, 1, 1, 1);
    // Slot 1 is the same string that was a good vector above. A color does not read from text, so
    // this is reported and c stays as it was.
    ScriptManager::ToColor(L, 1, c);
    Vector2 w(7, 8);
    ScriptManager::ToVector2(L, 2, w);
    Polar p(2, 0, 0);
    ScriptManager::ToPolar(L, 2, p);
    TRange<float> r(1, 2);
    ScriptManager::ToRange(L, 2, r);
    EXPECT_EQ(v, Vector3(1, 2.5f, -3));
    EXPECT_EQ(c, Color(1, 1, 1, 1));
    EXPECT_EQ(w.x, 7.0f);
    EXPECT_EQ(p.mR, 2.0f);
    EXPECT_EQ(r.max, 2.0f);
    // One report for each refused read: the vector, Vector2, polar and range from the boolean, and
    // the color from the string. The first ToVector3 adds none.
    EXPECT_EQ(On("ScriptError").size(), 5u);
    lua_settop(L, 0);
}

TEST_F(ScriptConversionsTest, PushedValuesComeBackAsTheyWent) {
    // This is 2^24 + 1, the first whole number a 32-bit float cannot hold. It rounds to the even
    // neighbor, hence the 16777216 expected in slot 1.
    int whole = 16777217;  // crosses as a float
    float fraction = 0.25f;
    bool yes = true;
    String text("words");
    Vector3 v(1, 2, 3);
    Vector2 w(4, 5);
    Color c(0.5f, 0.25f, 1, 0);
    Polar p(2, 0.5f, 0.25f);
    TRange<float> r(-1, 1);
    FakeEnum e{String("eOpen")};
    Handle<PropertySet> null;
    ScriptManager::PushValue(L, &whole, GetMetaClassDescription<int>());
    ScriptManager::PushValue(L, &fraction, GetMetaClassDescription<float>());
    ScriptManager::PushValue(L, &yes, GetMetaClassDescription<bool>());
    ScriptManager::PushValue(L, &text, GetMetaClassDescription<String>());
    ScriptManager::PushValue(L, &v, GetMetaClassDescription<Vector3>());
    ScriptManager::PushValue(L, &w, GetMetaClassDescription<Vector2>());
    ScriptManager::PushValue(L, &c, GetMetaClassDescription<Color>());
    ScriptManager::PushValue(L, &p, GetMetaClassDescription<Polar>());
    ScriptManager::PushValue(L, &r, GetMetaClassDescription<TRange<float>>());
    ScriptManager::PushValue(L, &e, GetMetaClassDescription<FakeEnum>());
    // The last four pushes have no value to give: a null handle, the shared empty handle, a null
    // object and a null type. Each must still push one nil, because callers count on one slot per
    // push; ten values and four nils make the 14 checked below.
    ScriptManager::PushValue(L, &null, GetMetaClassDescription<Handle<PropertySet>>());
    ScriptManager::PushValue(L, &gEmptyHandle, GetMetaClassDescription<Handle<PropertySet>>());
    ScriptManager::PushValue(L, nullptr, GetMetaClassDescription<int>());
    ScriptManager::PushValue(L, &whole, nullptr);
    ASSERT_EQ(lua_gettop(L), 14);
    EXPECT_EQ(lua_tonumber(L, 1), 16777216.0);
    EXPECT_EQ(lua_tonumber(L, 2), 0.25);
    EXPECT_TRUE(lua_toboolean(L, 3));
    EXPECT_STREQ(lua_tostring(L, 4), "words");
    Vector3 v2;
    ScriptManager::ToVector3(L, 5, v2);
    EXPECT_EQ(v2, v);
    Vector2 w2;
    ScriptManager::ToVector2(L, 6, w2);
    EXPECT_EQ(w2.x, 4.0f);
    EXPECT_EQ(w2.y, 5.0f);
    Color c2;
    ScriptManager::ToColor(L, 7, c2);
    EXPECT_EQ(c2, c);
    Polar p2;
    ScriptManager::ToPolar(L, 8, p2);
    EXPECT_TRUE(Polar::Equivalent(p2, p));
    TRange<float> r2;
    ScriptManager::ToRange(L, 9, r2);
    EXPECT_EQ(r2.min, -1.0f);
    EXPECT_STREQ(lua_tostring(L, 10), "eOpen");
    for (int i = 11; i <= 14; ++i) EXPECT_TRUE(lua_isnil(L, i)) << i;
    lua_settop(L, 0);
    // None of these values is wrapped as a script object. They cross as plain Lua values and
    // tables, so nothing stays registered after the stack is cleared.
    EXPECT_EQ(ScriptManager::GetRegisteredScriptObjectCount(), 0);
}

TEST_F(ScriptConversionsTest, ALoadedHandlePushesItsRecordsTable) {
    Handle<PropertySet> set = MakeSet("scene_props.prop");
    ScriptManager::PushValue(L, &set, GetMetaClassDescription<Handle<PropertySet>>());
    ASSERT_GT(ScriptManager::PushHandle(L, set), 0);
    // A raw comparison bypasses any __eq, so this holds only if both routes give the very same
    // table for the record rather than two tables that compare equal.
    EXPECT_TRUE(lua_rawequal(L, 1, 2));
    // A handle to a file that is nowhere pushes nil.
    Handle<PropertySet> missing(String("nowhere.prop"));
    ScriptManager::PushValue(L, &missing, GetMetaClassDescription<Handle<PropertySet>>());
    EXPECT_TRUE(lua_isnil(L, 3));
    // The two pushes differ when there is nothing to push. PushValue put a nil in slot 3, while
    // PushHandle returns 0 and leaves the stack alone, so the top is still 3. Callers of
    // PushHandle must test the result before using the top slot.
    EXPECT_EQ(ScriptManager::PushHandle(L, Handle<PropertySet>()), 0);
    EXPECT_EQ(lua_gettop(L), 3);
    lua_settop(L, 0);
}

TEST_F(ScriptConversionsTest, NamesGetTheExtensionOfTheExpectedType) {
    lua_pushstring(L, "camera.scene");  // another resource's extension
    lua_pushstring(L, "camera");
    lua_pushnumber(L, 12);
    lua_pushstring(L, "Hero.PROP");
    lua_pushnil(L);
    EXPECT_STREQ(ScriptManager::ToHandle<PropertySet>(L, 1).GetObjectName().c_str(), "camera.prop");
    EXPECT_EQ(ScriptManager::ToHandle<PropertySet>(L, 1).GetTypeDescription(), GetMetaClassDescription<PropertySet>());
    EXPECT_STREQ(ScriptManager::ToHandle<PropertySet>(L, 2).GetObjectName().c_str(), "camera.prop");
    // A number serves as a name through its text: 12 becomes "12" and then "12.prop".
    EXPECT_STREQ(ScriptManager::ToHandle<PropertySet>(L, 3).GetObjectName().c_str(), "12.prop");
    // lua_tolstring turns a number into a string in place, in the caller's own slot. The slot must
    // still hold a number, so the conversion may not be done on it directly.
    EXPECT_EQ(lua_type(L, 3), LUA_TNUMBER);
    // No type is asked for here, so the class comes from the extension. "Hero.PROP" is matched
    // without regard to case, and the handle's name comes back in lower case.
    HandleBase any = ScriptManager::ToHandleBase(L, 4);
    EXPECT_STREQ(any.GetObjectName().c_str(), "hero.prop");
    EXPECT_EQ(any.GetTypeDescription(), GetMetaClassDescription<PropertySet>());
    // Both readers must arrive at the same record, not at two records with one name.
    EXPECT_EQ(ScriptManager::ToResourceHandle(L, 4).Get(), any.mpHandleObjectInfo);
    EXPECT_TRUE(Reports().empty());
    // Nil names no resource: the empty handle, and said.
    EXPECT_EQ(ScriptManager::ToHandle<PropertySet>(L, 5).mpHandleObjectInfo, gEmptyHandle.mpHandleObjectInfo);
    EXPECT_EQ(On("ScriptError").size(), 1u);
    Reports().clear();
    // The lookup from C++ and the one from the stack share a record: "camera.prop" here and
    // "camera.scene" in slot 1 both end at camera.prop.
    EXPECT_EQ(ScriptManager::FindResourceHandle(String("camera.prop"), GetMetaClassDescription<PropertySet>())
                  .mpHandleObjectInfo,
              ScriptManager::ToHandle<PropertySet>(L, 1).mpHandleObjectInfo);
    lua_settop(L, 0);
}

// Every name takes the kind's extension, whatever extension it was given: none, one no
// resource has, or another resource's ("walk.chore" names walk.anm); nothing is said.
TEST_F(ScriptConversionsTest, AnimationNamesGetTheAnimationExtension) {
    for (const char* given : {"walk", "walk.ogg", "walk.chore", "walk.prop"}) {
        lua_pushstring(L, given);
        // Each pass leaves its string on the stack until the end of the test, so the current one
        // is read at -1 and not at a fixed slot.
        Handle<Animation> walk = ScriptManager::ToHandle<Animation>(L, -1);
        EXPECT_STREQ(walk.GetObjectName().c_str(), "walk.anm") << given;
        EXPECT_EQ(walk.GetTypeDescription(), GetMetaClassDescription<Animation>()) << given;
    }
    EXPECT_TRUE(Reports().empty());
    lua_settop(L, 0);
}

TEST_F(ScriptConversionsTest, ChoreNamesGetTheChoreExtension) {
    for (const char* given : {"dance", "dance.anm", "dance.prop"}) {
        lua_pushstring(L, given);
        Handle<Chore> dance = ScriptManager::ToHandle<Chore>(L, -1);
        EXPECT_STREQ(dance.GetObjectName().c_str(), "dance.chore") << given;
        EXPECT_EQ(dance.GetTypeDescription(), GetMetaClassDescription<Chore>()) << given;
    }
    EXPECT_TRUE(Reports().empty());
    // The empty name names nothing: no ".chore" of no name, and nothing said.
    lua_pushstring(L, "");
    EXPECT_EQ(ScriptManager::ToHandle<Chore>(L, -1).GetObjectName().size(), 0u);
    EXPECT_TRUE(Reports().empty());
    lua_settop(L, 0);
}

// A name the cache holds as a resource of another class (a runtime property set named
// like a chore) gives no handle of the class asked for: it is reported where the
// script is, and nothing reads one object as another.
TEST_F(ScriptConversionsTest, ANameCachedAsAnotherClassGivesNoHandle) {
    // The names end in a chore's and an animation's extension while the objects are property sets.
    // A lookup by name alone would find these records and hand them out under the wrong class.
    gpObjCache->Create(String("state.chore"), new PropertySet, GetMetaClassDescription<PropertySet>());
    gpObjCache->Create(String("state.anm"), new PropertySet, GetMetaClassDescription<PropertySet>());
    const struct {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. Their stated
        // HandleBase return type lets the chore and animation readers share one column.
        HandleBase (*read)(lua_State*);
        // The name the report must quote. "state" is quoted with its extension added, while
        // "STATE.chore" keeps the script's capitals even though it matches the cached state.chore.
        const char* said;
    } cases[] = {
        {"state", [](lua_State* S) -> HandleBase { return ScriptManager::ToHandle<Chore>(S, 1); }, "\"state.chore\""},
        {"STATE.chore", [](lua_State* S) -> HandleBase { return ScriptManager::ToHandle<Chore>(S, 1); },
         "\"STATE.chore\""},
        {"state.anm", [](lua_State* S) -> HandleBase { return ScriptManager::ToHandle<Animation>(S, 1); },
         "\"state.anm\""},
    };
    for (const auto& c : cases) {
        Reports().clear();
        lua_pushstring(L, c.name);
        EXPECT_EQ(c.read(L).mpHandleObjectInfo, gEmptyHandle.mpHandleObjectInfo) << c.name;
        ASSERT_EQ(Reports().size(), 1u) << c.name;
        EXPECT_EQ(Reports()[0].channel, "ScriptError");
        EXPECT_NE(Reports()[0].text.find(c.said), std::string::npos) << Reports()[0].text;
        // The report must also name the class the cache really holds, so that the script's writer
        // can see what the name clashes with.
        EXPECT_NE(Reports()[0].text.find("class PropertySet"), std::string::npos) << Reports()[0].text;
        lua_settop(L, 0);
    }
    // The name of the class asked for still gives its handle, without a word.
    Reports().clear();
    lua_pushstring(L, "state.prop");
    EXPECT_EQ(ScriptManager::ToHandle<PropertySet>(L, 1).GetTypeDescription(), GetMetaClassDescription<PropertySet>());
    EXPECT_TRUE(Reports().empty());
    lua_settop(L, 0);
}

// The record whose table is at the top of the stack (popped), or null.
HandleObjectInfo* PoppedRecord(lua_State* L) {
    // A pushed nil is not a table and gives null without being read as a handle. The local Ptr
    // lets go on return, so the raw pointer keeps nothing alive and is good only for comparing
    // with a record held elsewhere.
    Ptr<HandleObjectInfo> record = lua_istable(L, -1) ? ScriptManager::ToResourceHandle(L, -1) : Ptr<HandleObjectInfo>();
    lua_pop(L, 1);
    return record.Get();
}

TEST_F(ScriptConversionsTest, AReferencePushesTheTableOfWhatItNamesTheChoreFirst) {
    HandleObjectInfo* walk =
        mCache->Create(String("walk.anm"), new Animation, GetMetaClassDescription<Animation>()).mpHandleObjectInfo;
    HandleObjectInfo* dance =
        mCache->Create(String("dance.chore"), new Chore, GetMetaClassDescription<Chore>()).mpHandleObjectInfo;
    MetaClassDescription* type = GetMetaClassDescription<AnimOrChore>();
    AnimOrChore ref;
    ref.SetAnimation(walk);
    ScriptManager::PushValue(L, &ref, type);
    EXPECT_EQ(PoppedRecord(L), walk);
    // With both bound, the chore.
    ref.mhChore = Handle<Chore>(dance);
    // Assigning mhChore directly left the animation bound, so the reference now names two
    // resources and the push has to choose.
    ScriptManager::PushValue(L, &ref, type);
    EXPECT_EQ(PoppedRecord(L), dance);
    // A chore that does not load gives way to the animation.
    ref.mhChore = Handle<Chore>(String("missing.chore"));
    ScriptManager::PushValue(L, &ref, type);
    EXPECT_EQ(PoppedRecord(L), walk);
    // Names of nothing that loads push nil.
    ref.SetName(String("missing.anm"));
    ScriptManager::PushValue(L, &ref, type);
    EXPECT_TRUE(lua_isnil(L, -1));
    ref.Clear();
    ScriptManager::PushValue(L, &ref, type);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
}

// Assignments through a property set's table, converted by the key's type.
class PropertyAssignmentTest : public ScriptConversionsTest {
protected:
    // The keys and their types are defined on the parent alone. An assignment through `set`
    // therefore has to find the type by inheritance and store the converted value in the child.
    void SetUp() override {
        ScriptConversionsTest::SetUp();
        mParent = MakeSet("base.prop");
        mSet = MakeSet("props.prop");
        PropertySet& parent = Of(mParent);
        parent.SetKeyValue(String("Float"), 0.0f, true);
        parent.SetKeyValue(String("Int"), 0, true);
        parent.SetKeyValue(String("Text"), String("old"), true);
        parent.SetKeyValue(String("Flag"), false, true);
        // The sevens show where missing components come from: {x = 1} must give (1, 0, 0), not (1,
        // 7, 7) filled in from the inherited value.
        parent.SetKeyValue(String("Position"), Vector3(7, 7, 7), true);
        parent.SetKeyValue(String("Tint"), Color(), true);
        parent.SetKeyValue(String("Angle"), Polar(), true);
        parent.SetKeyValue(String("Span"), TRange<float>(), true);
        parent.SetKeyValue(String("Size"), Vector2(), true);
        parent.SetKeyValue(String("Link"), Handle<PropertySet>(), true);
        Of(mSet).AddParent(mParent);
        ASSERT_GT(ScriptManager::PushHandle(L, mSet), 0);
        lua_setglobal(L, "set");
    }
    // The handles are released before the base fixture is torn down. As members they would
    // otherwise last until the fixture's destructor, which runs after TearDown.
    void TearDown() override {
        mSet.Clear();
        mParent.Clear();
        ScriptConversionsTest::TearDown();
    }
    // Reads a value stored in the child itself; the final false keeps the parent's value from
    // standing in. If the key is absent the test fails but goes on with a value-initialized T.
    template <class T> T Own(const char* key) {
        T value{};
        EXPECT_TRUE(Of(mSet).GetKeyValue(String(key), value, false)) << key;
        return value;
    }
    Handle<PropertySet> mParent;
    Handle<PropertySet> mSet;
};

TEST_F(PropertyAssignmentTest, NumbersTablesAndTextsAreConvertedByTheKeysType) {
    ASSERT_EQ(Run("set.Float = 3  set.Int = 3  set.Position = {x = 1}  set.Tint = {r = 1}\n"
                  "set.Angle = {yaw = 2}  set.Span = {max = 4}  set.Size = {y = 6}"),
              "");
    EXPECT_EQ(Own<float>("Float"), 3.0f);
    EXPECT_EQ(Own<int>("Int"), 3);
    EXPECT_EQ(Own<Vector3>("Position"), Vector3(1, 0, 0));
    EXPECT_EQ(Own<Color>("Tint"), Color(1, 0, 0, 0));
    EXPECT_EQ(Own<Polar>("Angle").mR, 0.0f);  // a table gives every field, missing ones 0
    EXPECT_EQ(Own<Polar>("Angle").mTheta, 2.0f);
    EXPECT_EQ(Own<TRange<float>>("Span").max, 4.0f);
    EXPECT_EQ(Own<Vector2>("Size").y, 6.0f);
    // A script's assignment also marks the set itself as changed at run time, besides storing the
    // value.
    EXPECT_EQ(Of(mSet).mPropertyFlags.mFlags & PropertySet::eChangedAtRuntime, int(PropertySet::eChangedAtRuntime));

    ASSERT_EQ(Run("set.Int = -2.7  set.Text = 2.5  set.Float = '1.5'  set.Position = '4,5,6'  set.Flag = true"), "");
    // The fraction is cut toward zero: -2.7 gives -2, where rounding down would give -3.
    EXPECT_EQ(Own<int>("Int"), -2);
    EXPECT_STREQ(Own<String>("Text").c_str(), "2.5");
    EXPECT_EQ(Own<float>("Float"), 1.5f);
    EXPECT_EQ(Own<Vector3>("Position"), Vector3(4, 5, 6));
    EXPECT_TRUE(Own<bool>("Flag"));
    ASSERT_EQ(Run("set.Text = 'new'  set.Int = '42'"), "");
    EXPECT_STREQ(Own<String>("Text").c_str(), "new");
    EXPECT_EQ(Own<int>("Int"), 42);
    EXPECT_TRUE(On("ScriptError").empty());
    // The parent keeps its own values.
    float parentFloat = -1;
    EXPECT_TRUE(Of(mParent).GetKeyValue(String("Float"), parentFloat, false));
    EXPECT_EQ(parentFloat, 0.0f);
}

// A number crosses to the engine and back as the float it is: a float key and a
// vector's component hold the float the script's value is, bit for bit, and read
// back equal to that value.
TEST_F(PropertyAssignmentTest, NumbersCrossAsTheFloatsTheyAre) {
    struct Case {
        const char* script;
        float value;
    };
    // The values sit where a detour through another type would show: 16777217 rounds to 16777216,
    // 1e-40 is subnormal and would be lost by a flush to zero, -0 has only its sign to keep, and
    // 2^31 is one more than a 32-bit int can hold.
    const Case cases[] = {{"0.7", 0.7f},           {"1/3", 1.0f / 3.0f}, {"16777217", 16777216.0f}, {"3e38", 3e38f},
                          {"1e-40", 1e-40f},       {"-0", -0.0f},        {"-123.456", -123.456f},
                          {"2^31", 2147483648.0f}, {"0.1 + 0.2", 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // `v` is local to the chunk, while `same` is a global so that Text can read it afterwards.
        // The comparison runs in Lua, which tests the way back to the script as well as the way
        // in.
        ASSERT_EQ(Run(std::string("local v = ") + c.script +
                      " set.Float = v  set.Position = {x = v}  same = tostring(set.Float == v and set.Position.x == v)"),
                  "");
        // Comparing bits is stricter than ==, which would accept 0 for -0.
        EXPECT_EQ(std::bit_cast<uint32_t>(Own<float>("Float")), std::bit_cast<uint32_t>(c.value));
        EXPECT_EQ(std::bit_cast<uint32_t>(Own<Vector3>("Position").x), std::bit_cast<uint32_t>(c.value));
        EXPECT_EQ(Text("same"), "true");
    }
}

TEST_F(PropertyAssignmentTest, WhatAKeyCannotTakeIsRefusedOrReported) {
    ASSERT_EQ(Run("set.Text = 'kept'  set.Text = true  set.Flag = 3  set.Int = print  set.Nothing = 1\n"
                  "set.Position = nil  set.Float = {}"),
              "");
    EXPECT_STREQ(Own<String>("Text").c_str(), "kept");  // a boolean never lands in a text key
    // A refused value must not leave a record behind. Flag = 3 fails its conversion, so the child
    // still has no Flag of its own and goes on inheriting the parent's.
    EXPECT_FALSE(Of(mSet).GetKeyInfo(String("Flag"), false, false));
    EXPECT_FALSE(Of(mSet).GetKeyInfo(String("Position"), false, false));
    // Here the parents are searched as well, so the undefined key was created neither in the child
    // nor in base.prop.
    EXPECT_FALSE(Of(mSet).ExistKey(String("Nothing"), true));
    auto errors = On("ScriptError");
    // The key that exists nowhere and the table for a float key.
    ASSERT_GE(errors.size(), 2u);
    bool namedMissingKey = false;
    // All reports are scanned, so the test does not depend on the order in which the refusals are
    // reported.
    for (const Report& r : errors) namedMissingKey |= r.text.find("the key \"Nothing\" is not defined") != std::string::npos;
    EXPECT_TRUE(namedMissingKey);
}

TEST_F(PropertyAssignmentTest, ResourceTablesBecomeHandlesAndObjectTablesTheirText) {
    Handle<PropertySet> other = MakeSet("other.prop");
    ASSERT_GT(ScriptManager::PushHandle(L, other), 0);
    lua_setglobal(L, "other");
    ASSERT_EQ(Run("set.Link = other  set.Text = other  linked = set.Link"), "");
    // One table gives two results by key type: Link stores the resource's record, and Text stores
    // its name, "other.prop".
    EXPECT_EQ(Own<Handle<PropertySet>>("Link").mpHandleObjectInfo, other.mpHandleObjectInfo);
    EXPECT_STREQ(Own<String>("Text").c_str(), "other.prop");
    // Run gives back the error text of a failed script, so a failing assert inside Lua shows up
    // here as a non-empty string.
    EXPECT_EQ(Run("assert(linked == other)"), "");

    // A table that names no object gives an empty text, which is refused.
    ASSERT_EQ(Run("set.Text = {}"), "");
    EXPECT_STREQ(Own<String>("Text").c_str(), "other.prop");
    EXPECT_FALSE(On("ScriptError").empty());
}

// Each resource handle key takes the table of a resource of its own class,
// through a set's table and through PropertySet alike; a table of any other
// class is reported and gives the empty handle.
TEST_F(PropertyAssignmentTest, HandleKeysOfEachResourceTypeTakeTablesOfThatType) {
    struct Row {
        const char* key;
        const char* file;
        MetaClassDescription* handleType;
        MetaClassDescription* resourceType;
        // The factory returns void* so that rows of unrelated classes fit one table; resourceType
        // has to name the class that make really builds.
        void* (*make)();
    };
    const Row rows[] = {
        {"Skel", "body.skl", GetMetaClassDescription<Handle<Skeleton>>(), GetMetaClassDescription<Skeleton>(),
         []() -> void* { return new Skeleton; }},
        {"Anim", "walk.anm", GetMetaClassDescription<Handle<Animation>>(), GetMetaClassDescription<Animation>(),
         []() -> void* { return new Animation; }},
        {"Mesh", "box.d3dmesh", GetMetaClassDescription<Handle<D3DMesh>>(), GetMetaClassDescription<D3DMesh>(),
         []() -> void* { return new D3DMesh; }},
        {"Tex", "wood.d3dtx", GetMetaClassDescription<Handle<D3DTexture>>(), GetMetaClassDescription<D3DTexture>(),
         []() -> void* { return new D3DTexture; }},
        {"Face", "sans.font", GetMetaClassDescription<Handle<Font>>(), GetMetaClassDescription<Font>(),
         []() -> void* { return new Font; }},
        {"Dance", "dance.chore", GetMetaClassDescription<Handle<Chore>>(), GetMetaClassDescription<Chore>(),
         []() -> void* { return new Chore; }},
        {"Floor", "hall.wbox", GetMetaClassDescription<Handle<WalkBoxes>>(), GetMetaClassDescription<WalkBoxes>(),
         []() -> void* { return new WalkBoxes; }},
        {"Talk", "greeting.dlg", GetMetaClassDescription<Handle<DialogResource>>(),
         GetMetaClassDescription<DialogResource>(), []() -> void* { return new DialogResource; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // The key is added to the parent only, so the child must take the handle type from there
        // when the script assigns.
        ASSERT_NE(Of(mParent).AddKey(String(row.key), row.handleType), nullptr);
        HandleBase resource = mCache->Create(String(row.file), row.make(), row.resourceType);
        ASSERT_GT(ScriptManager::PushHandle(L, resource), 0);
        lua_setglobal(L, "resource");
        // The parent is itself a property set and no row is of that class, so its table serves as
        // the wrong kind of resource for every row.
        ASSERT_GT(ScriptManager::PushHandle(L, mParent), 0);
        lua_setglobal(L, "base");
        const std::string key = row.key;

        Reports().clear();
        // Both ways of writing a key run in one text, the table assignment and the PropertySet
        // function, and neither may report anything.
        ASSERT_EQ(Run("set." + key + " = resource  PropertySet(set, '" + key + "', resource)"), "");
        PropertySet::KeyInfo* own = Of(mSet).GetKeyInfo(String(row.key), false, false);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->mValue.mpType, row.handleType);
        // The stored value is a handle of the row's own type. Reading it from an untyped pointer
        // as HandleBase works only while HandleBase lies at the start of that object.
        EXPECT_EQ(static_cast<HandleBase*>(own->mValue.mpValue)->mpHandleObjectInfo, resource.mpHandleObjectInfo);
        EXPECT_TRUE(On("ScriptError").empty());
        EXPECT_EQ(Run("assert(set." + key + " == resource)"), "");

        // A table of another class is said, and the key keeps its value.
        ASSERT_EQ(Run("set." + key + " = base"), "");
        // `own` was fetched before the refused assignment and is used again here, so the refusal
        // must leave the child's existing record in place.
        EXPECT_EQ(static_cast<HandleBase*>(own->mValue.mpValue)->mpHandleObjectInfo, resource.mpHandleObjectInfo);
        EXPECT_EQ(On("ScriptError").size(), 1u);
    }
}

// Every type that loads from a file, as described at start-up: the nine whose
// handle keys take tables do, and no other one does.
TEST(HandleKeyTypes, EveryLoadableTypeWithHandleKeysTakesItsTables) {
    // This has to come first: the loop below walks the list of registered types, and this test has
    // no fixture to fill it.
    DescribeStartupTypes();
    // These are the extensions of the eight resource classes in the rows of the test above, and
    // "prop".
    const std::set<std::string> takers = {"prop", "d3dmesh", "d3dtx", "skl", "dlg", "font", "anm", "chore", "wbox"};
    std::set<std::string> loadable;
    for (MetaClassDescription* d = MetaClassDescription::GetFirstRegistered(); d; d = d->mpNextRegistered) {
        // A type with a null or empty extension does not load from a file and is passed over.
        if (!d->mpExtension || !*d->mpExtension) continue;
        loadable.insert(d->mpExtension);
        EXPECT_EQ(ScriptManager::TakesResourceTables(d), takers.count(d->mpExtension) == 1) << d->mpExtension;
    }
    // The loop above sees registered types only, so a listed extension that no type claims would
    // go unnoticed without this check from the other side.
    for (const std::string& extension : takers) EXPECT_EQ(loadable.count(extension), 1u) << extension;
}

TEST_F(PropertyAssignmentTest, AReferenceKeyTakesTheAnimationOrChoreATableNames) {
    Of(mParent).SetKeyValue(String("Play"), AnimOrChore(), true);
    Handle<Animation> walk(mCache->Create(String("walk.anm"), new Animation, GetMetaClassDescription<Animation>()));
    Handle<Chore> dance(mCache->Create(String("dance.chore"), new Chore, GetMetaClassDescription<Chore>()));
    ASSERT_GT(ScriptManager::PushHandle(L, walk), 0);
    lua_setglobal(L, "walk");
    ASSERT_GT(ScriptManager::PushHandle(L, dance), 0);
    lua_setglobal(L, "dance");
    ASSERT_GT(ScriptManager::PushHandle(L, mParent), 0);
    lua_setglobal(L, "base");

    ASSERT_EQ(Run("set.Play = walk"), "");
    EXPECT_STREQ(Own<AnimOrChore>("Play").GetName().c_str(), "walk.anm");
    ASSERT_EQ(Run("set.Play = dance  played = set.Play"), "");
    EXPECT_STREQ(Own<AnimOrChore>("Play").GetName().c_str(), "dance.chore");
    // Taking the chore must also drop the animation set just before; otherwise the reference would
    // still carry walk.anm and fall back to it if the chore did not load.
    EXPECT_TRUE(Own<AnimOrChore>("Play").mhAnim.GetObjectName().empty());
    EXPECT_EQ(Run("assert(played == dance)"), "");
    // A table of another kind of resource sets nothing.
    ASSERT_EQ(Run("set.Play = base"), "");
    EXPECT_STREQ(Own<AnimOrChore>("Play").GetName().c_str(), "dance.chore");
}

TEST_F(PropertyAssignmentTest, AContainerKeyHandedToAScriptIsKept) {
    DCArray<float> list;
    *list.AddElement() = 4.0f;
    Of(mParent).SetKeyValue(String("List"), list, true);
    ASSERT_EQ(Run("l = set.List"), "");
    EXPECT_EQ(Type("l"), LUA_TTABLE);
    // The list lives in the parent, and the script read it through the child. The record marked as
    // kept is therefore the parent's, whose value the script's table now points into.
    PropertySet::KeyInfo* record = Of(mParent).GetKeyInfo(String("List"), false, false);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->mKeyFlags & PropertySet::KeyInfo::eKept);
    lua_getglobal(L, "l");
    ScriptObject* object = ScriptManager::ToScriptObject(L, -1);
    // The stack is cleared before the assertion because a failed ASSERT returns from the test at
    // once.
    lua_settop(L, 0);
    ASSERT_NE(object, nullptr);
    // Two casts are needed. The untyped pointer must first become the exact array type, and only
    // then can the compiler adjust it to the ContainerInterface part, which may lie at another
    // address.
    EXPECT_EQ(object->mpObject, static_cast<ContainerInterface*>(static_cast<DCArray<float>*>(record->mValue.mpValue)));
}

TEST_F(PropertyAssignmentTest, AMissingKeyReadsAsNilWithAReport) {
    EXPECT_EQ(Run("x = set.Nothing"), "");
    EXPECT_EQ(Type("x"), LUA_TNIL);
    ASSERT_EQ(On("").size(), 1u);
    // The child has no Float of its own, so the one value pushed is the 0 inherited from
    // base.prop. The C++ call finds inherited keys just as a script's read does.
    EXPECT_EQ(ScriptManager::PushPropertyValue(L, mSet, String("Float")), 1);
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_settop(L, 0);
}

}  // namespace
