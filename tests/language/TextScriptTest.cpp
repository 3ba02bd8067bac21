// The "LuaText" functions from Lua on the text agent "caption" of an open
// scene: its runtime set derives from its scene entry, which derives from the
// text module's set (text "From the module"); fonts are the box font
// (every glyph 10 x 20 glyph pixels) and "wide.font".
#include <gtest/gtest.h>

#include <string>

#include "anim/PlaybackController.h"
#include "language/RenderObject_Text.h"
#include "resource/ModulePropertySets.h"
#include "scene/SceneFixture.h"
#include "support/CategoryTexts.h"
#include "script/ScriptCategories.h"
#include "support/BoxFont.h"

namespace {

using PC = PlaybackController;

// Each test gets an open scene with two agents: "caption", whose scene entry takes the module set
// as a parent and which therefore has a text object, and "plain", which has neither. The tests
// drive the functions through Lua with Errors(), then look at the result from three sides: Lua
// globals, the agent's own property set and the text object itself.
class TextScriptTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        mModule = MakeSet("module_text.prop");
        // These values sit in the module set and not in the agent's own, so a getter that returns
        // them must have searched the parents.
        Of(mModule).SetKeyValue(String("Text String"), String("From the module"), true);
        Of(mModule).SetKeyValue(String("Text Min Width"), 0.25f, true);
        Of(mModule).SetKeyValue(String("Text Background Color"), Color(0.5f, 0, 0, 1), true);
        LoadModuleHandles();
        mFont = Handle<Font>(mCache->Create(String("box.font"), MakeBoxFont(), GetMetaClassDescription<Font>()));
        Font* wide = MakeBoxFont();
        // A different height makes this a second, distinct font; the tests tell the two apart by
        // resource name.
        wide->mHeight = 40.0f;
        mWide = Handle<Font>(mCache->Create(String("wide.font"), wide, GetMetaClassDescription<Font>()));
        Of(mModule).SetKeyValue(String("Text Font"), mFont, true);
        // The switch is a process-wide variable that scripts can change, so it is reset here and
        // again in TearDown; otherwise one test's setting would reach the next.
        RenderEmptyChars = false;

        // The parent is added to the scene entry before the scene opens, because the agent and its
        // text object are looked up as soon as Open() returns.
        Scene& scene = NewScene("text.scene");
        Scene::AgentInfo* info = Add(scene, "caption");
        EXPECT_TRUE(info->mAgentSceneProps.AddParent(mModule));
        Add(scene, "plain");
        scene.Open();
        mCaption = FindAgent(String("caption"));
        // A fatal failure in SetUp keeps the test body from running, so the tests may use mCaption
        // and TextObject() without checking them again. This check has to precede the next one,
        // since TextObject() dereferences the agent.
        ASSERT_TRUE(mCaption);
        ASSERT_NE(TextObject(), nullptr);
    }
    void TearDown() override {
        // References are let go from the outside in: first the agent, then the scenes, and then
        // the clocks that lost their last holder when the scenes closed. Collecting before the
        // scenes close would leave clocks that a text object still holds.
        mCaption = Ptr<Agent>();
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        PC::CollectUnreferenced();
        RenderEmptyChars = false;
        mFont.Clear();
        mWide.Clear();
        ReleaseModuleHandles();
        mModule = Handle<PropertySet>();
        SceneFixture::TearDown();
    }

    // Looks the object up at each call instead of keeping a pointer. mCaption must be set, as it
    // is dereferenced unchecked.
    RenderObject_Text* TextObject() { return mCaption->GetNode()->GetObjData<RenderObject_Text>(String(), false); }
    PropertySet& Own() { return *PropertySet::Resolve(mCaption->GetProperties()); }
    // Runs `call` and dispatches the changed keys; its "ScriptError" reports, joined.
    std::string Errors(const std::string& call) {
        // The reports are taken before the update, so the returned text belongs to the call alone.
        // The update is what carries a changed key to the text object; without it a test would
        // read the object's old values right after a setter.
        const std::string errors = RunForErrors(call);
        PropertySet::UpdateAll();
        return errors;
    }
    // The global's value as Lua prints it, "nil" included.
    std::string Value(const char* global) {
        // The conversion runs in Lua through the scratch global _s, so fields work as well as
        // names: "c.r" becomes `_s = tostring(c.r)`. Each call overwrites _s, but the result is
        // returned as a string of its own, so several calls can be joined in one expression.
        EXPECT_EQ(Run(std::string("_s = tostring(") + global + ")"), "");
        return Text("_s");
    }
    // Every key of the agent's own set, so that a change anywhere shows.
    std::string OwnKeys() {
        Set<String> names;
        // The false arguments here and below keep the parents' keys out: before any setter runs
        // the result is just "Runtime: Visible=True;", although the module set holds several text
        // keys.
        Own().GetKeyNames(names, false);
        std::string all;
        for (const String& name : names) {
            String value;
            Own().KeyValueToString(name, value, false);
            all += std::string(name.c_str()) + "=" + value.c_str() + ";";
        }
        return all;
    }

    Handle<PropertySet> mModule;
    Handle<Font> mFont;
    Handle<Font> mWide;
    Ptr<Agent> mCaption;
};

TEST_F(TextScriptTest, TheCategoryHoldsTheTwentyFunctionsWithTheirTexts) {
    // Each row gives a function's name, its signature and its description. A function that is
    // added or reworded in the category needs its row changed here as well.
    ExpectCategoryTexts(LuaTextFunctions, "LuaText", {
        {"TextRenderEmptyChars", "nil TextRenderEmptyChars(_bOnOff)",
         "For backwards compat so that we can properly render the correct number of characters."},
        {"TextGet", "string TextGet(text_agent)", "Get text string."},
        {"TextSet", "nil TextSet(text_agent,string)", "Set text string."},
        {"TextEnableBackground", "nil TextEnableBackground(text_agent,bEnable)", "Enable / disable text background."},
        {"TextGetBackgroundColor", "Color TextGetBackgroundColor(text_agent)", "Get text background color."},
        {"TextSetBackgroundColor", "nil TextSetBackgroundColor(text_agent,color)", "Set text background color."},
        {"TextSetColor", "nil TextSetColor(text_agent,color)", "Set text color."},
        {"TextSetFont", "nil TextSetFont(text_agent,font)", "Set text font."},
        {"TextSetKerning", "nil TextSetKerning(text_agent,kern)", "Set text kerning."},
        {"TextGetMinWidth", "float TextGetMinWidth(text_agent)", "Get text minimum width."},
        {"TextSetMinWidth", "nil TextSetMinWidth(text_agent,min_width)", "Set text minimum width."},
        {"TextSetScale", "nil TextSetScale(text_agent,scale)", "Set text scale."},
        {"TextSetWidth", "nil TextSetWidth(text_agent,width)", "Set text width."},
        {"TextGetNumPages", "int TextGetNumPages(text_agent)", "Get the number of text pages."},
        {"TextGetCurPage", "int TextGetCurPage(text_agent)", "Get the current text page index."},
        {"TextSetCurPage", "nil TextSetCurPage(text_agent,page)", "Set the current text page index."},
        {"TextAdvancePage", "nil TextAdvancePage(text_agent)", "Advance text page."},
        {"TextGetHeight", "float TextGetHeight(text_agent)", "Get the height of the text in the text agent"},
        {"TextGetWidth", "float TextGetWidth(text_agent)", "Get the width of the text in the text agent"},
        {"TextCreatePlaybackController", "pbc TextCreatePlaybackController(text_agent)", ""},
    });
}

// Keys written by the setters: local keys of the agent's own set, which the
// text object follows; the getters search the parents.
TEST_F(TextScriptTest, SettersWriteTheAgentsOwnKeysAndGettersSearchItsParents) {
    // Before any write: the module's values.
    ASSERT_EQ(Errors("t = TextGet('caption') w = TextGetMinWidth('caption') c = TextGetBackgroundColor('caption')"),
              "");
    EXPECT_EQ(Text("t"), "From the module");
    EXPECT_EQ(Number("w"), 0.25);
    EXPECT_EQ(Value("c.r") + " " + Value("c.a"), "0.5 1");
    // Reading leaves no trace: the inherited values were not copied into the agent's own set.
    EXPECT_EQ(OwnKeys(), "Runtime: Visible=True;");

    struct Case {
        const char* call;
        const char* key;
        const char* stored;  // the key's text in the agent's own set
    };
    // The rows run in order on the same agent and their writes add up, which the checks after the
    // loop rely on: the background ends off, the scale at 2 and the minimum width at 0.75. Several
    // rows also show a conversion: the number 5 is stored as the text "5", the text '1.5' as the
    // number 1.5, and 1 and nil as True and False.
    const Case cases[] = {
        {"TextSet('caption', 5)", "Text String", "5"},
        {"TextSet('caption', 'Hello')", "Text String", "Hello"},
        {"TextEnableBackground('caption', 1)", "Text Background", "True"},
        {"TextEnableBackground('caption', nil)", "Text Background", "False"},
        {"TextSetColor('caption', {r = 1, g = 0.5, b = 0, a = 1})", "Text Color", "1.000000,0.500000,0.000000,1.000000"},
        {"TextSetBackgroundColor('caption', {r = 0, g = 0, b = 1, a = 0.5})", "Text Background Color", "0.000000,0.000000,1.000000,0.500000"},
        {"TextSetKerning('caption', '1.5')", "Text Kerning", "1.500000"},
        {"TextSetMinWidth('caption', 0.75)", "Text Min Width", "0.750000"},
        {"TextSetScale('caption', 2)", "Text Scale", "2.000000"},
        {"TextSetWidth('caption', 0.5)", "Text Width", "0.500000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Errors(c.call), "") << c.call;
        String stored;
        // The false limits the lookup to the agent's own set, so a setter that wrote elsewhere
        // fails here even where the module holds the same key, as it does for "Text Min Width"
        // with 0.25.
        ASSERT_TRUE(Own().KeyValueToString(String(c.key), stored, false)) << c.call;
        EXPECT_EQ(std::string(stored.c_str()), c.stored) << c.call;
    }
    // A table for the text is said, and the text becomes the empty one.
    EXPECT_NE(Errors("TextSet('caption', {})").find("argument 2 is a table; a text is taken"), std::string::npos);
    {
        String stored;
        // The key is still present in the agent's own set, so the module's text does not show
        // through again.
        ASSERT_TRUE(Own().KeyValueToString(String("Text String"), stored, false));
        EXPECT_EQ(std::string(stored.c_str()), "");
    }
    // Puts a known text back for the checks that follow.
    ASSERT_EQ(Errors("TextSet('caption', 'Hello')"), "");
    // The object follows, and the getters now read the local values.
    RenderObject_Text& text = *TextObject();
    EXPECT_EQ(std::string(text.mText.c_str()), "Hello");
    EXPECT_EQ(text.mColor, Color(1, 0.5f, 0, 1));
    EXPECT_EQ(text.mScale, 2.0f);
    // The row with nil came after the row with 1, so the flag must have been cleared again.
    EXPECT_FALSE(text.mFlags & RenderObject_Text::kBackground);
    ASSERT_EQ(Errors("t = TextGet('caption') w = TextGetMinWidth('caption') c = TextGetBackgroundColor('caption')"),
              "");
    EXPECT_EQ(Text("t"), "Hello");
    EXPECT_EQ(Number("w"), 0.75);
    // Blue at half alpha is the local color; the module's is a half red at full alpha, so the two
    // cannot be confused.
    EXPECT_EQ(Value("c.b") + " " + Value("c.a"), "1 0.5");
    // The module's own value is untouched.
    String moduleText;
    // Read without the parents, to see what the module set itself holds.
    ASSERT_TRUE(Of(mModule).GetKeyValue(String("Text String"), moduleText, false));
    EXPECT_EQ(std::string(moduleText.c_str()), "From the module");
    // An agent without a text object: the keys all the same, nil from getters
    // that reach no set holding the key.
    ASSERT_EQ(Errors("TextSet('plain', 'x') t = TextGet('plain') w = TextGetMinWidth('plain')"), "");
    EXPECT_EQ(Text("t"), "x");
    EXPECT_EQ(Type("w"), LUA_TNIL);
}

TEST_F(TextScriptTest, AFontIsSetOnlyWhenItLoads) {
    RenderObject_Text& text = *TextObject();
    // The name is given without its extension and still resolves to "wide.font".
    ASSERT_EQ(Errors("TextSetFont('caption', 'wide')"), "");
    EXPECT_EQ(std::string(text.mhFont.GetObjectName().c_str()), "wide.font");
    // A name that does not load gives no script error, unlike the table in the next call, which is
    // not a resource at all. The font set first has to survive both calls, in the object and in
    // the key.
    ASSERT_EQ(Errors("TextSetFont('caption', 'missing')"), "");
    ASSERT_EQ(Errors("TextSetFont('caption', {})"),  // not a resource
              "test:1: TextSetFont: argument 2 is a table that is not an object; a \".font\" resource (its name or "
              "table) is taken");
    EXPECT_EQ(std::string(text.mhFont.GetObjectName().c_str()), "wide.font");
    Handle<Font> stored;
    ASSERT_TRUE(Own().GetKeyValue(String("Text Font"), stored, false));
    EXPECT_EQ(std::string(stored.GetObjectName().c_str()), "wide.font");
}

// "a\nb\nc\nd\ne" in two-line pages: three pages.
TEST_F(TextScriptTest, PagesAreSelectedByATruncatedIndexAndReadAsStored) {
    // The doubled backslash leaves \n for Lua to turn into a line break. Five lines at two to a
    // page make the pages "a b", "c d" and "e", with indices 0 to 2.
    ASSERT_EQ(Errors("TextSet('caption', 'a\\nb\\nc\\nd\\ne')"), "");
    ASSERT_EQ(Errors("n = TextGetNumPages('caption')"), "");
    EXPECT_EQ(Number("n"), 3);
    struct Case {
        const char* call;
        int page;
    };
    // Each row starts from the page the row before it left. An index loses its fraction toward
    // zero, so 1.9 selects 1 and -0.5 selects 0. An index outside 0 to 2 is ignored rather than
    // clamped: 3 leaves page 1, and -1 leaves page 2.
    const Case cases[] = {
        {"TextSetCurPage('caption', 1.9)", 1}, {"TextSetCurPage('caption', 3)", 1},
        {"TextSetCurPage('caption', -0.5)", 0}, {"TextSetCurPage('caption', 2)", 2},
        {"TextSetCurPage('caption', -1)", 2},   {"TextSetCurPage('caption', 0)", 0},
        {"TextAdvancePage('caption')", 0},  // no clock: nothing moves
    };
    for (const Case& c : cases) {
        // Setter and getter run in one chunk, so the page is read back before Errors() dispatches
        // any changed keys.
        ASSERT_EQ(Errors(c.call + std::string(" p = TextGetCurPage('caption')")), "") << c.call;
        EXPECT_EQ(Number("p"), c.page) << c.call;
    }

    // A clock bound: it shows page 2 (its time at 0.9 of its length) while
    // the stored page stays 0 ...
    ASSERT_EQ(Errors("c = TextCreatePlaybackController('caption')"), "");
    RenderObject_Text& text = *TextObject();
    PC* clock = text.mpPlaybackController.Get();
    ASSERT_NE(clock, nullptr);
    // A new clock has length 0, so the test gives it one. The page shown follows time over length,
    // measured along the 9 characters of the text: page 1 begins at character 4 and page 2 at
    // character 8.
    clock->SetLength(10.0f);
    // 1 of 10 seconds is 0.9 of a character, still on page 0; 9 seconds come to 8.1 characters,
    // past the start of page 2 at 8.
    clock->SetTime(1.0f);
    ASSERT_EQ(text.GetCurrentPage(), 0);
    clock->SetTime(9.0f);
    ASSERT_EQ(text.GetCurrentPage(), 2);
    ASSERT_EQ(Errors("p = TextGetCurPage('caption')"), "");
    // The script getter reads the stored page, whereas GetCurrentPage() follows the clock.
    EXPECT_EQ(Number("p"), 0);
    // ... and advancing starts from the page shown: page 1's clock time moves
    // to the end.
    clock->SetTime(4.5f);  // page 1 (from 4/9 of the text)
    ASSERT_EQ(Errors("TextAdvancePage('caption') p = TextGetCurPage('caption')"), "");
    // The stored page becomes 1, the page that was on screen, and not a step on from the stored 0.
    // The clock jumps to 8/9 of its 10 seconds, about 8.889, which is where page 1 ends and page 2
    // begins.
    EXPECT_EQ(Number("p"), 1);
    EXPECT_NEAR(clock->GetTime(), 10.0f * 8.0f / 9.0f, 1e-4f);
}

// Width is taken from the first line alone: "ab" is two glyphs of 10, and "a\nbcd" gives 10
// although its second line is 30 wide. Heights lose their sign, so the -20 of a single line comes
// out as 20, while two lines come to 0.
TEST_F(TextScriptTest, SizesAreNeverNegative) {
    struct Case {
        const char* text;
        double width, height;
    } cases[] = {
        {"ab", 20, 20},    // one line: -20 high in the object
        {"a\nbcd", 10, 0}, // the first line's width
        {"", 0, 20},
    };
    for (const Case& c : cases) {
        // Written straight to the set instead of through TextSet, so the update has to be called
        // by hand before the object can measure the new text.
        Own().SetKeyValue(String("Text String"), String(c.text), true);
        PropertySet::UpdateAll();
        ASSERT_EQ(Errors("w = TextGetWidth('caption') h = TextGetHeight('caption')"), "");
        EXPECT_EQ(Number("w"), c.width) << c.text;
        EXPECT_EQ(Number("h"), c.height) << c.text;
    }
    // Without a text object (or an agent): 0.
    EXPECT_EQ(Errors("w = TextGetWidth('plain') h = TextGetHeight('plain') n = TextGetNumPages('plain')"), "");
    // The two sizes fall back to 0, but the page count gives nil.
    EXPECT_EQ(Value("w") + " " + Value("h") + " " + Value("n"), "0 0 nil");
    EXPECT_EQ(Errors("w = TextGetWidth('nobody')"), "test:1: TextGetWidth: argument 1: no agent is named \"nobody\"");
    // The unknown name is reported, and the call still returns a number, so a script can go on
    // calculating with it.
    EXPECT_EQ(Value("w"), "0");
}

TEST_F(TextScriptTest, ASecondClockReplacesTheFirstWhichIsCollected) {
    // Clocks are counted for the whole process, so the test compares with the count at its start.
    const int before = PC::GetCount();
    ASSERT_EQ(Errors("c1 = TextCreatePlaybackController('caption')"), "");
    // A raw pointer, good for as long as the script's c1 holds the clock. It must not be
    // dereferenced after the collection below.
    PC* first = TextObject()->mpPlaybackController.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->mName.c_str()), "ScriptTextPBC_caption");
    ASSERT_EQ(Errors("c2 = TextCreatePlaybackController('caption') l = ControllerGetLength(c2)"), "");
    EXPECT_EQ(Number("l"), 0);
    PC* second = TextObject()->mpPlaybackController.Get();
    ASSERT_NE(second, nullptr);
    // Both clocks carry the same name, built from the agent's, so the name cannot tell them apart;
    // the pointers do.
    EXPECT_NE(second, first);
    EXPECT_EQ(std::string(second->mName.c_str()), "ScriptTextPBC_caption");
    EXPECT_EQ(second->mRefCount, 2);  // the object's and the script table's
    // The text object has dropped the first clock, but the script's c1 still keeps it alive.
    EXPECT_EQ(PC::GetCount(), before + 2);
    // Once the script lets go of the first, nothing holds it.
    ASSERT_EQ(Errors("c1 = nil collectgarbage()"), "");
    PC::CollectUnreferenced();
    EXPECT_EQ(PC::GetCount(), before + 1);
    EXPECT_EQ(TextObject()->mpPlaybackController.Get(), second);
    // Without a text object: nil, and no clock.
    ASSERT_EQ(Errors("c3 = TextCreatePlaybackController('plain')"), "");
    EXPECT_EQ(Type("c3"), LUA_TNIL);
    EXPECT_EQ(PC::GetCount(), before + 1);
}

TEST_F(TextScriptTest, TheEmptyCharactersSwitchTakesTheArgumentsTruth) {
    // Truth is Lua's: 0 counts as true, and nil and false do not. The nil and false rows each
    // follow a row that switched on, so the switch has to go back.
    const struct {
        const char* call;
        bool on;
    } cases[] = {
        {"TextRenderEmptyChars(true)", true}, {"TextRenderEmptyChars(nil)", false},
        {"TextRenderEmptyChars(0)", true},    {"TextRenderEmptyChars(false)", false},
        {"TextRenderEmptyChars()", false},  // a wrong count changes nothing
    };
    for (const auto& c : cases) {
        // The result is dropped because the last row does report an error; the switch is what
        // counts here.
        Errors(c.call);
        EXPECT_EQ(RenderEmptyChars, c.on) << c.call;
    }
}

// One argument too many: a report, no result and nothing changed.
TEST_F(TextScriptTest, OneArgumentTooManyGivesNothingAndChangesNothing) {
    // Three pages are needed so that page 1 exists. Otherwise TextSetCurPage would leave the page
    // at 0 for its index alone, whatever the argument count did.
    ASSERT_EQ(Errors("TextSet('caption', 'a\\nb\\nc\\nd\\ne')"), "");
    ASSERT_EQ(Errors("n = TextGetNumPages('caption')"), "");
    ASSERT_EQ(Number("n"), 3);
    // Taken after the text is set, so the later comparison shows what the calls themselves did.
    const std::string keys = OwnKeys();
    const int clocks = PC::GetCount();
    // Apart from the extra 1, the arguments are ones the functions accept, so the count is the one
    // ground for refusing them.
    const char* const calls[] = {
        "TextRenderEmptyChars(true, 1)",
        "TextGet('caption', 1)",
        "TextSet('caption', 'x', 1)",
        "TextEnableBackground('caption', true, 1)",
        "TextGetBackgroundColor('caption', 1)",
        "TextSetBackgroundColor('caption', {r = 1, g = 1, b = 1, a = 1}, 1)",
        "TextSetColor('caption', {r = 1, g = 1, b = 1, a = 1}, 1)",
        "TextSetFont('caption', 'wide', 1)",
        "TextSetKerning('caption', 2, 1)",
        "TextGetMinWidth('caption', 1)",
        "TextSetMinWidth('caption', 2, 1)",
        "TextSetScale('caption', 2, 1)",
        "TextSetWidth('caption', 2, 1)",
        "TextGetNumPages('caption', 1)",
        "TextGetCurPage('caption', 1)",
        "TextSetCurPage('caption', 1, 1)",
        "TextAdvancePage('caption', 1)",
        "TextGetHeight('caption', 1)",
        "TextGetWidth('caption', 1)",
        "TextCreatePlaybackController('caption', 1)",
    };
    for (const char* call : calls) {
        // The function's name is the part before the parenthesis: "TextGet('caption', 1)" gives
        // "TextGet", which the report must carry.
        const std::string name = std::string(call).substr(0, std::string(call).find('('));
        // Presetting r shows that the script runs on after the report. Had the call stopped the
        // chunk, the second assignment would not take place and r would still be 'kept'.
        EXPECT_EQ(Errors(std::string("r = 'kept' r = ") + call), "test:1: " + name + ": wrong number of arguments");
        EXPECT_EQ(Type("r"), LUA_TNIL) << call;  // no result: r takes nil
    }
    EXPECT_EQ(OwnKeys(), keys);
    EXPECT_FALSE(RenderEmptyChars);
    EXPECT_EQ(TextObject()->mCurrentPage, 0);
    EXPECT_EQ(TextObject()->mpPlaybackController.Get(), nullptr);
    EXPECT_EQ(PC::GetCount(), clocks);
}

TEST_F(TextScriptTest, ASetterOnAnAgentWithoutRuntimePropertiesReportsAndChangesNothing) {
    // Created directly and without a scene, which leaves the agent without runtime properties for
    // a setter to write to.
    Ptr<Agent> bare = Agent::Create(String("bare"), Ptr<Scene>());
    ASSERT_TRUE(bare);
    EXPECT_EQ(Errors("TextSet('bare', 'x')"), "test:1: TextSet: the agent's runtime properties do not load");
    // Only the setter reports; the getter quietly gives nil.
    EXPECT_EQ(Errors("t = TextGet('bare')"), "");
    EXPECT_EQ(Type("t"), LUA_TNIL);
    // No scene owns this agent, so closing the scenes in TearDown would not remove it.
    Agent::Destroy(bare);
}

}  // namespace
