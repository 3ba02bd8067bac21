// Dialogs run end to end as stacks of branches: enter items, choices, fallback
// items, exit items, exit triggers and links; background chores along the
// stack; continues between the dialogs of one run and set branches; scripts
// that change the branch or item whose step is running.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>

#include "app/GameEngine.h"
#include "core/Console.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogDialogInstance.h"
#include "dialog/DialogRunFixture.h"

namespace {

// Each case builds its dialogs in memory with Branch and Item, starts a run and steps it frame by
// frame. What happens is judged mostly from one text log: scripts, exchanges and the choice
// callback append to the Lua table "calls", and Calls, Frames or RunOut read it back as
// comma-joined text. Choices are made either by queuing names in sPicks, which the callback Choose
// consumes in order, or by leaving sPicks empty so that the run waits and the case calls
// SelectChoice itself. As sPicks is static and the picks must match the offers in order, queue
// them before the frame that first offers choices.
class DialogFlowTest : public DialogRunFixture {
protected:
    void SetUp() override {
        // The base goes first: the lines below use its Lua state L and the script and dialog
        // managers.
        DialogRunFixture::SetUp();
        // The deque is static and outlives a case, so picks left over from a failed one would
        // otherwise be chosen in the next.
        sPicks.clear();
        // The callback is set by name, so the Lua function Choose stands in front of the C
        // function and hands on the run's id, which arrives as argument 1.
        lua_register(L, "ChooseNow", &Choose);
        ScriptManager::DoString(String("function Choose(id) ChooseNow(id) end"));
        DialogUI::Get().SetNewChoiceCallback(String("Choose"));
        Logic().SetKeyValue(String("shown"), false, true);
    }

    // The new-choice callback: logs "choices <name>|<name>..." and selects the
    // next pick when it is among them (otherwise the branch waits).
    static int Choose(lua_State* state) {
        DialogInstance* run = DialogManager::Get().FindInstance(int(lua_tonumber(state, 1)));
        DialogBranchInstance* top = run ? run->GetTopBranchInstance() : nullptr;
        // With the run gone or no branch on its stack there is nothing to offer, and nothing is
        // logged either.
        if (!top) return 0;
        std::string names;
        int pick = -1;
        for (int i = 0; i < top->GetNumChoices(); ++i) {
            const std::string name = top->GetChoice(i)->mName.c_str();
            names += (i ? "|" : "") + name;
            // Only the front pick is compared, so a pick that is not offered yet blocks those
            // behind it. Of two choices with the same name the first is taken. The index counts
            // the offered choices, not the branch's items: with "hidden" out of sight, "fbChoice"
            // is 0.
            if (pick < 0 && !sPicks.empty() && name == sPicks.front()) pick = i;
        }
        // Logged before the selection, so that "choices ..." stands ahead of whatever the chosen
        // item's scripts log while SelectChoice is still running.
        Log(state, "choices " + names);
        if (pick >= 0) {
            sPicks.pop_front();
            run->SelectChoice(pick);
        }
        return 0;
    }
    // Appends to the Lua table "calls" and leaves the stack as it was. With the text pushed, the
    // table is at -2; its length is read before lua_rawseti pops the text, so with two entries the
    // new one becomes number 3. The last pop removes the table.
    static void Log(lua_State* state, const std::string& text) {
        lua_getglobal(state, "calls");
        lua_pushlstring(state, text.data(), text.size());
        lua_rawseti(state, -2, int(lua_objlen(state, -2)) + 1);
        lua_pop(state, 1);
    }

public:
    // Builders, for the cases' lambdas too.

    DialogBranch* Branch(DialogDialog* dialog, const char* name) {
        // A new dialog already has its "START" as branch 0. Adding another of that name would
        // leave the items in a branch that never runs, since only the first of the same name does.
        DialogBranch* branch = std::string(name) == "START" ? dialog->GetBranch(0) : dialog->AddBranch();
        branch->mName = name;
        branch->mUID = NextUID();
        branch->mParentUID = dialog->mUID;
        return branch;
    }
    // An item of `list` with one exchange, without lines, logging the item's name as it plays.
    DialogItem* Item(DialogBranch* branch, DArray<int>& list, const char* name, int trigger = 0,
                     const char* link = "", std::initializer_list<int> lines = {}) {
        // The list passed in decides the item's part: mEnterItems, mItems for the choices, or
        // mExitItems. It must belong to `branch`.
        DialogItem* item = branch->AddItemToList(list, "item ");
        item->mName = name;
        item->mUID = NextUID();
        item->mParentUID = branch->mUID;
        // As the cases use it, 0 lets the branch go on, 1 pops the branch and returns to the one
        // below, and 2 ends the whole dialog, from a linked branch too.
        item->mExitTrigger = trigger;
        item->mBranchLink = link;
        AddExchange(item, lines, name);
        return item;
    }
    // Offered only while the logic key "shown" is true (it is false).
    static void Hide(DialogItem* item) { Want(item->mRule.mConditions, "shown", true); }
    using DialogRunFixture::AddExchange;

protected:

    // Runs `name` (at `startBranch`) to its end with `picks` chosen as offered; what it logged.
    std::string Drive(const char* name, std::deque<std::string> picks, const char* startBranch = "") {
        // Set before the run starts, because the callback takes from it during the frames that
        // RunOut steps. Picks from an earlier call are replaced.
        sPicks = std::move(picks);
        return RunOut(Manager().Run(mResource, String(name), String(startBranch)));
    }
    // Frames until `done` holds (at most `limit`); whether it did.
    static bool StepUntil(const std::function<bool()>& done, int limit = 100) {
        // The condition is tested before each frame, so one that holds already costs no frame, and
        // once more at the end for the result. `done` must therefore bear being called again after
        // it has held.
        for (int i = 0; i < limit && !done(); ++i) DialogFrame();
        return done();
    }
    // Choices offered, `count` of them, and no item playing.
    static bool Offering(DialogInstance* run, int count) {
        // Both tests are needed to tell a waiting branch from one whose answer is still playing,
        // which has a current item and offers 0 choices.
        return run && !run->GetCurrentItemInstance() && run->GetNumChoices() == count;
    }
    // The run `id` once it offers `count` choices (null when it does not come to that).
    static DialogInstance* RunUntilOffering(int id, int count) {
        // The run is looked up by id before every frame, so one that ends on the way gives null
        // and not a stale pointer.
        return StepUntil([&] { return Offering(Manager().FindInstance(id), count); }) ? Manager().FindInstance(id)
                                                                                       : nullptr;
    }
    // Frames that logged nothing are dropped, so {"begin 1,hello", "", "ask"} becomes "begin
    // 1,hello,ask" and the order can be checked without fixing the frame counts.
    static std::string Joined(const std::vector<std::string>& frames) {
        std::string out;
        for (const std::string& f : frames)
            if (!f.empty()) out += (out.empty() ? "" : ",") + f;
        return out;
    }
    // Gives "" for a missing run or an empty stack, so a wait on a branch name goes on stepping
    // instead of dereferencing null.
    static std::string TopName(DialogInstance* run) {
        DialogBranchInstance* top = run ? run->GetTopBranchInstance() : nullptr;
        return top && top->GetElement() ? top->GetElement()->mName.c_str() : "";
    }
    // "wave.chore": a looping background chore without fade.
    void WaveChore() {
        Chore& chore = NewChore("wave.chore", 2.0f);
        Track(chore, "wave.anm").AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
        AgentOf(chore, "Hero", {0});
    }
    static Handle<Chore> Wave() { return Handle<Chore>(String("wave.chore")); }
    static const DialogInstance::BGChoreState* WaveState(DialogInstance* run) {
        return run ? run->FindBackgroundChore(String("wave.chore")) : nullptr;
    }
    // The priorities from the bottom up, the last being the one in force: {-999, -979, -969} means
    // the controller runs at -969. Empty when the chore is not running.
    static std::vector<int> Stack(DialogInstance* run) {
        const DialogInstance::BGChoreState* state = WaveState(run);
        std::vector<int> out;
        for (int i = 0; state && i < state->mPriorityStack.GetSize(); ++i) out.push_back(state->mPriorityStack[i]);
        return out;
    }

    // Static because Choose is a plain Lua C function without an object to reach it through.
    static inline std::deque<std::string> sPicks;
};

// While the chosen answer plays its branch offers nothing: a second key, a
// script, or the answer's own enter script cannot take another choice, and the
// answer's lines play out, one subtitle at a time, to the dialog's end.
TEST_F(DialogFlowTest, AnAnswerPlaysOutBeforeAnythingElseCanBeChosen) {
    DialogBranch* start = Branch(Dialog("talk"), "START");
    Item(start, start->mItems, "light", 0, "", {NewLine("The lamp shines from the upper right.")});
    DialogItem* bye = Item(start, start->mItems, "goodbye", 2, "", {NewLine("Goodbye, then.")});
    // This script runs while "goodbye" is already the chosen answer, so its attempt to take choice
    // 1, "light", has to come back false.
    bye->mEnterScript = "Log('chosen from its script: ' .. tostring(DialogSelectChoice(1, 1)))";
    // No picks are queued: the callback logs the two choices and the run waits for the script call
    // below.
    const int id = Run("talk");
    ASSERT_NE(RunUntilOffering(id, 2), nullptr);
    EXPECT_EQ(Calls(), "begin 1,choices light|goodbye");
    // Gives the first result as text, or "-" when the script returned nothing, which keeps a
    // missing result apart from a false one.
    auto eval = [](const char* expression) {
        const DCArray<String> results = ScriptManager::DoString(String(expression));
        return std::string(results.GetSize() ? results[0].c_str() : "-");
    };
    // Scripts count choices from 1, unlike SelectChoice, which counts from 0: here 1 is the run's
    // id and 2 is "goodbye".
    EXPECT_EQ(eval("return DialogSelectChoice(1, 2)"), "true");
    // Read before any further frame. The expected text starts with the enter script's entry and no
    // comma, so that script must have run inside the DialogSelectChoice call.
    std::string logged = Calls();
    // Ten frames cover the answer while it plays; in each of them a script finds 0 choices and is
    // refused one. The log is gathered on the way because Calls empties it.
    for (int frame = 0; frame < 10; ++frame) {
        DialogFrame();
        SCOPED_TRACE(frame);
        EXPECT_EQ(eval("return DialogGetNumChoices(1)"), "0");
        EXPECT_EQ(eval("return DialogSelectChoice(1, 1)"), "false");
        const std::string calls = Calls();
        if (!calls.empty()) logged += "," + calls;
    }
    // The rest of the log up to the end. "light" and its line must not appear in it, although
    // choice 1 was asked for in every frame.
    logged += "," + RunOut(id);
    EXPECT_EQ(logged, "chosen from its script: false,goodbye,say Goodbye, then. @1,gone Goodbye, then.,end 1");
    EXPECT_EQ(Manager().FindInstance(id), nullptr);
}

// An item taken away while its lines play (the branch set anew by a script)
// ends them: its subtitle goes at once rather than after its reading time, and
// the end of those lines ends nothing of what plays next.
TEST_F(DialogFlowTest, AnItemTakenAwayWhileItsLinesPlayEndsThem) {
    DialogBranch* start = Branch(Dialog("talk"), "START");
    const char* text = "A line long enough to be read for six seconds unless something cuts it short.";
    Item(start, start->mItems, "long", 0, "", {NewLine(text)});
    Item(start, start->mItems, "short", 0, "", {NewLine("Short.")});
    sPicks = {"long"};
    const int id = Run("talk");
    // Steps until the chosen item is playing; the two frames after it bring its line's subtitle
    // up.
    ASSERT_TRUE(StepUntil([&] { return Manager().FindInstance(id) && Manager().FindInstance(id)->GetCurrentItemInstance(); }));
    DialogFrame();
    DialogFrame();
    EXPECT_EQ(Calls(), std::string("begin 1,choices long|short,long,say ") + text + " @1");
    // Sets the branch that is already on top, which still replaces its instance and so takes away
    // the playing item.
    ScriptManager::DoString(String("DialogSetBranch(1, 'talk', 'START')"));
    // The item is gone as soon as the call returns, without a frame between.
    EXPECT_EQ(Manager().FindInstance(id)->GetCurrentItemInstance(), nullptr);
    // Three frames are far fewer than the reading time, so the subtitle was cut. No "choices"
    // follow, as a set branch waits for the next continue, and "short" is not played.
    EXPECT_EQ(Joined(Frames(3)), std::string("gone ") + text);
}

TEST_F(DialogFlowTest, ARunBeginsEntersOffersPlaysAndEndsFrameByFrame) {
    DialogBranch* start = Branch(Dialog("talk"), "START");
    Item(start, start->mEnterItems, "hello");
    Item(start, start->mItems, "ask");
    Item(start, start->mItems, "bye", 2);
    Item(start, start->mExitItems, "later");
    // "ask" has trigger 0, so the branch offers the same two choices again after it and the second
    // pick is taken from that offer.
    sPicks = {"ask", "bye"};

    const int id = Run("talk");
    // Run only stages the run: it can be found at once, but nothing is logged until the first
    // frame.
    EXPECT_NE(Manager().FindInstance(id), nullptr) << "running while staged";
    EXPECT_FALSE(Manager().Continue(id, String("talk"), String())) << "a staged run does not continue";
    WaitOn(Waiter(), id);
    // One string per frame, so the case can check both the order of events and which of them share
    // a frame.
    const std::vector<std::string> frames = Frames(40);
    EXPECT_EQ(frames[0], "begin 1,hello") << "begun and entered at the next update";
    EXPECT_EQ(Joined(frames), "begin 1,hello,choices ask|bye,ask,choices ask|bye,bye,later,woke,end 1")
        << "trigger 2 plays the exit item (trigger 0), which pops the last branch";
    const auto last = std::find_if(frames.begin(), frames.end(),
                                   [](const std::string& f) { return f.find("woke") != std::string::npos; });
    ASSERT_NE(last, frames.end());
    EXPECT_EQ(*last, "woke,end 1") << "the waiter wakes in the frame of the end, before the destruction";
    EXPECT_EQ(Manager().FindInstance(id), nullptr);
}

// A dialog that ends having offered and played nothing because its maker
// made it so says why, on "ScriptError", which a headless run shows by
// default. The first case is a game maker's first dialog: its two items put
// into a second branch "start" beside the "START" every new dialog has, and
// no element given an id of its own. With the items in "START" and ids given
// it offers its two choices and reports nothing; with its items hidden by game
// logic (every topic used up, which a game may well come to) it reports
// nothing there either.
TEST_F(DialogFlowTest, ADialogThatOffersNothingSaysWhyOnAChannelShownByDefault) {
    // Static, so that the watcher's lambda can reach it without a capture.
    static std::vector<std::string> errors;
    errors.clear();
    // The previous watcher is kept and put back at the end of the case.
    const ConsoleReportWatcher old = SetConsoleReportWatcher([](int, const char* channel, const String& text) {
        if (channel && std::string(channel) == "ScriptError") errors.emplace_back(text.c_str(), text.size());
    });
    struct Case {
        const char* name;
        bool intoStart; // the items go into "START", else into a new branch "start"
        bool hidden;
        bool offered;
        std::vector<std::string> reported; // a part of each "ScriptError" report, in order
    } const cases[] = {
        {"lantern", false, false, false,
         {"Dialog resource \"talk.dlg\": 9 of its elements have no mUID of their own",
          "Dialog \"lantern\" of \"talk.dlg\" has 2 branches named \"start\" (in any letter case): only the "
          "first, \"START\", is ever run",
          "Dialog \"lantern\" of \"talk.dlg\" ended without playing an item or offering a choice: its branch "
          "\"START\" has no item"}},
        {"mended", true, false, true, {}},
        {"hidden", true, true, false, {}},
    };
    // The order of the cases matters, as they share one resource. The 9 elements without an id are
    // the first dialog, its two branches, two items, two exchanges and two lines; the count holds
    // only while "lantern" is alone in the resource and AssignUIDs has not yet run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogDialog* dialog = mDialogs->CreateDialog();
        dialog->mName = c.name;
        DialogBranch* branch = c.intoStart ? dialog->GetStartBranch() : dialog->AddBranch();
        if (!c.intoStart) branch->mName = "start";
        for (const char* choice : {"light", "dark"}) {
            DialogItem* item = branch->AddItem();
            item->mName = choice;
            item->mDispTextProxy.SetID(NewLine(choice));
            DialogExchange* exchange = item->AddExchange();
            exchange->AddLine()->mLangResProxy.SetID(NewLine("Said."));
            // Trigger 2 on the exchange ends the dialog after the first answer, so a single pick
            // is enough.
            exchange->mExitTrigger = 2;
            if (c.hidden) Hide(item);
        }
        if (c.intoStart) mDialogs->AssignUIDs();
        // Drops anything reported while building, so that only the run's own reports are compared.
        errors.clear();
        // Where nothing is offered the pick "light" stays in sPicks unused; the next Drive
        // replaces it.
        const std::string logged = Drive(c.name, {"light"});
        EXPECT_EQ(logged.find("choices light|dark") != std::string::npos, c.offered) << logged;
        // The counts must agree before the loop below uses the same index for both lists.
        ASSERT_EQ(errors.size(), c.reported.size());
        for (size_t i = 0; i < errors.size(); ++i)
            EXPECT_NE(errors[i].find(c.reported[i]), std::string::npos) << errors[i];
    }
    SetConsoleReportWatcher(old);
}

TEST_F(DialogFlowTest, BranchesFollowTriggersLinksFallbacksAndRunTheirPartsOncePerInstance) {
    struct Case {
        const char* what;
        // Fills an empty dialog. It gets the fixture as an argument, so the builders in the table
        // need no `this`, and the helpers it calls have to be public.
        std::function<void(DialogFlowTest&, DialogDialog*)> build;
        std::deque<std::string> picks;
        const char* expected;
        uint32_t flags = 0;
        const char* startBranch = "";
        // A part of a report the run must make; null leaves the reports unchecked.
        const char* reported = nullptr;
        const char* game = "";
    };
    using T = DialogFlowTest;
    // Stops whichever run's script is executing at the moment, so the script needs no id.
    lua_register(L, "StopCurrent", [](lua_State*) -> int {
        DialogManager::Get().Stop(DialogManager::Get().GetCurrentInstanceID());
        return 0;
    });
    // Makes a builder for three fallback inputs, copied into the returned lambda because that is
    // called long after this one has returned. Input 0 leaves the item to its list's default.
    auto fallbacks = [](int enter, int choice, int exit) {
        return [=](T& t, DialogDialog* d) {
            DialogBranch* s = t.Branch(d, "START");
            t.Item(s, s->mEnterItems, "fbEnter")->mbFallbackModeOn = true;
            // The only ordinary choice is hidden, which leaves the branch nothing but the fallback
            // to offer.
            Hide(t.Item(s, s->mItems, "hidden"));
            // Trigger 1 pops the branch, and that is what brings the fallback exit item into play.
            // With inputs of 9 neither the enter item nor this one appears and the run ends as
            // "begin 1,end 1".
            DialogItem* choose = t.Item(s, s->mItems, "fbChoice", 1);
            DialogItem* exitItem = t.Item(s, s->mExitItems, "fbExit");
            choose->mbFallbackModeOn = exitItem->mbFallbackModeOn = true;
            s->GetItemAt(s->mEnterItems, 0)->mFallbackInput = enter;
            choose->mFallbackInput = choice;
            exitItem->mFallbackInput = exit;
        };
    };
    // An invisible first enter item whose exit script shows whether it was played.
    auto hiddenEnter = [](T& t, DialogDialog* d) {
        DialogBranch* s = t.Branch(d, "START");
        DialogItem* enter = t.Item(s, s->mEnterItems, "hiddenEnter");
        Hide(enter);
        // The script is the trace to look for: where the item is played the log has "hiddenEnter
        // out" but not the item's own name, which its exchange would log.
        enter->mExitScript = "Log('hiddenEnter out')";
        t.Item(s, s->mItems, "quit", 2);
    };
    auto hiddenExit = [](T& t, DialogDialog* d) {
        DialogBranch* s = t.Branch(d, "START");
        t.Item(s, s->mItems, "quit", 1);
        DialogItem* exit = t.Item(s, s->mExitItems, "hiddenExit");
        Hide(exit);
        // As with the enter item, a played "hiddenExit" shows by this entry alone and not by its
        // name.
        exit->mExitScript = "Log('hiddenExit out')";
    };
    const Case cases[] = {
        {"the exit trigger is the larger of the item's and the exchange's",
         [](T& t, DialogDialog* d) {
             DialogBranch* s = t.Branch(d, "START");
             t.Item(s, s->mItems, "go", 0, "sub");
             t.Item(s, s->mItems, "quit", 2);
             DialogBranch* sub = t.Branch(d, "sub");
             // The item's trigger is 0 and its exchange's is 1; the larger, 1, pops "sub", and
             // START offers its choices again.
             t.Item(sub, sub->mItems, "leave")->GetExchange(0)->mExitTrigger = 1;
         },
         {"go", "leave", "quit"},
         "begin 1,choices go|quit,go,choices leave,leave,choices go|quit,quit,end 1"},
        {"a link to a missing branch pops the linking branch",
         [](T& t, DialogDialog* d) {
             DialogBranch* s = t.Branch(d, "START");
             t.Item(s, s->mItems, "go", 0, "sub");
             t.Item(s, s->mItems, "quit", 2);
             DialogBranch* sub = t.Branch(d, "sub");
             // The item's trigger is 0, so only the failed link can be what pops "sub" and leads
             // back to START's choices.
             t.Item(sub, sub->mItems, "astray", 0, "nowhere");
         },
         {"go", "astray", "quit"},
         "begin 1,choices go|quit,go,choices astray,astray,choices go|quit,quit,end 1", 0, "", "\"nowhere\""},
        {"fallbacks by their lists' defaults", fallbacks(0, 0, 0), {"fbChoice"},
         "begin 1,fbEnter,choices fbChoice,fbChoice,fbExit,end 1"},
        {"fallbacks with inputs 1, 2, 3", fallbacks(1, 2, 3), {"fbChoice"},
         "begin 1,fbEnter,choices fbChoice,fbChoice,fbExit,end 1"},
        {"fallbacks with inputs 2, 3, 1", fallbacks(2, 3, 1), {"fbChoice"},
         "begin 1,fbEnter,choices fbChoice,fbChoice,fbExit,end 1"},
        {"fallbacks with an input that never holds", fallbacks(9, 9, 9), {}, "begin 1,end 1"},
        {"a named start branch the dialog lacks",
         [](T& t, DialogDialog* d) {
             DialogBranch* s = t.Branch(d, "START");
             // Would be offered if the run fell back to START; the expected log shows that it does
             // not.
             t.Item(s, s->mItems, "never");
         },
         {},
         "begin 1,end 1", 0, "elsewhere", "has no branch \"elsewhere\" to start in"},
        {"enter script, enter item, item reset and exit script once per branch instance",
         [](T& t, DialogDialog* d) {
             // The second START, entered through "again", is a new instance: it logs "in" and "hi"
             // afresh and "xy" starts over at "x", so "z" is never reached. "quit" pops it with
             // its own "out", and "subquit" uncovers the first START, which offers its choices
             // without another "in" or "hi" and logs "out" only when it is itself popped.
             DialogBranch* s = t.Branch(d, "START");
             s->mEnterScript = "Log('in')";
             s->mExitScript = "Log('out')";
             t.Item(s, s->mEnterItems, "hi");
             DialogItem* xy = t.Item(s, s->mItems, "xy");
             xy->mbResetCurExchangeOnBranchReEntry = true;
             // Takes the place of the script that logs the item's name, so the three exchanges
             // show as x, y and z.
             xy->GetExchange(0)->mEnterScript = "Log('x')";
             t.AddExchange(xy, {}, "y");
             t.AddExchange(xy, {}, "z");
             t.Item(s, s->mItems, "go", 0, "sub");
             t.Item(s, s->mItems, "quit", 1);
             DialogBranch* sub = t.Branch(d, "sub");
             t.Item(sub, sub->mItems, "again", 0, "START");
             t.Item(sub, sub->mItems, "subquit", 1);
         },
         {"xy", "xy", "go", "again", "xy", "quit", "subquit", "quit"},
         "begin 1,in,hi,choices xy|go|quit,x,choices xy|go|quit,y,choices xy|go|quit,go,choices again|subquit,"
         "again,in,hi,choices xy|go|quit,x,choices xy|go|quit,quit,out,choices again|subquit,subquit,"
         "choices xy|go|quit,quit,out,end 1"},
        {"a run stopped while an item ends leaves the branch as if the dialog ended",
         [](T& t, DialogDialog* d) {
             DialogBranch* s = t.Branch(d, "START");
             // The stop comes from the item's exit script, in the middle of the item's end. The
             // exit item "bye" still plays, once, before the run ends.
             t.Item(s, s->mItems, "halt")->mExitScript = "StopCurrent()";
             t.Item(s, s->mExitItems, "bye");
         },
         {"halt"}, "begin 1,choices halt,halt,bye,end 1"},
        // The behaviour flags stay set: these come last.
        {"an invisible first enter item is passed over", hiddenEnter, {"quit"}, "begin 1,choices quit,quit,end 1",
         DialogManager::eBCItemExecuteBehavior},
        {"the backwards-compatible enter item plays an invisible first enter item", hiddenEnter, {"quit"},
         "begin 1,hiddenEnter out,choices quit,quit,end 1", DialogManager::eBCEnterItemBehavior},
        {"an invisible exit item is passed over", hiddenExit, {"quit"}, "begin 1,choices quit,quit,end 1"},
        {"one game plays its first exit item whatever its state", hiddenExit, {"quit"},
         "begin 1,choices quit,quit,hiddenExit out,end 1", 0, "", nullptr, "mIRV4"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All the dialogs go into one resource and are run by name, so each case needs a name of
        // its own.
        const std::string name = "dialog" + std::to_string(++n);
        c.build(*this, Dialog(name.c_str()));
        Manager().SetBehaviorFlags(c.flags);
        // Set for each case, so the name one case needs does not reach the others; the empty
        // default clears it.
        GameEngine::SetCompanyName(c.game);
        // Starts the ids over, which lets every expected log say "begin 1" and "end 1".
        Manager().SetNextID(1);
        Reports().clear();
        EXPECT_EQ(Drive(name.c_str(), c.picks, c.startBranch), c.expected);
        // A pick left over means that the run ended, or stopped offering, before the case had gone
        // its whole way.
        EXPECT_TRUE(sPicks.empty());
        if (c.reported) {
            EXPECT_TRUE(Reported(c.reported));
        }
    }
    // The name is global to the engine and would outlast this case.
    GameEngine::SetCompanyName("");
}

TEST_F(DialogFlowTest, LinksNestAndTheLinkedBranchReturnsToTheOneBelow) {
    WaveChore();
    DialogDialog* d = Dialog("deep");
    const char* names[] = {"START", "two", "three", "four"};
    DialogBranch* branches[4];
    for (int i = 0; i < 4; ++i) {
        branches[i] = Branch(d, names[i]);
        // Each of the first three branches has one item linking to the next, so three picks build
        // a stack of four.
        if (i < 3) Item(branches[i], branches[i]->mItems, (std::string("to ") + names[i + 1]).c_str(), 0, names[i + 1]);
    }
    branches[3]->mhBackgroundChore = Wave();
    Item(branches[3], branches[3]->mItems, "back", 1);

    // No pick is queued for "back", so the run waits in "four" while the stack is examined.
    sPicks = {"to two", "to three", "to four"};
    const int id = Run("deep");
    DialogInstance* run = nullptr;
    ASSERT_TRUE(StepUntil([&] {
        run = Manager().FindInstance(id);
        // TopName gives "" for a null run, so the right-hand side is reached only with a valid
        // one.
        return TopName(run) == "four" && run->GetNumChoices() == 1;
    }));
    EXPECT_EQ(run->GetActiveDialogInstance()->GetBranchDepth(), 4);
    // A branch's priority is its depth times 20 less 999: -979 for START, -959, -939, and 4 * 20 -
    // 999 = -919 here. The chore the branch started runs at the same value.
    EXPECT_EQ(run->GetTopBranchInstance()->GetPriority(), 4 * 20 - 999);
    ASSERT_NE(WaveState(run), nullptr);
    EXPECT_EQ(WaveState(run)->mChorePBC->mPriority, -919);
    Calls();

    run->SelectChoice(0);
    ASSERT_TRUE(StepUntil([&] { return TopName(run) == "three"; }));
    EXPECT_EQ(Calls(), "back,choices to four") << "the third branch offers its choices again";
    // Popping "four" ended the chore that only this branch had asked for.
    EXPECT_FALSE(run->HasBackgroundChore(String("wave.chore")));
    // Three branches are left, so the next would again be the fourth, at 4 * 20 - 999 = -919.
    EXPECT_EQ(run->GetActiveDialogInstance()->NextBranchPriority(), -919);
}

TEST_F(DialogFlowTest, ALinkingBranchsBackgroundChoreStopsUnlessItPersistsAcrossJumps) {
    WaveChore();
    for (const bool persist : {false, true}) {
        SCOPED_TRACE(persist ? "persists" : "stops");
        const std::string name = persist ? "kept" : "dropped";
        DialogDialog* d = Dialog(name.c_str());
        DialogBranch* start = Branch(d, "START");
        start->mhBackgroundChore = Wave();
        start->mPersistBGChore = persist;
        Item(start, start->mItems, "go", 0, "sub");
        Item(start, start->mItems, "quit", 2);
        DialogBranch* sub = Branch(d, "sub");
        Item(sub, sub->mItems, "back", 1);

        const int id = Run(name.c_str());
        DialogInstance* run = RunUntilOffering(id, 2);
        ASSERT_NE(run, nullptr);
        // Held here so that the first controller can still be asked, and compared with a later
        // one, after the run has let the chore go.
        Ptr<PC> first = WaveState(run)->mChorePBC;
        run->SelectChoice(0);
        ASSERT_TRUE(StepUntil([&] { return TopName(run) == "sub" && Offering(run, 1); }));
        // While "sub" is on top the chore plays on only if START persists it across jumps.
        EXPECT_EQ(run->HasBackgroundChore(String("wave.chore")), persist);
        EXPECT_EQ(first->IsPlaying(), persist);

        run->SelectChoice(0);
        ASSERT_TRUE(StepUntil([&] { return TopName(run) == "START" && Offering(run, 2); }));
        ASSERT_NE(WaveState(run), nullptr) << "started again on return";
        // A persisting chore kept its controller throughout; a stopped one was started anew with
        // another.
        EXPECT_EQ(WaveState(run)->mChorePBC == first, persist);
        EXPECT_TRUE(WaveState(run)->mChorePBC->IsPlaying());
        // One entry, START's 1 * 20 - 999 = -979: coming back must not stack a second one for the
        // persisting chore.
        EXPECT_EQ(Stack(run), std::vector<int>{-979});
        // The stop takes effect with the following frame, and the log is then emptied, so the
        // second pass starts with no run left over.
        Manager().Stop(id);
        DialogFrame();
        Calls();
    }
}

TEST_F(DialogFlowTest, BackgroundChoresStackTheirPrioritiesWithVersionTwoAndStayWithVersionOne) {
    WaveChore();
    // The priority stack at four moments: choices offered on entering, the item playing, choices
    // offered again, and the linked branch on top. Its last value must be the controller's
    // priority.
    struct Case {
        bool version2;
        std::vector<int> entered, playing, back, linked;
    };
    // Version 1 has to come first, because a behaviour flag once set stays set. With version 2 the
    // dialog adds -999, the branch 1 * 20 - 999 = -979 and the item -969, ten above its branch;
    // with version 1 the dialog's -999 stays alone.
    const Case cases[] = {
        {false, {-999}, {-999}, {-999}, {-999}},
        {true, {-999, -979}, {-999, -979, -969}, {-999, -979}, {-999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version2 ? "version 2" : "version 1");
        if (c.version2) Manager().SetBehaviorFlags(DialogManager::eBGChoreBehaviorVersion2);
        const std::string name = c.version2 ? "v2" : "v1";
        DialogDialog* d = Dialog(name.c_str());
        // The dialog, its branch and its first item all ask for the same chore, so one controller
        // serves all three and only its priority changes.
        d->mhBackgroundChore = Wave();
        DialogBranch* start = Branch(d, "START");
        start->mhBackgroundChore = Wave();
        // Without persistence the link to "sub" takes the branch's entry off again, leaving {-999}
        // in both versions.
        start->mPersistBGChore = false;
        // The line keeps the item playing long enough for its priority to be seen a frame later.
        Item(start, start->mItems, "play", 0, "", {NewLine("A while")})->mhBackgroundChore = Wave();
        Item(start, start->mItems, "go", 0, "sub");
        DialogBranch* sub = Branch(d, "sub");
        Item(sub, sub->mItems, "quit", 2);

        const int id = Run(name.c_str());
        DialogInstance* run = RunUntilOffering(id, 2);
        ASSERT_NE(run, nullptr);
        Ptr<PC> controller = WaveState(run)->mChorePBC;
        EXPECT_EQ(Stack(run), c.entered);
        EXPECT_EQ(controller->mPriority, c.entered.back());

        run->SelectChoice(0);
        DialogFrame();
        ASSERT_NE(run->GetCurrentItemInstance(), nullptr) << "the item's line still plays";
        EXPECT_EQ(Stack(run), c.playing);
        EXPECT_EQ(controller->mPriority, c.playing.back());

        // The limit is raised to 400 frames because the line has to play out first.
        ASSERT_TRUE(StepUntil([&] { return Offering(run, 2); }, 400));
        EXPECT_EQ(Stack(run), c.back);
        EXPECT_EQ(controller->mPriority, c.back.back());

        run->SelectChoice(1);
        ASSERT_TRUE(StepUntil([&] { return TopName(run) == "sub" && Offering(run, 1); }));
        EXPECT_EQ(Stack(run), c.linked);
        EXPECT_EQ(controller->mPriority, -999);

        Calls();
        // "quit" has trigger 2, so it ends the run from "sub" without START offering its choices
        // again, and the dialog's own chore stops with it.
        run->SelectChoice(0);
        EXPECT_EQ(RunOut(id), "quit,end " + std::to_string(id));
        EXPECT_FALSE(controller->IsPlaying());
        Calls();
    }
}

TEST_F(DialogFlowTest, ContinuesReturnToADialogsTopBranchAndSetBranchesWaitForTheNextContinue) {
    DialogDialog* a = Dialog("A");
    DialogBranch* aStart = Branch(a, "START");
    // The enter scripts show when a branch is really entered, as against merely being on the
    // stack.
    aStart->mEnterScript = "Log('A in')";
    Item(aStart, aStart->mItems, "a1");
    DialogBranch* other = Branch(a, "other");
    other->mEnterScript = "Log('other in')";
    Item(other, other->mItems, "o1");
    DialogBranch* bStart = Branch(Dialog("B"), "START");
    Item(bStart, bStart->mItems, "b1");

    const int id = Run("A");
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,A in,choices a1");
    DialogInstance* run = Manager().FindInstance(id);

    // "a" finds the dialog "A", so letter case is ignored. As that dialog is already active, the
    // start branch "other" is ignored too.
    EXPECT_TRUE(Manager().Continue(id, String("a"), String("other"))) << "the active dialog: nothing changes";
    DialogFrame();
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(TopName(run), "START");

    ASSERT_TRUE(Manager().Continue(id, String("B"), String()));
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,choices b1") << "a continue begins again";
    ASSERT_TRUE(Manager().Continue(id, String("A"), String("other")));
    DialogFrame();
    // No second "A in": A kept its branch instance while B was active.
    EXPECT_EQ(Calls(), "begin 1,choices a1") << "A's top branch again, entered once already; the start branch is ignored";
    EXPECT_EQ(TopName(run), "START");
    EXPECT_EQ(run->GetDialogInstanceCount(), 2);
    ASSERT_NE(run->FindDialogInstance(String("b")), nullptr);
    EXPECT_STREQ(run->FindDialogInstance(String("b"))->GetElement()->mName.c_str(), "B");

    // Makes B the active dialog again, so the branch set next belongs to one that is not running.
    ASSERT_TRUE(Manager().Continue(id, String("B"), String()));
    DialogFrame();
    Calls();
    run->SetActiveBranch(String("a"), String("other"));
    DialogFrame();
    EXPECT_EQ(Calls(), "") << "nothing is entered until A is continued";
    ASSERT_TRUE(Manager().Continue(id, String("A"), String()));
    DialogFrame();
    EXPECT_EQ(Calls(), "begin 1,other in,choices o1");

    Reports().clear();
    run->SetActiveBranch(String("A"), String("missing"));
    EXPECT_TRUE(Reported("SetActiveBranch could not find branch \"missing\" in dialog \"A\""));
    // The old branch is taken off even though the new one is not found, so a wrong name leaves the
    // dialog without a branch.
    EXPECT_EQ(run->GetTopBranchInstance(), nullptr) << "the stack stays empty";
    run->SetActiveBranch(String("nobody"), String("START"));
    EXPECT_TRUE(Reported("Error, unable to find dialog \"nobody\""));
    EXPECT_TRUE(Reported("SetActiveBranch could not find dialog \"nobody\""));
}

// What a headless run asks of the dialogs: a run goes on by itself while staged, while
// an item plays and until it has ended; one offering choices goes on only with input to
// come, and one left without a branch (a set branch it lacks) waits for a script.
TEST_F(DialogFlowTest, ARunGoesOnByItselfUntilItOffersChoicesOrHasNoBranchLeft) {
    DialogBranch* start = Branch(Dialog("talk"), "START");
    Item(start, start->mEnterItems, "hello");
    Item(start, start->mItems, "ask");
    Item(start, start->mItems, "bye", 2);
    for (const bool setMissingBranch : {false, true}) {
        SCOPED_TRACE(setMissingBranch ? "a missing branch set" : "the answer chosen");
        const int id = Run("talk");
        String what;
        // Asked before the first frame. The first argument says whether input is still to come;
        // the second receives a description and may be null.
        EXPECT_TRUE(Manager().CanAnyGoOn(false, &what)) << "staged";
        EXPECT_EQ(what, String("the dialog run ").append(std::to_string(id).c_str()).append(" goes on"));
        DialogInstance* run = RunUntilOffering(id, 2);
        ASSERT_NE(run, nullptr);
        // With two choices on offer, only input to come lets the run go on.
        EXPECT_FALSE(Manager().CanAnyGoOn(false, nullptr));
        EXPECT_TRUE(Manager().CanAnyGoOn(true, nullptr));
        if (setMissingBranch) {
            run->SetActiveBranch(String("talk"), String("missing"));
            EXPECT_FALSE(run->CanGoOn(true)) << "no branch: nothing but a script continues it";
            // A run without a branch does not end by itself, so this pass has to stop it before
            // the loop below can see it go.
            Manager().Stop(id);
        } else {
            run->SelectChoice(1);
        }
        // Every frame until the run is gone it counts, so a run that plays on never reads as stalled.
        int frames = 0;
        // The limit keeps a run that never ends from hanging the test; reaching it fails the check
        // after the loop.
        for (; frames < 100 && Manager().FindInstance(id); ++frames) {
            EXPECT_TRUE(Manager().CanAnyGoOn(false, nullptr)) << "frame " << frames;
            DialogFrame();
        }
        EXPECT_LT(frames, 100);
        // With no run left, input to come makes no difference.
        EXPECT_FALSE(Manager().CanAnyGoOn(true, nullptr));
        Calls();
    }
}

TEST_F(DialogFlowTest, AScriptReplacingTheBranchOrItemWhoseStepRunsLeavesItToFinishItsStep) {
    // Static because the functions given to Lua cannot capture; they read it only when a script
    // calls them, after Run has returned the id.
    static int sID;
    lua_register(L, "SetOther", [](lua_State*) -> int {
        DialogInstance* run = DialogManager::Get().FindInstance(sID);
        run->SetActiveBranch(run->GetActiveDialogName(), String("other"));
        return 0;
    });
    lua_register(L, "PickSecond", [](lua_State*) -> int {
        // Index 1 is "second", counted from 0 among the three choices.
        DialogManager::Get().FindInstance(sID)->SelectChoice(1);
        return 0;
    });
    DialogDialog* d = Dialog("swap");
    DialogBranch* start = Branch(d, "START");
    Item(start, start->mItems, "first")->mEnterScript = "PickSecond()";
    Item(start, start->mItems, "second");
    // Replaces the branch from within the end of one of its own items, so the old branch is
    // already off the stack while its step still has to finish.
    Item(start, start->mItems, "jump")->mExitScript = "SetOther()";
    DialogBranch* other = Branch(d, "other");
    other->mEnterScript = "Log('other in')";
    Item(other, other->mItems, "o1");

    sID = Run("swap");
    DialogInstance* run = RunUntilOffering(sID, 3);
    ASSERT_NE(run, nullptr);
    run->SelectChoice(0);
    EXPECT_EQ(Calls(), "begin 1,choices first|second|jump,first")
        << "while it plays, the item's own enter script cannot choose another in its place";
    // "first" has played out normally and all three choices are back, so the refused choice left
    // nothing behind.
    ASSERT_TRUE(StepUntil([&] { return Offering(run, 3); }));
    Calls();

    run->SelectChoice(2);
    ASSERT_TRUE(StepUntil([&] { return TopName(run) == "other"; }));
    // A few frames more, in which a late offer from the replaced branch or an early entry into
    // "other" would show up in the log.
    for (int i = 0; i < 5; ++i) DialogFrame();
    EXPECT_EQ(Calls(), "jump") << "the replaced branch offers nothing more; the new one waits for a continue";
    EXPECT_EQ(run->GetNumChoices(), 0);
    // The run stays alive with "other" on top, not yet entered; "other in" would be logged only
    // after a continue.
    EXPECT_FALSE(run->IsFinished());
}

}  // namespace
