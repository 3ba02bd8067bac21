#pragma once
// An Ogg Vorbis decoder over a file's bytes held in memory: the decoder reads
// them through the engine's own callbacks, so it stays open (for refills and
// seeks) while no file does. Bytes before the stream's first page (an ".aud"
// file's header) are skipped by the decoder's search for the capture pattern.
#include <cstdint>
#include <memory>
#include <vector>

class OggVorbisDecoder {
public:
    OggVorbisDecoder();
    ~OggVorbisDecoder();
    OggVorbisDecoder(const OggVorbisDecoder&) = delete;
    OggVorbisDecoder& operator=(const OggVorbisDecoder&) = delete;

    // Takes the bytes and opens the decoder on them; false when they hold no
    // Vorbis stream (the decoder stays closed).
    bool Open(std::vector<uint8_t> bytes);
    bool IsOpen() const { return mbOpen; }
    // Closes the decoder and lets the bytes go.
    void Close();

    // Decodes into `out` (16-bit signed little-endian samples): the bytes
    // written, 0 at the stream's end, negative for a hole or an error (the
    // decoder's codes).
    long Read(uint8_t* out, int bytes);
    // Decodes until `bytes` are written or the stream ends or fails; holes are
    // skipped. Answers the bytes written.
    uint32_t ReadFully(uint8_t* out, uint32_t bytes);
    // Seconds decoded so far (0 when closed).
    double TimeTell();
    bool PcmSeek(int64_t sample);
    // The stream's first section: channels, samples per second, and its whole
    // length in seconds (0 when closed).
    int GetChannels();
    uint32_t GetRate();
    double TimeTotal();
    bool TimeSeek(double seconds);
    static constexpr long kHole = -3; // OV_HOLE

    // The callbacks the decoder reads through, on the reader (this object).
    static size_t OggRead(void* out, size_t size, size_t count, void* reader);
    static int OggSeek(void* reader, int64_t offset, int origin);
    static int OggClose(void* reader);
    static long OggTell(void* reader);

private:
    struct State;
    std::unique_ptr<State> mpState;
    std::vector<uint8_t> mBytes;
    size_t mPosition = 0;
    bool mbOpen = false;
};
