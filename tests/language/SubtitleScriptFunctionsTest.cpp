// The "LuaSubtitle" functions from Lua: the callback names, what a subtitle
// reads by its id, text agents bound to its clock, advancing, and the texts.
#include "language/SubtitleFixture.h"

#include "dialog/DialogInstance.h"
#include "language/RenderObject_Text.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/ActorAgentMapper.h"
#include "scene/Node.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "support/CategoryTexts.h"

namespace {

// Drives the subtitle functions through Lua source and checks the C++ objects behind them. Run
// evaluates one expression and gives its first result as text, so whole tables of cases can
// compare strings. Subtitles are addressed by id, and ids follow the order of creation from 1,
// because the base fixture resets the counter; adding a subtitle in the middle of a test shifts
// the ids after it. Agent names need MapBob first, which writes a mapper file and names it in the
// preferences.
class SubtitleScriptTest : public SubtitleFixture {
protected:
    // The texts of what `expression` gives; "-" for no value at all.
    static std::string Run(const std::string& expression) {
        const DCArray<String> results = ScriptManager::DoString(String(expression.c_str()));
        // An empty array has no element 0 to read. The text is copied into the returned string
        // before the array goes away.
        return results.GetSize() ? results[0].c_str() : "-";
    }
    // The mapper {Bob: bob_agent} named by the preferences.
    void MapBob() {
        ActorAgentMapper mapper;
        mapper.mActorAgentMap.SetKeyValue(String("Bob"), String("bob_agent"), true);
        MetaStream out;
        // A failed ASSERT leaves only this helper and not the test that called it, so the test
        // runs on and its agent names then fail as well.
        ASSERT_TRUE(out.Open(String((mFolder + "cast.aam").c_str()), MetaStream::eMode_Write));
        PerformSerialize(&mapper, GetMetaClassDescription<ActorAgentMapper>(), out);
        // Closing comes before the preference is set, so cast.aam is complete by the time anything
        // looks it up by that name.
        ASSERT_TRUE(out.Close());
        Of(Prefs()).SetKeyValue(String("Actor to Agent Map"), String("cast.aam"), true);
    }
};

TEST_F(SubtitleScriptTest, TheSettersTakeNamesClearOnNilAndKeepTheNameOnAnythingElse) {
    struct Case {
        const char* script;
        const String& (*get)();
        const char* name;
    } const cases[] = {
        {"SubtitleSetCreateCallback('OnCreate')", &Subtitle::GetCreateCallback, "OnCreate"},
        // A number names no function: said, and the name set before stays.
        {"SubtitleSetCreateCallback(5)", &Subtitle::GetCreateCallback, "OnCreate"},
        {"SubtitleSetCreateCallback(nil)", &Subtitle::GetCreateCallback, ""},
        {"SubtitleSetDestroyCallback('OnDestroy')", &Subtitle::GetDestroyCallback, "OnDestroy"},
        {"SubtitleSetBeginSequenceCallback('OnBegin')", &Subtitle::GetBeginSequenceCallback, "OnBegin"},
        {"SubtitleSetEndSequenceCallback('OnEnd')", &Subtitle::GetEndSequenceCallback, "OnEnd"},
        {"SubtitleSetEndSequenceCallback({})", &Subtitle::GetEndSequenceCallback, "OnEnd"},
        {"SubtitleSetEndSequenceCallback('')", &Subtitle::GetEndSequenceCallback, ""},
    };
    // The rows depend on their order, because the callback names are static and carry over.
    // 'OnCreate' has to be in place for the 5 to leave it standing, and nil then clears it. In the
    // same way {} keeps 'OnEnd' and the empty string clears it.
    for (const Case& c : cases) {
        // select('#', ...) counts results: a setter that returns nothing gives "0", while one that
        // returned nil would give "1".
        EXPECT_EQ(Run(std::string("select('#', ") + c.script + ")"), "0") << c.script;
        EXPECT_EQ(c.get(), String(c.name)) << c.script;
    }
}

TEST_F(SubtitleScriptTest, TheReadersAnswerByTruncatedIdWithDefaultsForNoSubtitle) {
    MapBob();
    // Contributions multiply along the parent chain: 0.5 here times 0.5 on the child clock is the
    // 0.25 expected for subtitle 1.
    PlaybackController& parent = Clock(0.5f);
    PlaybackController& clock = Clock(0.5f, 4.0f);
    clock.SetParent(&parent);
    Show(kWord, clock);                                  // 1
    PlaybackController& dialog = Clock(1.0f);
    // The dialog instance is found through the clock's object data under this name. Subtitle 2
    // therefore answers 12, while the clock of subtitle 1 carries no such object and gives nil.
    dialog.AddObjData(new DialogInstance::InstanceID(12), String("dialog_instance"));
    Show(kHello, dialog);                                // 2
    Show(kHidden, dialog);                               // 3: "Ann" is no actor of the map
    mSubtitles.push_back(std::make_unique<Subtitle>());  // 4: nothing shown
    // Ids are cut towards zero. 2.9 becomes 2, a line of Bob's, where rounding would reach
    // subtitle 3 and give Ann. -0.5 becomes 0, which no subtitle has. Unknown ids and the subtitle
    // that shows nothing give an empty text, 0 or nil rather than an error.
    struct Case {
        const char* expression;
        const char* result;
    } const cases[] = {
        {"SubtitleGetText(1)", "word"},
        {"SubtitleGetText(9)", ""},
        {"SubtitleGetPrefix(2.9)", "Bob"},
        {"SubtitleGetPrefix(-0.5)", ""},
        {"SubtitleGetPrefix(4)", ""},
        {"SubtitleGetDlgInstanceID(1)", "nil"},
        {"SubtitleGetDlgInstanceID(2)", "12"},
        {"SubtitleGetDlgInstanceID(9)", "nil"},
        {"SubtitleGetContribution(1)", "0.25"},
        {"SubtitleGetContribution(4)", "0"},
        {"SubtitleGetLength(1)", "4"},
        {"SubtitleGetLength(9)", "0"},
        {"SubtitleGetAgentName(2)", "bob_agent"},
        {"SubtitleGetAgentName(3)", ""},
        {"SubtitleGetAgentName(4)", ""},
        {"select('#', SubtitleGetText())", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.expression), c.result) << c.expression;
    // Belongs to the last row: the call without an argument returns no value at all and is
    // reported as well.
    EXPECT_TRUE(Reported("SubtitleGetText"));

    // The markup stays only where the preference says so.
    Of(Prefs()).SetKeyValue(String("Strip director's comments"), false, true);
    // Subtitle 1 has been on display since before the preference changed, so the text must be
    // worked out at each read and not kept from Display.
    EXPECT_EQ(Run("SubtitleGetText(1)"), "[a] word {b}");
    Of(Prefs()).SetKeyValue(String("Strip director's comments"), true, true);
    EXPECT_EQ(Run("SubtitleGetText(1)"), "word");
}

TEST_F(SubtitleScriptTest, ATextAgentFollowsTheClockOfTheSubtitleBoundToIt) {
    Agent& caption = MakeAgent("caption");
    Agent& plain = MakeAgent("plain");
    // Binding sets the clock pointer of a text object that is already on the agent's node. Only
    // caption is given one; plain stays without for the last check.
    auto* text = caption.GetNode()->AddObjData(new RenderObject_Text(Ptr<Scene>(&mScene)), String());
    PlaybackController& first = Clock();
    PlaybackController& second = Clock();
    Show(kHello, first);
    Show(kWord, second);
    // Subtitle 1 runs under first, so that is the clock the text has to receive.
    Run("SubtitleBindDisplayAgent(1, 'caption')");
    EXPECT_EQ(text->mpPlaybackController.Get(), &first);
    Run("SubtitleBindDisplayAgent(9, 'caption')");
    EXPECT_EQ(text->mpPlaybackController.Get(), &first) << "no subtitle 9";
    // Unbinding through another subtitle still lets go.
    Run("SubtitleUnbindDisplayAgent(2, 'caption')");
    // The text held first while subtitle 2 runs under second, so unbinding does not compare clocks
    // before it clears the pointer.
    EXPECT_EQ(text->mpPlaybackController.Get(), nullptr);
    // An agent without a text object gets none.
    const int objects = plain.GetNode()->GetObjDataCount();
    Run("SubtitleBindDisplayAgent(1, 'plain')");
    EXPECT_EQ(plain.GetNode()->GetObjDataCount(), objects);
}

TEST_F(SubtitleScriptTest, AdvancingFromScriptsMarksTheSubtitles) {
    PlaybackController& soon = Clock(1.0f, 2.0f);
    PlaybackController& late = Clock(1.0f, 8.0f);
    Subtitle& a = Show(kHello, soon);
    Subtitle& b = Show(kHello, late);
    // Id 2 is b, the second one shown. The call leaves only a mark: no frame update runs in this
    // test, so the marks stay to be read.
    Run("SubtitleAdvanceToEnd(2)");
    EXPECT_TRUE(b.IsAdvanceToEndPending());
    EXPECT_FALSE(a.IsAdvanceToEndPending());
    // Takes the shown subtitle whose clock ends soonest. a has 2 seconds left and b has 8, so a is
    // marked now.
    Run("AdvanceActiveSubtitles()");
    EXPECT_TRUE(a.IsAdvanceToEndPending());
}

TEST_F(SubtitleScriptTest, TheFourteenFunctionsInTheirOrderWithTheirTexts) {
    // Each row holds the name, the prototype and the help text of one function. A function that is
    // added, moved, renamed or reworded needs the same change here.
    ExpectCategoryTexts(LuaSubtitleFunctions, "LuaSubtitle", {
        {"SubtitleSetBeginSequenceCallback", "nil SubtitleSetBeginSequenceCallback(callback)",
         "Sets the name of the lua function to call when a new subtitle sequence begins.\nThe lua function must have "
         "the following prototype:\nlua_func()"},
        {"SubtitleSetEndSequenceCallback", "nil SubtitleSetEndSequenceCallback(callback)",
         "Sets the name of the lua function to call when a new subtitle sequence ends.\nThe lua function must have "
         "the following prototype:\nlua_func()"},
        {"SubtitleSetCreateCallback", "nil SubtitleSetCreateCallback(callback)",
         "Sets the name of the lua function to call when a new subtitle is created.\nThe lua function must have the "
         "following prototype:\n\tlua_func( subtitle_ID )"},
        {"SubtitleSetDestroyCallback", "nil SubtitleSetDestroyCallback(callback)",
         "Sets the name of the lua function to call when a new subtitle is being destroyed.\nThe lua function must "
         "have the following prototype:\n\tlua_func( subtitle_ID )"},
        {"SubtitleGetPrefix", "string SubtitleGetPrefix(id)", "Gets the prefix string for the subtitle with the given ID"},
        {"SubtitleGetText", "string SubtitleGetText(id)", "Gets the text string for the subtitle with the given ID"},
        {"SubtitleBindDisplayAgent", "nil SubtitleBindDisplayAgent(id,agent)",
         "Bind the subtitle to the agent used to display the subtitle"},
        {"SubtitleUnbindDisplayAgent", "nil SubtitleUnbindDisplayAgent(id,agent)",
         "Bind the subtitle to the agent used to display the subtitle"},
        {"SubtitleGetDlgInstanceID", "int SubtitleGetDlgInstanceID(id)",
         "Gets the dialog instance ID associated with the subtitle with the given ID, or nil if none"},
        {"SubtitleAdvanceToEnd", "nil SubtitleAdvanceToEnd(id)", "Terminates the subtitle with the given id"},
        {"AdvanceActiveSubtitles", "nil AdvanceActiveSubtitles()",
         "advances the currently active subtitle(s) to their end"},
        {"SubtitleGetContribution", "float SubtitleGetContribution(id)",
         "Gets the playback controller contribution for the given subtitle"},
        {"SubtitleGetLength", "float SubtitleGetLength(id)", "Gets the playback controller length for the given subtitle"},
        {"SubtitleGetAgentName", "string SubtitleGetAgentName(id)",
         "Gets the name of the agent associated with the subtitle"},
    });
}

}  // namespace
