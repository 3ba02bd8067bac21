// The engine's own values in the script state (its objects' keys, its references) are out
// of the game's
// reach: what a game writes into the registry, takes from it or hands back changes nothing
// the engine reads.
#include <string>

#include "resource/PropertySet.h"
#include "script/ScriptObjectFixture.h"

namespace {

class EngineStoreTest : public ScriptObjectFixture {
protected:
    void TearDown() override {
        mSet = Handle<PropertySet>();
        ScriptObjectFixture::TearDown();
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) ScriptManager::Update();
    }
    std::string Errors() {
        std::string errors;
        for (const Report& r : On("ScriptError")) errors += r.text + "\n";
        return errors;
    }
    void WriteCount(int value) {
        Of(mSet).SetKeyValue(String("Count"), value, true);
        PropertySet::UpdateAll();
    }

    Handle<PropertySet> mSet;
};

// The game's own values before it tampers: a running thread (the engine's), a finished one
// (Lua's, whose table has the objects' finalizer), a key callback; then helpers that write
// every table the registry holds. (A debug hook is Lua's own library's, kept in the registry
// as any Lua keeps it: the game's to keep.)
constexpr const char kGame[] =
    "RUNNING = ThreadStart(function() while true do Yield() end end) "
    "DONE = ThreadStart(function() end) "
    "log = '' function Seen(key, value) log = log .. key .. '=' .. value .. ';' end "
    "PropertyAddKeyCallback(SET, 'Count', 'Seen') "
    "P, KEY = newproxy(), rawget(RUNNING, '__ScriptObject') "
    "function Tables(what) for k, v in pairs(debug.getregistry()) do "
    "  if type(v) == 'table' then what(v, k) end end end "
    "function ThreadKeys(value) Tables(function(t) for k in pairs(t) do "
    "  if type(k) == 'thread' then t[k] = value end end end) end";

// What the game sees after: each of its values as it was, the engine's objects told from a
// table of the game's, and a new thread, property set and callback work.
constexpr const char kAfter[] =
    "assert(ThreadIsRunning(RUNNING), 'the running thread') "
    "assert(rawget(RUNNING, '__ScriptObject') == KEY, 'its key') "
    "STARTED = false ThreadStart(function() STARTED = true end) assert(STARTED, 'a new thread') "
    "assert(getmetatable(NEWSET), 'a property set pushed now has its metatable') "
    "for _, key in ipairs({P, io.stdout}) do "
    "  assert(not ThreadIsRunning({__ScriptObject = key}), 'a userdata of the game is no key') end";

TEST_F(EngineStoreTest, WhatAGameWritesOrTakesInTheRegistryChangesNothingTheEngineReads) {
    const struct {
        const char* how;
        const char* tampers;
    } rows[] = {
        {"nothing", ""},
        // Read as an object's key: 16 bytes of a 0-byte or 8-byte block.
        {"userdata of the game's added to every table as keys",
         "Tables(function(t) t[P] = true t[io.stdout] = true end)"},
        // Once read and written as a hook's state.
        {"a userdata of the game's for every thread key", "ThreadKeys(P)"},
        {"an object's key for every thread key", "ThreadKeys(KEY)"},
        {"a table for every thread key", "ThreadKeys({})"},
        {"every table of the registry's emptied",
         "Tables(function(t) for k in pairs(t) do if type(k) ~= 'string' then t[k] = nil end end end)"},
        {"every table the registry holds under a userdata taken",
         "local r = debug.getregistry() for k, v in pairs(r) do "
         "  if type(k) == 'userdata' and type(v) == 'table' then r[k] = nil end end"},
        // The slots a reference takes, and the free list's.
        {"every number slot of the registry written",
         "local r = debug.getregistry() for i = 0, 200 do r[i] = 5 end"},
        {"every number slot of the registry given a table",
         "local r = debug.getregistry() for i = 1, 200 do r[i] = {} end"},
        {"every number slot of the registry taken",
         "local r = debug.getregistry() for i = 0, 200 do r[i] = nil end"},
        // Lua's to let go of, not the engine's: a running thread the engine holds stays.
        {"the objects' finalizer called on the running thread's key", "rawget(DONE, '__gc')(KEY)"},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        const std::string name = "set" + std::to_string(++round);
        mSet = MakeSet((name + ".prop").c_str());
        Of(mSet).SetKeyValue(String("Count"), 1, true);
        PropertySet::UpdateAll();
        ScriptManager::PushHandle(L, mSet);
        lua_setglobal(L, "SET");
        ASSERT_EQ(Run(kGame), "");
        Frames(2);
        ASSERT_EQ(Run("assert(rawget(DONE, '__gc'), 'a finished thread is Lua\\'s')"), "");
        Reports().clear();

        ASSERT_EQ(Run(row.tampers), "");
        ASSERT_EQ(Run("collectgarbage()"), "");
        Frames(2);
        // A key callback runs as a thread.
        WriteCount(2);
        ScriptManager::PushHandle(L, MakeSet((name + "new.prop").c_str()));
        lua_setglobal(L, "NEWSET");
        EXPECT_EQ(Run(kAfter), "");
        EXPECT_EQ(Text("log"), "Count=2;");
        // The two tables of the game's given as threads are said; nothing else is.
        const std::string refused =
            "test:1: ThreadIsRunning: argument 1 is a table that is not an object; an object is taken\n";
        EXPECT_EQ(Errors(), refused + refused);

        mSet = Handle<PropertySet>();
        ScriptManager::Shutdown();
        ScriptManager::Initialize();
        L = ScriptManager::GetState();
    }
}

// A table a game keeps in the registry stays as the game left it: no collection, the
// engine's or the game's, a step or full, writes its "__gc" (each row's was replaced by the
// engine's own function at the first full collection, the registry's tables walked then).
TEST_F(EngineStoreTest, ATableAGameKeepsInTheRegistryStaysAsItLeftIt) {
    const char* finalizers[] = {"function() end", "setmetatable({}, {__call = function() end})", "5", "'text'"};
    for (const char* finalizer : finalizers) {
        SCOPED_TRACE(finalizer);
        ASSERT_EQ(Run(std::string("F = ") + finalizer +
                      " local r = debug.getregistry() r.KEPT = {__gc = F} r[#r + 1] = {__gc = F} N = #r"),
                  "");
        ASSERT_EQ(Run("collectgarbage() collectgarbage('step')"), "");
        ScriptManager::CollectGarbage();
        Frames(2);
        EXPECT_EQ(Run("local r = debug.getregistry() "
                      "assert(rawequal(rawget(r.KEPT, '__gc'), F), 'the table under a name') "
                      "assert(rawequal(rawget(r[N], '__gc'), F), 'the table under a number')"),
                  "");
    }
}

// The property sets' shared metatable is out of a game's reach: getmetatable gives its name,
// setmetatable on a set's table is refused, so a "__mode" a game means for a table of its
// own makes no set's table weak (a collection then took the set's object key from its
// table: the set read nothing after).
TEST_F(EngineStoreTest, TheSetsMetatableIsOutOfAGamesReach) {
    mSet = MakeSet("kept.prop");
    Of(mSet).SetKeyValue(String("Count"), 1, true);
    ScriptManager::PushHandle(L, mSet);
    lua_setglobal(L, "SET");
    const struct {
        const char* game;
        const char* error;  // the game's own error, as Lua says it
    } rows[] = {
        {"getmetatable(SET).__mode = 'kv'", "attempt to index a string value"},
        {"setmetatable(SET, {__mode = 'kv'})", "cannot change a protected metatable"},
        {"setmetatable(SET, nil)", "cannot change a protected metatable"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.game);
        const std::string error = Run(row.game);
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        ASSERT_EQ(Run("collectgarbage() collectgarbage()"), "");
        EXPECT_EQ(Run("assert(SET.Count == 1, 'the key read') SET.Count = 2 "
                      "assert(PropertyGet(SET, 'Count') == 2, 'the key written') SET.Count = 1"),
                  "");
    }
    EXPECT_EQ(Run("assert(getmetatable(SET) == 'PropertySetMetaTable')"), "");
}

}  // namespace
