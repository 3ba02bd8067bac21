// The "LuaAudio" functions from Lua: what they play, on which controller, and
// the threads that wait for it.
#include "media/VoiceFixture.h"

#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lua.h>
}

namespace {

using PC = PlaybackController;

// Every test gets a 3 s "music.aud", a voice line "line.vox" made from a 0.6 s tone, and a script
// state of its own. Do runs Lua text that leaves its results in globals, and Number reads them
// back.
class AudioScriptTest : public VoiceFixture {
protected:
    void SetUp() override {
        VoiceFixture::SetUp();
        WriteAud("music.aud", Tone("music", 22050, 1, 3.0));
        Tone16k("line", 0.6);
        WriteVox("line.vox", "line");
        ScriptManager::Initialize();
    }
    void TearDown() override {
        // Scripts are shut down before the base teardown, the reverse of the order in SetUp.
        ScriptManager::Shutdown();
        VoiceFixture::TearDown();
    }
    void Do(const std::string& text) {
        const DCArray<String> errors = ScriptManager::DoString(String(text.c_str()));
        EXPECT_EQ(errors.GetSize(), 0) << text;
    }
    double Number(const char* global) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, global);
        // A global that is nil or not a number reads as 0, so the tests turn other results into 1
        // or 0 in Lua first. The pop leaves the Lua stack as it was found.
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    static PC* Newest() {
        PC* newest = nullptr;
        // Takes the last controller in the list, which relies on new ones being added at the end;
        // null when the list is empty.
        for (PC* c = PC::GetFirst(); c; c = PC::GetNext(c)) newest = c;
        return newest;
    }
    void Frame() {
        HeadlessClock::Instance().SleepMs(20);
        PC::UpdateAll(0.02f);
        VoiceSound::UpdateAll();
        AudioSound::UpdateAll();
        GetAudioDevice()->Step();
        // Scripts run after the controllers and sounds, so a waiting thread can see a completion
        // in the frame it happens.
        ScriptManager::Update();
    }
};

TEST_F(AudioScriptTest, TheFunctionsPlayOnNewControllers) {
    // All bits of flagsSet must be set and all of flagsClear clear right after the call;
    // contribution is the volume once any fade is over.
    struct Case {
        const char* call;
        const char* name;
        float contribution;
        uint32_t flagsSet, flagsClear;
    };
    for (const Case& c : {
             // The resource is found with no extension or with another one ("music.ogg" plays
             // "music.aud"). A fade time of 2 sets the fading flag and 0 does not; a missing or
             // nil third argument keeps a voice off the voice channel.
             Case{"AudioPlay('music')", "music.aud", 1.0f, PC::ePlaying, PC::eFadingIn | PC::eVoiceChannel},
             Case{"AudioPlay('music.ogg')", "music.aud", 1.0f, PC::ePlaying, PC::eFadingIn},
             Case{"AudioPlay('music', 0.5, 2)", "music.aud", 0.5f, PC::ePlaying | PC::eFadingIn, 0},
             Case{"AudioPlay('music', 0.5, 0)", "music.aud", 0.5f, PC::ePlaying, PC::eFadingIn},
             Case{"VoicePlay('line', 1, true)", "line.vox", 1.0f, PC::ePlaying | PC::eVoiceChannel, 0},
             Case{"VoicePlay('line.vox', 0.25)", "line.vox", 0.25f, PC::ePlaying, PC::eVoiceChannel},
             Case{"VoicePlay('line', 1, nil)", "line.vox", 1.0f, PC::ePlaying, PC::eVoiceChannel},
         }) {
        SCOPED_TRACE(c.call);
        const int before = PC::GetCount();
        Do(std::string("c = ") + c.call + " kind = type(c)");
        ASSERT_EQ(PC::GetCount(), before + 1);
        PC* controller = Newest();
        EXPECT_STREQ(controller->mName.c_str(), c.name);
        const uint32_t flags = uint32_t(controller->mFlags.mFlags);
        EXPECT_EQ(flags & c.flagsSet, c.flagsSet);
        EXPECT_EQ(flags & c.flagsClear, 0u);
        if (controller->HasFlags(PC::eFadingIn)) {
            // A fade-in starts at 0 and rises to the volume.
            EXPECT_EQ(controller->mContribution, 0.0f);
            // 50 updates of 0.02 s are 1 s, half of the 2 s fade, so the contribution should be
            // 0.5 / 2 = 0.25.
            for (int i = 0; i < 50; ++i) PC::UpdateAll(0.02f);
            EXPECT_NEAR(controller->mContribution, c.contribution / 2, 0.02f) << "half way";
            // 55 more updates reach 2.1 s: past the end of the fade even with rounding, yet short
            // of the tone's 3 s.
            for (int i = 0; i < 55; ++i) PC::UpdateAll(0.02f);
        }
        EXPECT_FLOAT_EQ(controller->mContribution, c.contribution);
        Do("ok = kind == 'table' and 1 or 0");
        EXPECT_EQ(Number("ok"), 1.0) << "the controller's script object";
        controller->Stop();
    }
    const int before = PC::GetCount();
    Do("a = AudioPlay('nothing') b = VoicePlay('nothing') n = (a == nil and b == nil) and 1 or 0");
    EXPECT_EQ(Number("n"), 1.0);
    EXPECT_EQ(PC::GetCount(), before);
}

TEST_F(AudioScriptTest, GetVoiceLengthTakesOneArgument) {
    // select('#', ...) counts returned values, so 0 means the call returned nothing at all; a
    // returned nil would count as 1.
    Do("none = select('#', GetVoiceLength()) two = select('#', GetVoiceLength('line', 'line'))"
       " missing = GetVoiceLength('nothing') length = GetVoiceLength('line')");
    EXPECT_EQ(Number("none"), 0.0);
    EXPECT_EQ(Number("two"), 0.0);
    EXPECT_EQ(Number("missing"), 0.0);
    EXPECT_FLOAT_EQ(float(Number("length")), LoadVoice("line.vox")->mLength);
}

TEST_F(AudioScriptTest, AWaitingThreadResumesInTheFrameItsControllerCompletes) {
    Do("quick = 0 ThreadStart(function() AudioPlayAndWait('nothing') quick = 1 end)");
    Frame();
    EXPECT_EQ(Number("quick"), 1.0) << "nothing to wait for";

    for (const char* call : {"AudioPlayAndWait('music')", "VoicePlayAndWait('line', 1, true)"}) {
        SCOPED_TRACE(call);
        Do(std::string("woke = 0 ThreadStart(function() ") + call + " woke = 1 end)");
        Frame();
        PC* controller = Newest();
        ASSERT_NE(controller, nullptr);
        int frames = 0;
        // 200 frames are 4 s, longer than the 3 s music, so a thread that never wakes fails the
        // test instead of hanging it. The loop ends once the thread wakes, before the controller
        // is read again.
        while (Number("woke") == 0 && frames < 200) {
            // Read before the frame runs: a controller that has reached its end completes in the
            // next frame, and the thread must wake in exactly that one, neither earlier nor later.
            const bool ending = controller->HasFlags(PC::eEndReached);
            Frame();
            ++frames;
            EXPECT_EQ(Number("woke") == 1, ending) << "frame " << frames;
        }
        EXPECT_EQ(Number("woke"), 1.0);
        // 20 frames are 0.4 s, less than the shorter of the two sounds.
        EXPECT_GT(frames, 20) << "it waited for the sound";
    }
}

TEST_F(AudioScriptTest, TheCategoryListsItsFunctionsInOrderWithTheirTexts) {
    struct Text {
        const char* name;
        const char* prototype;
        const char* help;
    };
    // The texts are compared character by character, so their uneven punctuation, spacing and
    // trailing newlines must stay as they are.
    const Text texts[] = {
        {"AudioPlay", "PlaybackController AudioPlay(audResource)",
         "Play a .aud file\nOptional 2nd parameter is the volume.  Optional 3rd parameter is fade in time."},
        {"AudioPlayAndWait", "nil AudioPlayAndWait(audResource)",
         "Play a .aud file and sleep until playback is complete.\nOptional 2nd parameter is the volume.  Optional "
         "3rd parameter is fade in time"},
        {"VoicePlay", "PlaybackController VoicePlay(voxResource)",
         "Play a .vox file\nOptional 2nd parameter is the volume.\nOptional 3rd parameter is treat as language "
         "line.\n"},
        {"VoicePlayAndWait", "nil VoicePlayAndWait(voxResource)",
         "Play a .vox file and sleep until playback is complete.\nOptional 2nd parameter is the volume.Optional "
         "3rd parameter is treat as language line.\n"},
        {"GetVoiceLength", "float GetVoiceLength(voxResource)", "Get the length in seconds of the voice resource"},
    };
    LuaFunctionRegObject* record = LuaAudioFunctions.mpHead;
    for (const Text& t : texts) {
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->mName, t.name);
        EXPECT_STREQ(record->mPrototype, t.prototype);
        EXPECT_STREQ(record->mHelp, t.help);
        EXPECT_STREQ(record->mCategory, "LuaAudio");
        record = LuaFunctionList::Next(record);
    }
    // Reaching null here shows that the list holds no function beyond those expected.
    EXPECT_EQ(record, nullptr);
}

} // namespace
