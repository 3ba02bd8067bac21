// A language switch during play, the sample game's way: line 1 of english.langdb and
// french.langdb, its voice "1.vox" in each language's folder (1.76 s in english, 1.92 s
// in french), a chore on Hero speaking it. What was read from the old language's folder
// is read again from the new one: at once when nothing plays it; when something does, a
// lookup by name finds the new language's at once while the play goes on with the old
// one. A chore re-timed to the old lines is read again too, so that it can be re-timed.
#include <gtest/gtest.h>

#include "language/LinePlayFixture.h"
#include "resource/DirectoryWin32.h"
#include "resource/ObjCache.h"

namespace {

constexpr float kEnglish = 1.76f;
constexpr float kFrench = 1.92f;

class LanguageSwitchTest : public LinePlayFixture {
protected:
    void SetUp() override {
        LinePlayFixture::SetUp();
        for (const auto& [language, seconds] : {std::pair{"english", kEnglish}, std::pair{"french", kFrench}}) {
            const std::string bytes = SilentVoiceFile(seconds);
            ASSERT_FALSE(bytes.empty());
            Write(std::string("Localized/") + language + "/1.vox", bytes);
        }
        // Mounted afresh to see the language folders, each disabled as start-up leaves it.
        mFileSys.RemoveRoot(mPack.get());
        mFileSys.RemoveRoot(mProject.get());
        Mount();
        FileSys_Directory* localized = mPack->FindDirectory(String((Home() + "Localized\\").c_str()));
        ASSERT_NE(localized, nullptr);
        localized->SetDisabled(true, true);
        localized->SetDisabled(false, false);
        UseDatabase("english.langdb").mLanguageResources[1] = Line(1, "Hero", "Hello from the sample game");
    }

    // "hello.chore": Hero speaks line 1 from 0 s in a block laid out for a take of
    // `recorded` seconds (the english one unless said), in a chore `length` long.
    Chore& Hello(float recorded = kEnglish, float length = kEnglish) {
        Chore& chore = NewChore("hello.chore", length);
        ChoreResource& line = Track(chore, "1.langres");
        line.mResLength = recorded;
        line.AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, recorded);
        AgentOf(chore, "Hero", {0});
        return chore;
    }
    // Hello written to "hello.chore" and read back from there, as a game's chores are.
    Handle<Chore> HelloFromItsFile(float recorded = kEnglish, float length = kEnglish) {
        mCache->Purge(String("hello.chore"));  // one read before goes
        Hello(recorded, length);
        Write("hello.chore", "");
        EXPECT_TRUE(Handle<Chore>(String("hello.chore")).Save());
        mChores.clear();
        mCache->Purge(String("hello.chore"));
        return Handle<Chore>(String("hello.chore"));
    }
    void French() { UseDatabase("french.langdb").mLanguageResources[1] = Line(1, "Hero", "Bonjour"); }
    // The record a lookup of the voice by name finds now.
    static HandleBase Found(const char* name = "1.vox") { return Handle<VoiceData>(String(name)); }
    // The length of the voice while a playing line holds it locked; 0 when none does.
    static float HeldLength(const HandleBase& voice) {
        HandleObjectInfo* record = voice.mpHandleObjectInfo;
        return record && record->IsInUse() ? static_cast<VoiceData*>(record->mpObject)->mLength : 0.0f;
    }
    // The length of the voice the lookup by name finds, held by a playing line.
    static float SpokenLength(const char* name = "1.vox") { return HeldLength(Found(name)); }
    static float VoiceLength(const char* name = "1.vox") {
        const Handle<VoiceData> voice(Found(name));
        return voice.GetHandleObjectPointer() ? voice->mLength : 0.0f;
    }
    static float LineLength() {
        const Handle<LanguageResource> line(String("1.langres"));
        float length = 0.0f;
        if (void* object = line.GetHandleObjectPointer())
            PerformMetaOperation(object, GetMetaClassDescription<LanguageResource>(), nullptr, eMetaOpGetLength,
                                 nullptr, &length);
        return length;
    }
};

TEST_F(LanguageSwitchTest, ASwitchDuringTheLineSpeaksTheNewLanguageOnceTheLineIsOver) {
    Chore& hello = Hello();
    Ptr<PC> first = Play(hello);
    RunFor(0.5f);
    const HandleBase spoken = Found();
    EXPECT_FLOAT_EQ(HeldLength(spoken), kEnglish);
    French();
    RunFor(0.5f);
    EXPECT_FLOAT_EQ(HeldLength(spoken), kEnglish) << "the line in play goes on as it began";
    EXPECT_FLOAT_EQ(VoiceLength(), kFrench) << "while a lookup finds the french voice";
    RunFor(2.0f);
    first = Ptr<PC>();
    PC::CollectUnreferenced();
    EXPECT_FLOAT_EQ(VoiceLength(), kFrench);
    EXPECT_FLOAT_EQ(LineLength(), kFrench);
    Ptr<PC> second = Play(hello);
    LineFrame();
    EXPECT_FLOAT_EQ(SpokenLength(), kFrench);
}

TEST_F(LanguageSwitchTest, AVoiceNobodyPlaysIsReadFromTheNewLanguageAtOnce) {
    EXPECT_FLOAT_EQ(VoiceLength(), kEnglish);
    EXPECT_FLOAT_EQ(LineLength(), kEnglish);
    French();
    EXPECT_FLOAT_EQ(VoiceLength(), kFrench);
    EXPECT_FLOAT_EQ(LineLength(), kFrench);
    // And back: a name found in no enabled folder any more fails until it is.
    ReleaseCurrentLanguageDatabase();
    EXPECT_EQ(Handle<VoiceData>(String("1.vox")).GetHandleObjectPointer(), nullptr);
}

// A chore re-timed to its lines is re-timed once per load: the switch has it read
// again, so that it can be re-timed to the new language's lines.
TEST_F(LanguageSwitchTest, AChoreReTimedToTheOldLinesTakesTheNewTiming) {
    const Handle<Chore> handle = HelloFromItsFile();
    Chore* chore = static_cast<Chore*>(handle.GetHandleObjectPointer());
    ASSERT_NE(chore, nullptr);
    chore->SynchronizeLanguageResources();
    EXPECT_FALSE(chore->SynchronizeLanguageResources()) << "once per load";
    const float englishLength = chore->mLength;
    French();
    chore = static_cast<Chore*>(handle.GetHandleObjectPointer());
    ASSERT_NE(chore, nullptr);
    EXPECT_TRUE(chore->SynchronizeLanguageResources());
    EXPECT_NEAR(chore->mLength - englishLength, kFrench - kEnglish, 0.01f);
}

// French chosen in the frame the line's chore ends (the thread waiting on it wakes), and
// the chore played again at once: the play that ended still holds the english voice, and
// the new one speaks the french. The voice named by the line's id or by a name of its own
// (bound when the french database was read, before the switch).
TEST_F(LanguageSwitchTest, FrenchChosenAsTheLineEndsIsHeardOnTheVeryNextPlay) {
    for (const auto& [named, lookup] : {std::pair{false, "1"}, std::pair{true, "hello"}}) {
        SCOPED_TRACE(lookup);
        EndCase();
        for (const char* language : {"english", "french"}) {
            const std::string bytes = SilentVoiceFile(std::string(language) == "english" ? kEnglish : kFrench);
            Write(std::string("Localized/") + language + "/hello.vox", bytes);
        }
        LanguageDatabase& english = UseDatabase("english.langdb");
        LanguageDatabase& french = Database("french.langdb");
        english.mLanguageResources[1] = Line(1, "Hero", "Hello from the sample game");
        french.mLanguageResources[1] = Line(1, "Hero", "Bonjour");
        if (named)
            for (LanguageDatabase* database : {&english, &french})
                database->mLanguageResources[1].SetVoiceData(Handle<VoiceData>(String("hello.vox")));
        Hello();
        Ok(std::string("heard = nil subtitle = nil "
                       "function OnCreate(id) subtitle = SubtitleGetText(id) end "
                       "th = ThreadStart(function() "
                       "  ChorePlayAndWait('hello') LanguageSetDatabase('french') ChorePlay('hello') "
                       "  heard = GetVoiceLength('") +
           lookup + "') end)");
        for (int frame = 0; frame < 100 && !Bool("heard"); ++frame) LineFrame();
        EXPECT_FLOAT_EQ(float(Number("heard")), kFrench);
        LineFrame();
        EXPECT_EQ(Text("subtitle"), "Bonjour");
        const std::string file = std::string(lookup) + ".vox";
        EXPECT_FLOAT_EQ(SpokenLength(file.c_str()), kFrench);
        RunFor(2.5f);
        PC::CollectUnreferenced();
        EXPECT_FLOAT_EQ(VoiceLength(file.c_str()), kFrench);
    }
}

// A chore re-timed to the english lines (laid out for a 1.5 s take, 3 s long: 3.26 s
// re-timed) is playing when french is chosen. It plays on as it was timed; re-timed
// afterwards, while it still plays or once it is over, the chore takes the french timing
// (3.42 s), and so does its next play.
TEST_F(LanguageSwitchTest, AChoreReTimedAndPlayingAtTheSwitchTakesTheNewTimingAfterwards) {
    const float englishLength = 3.0f + (kEnglish - 1.5f) + 0.001f;
    const float frenchLength = 3.0f + (kFrench - 1.5f) + 0.001f;
    for (const bool whilePlaying : {true, false}) {
        SCOPED_TRACE(whilePlaying ? "re-timed while it plays" : "re-timed once it is over");
        EndCase();
        UseDatabase("english.langdb").mLanguageResources[1] = Line(1, "Hero", "Hello from the sample game");
        Database("french.langdb").mLanguageResources[1] = Line(1, "Hero", "Bonjour");
        const Handle<Chore> file = HelloFromItsFile(1.5f, 3.0f);
        Ok("ChoreSynchronizeLanguageResources('hello') english = ChoreGetLength('hello') ChorePlay('hello')");
        EXPECT_NEAR(Number("english"), englishLength, 1e-4);
        RunFor(0.5f);
        Ok("LanguageSetDatabase('french')");
        if (whilePlaying) Ok("ChoreSynchronizeLanguageResources('hello')");
        RunFor(0.5f);
        ASSERT_EQ(ChoreInst::GetList().mCount, 1);
        EXPECT_NEAR(ChoreInst::GetList().mpHead->GetChore()->mLength, englishLength, 1e-4)
            << "the chore in play goes on as it was timed";
        RunFor(3.0f);
        PC::CollectUnreferenced();
        ASSERT_EQ(ChoreInst::GetList().mCount, 0);
        Ok("ChoreSynchronizeLanguageResources('hello') french = ChoreGetLength('hello') ChorePlay('hello')");
        EXPECT_NEAR(Number("french"), frenchLength, 1e-4);
        ASSERT_EQ(ChoreInst::GetList().mCount, 1);
        EXPECT_NEAR(ChoreInst::GetList().mpHead->GetChore()->mLength, frenchLength, 1e-4);
    }
}

} // namespace
