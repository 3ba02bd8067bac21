// Movies in the game window's movie mode, through the engine's frame loop, the scripts'
// MoviePlay and the headless input schedule.
#include "media/MovieFixture.h"
#include "platform/movie/MovieFile.h"
#include "render/device/DeviceCreation.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/VQArchive.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

class MovieModeTest : public MovieFixture {
protected:
    // Starts `movie` from a script thread that sets `done` once MoviePlay returns.
    void Play(const std::string& movie) {
        // Clearing the global `done` first keeps an earlier movie's result from being taken for
        // this one's. The thread runs inside this call up to MoviePlay's wait, so the window is in
        // movie mode when Play returns, with no frame run yet. The name is pasted into a
        // single-quoted Lua string, so it must hold no quote or backslash.
        Ok("done = false; ThreadStart(function() MoviePlay('" + movie + "'); done = true end)");
    }
    // Frames until the thread went on (at most `limit`): how many it took.
    int FramesUntilDone(int limit = 200) {
        // The frame runs before the check and the count starts at 1, so a result of 1 means that
        // the thread went on in the very next frame.
        for (int frames = 1; frames <= limit; ++frames) {
            Frame();
            if (Global("done")) return frames;
        }
        // At the limit the result is -1, which fails the callers' comparisons with a count as well
        // as their checks for more than 0.
        return -1;
    }
    // The installed schedule, its frames counted from the next frame.
    void Schedule(const std::string& text) {
        // Rewrites the number that starts each line from a frame relative to now to an engine
        // frame: with gFrameNumber at 40, "5 up escape" becomes "45 up escape". Each line needs a
        // number, a space and an event; std::stoi or substr throws on an empty line or one without
        // a space.
        std::string shifted;
        std::vector<std::string> problems;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // The last line needs no newline: its end is the text's end, and `at` then steps one
            // past it, which ends the loop.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            const size_t space = line.find(' ');
            shifted += std::to_string(gFrameNumber + std::stoi(line.substr(0, space))) + line.substr(space) + "\n";
            at = end + 1;
        }
        InputSchedule schedule;
        schedule.Parse(shifted, "test", problems);
        EXPECT_TRUE(problems.empty());
        HeadlessInput::Get().Install(schedule);
    }
    // The screenshot of the next frame as ARGB rows.
    std::vector<uint32_t> Shot(int& w, int& h) {
        // The request comes first because the frame that follows writes the picture. The file
        // lands in the mounted folder, so StartMovies must have run, and the shot itself moves a
        // playing movie on by one frame.
        RequestScreenshot(String("shot.bmp"));
        Frame();
        std::vector<uint32_t> argb;
        EXPECT_TRUE(ReadPicture(mHome->Path() / "shot.bmp", argb, w, h));
        return argb;
    }
    // Mean brightness (0-255) of a picture.
    static double Brightness(const std::vector<uint32_t>& argb) {
        // The shift binds tighter than the mask, so this adds red, green and blue and leaves alpha
        // out. A pure red pixel, 0xFFFF0000, counts as 255 / 3 = 85. An empty picture gives 0
        // instead of a division by zero.
        double sum = 0;
        for (uint32_t p : argb) sum += ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3.0;
        return argb.empty() ? 0.0 : sum / double(argb.size());
    }
    // Headless time since the clock's start value, which the tests use as a position in the
    // captured sound. It is read before and after a run of frames to mark the stretch that
    // CaptureLevel measures.
    uint32_t CaptureMs() const { return ClockElapsedMs(HeadlessClock::Instance().NowMs(), mAudioStartMs); }
    uint32_t mAudioStartMs = HeadlessClock::kStartMs;
};

TEST_F(MovieModeTest, FullScreenTheWindowShowsFFmpegsPictureOfTheFrameDue) {
    StartMovies(320, 240);
    const std::filesystem::path movie = TestMovies::Get().Make("intro.mkv");
    Mount(movie, "intro.mkv");
    Frames(2);
    Play("intro.mkv");
    ASSERT_TRUE(InMovieMode());
    Frames(20);
    int w = 0, h = 0;
    const std::vector<uint32_t> shot = Shot(w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // 21 frames of 20 ms at 25 pictures a second: picture 10 or 11 (the open lay between frames).
    const int shown = int(Playback().GetMovie()->GetCurrentFrame());
    // With Shot's own frame 21 frames have passed, 420 ms or 10.5 pictures of 40 ms.
    // GetCurrentFrame counts from 1, so the pictures with index 10 and 11 read as 11 and 12 here.
    EXPECT_TRUE(shown == 11 || shown == 12) << shown;
    // FFmpeg's select filter counts pictures from 0, hence the step down by one.
    const std::vector<uint8_t> bgra = TestMovies::Get().Picture(movie, shown - 1);
    ASSERT_EQ(bgra.size(), size_t(320 * 240 * 4));
    double squares = 0;
    for (size_t i = 0; i < shot.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            // Shifting the ARGB value by 0, 8 and 16 bits yields blue, green and red, the same
            // order as the first three bytes of a BGRA pixel. Alpha is not compared.
            const double d = double(shot[i] >> (8 * c) & 255) - double(bgra[i * 4 + c]);
            squares += d * d;
        }
    const double mse = squares / double(shot.size() * 3);
    // Equal pictures have an error of 0 and would divide by zero, so 99 takes the place of the
    // infinite ratio. The bound of 40 dB allows a mean squared error of about 6.5, since 65025 /
    // 6.5 is roughly 10000.
    const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GE(psnr, 40.0);
}

TEST_F(MovieModeTest, TheLastPictureOrAReleaseOfEscapeOrSpaceEndsTheMovieAfterTheNextPresent) {
    StartMovies(64, 48);
    Mount(TestMovies::Get().Make("short.mkv", "32x24", 25, 0.4, false), "short.mkv");
    Frames(2);
    Play("short.mkv");
    // The undisturbed length is measured here and not written down as a number; the cases below
    // whose input must not end the movie are compared with it.
    const int natural = FramesUntilDone();
    ASSERT_GT(natural, 12) << "10 pictures at 25 a second";
    EXPECT_FALSE(InMovieMode());

    struct Case {
        const char* schedule;
        int frames; // until MoviePlay returned
    };
    // A release in frame 5 ends the movie there and the script goes on in the following frame,
    // which makes 6. Pressing escape or space, or releasing another key, must leave the movie its
    // natural length.
    for (const Case& c : {Case{"5 up escape", 6}, Case{"5 up space", 6}, Case{"5 down escape", natural},
                          Case{"3 down space\n4 up a", natural}, Case{"5 up 13", natural}}) {
        // Installed before the movie starts. Play runs no frame, so the schedule and
        // FramesUntilDone count from the same point.
        Schedule(c.schedule);
        Play("short.mkv");
        EXPECT_EQ(FramesUntilDone(), c.frames) << c.schedule;
        EXPECT_FALSE(InMovieMode()) << c.schedule;
        // Removes what is left of this case's schedule, then lets one frame pass without it before
        // the next case.
        HeadlessInput::Get().Clear();
        Frames(1);
    }
}

TEST_F(MovieModeTest, FocusOffPausesThePictureAndTheSoundAndFocusOnResumesThem) {
    StartMovies(64, 48);
    Mount(TestMovies::Get().Make("toned.mkv", "32x24", 25, 1.0), "toned.mkv");
    // This setting maps to the full movie volume of 32768, as the next test checks, so the levels
    // below can be compared with kToneLevel unscaled.
    SetMusicVolume(0.95f);
    Frames(2);
    Schedule("10 focus off\n30 focus on");
    Play("toned.mkv");
    // Nine frames stop just short of the scheduled loss of focus; the single frame after them is
    // the tenth, which carries it.
    Frames(9);
    const uint32_t beforeMs = CaptureMs();
    Frame(); // focus off at its start
    const uint32_t shownAtPause = Playback().GetMovie()->GetCurrentFrame();
    const uint32_t pauseMs = CaptureMs();
    // These are frames 11 to 29, the whole rest of the pause. Focus returns in frame 30, the first
    // of the ten that follow.
    Frames(19);
    EXPECT_EQ(Playback().GetMovie()->GetCurrentFrame(), shownAtPause) << "the picture holds";
    const uint32_t resumeMs = CaptureMs();
    Frames(10); // focus on at the first
    EXPECT_GT(Playback().GetMovie()->GetCurrentFrame(), shownAtPause) << "and goes on";
    const uint32_t afterMs = CaptureMs();
    // Each playing window is the 100 ms that end at a noted time, so it lies wholly in sound. The
    // silent window starts 40 ms late and stops 20 ms early, which keeps the changeover at both
    // ends out of the measurement.
    EXPECT_NEAR(CaptureLevel((beforeMs - 100) / 1000.0, beforeMs / 1000.0), kToneLevel, kToneLevel * 0.03);
    EXPECT_LT(CaptureLevel((pauseMs + 40) / 1000.0, (resumeMs - 20) / 1000.0), kToneLevel * 0.01) << "silent";
    EXPECT_NEAR(CaptureLevel((afterMs - 100) / 1000.0, afterMs / 1000.0), kToneLevel, kToneLevel * 0.03);
    EXPECT_GT(FramesUntilDone(), 0);
}

TEST_F(MovieModeTest, TheSoundPlaysAtTheMusicVolume) {
    struct Case {
        float music;
        int volume;
    };
    // The mapping is neither the identity nor unbounded: 0.5 gives 19660, about 0.6 of 32768,
    // while 0.1 is already silent and 1.5 stays at the full value.
    for (const Case& c : {Case{0.5f, 19660}, Case{0.95f, 32768}, Case{0.1f, 0}, Case{0.0f, 0}, Case{1.5f, 32768}})
        EXPECT_EQ(MovieVolumeOf(c.music), c.volume) << c.music;

    StartMovies(64, 48);
    Mount(TestMovies::Get().Make("toned.mkv", "32x24", 25, 1.0), "toned.mkv");
    // Plays one case for each distinct volume; the two left out would repeat 0 and 32768.
    for (const Case& c : {Case{0.5f, 19660}, Case{0.95f, 32768}, Case{0.1f, 0}}) {
        SetMusicVolume(c.music);
        Frames(2);
        Play("toned.mkv");
        Frames(10);
        // Ten frames in, the measurement covers the next 20, about 400 ms, and so stays inside the
        // one-second tone.
        const double from = CaptureMs() / 1000.0;
        Frames(20);
        const double level = CaptureLevel(from, CaptureMs() / 1000.0);
        EXPECT_EQ(Playback().GetMovie()->GetVolume(), c.volume);
        // The expected level scales with the volume: at 19660 it is about 0.6 of 5793, or 3476.
        // The tolerance is 3% of the full level, so it still allows something at volume 0, where
        // the expected level is 0.
        EXPECT_NEAR(level, kToneLevel * c.volume / 32768.0, kToneLevel * 0.03) << c.music;
        EXPECT_GT(FramesUntilDone(), 0);
    }
}

TEST_F(MovieModeTest, TheTextureIsAtLeastTwoByTwoAndKeptForAMovieOfItsSize) {
    StartMovies(64, 48);
    Mount(TestMovies::Get().Make("dot.mkv", "1x1", 25, 0.2, false), "dot.mkv");
    Mount(TestMovies::Get().Make("small.mkv", "16x16", 25, 0.2, false), "small.mkv");
    Frames(2);
    Play("dot.mkv");
    // This pointer is kept across the three movies: the D3DTexture stays the same object while its
    // size and the device texture inside it may change.
    const D3DTexture* texture = Playback().GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->mName, String(MoviePlayback::kTextureName));
    EXPECT_EQ(texture->mWidth, 2u);
    EXPECT_EQ(texture->mHeight, 2u);
    EXPECT_GT(FramesUntilDone(), 0);

    Play("small.mkv");
    // Kept just to compare addresses. A second movie of 16x16 must find this same device texture
    // in place.
    const IDirect3DTexture8* first = texture->mpD3DTexture;
    EXPECT_EQ(texture->mWidth, 16u);
    EXPECT_GT(FramesUntilDone(), 0);
    Play("small.mkv");
    EXPECT_EQ(texture->mpD3DTexture, first) << "not made again";
    EXPECT_GT(FramesUntilDone(), 0);
}

// Holds the reports outside the test so that the free function installed as watcher can reach
// them. Tests clear it before each movie whose report they compare.
std::string& MissingFileReports() {
    static std::string reports;
    return reports;
}
void KeepMissingFile(int, const char* channel, const String& text) {
    // Reports on other channels, or with no channel, are passed over. The newline after each text
    // lets one string comparison also show that there was exactly one report.
    if (channel && std::string(channel) == "MissingFile") MissingFileReports() += std::string(text.c_str()) + "\n";
}

TEST_F(MovieModeTest, AMovieThatDoesNotOpenShowsItsBoxAndEndsInTheNextFrame) {
    StartMovies(64, 48);
    Frames(2);
    MissingFileReports().clear();
    const ConsoleReportWatcher old = SetConsoleReportWatcher(&KeepMissingFile);
    // One that is not there is a missing file like any other: said with the script's
    // place, no box.
    Play("missing.mkv");
    // A reference to the live list, so the boxes of the later movies show up in it and the
    // expected count grows from 0 to 3.
    const auto& boxes = HeadlessMessageBoxes::Instance().GetShown();
    EXPECT_EQ(boxes.size(), 0u);
    EXPECT_EQ(MissingFileReports(), "test:1: \"missing.mkv\" was not found in the game's folders\n");
    // A failed open does not return to the script at once: the thread waits as for a playing movie
    // and is let go in the next frame.
    EXPECT_FALSE(Global("done"));
    EXPECT_EQ(FramesUntilDone(), 1);
    EXPECT_FALSE(InMovieMode());

    // One that is there but no movie says so: a file of another kind named for a movie.
    {
        // The temporary stream closes at the end of the statement, so the 600 bytes are on disk
        // before the movie is opened.
        std::ofstream(mHome->Path() / "garbled.mkv", std::ios::binary) << std::string(600, 'x');
    }
    MissingFileReports().clear();
    Play("garbled.mkv");
    EXPECT_EQ(MissingFileReports(),
              "test:1: \"garbled.mkv\" is not a movie (a Bink or Matroska file with a picture); nothing plays\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Bink Error");
    EXPECT_EQ(boxes[0].style, 0x10u);
    EXPECT_EQ(boxes[0].owner, 0u);
    const size_t named = boxes[0].text.find("garbled.mkv: ");
    ASSERT_NE(named, std::string::npos) << boxes[0].text;
    // 13 is the length of "garbled.mkv: ", so more text has to follow the name.
    EXPECT_GT(boxes[0].text.size(), named + 13) << "the decoder's text follows";
    EXPECT_EQ(FramesUntilDone(), 1);

    // A movie of a kind it cannot play names the file read, and what was wrong.
    Mount(TestMovies::Get().Make("mjpeg.mkv", "16x16", 25, 0.2, false, "-c:v mjpeg"), "mjpeg.mkv");
    MissingFileReports().clear();
    Play("mjpeg.mkv");
    SetConsoleReportWatcher(old);
    EXPECT_EQ(MissingFileReports(), "test:1: \"mjpeg.mkv\" could not be read (Decoder not found)\n");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(FramesUntilDone(), 1);

    // One wider than the device's largest texture (4096) is refused the same way.
    Mount(TestMovies::Get().Make("wide.mkv", "4100x8", 25, 0.04, false), "wide.mkv");
    // 4100 pixels is just over the limit, and 0.04 seconds makes a single picture. The refused
    // movie must not stay behind in the playback, which is why GetMovie is null afterwards.
    Play("wide.mkv");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].caption, "Bink Error");
    EXPECT_EQ(Playback().GetMovie(), nullptr);
    EXPECT_EQ(FramesUntilDone(), 1);
    EXPECT_FALSE(InMovieMode());
}

TEST_F(MovieModeTest, AMovieInsideAnArchivePlays) {
    StartMovies(64, 48);
    // The staging folder lies outside the mounted one, so the loose copy cannot be found by name
    // and the movie has to come from the archive.
    const std::filesystem::path stage = TestMovies::Get().Folder() / "stage";
    std::filesystem::create_directories(stage);
    std::filesystem::copy_file(TestMovies::Get().Make("short.mkv", "32x24", 25, 0.4, false), stage / "packed.mkv",
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path packs = mHome->folder.MakeFolder("packs");
    {
        // The writer's scope closes before the folder's archives are mounted below.
        VQArchive writer;
        writer.Create(String((packs / "movies.vqarch").string().c_str()));
        writer.AddBuildEntry(String((stage / "packed.mkv").string().c_str()), 0);
        ASSERT_TRUE(writer.Build()) << writer.GetBuildError().c_str();
    }
    DirectoryWin32 location(String(mHome->folder.EnginePath().c_str()) + "packs\\", true);
    location.MountArchives();
    mHome->files.AddRoot(&location, true);
    Frames(2);
    Play("packed.mkv");
    EXPECT_TRUE(HeadlessMessageBoxes::Instance().GetShown().empty());
    ASSERT_NE(Playback().GetMovie(), nullptr);
    // A movie that fails to open ends after 1 frame, so more than 10 shows that pictures really
    // played.
    EXPECT_GT(FramesUntilDone(), 10);
    // The file system was given the address of a local object, so the root has to be taken out
    // before `location` goes out of scope.
    mHome->files.RemoveRoot(&location);
}

TEST_F(MovieModeTest, OnAMeshTheMovieShowsOnlyThereAndTheNextMovieIsFullScreenAgain) {
    StartMovies(64, 48);
    Mount(TestMovies::Get().Make("dot.mkv", "1x1", 25, 0.2, false), "dot.mkv");
    Mount(TestMovies::Get().Make("short.mkv", "32x24", 25, 0.4, false), "short.mkv");
    auto scene = std::make_unique<Scene>();
    Ptr<Agent> agent = Agent::Create(String("screen"), Ptr<Scene>(scene.get()));
    auto* mesh = agent->GetNode()->AddObjData<RenderObject_Mesh>(new RenderObject_Mesh(Ptr<Scene>()), String());
    // The movie's texture goes into the mesh's first texture entry, so the bare mesh is given one
    // to receive it.
    mesh->mTextureInstances.Push(RenderObject_Mesh::TextureInstance());
    Frames(2);

    Ok("MovieSetRenderAgent('screen')");
    EXPECT_EQ(Playback().GetRenderAgent(), agent.Get());
    Ok("MovieSetRenderAgent('nobody')");
    EXPECT_EQ(Playback().GetRenderAgent(), agent.Get()) << "an unknown agent changes nothing";
    EXPECT_FALSE(InMovieMode()) << "choosing the agent enters no movie";
    Play("dot.mkv");
    int w = 0, h = 0;
    EXPECT_LT(Brightness(Shot(w, h)), 1.0) << "nothing drawn full screen";
    const RenderObject_Mesh::TextureInstance& entry = mesh->mTextureInstances[0];
    EXPECT_EQ(entry.mhTexture.GetHandleObjectInfo(), Playback().GetTextureHandle().GetHandleObjectInfo());
    // The 1x1 picture lies in a texture of the minimum size, 2x2, so half of each side is in use
    // and the scale is 1 / 2.
    EXPECT_EQ(entry.mScaleU, 0.5f);
    EXPECT_EQ(entry.mScaleV, 0.5f);
    EXPECT_GT(FramesUntilDone(), 0);

    // After the movie the entry holds the texture, black.
    D3DTexture* texture = Playback().GetTexture();
    int pitch = 0;
    const auto* bits = static_cast<const uint8_t*>(texture->Lock(pitch, 0));
    ASSERT_NE(bits, nullptr);
    // The texture is two rows high, so pitch * 2 bytes cover it whole, including any padding in
    // the rows.
    EXPECT_TRUE(std::all_of(bits, bits + pitch * 2, [](uint8_t b) { return b == 0; }));
    texture->Unlock(0);
    EXPECT_EQ(entry.mhTexture.GetHandleObjectInfo(), Playback().GetTextureHandle().GetHandleObjectInfo());
    // The choice of agent lasts for one movie, which is why the next one fills the screen without
    // another call.
    EXPECT_EQ(Playback().GetRenderAgent(), nullptr);

    Play("short.mkv");
    Frames(2);
    EXPECT_GT(Brightness(Shot(w, h)), 20.0) << "full screen again";
    EXPECT_GT(FramesUntilDone(), 0);
    Agent::Destroy(agent);
}

// The render agent goes (as a scene reopen destroys its agents) while a movie
// plays on its mesh, or before the movie starts: it counts as none, so the movie is
// drawn full screen from then on, and nothing reaches into the mesh that went with it.
TEST_F(MovieModeTest, ARenderAgentThatIsGoneCountsAsNone) {
    StartMovies(64, 48);
    Mount(TestMovies::Get().Make("short.mkv", "32x24", 25, 0.4, false), "short.mkv");
    // Two seconds are about 100 frames, so this movie is still playing after the six frames run
    // around the agent's removal, yet ends within FramesUntilDone's limit of 200.
    Mount(TestMovies::Get().Make("long.mkv", "16x12", 25, 2.0, false), "long.mkv");
    auto scene = std::make_unique<Scene>();
    // Builds the agent anew under the same name for each half of the test, since the first one is
    // destroyed while its movie plays.
    auto screen = [&] {
        Ptr<Agent> agent = Agent::Create(String("screen"), Ptr<Scene>(scene.get()));
        auto* mesh = agent->GetNode()->AddObjData<RenderObject_Mesh>(new RenderObject_Mesh(Ptr<Scene>()), String());
        mesh->mTextureInstances.Push(RenderObject_Mesh::TextureInstance());
        return agent;
    };
    int w = 0, h = 0;

    Ptr<Agent> agent = screen();
    Frames(2);
    Ok("MovieSetRenderAgent('screen')");
    Play("long.mkv");
    Frames(2);
    EXPECT_LT(Brightness(Shot(w, h)), 1.0) << "on the mesh only";
    Agent::Destroy(agent);
    EXPECT_EQ(Playback().GetRenderAgent(), nullptr);
    Frames(2);
    EXPECT_GT(Brightness(Shot(w, h)), 20.0) << "full screen once the agent is gone";
    EXPECT_GT(FramesUntilDone(), 0);

    agent = screen();
    Frames(2);
    Ok("MovieSetRenderAgent('screen')");
    // Shows that the agent really was chosen; without this, the null after its destruction would
    // prove nothing.
    ASSERT_EQ(Playback().GetRenderAgent(), agent.Get());
    Agent::Destroy(agent);
    EXPECT_EQ(Playback().GetRenderAgent(), nullptr);
    Play("short.mkv");
    Frames(2);
    EXPECT_GT(Brightness(Shot(w, h)), 20.0) << "full screen";
    EXPECT_GT(FramesUntilDone(), 0);
}

} // namespace
