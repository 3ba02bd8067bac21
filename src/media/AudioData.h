#pragma once
// ".aud" ("Audio File"): one piece of sampled sound (music, ambience, effects).
// The file holds the declared members, eight fields of the PCM format and
// buffer, and then an Ogg Vorbis stream that the serialiser neither writes nor
// reads: the tool that makes the file appends it. A load decodes the stream
// once into one buffer of mLength seconds; every sound playing the data
// (AudioSound) plays a duplicate of it. The decoder stays open over the file's
// bytes, kept in memory, for the streaming refills (Streamed), which nothing in
// the frame loop calls.
//
// A load fails, with a report, when the stored format is not 16-bit PCM of one
// or two channels with a consistent block alignment and rate, when mLength is
// not within 0..3600 s, or when the file holds no Vorbis stream.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"

class AudioBuffer;
class ChoreResource;
class HandleObjectInfo;
class MetaStream;
class OggVorbisDecoder;

class AudioData {
public:
    // The PCM wave format as stored.
    struct WaveFormat {
        uint16_t mFormatTag = 0;
        uint16_t mChannels = 0;
        uint32_t mSamplesPerSec = 0;
        uint32_t mAvgBytesPerSec = 0;
        uint16_t mBlockAlign = 0;
        uint16_t mBitsPerSample = 0;
        uint16_t mExtraSize = 0;
    };
    static constexpr float kMaxLength = 3600.0f;

    // The streaming state: two halves of a buffer refilled in turn from the decoder.
    class Streamed {
    public:
        Streamed();
        ~Streamed();
        Streamed(const Streamed&) = delete;
        Streamed& operator=(const Streamed&) = delete;

        // Refills the next half of `buffer` (half 1 first after a load) from the
        // stream: at the stream's end it goes on from the start when `loop` is
        // set, else fills the rest with silence and sets end-reached. A half
        // outside the buffer, or a data format other than Ogg Vorbis, is left
        // unchanged. True.
        bool FillHalf(AudioBuffer* buffer, bool loop);
        // Moves the stream to `seconds` and refills half 0.
        bool Seek(AudioBuffer* buffer, float seconds);

        // Declared members.
        int32_t mStreamRegionSize = 0;
        float mStreamBufferSecs = 1.0f;

        bool mbEndReached = false;
        // 0: half 1 is refilled next; 1: half 0.
        int32_t mHalfToggle = 0;
        std::unique_ptr<OggVorbisDecoder> mpDecoder;
        String mFilePath;
        int32_t mStartOffset = 0;
        float mHalf0Start = 0.0f, mHalf0End = 0.0f, mHalf1Start = 0.0f, mHalf1End = 0.0f;
        std::mutex mLock;
        // The data whose mDataFormat says how the stream is encoded.
        const AudioData* mpOwner = nullptr;

        static MetaClassDescription* RegisterMetaMembers();
    };

    AudioData();
    ~AudioData();
    AudioData(const AudioData&) = delete;
    AudioData& operator=(const AudioData&) = delete;

    void Serialize(MetaStream& stream);
    // Closes the decoder's file, releases the buffer, clears mFilename,
    // mDataFormat and mDSBufferBytes.
    void ReleaseBuffers();

    AudioBuffer* GetBuffer() const { return mpBuffer; }
    const WaveFormat& GetWaveFormat() const { return mFormat; }
    HandleObjectInfo* GetCacheEntry() const { return mpCacheEntry; }

    // An ".aud" file's bytes for an Ogg Vorbis file's: the members and the
    // format from the stream (mLength its whole time) through the serialiser,
    // then the Ogg bytes. A length of 0 or more replaces mLength and a stored
    // size of 0 or more the buffer size, and a format given the stream's (to
    // make files that differ from their streams). False, with the reason, when
    // the bytes hold no Vorbis stream of one or two channels.
    struct FileOptions {
        float mLength = -1.0f;
        int64_t mStoredSize = -1;
        const WaveFormat* mpFormat = nullptr;
    };
    static bool MakeFile(const std::vector<uint8_t>& ogg, const String& sourceName, const FileOptions& options,
                         std::vector<uint8_t>& out, String& problem);

    // The chore curves of a sound: "time", "contribution" and "pan" (one knot at 0).
    static void AddToChore(ChoreResource& resource);

    static MetaOperationFn MetaOperation_Serialize;
    static MetaOperationFn MetaOperation_GetLength;
    static MetaOperationFn MetaOperation_AddToChore;
    static MetaOperationFn MetaOperation_AddToChoreAgentInst;
    static MetaOperationFn MetaOperation_AddToCache;
    static MetaOperationFn MetaOperation_GetDefaultFadeTime;
    static MetaClassDescription* RegisterMetaMembers();

    // Declared members, in file order.
    String mFilename;
    float mLength = 0.0f;
    bool mbStreamed = false;
    int32_t mDataFormat = 0;
    int32_t mBytesPerSecond = 0;
    int32_t mDSBufferBytes = 0;
    Streamed mStreamInfo;

    enum : int32_t { eDataFormatOggVorbis = 1 };

private:
    // Reading: the eight fields and the checks; false (reported) for a format
    // the engine does not play.
    bool ReadFormat(MetaStream& stream);
    // The eight fields, in the stream's direction.
    void SerializeFormat(MetaStream& stream);
    // The load's decode; false (reported) when the file holds no Vorbis stream.
    bool Decode(MetaStream& stream);

    WaveFormat mFormat;
    uint32_t mBufferFlags = 0;
    uint32_t mBufferBytes = 0;
    AudioBuffer* mpBuffer = nullptr;
    HandleObjectInfo* mpCacheEntry = nullptr;
};

template <> struct MetaTypeName<AudioData> : MetaNamed<"class AudioData"> {};
template <> struct MetaTypeName<AudioData::Streamed> : MetaNamed<"struct AudioData::Streamed"> {};
