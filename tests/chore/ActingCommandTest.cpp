// Acting commands parsed against the project's actors (Hero, Clerk), an agent
// "Guard Dog" and the Clerk's style guide (class "angry", also called
// "cross"); how stops pair with the commands they end; and the word machine.
#include "ActingFixture.h"
#include "chore/ActingCommand.h"

namespace {

// Parses command texts word by word, compares stops with starts, and steps a small state machine
// by hand. SetUp puts an actor map, a style guide and an agent into the game folder before each
// test, because the words of a command are looked up there while it is parsed. The parsing tests
// run texts through ActingCommand and look at the fields left behind, also where the text fails.
// The matching test fills those fields itself, so its results depend on Matches alone, and the
// machine test uses none of the acting data.
class ActingCommandTest : public ActingFixture {
protected:
    void SetUp() override {
        ActingFixture::SetUp();
        // The base SetUp must have run by now: WriteCast stores the map's file name in the
        // preferences set that it creates.
        WriteCast();
        StyleGuide clerk;
        // Index 0 is the place of "neutral", which is pushed first; swapping the two pushes would
        // make the index point at "angry".
        clerk.mDefPaletteClassIndex = 0;
        clerk.mPaletteClasses.Push(Class("neutral"));
        // The other name lets the parse table show that a class is stored under its main name:
        // "very cross" yields palclass "angry", not "cross".
        clerk.mPaletteClasses.Push(Class("angry", {true}, {"cross"}));
        Write("Clerk.style", clerk);
        MakeAgent("Guard Dog");
    }

    using Values = std::map<std::string, std::string>;
    // A std::map sorts its keys, so the order in the command's own map does not matter, and
    // comparing whole maps fails on a surplus key as well as on a missing one.
    static Values ValuesOf(const ActingCommand& command) {
        Values values;
        for (const auto& [key, value] : command.mValues) values[key.c_str()] = value.c_str();
        return values;
    }
};

// Each row names the fields expected after one Parse. From the rows, aspect 0 goes with class
// words, 1 with looking and 3 with neither; mode 0 is a start, 1 a stop and 2 a pause. "Hero, look
// at Guard Dog" shows several rules at once: the leading actor replaces the default CLERK, the
// comma only separates, and the two words of the agent's name become one value. Map actors come
// out in capitals, while the agent keeps its spelling.
TEST_F(ActingCommandTest, CommandsParseWordByWord) {
    // One 2 and 1990 fives make a word of 1991 characters, which must come back complete as the
    // pausetime value.
    const std::string longTime = "2" + std::string(1990, '5');
    struct Case {
        std::string text;
        const char* defaultActor;
        bool valid;
        const char* actor;
        int aspect;
        int mode;
        Values values;
    } const cases[] = {
        {"Hero look at Clerk", "CLERK", true, "HERO", 1, 0, {{"looktarget", "CLERK"}}},
        {"Hero, look at Guard Dog", "CLERK", true, "HERO", 1, 0, {{"looktarget", "Guard Dog"}}},
        {"look  ,at,, Guard  Dog", "CLERK", true, "CLERK", 1, 0, {{"looktarget", "Guard Dog"}}},
        {"very cross", "CLERK", true, "CLERK", 0, 0, {{"natlangmod", "very"}, {"palclass", "angry"}}},
        {"Clerk VERY Angry", "", true, "CLERK", 0, 0, {{"natlangmod", "very"}, {"palclass", "angry"}}},
        {"pause 2.5", "CLERK", true, "CLERK", 3, 2, {{"pausetime", "2.5"}}},
        {"pause 3x", "CLERK", true, "CLERK", 3, 2, {{"pausetime", "3x"}}},
        {"stop", "CLERK", true, "CLERK", 3, 1, {}},
        {"stop looking", "CLERK", true, "CLERK", 1, 1, {}},
        {"stop angry", "CLERK", true, "CLERK", 0, 1, {{"palclass", "angry"}}},
        {"pause 0", "CLERK", false, "CLERK", 3, 2, {}},
        {"pause 0.0", "CLERK", false, "CLERK", 3, 2, {}},
        {"Pause 2", "CLERK", false, "CLERK", 3, 0, {}},
        {"look", "CLERK", false, "CLERK", 1, 0, {}},
        {"angry", "", false, "", 3, 0, {}},
        // What the words before a failing one set stays.
        {"Hero look at Nobody", "CLERK", false, "HERO", 1, 0, {}},
        {"very calm", "CLERK", false, "CLERK", 3, 0, {{"natlangmod", "very"}}},
        // No fixed work buffer: long texts parse whole.
        {"pause " + longTime, "CLERK", true, "CLERK", 3, 2, {{"pausetime", longTime}}},
        {std::string(2000, ',') + "very cross" + std::string(2000, ' '), "CLERK", true, "CLERK", 0, 0,
         {{"natlangmod", "very"}, {"palclass", "angry"}}},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 characters because the longest row holds 4010: 2000 commas, "very
        // cross" and 2000 spaces.
        SCOPED_TRACE(c.text.substr(0, 40));
        ActingCommand command;
        EXPECT_EQ(command.Parse(String(c.text.c_str()), String(c.defaultActor)), c.valid);
        // The flag is checked beside the return value because a command parsed by its constructor
        // has only the flag to tell success.
        EXPECT_EQ(command.mbValid, c.valid);
        EXPECT_STREQ(command.mActorName.c_str(), c.actor);
        EXPECT_EQ(command.mAspect, c.aspect);
        EXPECT_EQ(command.mMode, c.mode);
        EXPECT_EQ(ValuesOf(command), c.values);
    }
}

TEST_F(ActingCommandTest, WithoutTheActorMapNoWordIsAnActor) {
    // There are two ways to be without a map: the preferences name a file that does not exist, or
    // they have no such key.
    for (const char* map : {"missing.aam", ""}) {
        SCOPED_TRACE(map);
        if (*map) {
            PrefsSet().SetKeyValue(String("Actor to Agent Map"), String(map), true);
        } else {
            // The key is still set from WriteCast and the first pass. The assertion below stops
            // the test if it survives, since this pass would then only repeat the missing-file
            // case.
            PrefsSet().RemoveKey(String("Actor to Agent Map"));
            PropertySet::UpdateAll();
            ASSERT_FALSE(PrefsSet().ExistKey(String("Actor to Agent Map"), true));
        }
        // Clerk is known only through the map, so the look has no target. "Guard Dog" below is an
        // agent of the scene and is still found, and the default actor is taken as given without
        // the map.
        EXPECT_FALSE(ActingCommand(String("look at Clerk"), String("CLERK")).mbValid);
        // "Hero" is no word of the grammar now: it stays pending and the rest parses.
        const ActingCommand command(String("Hero look at Guard Dog"), String("CLERK"));
        EXPECT_TRUE(command.mbValid);
        EXPECT_STREQ(command.mActorName.c_str(), "CLERK");
        EXPECT_EQ(ValuesOf(command), (Values{{"looktarget", "Guard Dog"}}));
    }
}

TEST_F(ActingCommandTest, ValuesReadAsTextOrNumbers) {
    const ActingCommand command(String("pause 2.75s"), String("CLERK"));
    String text;
    int whole = 0;
    float number = 0;
    EXPECT_TRUE(command.GetValue(String("pausetime"), text));
    EXPECT_STREQ(text.c_str(), "2.75s");
    // Values are kept as text and converted when read. From "2.75s" the whole number is 2, cut and
    // not rounded to 3, and the float is 2.75; the trailing letter spoils neither.
    EXPECT_TRUE(command.GetIntValue(String("pausetime"), whole));
    EXPECT_EQ(whole, 2);
    EXPECT_TRUE(command.GetFloatValue(String("pausetime"), number));
    EXPECT_EQ(number, 2.75f);
    // A pause has no palclass, so the getter must return false and leave the caller's 7 alone;
    // code that presets a default can rely on this.
    whole = 7;
    EXPECT_FALSE(command.GetIntValue(String("palclass"), whole));
    EXPECT_EQ(whole, 7);
}

TEST_F(ActingCommandTest, StopsMatchTheStartsTheyEnd) {
    // Filling the fields directly allows commands that the parser would not give here, such as the
    // class "calm", which the style guide lacks, or actor names in mixed case.
    auto make = [](const char* actor, int mode, int aspect, Values values) {
        ActingCommand command;
        command.mActorName = actor;
        command.mMode = mode;
        command.mAspect = aspect;
        for (const auto& [key, value] : values) command.mValues.Insert(String(key.c_str()), String(value.c_str()));
        return command;
    };
    // The additional "very" matters: angryStop asks only for the class, so the pair matches
    // although the start holds more words than the stop.
    const ActingCommand angryStart = make("CLERK", 0, 0, {{"natlangmod", "very"}, {"palclass", "angry"}});
    const ActingCommand lookStart = make("CLERK", 0, 1, {{"looktarget", "HERO"}});
    const ActingCommand calmStart = make("CLERK", 0, 0, {{"palclass", "calm"}});
    const ActingCommand bareStop = make("clerk", 1, 3, {});
    const ActingCommand angryStop = make("Clerk", 1, 0, {{"palclass", "angry"}});
    const ActingCommand lookStop = make("CLERK", 1, 1, {});
    const ActingCommand pause = make("cLeRk", 2, 3, {{"pausetime", "1"}});
    const ActingCommand heroStop = make("HERO", 1, 3, {});
    // The rows hold references, so the commands above must outlive the table. Aspect 3 in a stop
    // fits any of the starts here, while aspect 1 does not end a start of aspect 0. A pause
    // matches starts and stops alike as long as the actor is the same, ignoring case.
    struct Case {
        const char* what;
        const ActingCommand& a;
        const ActingCommand& b;
        bool matches;
    } const cases[] = {
        {"a bare stop ends an acting start", bareStop, angryStart, true},
        {"a bare stop ends a looking start", bareStop, lookStart, true},
        {"and from the start's side", angryStart, bareStop, true},
        {"the same class", angryStop, angryStart, true},
        {"another class", angryStop, calmStart, false},
        {"a start holds the stop's words", calmStart, angryStop, false},
        {"another aspect", lookStop, angryStart, false},
        {"the same aspect", lookStop, lookStart, true},
        {"another actor", heroStop, angryStart, false},
        {"two starts", angryStart, calmStart, false},
        {"two stops", bareStop, angryStop, false},
        {"a pause matches a start", pause, angryStart, true},
        {"a pause matches a stop", pause, lookStop, true},
        {"a pause of another actor", pause, heroStop, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.Matches(c.b), c.matches) << c.what;
    // A fresh command has no values, and an empty set is contained in any other.
    EXPECT_TRUE(ActingCommand().ValuesContainedIn(angryStart));
}

TEST_F(ActingCommandTest, TheMachineKeepsFirstStatesAndIgnoresUnknownOnes) {
    DFA<String> dfa;
    int entered = 0;
    // The machine passes this pointer to the callbacks as void*, so its type must agree with the
    // cast in the callback of "B".
    dfa.SetContext(&entered);
    dfa.AddState(String("A"), false, nullptr);
    dfa.AddState(String("B"), true, [](const String&, void* context) { ++*static_cast<int*>(context); });
    // This second "B" differs in both flag and callback; the checks after the step to "B" thereby
    // tell which of the two was kept.
    dfa.AddState(String("B"), false, nullptr);
    dfa.AddTransition(String("A"), String("go"), String("B"));
    // "C" is never added as a state. The step towards it still succeeds, but it leads to a place
    // that neither accepts nor has a way out, as the transition from "C" is dropped.
    dfa.AddTransition(String("A"), String("lost"), String("C"));
    dfa.AddTransition(String("C"), String("back"), String("A"));
    EXPECT_EQ(dfa.mStates.GetSize(), 2) << "no state made for a transition";
    dfa.SetStartState(String("A"));
    dfa.Reset();
    EXPECT_FALSE(dfa.IsAccepting());
    // A refused step leaves the machine where it was, or the "go" that follows could not start
    // from "A".
    EXPECT_FALSE(dfa.Step(String("Go"))) << "classes compare byte by byte";
    EXPECT_TRUE(dfa.Step(String("go")));
    EXPECT_TRUE(dfa.IsAccepting()) << "the first state of the name stays";
    EXPECT_EQ(entered, 1);
    // "lost" leaves from "A" only, so the machine has to return from "B" to its start state first.
    dfa.Reset();
    EXPECT_TRUE(dfa.Step(String("lost")));
    EXPECT_FALSE(dfa.IsAccepting());
    EXPECT_FALSE(dfa.Step(String("back"))) << "the missing state has no transitions";
}

} // namespace
