// The "LuaDialog" functions from Lua: their registration texts, the runs they
// start, continue, stop and wait for, the shared state they set, the choices
// they read and select, the questions they answer about runs and texts, and
// the callback names they set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog/DialogRunFixture.h"
#include "script/ScriptCategories.h"
#include "support/CategoryTexts.h"

namespace {

// The tests drive the functions through Lua text and judge them by two things: the value a call
// gives, read by Eval, and the log that scripts and callbacks write, taken with Calls. The file is
// set up with the dialog "talk" and the solo items "aside" and "hidden". Tests that need other
// shapes add their own and start them by name.
class DialogScriptTest : public DialogRunFixture {
protected:
    // "talk" is built without a logging enter script, so a run of it adds just "begin 1" to the
    // log and then stays at its choice. Tests that need a run which does not end by itself rely on
    // this.
    void SetUp() override {
        DialogRunFixture::SetUp();
        WaitingDialog("talk", false);
        AddExchange(Solo("aside"), {NewLine("Hm")});
        // A solo item whose visibility test fails while "open" is false.
        DialogItem* hidden = Solo("hidden");
        // The condition on "hidden" and the key "open" below work as a pair: the item wants true
        // and the key is false. So DialogExists('talk.dlg', 'hidden') answers true, while the same
        // call with true as third argument answers false.
        AddExchange(hidden, {NewLine("Psst")});
        Want(hidden->mRule.mConditions, "open", true);
        Logic().SetKeyValue(String("open"), false, true);
        // Elements without an id of their own would be reported at the first run.
        mDialogs->AssignUIDs();
    }

    // The text of the first value `expression` gives; "-" for no value at all.
    static std::string Eval(const std::string& expression) {
        // Values come back as texts, so a test compares with "true", "-1" or "2". An empty text
        // gives "", which stays apart from the "-" of a call returning nothing. Values after the
        // first are dropped here, so tests of the number of results wrap the call in select('#',
        // ...), and tests expecting nil wrap it in tostring.
        const DCArray<String> results = ScriptManager::DoString(String(expression.c_str()));
        return results.GetSize() ? results[0].c_str() : "-";
    }
    // Starts a script thread running `body`; its first slice runs at once.
    static void Thread(const std::string& body) {
        // The body is pasted before " end)" on the same line, so it must be whole statements and
        // must not finish with a Lua line comment, which would swallow the closing words.
        ScriptManager::DoString(String(("ThreadStart(function() " + body + " end)").c_str()));
    }
    // A run of `name` waited for by a thread that logs "woke" once it runs again.
    int RunWaited(const char* name) {
        // The wait is attached before any frame passes, so it covers a run that is still staged or
        // pending as well as one that begins later.
        const int id = Run(name);
        WaitOn(Waiter(), id);
        return id;
    }
    // Reports containing `part`.
    static size_t ReportsOf(const std::string& part) {
        // This looks at the reports of all channels, unlike On("ScriptError"), and clears nothing,
        // so a test that wants the reports of one call clears the list before it.
        size_t count = 0;
        for (const Report& r : Reports()) count += r.text.find(part) != std::string::npos;
        return count;
    }
    // Gives the index of the first frame whose log contains the part, or the number of frames when
    // none does. Callers must check the result against the size before indexing with it.
    static size_t FrameOf(const std::vector<std::string>& frames, const std::string& part) {
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].find(part) != std::string::npos) return i;
        return frames.size();
    }
    // The dialog `name`, waiting at the choices of its start branch, whose
    // enter script logs "<name> start" when `logged`.
    DialogDialog* WaitingDialog(const char* name, bool logged = true) {
        // The branch gets an ordinary item and no enter item, so entering it plays nothing and
        // offers one choice, which keeps the run alive until it is stopped, continued or chosen
        // from. With logging on, WaitingDialog("first") logs "first start" on entering the branch.
        DialogDialog* dialog = Dialog(name);
        DialogBranch* start = dialog->GetStartBranch();
        if (logged) start->mEnterScript = (std::string("Log('") + name + " start')").c_str();
        AddExchange(start->AddItem(), {NewLine("Pick me")});
        return dialog;
    }
};

// The wanted texts are written out in full, so a changed word, line break or prototype in a
// registration fails here. Adding a function means a new row in its place in the order and a new
// count in the position check below.
TEST_F(DialogScriptTest, TheThirtyFunctionsRegisterInTheirOrderWithTheirTexts) {
    ExpectCategoryTexts(LuaDialogFunctions, "LuaDialog", {
        {"DialogRun", "int DialogRun(resource,dialogName)",
         "Run the dialog or solo item within the resource.  Returns an integer id for the instance.\nOptional 3rd "
         "parameter is the name of the start branch."},
        {"DialogRunAndWait", "nil DialogRunAndWait(resource,dialogName)",
         "Run the dialog or solo item within the resource, and sleep until the dialog is complete.\nReturns nil, "
         "since by the time execution completes, the id will be invalid anyway.\nOptional 3rd parameter is the name "
         "of the start branch."},
        {"DialogContinue", "bool DialogContinue(instID,dialogName)",
         "Continue the dialog with the given id, running dialog dialogName.\nOptional 3rd parameter is the name of "
         "the start branch.\nReturns a bool denoting success."},
        {"DialogContinueAndWait", "nil DialogContinueAndWait(instID,dialogName)",
         "Continue the dialog with the given id, running dialog dialogName.\nOptional 3rd parameter is the name of "
         "the start branch.\nSleeps until the dialog is complete.\nReturns nil, since by the time execution "
         "completes, the id will be invalid anyway"},
        {"DialogStop", "bool DialogStop(instID)", "Terminates the dialog with the given id."},
        {"DialogStopAll", "nil DialogStopAll()", "Terminates all running dialogs."},
        {"DialogExists", "bool DialogExists(resource,dialogName)",
         "Returns a bool indicating whether a dialog or solo item exists with the given\nname in the dialog "
         "resource.  Optional 3rd parameter is a boolean value that\nindicates whether or not to check solo item "
         "visibility -- the default is false.\n"},
        {"DialogSetBranch", "nil DialogSetBranch(instID,dialogName,dialogBranch)",
         "Set the given dialog name to begin at the given branch name.  If instID is nil,\nuse the currently active "
         "dialog resource instance, if any."},
        {"DialogUISetNewChoiceCallback", "nil DialogUISetNewChoiceCallback(callback)",
         "Sets the name of the lua function to call when a new dialog choice is available.\nThe lua function must "
         "have the following prototype:\n\tfunction( dialogInstanceID )"},
        {"DialogUISetDlgBeginCallback", "nil DialogUISetDlgBeginCallback(callback)",
         "Sets the name of the lua function to call when a dialog begins.\nThe lua function must have the "
         "following prototype:\n\tfunction( dialogInstanceID )"},
        {"DialogUISetDlgEndCallback", "nil DialogUISetDlgEndCallback(callback)",
         "Sets the name of the lua function to call when a dialog ends.\nThe lua function must have the following "
         "prototype:\n\tfunction( dialogInstanceID )"},
        {"DialogUISetDlgTestCallback", "nil DialogUISetDlgTestCallback(callback)",
         "Sets the name of the lua function to call when the dialog test button is pressed.\nThe lua function must "
         "have the following prototype:\n\tfunction( dialogResourceName, dialogName )"},
        {"DialogSelectChoice", "bool DialogSelectChoice(instanceID,choiceIndex)",
         "Selects the dialog choice with the given index for the instance with instanceID"},
        {"DialogGetNumChoices", "int DialogGetNumChoices(instanceID)",
         "Returns the number of dialog options available for the dialog instance with the given ID,\nor -1 if "
         "instance not found."},
        {"DialogGetChoiceDispText", "string DialogGetChoiceDispText(instanceID,choiceIndex)",
         "Returns the display text for the dialog option at (1-indexed) choiceIndex for the\ndialog instance with "
         "instanceID, or an empty string if instance not found."},
        {"DialogGetChoiceFirstLine", "string DialogGetChoiceFirstLine(instanceID,choiceIndex)",
         "Returns the first line of text for the dialog option at (1-indexed) choiceIndex for\nthe dialog instance "
         "with instanceID, or the empty string if instance not found."},
        {"DialogIsRunning", "bool DialogIsRunning(instID)", "Is the dialog instance with the given ID running?"},
        {"DialogGetPlaybackController", "pbc DialogGetPlaybackController(instID)",
         "Get the playback controller, if any, for the dialog the given ID."},
        {"DialogGetInstanceActiveDlgName", "string DialogGetInstanceActiveDlgName(instID)",
         "returns the name of the active dialog within the instance"},
        {"DialogIsSoloItemRunning", "bool DialogIsSoloItemRunning(instID)",
         "whether the instance with the given id is currently executing a solo item"},
        {"DialogIsSoloItemCutscene", "bool DialogIsSoloItemCutscene(instID)",
         "whether the solo item instance with the given id is a cutscene"},
        {"DialogGetSoloItemChore", "chore DialogGetSoloItemChore(instID)", "returns the chore for the item"},
        {"DialogGetText", "string DialogGetText(resource,textName)",
         "Retrieve the text resource with the given name from a dialog resource."},
        {"DialogClearRuntimeState", "nil DialogClearRuntimeState()", "clears all dialog runtime state"},
        {"DialogAdvanceCurrentLine", "nil DialogAdvanceCurrentLine()",
         "advances dialog playback to the end of the current line\noptional 1st parameter is instance id to apply "
         "the advance to.\nOthewise all active instances are advanced."},
        {"DialogSanityCheck", "nil DialogSanityCheck()", "Checks dialog resources for non-unique ids"},
        {"DialogSetChoreAgentRemap", "nil DialogSetChoreAgentRemap()",
         "Sets the remapping for agent names associated with chores initiated by the dialog system.\nEach set of "
         "parameters specifies the current agent name, followed by the new agent name."},
        {"DialogSetBCItemExecuteBehavior", "nil DialogSetBCItemExecuteBehavior()",
         "Sets a flag in the Dialog system that triggers dialog item execution behavior\nfrom an earlier version of "
         "the system for backwards compatibility"},
        {"DialogSetBCEnterItemBehavior", "nil DialogSetBCEnterItemBehavior()",
         "Sets a flag in the Dialog system that triggers dialog enter item behavior\nfrom an earlier version of the "
         "system for backwards compatibility"},
        {"DialogSetBGChoreBehaviorVersion2", "nil DialogSetBGChoreBehaviorVersion2()",
         "Sets flag in dialog system that triggers version 2 of the background chore behavior.\nThis is marked by "
         "the existence of a stack of priorities for each playing bg chore and\nThe ability to ajust priorities on "
         "the fly as needed"},
    });
    // The list is walked from its head and each entry's own position is collected. The result must
    // be exactly 1 to 30 in rising order, which catches a gap, a duplicate or an entry linked in
    // the wrong place, even if the texts themselves agree.
    std::vector<int> positions;
    for (LuaFunctionRegObject* r = LuaDialogFunctions.mpHead; r; r = LuaFunctionList::Next(r))
        positions.push_back(r->GetPosition());
    std::vector<int> expected(30);
    for (int i = 0; i < 30; ++i) expected[i] = i + 1;
    EXPECT_EQ(positions, expected);
}

TEST_F(DialogScriptTest, TheRunningFunctionsAnswerInTurn) {
    // The cases share one state and depend on their order. The two failed runs answer -1 and use
    // up no id, so the next two get 1 and 2. An id of 1.9 is cut to 1 and the text '2' is read as
    // 2. Run 1 plays a solo item and so refuses to continue into "talk"; its first stop answers
    // true and the second false, while run 2 lives on until DialogStopAll.
    struct Case {
        const char* expression;
        const char* result;
    } const cases[] = {
        {"DialogExists('talk.dlg', 'TALK')", "true"},
        {"DialogExists('talk', 'aside', true)", "true"},
        {"DialogExists('talk.dlg', 'hidden')", "true"},
        {"DialogExists('talk.dlg', 'hidden', true)", "false"},
        {"DialogExists('talk.dlg', 'hidden', nil)", "true"},
        {"DialogExists('talk.dlg', 'nobody')", "false"},
        {"DialogExists('missing.dlg', 'talk')", "false"},
        {"DialogExists('talk.dlg', {})", "false"},
        {"DialogRun('talk.dlg', 'nobody')", "-1"},
        {"DialogRun('missing.dlg', 'aside')", "-1"},
        {"DialogRun('talk', 'ASIDE')", "1"},
        {"DialogRun('talk.dlg', 'aside')", "2"},
        {"DialogIsRunning(1.9)", "true"},
        {"DialogIsRunning('2')", "true"},
        {"DialogIsRunning(3)", "false"},
        {"DialogIsRunning({})", "false"},
        {"DialogContinue(1, 'talk')", "false"},
        {"DialogStop(1)", "true"},
        {"DialogStop(1)", "false"},
        {"DialogStop('x')", "false"},
        {"DialogIsRunning(1)", "false"},
        {"DialogIsRunning(2)", "true"},
        {"DialogStopAll()", "-"},
        {"DialogIsRunning(2)", "false"},
        {"DialogSanityCheck()", "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    // Values of the wrong kind read as 0 or "" (a table or a text of no number for an id,
    // a table for a name, are reported); a name the file lacks is the script's mistake.
    const std::vector<Report> errors = On("ScriptError");
    // The reports come in the order of the table. Since the first is the one about the table
    // argument, the earlier DialogExists cases with an absent name or an absent file reported
    // nothing on this channel: asking whether something exists is no mistake, running it is.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].text.find("DialogExists: argument 2 is a table; a text is taken"), std::string::npos)
        << errors[0].text;
    EXPECT_NE(errors[1].text.find("Cannot run \"nobody\" of \"talk.dlg\": it is no dialog and no solo item"),
              std::string::npos)
        << errors[1].text;
}

// A run that meets a mistake of the game's maker or its script (a name or a
// link naming nothing, no start branch) says so on "ScriptError", which a
// headless run shows by default and ends with exit code 1, after the script
// and line of the call that started (or continued, or set) the run. Each
// script asks twice: the mistake is reported once per dialog file.
TEST_F(DialogScriptTest, ARunsMistakeIsReportedOnceWithTheScriptAndLineThatAskedForIt) {
    // The enter item's exchange links to "colours" while the added branch is named "colors", so
    // the link leads nowhere. Being on an enter item, it is met as soon as the start branch is
    // entered, with no choice to make first.
    DialogDialog* linked = Dialog("linked");
    DialogBranch* start = linked->GetStartBranch();
    AddExchange(start->AddEnterItem(), {})->mBranchLink = "colours";
    AddExchange(start->AddItem(), {NewLine("Pick me")});
    linked->AddBranch()->mName = "colors";
    // The dialog still has its start branch, but under the name "begin". A run that names no
    // branch looks for "start", so it finds nothing to start in.
    DialogDialog* begin = WaitingDialog("begin", false);
    begin->GetStartBranch()->mName = "begin";
    // The name "twice" is given to a dialog and to a solo item alike, so the name alone does not
    // say which one to run, and the run is refused.
    AddExchange(Dialog("twice")->GetStartBranch()->AddItem(), {NewLine("Both")});
    AddExchange(Solo("twice"), {NewLine("Both")});
    // These dialogs were added after SetUp had given out ids, so ids are given again; otherwise
    // the first run would report the new elements.
    mDialogs->AssignUIDs();

    struct Case {
        const char* setup; // line 2 of the script; `id` is its run
        const char* call;  // line 3, made twice
        const char* reported;
    } const cases[] = {
        {"", "DialogRun('talk.dlg', 'tlak')", "Cannot run \"tlak\" of \"talk.dlg\": it is no dialog and no solo item"},
        {"", "DialogRun('talk.dlg', 'twice')",
         "Cannot run \"twice\" of \"talk.dlg\": it is both a dialog and a solo item"},
        {"", "DialogRunAndWait('talk.dlg', 'linked')",
         "Dialog \"linked\" of \"talk.dlg\" has no branch \"colours\", which an item of its branch \"START\" links to"},
        {"", "DialogRun('talk.dlg', 'talk', 'elsewhere')",
         "Dialog \"talk\" of \"talk.dlg\" has no branch \"elsewhere\" to start in"},
        {"", "DialogRun('talk.dlg', 'begin')", "Dialog \"begin\" of \"talk.dlg\" has no branch \"start\" to start in"},
        {"id = DialogRun('talk.dlg', 'talk')", "DialogContinue(id, 'nothing')",
         "Error, unable to find dialog \"nothing\" in \"talk.dlg\""},
        {"id = DialogRun('talk.dlg', 'talk')", "DialogSetBranch(id, 'talk', 'nowhere')",
         "SetActiveBranch could not find branch \"nowhere\" in dialog \"talk\" of \"talk.dlg\""},
        {"id = DialogRun('talk.dlg', 'aside')", "DialogContinue(id, 'talk')",
         "Cannot continue into dialog \"talk\": the run plays a solo item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Reports().clear();
        // The file remembers which mistakes it has reported. Emptying that memory along with the
        // reports lets each case start fresh, so the single report counted below belongs to this
        // case and its second call is what gets silenced.
        mDialogs->mReportedMistakes.clear();
        ASSERT_EQ(ScriptFixture::Run(std::string("ThreadStart(function()\n") + c.setup + " Yield() Yield()\n" +
                      "for i = 1, 2 do " + c.call + " Yield() Yield() end\nend)"),
                  "");
        Frames(12);
        const std::vector<Report> errors = On("ScriptError");
        // The failure text is built only when the count is not one, so a list that is not empty
        // then has at least two entries and errors[1] exists.
        ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[1].text);
        EXPECT_EQ(errors[0].text, std::string("test:3: ") + c.reported);
        // Some cases leave a run waiting at its choices. Stopping all runs, passing a frame to
        // destroy them and emptying the log keep them out of the next case.
        Manager().StopAll();
        DialogFrame();
        Calls();
    }
}

TEST_F(DialogScriptTest, AWrongCountIsReportedAndChangesNothing) {
    // This run and the key set below are witnesses. DialogStop(1, 2) or DialogStopAll(1), if
    // carried out despite the wrong count, would end the run, and DialogClearRuntimeState(1) would
    // remove the key.
    const int id = Run("aside");
    Runtime().SetKeyValue(String("kept"), 1, true);
    // A nil that is written out counts as an argument, so DialogSetBGChoreBehaviorVersion2(nil) is
    // one too many. DialogGetPlaybackController, DialogAdvanceCurrentLine and
    // DialogSetChoreAgentRemap are absent because they take varying counts, as their own tests
    // show.
    const char* const calls[] = {
        "DialogStop(1, 2)",
        "DialogStop()",
        "DialogIsRunning()",
        "DialogStopAll(1)",
        "DialogSetBranch(1, 'talk')",
        "DialogClearRuntimeState(1)",
        "DialogSanityCheck(true)",
        "DialogSetBCItemExecuteBehavior(1)",
        "DialogSetBCEnterItemBehavior('x')",
        "DialogSetBGChoreBehaviorVersion2(nil)",
        "DialogUISetNewChoiceCallback()",
        "DialogUISetDlgBeginCallback('a', 'b')",
        "DialogUISetDlgEndCallback()",
        "DialogUISetDlgTestCallback()",
        "DialogSelectChoice(1)",
        "DialogGetNumChoices()",
        "DialogGetChoiceDispText(1)",
        "DialogGetChoiceFirstLine(1, 1, 1)",
        "DialogGetInstanceActiveDlgName()",
        "DialogIsSoloItemRunning(1, 2)",
        "DialogIsSoloItemCutscene()",
        "DialogGetSoloItemChore()",
        "DialogGetText('talk.dlg')",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        const std::string name(call, std::string(call).find('('));
        // As the last argument of select, the call passes on all its results, so "0" means it
        // returned no value at all. That holds even for functions such as DialogStop that
        // otherwise return a bool: a wrong count gives nothing, not false.
        EXPECT_EQ(Eval(std::string("select('#', ") + call + ")"), "0");
        ASSERT_EQ(On("ScriptError").size(), 1u);
        // The report must name the function that was misused, taken here from the call's text up
        // to its bracket. Clearing the reports afterwards keeps the count of one true for the next
        // call.
        EXPECT_NE(On("ScriptError")[0].text.find(name), std::string::npos) << On("ScriptError")[0].text;
        Reports().clear();
    }
    EXPECT_NE(Manager().FindInstance(id), nullptr);
    EXPECT_TRUE(Runtime().ExistKey(String("kept"), false));
    for (uint32_t bit : {DialogManager::eBCEnterItemBehavior, DialogManager::eBCItemExecuteBehavior,
                         DialogManager::eBGChoreBehaviorVersion2})
        EXPECT_FALSE(Manager().HasBehaviorFlag(bit));
    EXPECT_EQ(DialogUI::Get().GetDlgBeginCallback(), "DlgBegin");
    EXPECT_EQ(DialogUI::Get().GetDlgEndCallback(), "DlgEnd");
}

TEST_F(DialogScriptTest, StopAllEndsEveryRunBegunOrNot) {
    const int talk = RunWaited("talk");
    const int aside = RunWaited("aside");
    // This frame begins the first two runs. The third is started after it and no frame follows
    // before the stop, so the stop meets two active runs and one pending.
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,begin 2");
    const int pending = RunWaited("aside");
    EXPECT_EQ(Eval("DialogStopAll()"), "-");
    EXPECT_EQ(Calls(), "woke,woke,woke") << "the active runs ended at once, and so did the pending one";
    for (int id : {talk, aside, pending}) EXPECT_EQ(Eval("DialogIsRunning(" + std::to_string(id) + ")"), "false");
    DialogFrame();
    // Asking for the text at position 0 makes this a test of how the log starts. It fixes the
    // order of the first two ends and leaves open what follows them.
    EXPECT_EQ(Calls().rfind("end 1,end 2", 0), 0u) << "both destroyed in the next update";
    EXPECT_EQ(Manager().GetActiveCount(), 0);
}

// The counter lives outside the fixture because the end callback registered here is a plain
// function without access to a test's members. Each test sets it to 0 before adding the callback.
int gEnds = 0;
void CountEnd(int) { ++gEnds; }

// A run stopped before it began (a dialog staged, a solo item pending) ends as one
// that had begun does: whoever waits for it, by DialogRunAndWait or on its id, wakes
// inside the stop, once, and what the woken script asks then (another run, another
// stop of every run) is carried out after the stop.
TEST_F(DialogScriptTest, AStoppedRunWakesItsWaitersOnceWhetherOrNotItHadBegun) {
    struct Where {
        const char* name;  // what runs
        bool begun;        // a frame passes before the stop
    };
    // The four loops give 4 x 2 x 2 x 3 = 48 combinations: what runs and whether it began, how it
    // is stopped, how it is waited for, and what the woken script does next.
    for (const Where& where : {Where{"talk", false}, Where{"aside", false}, Where{"talk", true}, Where{"aside", true}})
        for (const char* stop : {"DialogStopAll()", "DialogStop(1)"})
            for (bool runAndWait : {true, false})
                for (const char* then : {"", "DialogStopAll()", "Log(DialogRun('talk.dlg', 'talk'))"}) {
                    SCOPED_TRACE(std::string(where.name) + (where.begun ? " begun, " : " not begun, ") + stop +
                                 (runAndWait ? ", DialogRunAndWait, then " : ", a wait on the id, then ") + then);
                    // Each combination starts with no runs and with 1 as the next id. The stop
                    // call "DialogStop(1)", the lookups of run 1 and the expected log "woke,2"
                    // have these numbers written in, so they hold only after this reset.
                    Manager().ClearAll();
                    Manager().SetNextID(1);
                    const std::string after = std::string("Log('woke') ") + then;
                    if (runAndWait) {
                        Thread(std::string("DialogRunAndWait('talk.dlg', '") + where.name + "') " + after);
                    } else {
                        ASSERT_EQ(Run(where.name), 1);
                        // The thread yields first so that it is still alive when the wait is
                        // attached to it from outside. It is kept in the global "w" just to be
                        // fetched again, and the pop below leaves the Lua stack as it was found.
                        ScriptManager::DoString(String(("w = ThreadStart(function() Yield() " + after + " end)").c_str()));
                        lua_getglobal(L, "w");
                        WaitOn(ScriptManager::ToScriptObject(L, -1), 1);
                        lua_pop(L, 1);
                    }
                    ASSERT_NE(Manager().FindInstance(1), nullptr);
                    if (where.begun) DialogFrame();
                    // Throws away the "begin 1" of a run that has begun, so that the log read
                    // after the stop holds only what the stop itself caused.
                    Calls();
                    gEnds = 0;
                    Manager().FindInstance(1)->GetEndCallbacks().Add(Function<int>::Create(&CountEnd));
                    const bool ranAnother = std::string(then).find("DialogRun") != std::string::npos;
                    EXPECT_EQ(Eval(stop), std::string(stop) == "DialogStop(1)" ? "true" : "-");
                    // No frame has passed since the stop, so whatever is in the log was written
                    // during the call. When the woken script starts another run, that run gets id
                    // 2 and the script logs it there and then.
                    EXPECT_EQ(Calls(), ranAnother ? "woke,2" : "woke") << "woken inside the stop";
                    EXPECT_EQ(gEnds, 1);
                    EXPECT_EQ(Eval("DialogIsRunning(1)"), "false");
                    std::string later;
                    // Ten further frames would show a late effect: a second wake, or run 1
                    // beginning after all. The new run, if there is one, must begin in this time,
                    // which shows that the stop did not take it along.
                    for (const std::string& frame : Frames(10)) later += frame + ";";
                    EXPECT_EQ(later.find("woke"), std::string::npos) << later;
                    EXPECT_EQ(later.find("begin 1"), std::string::npos) << later;
                    EXPECT_EQ(later.find("begin 2") != std::string::npos, ranAnother) << later;
                    EXPECT_EQ(gEnds, 1);
                    EXPECT_EQ(Manager().FindInstance(1), nullptr);
                    // The follow-up run is of "talk", which waits at its choice, so it is still
                    // active after the ten frames and the count is 1. Without a follow-up it is 0.
                    EXPECT_EQ(Manager().GetActiveCount(), ranAnother ? 1 : 0);
                }
}

// DialogStop ends a started run at once, and once: it no longer runs, a
// second stop finds nothing, and the end callbacks run a single time.

TEST_F(DialogScriptTest, AStartedRunStoppedEndsAtOnceAndOnlyOnce) {
    const int id = RunWaited("talk");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1");
    gEnds = 0;
    // The callback is added after the waiter is in place, so the run has both to serve. The later
    // stops would raise the counter to 2 or log a second "woke" if they ended the run again.
    Manager().FindInstance(id)->GetEndCallbacks().Add(Function<int>::Create(&CountEnd));
    EXPECT_EQ(Eval("DialogStop(1)"), "true");
    EXPECT_EQ(Eval("DialogIsRunning(1)"), "false");
    EXPECT_EQ(Eval("DialogStop(1)"), "false");
    EXPECT_EQ(Eval("DialogStopAll()"), "-");
    EXPECT_EQ(Calls(), "woke");
    EXPECT_EQ(gEnds, 1);
    DialogFrame();
    // The ending comes in two steps. The stop wakes the waiter and calls the run's own end
    // callbacks at once, and from then on the run counts as not running; the named Lua end
    // callback logs "end 1" only in the next update.
    EXPECT_EQ(Calls().rfind("end 1", 0), 0u) << "destroyed in the next update";
    EXPECT_EQ(gEnds, 1);
    EXPECT_EQ(Eval("DialogStop(1)"), "false");
}

// A dialog staged and replaced by a new run ends at once, and its end wakes the
// script waiting for it inside that call: what the woken script asks of the run
// being ended (a stop of it or of every run, a run of its own) is carried out,
// the end callbacks run once, and the run that stands begins at the next update.
TEST_F(DialogScriptTest, AScriptWokenByTheEndOfAReplacedRunMayStopItOrRunAnother) {
    struct Case {
        const char* woken;     // what the script does once woken
        const char* replaced;  // what the replacing DialogRun returned
        const char* begun;     // the run that begins in the next update
    };
    for (const Case& c : {Case{"DialogStopAll()", "2", "begin 2"}, Case{"DialogStop(1)", "2", "begin 2"},
                          Case{"Log(DialogRun('talk.dlg', 'talk'))", "-1", "begin 3"}}) {
        SCOPED_TRACE(c.woken);
        Manager().ClearAll();
        Manager().SetNextID(1);
        Calls();
        // No frame passes after this, so run 1 is still only staged when the next DialogRun
        // replaces it. The closing Log('on') shows that the woken script went on past its request
        // instead of being cut off there.
        Thread(std::string("DialogRunAndWait('talk.dlg', 'talk') Log('woke') ") + c.woken + " Log('on')");
        gEnds = 0;
        Manager().FindInstance(1)->GetEndCallbacks().Add(Function<int>::Create(&CountEnd));
        // The new run has already taken id 2 when run 1 ends and wakes the script. If that script
        // runs "talk" itself, it gets id 3 and takes the place of run 2, so the outer call answers
        // -1. The log then reads "woke,3,on,-1": the inner call finishes before the outer one
        // returns.
        Eval("Log(DialogRun('talk.dlg', 'talk'))");
        const bool ranAnother = std::string(c.replaced) == "-1";
        EXPECT_EQ(Calls(), std::string("woke,") + (ranAnother ? "3," : "") + "on," + c.replaced);
        EXPECT_EQ(gEnds, 1) << "the replaced run called back once";
        EXPECT_EQ(Manager().FindInstance(1), nullptr);
        DialogFrame();
        // Whichever run was left standing begins, and it alone. In the third case this is run 3,
        // the one asked for last, although the call that led to it returned -1.
        EXPECT_EQ(Calls(), c.begun);
        EXPECT_EQ(Manager().GetActiveCount(), 1);
    }
}

// Every run cleared (a new game) from inside a run's own end: what it plays goes
// at once, the record once its end is over, and its other waiters still wake.
void ClearFromEnd(int) {
    // The counter is raised before the clearing, so if ClearAll called this run's end callbacks
    // again, the test would see more than one.
    ++gEnds;
    DialogManager::Get().ClearAll();
}

TEST_F(DialogScriptTest, ARunClearedFromInsideItsOwnEndIsGoneOnceTheEndIsOver) {
    const int id = Run("talk");
    DialogFrame();
    gEnds = 0;
    Manager().FindInstance(id)->GetEndCallbacks().Add(Function<int>::Create(&ClearFromEnd));
    // The waiter is attached after the clearing callback, so the test covers a wait registered
    // behind it, which must still be honoured though the run is cleared on the way.
    WaitOn(Waiter(), id);
    Calls();
    EXPECT_EQ(Eval("DialogStop(" + std::to_string(id) + ")"), "true");
    EXPECT_EQ(gEnds, 1);
    EXPECT_EQ(Calls(), "woke");
    // The record is gone as soon as the stop returns. A run that is merely stopped is destroyed in
    // the next update and logs its "end" there; a cleared one logs nothing, which the empty log
    // after the next frame confirms.
    EXPECT_EQ(Manager().FindInstance(id), nullptr);
    EXPECT_EQ(Manager().GetActiveCount(), 0);
    DialogFrame();
    EXPECT_EQ(Calls(), "");
}

TEST_F(DialogScriptTest, TheRemapIsReplacedAsAWholeByPairsAndClearedByAnOddCount) {
    using Remap = std::vector<std::pair<std::string, std::string>>;
    // Arguments are taken in pairs of current name and new name. With a repeated current name the
    // later pair wins: 'A', 'B', 'A', 'C' leaves A to C. Numbers are read as texts, and a nil or a
    // table as a new name is read as "". An odd count keeps none of the pairs, not even the
    // complete ones.
    struct Case {
        const char* call;
        Remap remap;
    } const cases[] = {
        {"DialogSetChoreAgentRemap('A', 'B')", {{"A", "B"}}},
        {"DialogSetChoreAgentRemap('A', 'B', 'C')", {}},
        {"DialogSetChoreAgentRemap('A', 'B', nil)", {}},  // a nil given counts: an odd count
        {"DialogSetChoreAgentRemap('A', 'B', 'C', nil)", {{"A", "B"}, {"C", ""}}},
        {"DialogSetChoreAgentRemap('A', 'B', 'A', 'C')", {{"A", "C"}}},
        {"DialogSetChoreAgentRemap(1, 2, 'X', {})", {{"1", "2"}, {"X", ""}}},
        {"DialogSetChoreAgentRemap()", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // An entry that appears in no call is planted first. If it were still there afterwards,
        // the call would have added to the remap instead of replacing it, and a cleared remap
        // could not be told from one never touched.
        Map<String, String> earlier;
        earlier[String("Z")] = String("Y");
        Manager().SetChoreAgentRemap(earlier);
        EXPECT_EQ(Eval(std::string("select('#', ") + c.call + ")"), "0");
        Remap remap;
        for (const auto& [from, to] : Manager().GetChoreAgentRemap()) remap.emplace_back(from.c_str(), to.c_str());
        EXPECT_EQ(remap, c.remap);
    }
}

TEST_F(DialogScriptTest, TheBehaviourFlagsAreSetOneByOneAndNeverCleared) {
    struct Case {
        const char* call;
        uint32_t bit;
    } const cases[] = {
        {"DialogSetBCItemExecuteBehavior()", DialogManager::eBCItemExecuteBehavior},
        {"DialogSetBCEnterItemBehavior()", DialogManager::eBCEnterItemBehavior},
        {"DialogSetBCEnterItemBehavior()", DialogManager::eBCEnterItemBehavior},
        {"DialogSetBGChoreBehaviorVersion2()", DialogManager::eBGChoreBehaviorVersion2},
    };
    // The expected bits pile up over the cases, and all three flags are checked after each call,
    // so a call that sets a wrong flag or drops an earlier one fails. The enter item call is made
    // twice to show that a second call leaves the flag set rather than turning it over.
    uint32_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Eval(c.call), "-");
        expected |= c.bit;
        for (uint32_t bit : {DialogManager::eBCEnterItemBehavior, DialogManager::eBCItemExecuteBehavior,
                             DialogManager::eBGChoreBehaviorVersion2})
            EXPECT_EQ(Manager().HasBehaviorFlag(bit), (expected & bit) != 0) << bit;
    }
    // Clearing the run-time state, stopping and clearing every run leave them set.
    Eval("DialogClearRuntimeState()");
    Eval("DialogStopAll()");
    Manager().ClearAll();
    EXPECT_TRUE(Manager().HasBehaviorFlag(DialogManager::eBCItemExecuteBehavior));
    EXPECT_TRUE(Manager().HasBehaviorFlag(DialogManager::eBCEnterItemBehavior));
    EXPECT_TRUE(Manager().HasBehaviorFlag(DialogManager::eBGChoreBehaviorVersion2));
}

TEST_F(DialogScriptTest, ClearingTheRuntimeStateEmptiesTheRuntimeSet) {
    // The key is put there directly, not by a run, so the test shows that the whole set is emptied
    // and not only what dialogs have written.
    Runtime().SetKeyValue(String("123"), 4, true);
    EXPECT_EQ(Eval("DialogClearRuntimeState()"), "-");
    EXPECT_TRUE(Runtime().mKeyMap.empty());
}

TEST_F(DialogScriptTest, AdvancingTheCurrentLineReachesEveryActiveRunOrTheOneNamed) {
    // Two solo items of three voiced lines each, 5 s a line.
    for (const char* name : {"a", "b"}) {
        std::vector<int> lines;
        for (int i = 1; i <= 3; ++i) {
            // Taking 32 from a lower case ASCII letter gives the upper case one, so item "a"
            // speaks the lines A1, A2 and A3, and item "b" B1, B2 and B3. The log then tells which
            // run and which line has gone.
            lines.push_back(NewLine((std::string(1, char(name[0] - 32)) + std::to_string(i)).c_str()));
            Voice(lines.back(), 5.0f);
        }
        AddExchange(Solo(name), {lines[0], lines[1], lines[2]});
    }
    Run("a");
    Run("b");
    DialogFrame();
    Calls();
    // The cases follow one another on the same two runs. Id 7 names no run, so nothing moves. No
    // argument and -1 both mean all active runs: first A1 and B1 go, then A2 and B2. At last 2.5
    // is cut to 2, so only the second run moves and B3 goes while A3 stays.
    struct Case {
        const char* call;
        std::vector<std::string> gone;
    } const cases[] = {
        {"DialogAdvanceCurrentLine(7)", {}},
        {"DialogAdvanceCurrentLine()", {"gone A1", "gone B1"}},
        {"DialogAdvanceCurrentLine(-1)", {"gone A2", "gone B2"}},
        {"DialogAdvanceCurrentLine(2.5)", {"gone B3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Eval(std::string("select('#', ") + c.call + ")"), "0");
        std::vector<std::string> gone;
        // A few frames let the advanced lines leave the screen. They are short beside the 5 s of a
        // voiced line, so a line that goes in this time has gone because of the advance.
        for (int i = 0; i < 3; ++i) DialogFrame();
        const std::string logged = Calls();
        // Each "gone ..." entry is cut out up to the next comma. For the last entry there is no
        // comma, and the huge length that results is limited by substr to the rest of the text.
        // Stepping on by 5, the length of "gone ", avoids finding the same entry again.
        for (size_t at = 0; (at = logged.find("gone ", at)) != std::string::npos; at += 5)
            gone.push_back(logged.substr(at, logged.find(',', at) - at));
        // Sorted because the order in which two runs drop their lines is not what this test is
        // about.
        std::sort(gone.begin(), gone.end());
        EXPECT_EQ(gone, c.gone) << logged;
    }
}

// ---- choices, queries and callbacks ----

// The dialog "ask", waiting at its two choices: "yes", whose exchange shows its
// own display text and plays "wave.chore" (2 s), and "no", shown by the item's
// display text; texts carry director's comments and acting commands. The
// resource's text "title" is marked up too.
class DialogQueryTest : public DialogScriptTest {
protected:
    void SetUp() override {
        DialogScriptTest::SetUp();
        NewChore("wave.chore", 2.0f);
        DialogBranch* start = Dialog("ask")->GetStartBranch();
        DialogItem* yes = start->AddItem();
        yes->mEnterScript = "Log('yes')";
        DialogExchange* agreeing = AddExchange(yes, {NewLine("[calm] Yes, please {nod}")});
        // The text shown for the choice differs from the line spoken, so the tests can tell
        // DialogGetChoiceDispText, which gives "Say yes", from DialogGetChoiceFirstLine, which
        // gives "Yes, please".
        agreeing->mDispTextProxy.mLangID = NewLine("[aside] Say yes");
        agreeing->mhChore = Handle<Chore>(String("wave.chore"));
        DialogItem* no = start->AddItem();
        no->mEnterScript = "Log('no')";
        // Here the display text sits on the item and the exchange has none, which covers the
        // second place a choice's text can come from.
        no->mDispTextProxy.mLangID = NewLine("{shrug} Say no");
        AddExchange(no, {NewLine("No thanks")});
        DialogText* title = nullptr;
        // AddResText hands the new text out through its second argument, so "title" may be used
        // only after this line. The value it returns has to be pushed onto the file's list of
        // texts.
        mDialogs->mTexts.Push(mDialogs->AddResText(String("title"), &title));
        title->mLangResProxy.mLangID = NewLine("[loud] Title {bow}");
    }
    // The preferences are shared beyond one test, so stripping is switched back on here even for
    // tests that never changed it. Otherwise the markup kept by one test would show up in the
    // texts of the next.
    void TearDown() override {
        KeepMarkup(false);
        DialogScriptTest::TearDown();
    }
    // The preference says what to strip and the argument what to keep, so the value is turned
    // round: KeepMarkup(true) stores false.
    static void KeepMarkup(bool keep) {
        Of(sPrefs).SetKeyValue(String("Strip director's comments"), !keep, true);
    }
    struct Case {
        const char* expression;
        const char* result;
    };
    static void Expect(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    }
};

TEST_F(DialogQueryTest, TheChoicesAndTheRunAreReadAndTheLastChoiceSelected) {
    const int id = Run("ask");
    // The expressions below have id 1 written into them, so the test must stop here if the run got
    // another.
    ASSERT_EQ(id, 1);
    DialogFrame();
    Calls();
    // Choices count from 1, so with two of them 0 and 3 are just outside and give "" or false. An
    // unknown run gives -1 as the number of choices, which keeps it apart from a run that offers
    // none and answers 0. Ids and indexes are converted as elsewhere: 1.7 is read as 1 and '2' as
    // 2. No item is playing yet, so there is no controller or chore to give.
    Expect({
        {"DialogGetNumChoices(999)", "-1"},
        {"DialogGetNumChoices(1)", "2"},
        {"DialogGetChoiceDispText(1, 1)", "Say yes"},
        {"DialogGetChoiceDispText(1, 2)", "Say no"},
        {"DialogGetChoiceFirstLine(1, 1)", "Yes, please"},
        {"DialogGetChoiceFirstLine(1.7, '2')", "No thanks"},
        {"DialogGetChoiceDispText(1, 0)", ""},
        {"DialogGetChoiceDispText(1, 3)", ""},
        {"DialogGetChoiceFirstLine(9, 1)", ""},
        {"DialogGetInstanceActiveDlgName(1)", "ask"},
        {"DialogGetInstanceActiveDlgName(9)", ""},
        {"DialogIsSoloItemRunning(1)", "false"},
        {"DialogIsSoloItemCutscene(1)", "false"},
        {"tostring(DialogGetSoloItemChore(1))", "nil"},
        {"tostring(DialogGetPlaybackController())", "nil"},
        {"DialogGetText('talk.dlg', 'TITLE')", "Title"},
        {"DialogGetText('talk', 'title')", "Title"},
        {"DialogGetText('talk.dlg', 'none')", ""},
        {"DialogGetText('missing.dlg', 'title')", ""},
        {"DialogSelectChoice(1, 0)", "false"},
        {"DialogSelectChoice(1, 3)", "false"},
        {"DialogSelectChoice(9, 1)", "false"},
    });
    // A choice takes effect in the next update, so a frame has to pass before the empty log proves
    // that the refused selections left nothing behind.
    DialogFrame();
    EXPECT_EQ(Calls(), "") << "nothing selected";
    // With two choices, index 2 is the last valid one. The enter script of the second item logs
    // "no", which shows that the index was not shifted by one on the way.
    EXPECT_EQ(Eval("DialogSelectChoice(1, 2)"), "true");
    DialogFrame();
    EXPECT_EQ(Calls(), "no") << "the last choice";
}

TEST_F(DialogQueryTest, TextsKeepTheirMarkupOnlyWhenThePreferenceSaysSo) {
    Run("ask");
    DialogFrame();
    // The preference is changed while the run is already waiting at its choices. The texts read
    // next still follow it, so markup is removed when a text is asked for and not when the choices
    // are made.
    KeepMarkup(true);
    Expect({
        {"DialogGetChoiceDispText(1, 1)", "[aside] Say yes"},
        {"DialogGetChoiceDispText(1, 2)", "{shrug} Say no"},
        {"DialogGetChoiceFirstLine(1, 1)", "[calm] Yes, please {nod}"},
        {"DialogGetText('talk.dlg', 'title')", "[loud] Title {bow}"},
    });
    // With the key removed altogether the texts are stripped again, so stripping is what happens
    // when no preference is given.
    Of(sPrefs).RemoveKey(String("Strip director's comments"));
    PropertySet::UpdateAll();
    Expect({
        {"DialogGetChoiceDispText(1, 1)", "Say yes"},
        {"DialogGetText('talk.dlg', 'title')", "Title"},
    });
}

TEST_F(DialogQueryTest, ThePlaybackControllerIsTheCurrentItemsExchangeChoreByDefault) {
    Run("ask");
    DialogFrame();
    Calls();
    ASSERT_EQ(Eval("DialogSelectChoice(1, 1)"), "true");
    DialogFrame();
    ASSERT_EQ(Calls(), "yes");
    // The expected controller is taken from the current item on the C++ side, so the test compares
    // the object itself and not just a property such as its length.
    const PlaybackController* playing = Manager().GetCurrentInstance()->GetCurrentItemInstance()->GetExchangeController();
    ASSERT_NE(playing, nullptr);
    // All four calls must give the same object: the id passed has no influence, and even one that
    // names no run or an argument too many leads to the current item's controller.
    for (const char* call : {"DialogGetPlaybackController()", "DialogGetPlaybackController(1)",
                             "DialogGetPlaybackController(999)", "DialogGetPlaybackController(1, 3)"}) {
        SCOPED_TRACE(call);
        // Eval would turn the controller into a text, so it is stored in a Lua global and fetched
        // from the stack as an object. The global still holds it after the pop, which keeps the
        // pointer usable for the checks.
        ScriptManager::DoString(String((std::string("pushed = ") + call).c_str()));
        lua_getglobal(L, "pushed");
        const ScriptObject* object = ScriptManager::ToScriptObject(L, -1);
        lua_pop(L, 1);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->mpObject, playing);
    }
    EXPECT_EQ(Eval("ControllerGetLength(DialogGetPlaybackController())"), "2");
}

TEST_F(DialogQueryTest, ASoloItemRunsBeforeItBeginsButIsACutsceneOnlyOnceBegun) {
    mDialogs->FindSoloItem(String("aside"), false)->mbCutscene = true;
    DialogItem* show = Solo("show");
    show->mbCutscene = true;
    AddExchange(show, {NewLine("Look")})->mhChore = Handle<Chore>(String("wave.chore"));
    // Say logs its arguments on one line, separated by spaces. The brackets around select cut its
    // results to one value, and tostring lets booleans and nil be joined like texts.
    ScriptManager::DoString(String("function Say(...) local t = {} for i = 1, select('#', ...) do "
                                   "t[i] = tostring((select(i, ...))) end Log(table.concat(t, ' ')) end"));
    // The questions are asked in the same slice as DialogRun, before an update could begin the
    // item. The run already counts as a solo item, but whether it is a cutscene is known only from
    // an item that has begun, so the log is "true false 0".
    Thread("local id = DialogRun('talk.dlg', 'aside') "
           "Say(DialogIsSoloItemRunning(id), DialogIsSoloItemCutscene(id), DialogGetNumChoices(id))");
    EXPECT_EQ(Calls(), "true false 0");
    DialogFrame();
    Calls();
    const int show_id = Run("show");
    DialogFrame();
    Calls();
    // The same run answers differently once begun: it is now a cutscene. Its exchange has no
    // chore, hence nil, and a solo item has no active dialog, hence the empty name. The item
    // "show" is the counterpart with a chore, whose length of 2 is read below.
    Expect({
        {"DialogIsSoloItemRunning(1)", "true"},
        {"DialogIsSoloItemCutscene(1)", "true"},
        {"DialogGetNumChoices(1)", "0"},
        {"tostring(DialogGetSoloItemChore(1))", "nil"},
        {"DialogGetInstanceActiveDlgName(1)", ""},
    });
    EXPECT_EQ(Eval("ChoreGetLength(DialogGetSoloItemChore(" + std::to_string(show_id) + "))"), "2");
    // An item without exchanges has no current exchange to take a chore from.
    Solo("bare")->mbCutscene = true;
    const std::string bare = std::to_string(Run("bare"));
    DialogFrame();
    DialogInstance* running = Manager().FindInstance(std::stoi(bare));
    // The nil expected below must come from an item that lacks exchanges, so the test first makes
    // sure that the run exists and its item has begun. A missing run could not show that.
    ASSERT_TRUE(running && running->GetSoloItemInstance());
    EXPECT_EQ(Eval("DialogIsSoloItemCutscene(" + bare + ")"), "true");
    EXPECT_EQ(Eval("tostring(DialogGetSoloItemChore(" + bare + "))"), "nil");
}

TEST_F(DialogQueryTest, ACallbackSetterReplacesTheNameAndAnEmptyNameSwitchesItOff) {
    using Getter = const String& (DialogUI::*)() const;
    struct Case {
        const char* setter;
        Getter getter;
    } const cases[] = {
        {"DialogUISetNewChoiceCallback", &DialogUI::GetNewChoiceCallback},
        {"DialogUISetDlgBeginCallback", &DialogUI::GetDlgBeginCallback},
        {"DialogUISetDlgEndCallback", &DialogUI::GetDlgEndCallback},
        {"DialogUISetDlgTestCallback", &DialogUI::GetDlgTestCallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        // The names are set one after the other, so "Second" has to replace "First" and the empty
        // name has to replace "Second" instead of being ignored.
        for (const char* name : {"First", "Second", ""}) {
            EXPECT_EQ(Eval(std::string("select('#', ") + c.setter + "('" + name + "'))"), "0");
            EXPECT_EQ((DialogUI::Get().*c.getter)(), String(name));
        }
    }
    // With the end callback off, a run's end calls nothing.
    Eval("DialogUISetDlgBeginCallback('DlgBegin')");
    EXPECT_EQ(RunOut(Run("aside")), "begin 1,say Hm @1,gone Hm");
}

// ---- running and continuing from scripts ----

TEST_F(DialogScriptTest, ADialogRunFromAThreadIsRunningButStagedUntilTheNextUpdate) {
    ScriptManager::DoString(String("function Say(...) local t = {} for i = 1, select('#', ...) do "
                                   "t[i] = tostring((select(i, ...))) end Log(table.concat(t, ' ')) end"));
    // In its first slice the thread sees run 1 as running although its dialog is only staged, and
    // a continue of it is refused. The first frame begins the run, and the second takes the thread
    // past its second Yield, when "talk" is the active dialog. Its name is matched without regard
    // to case, and id 2 names no run.
    Thread("local id = DialogRun('talk.dlg', 'talk') "
           "Say(id, DialogIsRunning(id), DialogContinue(id, 'talk')) Yield() Yield() "
           "Say(DialogContinue(id, 'TALK'), DialogContinue(id + 1, 'talk'))");
    EXPECT_EQ(Calls(), "1 true false");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1");
    Reports().clear();
    DialogFrame();
    EXPECT_EQ(Calls(), "true false") << "continuing into the active dialog answers true";
    EXPECT_EQ(ReportsOf("already the active dialog"), 1u);
    EXPECT_EQ(Manager().GetStagedID(), -1) << "and changes nothing";
    EXPECT_EQ(Manager().GetCurrentInstanceID(), 1);
}

TEST_F(DialogScriptTest, SetBranchFindsTheInstanceByIdOrTheCurrentOneAndDoesNothingWithoutOne) {
    EXPECT_EQ(Eval("select('#', DialogSetBranch(nil, 'talk', 'start'))"), "0");
    EXPECT_EQ(ReportsOf("SetActiveBranch"), 0u) << "no current instance: nothing asked";
    const int id = Run("talk");
    DialogFrame();
    // The report about the unknown dialog serves as a probe: it appears only if the call reached a
    // run. Passing nil reaches the current run and 1 reaches the same one by id, so both report
    // once. Id 9 reaches none and stays silent, as does a call whose dialog exists.
    struct Case {
        const char* call;
        size_t reports;
    } const cases[] = {
        {"DialogSetBranch(nil, 'nowhere', 'start')", 1},
        {"DialogSetBranch(1, 'nowhere', 'start')", 1},
        {"DialogSetBranch(9, 'nowhere', 'start')", 0},
        {"DialogSetBranch(nil, 'talk', 'start')", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Reports().clear();
        Eval(c.call);
        EXPECT_EQ(ReportsOf("SetActiveBranch could not find dialog \"nowhere\""), c.reports);
    }
    EXPECT_EQ(Manager().GetStagedID(), -1) << "nothing starts";
    EXPECT_NE(Manager().FindInstance(id), nullptr);
}

// Waits for dialog instances: SetBranch keeps the branch in the dialog's instance.
TEST_F(DialogScriptTest, ABranchSetForAnotherDialogIsEnteredAtTheNextContinue) {
    // Both branches of "other" log when they are entered, so the log tells which one the continue
    // picked: "other start" would mean that the branch set beforehand was forgotten.
    DialogBranch* second = WaitingDialog("other")->AddBranch();
    second->mName = "second";
    second->mEnterScript = "Log('other second')";
    AddExchange(second->AddItem(), {NewLine("Or me")});
    WaitingDialog("first");
    const int id = Run("first");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,first start");
    Eval("DialogSetBranch(nil, 'other', 'second')");
    DialogFrame();
    EXPECT_EQ(Calls(), "") << "nothing is entered before the continue";
    // The continue names no start branch, so the one set earlier decides. The run keeps its id,
    // and the begin callback is called once more for the new dialog, which is why "begin 1"
    // appears a second time.
    EXPECT_EQ(Eval("DialogContinue(" + std::to_string(id) + ", 'other')"), "true");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,other second");
}

// Waits for dialog instances: a continue re-enters a dialog's own top branch.
TEST_F(DialogScriptTest, ContinuingBackIntoADialogReentersItsTopBranchAndIgnoresTheNewStartBranch) {
    DialogBranch* elsewhere = WaitingDialog("A")->AddBranch();
    // The branch would log "A elsewhere" if it were entered. Its absence from the last log shows
    // that the branch name given with the second continue into "A" has no effect there.
    elsewhere->mName = "elsewhere";
    elsewhere->mEnterScript = "Log('A elsewhere')";
    WaitingDialog("B");
    ScriptManager::DoString(String("function Choose(id) Log('choices ' .. id) end"));
    // With this callback a dialog announces its choices in the log. That makes the silent return
    // to the start branch visible: no enter script runs, yet the choices are offered again.
    DialogUI::Get().SetNewChoiceCallback(String("Choose"));
    const int id = Run("A");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,A start,choices 1");
    EXPECT_EQ(Eval("DialogContinue(" + std::to_string(id) + ", 'B')"), "true");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,B start,choices 1");
    EXPECT_EQ(Eval("DialogContinue(" + std::to_string(id) + ", 'A', 'elsewhere')"), "true");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,choices 1") << "A's start branch again, its enter script not run twice";
}

// ---- waits ----

TEST_F(DialogScriptTest, RunAndWaitOnASoloItemResumesInTheFrameOfItsEndBeforeItsEndCallback) {
    Thread("Log('run') DialogRunAndWait('talk.dlg', 'aside') Log('woke')");
    EXPECT_EQ(Calls(), "run");
    // Each element holds the log of one frame. The frames are more than the short item needs, and
    // the check that "woke" was found catches the case where it did not end in time.
    const std::vector<std::string> frames = Frames(80);
    const size_t woke = FrameOf(frames, "woke");
    ASSERT_LT(woke, frames.size());
    // Comparing the text of a whole frame proves two things together: the wake and the end
    // callback share a frame, and the waiting script comes first.
    EXPECT_EQ(frames[woke], "woke,end 1");
    EXPECT_EQ(Manager().FindInstance(1), nullptr);
}

// Waits for dialog instances: a dialog that ends by itself (its start branch
// plays its enter item and, offering no choice, ends the dialog). The waiter goes on
// once the run has gone (holding its dialog no more), before the end callback.
TEST_F(DialogScriptTest, RunAndWaitOnADialogResumesInTheFrameOfItsEndOnceTheRunHasGone) {
    AddExchange(Dialog("ends")->GetStartBranch()->AddEnterItem(), {NewLine("Hello")}, "enter");
    Thread("DialogRunAndWait('talk.dlg', 'ends') Log('woke')");
    const std::vector<std::string> frames = Frames(80);
    std::string joined;
    // Empty frames are left out, so this check fixes the order of events over the whole run
    // without depending on how many frames a line stays up.
    for (const std::string& frame : frames)
        if (!frame.empty()) joined += (joined.empty() ? "" : ",") + frame;
    EXPECT_EQ(joined, "begin 1,enter,say Hello @1,gone Hello,woke,end 1");
    const size_t woke = FrameOf(frames, "woke");
    ASSERT_LT(woke, frames.size());
    // The text is cut from "woke" on because "gone Hello" may stand before it in the same frame.
    // What matters is that "end 1" follows within that frame.
    EXPECT_EQ(frames[woke].substr(frames[woke].find("woke")), "woke,end 1") << "one frame";
}

TEST_F(DialogScriptTest, RunAndWaitOnANameOfNothingResumesInTheNextFrame) {
    // The script still gives up its slice although there is nothing to wait for. "b" is missing
    // from the first log and comes with the next frame, so the wait neither returns at once nor
    // sleeps for good.
    Thread("Log('a') DialogRunAndWait('talk.dlg', 'nobody') Log('b')");
    EXPECT_EQ(Calls(), "a");
    DialogFrame();
    EXPECT_EQ(Calls(), "b");
}

TEST_F(DialogScriptTest, OutsideAScriptThreadTheWaitsRunOrContinueAndReturnNothing) {
    // The function is called straight from the main script, where there is no thread to put to
    // sleep. Both calls do their work and return no value, and the two zeros in the log show that
    // the script was not held up between them.
    ScriptManager::DoString(String("function Outside() Log(select('#', DialogRunAndWait('talk.dlg', 'talk'))) "
                                   "Log(select('#', DialogContinueAndWait(1, 'talk'))) end"));
    EXPECT_EQ(ScriptFixture::Run("Outside()"), "");
    EXPECT_EQ(Calls(), "0,0");
    EXPECT_EQ(Manager().GetStagedID(), 1);
    DialogFrame();
    // The second round meets run 1 after it has begun, whereas in the first it was only staged.
    // The waits return without a value in both situations.
    EXPECT_EQ(ScriptFixture::Run("Outside()"), "");
    EXPECT_EQ(Calls(), "begin 1,0,0");
}

// Where the thread cannot yield (under pcall) the wait is said and runs nothing; the
// pcall returns normally and the thread runs on awake.
TEST_F(DialogScriptTest, AWaitThatCannotYieldLeavesTheThreadAwake) {
    // The doubled brackets keep only the first result of pcall. It is "true" because the refused
    // wait is reported and raises no Lua error, so a script cannot notice it through pcall's
    // result.
    Thread("Log(tostring((pcall(DialogRunAndWait, 'talk.dlg', 'aside')))) Yield() Log('next')");
    EXPECT_EQ(Calls(), "true");
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_NE(On("ScriptError")[0].text.find("DialogRunAndWait: cannot wait inside pcall, which a script thread "
                                             "cannot yield across; the dialog is not run"),
              std::string::npos)
        << On("ScriptError")[0].text;
    DialogFrame();
    EXPECT_EQ(Calls(), "next") << "the thread runs on in the next frame, and no dialog began";
    EXPECT_EQ(Manager().GetActiveCount(), 0);
}

TEST_F(DialogScriptTest, ContinueAndWaitSleepsOnlyWhenTheContinueSucceeds) {
    const int id = Run("talk");
    DialogFrame();
    Calls();
    // Id 9 names no run, so the continue fails and the thread goes on in the same slice: "on" is
    // logged before any frame passes.
    Thread("Log(select('#', DialogContinueAndWait(9, 'talk'))) Log('on')");
    EXPECT_EQ(Calls(), "0,on") << "no such id: no wait";
    // "talk" is already the active dialog, and continuing into it counts as a success, so this
    // thread does go to sleep. The dialog waits at its choice and never ends by itself, so only
    // the stop below can wake the thread, and it does so inside the call.
    Thread("DialogContinueAndWait(" + std::to_string(id) + ", 'talk') Log('woke')");
    DialogFrame();
    EXPECT_EQ(Calls(), "") << "asleep until the run ends";
    EXPECT_EQ(Eval("DialogStop(" + std::to_string(id) + ")"), "true");
    EXPECT_EQ(Calls(), "woke");
}

}  // namespace
