/*
 * Checks sound data from file to buffer: loading and decoding, refusing bad files, refilling the
 * buffer by halves, and attaching sounds to chores. Most tests make a tone with command line
 * tools, wrap it in an .aud file, optionally with altered header fields, load it through the cache
 * and compare the buffer's bytes. Reference output comes from oggdec and from a separate Python
 * reader, so those tools must be installed. Decoding needs the sound device; without one a load
 * succeeds but leaves no buffer.
 */
#include "media/AudioFixture.h"

#include "anim/KeyframedValue.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "media/OggVorbisDecoder.h"
#include "meta/StreamTestSupport.h"
#include "resource/VQArchive.h"
#include "support/OutsideChecker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using AudioDataTest = AudioFixture;

// Looks from byte `from` to the end. `from` may equal the size, which gives true, but must not
// exceed it.
bool AllZero(const std::vector<uint8_t>& bytes, size_t from) {
    return std::all_of(bytes.begin() + std::ptrdiff_t(from), bytes.end(), [](uint8_t b) { return b == 0; });
}

TEST_F(AudioDataTest, ALoadDecodesTheWholeStreamAsOggdecDoes) {
    struct Case {
        const char* name;
        int rate, channels;
    };
    for (const Case& c : {Case{"mono", 22050, 1}, Case{"stereo", 44100, 2}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> ogg = Tone(c.name, c.rate, c.channels, 1.0);
        // The options ask for headerless, signed, little-endian 16-bit samples, so the file can be
        // compared with the buffer byte for byte.
        Run(std::string("oggdec -Q -R -b 16 -e 0 -s 1 -o ") + c.name + ".raw " + c.name + ".ogg");
        const std::vector<uint8_t> raw = Bytes(std::string(c.name) + ".raw");
        WriteAud(std::string(c.name) + ".aud", ogg);
        AudioData* data = Load(std::string(c.name) + ".aud");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetWaveFormat().mChannels, c.channels);
        // Two bytes a sample: 44100 for the mono case and 176400 for the stereo one.
        EXPECT_EQ(data->GetWaveFormat().mAvgBytesPerSec, uint32_t(c.rate * c.channels * 2));
        EXPECT_NEAR(data->mLength, 1.0f, 0.001f);
        const std::vector<uint8_t> decoded = BufferBytes(*data);
        // The buffer's size comes from the stored length in seconds, so rounding may make it a few
        // bytes shorter or longer than the raw output. The shared part is compared, and the next
        // check keeps that part within 8 bytes of the whole stream.
        const size_t common = std::min(decoded.size(), raw.size());
        EXPECT_GT(common, raw.size() - 8u) << "the buffer holds the stream's length";
        EXPECT_EQ(std::memcmp(decoded.data(), raw.data(), common), 0);
        EXPECT_EQ(data->mStreamInfo.mHalf0Start, 0.0f);
        // The load decodes the full second in one go, so the time range noted for half 0 spans the
        // whole sound and not half of it.
        EXPECT_NEAR(data->mStreamInfo.mHalf0End, 1.0f, 0.01f);

        // Both start with a value the operation has to overwrite: a fade still at 1 would mean
        // nothing was written.
        float length = 0, fade = 1;
        MetaClassDescription* type = GetMetaClassDescription<AudioData>();
        PerformMetaOperation(data, type, nullptr, eMetaOpGetLength, nullptr, &length);
        PerformMetaOperation(data, type, nullptr, eMetaOpGetDefaultFadeTime, nullptr, &fade);
        EXPECT_EQ(length, data->mLength);
        EXPECT_EQ(fade, 0.0f);
    }
}

TEST_F(AudioDataTest, TheBufferHoldsTheStoredLengthWhateverTheStreamOrStoredSize) {
    const std::vector<uint8_t> ogg = Tone("tone", 22050, 1, 1.0);
    Run("oggdec -Q -R -b 16 -e 0 -s 1 -o tone.raw tone.ogg");
    // The byte count of the real stream, which marks where sound ends and the silent tail begins
    // in the longer buffer.
    const size_t decoded = Bytes("tone.raw").size();

    AudioData::FileOptions longer;
    longer.mLength = 1.5f;
    WriteAud("longer.aud", ogg, longer);
    AudioData* data = Load("longer.aud");
    ASSERT_NE(data, nullptr);
    const std::vector<uint8_t> bytes = BufferBytes(*data);
    EXPECT_EQ(bytes.size(), 66150u) << "1.5 s of 44100 bytes";
    EXPECT_TRUE(AllZero(bytes, decoded)) << "a silent tail";
    // The last 200 bytes of the stream still sound, so the silence does not begin too early.
    EXPECT_FALSE(AllZero(bytes, decoded - 200));

    AudioData::FileOptions stored;
    stored.mStoredSize = 1000;
    WriteAud("stored.aud", ogg, stored);
    data = Load("stored.aud");
    ASSERT_NE(data, nullptr);
    // The length in bytes, cut to a whole number and then to a whole 2-byte sample; an odd count
    // such as 44101 would become 44100.
    EXPECT_EQ(data->GetBuffer()->GetSize(), uint32_t(std::trunc(data->mLength * 44100.0f)) / 2 * 2);
    EXPECT_GT(data->GetBuffer()->GetSize(), 40000u) << "the stored size is ignored";

    // Packed in an archive, it loads and decodes the same.
    mTemp.Write("pack/inside.aud", TempFolder::Read(mTemp.Path() / "longer.aud"));
    {
        // The block ends the writer's life before the archive is mounted below.
        VQArchive writer;
        writer.Create(String((mTemp.Path() / "sounds.vqarch").string().c_str()));
        writer.AddBuildEntry(String((mTemp.Path() / "pack/inside.aud").string().c_str()), 0);
        ASSERT_TRUE(writer.Build()) << writer.GetBuildError().c_str();
    }
    // With the loose copy gone, "inside.aud" can be found nowhere but in the archive.
    std::filesystem::remove_all(mTemp.Path() / "pack");
    auto location = std::make_unique<DirectoryWin32>(String(mFolder.c_str()), true);
    location->MountArchives();
    mFiles.AddRoot(location.get(), true);
    AudioData* packed = Load("inside.aud");
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(BufferBytes(*packed), bytes);
    // The cache drops its data before the location goes. The root must be removed by hand, because
    // mFiles holds a plain pointer to a location that is freed at the end of this test.
    mCache->Shutdown();
    mFiles.RemoveRoot(location.get());
}

TEST_F(AudioDataTest, AFileTheEngineCannotPlayFailsItsLoadWithAReport) {
    const std::vector<uint8_t> ogg = Tone("tone", 22050, 2, 0.2);
    // The fields agree with each other: 2 channels of 16 bits make an alignment of 4 bytes, and
    // 22050 times 4 is 88200 bytes per second.
    const AudioData::WaveFormat good{1, 2, 22050, 88200, 4, 16, 18};
    struct Case {
        const char* what;
        AudioData::WaveFormat format;
        float length;
        const char* report;
    };
    const char* kFormat = "a sound format other than 16-bit PCM";
    const char* kLength = "a sound length outside 0 to 3600 seconds";
    // Works on a copy of the good format, so a row differs from it just where its change says.
    auto with = [&](auto change) {
        AudioData::WaveFormat f = good;
        change(f);
        return f;
    };
    // The rows keep their other fields consistent, so the named one is the cause of the refusal.
    // Three channels come with an alignment of 6 and 22050 times 6, or 132300, bytes per second;
    // the wrong alignment of 2 comes with 44100.
    for (const Case& c : {
             Case{"8 bits", with([](auto& f) { f.mBitsPerSample = 8; }), 0.2f, kFormat},
             Case{"3 channels", with([](auto& f) { f.mChannels = 3; f.mBlockAlign = 6; f.mAvgBytesPerSec = 132300; }), 0.2f, kFormat},
             Case{"no channel", with([](auto& f) { f.mChannels = 0; f.mBlockAlign = 0; f.mAvgBytesPerSec = 0; }), 0.2f, kFormat},
             Case{"alignment", with([](auto& f) { f.mBlockAlign = 2; f.mAvgBytesPerSec = 44100; }), 0.2f, kFormat},
             Case{"bytes per second", with([](auto& f) { f.mAvgBytesPerSec = 1000000; }), 0.2f, kFormat},
             Case{"an hour and a second", good, 3601.0f, kLength},
             Case{"infinite", good, INFINITY, kLength},
         }) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, because several rows expect the same text and an earlier report
        // would satisfy a later check.
        Reports().clear();
        AudioData::FileOptions options;
        options.mpFormat = &c.format;
        options.mLength = c.length;
        WriteAud(std::string(c.what) + ".aud", ogg, options);
        EXPECT_EQ(Load(std::string(c.what) + ".aud"), nullptr);
        EXPECT_TRUE(Reported(c.report));
    }

    // A file whose stream is gone (zeros in its place).
    std::vector<uint8_t> bytes;
    String problem;
    ASSERT_TRUE(AudioData::MakeFile(ogg, String("gone.aud"), {}, bytes, problem));
    // The stream is the last part of the file, so zeroing that many bytes from the end leaves the
    // header intact. The load gets past the format checks and fails at the decoder.
    std::fill(bytes.end() - std::ptrdiff_t(ogg.size()), bytes.end(), 0);
    mTemp.Write("gone.aud", std::string(bytes.begin(), bytes.end()));
    Reports().clear();
    EXPECT_EQ(Load("gone.aud"), nullptr);
    EXPECT_TRUE(Reported("no Ogg Vorbis stream"));

    // Without a device the load decodes nothing and makes no buffer.
    ReleaseDirectSound();
    WriteAud("quiet.aud", ogg);
    AudioData* quiet = Load("quiet.aud");
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->GetBuffer(), nullptr);
    // Puts a device back in place of the process-wide one released above.
    InitAudioDevice(0);
}

TEST_F(AudioDataTest, RefillsAlternateHalvesLoopOrEndInSilence) {
    // 0.25 s of stream in a buffer of one second: halves of 0.5 s run past its end.
    const std::vector<uint8_t> ogg = Tone("short", 22050, 1, 0.25);
    AudioData::FileOptions options;
    // A buffer of 1 s is 44100 bytes, in halves of 22050. The stream of 0.25 s has about 11025
    // bytes, half of one half, so a refill always meets its end.
    options.mLength = 1.0f;
    WriteAud("short.aud", ogg, options);
    AudioData* data = Load("short.aud");
    ASSERT_NE(data, nullptr);
    AudioData::Streamed& s = data->mStreamInfo;
    ASSERT_EQ(s.mStreamRegionSize, 22050);
    AudioBuffer* buffer = data->GetBuffer();
    // The stream's first samples as the load decoded them.
    const std::vector<uint8_t> start(buffer->Lock(0, 11000), buffer->Lock(0, 11000) + 11000);
    auto half = [&](int index) {
        const uint8_t* at = buffer->Lock(uint32_t(index) * 22050, 22050);
        return std::vector<uint8_t>(at, at + 22050);
    };
    // Overwrites the buffer with a marker byte, so what a refill writes or leaves can be told
    // apart.
    std::memset(buffer->Lock(0, buffer->GetSize()), 0x55, buffer->GetSize());

    struct Step {
        const char* what;
        int seekTo; // -1: a refill
        bool loop;
        int filled;
        bool endReached;
    };
    // The steps build on each other's toggle. The load counts as having filled half 0, so the
    // first refill takes half 1, and refills alternate from there. A seek starts over at half 0
    // whatever the toggle said, and the next refill goes to half 1 again.
    for (const Step& step : {Step{"first refill: half 1, the stream wraps", -1, true, 1, false},
                             Step{"then half 0, without looping: silence after the stream", -1, false, 0, true},
                             Step{"a seek fills half 0", 0, true, 0, false},
                             Step{"and the next refill half 1", -1, true, 1, false}}) {
        SCOPED_TRACE(step.what);
        // Copied before the step, so that a write past the filled half shows up in the comparison
        // after it.
        const std::vector<uint8_t> other = half(1 - step.filled);
        const bool done = step.seekTo >= 0 ? s.Seek(buffer, float(step.seekTo)) : s.FillHalf(buffer, step.loop);
        EXPECT_TRUE(done);
        EXPECT_EQ(s.mbEndReached, step.endReached);
        // The toggle names the half filled last.
        EXPECT_EQ(s.mHalfToggle, step.filled == 1 ? 1 : 0);
        EXPECT_EQ(half(1 - step.filled), other) << "the other half is left";
        const std::vector<uint8_t> filled = half(step.filled);
        if (step.endReached) {
            // At most one run of the stream, 11025 bytes, fits before the end is reached; from
            // there on the half must be silent.
            EXPECT_TRUE(AllZero(filled, 11025));
        } else if (step.seekTo >= 0) {
            EXPECT_TRUE(std::equal(start.begin(), start.end(), filled.begin())) << "from the stream's start";
        } else {
            EXPECT_FALSE(AllZero(filled, 11025)) << "the stream's start again";
        }
    }
    EXPECT_GE(s.mHalf1End, 0.0f);

    // A format other than Ogg Vorbis leaves the half, and still turns the toggle.
    data->mDataFormat = 0;
    std::memset(buffer->Lock(0, buffer->GetSize()), 0x55, buffer->GetSize());
    s.FillHalf(buffer, true);
    EXPECT_EQ(s.mHalfToggle, 0);
    EXPECT_EQ(half(0), std::vector<uint8_t>(22050, 0x55));
    data->mDataFormat = AudioData::eDataFormatOggVorbis;
    // A half outside the buffer is not touched.
    s.mStreamRegionSize = 30000;
    s.FillHalf(buffer, true);
    EXPECT_EQ(half(1), std::vector<uint8_t>(22050, 0x55));
    EXPECT_EQ(s.mHalfToggle, 1);
    // The local `buffer` must not be used after this, since the data lets go of its buffer here.
    data->ReleaseBuffers();
    EXPECT_EQ(data->mDataFormat, 0);
    EXPECT_EQ(data->GetBuffer(), nullptr);
}

TEST_F(AudioDataTest, ALoopingRefillOfAStreamWithoutSamplesEndsInSilence) {
    // Wrapping to the start for ever would never fill the half.
    Run("sox -n -r 22050 -c 1 -b 16 empty.wav trim 0 0 && oggenc -Q -o empty.ogg empty.wav");
    AudioData::FileOptions options;
    options.mLength = 1.0f;
    WriteAud("empty.aud", Bytes("empty.ogg"), options);
    AudioData* data = Load("empty.aud");
    ASSERT_NE(data, nullptr);
    AudioBuffer* buffer = data->GetBuffer();
    // The marker makes sure the silence found below was written by the refill and is not left from
    // the load.
    std::memset(buffer->Lock(0, buffer->GetSize()), 0x55, buffer->GetSize());
    EXPECT_TRUE(data->mStreamInfo.FillHalf(buffer, true));
    EXPECT_TRUE(data->mStreamInfo.mbEndReached);
    // Half 1, which the first refill after a load fills.
    const uint8_t* half = buffer->Lock(22050, 22050);
    EXPECT_TRUE(std::all_of(half, half + 22050, [](uint8_t b) { return b == 0; }));
}

TEST_F(AudioDataTest, ABoundChoreResourceGetsItsThreeCurvesOnce) {
    ChoreResource resource;
    resource.mResLength = 2.5f;
    MetaClassDescription* type = GetMetaClassDescription<AudioData>();
    // The operation runs on the type, without an object. The second round must find the curves by
    // then present and add none.
    for (int round = 0; round < 2; ++round)
        PerformMetaOperation(nullptr, type, nullptr, eMetaOpAddToChore, nullptr, &resource);
    Animation& control = resource.mControlAnimation;
    ASSERT_EQ(control.mValues.mSize, 3) << "made once";
    struct Curve {
        const char* name;
        int flag;
        float minimum, maximum;
        int keys;
    };
    // The upper limit of "time" is the resource's own length of 2.5 s. "pan" alone starts with a
    // key, a 0 at time 0; the other two begin empty.
    for (const Curve& c : {Curve{"time", 0x2, 0.0f, 2.5f, 0}, Curve{"contribution", 0x4, 0.0f, 1.0f, 0},
                           Curve{"pan", 0x80, -1.0f, 1.0f, 1}}) {
        SCOPED_TRACE(c.name);
        auto* value = dynamic_cast<KeyframedValue<float>*>(control.FindValueByName(String(c.name)));
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(value->mFlags & c.flag);
        EXPECT_EQ(value->mMinVal, c.minimum);
        EXPECT_EQ(value->mMaxVal, c.maximum);
        ASSERT_EQ(value->mSamples.mSize, c.keys);
        if (c.keys) {
            EXPECT_EQ(value->mSamples[0].mTime, 0.0f);
            EXPECT_EQ(value->mSamples[0].mValue, 0.0f);
            EXPECT_EQ(value->mSamples[0].mTangentMode, KeyframedValueInterface::eTangentKnot);
        }
    }
}

TEST_F(AudioDataTest, AChoreAgentInstanceGetsASoundOfTheDataUnderItsController) {
    WriteAud("tone.aud", Tone("tone", 22050, 1, 0.5));
    AudioData* data = Load("tone.aud");
    ASSERT_NE(data, nullptr);
    Ptr<PlaybackController> controller = Controller(0.5f);
    ChoreResource resource;
    ChoreAgentInst instance;
    // The instance has to know its resource and controller before the operation runs, because the
    // new sound is attached to that controller.
    instance.SetCurrentTrack(&resource, controller.Get());
    EXPECT_EQ(PerformMetaOperation(data, GetMetaClassDescription<AudioData>(), nullptr,
                                   eMetaOpAddToChoreAgentInst, nullptr, &instance),
              eMetaOpSuccess);
    // The sound is stored under a generated name, so the test takes the name from the first entry
    // of the controller's list. The next check asks that it begins with "anon".
    auto* sound = controller->GetObjData<AudioSound>(String(controller->GetObjDataList().mpHead->mName), false);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(std::string(controller->GetObjDataList().mpHead->mName.c_str()).rfind("anon", 0), 0u);
    EXPECT_EQ(sound->GetController().Get(), controller.Get());
    EXPECT_EQ(sound->mpData.GetHandleObjectPointer(), data);
    EXPECT_NE(sound->GetBuffer(), nullptr);
    EXPECT_TRUE(data->GetCacheEntry()->IsInUse()) << "locked while the sound holds it";
}


// The second reader (aud_reader.py) spells the class list from the member tables, the
// streaming parameters a structure: the engine's file carries that list, with those
// version CRCs, and the fields the engine wrote.
TEST_F(AudioDataTest, TheSecondReaderReadsTheEnginesFileWithItsOwnClassList) {
    const std::vector<uint8_t> ogg = Tone("tone", 22050, 1, 0.5);
    WriteAud("tone.aud", ogg);
    // The outside reader gets the section cut out of the file and not the file itself.
    mTemp.Write("section.bin", SectionOf(TempFolder::Read(mTemp.Path() / "tone.aud")));
    const std::map<std::string, std::string> read =
        RunOutsideChecker("tests/media/aud_reader.py", "'" + (mTemp.Path() / "section.bin").string() + "'");
    // A stop here is needed: the map's at() throws on a missing key, which would hide the real
    // cause.
    ASSERT_FALSE(read.empty()) << "the reader refused the engine's file";
    EXPECT_EQ(read.at("class_class_AudioData"), "\"A93A0677\"");
    AudioData* data = Load("tone.aud");
    ASSERT_NE(data, nullptr);
    // The reader's values arrive as text, strings with their quotes and numbers unconverted, hence
    // the escaped quotes here and the conversions below.
    EXPECT_EQ(read.at("filename"), "\"tone.aud\"");
    EXPECT_EQ(std::stof(read.at("length")), data->mLength);
    EXPECT_EQ(std::stoi(read.at("channels")), 1);
    EXPECT_EQ(std::stoi(read.at("rate")), 22050);
    EXPECT_EQ(std::stoi(read.at("stream_region_size")), data->mStreamInfo.mStreamRegionSize);
    EXPECT_EQ(std::stof(read.at("stream_buffer_secs")), 1.0f);
}

} // namespace
