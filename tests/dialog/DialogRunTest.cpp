// Solo items run end to end: their lines as timed text or their exchange's
// chore, their scripts in order, their end waking waiting scripts and calling
// the end callback; background chores; lip-sync on the remapped speaker.
#include <gtest/gtest.h>

#include "core/Console.h"
#include "dialog/DialogRunFixture.h"

namespace {

// Plays solo items through whole runs and checks the order of their log entries, the controllers
// of their chores and what is left after the end. A test fills the resource, calls Run, then steps
// frames of 0.05 s with DialogFrame, Frames or RunOut. Controllers are held in a Ptr so that they
// can still be asked after the run's record is gone. WaveChore makes the one chore the tests
// share, which exchanges and items then name through a handle.
class DialogRunTest : public DialogRunFixture {
protected:
    // "wave.chore", 2 s: `agent` plays wave.anm from 0 and line `line` (when
    // not 0) from 0.
    Chore& WaveChore(const char* agent, int line = 0) {
        Chore& chore = NewChore("wave.chore", 2.0f);
        // The order of the Track calls matters: the animation becomes resource 0 and the line
        // resource 1, and AgentOf below gives the agent those indices.
        Track(chore, "wave.anm").AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
        if (line) {
            Track(chore, (std::to_string(line) + ".langres").c_str())
                .AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
            AgentOf(chore, agent, {0, 1});
        } else {
            AgentOf(chore, agent, {0});
        }
        return chore;
    }
    // Gives the index of the first frame whose log contains the text, or frames.size(), one past
    // the last index, when none does.
    static size_t Find(const std::vector<std::string>& frames, const std::string& part) {
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].find(part) != std::string::npos) return i;
        return frames.size();
    }
};

TEST_F(DialogRunTest, ASoloItemPlaysItsLinesAsTimedTextAndItsEndWakesItsWaiterInTheFrameOfTheEndCallback) {
    DialogItem* item = Solo("greet");
    item->mEnterScript = "Log('item in')";
    item->mExitScript = "Log('item out')";
    DialogExchange* exchange = AddExchange(item, {NewLine("Hello there"), NewLine("Goodbye now")}, "exchange in");
    exchange->mExitScript = "Log('exchange out')";
    // Stored as false first, so the true read at the end can only come from the exchange's rule.
    Logic().SetKeyValue(String("greeted"), false, true);
    Want(exchange->mRule.mActions, "greeted", true);

    const int id = Run("greet");
    EXPECT_EQ(id, 1);
    EXPECT_EQ(Calls(), "") << "nothing starts before the next update";
    WaitOn(Waiter(), id);

    // 80 frames of 0.05 s make 4 s, enough for both lines and the end of the run.
    const std::vector<std::string> frames = Frames(80);
    // The begin callback and both enter scripts run in the first update, the item's before its
    // exchange's; the first subtitle only comes in a later frame.
    EXPECT_EQ(frames[0], "begin 1,item in,exchange in");
    std::string joined;
    for (const std::string& frame : frames)
        if (!frame.empty()) joined += (joined.empty() ? "" : ",") + frame;
    // Exit scripts run from the inside out, exchange before item, and the waiter wakes before the
    // end callback is called.
    EXPECT_EQ(joined, "begin 1,item in,exchange in,say Hello there @1,gone Hello there,say Goodbye now @1,"
                      "gone Goodbye now,exchange out,item out,woke,end 1");
    EXPECT_EQ(frames[Find(frames, "woke")], "exchange out,item out,woke,end 1") << "one frame";
    EXPECT_EQ(Manager().FindInstance(id), nullptr);
    bool greeted = false;
    EXPECT_TRUE(Logic().GetKeyValue<bool>(String("greeted"), greeted, false) && greeted) << "the exchange's rule acted";
}

TEST_F(DialogRunTest, AnItemNotSpokenGetsNeitherBeginNorEndCallback) {
    DialogItem* item = Solo("aside");
    item->mbSpoken = false;
    AddExchange(item, {NewLine("Psst")}, "exchange in");
    const int id = Run("aside");
    // Besides the two callbacks, "say Psst" is missing too: the line of an item that is not spoken
    // puts up no subtitle.
    EXPECT_EQ(RunOut(id), "exchange in");
}

TEST_F(DialogRunTest, AnExchangeChorePlaysAtItsPriorityOnTheRemappedAgentWithTaggedLines) {
    const int line = NewLine("Look at this");
    Voice(line, 1.5f);
    WaveChore("Stand-in", line);
    DialogItem* item = Solo("show");
    AddExchange(item, {line})->mhChore = Handle<Chore>(String("wave.chore"));
    Map<String, String> remap;
    remap[String("Stand-in")] = String("Hero");
    Manager().SetChoreAgentRemap(remap);

    const int id = Run("show");
    DialogFrame();
    DialogItemInstance* playing = Manager().FindInstance(id)->GetSoloItemInstance();
    ASSERT_NE(playing, nullptr);
    // Keeps the controller alive past the record, for the check at the end that it has stopped.
    Ptr<PC> controller(playing->GetExchangeController());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->mPriority, 9900);
    EXPECT_FALSE(controller->HasFlags(PC::eLooping));
    EXPECT_EQ(Manager().GetPlayingForID(), -1);
    RunFor(0.3f);
    EXPECT_GT(Glow(mHero), 0.1f) << "Hero acts the remapped agent";
    // The line is played by the chore here, and its subtitle still carries the id of the run.
    EXPECT_EQ(Calls(), "begin 1,say Look at this @1");

    // The advance cuts the 1.5 s line short; the chore plays on to its end.
    Manager().AdvanceLine(id);
    for (int i = 0; i < 3; ++i) DialogFrame();
    // About 0.5 s have passed, well short of the 1.5 s voice, so it is the advance that took the
    // subtitle away.
    EXPECT_EQ(Calls(), "gone Look at this");
    // The run ends only when the 2 s chore does; cutting its line short does not end the exchange.
    EXPECT_EQ(RunOut(id), "end 1");
    EXPECT_FALSE(controller->IsPlaying());
}

TEST_F(DialogRunTest, AStoppedRunStopsItsChoreWhenDestroyedAndItsTimedTextAtTheNextUpdate) {
    const int first = NewLine("One line");
    const int second = NewLine("Another line");
    WaveChore("Hero");
    AddExchange(Solo("chored"), {})->mhChore = Handle<Chore>(String("wave.chore"));
    AddExchange(Solo("spoken"), {first, second});

    const int chored = Run("chored");
    const int spoken = Run("spoken");
    // 8 frames make 0.4 s: the 2 s chore is still playing and the first of the two lines is up.
    Frames(8);
    Calls();
    Ptr<PC> controller(Manager().FindInstance(chored)->GetSoloItemInstance()->GetExchangeController());
    ASSERT_TRUE(controller);
    // The lines of an exchange come one after another, so two lines make one timed text at a time;
    // "chored" has no lines and adds none.
    ASSERT_EQ(DialogUI::Get().GetTimedTextCount(), 1);
    EXPECT_TRUE(Manager().Stop(chored));
    EXPECT_TRUE(Manager().Stop(spoken));
    EXPECT_TRUE(controller->IsPlaying()) << "the record goes at the next update";

    DialogFrame();
    // Both end callbacks come in this update, in the order the runs were started.
    EXPECT_EQ(Calls(), "end 1,end 2");
    EXPECT_FALSE(controller->IsPlaying());
    EXPECT_EQ(Manager().FindInstance(spoken), nullptr);
    // The subtitle moves its clock on at its next update, the clock stops at
    // the one after, and the timed text ends and goes with it.
    EXPECT_EQ(Frames(3), (std::vector<std::string>{"", "gone One line", ""}));
    EXPECT_EQ(DialogUI::Get().GetTimedTextCount(), 0);
}

TEST_F(DialogRunTest, ABackgroundChorePlaysBelowTheDialogsPrioritiesLoopsAsItsChoreSaysAndFadesOrStops) {
    struct Case {
        bool loop;
        bool fade;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.fade ? "looping, fading" : "once, no fade");
        Chore& chore = WaveChore("Hero");
        chore.mbChoreBackgroundLoop = c.loop;
        chore.mbChoreBackgroundFade = c.fade;
        // Both items stay in the resource, and a name found twice is refused by Run, so each case
        // needs its own.
        DialogItem* item = Solo(c.fade ? "fading" : "plain");
        item->mhBackgroundChore = Handle<Chore>(String("wave.chore"));
        AddExchange(item, {NewLine("While the music plays")});

        const int id = Run(item->mName.c_str());
        DialogFrame();
        DialogInstance* run = Manager().FindInstance(id);
        const DialogInstance::BGChoreState* state = run->FindBackgroundChore(String("wave.chore"));
        ASSERT_NE(state, nullptr);
        Ptr<PC> controller = state->mChorePBC;
        EXPECT_EQ(controller->mPriority, -999);
        EXPECT_EQ(controller->HasFlags(PC::eLooping), c.loop);
        EXPECT_EQ(controller->HasFlags(PC::eFadingIn), c.fade);
        // Pushes and pops of other elements re-prioritise it.
        run->StartBackgroundChore(String("wave.chore"), -979);
        EXPECT_EQ(controller->mPriority, -979);
        run->StopBackgroundChore(String("wave.chore"));
        EXPECT_EQ(controller->mPriority, -999);
        // The pop removed only the pushed -979; the item's own use at -999 still keeps the chore.
        ASSERT_TRUE(run->HasBackgroundChore(String("wave.chore")));
        for (int i = 0; i < 3; ++i) DialogFrame();

        // The item's end pops the last priority.
        run->FinishTimedText();
        DialogFrame();
        EXPECT_EQ(Manager().FindInstance(id), nullptr);
        // With fading, the controller outlives the record and plays on while it fades; without, it
        // stops in the same update.
        EXPECT_EQ(controller->IsPlaying(), c.fade);
        EXPECT_EQ(controller->HasFlags(PC::eFadingOut), c.fade);
        RunFor(0.3f);
        EXPECT_FALSE(controller->IsPlaying()) << "faded out after 0.25 s";
        controller.Clear();
        DialogUI::Get().DeleteTimedTexts();
        EndCase();
        // The next case's NewLine writes through mDatabase, so the pointer is set again after
        // EndCase.
        mDatabase = &UseDatabase("english.langdb");
    }
}

TEST_F(DialogRunTest, AStoppedRunTakesItsItemsBackgroundChoreDown) {
    // The chore would not end by itself, so the stop below is what ends it, and without a fade it
    // is silent after one frame.
    WaveChore("Hero");  // loops, no fade
    DialogItem* item = Solo("music");
    item->mhBackgroundChore = Handle<Chore>(String("wave.chore"));
    AddExchange(item, {NewLine("A long tune plays on here")});
    const int id = Run("music");
    DialogFrame();
    Ptr<PC> controller = Manager().FindInstance(id)->FindBackgroundChore(String("wave.chore"))->mChorePBC;
    ASSERT_TRUE(controller);
    Manager().Stop(id);
    DialogFrame();
    EXPECT_EQ(Manager().FindInstance(id), nullptr);
    EXPECT_FALSE(controller->IsPlaying());
}

TEST_F(DialogRunTest, WithVersionTwoEveryElementUsingABackgroundChorePushesItsPriority) {
    struct Case {
        bool version2;
        int priorities[3];  // after the second element starts, after the third, after the third stops
    };
    WaveChore("Hero");
    DialogItem* host = Solo("host");
    host->mhBackgroundChore = Handle<Chore>(String("wave.chore"));
    AddExchange(host, {NewLine("Background for all")});
    DialogItem* second = Solo("second");
    DialogItem* third = Solo("third");
    second->mhBackgroundChore = third->mhBackgroundChore = host->mhBackgroundChore;
    // The case without the flag has to come first: nothing turns the flag off again once the
    // second case has set it.
    for (const Case c : {Case{false, {-999, -999, -999}}, Case{true, {-979, -969, -979}}}) {
        SCOPED_TRACE(c.version2 ? "version 2" : "version 1");
        if (c.version2) Manager().SetBehaviorFlags(DialogManager::eBGChoreBehaviorVersion2);
        const int id = Run("host");
        DialogFrame();
        DialogInstance* run = Manager().FindInstance(id);
        Ptr<PC> controller = run->FindBackgroundChore(String("wave.chore"))->mChorePBC;
        // Built by hand with the id of the host's run, so it shares that run's background chore
        // but brings its own priority, here -979.
        auto* branchLike = new DialogItemInstance(second, String(), id, -979);
        EXPECT_TRUE(branchLike->StartBackgroundChore());
        // The second call returns false and adds no use, so the single delete below is enough to
        // undo this instance.
        EXPECT_FALSE(branchLike->StartBackgroundChore()) << "once per entry";
        EXPECT_EQ(controller->mPriority, c.priorities[0]);
        auto* itemLike = new DialogItemInstance(third, String(), id, -969);
        itemLike->StartBackgroundChore();
        EXPECT_EQ(controller->mPriority, c.priorities[1]);
        // Deleting an instance takes its use back. With version 2 the priority goes -999, -979,
        // -969 as elements start, then -979 and -999 as they are deleted; with version 1 it stays
        // at -999 throughout.
        delete itemLike;
        EXPECT_EQ(controller->mPriority, c.priorities[2]);
        delete branchLike;
        EXPECT_EQ(controller->mPriority, -999);
        EXPECT_TRUE(run->HasBackgroundChore(String("wave.chore"))) << "the host still uses it";
        Manager().Stop(id);
        DialogFrame();
        EXPECT_FALSE(controller->IsPlaying());
        Calls();
    }
}

TEST_F(DialogRunTest, LipSyncPlaysOnTheRemappedSpeaker) {
    Agent* sidekick = MakeAgent("Sidekick", true);
    // Both have animated before: their animation managers are there.
    AnimationManager::Of(sidekick, true);
    AnimationManager::Of(mHero, true);
    const int line = NewLine("Lips move");
    LipSync(line);
    AddExchange(Solo("mouth"), {line});
    Map<String, String> remap;
    // Two steps lead to the speaker: the line belongs to Ann, the cast has Ann playing Hero, and
    // the remap turns Hero into Sidekick.
    remap[String("Hero")] = String("Sidekick");
    Manager().SetChoreAgentRemap(remap);
    Run("mouth");
    for (int i = 0; i < 10; ++i) DialogFrame();
    EXPECT_GT(Glow(sidekick), 0.1f);
    // Exactly zero, not merely small: the lip-sync must not reach Hero at all.
    EXPECT_FLOAT_EQ(Glow(mHero), 0.0f);
}

}  // namespace

namespace {
// The watcher is a plain function with no place for state, so what it hears is gathered in a
// global.
std::string gMissingFiles;
void KeepMissingFiles(int, const char* channel, const String& text) {
    // The channel may be null, and a std::string must not be made from a null pointer, so that is
    // tested first.
    if (channel && std::string(channel) == "MissingFile") gMissingFiles += std::string(text.c_str()) + "\n";
}
}  // namespace

// A chore a dialog names that is not there, its background chore or an exchange's: the
// maker is told which dialog named it.
TEST_F(DialogRunTest, AChoreADialogNamesThatIsNotThereIsSaidWithTheDialog) {
    // The global outlives a single run of the test, so text from an earlier one is dropped.
    gMissingFiles.clear();
    // The earlier watcher is kept and put back before the checks, so later tests do not report
    // into this one.
    const ConsoleReportWatcher old = SetConsoleReportWatcher(&KeepMissingFiles);
    DialogItem* item = Solo("chored");
    item->mhBackgroundChore = Handle<Chore>(String("gone_backdrop.chore"));
    AddExchange(item, {})->mhChore = Handle<Chore>(String("gone_wave.chore"));
    Run("chored");
    Frames(4);
    SetConsoleReportWatcher(old);
    for (const char* chore : {"gone_backdrop.chore", "gone_wave.chore"})
        EXPECT_NE(gMissingFiles.find(std::string("\"") + chore +
                                     "\" was not found in the game's folders (named by \"talk.dlg\")"),
                  std::string::npos)
            << gMissingFiles;
}
