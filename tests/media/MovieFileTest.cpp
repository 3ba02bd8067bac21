// The movie player on FFmpeg's libraries, without a window: the decoders linked, the
// pictures against FFmpeg's own decode, the pacing by the clock, the files refused.
#include "media/MovieFixture.h"
#include "media/MoviePlayback.h"
#include "platform/movie/MovieFile.h"
#include "resource/FileSysBase.h"

#include <optional>
#include "resource/FileSysBase.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

class MovieFileTest : public HeadlessPlatform {
protected:
    std::unique_ptr<MovieFile> Open(const std::filesystem::path& movie, std::string& error) {
        mHome.emplace();
        std::filesystem::copy_file(movie, mHome->Path() / movie.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
        FileInterface* file = FileSysBase::Get()->Open(String(movie.filename().string().c_str()), 2);
        return MovieFile::Open(file, nullptr, error);
    }
    std::optional<GameDataHome> mHome;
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

TEST_F(MovieFileTest, FilesThatAreNoPlayableMovieAreRefusedWithFFmpegsText) {
    TestMovies& movies = TestMovies::Get();
    struct Case {
        const char* what;
        std::filesystem::path file;
        const char* error;
    };
    const std::filesystem::path garbage = movies.Folder() / "garbage.mkv";
    std::ofstream(garbage) << "this is not a movie at all, only some text of no length to speak of";
    const std::filesystem::path audioOnly = movies.Folder() / "audio_only.mkv";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=d=0.2 -c:a pcm_s16le '" + audioOnly.string() + "'")
                              .c_str()),
              0);
    for (const Case& c : {
             Case{"a kind outside the list (AVI)", movies.Make("other.avi", "16x16", 25, 0.2, false, "-c:v mpeg4"),
                  "Invalid argument"},
             Case{"a codec outside the list (Motion JPEG in Matroska)",
                  movies.Make("mjpeg.mkv", "16x16", 25, 0.2, false, "-c:v mjpeg"), "Decoder not found"},
             Case{"no picture", audioOnly, "Stream not found"},
             Case{"no movie", garbage, "Invalid data found when processing input"},
         }) {
        std::string error;
        EXPECT_EQ(Open(c.file, error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    std::string error;
    EXPECT_EQ(MovieFile::Open(nullptr, nullptr, error), nullptr);
    EXPECT_EQ(error, "No such file or directory");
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
