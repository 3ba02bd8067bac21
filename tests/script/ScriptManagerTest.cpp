/*
 * Checks the life of the script host: start, shutdown, restart with a new script, and the calls
 * that run the project and system files. ScriptManager keeps one current Lua state and a restart
 * replaces it, so the fixture's pointer L must be fetched again before direct use. A script set as
 * pending waits for the next ScriptManager::Update, which performs the restart. The restart and
 * preference tests use real files in a mounted folder and a property set behind the GetPrefs seam.
 * The property-table test puts recorders behind three other seams and checks which accesses get
 * through to them.
 */
#include "core/Seams.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "resource/PropertySetFixture.h"
#include "script/EngineStore.h"
#include "script/ScriptCategories.h"
#include "support/TempFolder.h"

#include "ScriptFixture.h"

#include <memory>

namespace {

TEST_F(ScriptFixture, StartUpOpensTheLibrariesAndRunsTheBootText) {
    for (const char* library : {"table", "io", "os", "string", "math", "debug", "package", "coroutine"}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(Type(library), LUA_TTABLE);
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Type("_vqbCollectGlobals"), LUA_TBOOLEAN);
    // The boot text leaves the flag true, and the helper turns it off. vqResumeCoroutine gives a
    // success flag before the coroutine's own results, as coroutine.resume does.
    EXPECT_EQ(Run("assert(_vqbCollectGlobals == true) vqSetErrorOnGlobalCreation()\n"
                  "assert(_vqbCollectGlobals == false)\n"
                  "local co = vqCreateCoroutine(function(a) return 5 end)\n"
                  "local ok, v = vqResumeCoroutine(co) assert(ok and v == 5)"),
              "");

    // The engine's references: the key text, the two coroutine helpers and the metatable.
    ScriptManager::PushEngineReference(L, ScriptManager::GetObjectKeyReference());
    EXPECT_STREQ(lua_tostring(L, -1), "__ScriptObject");
    ScriptManager::PushEngineReference(L, ScriptManager::GetCreateReference());
    lua_getglobal(L, "vqCreateCoroutine");
    // The comparison takes the top two slots, so values left below do no harm and one lua_settop
    // at the end clears them. Being raw, it calls no metamethod.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    ScriptManager::PushEngineReference(L, ScriptManager::GetResumeReference());
    lua_getglobal(L, "vqResumeCoroutine");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    ScriptManager::PushEngineReference(L, ScriptManager::GetMetaTableReference());
    luaL_getmetatable(L, "PropertySetMetaTable");
    // Two nils would also be raw-equal, so the named metatable must first be shown to exist.
    EXPECT_TRUE(lua_istable(L, -1));
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);

    // Every category registered once, in order.
    const auto& categories = ScriptManager::GetCategoryList();
    ASSERT_EQ(categories.size(), size_t(kScriptCategoryCount));
    for (int i = 0; i < kScriptCategoryCount; ++i) EXPECT_EQ(categories[i], kScriptCategories[i].list);
}

TEST_F(ScriptFixture, PrintAndAlertReportOnlyTheirTexts) {
    // Numbers and tables are passed over, and each text makes a report of its own: four arguments
    // to print give two.
    EXPECT_EQ(Run("print(1, 'shown', 2, 'too') _ALERT('bad', {})"), "");
    auto output = On("ScriptOutput");
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0].text, "shown");
    EXPECT_EQ(output[1].text, "too");
    auto errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "bad");
}

TEST_F(ScriptFixture, ShutdownLeavesNoStateAndASecondOneOnlyClears) {
    ScriptManager::Shutdown();
    EXPECT_EQ(ScriptManager::GetState(), nullptr);
    EXPECT_EQ(ScriptManager::GetMemoryInUse(), 0u);
    ScriptManager::Shutdown();
    ScriptManager::CollectGarbage();
    ScriptManager::RunProjectScript();
    ScriptManager::DoSystemFile();
    EXPECT_EQ(ScriptManager::GetState(), nullptr);
    // The heap is reused by the next start.
    size_t reserved = ScriptManager::GetHeap().GetReservedBytes();
    ScriptManager::Initialize();
    EXPECT_EQ(ScriptManager::GetHeap().GetReservedBytes(), reserved);
    EXPECT_NE(ScriptManager::GetState(), nullptr);
}

// A mounted folder of scripts and a preference set in a cache of its own.
class ScriptRestartTest : public ScriptFixture {
protected:
    // The preference set is in place before the base SetUp starts the host, so a read during
    // start-up would find it.
    void SetUp() override {
        PropertySetFixture::RegisterValueOperations();
        mFolder.Write("first.lua", "which = 'first'");
        // Leaves a text in the flag, so a restart that did not set it after the script would be
        // noticed.
        mFolder.Write("second.lua", "which = 'second' _vqbCollectGlobals = 'untouched'");
        mFolder.Write("broken.lua", "which = 'broken' error('broken on purpose')");
        mFolder.Write("system.lua", "system = _vqbCollectGlobals");
        // Replaces the helper that the restart calls after the script with one that fails.
        mFolder.Write("strict.lua", "which = 'strict' function vqSetErrorOnGlobalCreation() error('refused') end");
        mFolder.Write("project.lua", "project = true");
        mRoot = new DirectoryWin32(String(mFolder.EnginePath().c_str()), true);
        mFiles.AddRoot(mRoot, true);
        mCache = std::make_unique<ObjCache>();
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Prefs() = Handle<PropertySet>(
            mCache->Create(String("prefs.prop"), set, GetMetaClassDescription<PropertySet>()));
        ScriptFixture::SetUp();
    }
    // The host goes first, while the cache still exists. Prefs is static and would outlive the
    // cache, so it lets go before the cache shuts down. The script names are kept by
    // ScriptManager, not by the fixture, and are cleared by hand.
    void TearDown() override {
        ScriptFixture::TearDown();
        Prefs().Clear();
        PropertySet::UpdateAll();
        mCache->Shutdown();
        mCache.reset();
        PropertySet::UpdateAll();
        mFiles.RemoveRoot(mRoot);
        delete mRoot;
        ScriptManager::SetCurrentScriptName(String());
        ScriptManager::SetPendingScript(String(), false);
    }
    static Handle<PropertySet>& Prefs() {
        static Handle<PropertySet> prefs;
        return prefs;
    }
    static Handle<PropertySet> GetPrefs() { return Prefs(); }
    void SetPref(const char* key, const char* value) {
        PropertySet::Resolve(Prefs())->SetKeyValue<String>(String(key), String(value), true);
    }

    TempFolder mFolder;
    FileSysBase mFiles;
    DirectoryWin32* mRoot = nullptr;
    std::unique_ptr<ObjCache> mCache;
    // Built with the fixture, before SetUp runs; until SetUp fills Prefs the seam hands out an
    // empty handle.
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefs{Seams::GetPrefs, &GetPrefs};
};

TEST_F(ScriptRestartTest, OnlyTheLastPendingScriptLoadsIntoAFreshState) {
    lua_pushnumber(L, 1);
    lua_setglobal(L, "old");
    ScriptManager::SetPendingScript(String("first.lua"), false);
    // Replaces the request before it: one pending script is kept, not a queue.
    ScriptManager::SetPendingScript(String("second.lua"), true);
    EXPECT_EQ(Text("which"), "<nil>"); // nothing happens before the update
    ScriptManager::Update();
    // Text and Type read through L, which still points to the replaced state until here.
    L = ScriptManager::GetState();
    EXPECT_EQ(Text("which"), "second");
    EXPECT_EQ(Type("old"), LUA_TNIL);
    EXPECT_TRUE(ScriptManager::GetPendingScript().empty());
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "second.lua");
    // The restart ends with globals collected no more.
    EXPECT_EQ(Type("_vqbCollectGlobals"), LUA_TBOOLEAN);
    EXPECT_EQ(Run("assert(_vqbCollectGlobals == false)"), "");
    // Each category registered once again.
    EXPECT_EQ(ScriptManager::GetCategoryList().size(), size_t(kScriptCategoryCount));
    ScriptManager::Update(); // nothing pending: the state stays
    EXPECT_EQ(ScriptManager::GetState(), L);
}

TEST_F(ScriptRestartTest, AFailedRestartKeepsTheNewStateAndTheOldName) {
    ASSERT_TRUE(ScriptManager::RestartWithScript(String("first.lua")));
    Reports().clear();
    EXPECT_FALSE(ScriptManager::RestartWithScript(String("broken.lua")));
    L = ScriptManager::GetState();
    ASSERT_NE(L, nullptr);
    // The script assigned this before it raised its error: the new state is kept with what ran so
    // far, and there is no return to the old one.
    EXPECT_EQ(Text("which"), "broken");
    EXPECT_EQ(Type("vqDoSystemFile"), LUA_TFUNCTION);
    // The name is taken over on success, so it still shows the last script that ran through.
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "first.lua");
    auto errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("broken on purpose"), std::string::npos);
    auto output = On("ScriptOutput");
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].text, "broken.lua");
}

TEST_F(ScriptRestartTest, AFailingCallAfterTheRestartScriptIsReportedAndTheRestartHolds) {
    // The script itself ran through, so the restart counts as done and takes the new name; the
    // failing helper call costs one report.
    EXPECT_TRUE(ScriptManager::RestartWithScript(String("strict.lua")));
    L = ScriptManager::GetState();
    EXPECT_EQ(Text("which"), "strict");
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "strict.lua");
    auto errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("refused"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptRestartTest, ProjectAndSystemScriptsRunFromThePreferences) {
    // Absent keys and empty values call nothing.
    ScriptManager::RunProjectScript();
    ScriptManager::DoSystemFile();
    SetPref("Project Script", "");
    SetPref("LUA System File", "");
    ScriptManager::RunProjectScript();
    ScriptManager::DoSystemFile();
    EXPECT_TRUE(On("ScriptError").empty());
    EXPECT_EQ(Type("project"), LUA_TNIL);

    SetPref("Project Script", "project.lua");
    SetPref("LUA System File", "system.lua");
    ScriptManager::RunProjectScript();
    ScriptManager::DoSystemFile();
    EXPECT_EQ(Type("project"), LUA_TBOOLEAN);
    // system.lua saw the flag as true, and it is false now: DoSystemFile runs the file while
    // globals are still collected and ends the collecting afterwards.
    EXPECT_EQ(Run("assert(system == true and _vqbCollectGlobals == false)"), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptRestartTest, AMissingSystemFileIsReportedAndStartUpGoesOn) {
    SetPref("LUA System File", "nowhere.lua");
    ScriptManager::DoSystemFile();
    auto errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("nowhere.lua"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Run("x = 1"), "");
}

// Property-set tables: the handlers reach the set through the script objects.
class PropertyMetaTableTest : public ScriptFixture {
protected:
    // The handlers are static functions without access to the fixture object, so what they record
    // and the set they answer with are static too. SetUp empties the list for the next test.
    static std::vector<std::string>& Calls() {
        static std::vector<std::string> calls;
        return calls;
    }
    // Gives the same set whatever the table; an empty handle plays a table bound to none.
    static Handle<PropertySet> SetOf(lua_State*, int) { return mSet; }
    static int Push(lua_State* L, Handle<PropertySet>, String key) {
        Calls().push_back("get " + std::string(key.c_str()));
        lua_pushstring(L, "value");
        return 1;
    }
    static void SetValue(lua_State* L, Handle<PropertySet>, String key, int index) {
        Calls().push_back("set " + std::string(key.c_str()) + "=" + lua_tostring(L, index));
    }
    void SetUp() override {
        ScriptFixture::SetUp();
        Calls().clear();
    }
    static inline Handle<PropertySet> mSet;
    ScopedSeamFill<decltype(Seams::ScriptPropertySetOfTable)> mSetOf{Seams::ScriptPropertySetOfTable, &SetOf};
    ScopedSeamFill<decltype(Seams::ScriptPushPropertyKeyValue)> mPush{Seams::ScriptPushPropertyKeyValue, &Push};
    ScopedSeamFill<decltype(Seams::ScriptSetPropertyKeyValue)> mSetValue{Seams::ScriptSetPropertyKeyValue,
                                                                          &SetValue};
};

TEST_F(PropertyMetaTableTest, KeysReadAndWriteThroughTheSetAndEmptyKeysDoNothing) {
    ObjCache cache;
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    mSet = Handle<PropertySet>(cache.Create(String("p.prop"), set, GetMetaClassDescription<PropertySet>()));
    lua_newtable(L);
    ScriptManager::PushEngineReference(L, ScriptManager::GetMetaTableReference());
    lua_setmetatable(L, -2);
    lua_setglobal(L, "t");
    // Four accesses, two recorded calls: the empty key is dropped before the handlers, so b is nil
    // although Push would give 'value'.
    EXPECT_EQ(Run("a = t.Volume t.Volume = 'loud' b = t[''] t[''] = 1"), "");
    EXPECT_EQ(Text("a"), "value");
    EXPECT_EQ(Type("b"), LUA_TNIL);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"get Volume", "set Volume=loud"}));
    // A table bound to no set reads nil and writes nothing.
    mSet.Clear();
    EXPECT_EQ(Run("c = t.Volume t.Volume = 2"), "");
    EXPECT_EQ(Type("c"), LUA_TNIL);
    // Still the two calls from before: with an empty handle neither the reading nor the writing
    // handler is reached.
    EXPECT_EQ(Calls().size(), 2u);
    // mSet was cleared above, so the static handle no longer refers to an object of this cache
    // when it closes.
    cache.Shutdown();
}

}  // namespace
