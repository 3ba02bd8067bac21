/*
 * Checks how engine objects become Lua tables and how those tables lead back to the objects. A
 * test gets a table from ScriptManager, lets a script use it, then reads it back through the To...
 * functions. Registered objects keep one table until ClearAll or Shutdown, while those of a
 * script-collected class get a new table at each push and return their pool slot when Lua collects
 * it. Slots are counted against a number taken at the start of the test, and refusals are counted
 * as "ScriptError" reports, which add up within a test until Reports() is cleared.
 */
#include "ScriptObjectFixture.h"
#include "core/DCArray.h"

namespace {

// A class whose script objects belong to Lua's collector (as the rules do).
struct FakeRule {
    int mValue = 0;
};

}  // namespace

template <> struct MetaTypeName<FakeRule> : MetaNamed<"class FakeRule"> {};

namespace {

MetaClassDescription* FakeRuleClass() {
    MetaClassDescription* description = GetMetaClassDescription<FakeRule>();
    // This flag makes GetScriptObject hand the object to Lua's collector. It is or-ed into the
    // class description, so repeated calls change nothing.
    description->mFlags |= ClassFlag_ScriptCollected;
    return description;
}

// Turns the pool's used bytes into a number of script objects, so a leaked or doubly freed object
// shows as a changed count.
int SlotsInUse() { return ScriptObjectPool::GetPool().GetUsedBytes() / int(sizeof(ScriptObject)); }

using ScriptObjectTest = ScriptObjectFixture;

TEST_F(ScriptObjectTest, OneObjectPushedTwiceIsOneTable) {
    Handle<PropertySet> props = MakeSet("hero_props.prop");
    FakeAgent& hero = MakeAgent("Hero", props);
    SetGlobalTable("a", ScriptManager::GetAgentScriptObject(AsAgent(hero)));
    SetGlobalTable("b", ScriptManager::GetAgentScriptObject(AsAgent(hero)));
    // The note is written through one global and read through the other, which shows a single
    // table even if a metatable were to define its own ==.
    EXPECT_EQ(Run("a.note = 'kept' assert(a == b and b.note == 'kept')"), "");
    EXPECT_EQ(ScriptManager::GetRegisteredScriptObjectCount(), 2);  // the agent and its set's record
    // The table leads back to the object.
    lua_getglobal(L, "b");
    EXPECT_EQ(ScriptManager::ToAgent(L, -1).Get(), AsAgent(hero));
    lua_settop(L, 0);
}

TEST_F(ScriptObjectTest, AScriptCollectedObjectGivesANewTableEachPushAndLuaFreesIt) {
    int before = SlotsInUse();
    FakeRule rule;
    SetGlobalTable("a", ScriptManager::GetScriptObject(&rule, FakeRuleClass()));
    SetGlobalTable("b", ScriptManager::GetScriptObject(&rule, FakeRuleClass()));
    EXPECT_EQ(Run("assert(a ~= b)"), "");
    EXPECT_EQ(ScriptManager::GetRegisteredScriptObjectCount(), 0);
    // Both objects name the same rule, yet each push took a slot of its own, and neither is in the
    // registry.
    EXPECT_EQ(SlotsInUse(), before + 2);
    lua_getglobal(L, "a");
    ScriptObject* object = ScriptManager::ToScriptObject(L, -1);
    // The table must leave the stack as well as the globals, or the collection below would keep it
    // and its slot. Until then the global `a` keeps `object` alive.
    lua_settop(L, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->mpObject, &rule);
    EXPECT_TRUE(object->mbCollectable);
    EXPECT_EQ(Run("a = nil b = nil collectgarbage()"), "");
    EXPECT_EQ(SlotsInUse(), before);
}

TEST_F(ScriptObjectTest, APropertySetsTableReadsThroughItsParentsAndWritesItsOwnKeys) {
    Handle<PropertySet> parent = MakeSet("parent.prop");
    Handle<PropertySet> child = MakeSet("child.prop");
    Of(parent).SetKeyValue(String("Speed"), 2.0f, true);
    Of(child).AddParent(parent);
    EXPECT_GT(ScriptManager::PushHandle(L, child), 0);
    lua_setglobal(L, "set");
    // The read comes first, while only the parent has the key, so it gives 2; the write of 5 then
    // has to create the key in the child.
    EXPECT_EQ(Run("read = set.Speed  set.Speed = 5  missing = set.Nothing"), "");
    EXPECT_EQ(Number("read"), 2);
    EXPECT_EQ(Type("missing"), LUA_TNIL);
    float value = 0;
    EXPECT_TRUE(Of(child).GetKeyValue(String("Speed"), value, false));
    EXPECT_EQ(value, 5.0f);
    // The parent still holds 2, so the write did not follow the path the read had taken.
    EXPECT_TRUE(Of(parent).GetKeyValue(String("Speed"), value, false));
    EXPECT_EQ(value, 2.0f);
    // The record is locked for scripts while its script object exists.
    EXPECT_EQ(child.mpHandleObjectInfo->mScriptLockCount, 1);
    // The global `set` still holds the table, so the lock must go with the script object and not
    // wait for Lua to collect the table.
    ScriptManager::ClearAll();
    EXPECT_EQ(child.mpHandleObjectInfo->mScriptLockCount, 0);
}

TEST_F(ScriptObjectTest, AnAgentsPropsReadThroughParentsAndWriteTheAgentsOwnSet) {
    Handle<PropertySet> module = MakeSet("module_walk.prop");
    Handle<PropertySet> props = MakeSet("guard_props.prop");
    Of(module).SetKeyValue(String("Walk Speed"), 1.5f, true);
    Of(props).AddParent(module);
    FakeAgent& guard = MakeAgent("Guard", props);
    SetGlobalTable("guard", ScriptManager::GetAgentScriptObject(AsAgent(guard)));
    // mProps stands for the agent's own set: the read passes through it to the module's 1.5, and
    // the write of 4 stops there.
    EXPECT_EQ(Run("read = guard.mProps['Walk Speed']  guard.mProps['Walk Speed'] = 4"), "");
    EXPECT_EQ(Number("read"), 1.5);
    float value = 0;
    EXPECT_TRUE(Of(props).GetKeyValue(String("Walk Speed"), value, false));
    EXPECT_EQ(value, 4.0f);
    EXPECT_TRUE(Of(module).GetKeyValue(String("Walk Speed"), value, false));
    EXPECT_EQ(value, 1.5f);
}

TEST_F(ScriptObjectTest, AfterClearAllAKeptTableResolvesToNothingEvenOnceItsSlotIsReused) {
    Handle<PropertySet> props = MakeSet("hero_props.prop");
    FakeAgent& hero = MakeAgent("Hero", props);
    // After ClearAll this pointer is good only for comparing addresses, as its slot has been
    // freed.
    ScriptObject* old = ScriptManager::GetAgentScriptObject(AsAgent(hero));
    SetGlobalTable("kept", old);
    ScriptManager::ClearAll();
    EXPECT_EQ(ScriptManager::GetRegisteredScriptObjectCount(), 0);
    lua_getglobal(L, "kept");
    EXPECT_EQ(ScriptManager::ToScriptObject(L, 1), nullptr);
    // The freed slots are taken again by other objects (the pool hands out the
    // last freed slot first): the old table must not reach the new agent.
    FakeAgent& other = MakeAgent("Other", props);
    ScriptObject* reused = ScriptManager::GetAgentScriptObject(AsAgent(other));
    ScriptObject* reusedProps = ScriptManager::GetScriptObjectForHandle(props);
    // Hero took two slots, one for the agent and one for its set's record, and two are taken again
    // here, so either new object may land on the old address. If neither did, the checks below
    // would prove nothing about reuse.
    ASSERT_TRUE(reused == old || reusedProps == old);
    EXPECT_EQ(ScriptManager::ToScriptObject(L, 1), nullptr);
    EXPECT_EQ(ScriptManager::ToAgent(L, 1).Get(), nullptr);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
    EXPECT_EQ(Run("assert(kept.mProps ~= nil)"), "");  // the table itself stays a table
    // Each reader tells the script that the table's object is gone.
    EXPECT_EQ(On("ScriptError").size(), 3u);
}

TEST_F(ScriptObjectTest, AnAgentsTableIsNoResource) {
    // The agent does have a property set, and still its table must not be taken for that set's.
    FakeAgent& hero = MakeAgent("Hero", MakeSet("hero_props.prop"));
    ScriptManager::GetAgentScriptObject(AsAgent(hero))->Push(L, false);
    // A refused read gives the empty handle, so the record is compared with gEmptyHandle's own
    // rather than with null.
    EXPECT_EQ(ScriptManager::ToHandle<PropertySet>(L, 1).mpHandleObjectInfo, gEmptyHandle.mpHandleObjectInfo);
    EXPECT_EQ(ScriptManager::ToResourceHandle(L, 1).Get(), gEmptyHandle.mpHandleObjectInfo);
    EXPECT_EQ(ScriptManager::ToHandleBase(L, 1).mpHandleObjectInfo, gEmptyHandle.mpHandleObjectInfo);
    EXPECT_EQ(On("ScriptError").size(), 3u);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
}

TEST_F(ScriptObjectTest, AResourceTableOfAnotherClassIsNoHandleOfThisOne) {
    Handle<PropertySet> set = MakeSet("camera.prop");
    ASSERT_GT(ScriptManager::PushHandle(L, set), 0);
    EXPECT_EQ(ScriptManager::ToHandle<PropertySet>(L, 1).mpHandleObjectInfo, set.mpHandleObjectInfo);
    EXPECT_EQ(ScriptManager::ToResourceHandle(L, 1).Get(), set.mpHandleObjectInfo);
    EXPECT_TRUE(On("ScriptError").empty());
    // The table is the one accepted just above; only the class asked for differs, and that alone
    // brings the refusal and its report.
    EXPECT_EQ(ScriptManager::ToHandleOfClass(L, 1, GetMetaClassDescription<int>()).mpHandleObjectInfo,
              gEmptyHandle.mpHandleObjectInfo);
    EXPECT_EQ(On("ScriptError").size(), 1u);
    lua_settop(L, 0);
}

TEST_F(ScriptObjectTest, ReadersOfTablesTellWhatIsNoScriptObject) {
    EXPECT_EQ(Run("plain = {}"), "");
    // The stack is now nil at 1, the plain table at 2 and the number at 3, which is also -1;
    // nothing is at 9.
    lua_pushnil(L);
    lua_getglobal(L, "plain");
    lua_pushnumber(L, 3);
    EXPECT_EQ(ScriptManager::ToScriptObject(L, 1), nullptr);
    EXPECT_TRUE(On("ScriptError").empty());  // nil: no report
    EXPECT_EQ(ScriptManager::ToScriptObject(L, 2), nullptr);
    EXPECT_EQ(ScriptManager::ToScriptObject(L, -1), nullptr);
    EXPECT_EQ(On("ScriptError").size(), 2u);
    EXPECT_EQ(ScriptManager::ToScriptObject(L, 9), nullptr);  // no argument there: as nil
    EXPECT_EQ(On("ScriptError").size(), 2u);
    EXPECT_EQ(lua_gettop(L), 3);
    // lua_tostring changes a number into a string in its stack slot, so describing the value in a
    // report must not do that to the caller's argument.
    EXPECT_EQ(lua_type(L, 3), LUA_TNUMBER);
    lua_settop(L, 0);
}

// Scripts make userdata of their own; under the object key they name nothing.
TEST_F(ScriptObjectTest, OnlyTheEnginesOwnKeysNameObjects) {
    FakeAgent& hero = MakeAgent("Hero", MakeSet("hero_props.prop"));
    SetGlobalTable("hero", ScriptManager::GetAgentScriptObject(AsAgent(hero)));
    FakeRule rule;
    SetGlobalTable("rule", ScriptManager::GetScriptObject(&rule, FakeRuleClass()));
    // These are a userdata with no metatable, one with a fresh metatable, one that belongs to the
    // io library, and an object's table given where its key belongs.
    for (const char* forged : {"newproxy(false)", "newproxy(true)", "io.stdout", "hero"}) {
        SCOPED_TRACE(forged);
        // Cleared in each round, so the two reports expected below are those of this round's two
        // readers.
        Reports().clear();
        ASSERT_EQ(Run(std::string("forged = {__ScriptObject = ") + forged + "}"), "");
        lua_getglobal(L, "forged");
        EXPECT_EQ(ScriptManager::ToScriptObject(L, 1), nullptr);
        EXPECT_EQ(ScriptManager::ToAgent(L, 1).Get(), nullptr);
        EXPECT_EQ(On("ScriptError").size(), 2u);
        // Called with a value that is not its own, the handler must neither raise an error nor
        // free anything.
        lua_settop(L, 0);
        // The collector's handler is reachable from a collectable table.
        ASSERT_EQ(Run(std::string("rule.__gc(") + forged + ")"), "");
    }
    lua_getglobal(L, "rule");
    // The rule still resolves after four calls of its handler with foreign values, so none of them
    // freed its object.
    ScriptObject* object = ScriptManager::ToScriptObject(L, 1);
    lua_settop(L, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->mpObject, &rule);
    // The engine's own key, moved to another table, still names its object.
    ASSERT_EQ(Run("moved = {__ScriptObject = hero.__ScriptObject}"), "");
    lua_getglobal(L, "moved");
    EXPECT_EQ(ScriptManager::ToAgent(L, 1).Get(), AsAgent(hero));
    lua_settop(L, 0);
    // The real key now goes through the same handler by way of the collector, which must still run
    // without an error.
    EXPECT_EQ(Run("rule = nil collectgarbage()"), "");
}

// A name of no agent gives null and one report, as a value of the wrong kind
// does; so does nil.
TEST_F(ScriptObjectTest, AgentsAreFoundByNameWithoutRegardToCaseAndByNumber) {
    FakeAgent& hero = MakeAgent("Hero", MakeSet("hero_props.prop"));
    FakeAgent& seven = MakeAgent("7", MakeSet("seven_props.prop"));
    lua_pushstring(L, "hERO");
    lua_pushnumber(L, 7);
    lua_pushstring(L, "nobody");
    lua_pushnumber(L, 8);
    lua_pushnil(L);
    EXPECT_EQ(ScriptManager::ToAgent(L, 1).Get(), AsAgent(hero));
    // The number 7 finds the agent named "7", and the next line checks that making its text left a
    // number on the stack.
    EXPECT_EQ(ScriptManager::ToAgent(L, 2).Get(), AsAgent(seven));
    EXPECT_EQ(lua_type(L, 2), LUA_TNUMBER);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(ScriptManager::ToAgent(L, 3).Get(), nullptr);
    EXPECT_EQ(On("ScriptError").size(), 1u);
    EXPECT_EQ(ScriptManager::ToAgent(L, 4).Get(), nullptr);
    EXPECT_EQ(On("ScriptError").size(), 2u);
    // ToScriptObject passes over nil without a report, but ToAgent reports it.
    EXPECT_EQ(ScriptManager::ToAgent(L, 5).Get(), nullptr);
    EXPECT_EQ(On("ScriptError").size(), 3u);
    EXPECT_EQ(lua_gettop(L), 5);
    lua_settop(L, 0);
}

// In a script thread or not: the boot script runs in none.
TEST_F(ScriptObjectTest, AResourceTableAsAnAgentIsReportedInAndOutsideAScriptThread) {
    ASSERT_GT(ScriptManager::PushHandle(L, MakeSet("not_an_agent.prop")), 0);
    EXPECT_EQ(ScriptManager::ToAgent(L, 1).Get(), nullptr);
    // An ASSERT, because the next check reads the first report and must not run on an empty list.
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_NE(On("ScriptError")[0].text.find("is the resource \"not_an_agent.prop\", not an agent"), std::string::npos)
        << On("ScriptError")[0].text;
    // A bare slot from the pool is enough to make a thread current here; no coroutine runs in it.
    ScriptObject* thread = ScriptObjectPool::GetPool().Alloc(true);
    ScriptManager::gpCurrentThread = thread;
    EXPECT_EQ(ScriptManager::ToAgent(L, 1).Get(), nullptr);
    // Reset before the delete, so that gpCurrentThread never points to a freed slot.
    ScriptManager::gpCurrentThread = nullptr;
    ScriptManager::DeleteScriptObject(thread);
    EXPECT_EQ(On("ScriptError").size(), 2u);
    lua_settop(L, 0);
}

TEST_F(ScriptObjectTest, ContainersGoToLuasCollectorAndObjectsKeepTheirOwnTables) {
    int before = SlotsInUse();
    DCArray<int> list;
    ScriptManager::PushValue(L, &list, GetMetaClassDescription<DCArray<int>>());
    ScriptManager::PushValue(L, &list, GetMetaClassDescription<DCArray<int>>());
    ASSERT_TRUE(lua_istable(L, 1));
    EXPECT_FALSE(lua_rawequal(L, 1, 2));
    ScriptObject* object = ScriptManager::ToScriptObject(L, 1);
    ASSERT_NE(object, nullptr);
    // The script object is typed by the container interface, not by DCArray<int>, so code that
    // checks mpDescription must expect that class.
    EXPECT_EQ(object->mpDescription, GetMetaClassDescription<ContainerInterface>());
    EXPECT_EQ(ScriptManager::GetRegisteredScriptObjectCount(), 0);
    lua_settop(L, 0);
    // With the stack emptied nothing refers to the two tables, and both slots come back. The list
    // itself is a local of this test and is not Lua's to free.
    ScriptManager::CollectGarbage();
    EXPECT_EQ(SlotsInUse(), before);

    // A watched table stays what it was.
    FakeAgent& hero = MakeAgent("Hero", MakeSet("hero_props.prop"));
    ScriptObject* agent = ScriptManager::GetAgentScriptObject(AsAgent(hero));
    agent->Track();
    EXPECT_TRUE(agent->HasTable());
    // Track must leave the stack as it found it.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptObjectTest, ShutdownFreesLuaOwnedObjectsAndReleasesEveryLock) {
    int before = SlotsInUse();
    FakeRule rule;
    SetGlobalTable("rule", ScriptManager::GetScriptObject(&rule, FakeRuleClass()));
    Handle<PropertySet> set = MakeSet("locked.prop");
    ScriptManager::PushHandle(L, set);
    lua_settop(L, 0);
    EXPECT_EQ(SlotsInUse(), before + 2);
    // The global `rule` still holds its table, so an ordinary collection would not free that
    // object; Shutdown has to, and it must also give up the registered set's lock.
    ScriptManager::Shutdown();
    EXPECT_EQ(SlotsInUse(), before);
    EXPECT_EQ(set.mpHandleObjectInfo->mScriptLockCount, 0);
    // TearDown still runs after this body, so the host is started again, and L is read anew
    // because it pointed to the state from before Shutdown.
    ScriptManager::Initialize();
    L = ScriptManager::GetState();
}

}  // namespace
