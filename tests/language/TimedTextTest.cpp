// Timed text: an exchange without a chore, its lines one after another, each
// for its voice's length or a reading time, with the owner's list and the
// dialog instance's finish standing in for the dialog runtime.
#include <gtest/gtest.h>

#include <memory>

#include "dialog/DialogExchange.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogResource.h"
#include "language/LinePlayFixture.h"
#include "language/TimedText.h"

namespace {

// These are globals because the seams are filled with plain functions, which cannot reach the
// fixture's members.
std::vector<int> gFinished;
std::vector<std::unique_ptr<TimedText>> gOwned;

void Finish(TimedText* text) { gFinished.push_back(text->GetDialogInstanceID()); }
// Takes ownership, so clearing gOwned deletes the texts; one test uses that to delete a text in
// the middle of a line.
bool Own(TimedText* text) {
    gOwned.emplace_back(text);
    return true;
}

// Builds exchanges in a dialog item, starts them as timed text and steps frames. Tests check the
// order of the subtitle calls from Calls(), which gives those made since it was last read, and the
// instance IDs collected in gFinished.
class TimedTextTest : public LinePlayFixture {
protected:
    void SetUp() override {
        LinePlayFixture::SetUp();
        RegisterDialogElementClasses();
        gFinished.clear();
        // The resource hands the new item back through mItem, which Start() needs.
        mResource.AddResItem(String("item"), &mItem);
    }
    void TearDown() override {
        // Texts are deleted while the seams and the base fixture still stand, since deleting one
        // in mid-line makes further subtitle calls.
        gOwned.clear();
        LinePlayFixture::TearDown();
    }
    // An exchange of the given line ids, started as timed text of dialog instance 5.
    TimedText& Start(std::initializer_list<int> ids) {
        DialogExchange* exchange = mItem->AddExchange();
        for (int id : ids) exchange->AddLine()->mLangResProxy.mLangID = id;
        // Starting the text calls Own() through the seam, so the new text is the last entry of
        // gOwned when this returns.
        StartTimedText(5, Ptr<DialogExchange>(exchange));
        return *gOwned.back();
    }
    // The length the first line's controller gets when it starts; then the
    // line plays out.
    static float LineSeconds(TimedText& text) {
        // One frame starts the line, and the controller's length is valid from then on. The run
        // goes 0.2 s past that length so that the closing calls are in as well.
        LineFrame();
        EXPECT_TRUE(text.GetController()->IsPlaying());
        const float seconds = text.GetController()->mLength;
        RunFor(seconds + 0.2f);
        return seconds;
    }

    ScopedSeamFill<decltype(Seams::DialogUIAddTimedText)> mOwner{Seams::DialogUIAddTimedText, &Own};
    ScopedSeamFill<decltype(Seams::DialogInstanceFinishTimedText)> mFinish{Seams::DialogInstanceFinishTimedText,
                                                                           &Finish};
    DialogResource mResource;
    DialogItem* mItem = nullptr;
};

TEST_F(TimedTextTest, ALineLastsItsReadingTimeOrItsVoice) {
    struct Case {
        const char* text;
        float voice;
        float seconds;
        const char* calls;
    };
    // Reading time is 0.075 s a character and at least 1 s: 20 characters give 1.5 s, 30 give 2.25
    // s, and 10 would give 0.75 s and are raised to 1. A voice replaces the reading time even
    // below that minimum, as 0.4 s shows. The rows without calls still take their time but show no
    // subtitle.
    const Case cases[] = {
        {"abcdefghijklmnopqrst", 0.0f, 1.5f, "begin,create 2,destroy 2,end"},
        {"abcdefghij", 0.0f, 1.0f, "begin,create 2,destroy 2,end"},
        {"", 0.0f, 1.0f, ""},
        {"A longer line than its voice is", 0.4f, 0.4f, "begin,create 2,destroy 2,end"},
        {"[a bracketed comment of 30 b.]", 0.0f, 2.25f, ""},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LanguageDatabase& db = UseDatabase((std::to_string(id) + ".langdb").c_str());
        db.mLanguageResources[id] = Line(id, "Hero", c.text);
        if (c.voice > 0) Voice(id, c.voice);
        // Each row that shows a subtitle expects "create 2", so the numbering is set back before
        // each start.
        Subtitle::SetNextIDCandidate(1);
        TimedText& text = Start({id});
        EXPECT_FLOAT_EQ(LineSeconds(text), c.seconds);
        EXPECT_EQ(Calls(), c.calls);
        gOwned.clear();
        ++id;
    }
}

TEST_F(TimedTextTest, ThreeLinesFormOneSequenceAndTheInstanceHearsTheEnd) {
    LanguageDatabase& db = UseDatabase("english.langdb");
    for (int id : {1, 2, 3}) db.mLanguageResources[id] = Line(id, "Hero", "Short");
    TimedText& text = Start({1, 2, 3});
    // Three short lines take the minimum of 1 s each; the extra half second leaves room for the
    // frames between them.
    RunFor(3.5f);
    // A single begin and end enclose the three subtitles, and each line is destroyed before the
    // next is created.
    EXPECT_EQ(Calls(), "begin,create 2,destroy 2,create 3,destroy 3,create 4,destroy 4,end");
    EXPECT_TRUE(text.IsFinished());
    EXPECT_EQ(gFinished, std::vector<int>{5});
}

TEST_F(TimedTextTest, ActionLinesPlayNothing) {
    struct Case {
        const char* what;
        std::initializer_list<int> ids;
        float seconds;
        const char* calls;
    };
    // The Narrator's lines make no calls and take no reading time. The first row is finished after
    // 0.05 s, and in the second 2.5 s cover the two lines of 1 s.
    const Case cases[] = {
        {"only action lines: finished at the first update", {3, 4}, 0.05f, ""},
        {"two text lines, then an action line", {1, 2, 3}, 2.5f, "begin,create 2,destroy 2,create 3,destroy 3,end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageDatabase& db = UseDatabase("english.langdb");
        db.mLanguageResources[1] = Line(1, "Ann", "Short");
        db.mLanguageResources[2] = Line(2, "Ann", "Short");
        db.mLanguageResources[3] = Line(3, "Narrator", "Hero walks off");
        db.mLanguageResources[4] = Line(4, "Narrator", "Hero waves");
        gFinished.clear();
        TimedText& text = Start(c.ids);
        RunFor(c.seconds);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_TRUE(text.IsFinished());
        EXPECT_EQ(gFinished, std::vector<int>{5});
        gOwned.clear();
        EndCase();
    }
}

TEST_F(TimedTextTest, AdvanceToEndEndsTheCurrentLineAndPlaysNoMore) {
    LanguageDatabase& db = UseDatabase("english.langdb");
    for (int id : {1, 2, 3}) db.mLanguageResources[id] = Line(id, "Hero", "Short");
    TimedText& text = Start({1, 2, 3});
    // At 1.5 s the first line is over and the second is half way through.
    RunFor(1.5f);
    EXPECT_EQ(Calls(), "begin,create 2,destroy 2,create 3");
    text.AdvanceToEnd();
    RunFor(0.2f);
    EXPECT_EQ(Calls(), "destroy 3");
    EXPECT_TRUE(text.IsFinished());
    EXPECT_EQ(gFinished, std::vector<int>{5});
    // Long enough for the third line to have appeared, had it still been due.
    RunFor(2.0f);
    EXPECT_EQ(Calls(), "");
}

TEST_F(TimedTextTest, DeletingItWhileALinePlaysDestroysThatLineAtOnce) {
    LanguageDatabase& db = UseDatabase("english.langdb");
    db.mLanguageResources[1] = Line(1, "Hero", "Short");
    Start({1});
    RunFor(0.2f);
    EXPECT_EQ(Calls(), "begin,create 2");
    gOwned.clear();
    // The calls come from the deletion itself, as no frame has run since.
    EXPECT_EQ(Calls(), "destroy 2,end");
    RunFor(0.2f);
    // A deleted text does not report its finish to the dialog instance.
    EXPECT_TRUE(gFinished.empty());
}

TEST_F(TimedTextTest, ALanguageSwitchBetweenLinesPlaysTheRestInTheNewLanguage) {
    LanguageDatabase& english = UseDatabase("english.langdb");
    english.mLanguageResources[1] = Line(1, "Hero", "Hello");
    english.mLanguageResources[2] = Line(2, "Hero", "Goodbye");
    Start({1, 2});
    // The first line is now on screen in English; the switch falls in the middle of it.
    RunFor(0.2f);
    LanguageDatabase& french = UseDatabase("french.langdb");
    french.mLanguageResources[1] = Line(1, "Hero", "Bonjour");
    french.mLanguageResources[2] = Line(2, "Hero", "Au revoir");
    // The old database goes from the cache: nothing may still point into it.
    mCache->Purge(String("english.langdb"));
    // 1.2 s in total: the first line's second is over and the second line is showing, looked up in
    // the new database.
    RunFor(1.0f);
    const Subtitle* shown = gOwned.back()->GetSubtitle();
    ASSERT_TRUE(shown);
    const LanguageResource* line = shown->GetLanguageResource().operator->();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetText(), String("Au revoir"));
}

}  // namespace
