#pragma once
// Movie tests: movies made by FFmpeg's command-line tool from lavfi's test pictures and
// tones (FFV1 in bgr0, lossless, with 16-bit PCM sound, unless a case asks otherwise),
// kept in one folder for the whole test program; FFmpeg's own decode of them as the
// reference; and the engine's frame loop on the headless platform with a game window,
// the headless device, the script host and a capturing audio device.
#include "app/GameEngine.h"
#include "app/GameWindow_GameMode.h"
#include "core/FrameClock.h"
#include "media/AudioChannels.h"
#include "media/MoviePlayback.h"
#include "platform/audio/AudioDevice.h"
#include "render/ScriptRenderFixture.h"
#include "script/ScriptManager.h"
#include "support/TempFolder.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The movies, made on first use.
class TestMovies {
public:
    static TestMovies& Get() {
        static TestMovies movies;
        return movies;
    }
    // `name` in the movie folder, made with `arguments` (ffmpeg's, between the inputs
    // and the output) when missing. The picture is testsrc at `size` and `rate` for
    // `seconds`; `tone` adds a stereo 440 Hz sine of amplitude 0.25.
    // `sound`, when given, is lavfi's aevalsrc expression of the sound in place of the tone
    // (channels separated by '|').
    std::filesystem::path Make(const std::string& name, const std::string& size = "320x240", int rate = 25,
                               double seconds = 2.0, bool tone = true,
                               const std::string& codecs = "-c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le",
                               const std::string& sound = kTone + "|" + kTone) {
        const std::filesystem::path file = mFolder.Path() / name;
        if (std::filesystem::exists(file)) return file;
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=" + std::to_string(rate) +
                              ":duration=" + std::to_string(seconds);
        if (tone)
            command += " -f lavfi -i 'aevalsrc=" + sound + ":s=44100:d=" + std::to_string(seconds) + "'";
        command += " " + codecs + " '" + file.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file;
    }
    // FFmpeg's decode of picture `index` of the movie as B, G, R, A bytes.
    std::vector<uint8_t> Picture(const std::filesystem::path& movie, int index) {
        const std::filesystem::path out = mFolder.Path() / "picture.raw";
        const std::string command = "ffmpeg -v error -y -i '" + movie.string() + "' -vf 'select=eq(n\\," +
                                    std::to_string(index) + ")' -frames:v 1 -f rawvideo -pix_fmt bgra '" +
                                    out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(out, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    const std::filesystem::path& Folder() const { return mFolder.Path(); }
    // The tone of one channel: 440 Hz at amplitude 0.25.
    static inline const std::string kTone = "0.25*sin(440*2*PI*t)";

private:
    TempFolder mFolder;
};

class MovieFixture : public ScriptRenderFixture {
protected:
    void SetUp() override {
        ScriptRenderFixture::SetUp();
        ResetAudioChannels();
        InitAudioDevice(0);
        GetAudioDevice()->SetCapture(true);
    }
    void TearDown() override {
        // The window first: a movie's end wakes its thread while the script host stands.
        mWindow.Destroy();
        ReleaseDirectSound();
        ResetAudioChannels();
        ScriptRenderFixture::TearDown();
    }

    // The window at `width` x `height` with the device, and the movie files mounted.
    void StartMovies(int width = 320, int height = 240) {
        P().SetKeyValue<Vector2>(String("Window Size"), Vector2(float(width), float(height)), true);
        Start();
        mHome = std::make_unique<GameDataHome>();
    }
    // A test movie copied into the mounted folder under `name`.
    void Mount(const std::filesystem::path& movie, const std::string& name) {
        std::filesystem::copy_file(movie, mHome->Path() / name, std::filesystem::copy_options::overwrite_existing);
    }

    // One frame of the engine, its queued messages delivered after it.
    void Frame() {
        GameEngine::Loop();
        GameEngine::PumpMessages();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    GameWindow_GameMode* GameMode() const { return mWindow.GetGameMode(); }
    MoviePlayback& Playback() const { return GameMode()->GetMovieMode()->GetPlayback(); }
    bool InMovieMode() const { return GameMode()->GetSubMode() == GameWindow_GameMode::eSubMode_Movie; }

    // Root mean square of the capture's samples from `from` to `to` seconds.
    static double CaptureLevel(double from, double to) {
        const std::vector<int16_t>& capture = GetAudioDevice()->GetCapture();
        const size_t a = size_t(from * AudioDevice::kMixRate) * 2, b = size_t(to * AudioDevice::kMixRate) * 2;
        double sum = 0;
        size_t n = 0;
        for (size_t i = a; i < b && i < capture.size(); ++i, ++n) sum += double(capture[i]) * capture[i];
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
    // The tone's level at full volume: amplitude 0.25 of 16-bit full scale, as RMS.
    static constexpr double kToneLevel = 0.25 * 32767.0 / 1.41421356;

    std::unique_ptr<GameDataHome> mHome;
};
