// A language switch during play, the sample game's way: line 1 of english.langdb and
// french.langdb, its voice "1.vox" in each language's folder (1.76 s in english, 1.92 s
// in french), a chore on Hero speaking it. What was read from the old language's folder
// is read again from the new one: at once when nothing plays it, once its play is over
// when something does; a chore re-timed to the old lines is read again too.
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

    // "hello.chore": Hero speaks line 1 from 0 s, as long as the line's english voice.
    Chore& Hello() {
        Chore& chore = NewChore("hello.chore", kEnglish);
        Track(chore, "1.langres").AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
        AgentOf(chore, "Hero", {0});
        return chore;
    }
    void French() { UseDatabase("french.langdb").mLanguageResources[1] = Line(1, "Hero", "Bonjour"); }
    // The length of the voice a playing line holds locked; 0 when none plays.
    static float SpokenLength() {
        const Handle<VoiceData> voice(String("1.vox"));
        HandleObjectInfo* record = voice.mpHandleObjectInfo;
        return record && record->IsInUse() ? static_cast<VoiceData*>(record->mpObject)->mLength : 0.0f;
    }
    static float VoiceLength() {
        const Handle<VoiceData> voice(String("1.vox"));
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
    EXPECT_FLOAT_EQ(SpokenLength(), kEnglish);
    French();
    RunFor(0.5f);
    EXPECT_FLOAT_EQ(SpokenLength(), kEnglish) << "the line in play goes on as it began";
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
    // Written to its file and read from there.
    Hello();
    Write("hello.chore", "");
    ASSERT_TRUE(Handle<Chore>(String("hello.chore")).Save());
    mChores.clear();
    mCache->Purge(String("hello.chore"));
    const Handle<Chore> handle(String("hello.chore"));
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

} // namespace
