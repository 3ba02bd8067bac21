#pragma once
// A running engine over a game folder of its own: GameEngine::Init("Run") in a
// temporary folder holding Pack/, on the headless platform; frames are run by
// hand, scripts on the main state, and the console's reports are kept.
#include "app/GameEngine.h"
#include "core/Console.h"
#include "core/FrameClock.h"
#include "media/AudioData.h"
#include "media/VoiceData.h"
#include "script/ScriptManager.h"
#include "support/HeadlessPlatform.h"
#include "support/SilentVoice.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

class RunningGameFixture : public HeadlessPlatform {
protected:
    void SetUp() override {
        // A script an earlier case of the process asked for, which no frame took, is not this game's.
        ScriptManager::SetPendingScript(String(), false);
        HeadlessPlatform::SetUp();
        GameEngine::ResetLoopState();
        GameEngine::SetQuitAllowed(true);
        ResetFrameClock();
        Reports().clear();
        mOldWatcher = SetConsoleReportWatcher(&Record);
        mGame = mTemp.MakeFolder("game");
        mTemp.MakeFolder("game/Pack");
        std::filesystem::current_path(mGame);
    }
    void TearDown() override {
        if (GameEngine::Get()) GameEngine::Shutdown();
        SetConsoleReportWatcher(mOldWatcher);
        GameEngine::ResetKeptPreferences();
        GameEngine::ResetLoopState();
        GameEngine::SetQuitAllowed(true);
        ResetFrameClock();
        std::filesystem::current_path(mTemp.Path());
        HeadlessPlatform::TearDown();
    }
    // Starts the engine with `command` (no boot script for "Run").
    void Start(const char* command = "Run") { ASSERT_TRUE(GameEngine::Init(command)); }

    static void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            HeadlessClock::Instance().SleepMs(20);
            GameEngine::Loop();
        }
    }
    // Runs `text` on the main state; "" or the error.
    static std::string Run(const std::string& text) {
        lua_State* L = ScriptManager::GetState();
        if (!L) return "no script state";
        int status = luaL_loadstring(L, text.c_str());
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        std::string error = status == 0 ? "" : lua_tostring(L, -1);
        lua_settop(L, 0);
        return error;
    }
    // A global of the main state as text ("nil" for nil, "true"/"false" for booleans).
    static std::string Global(const char* name) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1)       ? "nil"
                           : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                           : lua_tostring(L, -1)  ? lua_tostring(L, -1)
                                                  : "?";
        lua_pop(L, 1);
        return text;
    }

    struct Report {
        std::string channel;
        std::string text;
    };
    static std::vector<Report>& Reports() {
        static std::vector<Report> reports;
        return reports;
    }
    // The reports on `channel`, one a line.
    static std::string On(const char* channel) {
        std::string all;
        for (const Report& report : Reports())
            if (report.channel == channel) all += report.text + "\n";
        return all;
    }
    // The reports whose text holds `part`, joined by line ends.
    static std::string ReportsWith(const std::string& part) {
        std::string all;
        for (const Report& report : Reports())
            if (report.text.find(part) != std::string::npos) all += report.channel + ": " + report.text + "\n";
        return all;
    }

    static std::string FileBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The bytes of an ".aud" named `name`: a tone of `seconds` that sox makes and
    // oggenc encodes, in the engine's file form.
    std::string ToneAud(const std::string& name, double seconds) const {
        const std::string command = "cd '" + mTemp.Path().string() + "' && sox -n -r 22050 -c 1 -b 16 tone.wav synth " +
                                    std::to_string(seconds) + " sine 440 vol 0.5 && oggenc -Q -o tone.ogg tone.wav";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const std::string encoded = FileBytes(mTemp.Path() / "tone.ogg");
        const std::vector<uint8_t> ogg(encoded.begin(), encoded.end());
        std::vector<uint8_t> bytes;
        String problem;
        EXPECT_TRUE(AudioData::MakeFile(ogg, String(name.c_str()), {}, bytes, problem)) << problem.c_str();
        return std::string(bytes.begin(), bytes.end());
    }
    // The bytes of a ".vox" named `name`: one silent packet standing for `seconds`.
    static std::string SilentVox(const std::string& name, float seconds) {
        VoiceData voice;
        FillSilentVoice(voice, seconds);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(VoiceData::WriteFile(voice, String(name.c_str()), bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    // The game data home as the engine names it (ends in '\\').
    std::string Home() const { return mTemp.EnginePath() + "game\\Pack\\"; }
    std::filesystem::path Native(const std::string& relative) const { return mGame / "Pack" / relative; }

    TempFolder mTemp;
    std::filesystem::path mGame;

private:
    static void Record(int, const char* channel, const String& text) {
        Reports().push_back({channel ? channel : "", std::string(text.c_str(), text.size())});
    }
    ConsoleReportWatcher mOldWatcher = nullptr;
};
