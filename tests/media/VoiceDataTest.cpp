/*
 * Writes voice files from generated speech and tones, loads them through the resource system and
 * checks the decoded samples, the enciphered bytes and the refusal of bad packet tables. The
 * fixture makes the sound and the .vox files, LoadVoice brings them in by name, and DecodeAll or a
 * VoiceDecoder turns the packets back into 16-bit samples. Speech is compared with a reference
 * decode after lining the two up, while decodes of the same packets must agree exactly. Files have
 * to be written, and archives mounted, before the load that needs them.
 */
#include "media/VoiceFixture.h"

#include "resource/VQArchive.h"

#include <algorithm>
#include <cstdlib>

namespace {

using VoiceDataTest = VoiceFixture;

// The shift of `reference` against `decoded` (the encoder's constant delay)
// at which they agree best, and then the count of samples further apart than
// one unit where the reference is within the clamp.
int Mismatches(const std::vector<int16_t>& decoded, const std::vector<int16_t>& reference) {
    // -1 stands for no shift tried yet. Each shift is scored by the summed difference at every
    // seventh sample, which is enough to find the alignment at a fraction of the work; the count
    // below then looks at every sample.
    int best = -1, bestShift = 0;
    for (int shift = -1000; shift <= 1000; ++shift) {
        int64_t error = 0;
        for (size_t i = 0; i < decoded.size(); i += 7) {
            const int64_t j = int64_t(i) + shift;
            if (j >= 0 && j < int64_t(reference.size())) error += std::abs(decoded[i] - reference[size_t(j)]);
        }
        // The sum is capped to fit an int. The comma keeps both assignments under the one
        // condition, so the shift stays paired with its error.
        if (best < 0 || error < best) best = int(std::min<int64_t>(error, INT32_MAX)), bestShift = shift;
    }
    int bad = 0, compared = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const int64_t j = int64_t(i) + bestShift;
        if (j < 0 || j >= int64_t(reference.size())) continue;
        ++compared;
        if (std::abs(reference[size_t(j)]) <= 32000 && std::abs(decoded[i] - reference[size_t(j)]) > 1) ++bad;
    }
    // Samples that fall outside the reference are skipped, so over 90% must have been compared;
    // otherwise a count of 0 could come from a small overlap.
    EXPECT_GT(compared, int(decoded.size()) * 9 / 10) << "shift " << bestShift;
    return bad;
}

TEST_F(VoiceDataTest, ASpokenLineDecodesAsSpeexdecDoesPlainArchivedAndPacked) {
    Spoken("line", "Hello from the sample game");
    const std::vector<int16_t> reference = Samples("line.raw");
    ASSERT_GT(reference.size(), 16000u);
    WriteVox("plain.vox", "line");
    VoiceData::FileOptions archive;
    archive.mArchive = true;
    WriteVox("archived.vox", "line", archive);
    mTemp.Write("pack/member.vox", TempFolder::Read(mTemp.Path() / "archived.vox"));
    {
        VQArchive writer;
        writer.Create(String((mTemp.Path() / "voices.vqarch").string().c_str()));
        writer.AddBuildEntry(String((mTemp.Path() / "pack/member.vox").string().c_str()), 0);
        ASSERT_TRUE(writer.Build()) << writer.GetBuildError().c_str();
    }
    // With the loose copy gone, member.vox can be loaded only from the archive.
    std::filesystem::remove_all(mTemp.Path() / "pack");
    auto location = std::make_unique<DirectoryWin32>(String(mFolder.c_str()), true);
    location->MountArchives();
    mFiles.AddRoot(location.get(), true);
    for (const char* name : {"plain.vox", "archived.vox", "member.vox"}) {
        SCOPED_TRACE(name);
        VoiceData* data = LoadVoice(name);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->mMode, 1);
        // 320 samples at 16000 a second make a packet of 20 ms.
        EXPECT_EQ(data->mPacketSamples, 320);
        EXPECT_EQ(data->mSampleRate, 16000);
        EXPECT_EQ(data->mbEncrypted, std::string(name) != "plain.vox");
        const std::vector<int16_t> decoded = DecodeAll(*data);
        EXPECT_EQ(decoded.size(), size_t(std::trunc(16000.0 * data->mLength)));
        EXPECT_EQ(Mismatches(decoded, reference), 0);
        float length = 0;
        PerformMetaOperation(data, GetMetaClassDescription<VoiceData>(), nullptr, eMetaOpGetLength, nullptr, &length);
        EXPECT_EQ(length, data->mLength);
    }
    // The cache is shut down while the archive's folder is still a root; then the root is removed
    // before `location`, which the file system was given by address, is destroyed.
    mCache->Shutdown();
    mFiles.RemoveRoot(location.get());
}

TEST_F(VoiceDataTest, RangesJoinStartAndEndInsidePacketsAndEndInSilence) {
    Spoken("line", "Hello there");
    VoiceData::FileOptions longer;
    WriteVox("line.vox", "line");
    VoiceData* data = LoadVoice("line.vox");
    ASSERT_NE(data, nullptr);
    // Packets last 0.02 seconds, so this length claims half a second more than they hold, and that
    // rest has to decode as silence.
    longer.mLength = data->GetPacketCount() * 0.02f + 0.5f;
    WriteVox("longer.vox", "line", longer);

    // Three separate decoders, so no range is affected by what another decoder has already read.
    VoiceDecoder whole, halves, inside;
    whole.SetData(data);
    halves.SetData(data);
    inside.SetData(data);
    std::vector<int16_t> all, joined, part, empty;
    whole.DecodeRange(0.0f, 1.0f, all);
    halves.DecodeRange(0.0f, 0.5f, joined);
    // DecodeRange appends to its output, so the two halves form one run. Exact equality with the
    // single range shows that nothing is lost or restarted at the join.
    halves.DecodeRange(0.5f, 0.5f, joined);
    EXPECT_EQ(joined, all);
    halves.DecodeRange(1.0f, 0.0f, empty);
    EXPECT_TRUE(empty.empty()) << "a range of duration 0";
    // From sample 250 (inside packet 0) to 500 (inside packet 1).
    inside.DecodeRange(0.015625f, 0.015625f, part);
    ASSERT_EQ(part.size(), 250u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + 250));

    VoiceData* tail = LoadVoice("longer.vox");
    ASSERT_NE(tail, nullptr);
    const std::vector<int16_t> decoded = DecodeAll(*tail);
    const size_t covered = size_t(tail->GetPacketCount()) * 320;
    ASSERT_EQ(decoded.size(), size_t(std::trunc(16000.0 * tail->mLength)));
    EXPECT_TRUE(std::all_of(decoded.begin() + std::ptrdiff_t(covered), decoded.end(), [](int16_t s) { return s == 0; }));
    EXPECT_FALSE(std::all_of(decoded.begin(), decoded.begin() + std::ptrdiff_t(covered), [](int16_t s) { return s == 0; }));
}

TEST_F(VoiceDataTest, ArchivingEnciphersPackets0And64And128OnceAndPlaysTheSame) {
    // At 50 packets a second 2.8 seconds make about 140, enough to include packet 128 but not 192.
    Tone16k("long", 2.8);
    WriteVox("long.vox", "long");
    VoiceData* plain = LoadVoice("long.vox");
    ASSERT_NE(plain, nullptr);
    ASSERT_GT(plain->GetPacketCount(), 128);
    // A copy, because the preparation below enciphers the packets in place.
    const std::vector<uint8_t> before = plain->GetPacketBytes();
    const std::vector<int16_t> samples = DecodeAll(*plain);

    plain->PrepareToArchive();
    const std::vector<uint8_t> once = plain->GetPacketBytes();
    // Runs the same preparation again, this time through the meta operation, so both ways in are
    // covered.
    PerformMetaOperation(plain, GetMetaClassDescription<VoiceData>(), nullptr, eMetaOpPrepareToArchive, nullptr,
                         nullptr);
    EXPECT_EQ(plain->GetPacketBytes(), once) << "a second preparation changes nothing";
    std::vector<uint8_t> file;
    ASSERT_TRUE(VoiceData::WriteFile(*plain, String("again.vox"), file));
    mTemp.Write("again.vox", std::string(file.begin(), file.end()));
    VoiceData* again = LoadVoice("again.vox");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->mbEncrypted);
    EXPECT_EQ(DecodeAll(*again), samples);

    // Where the packets differ: the leading whole blocks of packets 0, 64 and 128.
    std::vector<bool> ciphered(before.size(), false);
    for (int i = 0; i < again->GetPacketCount(); i += 64) {
        const uint8_t* bytes = nullptr;
        int size = 0;
        ASSERT_TRUE(again->GetPacket(i, bytes, size));
        ASSERT_GT(size, 8);
        const size_t from = size_t(bytes - again->GetPacketBytes().data());
        // Marks the whole 8-byte blocks of the packet: of 42 bytes the first 40 count as
        // enciphered and the last 2 must stay as they were.
        std::fill(ciphered.begin() + std::ptrdiff_t(from), ciphered.begin() + std::ptrdiff_t(from + size - size % 8), true);
    }
    const std::vector<uint8_t>& after = again->GetPacketBytes();
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) ++differing;
        // A marked byte may still be equal, since enciphering can leave a byte's value unchanged;
        // an unmarked byte must not differ.
        EXPECT_TRUE(ciphered[i] || before[i] == after[i]) << "byte " << i;
    }
    EXPECT_GT(differing, 3 * 8);
}

TEST_F(VoiceDataTest, APacketTableThatCannotPlaySafelyFailsItsLoadWithAReport) {
    struct Case {
        const char* what;
        int mode, frame, firstPacket;
        bool decreasing;
        const char* report;
    };
    // Each case breaks one rule of the packet table and names the report it must cause.
    for (const Case& c : {Case{"a 2,000-byte packet", 1, 320, 2000, false, "a voice packet over 1024 bytes"},
                          Case{"decreasing positions", 1, 320, 40, true, "voice packet positions out of order"},
                          Case{"mode 3", 3, 320, 40, false, "a voice mode other than 0 to 2"},
                          Case{"a frame size of 200", 1, 200, 40, false, "a voice frame size other than its mode's"}}) {
        SCOPED_TRACE(c.what);
        VoiceData data;
        data.mLength = 0.1f;
        data.mMode = c.mode;
        data.mPacketSamples = c.frame;
        data.mSampleRate = 16000;
        data.mPacketPositions.Push(0);
        // The positions become 0, 60, 30 for the decreasing case. Otherwise the first packet has
        // the given size and the second 40 bytes, so 2000 gives 0, 2000, 2040 and a total of 2080.
        data.mPacketPositions.Push(c.decreasing ? 60 : c.firstPacket);
        data.mPacketPositions.Push(c.decreasing ? 30 : c.firstPacket + 40);
        data.mAllPacketsSize = c.firstPacket + 80;
        data.SetPackets(std::vector<uint8_t>(size_t(data.mAllPacketsSize), 7));
        std::vector<uint8_t> file;
        const std::string name = std::string(c.what) + ".vox";
        // Writing does not check the table, so the bad file reaches the disk and the refusal has
        // to come from the load.
        ASSERT_TRUE(VoiceData::WriteFile(data, String(name.c_str()), file));
        mTemp.Write(name, std::string(file.begin(), file.end()));
        // Cleared so that a report from an earlier case cannot satisfy this one.
        Reports().clear();
        EXPECT_EQ(LoadVoice(name), nullptr);
        EXPECT_TRUE(Reported(c.report));
    }
}

} // namespace
