/*
 * Turns a sound file into a decoded PCM buffer, and an Ogg Vorbis stream into such a file. A load
 * runs from Serialize through ReadFormat, which checks the format and sizes the buffer, to Decode,
 * which opens the stream and fills the buffer. MakeFile drives the same serialiser in the writing
 * direction and appends the Ogg bytes. Streamed refills a buffer half by half from the decoder the
 * load opened, with a toggle that says which half is next. The meta operations tie the data to the
 * cache, to chores and to playback through AudioSound.
 */
#include "media/AudioData.h"

#include "anim/KeyframedValue.h"
#include "chore/AddToChoreDefault.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "core/FileInterface.h"
#include "media/AudioChannels.h"
#include "media/AudioSound.h"
#include "media/OggVorbisDecoder.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/audio/AudioDevice.h"
#include "resource/FileSysBase.h"
#include "resource/HandleObjectInfo.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One little-endian field of the format block, read or written.
template <class T>
void Field(MetaStream& stream, T& value) {
    // Bytes are moved lowest first by shifts, so the file does not depend on the machine's byte
    // order: 0x1234 in a 16-bit field is stored as 34 12.
    uint8_t bytes[sizeof(T)] = {};
    if (stream.IsWriting()) {
        for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
        stream.WriteBytes(bytes, int(sizeof(T)));
        return;
    }
    // A short read leaves the value as it was; ReadFormat asks the stream afterwards whether it
    // failed.
    if (stream.ReadBytes(bytes, int(sizeof(T))) != int(sizeof(T))) return;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(bytes[i]) << (8 * i);
    value = T(v);
}

// The file's bytes through the mounted locations; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const String& name) {
    std::vector<uint8_t> bytes;
    FileSysBase* files = FileSysBase::Get();
    FileInterface* file = files ? files->Open(name, 2) : nullptr;
    if (!file) return bytes;
    const int size = FileSizeFromStart(file);
    if (size > 0) {
        bytes.resize(size_t(size));
        // A partial read is dropped whole, so a caller gets the complete file or nothing.
        if (file->Read(bytes.data(), size) != size) bytes.clear();
    }
    file->Close();
    return bytes;
}

} // namespace

// ---- streaming ----

AudioData::Streamed::Streamed() : mpDecoder(std::make_unique<OggVorbisDecoder>()) {}

// Defined here because the header only declares OggVorbisDecoder, and the unique_ptr needs the
// complete type to delete it.
AudioData::Streamed::~Streamed() = default;

// Holds the lock throughout, as the decoder's position, the toggle and the half times must change
// together. The toggle and the times move on even when no bytes can be written.
bool AudioData::Streamed::FillHalf(AudioBuffer* buffer, bool loop) {
    std::lock_guard<std::mutex> lock(mLock);
    mbEndReached = false;
    const float start = float(mpDecoder->TimeTell());
    // A region size of zero or less becomes 0, which keeps the buffer from being locked at all.
    const uint32_t region = mStreamRegionSize > 0 ? uint32_t(mStreamRegionSize) : 0;
    uint32_t offset = 0;
    if (mHalfToggle) {
        mHalf0Start = start;
        mHalfToggle = 0;
    } else {
        offset = region;
        mHalf1Start = start;
        mHalfToggle = 1;
    }
    // A half that does not lie inside the buffer is not touched.
    uint8_t* area = buffer && region ? buffer->Lock(offset, region) : nullptr;
    if (area && mpOwner && mpOwner->mDataFormat == eDataFormatOggVorbis) {
        uint32_t done = 0;
        // Set at a wrap to the start and cleared by the next decoded bytes: a
        // stream that yields nothing after a wrap would otherwise wrap for ever.
        bool wrapped = false;
        while (done < region) {
            const long n = mpDecoder->Read(area + done, int(region - done));
            // A hole yields no bytes but is not the end of the stream, so the read is repeated at
            // the same place.
            if (n == OggVorbisDecoder::kHole) continue;
            if (n > 0) {
                done += uint32_t(n);
                wrapped = false;
                continue;
            }
            // Only a plain end (n of 0) wraps. A decoder error, a failed seek or a second empty
            // read in a row falls through to the silence below, even when looping.
            if (n == 0 && loop && !wrapped && mpDecoder->PcmSeek(0)) {
                wrapped = true;
                continue;
            }
            // With a region of 1000 bytes and 600 decoded, the last 400 become zero, which is
            // silence in 16-bit PCM.
            std::memset(area + done, 0, region - done);
            mbEndReached = true;
            break;
        }
    }
    // Tied to the lock alone, so an area that was locked but not decoded into, because of its data
    // format, is unlocked too.
    if (area) buffer->Unlock();
    // The toggle has been flipped by now, so here 1 means that half 1 was just filled. After a
    // wrap the end time can be smaller than the half's start time.
    const float end = float(mpDecoder->TimeTell());
    (mHalfToggle ? mHalf1End : mHalf0End) = end;
    return true;
}

bool AudioData::Streamed::Seek(AudioBuffer* buffer, float seconds) {
    {
        // This scope must end before FillHalf, which takes the same mutex; a std::mutex may not be
        // locked twice by one thread. Setting the toggle to 1 makes that call write half 0,
        // whichever half was due.
        std::lock_guard<std::mutex> lock(mLock);
        mpDecoder->TimeSeek(seconds);
        mHalfToggle = 1;
    }
    return FillHalf(buffer, true);
}

// Only the two settings are registered; the toggle, the half times and the decoder are run-time
// state that a load sets up afresh.
MetaClassDescription* AudioData::Streamed::RegisterMetaMembers() {
    MetaRegistrar<Streamed> r;
    r.Member<&Streamed::mStreamRegionSize>("mStreamRegionSize");
    r.Member<&Streamed::mStreamBufferSecs>("mStreamBufferSecs");
    return r.Done();
}

// ---- the data ----

AudioData::AudioData() { mStreamInfo.mpOwner = this; }

AudioData::~AudioData() {
    ReleaseBuffers();
    mStreamInfo.mpDecoder->Close();
}

// Nulling the pointer lets the destructor call this again after an explicit release without a
// double delete. mLength and the wave format keep their values.
void AudioData::ReleaseBuffers() {
    mStreamInfo.mpDecoder->Close();
    delete mpBuffer;
    mpBuffer = nullptr;
    mFilename.clear();
    mDataFormat = 0;
    mDSBufferBytes = 0;
}

// The order of these calls is the file's layout, for reading and writing alike, and it differs
// from the order in WaveFormat. mExtraSize is not stored, so ReadFormat sets it itself.
void AudioData::SerializeFormat(MetaStream& stream) {
    Field(stream, mFormat.mChannels);
    Field(stream, mFormat.mBitsPerSample);
    Field(stream, mFormat.mSamplesPerSec);
    Field(stream, mFormat.mAvgBytesPerSec);
    Field(stream, mFormat.mBlockAlign);
    Field(stream, mFormat.mFormatTag);
    Field(stream, mBufferFlags);
    Field(stream, mBufferBytes);
}

bool AudioData::ReadFormat(MetaStream& stream) {
    mFormat = WaveFormat();
    mFormat.mExtraSize = 18;
    SerializeFormat(stream);
    if (stream.HasFailed()) return false;
    const WaveFormat& f = mFormat;
    // Stereo at 44100 Hz needs a block of 4 bytes and 176400 bytes a second. The product is taken
    // in 64 bits so that a huge rate cannot wrap round to a match. Passing also means the block is
    // 2 or 4, so the divisions below never meet a zero.
    if (f.mBitsPerSample != 16 || f.mChannels < 1 || f.mChannels > 2 || f.mBlockAlign != f.mChannels * 2 ||
        uint64_t(f.mAvgBytesPerSec) != uint64_t(f.mSamplesPerSec) * f.mBlockAlign) {
        stream.SetFailed("a sound format other than 16-bit PCM of one or two channels");
        return false;
    }
    // mLength arrives with the declared members, which must therefore be read before this runs.
    // The finite test is needed because a NaN would pass both comparisons.
    if (!std::isfinite(mLength) || mLength < 0.0f || mLength > kMaxLength) {
        stream.SetFailed("a sound length outside 0 to 3600 seconds");
        return false;
    }
    // The stored size is replaced: the buffer holds mLength seconds, in whole blocks.
    const double bytes = std::trunc(double(mLength) * double(f.mAvgBytesPerSec));
    // For 0.125 s of stereo at 22050 Hz the 11025 bytes are cut to 2756 blocks, 11024 bytes, so
    // the buffer never ends inside a sample frame.
    const uint64_t whole = uint64_t(bytes) / f.mBlockAlign * f.mBlockAlign;
    // Past 32 bits the size becomes the largest whole number of blocks that fits, 4294967292 for a
    // block of 4.
    mBufferBytes = whole > UINT32_MAX ? UINT32_MAX / f.mBlockAlign * f.mBlockAlign : uint32_t(whole);
    return true;
}

bool AudioData::Decode(MetaStream& stream) {
    Streamed& s = mStreamInfo;
    s.mFilePath = stream.GetFileName();
    // The file is opened again by name and read from its start, so the decoder is given the
    // container's bytes ahead of the Ogg ones.
    if (!s.mpDecoder->Open(ReadWholeFile(s.mFilePath))) {
        stream.SetFailed("no Ogg Vorbis stream");
        return false;
    }
    s.mHalf0Start = float(s.mpDecoder->TimeTell());
    // Without a buffer the stream has still been opened above, so a file with no Vorbis stream
    // fails the load with or without a sound device.
    if (mpBuffer) {
        if (uint8_t* area = mpBuffer->Lock(0, mpBuffer->GetSize())) {
            s.mpDecoder->ReadFully(area, mpBuffer->GetSize());
            mpBuffer->Unlock();
        }
    }
    s.mHalf0End = float(s.mpDecoder->TimeTell());
    return true;
}

// The steps depend on each other: the declared members give mLength, ReadFormat turns it into a
// size, the buffer is made with that size, and Decode fills it. Writing ends after the format
// fields.
void AudioData::Serialize(MetaStream& stream) {
    MetaOp_SerializeDefault(this, GetMetaClassDescription<AudioData>(), nullptr, &stream);
    if (stream.IsWriting()) {
        SerializeFormat(stream);
        return;
    }
    if (stream.HasFailed() || !ReadFormat(stream)) return;
    // With no device the load still goes on; the data then has no buffer, and AudioSound::SetData
    // makes no duplicate.
    if (AudioDevice* device = GetAudioDevice())
        mpBuffer = device->CreateBuffer(mFormat.mChannels, mFormat.mSamplesPerSec, mBufferBytes);
    Decode(stream);
}

bool AudioData::MakeFile(const std::vector<uint8_t>& ogg, const String& sourceName, const FileOptions& options,
                         std::vector<uint8_t>& out, String& problem) {
    OggVorbisDecoder decoder;
    if (!decoder.Open(ogg)) {
        problem = "no Ogg Vorbis stream";
        return false;
    }
    const int channels = decoder.GetChannels();
    if (channels < 1 || channels > 2) {
        problem = "a stream of other than one or two channels";
        return false;
    }
    AudioData data;
    data.mFilename = sourceName;
    data.mLength = options.mLength >= 0.0f ? options.mLength : float(decoder.TimeTotal());
    data.mDataFormat = eDataFormatOggVorbis;
    WaveFormat& f = data.mFormat;
    f.mFormatTag = 1;
    f.mChannels = uint16_t(channels);
    f.mBitsPerSample = 16;
    f.mBlockAlign = uint16_t(channels * 2);
    f.mSamplesPerSec = decoder.GetRate();
    f.mAvgBytesPerSec = f.mSamplesPerSec * f.mBlockAlign;
    f.mExtraSize = 18;
    if (options.mpFormat) f = *options.mpFormat;
    // From here on the figures follow the format as it now stands, including one given in the
    // options that disagrees with the stream.
    data.mBytesPerSecond = int32_t(f.mAvgBytesPerSec);
    // Volume control and an accurate cursor.
    data.mBufferFlags = 0x80 | 0x10000;
    const double bytes = double(data.mLength) * f.mAvgBytesPerSec;
    // A format from the options may carry a block of 0; 1 stands in for it so that the roundings
    // below do not divide by zero.
    const uint32_t align = f.mBlockAlign ? f.mBlockAlign : 1;
    // A size from the options is stored without rounding to blocks. A computed one that does not
    // fit 32 bits becomes 0 instead of overflowing the conversion. A load works the size out again
    // in ReadFormat.
    data.mBufferBytes = options.mStoredSize >= 0 ? uint32_t(options.mStoredSize)
                        : bytes >= 0.0 && bytes < 4294967296.0 ? uint32_t(bytes) / align * align
                                                                : 0;
    data.mDSBufferBytes = int32_t(data.mBufferBytes);
    // Two halves of the stream's one second of buffer.
    data.mStreamInfo.mStreamRegionSize = int32_t(f.mAvgBytesPerSec / 2 / align * align);
    // The container is scrambled in whole blocks after its tag and a shorter last
    // block stays plain; a reader would take the Ogg bytes that follow for the
    // rest of that block. So the container is padded (after the eight fields,
    // where no reader looks) to end on a block: written once to learn its length.
    uint32_t pad = 0;
    for (int pass = 0; pass < 2; ++pass) {
        MetaStream stream;
        if (!stream.OpenMemoryWrite(sourceName, &out)) break;
        PerformSerialize(&data, GetMetaClassDescription<AudioData>(), stream);
        const std::vector<uint8_t> zeros(pad, 0);
        if (pad) stream.WriteBytes(zeros.data(), int(pad));
        const uint32_t block = uint32_t(stream.mBlockSize);
        if (!stream.Close()) out.clear();
        // A block size of 0 calls for no padding, and it would be a division by zero in the next
        // line.
        if (out.empty() || block == 0) break;
        // The 4 bytes of the tag are left out of the count. With a block of 64, a container of
        // 1000 bytes has 996 % 64 = 36 bytes in its last block and needs 28 more; the second pass
        // then gives 1028 bytes and a pad of 0.
        pad = (block - (uint32_t(out.size()) - 4) % block) % block;
        if (pad == 0) break;
        // Should the second pass still miss a block's end, this leaves the output empty and the
        // call fails below, rather than giving a file whose Ogg bytes would be misread.
        out.clear();
    }
    if (out.empty()) {
        problem = "the stream cannot be written";
        return false;
    }
    // Added after the stream is closed, so the Ogg bytes stay outside the scrambled container.
    out.insert(out.end(), ogg.begin(), ogg.end());
    return true;
}

void AudioData::AddToChore(ChoreResource& resource) {
    MetaOp_AddToChoreDefault(nullptr, nullptr, nullptr, &resource);
    // A resource that already has the curve, as after an earlier call, does not get a second one.
    if (resource.mControlAnimation.FindValueByName(String("pan"))) return;
    // Kept with the chore; sounds do not pan.
    KeyframedValue<float>* pan = resource.AddKeyframedFloat(String("pan"));
    pan->mFlags |= eValueFlag_NotBone;
    pan->mMinVal = -1.0f;
    pan->mMaxVal = 1.0f;
    pan->AddKey(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot);
}

// ---- operations ----

MetaOpResult AudioData::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                void* userData) {
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    static_cast<AudioData*>(object)->Serialize(stream);
    return SerializeOutcome(stream);
}

MetaOpResult AudioData::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                void* userData) {
    if (userData) *static_cast<float*>(userData) = static_cast<AudioData*>(object)->mLength;
    return eMetaOpSuccess;
}

MetaOpResult AudioData::MetaOperation_AddToChore(void*, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData) {
    if (!userData) return eMetaOpFail;
    AddToChore(*static_cast<ChoreResource*>(userData));
    return eMetaOpSuccess;
}

MetaOpResult AudioData::MetaOperation_AddToChoreAgentInst(void* object, MetaClassDescription*,
                                                          MetaMemberDescription*, void* userData) {
    auto* data = static_cast<AudioData*>(object);
    auto* instance = static_cast<ChoreAgentInst*>(userData);
    PlaybackController* controller = instance ? instance->GetController() : nullptr;
    // Tested before the allocation, so a failure leaves no sound behind.
    if (!data || !controller) return eMetaOpFail;
    auto* sound = new AudioSound;
    // The sound refers to the data through its cache entry, which MetaOperation_AddToCache must
    // have stored before.
    sound->SetData(HandleLock<AudioData>(Handle<AudioData>(data->mpCacheEntry)));
    sound->SetController(Ptr<PlaybackController>(controller));
    // Hands the sound to the controller as its object data; nothing here keeps the pointer.
    controller->AddAnonymousObjData<AudioSound>(sound);
    return eMetaOpSuccess;
}

MetaOpResult AudioData::MetaOperation_AddToCache(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData) {
    static_cast<AudioData*>(object)->mpCacheEntry = static_cast<HandleObjectInfo*>(userData);
    return eMetaOpSuccess;
}

MetaOpResult AudioData::MetaOperation_GetDefaultFadeTime(void*, MetaClassDescription*, MetaMemberDescription*,
                                                         void* userData) {
    if (userData) *static_cast<float*>(userData) = 0.0f;
    return eMetaOpSuccess;
}

// The members registered here are the part that MetaOp_SerializeDefault carries. The wave format
// and the buffer's flags and size are left out because SerializeFormat stores them itself.
MetaClassDescription* AudioData::RegisterMetaMembers() {
    MetaRegistrar<AudioData> r;
    r.Resource("aud", "Audio File");
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &AudioData::MetaOperation_Serialize);
    r.Operation<eMetaOpGetLength>("\"MetaOp_GetLengthID\"", &AudioData::MetaOperation_GetLength);
    r.Operation<eMetaOpAddToChore>("\"Meta_AddToChore\"", &AudioData::MetaOperation_AddToChore);
    r.Operation<eMetaOpAddToChoreAgentInst>("\"MetaOp_AddToChoreAgentInst\"",
                                            &AudioData::MetaOperation_AddToChoreAgentInst);
    r.Operation<eMetaOpAddToCache>("\"MetaOp_AddToCache\"", &AudioData::MetaOperation_AddToCache);
    r.Operation<eMetaOpGetDefaultFadeTime>("\"MetaOp_GetDefaultFadeTime\"",
                                           &AudioData::MetaOperation_GetDefaultFadeTime);
    r.Member<&AudioData::mFilename>("mFilename");
    r.Member<&AudioData::mLength>("mLength");
    r.Member<&AudioData::mbStreamed>("mbStreamed");
    r.Member<&AudioData::mDataFormat>("mDataFormat");
    r.Member<&AudioData::mBytesPerSecond>("mBytesPerSecond");
    r.Member<&AudioData::mDSBufferBytes>("mDSBufferBytes");
    r.Member<&AudioData::mStreamInfo>("mStreamInfo");
    return r.Done();
}
