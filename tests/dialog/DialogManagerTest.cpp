// The dialog manager's staging, stopping, clearing and ids, and the dialog
// user interface's script callbacks.
#include <gtest/gtest.h>

#include "dialog/DialogRunFixture.h"

namespace {

// Builds one dialog, "talk", and one solo item, "aside", then checks which records the manager
// keeps and what the scripts logged. Run only stages or queues a run; DialogFrame, which calls the
// manager's Update, is what begins and ends it. The tests depend on that split, so a check before
// the next DialogFrame sees different state from one after it. Calls() hands over the log and
// empties it, so each check covers only what came since the last.
class DialogManagerTest : public DialogRunFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first: Dialog, Solo and NewLine write through the resource
        // and database pointers it fills in.
        DialogRunFixture::SetUp();
        // The dialog waits at its one choice until it is stopped.
        AddExchange(Dialog("talk")->GetBranch(0)->AddItem(), {NewLine("Well?")});
        AddExchange(Solo("aside"), {NewLine("Hm")});
    }
};

TEST_F(DialogManagerTest, RunRefusesWhatItCannotTellApart) {
    Solo("talk");  // both a dialog and a solo item
    EXPECT_EQ(Run("TALK"), -1);
    EXPECT_EQ(Run("nobody"), -1);
    EXPECT_EQ(Manager().Run(String("missing.dlg"), String("aside"), String()), -1);
    // Three runs were refused before this one, yet it gets id 1, so a refusal uses up no id.
    EXPECT_EQ(Run("ASIDE"), 1) << "names compare without regard to case";
    EXPECT_TRUE(Manager().IsPendingSoloItem(1));
}

TEST_F(DialogManagerTest, TwoDialogsRunInOneFrameStartOnlyTheSecondAndTheFirstsWaiterWakes) {
    const int first = Run("talk");
    WaitOn(Waiter(), first);
    const int second = Run("talk");
    // No DialogFrame has passed since the second Run, so the waiter was resumed inside that call,
    // not by the next thread update.
    EXPECT_EQ(Calls(), "woke") << "the replaced record ended at once";
    EXPECT_EQ(Manager().FindInstance(first), nullptr);
    DialogFrame();
    // The first run never began, so the log holds neither "begin 1" nor "end 1".
    EXPECT_EQ(Calls(), "begin 2");
    EXPECT_EQ(Manager().GetCurrentInstanceID(), second);
    EXPECT_EQ(Manager().GetActiveCount(), 1);
}

TEST_F(DialogManagerTest, ADialogRunFromTheBeginCallbackIsStagedForTheNextUpdate) {
    // A lambda passed as a Lua C function cannot capture, so the resource reaches it through a
    // static pointer, set again on each run of the test.
    static Handle<DialogResource>* sResource;
    sResource = &mResource;
    lua_register(L, "RunTalk", [](lua_State*) -> int {
        DialogManager::Get().Run(*sResource, String("talk"), String());
        return 0;
    });
    // This replaces the fixture's DlgBegin under the same name. The test on id 1 keeps the second
    // dialog's begin from running a third.
    ScriptManager::DoString(String("function DlgBegin(id) Log('begin ' .. id) if id == 1 then RunTalk() end end"));
    Run("talk");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1");
    EXPECT_EQ(Manager().GetStagedID(), 2);
    DialogFrame();
    EXPECT_EQ(Calls(), "end 1,begin 2");
}

TEST_F(DialogManagerTest, ADialogRunWhileAnotherIsCurrentEndsItFirst) {
    const int first = Run("talk");
    DialogFrame();
    WaitOn(Waiter(), first);
    Run("talk");
    // The waiter wakes as soon as the replacing run is staged, but the end callback waits for the
    // update that swaps the dialogs.
    EXPECT_EQ(Calls(), "begin 1,woke");
    DialogFrame();
    EXPECT_EQ(Calls(), "end 1,begin 2");
}

TEST_F(DialogManagerTest, ASoloItemRunsBesideTheCurrentDialog) {
    const int talk = Run("talk");
    DialogFrame();
    const int aside = Run("aside");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,begin 2");
    // A solo item gets a record of its own and never becomes the current dialog, so the current id
    // stays that of "talk".
    EXPECT_EQ(Manager().GetCurrentInstanceID(), talk);
    EXPECT_NE(Manager().FindInstance(aside), nullptr);
    EXPECT_FALSE(Manager().FindInstance(talk)->IsFinished());
}

// A run stopped before it began wakes its waiter (and calls no begin or end of the
// user interface, having never begun); a clear of every run wakes no one.
TEST_F(DialogManagerTest, StoppingAStagedOrPendingRunWakesOnlyItsWaiterAndClearingAllCallsNoOne) {
    struct Case {
        const char* what;
        const char* name;
        bool started;
        bool clearAll;
    };
    const Case cases[] = {
        {"staged dialog stopped", "talk", false, false},
        {"pending solo item stopped", "aside", false, false},
        {"active dialog cleared", "talk", true, true},
        {"pending solo item cleared", "aside", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = Run(c.name);
        ScriptObject* waiter = Waiter();
        WaitOn(waiter, id);
        if (c.started) DialogFrame();
        // Discards the "begin" that a started case has logged, so the next check sees only what
        // stopping or clearing adds.
        Calls();
        if (c.clearAll)
            Manager().ClearAll();
        else
            EXPECT_TRUE(Manager().Stop(id));
        EXPECT_EQ(Calls(), c.clearAll ? "" : "woke");
        DialogFrame();
        EXPECT_EQ(Calls(), "");
        EXPECT_EQ(Manager().FindInstance(id), nullptr);
        EXPECT_FALSE(Manager().Stop(id));
        // A clear leaves the waiter asleep, so it is ended here before the next case starts its
        // own.
        ScriptManager::DoString(String("ThreadKill(waiter)"));
        DialogFrame();
    }
}

TEST_F(DialogManagerTest, OnlyActiveRecordsContinue) {
    const int staged = Run("talk");
    const int pending = Run("aside");
    EXPECT_FALSE(Manager().Continue(staged, String("talk"), String()));
    EXPECT_FALSE(Manager().Continue(pending, String("talk"), String()));
    DialogFrame();
    // Names compare without regard to case here too: continuing "talk" with "TALK" succeeds as a
    // continue to itself.
    EXPECT_TRUE(Manager().Continue(staged, String("TALK"), String())) << "already active: nothing staged";
    EXPECT_EQ(Manager().GetStagedID(), -1);
}

TEST_F(DialogManagerTest, AContinueStagedForARecordThatEndsIsDropped) {
    for (const bool stopAll : {false, true}) {
        SCOPED_TRACE(stopAll ? "StopAll" : "Stop");
        const int id = Run("talk");
        DialogFrame();
        // The resource has no dialog "other", and Continue still accepts the name.
        EXPECT_TRUE(Manager().Continue(id, String("other"), String()));
        if (stopAll)
            Manager().StopAll();
        else
            Manager().Stop(id);
        DialogFrame();
        EXPECT_EQ(Manager().FindInstance(id), nullptr);
        EXPECT_EQ(Manager().GetStagedID(), -1);
        EXPECT_EQ(Manager().GetActiveCount(), 0);
        Calls();
    }
}

TEST_F(DialogManagerTest, IdsWrapToOnePast2147483647SkippingActiveOnes) {
    EXPECT_EQ(Run("talk"), 1);
    DialogFrame();
    Manager().SetNextID(2147483647);
    EXPECT_EQ(Run("aside"), 2147483647);
    DialogFrame();
    // After 2147483647 the count restarts at 1, which the active "talk" still holds, so this run
    // gets 2 and the next id becomes 3.
    EXPECT_EQ(Run("aside"), 2);
    EXPECT_EQ(Manager().GetNextID(), 3);
}

TEST_F(DialogManagerTest, TheCurrentIdNamesTheLastStartedDialogWhileItExists) {
    EXPECT_EQ(Seams::DialogManagerCurrentInstanceID.CallOr(-1), -1);
    const int id = Run("talk");
    // Staging alone does not change the current id; the update that begins the dialog does.
    EXPECT_EQ(Seams::DialogManagerCurrentInstanceID.CallOr(-1), -1);
    DialogFrame();
    EXPECT_EQ(Seams::DialogManagerCurrentInstanceID.CallOr(-1), id);
    Manager().Stop(id);
    DialogFrame();
    EXPECT_EQ(Seams::DialogManagerCurrentInstanceID.CallOr(-1), -1);
}

TEST_F(DialogManagerTest, CallbacksReceiveValuesNotScriptText) {
    ScriptManager::DoString(String("function Test(resource, dialog) Log(resource .. '|' .. dialog) end "
                                   "function Choose(id) Log('choose ' .. id) end"));
    DialogUI& ui = DialogUI::Get();
    EXPECT_FALSE(ui.OnDialogTest(String("talk.dlg"), String("talk")));
    ui.SetDlgTestCallback(String("Test"));
    // The quotes and the closing bracket would break a call put together as script text; the log
    // shows both strings arriving unchanged.
    EXPECT_TRUE(ui.OnDialogTest(String("it's \"odd\".dlg"), String("a') os.exit() --")));
    EXPECT_EQ(Calls(), "it's \"odd\".dlg|a') os.exit() --");

    ui.OnNewChoice(4);
    ui.SetNewChoiceCallback(String("Choose"));
    ui.OnNewChoice(4);
    // One entry for two OnNewChoice calls: the first came before a callback was set and did
    // nothing.
    EXPECT_EQ(Calls(), "choose 4");

    Reports().clear();
    ui.SetDlgBeginCallback(String("NoSuchFunction"));
    // True means that a callback name is set, not that the call worked: the function does not
    // exist and one ScriptError is reported.
    EXPECT_TRUE(ui.OnDialogBegin(3));
    EXPECT_EQ(On("ScriptError").size(), 1u);
    ui.SetDlgEndCallback(String());
    EXPECT_FALSE(ui.OnDialogEnd(3));
}

}  // namespace
