// Lines on chore tracks: subtitle, lip-sync and voice under the track's
// controller, with the sequence flags of the chore's first and last line; and
// a line played alone under a controller of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "language/LinePlayFixture.h"
#include "dialog/DialogInstance.h"
#include "language/RenderObject_Text.h"
#include "scene/Node.h"
#include "media/AudioChannels.h"
#include "media/VoiceSound.h"
#include "platform/audio/AudioDevice.h"
#include "support/HeadlessPlatform.h"

namespace {

class LanguageLinePlayTest : public LinePlayFixture {
protected:
    struct TrackSpec {
        const char* resource;
        float start;
        int flags = 0;
    };
    // A chore `name` of 7 s whose tracks, all Hero's, play the given lines.
    Chore& Talk(std::initializer_list<TrackSpec> tracks, const char* name = "talk.chore") {
        Chore& chore = NewChore(name, 7.0f);
        std::vector<int> indices;
        for (const TrackSpec& spec : tracks) {
            ChoreResource& track = Track(chore, spec.resource);
            track.mFlags.mFlags |= spec.flags;
            track.AddBlock(spec.start, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
            indices.push_back(int(indices.size()));
        }
        auto* agent = new ChoreAgent;
        agent->mAgentName = "Hero";
        for (int index : indices) agent->mResources.Push(index);
        chore.AdoptAgent(agent);
        return chore;
    }
    // Sequence flags of the live subtitles, by line name.
    static std::map<std::string, int> FlagsByLine() {
        std::map<std::string, int> flags;
        for (Subtitle* s = Subtitle::GetList().mpHead; s; s = LinkedList<Subtitle>::Next(s))
            flags[s->GetLanguageResource().GetObjectName().c_str()] = s->mSequenceFlags;
        return flags;
    }
};

TEST_F(LanguageLinePlayTest, ThreeLinesOpenAndCloseOneSequenceNamedAfterTheChore) {
    LanguageDatabase& db = UseDatabase("english.langdb");
    for (int id : {1, 2, 3}) db.mLanguageResources[id] = Line(id, "Hero", "A line");
    Chore& chore = Talk({{"1.langres", 0.0f}, {"2.langres", 2.0f}, {"3.langres", 5.0f}});
    Ptr<PC> controller = Play(chore);
    EXPECT_EQ(FlagsByLine(), (std::map<std::string, int>{{"1.langres", 1}, {"2.langres", 0}, {"3.langres", 2}}));
    for (Subtitle* s = Subtitle::GetList().mpHead; s; s = LinkedList<Subtitle>::Next(s))
        EXPECT_EQ(s->mSequenceName, chore.mName);
    // Between the first and the second line the sequence stays open.
    RunFor(1.5f);
    EXPECT_EQ(Subtitle::GetActiveSequences().count(chore.mName), 1u);
    RunFor(6.0f);
    EXPECT_EQ(Calls(), "begin,create 1,destroy 1,create 2,destroy 2,create 3,destroy 3,end");
}

// A text agent bound to a line's subtitle (as a game's create callback binds its
// caption) keeps that line's clock until the next line is bound. Each play opens
// its chore's sequence as its first line comes on and closes it once, as its last
// line goes, whether the same chore or another played before.
TEST_F(LanguageLinePlayTest, EachPlayOfAChoreEndsItsSequenceAsItsLastLineEndsWithATextAgentBound) {
    Agent* caption = MakeAgent("caption", false);
    caption->GetNode()->AddObjData(new RenderObject_Text(Ptr<Scene>(&mScene)), String());
    Ok("OnCreate = function(id) table.insert(calls, 'create') SubtitleBindDisplayAgent(id, 'caption') end "
       "OnDestroy = function() table.insert(calls, 'destroy') end");
    LanguageDatabase& db = UseDatabase("english.langdb");
    for (int id : {1, 2}) db.mLanguageResources[id] = Line(id, "Hero", "A line");
    Chore& talk = Talk({{"1.langres", 0.0f}, {"2.langres", 2.0f}});
    Chore& other = Talk({{"2.langres", 1.0f}, {"1.langres", 3.0f}}, "other.chore");
    for (Chore* second : {&talk, &other}) {
        SCOPED_TRACE(second->mName.c_str());
        for (Chore* chore : {&talk, second}) {
            Ptr<PC> controller = Play(*chore);
            // Frame by frame, what the callbacks said.
            std::vector<std::string> frames;
            for (int i = 0; i < 170; ++i) {
                LineFrame();
                if (i == 150) {
                    // The play is over: only the text agent still holds a clock of it.
                    controller.Clear();
                    PC::CollectUnreferenced();
                }
                frames.push_back(Calls());
            }
            const auto first = [&](const char* what) {
                for (size_t i = 0; i < frames.size(); ++i)
                    if (frames[i].find(what) != std::string::npos) return i;
                return frames.size();
            };
            const auto last = [&](const char* what) {
                for (size_t i = frames.size(); i-- > 0;)
                    if (frames[i].find(what) != std::string::npos) return i;
                return frames.size();
            };
            std::string all;
            for (const std::string& f : frames)
                if (!f.empty()) all += (all.empty() ? "" : ",") + f;
            EXPECT_EQ(all, "begin,create,destroy,create,destroy,end");
            EXPECT_EQ(first("begin"), first("create"));
            EXPECT_EQ(first("end"), last("destroy")) << "the end comes as the last line ends";
            EXPECT_GT(last("destroy"), first("destroy")) << "two lines, one after the other";
        }
        EXPECT_TRUE(Subtitle::GetActiveSequences().empty());
    }
}

TEST_F(LanguageLinePlayTest, FirstAndLastLinesAreTheTracksWithTextComparedByteForByte) {
    struct Case {
        const char* what;
        std::initializer_list<TrackSpec> tracks;
        std::map<std::string, int> flags;
    };
    const Case cases[] = {
        {"markup-only first track", {{"1.langres", 0.0f}, {"2.langres", 2.0f}, {"3.langres", 5.0f}},
         {{"1.langres", 0}, {"2.langres", 1}, {"3.langres", 2}}},
        {"single line", {{"2.langres", 1.0f}}, {{"2.langres", 3}}},
        {"upper-case track", {{"2.LANGRES", 0.0f}, {"3.langres", 2.0f}}, {{"2.langres", 0}, {"3.langres", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageDatabase& db = UseDatabase("english.langdb");
        db.mLanguageResources[1] = Line(1, "Hero", "[a comment] {and more}");
        db.mLanguageResources[2] = Line(2, "Hero", "Two");
        db.mLanguageResources[3] = Line(3, "Hero", "Three");
        Ptr<PC> controller = Play(Talk(c.tracks));
        EXPECT_EQ(FlagsByLine(), c.flags);
        controller.Clear();
        EndCase();
    }
}

TEST_F(LanguageLinePlayTest, LipSyncUnlessTheTrackOrTheLineSaysNo) {
    struct Case {
        const char* what;
        int trackFlags;
        bool noAnim;
        bool lipSync;
    };
    const Case cases[] = {
        {"plain", 0, false, true},
        {"track flag 2", 2, false, false},
        {"mbNoAnim", 0, true, false},
    };
    LipSync(1);
    Voice(1, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageDatabase& db = UseDatabase("english.langdb");
        db.mLanguageResources[1] = Line(1, "Hero", "Speak");
        db.mLanguageResources[1].SetNoAnim(c.noAnim);
        const int voices = VoiceSound::GetCount();
        Ptr<PC> controller = Play(Talk({{"1.langres", 0.0f, c.trackFlags}}));
        RunFor(0.5f);
        EXPECT_EQ(Glow(mHero) > 0.1f, c.lipSync) << Glow(mHero);
        EXPECT_EQ(VoiceSound::GetCount(), voices + 1);
        EXPECT_EQ(Calls(), "begin,create 1");
        controller.Clear();
        EndCase();
    }
}

TEST_F(LanguageLinePlayTest, PausingTheChorePausesItsVoiceAndSubtitle) {
    HeadlessPlatform::ResetAll();
    ResetAudioChannels();
    InitAudioDevice(0);
    GetAudioDevice()->SetCapture(true);
    LanguageDatabase& db = UseDatabase("english.langdb");
    db.mLanguageResources[1] = Line(1, "Hero", "Speak");
    Voice(1, 2.0f);
    Ptr<PC> controller = Play(Talk({{"1.langres", 0.0f}}));
    const auto frames = [](float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) {
            LineFrame();
            VoiceSound::UpdateAll();
            GetAudioDevice()->Step();
        }
    };
    frames(0.5f);
    const Subtitle* subtitle = Subtitle::GetList().mpHead;
    ASSERT_TRUE(subtitle && subtitle->GetController());
    PC* track = subtitle->GetController().Get();
    VoiceSound* voice = nullptr;
    for (ObjNode* node = track->GetObjDataList().mpHead; node; node = LinkedList<ObjNode>::Next(node))
        if (node->mpType == GetMetaClassDescription<VoiceSound>()) voice = static_cast<VoiceSound*>(node->mpObject);
    ASSERT_TRUE(voice);
    EXPECT_TRUE(voice->IsBufferPlaying());
    EXPECT_EQ(Calls(), "begin,create 1");

    controller->Pause();
    const float paused = track->GetTime();
    frames(1.0f);
    EXPECT_FALSE(voice->IsBufferPlaying());
    EXPECT_FLOAT_EQ(track->GetTime(), paused);
    EXPECT_EQ(Calls(), "");

    controller->Play();
    frames(0.3f);
    EXPECT_TRUE(voice->IsBufferPlaying());
    EXPECT_EQ(Calls(), "");
    controller.Clear();
    EndCase();
    ReleaseDirectSound();
    ResetAudioChannels();
    HeadlessPlatform::ResetAll();
}

// A chore laid out with its language current: each line's block fades in from 0 at its
// first instant. Frames run as the game runs them: the clocks, the voices, then the
// chores, so a voice follows the clock its chore last gave its track. A line is heard
// from the first frame that clock is in its block (the chore's first frame for a block
// at 0), whatever the fade; the second line, a dialog's answer, stays silent until then.
TEST_F(LanguageLinePlayTest, ALineIsHeardFromTheFrameItsBlockBeginsAndNotBefore) {
    HeadlessPlatform::ResetAll();
    ResetAudioChannels();
    InitAudioDevice(0);
    struct Spoken {
        const char* name;
        float start;
    };
    constexpr Spoken kLines[] = {{"1.langres", 0.0f}, {"2.langres", 0.5f}};
    for (int id : {1, 2}) Voice(id, 0.4f);
    for (float fade : {0.0f, -1.0f}) {
        SCOPED_TRACE(fade);
        LanguageDatabase& db = UseDatabase("english.langdb");
        for (int id : {1, 2}) db.mLanguageResources[id] = Line(id, "Hero", "A line");
        Chore& chore = NewChore("talk.chore", 1.0f);
        for (const Spoken& line : kLines) {
            ChoreResource& track = Track(chore, line.name);
            ASSERT_FLOAT_EQ(track.mResLength, 0.4f);
            ASSERT_GE(track.AddBlock(line.start, fade, KeyframedValueInterface::eTangentKnot, 0, 0, -1), 0);
        }
        AgentOf(chore, "Hero", {0, 1});
        Ptr<PC> controller = Play(chore);
        std::map<std::string, VoiceSound*> voices;
        for (Subtitle* s = Subtitle::GetList().mpHead; s; s = LinkedList<Subtitle>::Next(s))
            for (ObjNode* node = s->GetController()->GetObjDataList().mpHead; node; node = LinkedList<ObjNode>::Next(node))
                if (node->mpType == GetMetaClassDescription<VoiceSound>())
                    voices[s->GetLanguageResource().GetObjectName().c_str()] = static_cast<VoiceSound*>(node->mpObject);
        ASSERT_EQ(voices.size(), 2u);
        std::map<std::string, bool> started;
        for (int frame = 1; frame <= 14; ++frame) {
            // The clock the chore last gave its tracks, which the voices follow.
            const float applied = controller->GetTime();
            PC::UpdateAll(0.05f);
            VoiceSound::UpdateAll();
            GetAudioDevice()->Step();
            ChoreInst::UpdateAll();
            Periodic::UpdateAll();
            for (const Spoken& line : kLines) {
                SCOPED_TRACE(testing::Message() << line.name << ", frame " << frame << " after the chore's clock at "
                                                << applied);
                if (started[line.name]) continue;
                started[line.name] = voices[line.name]->IsBufferPlaying();
                EXPECT_EQ(started[line.name], applied >= line.start);
            }
        }
        EXPECT_TRUE(started["1.langres"] && started["2.langres"]);
        controller.Clear();
        EndCase();
    }
    ReleaseDirectSound();
    ResetAudioChannels();
    HeadlessPlatform::ResetAll();
}

int PlayingFor() { return 7; }

TEST_F(LanguageLinePlayTest, TheTrackControllerSpeaksAndCarriesThePlayingDialog) {
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing);
        ScopedSeamFill<decltype(Seams::PlayingDialogInstanceID)> fill(Seams::PlayingDialogInstanceID,
                                                                       playing ? &PlayingFor : nullptr);
        LanguageDatabase& db = UseDatabase("english.langdb");
        db.mLanguageResources[1] = Line(1, "Hero", "Speak");
        Ptr<PC> controller = Play(Talk({{"1.langres", 0.0f}}));
        const Subtitle* subtitle = Subtitle::GetList().mpHead;
        ASSERT_TRUE(subtitle);
        PC* track = subtitle->GetController().Get();
        ASSERT_TRUE(track);
        EXPECT_EQ(track->mPriority, 10000);
        EXPECT_TRUE(track->Bits() & PC::eVoiceChannel);
        auto* tag = track->GetObjData<DialogInstance::InstanceID>(String("dialog_instance"), false);
        EXPECT_EQ(tag != nullptr, playing);
        EXPECT_EQ(subtitle->GetDialogInstanceID(), playing ? 7 : -1);
        controller.Clear();
        EndCase();
    }
}

TEST_F(LanguageLinePlayTest, PlayAloneNeedsAVoiceAndMovesTheMappedSpeaker) {
    LanguageDatabase& db = UseDatabase("english.langdb");
    db.mLanguageResources[1] = Line(1, "Ann", "Spoken");
    db.mLanguageResources[2] = Line(2, "Ann", "Silent");
    LipSync(1);
    Voice(1, 0.4f);
    // Hero has animated before: its animation manager is there.
    AnimationManager::Of(mHero, true);
    const int controllers = PC::GetCount();
    Ptr<PC> controller = db.mLanguageResources[1].Play(0.5f);
    ASSERT_TRUE(controller);
    EXPECT_FLOAT_EQ(controller->mLength, 0.4f);
    EXPECT_EQ(controller->mName, String("1.vox"));
    EXPECT_FLOAT_EQ(controller->mContribution, 0.5f);
    EXPECT_TRUE(controller->IsPlaying());
    EXPECT_TRUE(controller->Bits() & PC::eVoiceChannel);
    EXPECT_EQ(controller->GetObjDataCount(), 1);
    // The lip-sync plays on Hero, whom the actor Ann maps to.
    RunFor(0.3f);
    EXPECT_GT(Glow(mHero), 0.1f);
    EXPECT_FALSE(db.mLanguageResources[2].Play(1.0f));
    EXPECT_EQ(PC::GetCount(), controllers + 1);
}

// The subtitle reads its line, a record inside the database, until the line's
// clock stops: while a line is heard its database is not reverted or deleted
// (refused, with a report naming it), nor unloaded (that waits until it is let go),
// nor destroyed by a purge (the object stays with its holders), called directly or
// from the subtitle's own create callback. Once the line ends and another language
// is chosen the database is free again.
TEST_F(LanguageLinePlayTest, ADatabaseIsKeptWhileOneOfItsLinesIsSpoken) {
    const struct {
        const char* call;
        bool refused;
    } cases[] = {
        {"Unload('english.langdb')", false},
        {"Revert('english.langdb')", true},
        {"deleted = ResourceDelete('english.langdb')", true},
        {"ResourcePurge('english.langdb')", false},
    };
    for (const auto& c : cases) {
        for (bool fromCallback : {false, true}) {
            SCOPED_TRACE(std::string(c.call) + (fromCallback ? " from the create callback" : ""));
            LanguageDatabase& db = UseDatabase("english.langdb");
            db.mLanguageResources[1] = Line(1, "Hero", "Speak");
            HandleObjectInfo* record = LanguageDatabase::GetCurrent().mpHandleObjectInfo;
            if (fromCallback)
                Ok(std::string("OnCreate = function(id) table.insert(calls, 'create ' .. id) ") + c.call + " end");
            Reports().clear();
            Ptr<PC> controller = Play(Talk({{"1.langres", 0.0f}}));
            RunFor(0.2f);
            if (!fromCallback) Ok(c.call);
            // Under ASan: nothing reads a freed line when the subtitle goes.
            RunFor(7.5f);
            EXPECT_EQ(record->mpObject, &db);
            EXPECT_EQ(db.mLanguageResources.size(), 1u);
            EXPECT_FALSE(Bool("deleted"));
            if (!c.refused) {
                EXPECT_EQ(CountOn("ScriptError"), 0u);
            } else {
                ASSERT_EQ(CountOn("ScriptError"), 1u);
                EXPECT_NE(On("ScriptError")[0].text.find("english.langdb\" is in use"), std::string::npos);
            }
            EXPECT_EQ(Calls(), "begin,create 1,destroy 1,end");
            controller.Clear();
            PC::StopAll();
            LineFrame();
            PC::CollectUnreferenced();
            // The play has let go; the language holds its current database until another is
            // chosen, and an unload asked for while the line played happens then.
            EXPECT_EQ(record->mLockCount, 1);
            const HandleBase keep(record);
            ReleaseCurrentLanguageDatabase();
            EXPECT_EQ(record->mLockCount, 0);
            if (std::string(c.call).rfind("Unload", 0) == 0) EXPECT_EQ(record->mpObject, nullptr);
            Ok("OnCreate = Recorder('create')");
            EndCase();
        }
    }
}

}  // namespace

namespace {

// What a game maker reads when a line cannot be heard as made: each played line with
// something to say whose voice file is not there is named on "MissingFile" with its line
// and language, once per file while that language is current (by id or by a name of its
// own; a line with markup only, or with its voice, says nothing); lines played with no
// database current are said once on "GameData", until a database is current again.
// A chore that pauses at its end holds its last frame, and its line's voice and lip-sync,
// until whoever holds its clock lets go: a script's forgotten clock is stopped by the
// collector, and the chore goes with its track's clock and its line's holds (the track's
// clock, kept by the chore clock's completion list, keeps its parent in turn). The clock of
// a ChorePlay, or of a ChorePlayAndWait as ControllerFind hands it over. Played 1,000
// times by a script that collects every 100 plays, no more clocks live than those plays have.
TEST_F(LanguageLinePlayTest, AnEndPausedChoreWithALinePlayedOverAndOverKeepsNoClocks) {
    LanguageDatabase& db = UseDatabase("english.langdb");
    db.mLanguageResources[1] = Line(1, "Hero", "Speak");
    Voice(1, 0.1f);
    LipSync(1);
    Chore& chore = NewChore("line.chore", 0.1f);
    Track(chore, "1.langres").AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
    AgentOf(chore, "Hero", {0});
    chore.mbEndPause = true;
    const auto held = [this](const char* name) {
        const HandleObjectInfo* record = mCache->Find(String(name)).mpHandleObjectInfo;
        return record && record->IsInUse();
    };
    constexpr int kPlays = 1000, kCollectEvery = 100, kClocksPerPlay = 2; // the chore's and its track's
    for (const char* play : {"c = ChorePlay('line') ControllerWait(c)",
                             "ChorePlayAndWait('line') c = ControllerFind('line.chore')"}) {
        SCOPED_TRACE(play);
        const int before = PC::GetCount();
        Ok("done = false ThreadStart(function() for i = 1, " + std::to_string(kPlays) + " do " + play +
           " if i % " + std::to_string(kCollectEvery) + " == 0 then collectgarbage() end end done = true end)");
        int most = 0;
        for (int frame = 0; frame < 10 * kPlays && !Bool("done"); ++frame) {
            LineFrame();
            most = std::max(most, PC::GetCount() - before);
        }
        ASSERT_TRUE(Bool("done"));
        // The plays since the last collection, the one the script held at it and the next.
        EXPECT_LE(most, kClocksPerPlay * (kCollectEvery + 2));
        Ok("paused = ControllerIsPlaying(c) and ControllerGetTime(c)");
        EXPECT_NEAR(Number("paused"), 0.1, 1e-5) << "the last play holds its end";
        EXPECT_TRUE(held("1.vox") && held("1.anm")) << "and its line";
        Ok("c = nil collectgarbage()");
        LineFrame();
        // No more than before: a clock an earlier case of the same binary left may go meanwhile.
        EXPECT_LE(PC::GetCount(), before);
        EXPECT_FALSE(held("1.vox") || held("1.anm"));
    }
}

class MissingVoiceTest : public LanguageLinePlayTest {
protected:
    void Lines(LanguageDatabase& db, const char* language) {
        db.mLanguageResources[1] = Line(1, "Hero", language);
        db.mLanguageResources[2] = Line(2, "Hero", "{wave}");
        db.mLanguageResources[3] = Line(3, "Hero", "Named");
        db.mLanguageResources[3].SetVoiceData(Handle<VoiceData>(String("named.vox")));
        db.mLanguageResources[4] = Line(4, "Hero", "Heard");
    }
    // "talk" played to its end `times` times; the texts reported on `channel` since the
    // last call (or since the test began).
    std::vector<std::string> PlayTalk(int times, const char* channel) {
        for (int i = 0; i < times; ++i) {
            Ptr<PC> controller = Play(*static_cast<Chore*>(mChores.back().GetHandleObjectPointer()));
            RunFor(8.0f);
        }
        std::vector<std::string> texts;
        for (const Report& r : On(channel)) texts.push_back(r.text);
        Reports().clear();
        return texts;
    }
};

TEST_F(MissingVoiceTest, EachMissingVoiceIsNamedOncePerLanguage) {
    Voice(4, 1.0f);
    Lines(UseDatabase("english.langdb"), "Hello");
    Lines(Database("french.langdb"), "Bonjour");
    Talk({{"1.langres", 0.0f}, {"2.langres", 2.0f}, {"3.langres", 3.0f}, {"4.langres", 5.0f}});
    const std::vector<std::string> english = {
        "\"1.vox\" was not found in the game's folders (the voice of line 1 in english; the line plays silent)",
        "\"named.vox\" was not found in the game's folders (the voice of line 3 in english; the line plays silent)"};
    EXPECT_EQ(PlayTalk(2, "MissingFile"), english);
    SetLanguageDatabase(String("french.langdb"));
    const std::vector<std::string> french = {
        "\"1.vox\" was not found in the game's folders (the voice of line 1 in french; the line plays silent)",
        "\"named.vox\" was not found in the game's folders (the voice of line 3 in french; the line plays silent)"};
    EXPECT_EQ(PlayTalk(2, "MissingFile"), french);
    // A line played alone names it too, once.
    SetLanguageDatabase(String("english.langdb"));
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(Handle<LanguageResource>(String("1.langres"))->Play(1.0f));
    ASSERT_EQ(On("MissingFile").size(), 1u);
    EXPECT_EQ(On("MissingFile")[0].text, english[0]);
}

TEST_F(MissingVoiceTest, LinesPlayedWithNoDatabaseAreSaidOnceUntilOneIsCurrent) {
    Talk({{"1.langres", 0.0f}, {"3.langres", 3.0f}});
    const std::string said = "Lines are played with no language database (no \"Game Language Database\" in the "
                             "preferences): they show no text and play no voice";
    EXPECT_EQ(PlayTalk(2, "GameData"), std::vector<std::string>{said});
    EXPECT_TRUE(PlayTalk(1, "MissingFile").empty()) << "no voice is looked for without a line";
    EXPECT_TRUE(PlayTalk(1, "GameData").empty());
    Lines(UseDatabase("english.langdb"), "Hello");
    EXPECT_TRUE(PlayTalk(1, "GameData").empty());
    ReleaseCurrentLanguageDatabase();
    EXPECT_EQ(PlayTalk(1, "GameData"), std::vector<std::string>{said});
}

}  // namespace

