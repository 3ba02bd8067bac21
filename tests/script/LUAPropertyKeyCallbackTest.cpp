// Script key callbacks: a property set's key changes call a script function
// named when the callback was made, with the key's name and current value.
#include <string>

#include "core/CRC32.h"
#include "script/LUAPropertyKeyCallback.h"
#include "script/ScriptObjectFixture.h"

namespace {

// Each test attaches script callbacks to one property set and reads the outcome from the Lua
// global "log", which the script functions append to. A write alone calls nothing;
// PropertySet::UpdateAll is the dispatch, so the order is attach, write, update, compare.
class LUAPropertyKeyCallbackTest : public ScriptObjectFixture {
protected:
    void SetUp() override {
        ScriptObjectFixture::SetUp();
        mSet = MakeSet("watched.prop");
        Of(mSet).SetKeyValue(String("Count"), 1, true);
        // Dispatches the initial write while nothing is attached, so that no test's first callback
        // sees Count=1.
        PropertySet::UpdateAll();
        ASSERT_EQ(Run("log = ''\n"
                      "function first(key, value) log = log .. 'first ' .. key .. '=' .. value .. ';' end\n"
                      "function second(key, value) log = log .. 'second ' .. value .. ';' end\n"
                      "function fails(key, value) error('callback fails') end"),
                  "");
    }

    void TearDown() override {
        // The handle is a member and would outlive the fixture's teardown, so it is dropped by
        // hand first.
        mSet = Handle<PropertySet>();
        ScriptObjectFixture::TearDown();
    }

    // Made and attached as the property-set script functions do.
    void Attach(const char* function, const char* key = "Count") {
        // Handed to the set by AddKeyCallback below; the test neither keeps nor deletes it.
        auto* callback = new LUAPropertyKeyCallback;
        // The global is looked up here, once: a later definition or redefinition under the same
        // name does not reach this callback.
        callback->SetFunction(String(function));
        callback->mKeyName = key;
        callback->mpPropertySet = &Of(mSet);
        callback->mpValueType = Of(mSet).GetKeyType(String(key));
        Of(mSet).AddKeyCallback(String(key), callback);
    }
    void Remove(const char* function, const char* key = "Count") {
        // A stack probe is enough because removal matches on the function's name, not on the
        // function the probe found.
        LUAPropertyKeyCallback probe;
        probe.SetFunction(String(function));
        Of(mSet).RemoveKeyCallback(String(key), probe);
    }
    void Write(int value) { Of(mSet).SetKeyValue(String("Count"), value, true); }

    Handle<PropertySet> mSet;
};

TEST_F(LUAPropertyKeyCallbackTest, CallbacksGetTheKeyAndItsCurrentValueInAttachOrderOncePerDispatch) {
    Attach("first");
    Attach("second");
    // Two writes before one dispatch give one call per callback, with the value current at the
    // dispatch: 3, never 2.
    Write(2);
    Write(3);
    EXPECT_EQ(Text("log"), "");  // not inside the write
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "first Count=3;second 3;");
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "first Count=3;second 3;");
}

TEST_F(LUAPropertyKeyCallbackTest, TheFunctionIsTheOneTheGlobalHeldWhenTheCallbackWasMade) {
    Attach("first");
    Attach("later");  // not defined yet: never called
    ASSERT_EQ(Run("function first() log = log .. 'redefined;' end  function later() log = log .. 'later;' end"), "");
    Write(5);
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "first Count=5;");
}

TEST_F(LUAPropertyKeyCallbackTest, AFailingCallbackOrOneNamingNoLuaFunctionLeavesTheOthersRunning) {
    ASSERT_EQ(Run("atable = {}"), "");
    for (bool asThreads : {true, false}) {
        SCOPED_TRACE(asThreads ? "as threads" : "protected");
        ScriptManager::SetCallbacksAsThreads(asThreads);
        Reports().clear();
        ASSERT_EQ(Run("log = ''"), "");
        // Three ways to fail come first: a function that raises, a C function and a global that is
        // no function. "second", attached last, shows that the dispatch went on past them.
        Attach("fails");
        Attach("print");
        Attach("atable");
        Attach("second");
        Write(7);
        PropertySet::UpdateAll();
        EXPECT_EQ(Text("log"), "second 7;");
        // Each failure is reported: as threads all three; called protected, "print" (a C
        // function, which no thread can run) runs, and the other two fail.
        EXPECT_EQ(On("ScriptError").size(), asThreads ? 3u : 2u);
        // Callbacks stay on the set between rounds; left attached, "second" would log twice in the
        // protected round.
        for (const char* name : {"fails", "print", "atable", "second"}) Remove(name);
    }
    // The loop leaves threads off, and the test of a waiting callback relies on them without
    // setting them itself.
    ScriptManager::SetCallbacksAsThreads(true);
}

TEST_F(LUAPropertyKeyCallbackTest, RemovalByNameTakesTheFirstOfTwoAlikeAndKeysAreTheNamesCrc) {
    Attach("first");
    ASSERT_EQ(Run("function first(key, value) log = log .. 'new first;' end"), "");
    Attach("first");  // the same name, the redefined function
    // Both callbacks carry the same name, so the older goes, though the probe itself finds the
    // redefined function. Only "new first;" is then logged.
    Remove("first");
    Write(4);
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "new first;");

    LUAPropertyKeyCallback probe;
    probe.SetFunction(String("first"));
    EXPECT_EQ(probe.GetFunctionKey(), CRC32(0, "first", 5));
    EXPECT_EQ(probe.GetKind(), 17);
    EXPECT_EQ(probe.GetObject(), nullptr);
    LUAPropertyKeyCallback unnamed;
    EXPECT_EQ(unnamed.GetFunctionKey(), 0u);
    EXPECT_EQ(unnamed.mFunctionReference, -1);
    EXPECT_FALSE(unnamed.IsSameCallback(probe));
}

TEST_F(LUAPropertyKeyCallbackTest, ACallbackMayWaitAsAThread) {
    ASSERT_EQ(Run("function waits(key, value) log = log .. value Yield() log = log .. ' later' end"), "");
    Attach("waits");
    Write(9);
    PropertySet::UpdateAll();
    // The thread ran inside the dispatch up to its Yield; the next ScriptManager::Update resumes
    // it, which makes "9" into "9 later".
    EXPECT_EQ(Text("log"), "9");
    ScriptManager::Update();
    EXPECT_EQ(Text("log"), "9 later");
}

TEST_F(LUAPropertyKeyCallbackTest, AfterARestartAnOldCallbackCallsNothingAndIsStillRemovedByName) {
    Attach("first");
    Attach("second");
    ScriptManager::Shutdown();
    Write(6);
    PropertySet::UpdateAll();  // no state: nothing
    ScriptManager::Initialize();
    // The fixture's pointer still names the state that was shut down; Run and Text need the new
    // one, where "log" must be defined again too.
    L = ScriptManager::GetState();
    ASSERT_EQ(Run("log = ''  function first() log = log .. 'new state;' end"), "");
    Write(8);
    PropertySet::UpdateAll();
    // The old callback is still attached but was bound in the former state, so the new function
    // named "first" is not called for 8.
    EXPECT_EQ(Text("log"), "");
    Remove("first");
    Attach("first");
    Write(10);
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "new state;");
}

TEST_F(LUAPropertyKeyCallbackTest, AnInheritedKeyCallsOnItsParentsChangeUntilMadeLocal) {
    Handle<PropertySet> parent = MakeSet("parent.prop");
    Of(parent).SetKeyValue(String("Shared"), 1, true);
    ASSERT_TRUE(Of(mSet).AddParent(parent));
    // Clears the changes made by the setup, so the first logged call comes from the parent's write
    // of 2.
    PropertySet::UpdateAll();
    Attach("first", "Shared");
    Of(parent).SetKeyValue(String("Shared"), 2, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "first Shared=2;");
    // From here the set has its own value: the parent's 3 calls nothing, while the set's own 4
    // does.
    Of(mSet).MakeKeyLocal(String("Shared"));
    Of(parent).SetKeyValue(String("Shared"), 3, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "first Shared=2;");
    Of(mSet).SetKeyValue(String("Shared"), 4, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(Text("log"), "first Shared=2;first Shared=4;");
    // Ends the link before the local parent handle goes, as mSet lives on until TearDown.
    Of(mSet).ClearParents();
}

}  // namespace
