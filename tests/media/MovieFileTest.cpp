// The movie player on FFmpeg's libraries, without a window: the decoders linked, the
// pictures against FFmpeg's own decode, the pacing by the clock, the files refused.
#include "media/MovieFixture.h"
#include "media/MoviePlayback.h"
#include "platform/movie/MovieFile.h"
#include "platform/movie/MovieSoundConverter.h"
#include "resource/FileSysBase.h"

#include <chrono>
#include <cstring>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

class MovieFileTest : public HeadlessPlatform {
protected:
    // With `device`, the sound plays there.
    std::unique_ptr<MovieFile> Open(const std::filesystem::path& movie, std::string& error,
                                    AudioDevice* device = nullptr, bool* notAMovie = nullptr) {
        mHome.emplace();
        std::filesystem::copy_file(movie, mHome->Path() / movie.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
        FileInterface* file = FileSysBase::Get()->Open(String(movie.filename().string().c_str()), 2);
        return MovieFile::Open(file, device, error, notAMovie);
    }
    std::optional<GameDataHome> mHome;
};

// The movie's sound on a capturing headless device, played as the movie mode plays it:
// frames of 20 ms (or as long as asked), a picture when one is due, the mix of the
// frame's time.
class MovieSoundTest : public MovieFileTest {
protected:
    void SetUp() override {
        MovieFileTest::SetUp();
        NewDevice();
    }
    // A fresh device with an empty capture, for the next case of a table.
    void NewDevice() {
        mDevice.reset();
        int32_t error = 0;
        mDevice = AudioDevice::Create(error);
        ASSERT_NE(mDevice, nullptr);
        mDevice->SetCapture(true);
        mSoundStart = mLastPicture = 0;
    }
    void TearDown() override {
        mDevice.reset();
        MovieFileTest::TearDown();
    }
    // One frame of `ms`; true while the movie goes on.
    bool Frame(MovieFile& movie, uint32_t ms = 20) {
        HeadlessClock::Instance().SleepMs(ms);
        mDevice->Step();
        if (movie.IsLastFrame()) return false;
        if (!movie.Wait()) {
            if (movie.GetCurrentFrame() == 0) mSoundStart = Captured();
            movie.DoFrame();
            if (movie.IsLastFrame()) mLastPicture = Captured();
        }
        return true;
    }
    // Plays `movie` with its sound to its last picture; null when it does not open.
    std::unique_ptr<MovieFile> PlayWithSound(const std::filesystem::path& movie) {
        std::string error;
        std::unique_ptr<MovieFile> m = Open(movie, error, mDevice.get());
        EXPECT_NE(m, nullptr) << error;
        if (!m) return nullptr;
        EXPECT_TRUE(m->HasSound());
        while (Frame(*m)) {
        }
        return m;
    }
    // One side's level in the middle of a movie of a second.
    double MiddleLevel(int side) const { return Level(side, mSoundStart + 0.2, mSoundStart + 0.8); }
    // The tone's level at full volume: amplitude 0.25 of 16-bit full scale, as RMS.
    static constexpr double kToneLevel = 0.25 * 32767.0 / 1.41421356;
    // Seconds of sound captured so far.
    double Captured() const { return double(mDevice->GetCapture().size() / 2) / AudioDevice::kMixRate; }
    // Root mean square of one side (0 left, 1 right) from `from` to `to` seconds of the capture.
    double Level(int side, double from, double to) const {
        const std::vector<int16_t>& capture = mDevice->GetCapture();
        double sum = 0;
        size_t n = 0;
        for (size_t f = size_t(from * AudioDevice::kMixRate); f < size_t(to * AudioDevice::kMixRate); ++f, ++n) {
            if (2 * f + 1 >= capture.size()) break;
            sum += double(capture[2 * f + side]) * capture[2 * f + side];
        }
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
    std::unique_ptr<AudioDevice> mDevice;
    double mSoundStart = 0;  // where the first picture started the sound
    double mLastPicture = 0; // where the last picture was shown
};

TEST_F(MovieFileTest, TheLinkedLibrariesHaveTheBinkDemuxerAndDecoders) {
    for (const char* name : {"binkvideo", "binkaudio_rdft", "binkaudio_dct"})
        EXPECT_NE(avcodec_find_decoder_by_name(name), nullptr) << name;
    EXPECT_NE(av_find_input_format("bink"), nullptr);
}

TEST_F(MovieFileTest, PicturesMatchFFmpegsDecodeAndComeWhenTheClockSaysSo) {
    const std::filesystem::path movie = TestMovies::Get().Make("paced.mkv", "48x32", 25, 1.0, false);
    std::string error;
    std::unique_ptr<MovieFile> m = Open(movie, error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->GetWidth(), 48u);
    EXPECT_EQ(m->GetHeight(), 32u);
    EXPECT_FALSE(m->HasSound());

    const int pitch = 48 * 4 + 16; // rows longer than the picture
    std::vector<uint8_t> bits(size_t(pitch) * 32);
    HeadlessClock& clock = HeadlessClock::Instance();
    for (int index = 0; index < 25; ++index) {
        // Picture n is due 40 ms after picture n - 1.
        if (index > 0) {
            clock.SleepMs(39);
            EXPECT_TRUE(m->Wait()) << index;
            clock.SleepMs(1);
        }
        ASSERT_FALSE(m->Wait()) << index;
        m->DoFrame();
        EXPECT_EQ(m->GetCurrentFrame(), uint32_t(index + 1));
        EXPECT_EQ(m->IsLastFrame(), index == 24) << index;
        if (index % 8 != 0 && index != 24) continue;
        m->CopyToBuffer(bits.data(), pitch, 32, MovieFile::PixelLayout::BGRA);
        const std::vector<uint8_t> expected = TestMovies::Get().Picture(movie, index);
        ASSERT_EQ(expected.size(), 48u * 32u * 4u);
        for (int y = 0; y < 32; ++y)
            ASSERT_TRUE(std::equal(expected.begin() + y * 48 * 4, expected.begin() + (y + 1) * 48 * 4,
                                   bits.begin() + y * pitch))
                << "picture " << index << " row " << y;
    }
}

TEST_F(MovieFileTest, APauseHoldsTheNextPictureBackByItsLength) {
    const std::filesystem::path movie = TestMovies::Get().Make("paced.mkv", "48x32", 25, 1.0, false);
    std::string error;
    std::unique_ptr<MovieFile> m = Open(movie, error);
    ASSERT_NE(m, nullptr) << error;
    m->DoFrame();
    HeadlessClock& clock = HeadlessClock::Instance();
    m->Pause(true);
    clock.SleepMs(100);
    EXPECT_TRUE(m->Wait()) << "paused";
    m->Pause(false);
    clock.SleepMs(39);
    EXPECT_TRUE(m->Wait()) << "the paused time does not count";
    clock.SleepMs(1);
    EXPECT_FALSE(m->Wait());
}

// A file of no kind the movie probes, or without a picture, is no movie at all; one of a
// kind it probes that it cannot play is a movie that could not be read.
TEST_F(MovieFileTest, FilesThatAreNoPlayableMovieAreRefusedWithFFmpegsText) {
    TestMovies& movies = TestMovies::Get();
    struct Case {
        const char* what;
        std::filesystem::path file;
        const char* error;
        bool notAMovie;
    };
    const std::filesystem::path garbage = movies.Folder() / "garbage.mkv";
    std::ofstream(garbage) << "this is not a movie at all, only some text of no length to speak of";
    const std::filesystem::path audioOnly = movies.Folder() / "audio_only.mkv";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=d=0.2 -c:a pcm_s16le '" + audioOnly.string() + "'")
                              .c_str()),
              0);
    for (const Case& c : {
             Case{"a kind outside the list (AVI)", movies.Make("other.avi", "16x16", 25, 0.2, false, "-c:v mpeg4"),
                  "Invalid argument", true},
             Case{"a codec outside the list (Motion JPEG in Matroska)",
                  movies.Make("mjpeg.mkv", "16x16", 25, 0.2, false, "-c:v mjpeg"), "Decoder not found", false},
             Case{"no picture", audioOnly, "Stream not found", true},
             Case{"no movie", garbage, "Invalid data found when processing input", true},
         }) {
        std::string error;
        bool notAMovie = !c.notAMovie;
        EXPECT_EQ(Open(c.file, error, nullptr, &notAMovie), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(notAMovie, c.notAMovie) << c.what;
    }
    std::string error;
    EXPECT_EQ(MovieFile::Open(nullptr, nullptr, error), nullptr);
    EXPECT_EQ(error, "No such file or directory");
}

TEST_F(MovieSoundTest, AMonoSoundtrackPlaysAtFullLevelOnBothSides) {
    const std::filesystem::path movie =
        TestMovies::Get().Make("mono.mkv", "16x16", 25, 1.0, true, "-c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le",
                               TestMovies::kTone);
    ASSERT_NE(PlayWithSound(movie), nullptr);
    for (int side = 0; side < 2; ++side) EXPECT_NEAR(MiddleLevel(side), kToneLevel, kToneLevel * 0.02) << side;
}

// The movie ends mid-tone: its sound fades out rather than stepping to silence.
TEST_F(MovieSoundTest, TheSoundOfAMovieCutShortFadesOut) {
    const std::filesystem::path movie = TestMovies::Get().Make("toned_short.mkv", "16x16", 25, 1.0);
    std::string error;
    std::unique_ptr<MovieFile> m = Open(movie, error, mDevice.get());
    ASSERT_NE(m, nullptr) << error;
    while (Frame(*m)) {
    }
    const double end = Captured();
    m.reset();
    HeadlessClock::Instance().SleepMs(100);
    mDevice->Step();
    ASSERT_GT(Level(0, end - 0.1, end), kToneLevel * 0.9) << "the tone sounded to the end";
    const std::vector<int16_t>& capture = mDevice->GetCapture();
    int step = 0;
    for (size_t i = 2; i < capture.size(); ++i) step = std::max(step, std::abs(capture[i] - capture[i - 2]));
    EXPECT_LT(step, 1000);
    EXPECT_LT(Level(0, end + 0.01, end + 0.1), 1.0) << "then silence";
}

// A second of silence then 2 s of sound (a steady level, which every rate can carry),
// with one frame far longer than a quarter second (a splash loaded, say): the long
// frame counts as a quarter second, so picture and sound go on from where they were,
// together. During it the quarter second of sound fed ahead plays, then silence, never
// sound heard before, whatever the rate and however long the frame. The last picture
// comes 2.96 s of movie and the frame's excess over a quarter second after the first,
// the whole sound is heard once, and it ends with the last picture.
TEST_F(MovieSoundTest, ALongFrameCountsAsAQuarterSecondForPictureAndSoundAlike) {
    const std::string late = "if(gte(t\\,1)\\,0.25\\,0)";
    const struct {
        int rate;
        double stallAt; // seconds of movie before the long frame
        uint32_t stallMs;
    } cases[] = {
        {48000, 0.2, 2500}, // in the silence
        {48000, 1.5, 2500}, // in the sound: a quarter second of it, then silence
        {100, 0.2, 2500},
        {100, 1.5, 2500},
        {8000, 1.5, 10000}, // longer than the sound buffer
    };
    constexpr double kLevel = 0.25 * 32767.0, kWindow = 0.01;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.stallMs) + " ms at " +
                     std::to_string(c.stallAt) + " s");
        NewDevice();
        const std::string name = "late_level_" + std::to_string(c.rate) + ".mkv";
        const std::filesystem::path movie =
            TestMovies::Get().Make(name, "16x16", 25, 3.0, true,
                                   "-c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le -ar " + std::to_string(c.rate), late + "|" + late);
        std::string error;
        std::unique_ptr<MovieFile> m = Open(movie, error, mDevice.get());
        ASSERT_NE(m, nullptr) << error;
        ASSERT_TRUE(m->HasSound());
        while (m->GetCurrentFrame() == 0 || Captured() - mSoundStart < c.stallAt) ASSERT_TRUE(Frame(*m));
        const double stallStart = Captured();
        Frame(*m, c.stallMs);
        while (Frame(*m)) {
        }
        Frame(*m, 500);
        const double excess = c.stallMs / 1000.0 - 0.25;
        EXPECT_NEAR(mLastPicture - mSoundStart, 2.96 + excess, 0.05);
        // Where the sound is heard, in windows of 10 ms.
        double first = -1, last = -1, heard = 0;
        for (double t = mSoundStart; t + kWindow <= Captured(); t += kWindow) {
            if (Level(0, t, t + kWindow) < kLevel / 2) continue;
            if (first < 0) first = t;
            last = t + kWindow;
            heard += kWindow;
        }
        EXPECT_NEAR(heard, 2.0, 0.04) << "the whole sound, once";
        const bool inSound = c.stallAt > 1.0;
        EXPECT_NEAR(last - first, 2.0 + (inSound ? excess : 0.0), 0.04) << "broken only by the long frame";
        if (inSound) {
            EXPECT_GT(Level(0, stallStart + 0.02, stallStart + 0.23), kLevel * 0.9) << "the sound fed ahead";
            EXPECT_LT(Level(0, stallStart + 0.3, stallStart + c.stallMs / 1000.0 - 0.05), 1.0) << "then silence";
        }
        EXPECT_NEAR(last, mLastPicture, 0.1) << "ending with the last picture";
    }
}

// A sound the player does not play refuses the movie, at once, with or without a
// device: a compressed kind other than Bink's (mp3, Vorbis) would play silent; a rate
// of 524,288,000 Hz (a movie's 8,000 patched) would have the resampler built for it,
// seconds and hundreds of megabytes; nine channels of no known layout do not mix down
// to stereo.
TEST_F(MovieSoundTest, ASoundOfAKindRateOrChannelsThePlayerDoesNotPlayRefusesTheMovie) {
    const std::filesystem::path eight = TestMovies::Get().Make(
        "eight_khz.mkv", "16x16", 10, 0.1, true, "-c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le -ar 8000", TestMovies::kTone);
    std::string bytes = TempFolder::Read(eight);
    // Matroska's sampling frequency: element 0xB5, an 8-byte big-endian double.
    auto frequency = [](double hz) {
        uint64_t bits = 0;
        std::memcpy(&bits, &hz, 8);
        std::string out = "\xB5\x88";
        for (int shift = 56; shift >= 0; shift -= 8) out += char(bits >> shift);
        return out;
    };
    const size_t at = bytes.find(frequency(8000.0));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 10, frequency(524288000.0));
    const std::filesystem::path huge = TestMovies::Get().Folder() / "huge_rate.mkv";
    std::ofstream(huge, std::ios::binary) << bytes;
    std::string nineChannels = TestMovies::kTone;
    for (int i = 1; i < 9; ++i) nineChannels += "|" + TestMovies::kTone;
    const std::filesystem::path nine = TestMovies::Get().Make(
        "nine.mkv", "16x16", 10, 0.1, true, "-c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le", nineChannels);
    const std::filesystem::path mp3 =
        TestMovies::Get().Make("mp3.mkv", "16x16", 10, 0.2, true, "-c:v ffv1 -pix_fmt bgr0 -c:a libmp3lame");
    const std::filesystem::path vorbis =
        TestMovies::Get().Make("vorbis.mkv", "16x16", 10, 0.2, true, "-c:v ffv1 -pix_fmt bgr0 -c:a libvorbis");
    struct Case {
        std::filesystem::path file;
        const char* error;
    };
    for (const Case& c : {
             Case{mp3, "A sound in mp3 cannot be played (Bink audio or 16-bit PCM)"},
             Case{vorbis, "A sound in vorbis cannot be played (Bink audio or 16-bit PCM)"},
             Case{huge, "A sound of 1 channel at 524288000 Hz cannot be played (channels that mix down to stereo, "
                        "at 100 to 200000 Hz)"},
             Case{nine, "A sound of 9 channels at 44100 Hz cannot be played (channels that mix down to stereo, "
                        "at 100 to 200000 Hz)"},
         }) {
        for (AudioDevice* device : {mDevice.get(), static_cast<AudioDevice*>(nullptr)}) {
            std::string error;
            const auto before = std::chrono::steady_clock::now();
            EXPECT_EQ(Open(c.file, error, device), nullptr) << c.file;
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << c.file;
            EXPECT_EQ(error, c.error);
        }
    }
    std::string error;
    EXPECT_NE(Open(eight, error, mDevice.get()), nullptr) << "8,000 Hz plays: " << error;
}

// A six-channel soundtrack at 48 kHz plays, mixed down to stereo: a tone on the front
// left alone is heard on the left alone, and the picture plays to its end.
TEST_F(MovieSoundTest, ASoundtrackOfMoreChannelsPlaysMixedDownToStereo) {
    const std::filesystem::path movie =
        TestMovies::Get().Make("five_one.mkv", "16x16", 25, 1.0, true, "-c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le -ar 48000",
                               TestMovies::kTone + "|0|0|0|0|0:c=5.1");
    {
        AVFormatContext* format = nullptr;
        ASSERT_EQ(avformat_open_input(&format, movie.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
        const int sound = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        ASSERT_GE(sound, 0);
        EXPECT_EQ(format->streams[sound]->codecpar->ch_layout.nb_channels, 6);
        EXPECT_EQ(format->streams[sound]->codecpar->sample_rate, 48000);
        avformat_close_input(&format);
    }
    const std::unique_ptr<MovieFile> m = PlayWithSound(movie);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCurrentFrame(), 25u);
    EXPECT_GT(MiddleLevel(0), kToneLevel * 0.3) << "left";
    EXPECT_LT(MiddleLevel(1), kToneLevel * 0.01) << "right";
}

// Matroska's PCM names no layout: every channel of such a soundtrack is heard, the one
// a default layout would take for low-frequency effects too (3 channels are no 2.1, 6
// no 5.1, 8 no 7.1).
TEST_F(MovieSoundTest, EveryChannelOfASoundtrackWithoutANamedLayoutIsHeard) {
    const struct {
        int channels;
        int toned; // the one channel with the tone
    } cases[] = {{3, 2}, {6, 3}, {8, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, the tone on " + std::to_string(c.toned));
        NewDevice();
        std::string sound;
        for (int i = 0; i < c.channels; ++i) sound += (i ? "|" : "") + (i == c.toned ? TestMovies::kTone : "0");
        const std::filesystem::path movie = TestMovies::Get().Make(
            "unnamed_" + std::to_string(c.channels) + ".mkv", "16x16", 25, 1.0, true,
            "-c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le", sound);
        ASSERT_NE(PlayWithSound(movie), nullptr);
        EXPECT_GT(std::max(MiddleLevel(0), MiddleLevel(1)), kToneLevel * 0.1)
            << "heard at its share of a side (the mix keeps every sum in range)";
    }
}

// A decoder that changes its sound's format mid-stream: each stretch is converted as
// its own format says, and one that cannot be played (nine channels of no known
// layout) is silence of its length, so that what follows keeps its time.
TEST(MovieSoundConverterTest, EachFormatOfAStreamGetsItsOwnResampler) {
    struct Stretch {
        int rate;
        int channels;
        bool named; // else the layout names no channels
        AVSampleFormat format;
        int toned;
        double left, right; // the levels heard, as shares of the tone's
    };
    constexpr double kCentre = M_SQRT1_2 / (1 + M_SQRT1_2); // the centre's share of a side in 3.0
    const Stretch stretches[] = {
        {22050, 1, true, AV_SAMPLE_FMT_S16, 0, 1.0, 1.0},
        {48000, 3, false, AV_SAMPLE_FMT_FLTP, 2, kCentre, kCentre},
        {44100, 2, true, AV_SAMPLE_FMT_S16, 0, 1.0, 0.0},
        {44100, 9, false, AV_SAMPLE_FMT_S16, 0, 0.0, 0.0},
        {8000, 1, true, AV_SAMPLE_FMT_FLTP, 0, 1.0, 1.0},
    };
    constexpr double kSeconds = 0.5, kTone = 0.25;
    MovieSoundConverter converter;
    std::vector<int16_t> out;
    for (const Stretch& s : stretches) {
        AVFrame* frame = av_frame_alloc();
        ASSERT_NE(frame, nullptr);
        frame->sample_rate = s.rate;
        frame->nb_samples = int(s.rate * kSeconds);
        frame->format = s.format;
        if (s.named) {
            av_channel_layout_default(&frame->ch_layout, s.channels);
        } else {
            frame->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
            frame->ch_layout.nb_channels = s.channels;
        }
        ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
        const bool planar = s.format == AV_SAMPLE_FMT_FLTP;
        for (int i = 0; i < frame->nb_samples; ++i)
            for (int ch = 0; ch < s.channels; ++ch) {
                const double v = ch == s.toned ? kTone * std::sin(2 * M_PI * 440 * i / s.rate) : 0.0;
                if (planar) reinterpret_cast<float*>(frame->extended_data[ch])[i] = float(v);
                else reinterpret_cast<int16_t*>(frame->data[0])[i * s.channels + ch] = int16_t(std::lround(v * 32767));
            }
        converter.Convert(*frame, out);
        av_frame_free(&frame);
    }
    converter.Flush(out);
    const double rate = AudioDevice::kMixRate;
    EXPECT_NEAR(double(out.size() / 2) / rate, kSeconds * std::size(stretches), 0.01) << "every stretch keeps its time";
    auto level = [&](int side, double from, double to) {
        double sum = 0;
        size_t n = 0;
        for (size_t f = size_t(from * rate); f < size_t(to * rate) && 2 * f + 1 < out.size(); ++f, ++n)
            sum += double(out[2 * f + side]) * out[2 * f + side];
        return n ? std::sqrt(sum / double(n)) : 0.0;
    };
    constexpr double kToneLevel = kTone * 32767.0 / 1.41421356;
    for (size_t i = 0; i < std::size(stretches); ++i) {
        const double from = double(i) * kSeconds + 0.05, to = double(i + 1) * kSeconds - 0.05;
        EXPECT_NEAR(level(0, from, to), stretches[i].left * kToneLevel, kToneLevel * 0.03) << "stretch " << i;
        EXPECT_NEAR(level(1, from, to), stretches[i].right * kToneLevel, kToneLevel * 0.03) << "stretch " << i;
    }
}

TEST_F(MovieFileTest, TheAlphaFixGoesRowByRowWithThePitch) {
    // 3 x 2 pixels in rows of 16 bytes: 4 bytes past each row's pixels.
    std::vector<uint8_t> bits(32, 7);
    MakeMovieAlphaOpaque(bits.data(), 16, 3, 2);
    for (size_t i = 0; i < bits.size(); ++i) {
        const bool alpha = i % 16 < 12 && i % 4 == 3;
        EXPECT_EQ(bits[i], alpha ? 255 : 7) << i;
    }
}

} // namespace
