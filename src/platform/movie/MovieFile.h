#pragma once
// One movie played through FFmpeg's libraries. It is read through the engine's file
// interface (so archive members play), probed only as the kinds the game ships (Bink)
// and the kinds its own tools make (Matroska with FFV1, MPEG-4 Part 2 and PCM), and
// paced by the pictures' timestamps against the platform clock, which is virtual in
// headless runs: a run shows the same picture at the same engine frame every time. A
// frame of the game longer than a quarter second counts as a quarter second for the
// movie, picture and sound alike.
//
// The movie reads one picture ahead, so it knows as it shows a picture whether that is
// the last. Its sound is converted to the mixer's format (MovieSoundConverter, every
// channel heard) and streamed through a buffer of the audio device, kept a quarter
// second ahead of the play cursor as the movie is waited on: a frame of the game that
// outlasts it hears silence after that quarter second.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

class AudioDevice;
class FileInterface;

class MovieFile {
public:
    // How CopyToBuffer writes a pixel: 4 bytes B, G, R, A (A 255) or B, G, R, unused,
    // or 3 bytes B, G, R.
    enum class PixelLayout { BGRA, BGRX, BGR };
    // Volume of the sound: 0 silent to kFullVolume.
    static constexpr int kFullVolume = 32768;
    // What FFmpeg's decoders are allowed, by name.
    static constexpr const char* kDemuxers = "bink,matroska";
    static constexpr const char* kDecoders = "binkvideo,binkaudio_rdft,binkaudio_dct,ffv1,mpeg4,pcm_s16le";

    // Opens the movie `file` holds; the movie owns the file from now on (a failed open
    // closes it). With a device the sound plays there, stopped until the first picture;
    // without one it is not decoded.
    // Null, with FFmpeg's text of the failure in `error`, for a missing file (null), a
    // file of another kind, or one without a picture; null, with the format in
    // `error`, for a sound MovieSoundConverter does not play: a rate outside
    // AudioDevice::kMinSampleRate to kMaxSampleRate, or channels that do not all reach
    // the stereo mix (any layout the resampler knows, 5.1 and 7.1 among them, does).
    // `notAMovie`, when given, is set to whether the file is no movie at all: of no
    // kind probed (neither Bink nor Matroska: a chore, a text, an AVI) or without a
    // picture, as against a movie that could not be read.
    static std::unique_ptr<MovieFile> Open(FileInterface* file, AudioDevice* device, std::string& error,
                                           bool* notAMovie = nullptr);
    // FFmpeg's text of an error code.
    static std::string ErrorText(int code);

    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    bool HasSound() const;
    // True while the next picture is not due (always while paused). Keeps the sound fed.
    // Called once a frame: the time since the last call is the frame's.
    bool Wait();
    // Shows the next picture: it becomes the current one and the one after it is read.
    void DoFrame();
    // The current picture (black before the first) into rows of `pitch` bytes, at most
    // `height` of them; the caller's rows hold at least GetWidth() pixels.
    void CopyToBuffer(uint8_t* bits, int pitch, uint32_t height, PixelLayout layout);
    // Pictures shown so far.
    uint32_t GetCurrentFrame() const;
    // True once the current picture is the last one.
    bool IsLastFrame() const;
    void Pause(bool pause);
    bool IsPaused() const;
    void SetVolume(int volume);
    int GetVolume() const;

private:
    struct State;
    explicit MovieFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m;
};
