// A language switch during play, the sample game's way: line 1 of english.langdb and
// french.langdb, its voice "1.vox" in each language's folder (1.76 s in english, 1.92 s
// in french), a chore on Hero speaking it. What was read from the old language's folder
// is read again from the new one: at once when nothing plays it; when something does, once
// the play has let go of it (a chore's line as its play ends, before a script waiting on it
// goes on), the cache keeping the one object meanwhile. A chore re-timed
// to the old lines is re-timed again, in place.
#include <gtest/gtest.h>

#include "language/LinePlayFixture.h"
#include "meta/MetaStream.h"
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
    // A new case: english current, french beside it, and Hello laid out for a take of
    // `recorded` seconds in a chore 3 s long, read from its file.
    Handle<Chore> RetimedHelloCase(float recorded = 1.5f) {
        EndCase();
        UseDatabase("english.langdb").mLanguageResources[1] = Line(1, "Hero", "Hello from the sample game");
        Database("french.langdb").mLanguageResources[1] = Line(1, "Hero", "Bonjour");
        return HelloFromItsFile(recorded, 3.0f);
    }
    // `language` chosen, Hello re-timed to it; its length then.
    double SwitchAndRetime(const char* language) {
        Ok(std::string("LanguageSetDatabase('") + language +
           "') ChoreSynchronizeLanguageResources('hello') length = ChoreGetLength('hello')");
        return Number("length");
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
    // "Localized/<language>/1.anm", line 1's lip-sync there: Hero's Glow from 0 to `glow`
    // over `seconds`, written by the engine's serialiser.
    void WriteLipSync(const char* language, float glow, float seconds) {
        Animation animation;
        animation.mName = "1.anm";
        animation.mLength = seconds;
        auto* curve = new KeyframedValue<float>;
        curve->mName = "Glow";
        curve->mFlags |= eValueFlag_Property;
        curve->AddKey(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot);
        curve->AddKey(seconds, glow, KeyframedValueInterface::eTangentKnot);
        animation.AddValue(curve);
        std::vector<uint8_t> bytes;
        MetaStream out;
        ASSERT_TRUE(out.OpenMemoryWrite(String("1.anm"), &bytes));
        animation.Serialize(out, false);
        ASSERT_TRUE(out.Close());
        Write(std::string("Localized/") + language + "/1.anm", std::string(bytes.begin(), bytes.end()));
    }
    // The length of line 1's lip-sync while a playing line holds it locked; 0 when none does.
    static float HeldLipSyncLength() {
        HandleObjectInfo* record = Handle<Animation>(String("1.anm")).mpHandleObjectInfo;
        return record && record->IsInUse() ? static_cast<Animation*>(record->mpObject)->mLength : 0.0f;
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
    EXPECT_EQ(Found().mpHandleObjectInfo, spoken.mpHandleObjectInfo) << "a lookup finds the one in play";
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
// the chore played again at once: the play that ended holds nothing, so the switch lets
// the english voice and lip-sync go there and then; a lookup in that frame and the replay
// give the french ones, the cache keeping one voice under its name (the one the replay
// holds), and Hero's face moves by the french lip-sync (Glow falls where the english
// raised it). The voice named by the line's id or by a name of its own (bound when the
// french database was read, before the switch).
TEST_F(LanguageSwitchTest, FrenchChosenAsTheLineEndsIsHeardInTheReplayOfThatFrame) {
    constexpr float kEnglishLipSync = 2.0f, kFrenchLipSync = 2.5f;
    WriteLipSync("english", 2.0f, kEnglishLipSync);
    WriteLipSync("french", -2.0f, kFrenchLipSync);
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
        Ok(std::string("switched = nil subtitle = nil "
                       "function OnCreate(id) subtitle = SubtitleGetText(id) end "
                       "th = ThreadStart(function() "
                       "  ChorePlayAndWait('hello') LanguageSetDatabase('french') "
                       "  switched = GetVoiceLength('") +
           lookup + "') ChorePlayAndWait('hello') end)");
        for (int frame = 0; frame < 200 && !Bool("switched"); ++frame) LineFrame();
        EXPECT_FLOAT_EQ(float(Number("switched")), kFrench) << "a lookup in the frame of the switch";
        const std::string file = std::string(lookup) + ".vox";
        EXPECT_FLOAT_EQ(SpokenLength(file.c_str()), kFrench) << "the replay holds the one voice of that name";
        EXPECT_FLOAT_EQ(HeldLipSyncLength(), kFrenchLipSync) << "the replay holds the french lip-sync";
        LineFrame();
        EXPECT_EQ(Text("subtitle"), "Bonjour");
        EXPECT_FLOAT_EQ(SpokenLength(file.c_str()), kFrench);
        LineFrame();
        EXPECT_LT(Glow(mHero), 0.0f) << "Hero's face moves by the french lip-sync";
    }
}

// However many switches, a chore re-timed in place after each is as long as a fresh load
// in the language then current makes it: laid out for a 1.5 s take (each language
// re-times it, with its end margin), or for the english take (english leaves it as it is).
TEST_F(LanguageSwitchTest, AChoreReTimedAtEverySwitchIsAsLongAsAFreshLoadMakesIt) {
    for (const float recorded : {1.5f, kEnglish}) {
        SCOPED_TRACE(recorded);
        double fresh[2] = {};
        const char* const languages[2] = {"english", "french"};
        for (int i = 0; i < 2; ++i) {
            RetimedHelloCase(recorded);
            fresh[i] = SwitchAndRetime(languages[i]);
        }
        RetimedHelloCase(recorded);
        for (int i = 0; i < 200; ++i)
            ASSERT_NEAR(SwitchAndRetime(languages[i % 2]), fresh[i % 2], 1e-5) << "switch " << i;
    }
}

// A chore re-timed to the english lines (laid out for a 1.5 s take, 3 s long: 3.261 s
// re-timed) is playing when french is chosen. It plays on as it was timed; re-timed
// afterwards, while it still plays or once it is over, the chore takes the french timing
// (3.421 s, as a fresh load in french), and so does its next play.
TEST_F(LanguageSwitchTest, AChoreReTimedAndPlayingAtTheSwitchTakesTheNewTimingAfterwards) {
    const float englishLength = 3.0f + (kEnglish - 1.5f) + 0.001f;
    const float frenchLength = 3.0f + (kFrench - 1.5f) + 0.001f;
    for (const bool whilePlaying : {true, false}) {
        SCOPED_TRACE(whilePlaying ? "re-timed while it plays" : "re-timed once it is over");
        const Handle<Chore> file = RetimedHelloCase();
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

// A chore re-timed to the english lines (laid out for a 1.5 s take) and then made 5 s long
// by a script, when french is chosen: re-timed again, it keeps the edit and takes the french
// timing (its end margin is in the edit already), the same object in the cache all along.
// Playing at the switch, its play keeps the timing it began with, and the chore is re-timed
// once that play is over.
TEST_F(LanguageSwitchTest, AChoreEditedAfterItsReTimingKeepsTheEditAcrossASwitch) {
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing at the switch" : "nobody plays it");
        const Handle<Chore> file = RetimedHelloCase();
        const void* chore = file.GetHandleObjectPointer();
        Ok("ChoreSynchronizeLanguageResources('hello') ChoreSetLength('hello', 5)");
        if (playing) {
            Ok("ChorePlay('hello')");
            RunFor(0.5f);
        }
        Ok("LanguageSetDatabase('french') ChoreSynchronizeLanguageResources('hello') now = ChoreGetLength('hello')");
        if (playing) {
            EXPECT_NEAR(Number("now"), 5.0, 1e-4) << "the play under way keeps its timing";
            RunFor(5.0f);
            PC::CollectUnreferenced();
            ASSERT_EQ(ChoreInst::GetList().mCount, 0);
            Ok("ChoreSynchronizeLanguageResources('hello') now = ChoreGetLength('hello')");
        }
        EXPECT_NEAR(Number("now"), 5.0 + (kFrench - kEnglish), 1e-4);
        EXPECT_EQ(file.GetHandleObjectPointer(), chore);
        EXPECT_EQ(mCache->Find(String("hello.chore")).mpHandleObjectInfo, file.mpHandleObjectInfo);
    }
}

// Line 1's record purged while it plays in french, both databases purged again and again
// (each read back from its file), english chosen again and line 2 played to its end: the
// record of line 1 that the chore still holds must point into no database that has gone,
// and the chore plays line 1 again, in english.
TEST_F(LanguageSwitchTest, ALinePurgedWhileItPlaysAcrossTwoSwitchesPlaysAgain) {
    EndCase();
    for (const char* name : {"english.langdb", "french.langdb"}) {
        LanguageDatabase& database = Database(name);
        const bool english = name[0] == 'e';
        database.mLanguageResources[1] = Line(1, "Hero", english ? "Hello from the sample game" : "Bonjour");
        database.mLanguageResources[2] = Line(2, "Hero", english ? "Goodbye" : "Au revoir");
        Write(name, "");
        ASSERT_TRUE(mDatabases.back().Save());
    }
    mDatabases.clear();  // from here on each is read from its file
    for (const char* name : {"english.langdb", "french.langdb"}) mCache->Purge(String(name));
    Hello();
    Chore& other = NewChore("other.chore", 1.0f);
    Track(other, "2.langres").AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, 1.0f);
    AgentOf(other, "Hero", {0});
    int frame = 0;
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            LineFrame();
            if (++frame % 25 == 0) Ok("ResourcePurge('english.langdb') ResourcePurge('french.langdb')");
        }
    };
    Ok("LanguageSetDatabase('english') ChorePlay('hello')");
    frames(10);
    Ok("LanguageSetDatabase('french')");
    frames(2);
    Ok("ResourcePurge('1.langres')");
    frames(60);
    Ok("LanguageSetDatabase('english') ChorePlay('other')");
    frames(40);
    Ok("collectgarbage()");  // the plays' controllers go, and with them what they locked
    PC::CollectUnreferenced();
    Ok("subtitle = nil function OnCreate(id) subtitle = SubtitleGetText(id) end ChorePlay('hello')");
    frames(2);
    ASSERT_EQ(ChoreInst::GetList().mCount, 1);
    EXPECT_EQ(ChoreInst::GetList().mpHead->GetChore(), mChores.front().GetHandleObjectPointer());
    EXPECT_EQ(Text("subtitle"), "Hello from the sample game");
}

} // namespace
