// Language lines: the file form (checked by a second reader), the name, the
// text tidy, the length and the checksum.
#include "language/LanguageFixture.h"

#include "anim/Animation.h"
#include "resource/ObjCache.h"

namespace {

// Checks one language line at a time, where it can against a result worked out apart from the
// class: Python decodes the written file and computes the CRC, and expected bytes are put together
// by hand. Other tests cover what a line derives from its id (its name, default animation and
// default voice) and from its text (its length). A voice file is written only where a test needs
// one, so the same getters are seen with and without it.
class LanguageResourceTest : public LanguageFixture {};

// Lower-case digits, high nibble first, to match the body text the Python reader prints. The bytes
// are taken as unsigned so that 0x80 and above do not become a negative index.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST_F(LanguageResourceTest, ARecordIsWrittenAsItsDeclaredMembersAndReadBackNamed) {
    LanguageResource line = Line(42, "Bob", "Hi [smile]there");
    line.SetVoiceData(Handle<VoiceData>(String("hello.vox")));
    line.SetShared(true);
    line.SetFlags(Flags{LanguageResource::eHideSubtitles | LanguageResource::eIsVoiced});
    const std::string file = Written(line, "42.langres");

    // mId, then the prefix's block (11, 3, "Bob"), text, an empty animation name, the voice's.
    const std::string body = Hex(U32(42) + U32(11) + U32(3) + "Bob");
    const std::string python = ReadWithPython(file, "--record");
    EXPECT_NE(python.find("\"body\": \"" + body), std::string::npos) << python;
    EXPECT_NE(python.find("\"prefix\": \"Bob\", \"text\": \"Hi [smile]there\", \"animation\": \"\", "
                          "\"voice\": \"hello.vox\", \"shared\": true, \"allow_sharing\": true, \"no_anim\": false, "
                          "\"flags\": 12"),
              std::string::npos)
        << python;
    // The closing quote ties the match to the end of the body: shared, allow sharing and no-anim
    // as the digits 1, 1 and 0, then the two flags together as 12.
    EXPECT_NE(python.find(Hex(std::string("1") + "1" + "0") + Hex(U32(12)) + "\""), std::string::npos)
        << "true is the byte 0x31: " << python;

    LanguageResource read;
    MetaStream in;
    ASSERT_TRUE(in.OpenMemory(file.data(), int(file.size()), String("42.langres")));
    PerformSerialize(&read, GetMetaClassDescription<LanguageResource>(), in);
    EXPECT_FALSE(in.HasFailed());
    EXPECT_TRUE(read == line);
    EXPECT_EQ(read.GetName(), String("42.langres"));
    EXPECT_EQ(read.GetDirtyFlags(), LanguageResource::kDirty);
    EXPECT_EQ(read.mhAnimation.mpHandleObjectInfo, nullptr) << "an empty name leaves the handle null";
}

TEST_F(LanguageResourceTest, SettersNameTheRecordAndTidyItsTexts) {
    LanguageResource line;
    EXPECT_TRUE(line.GetAllowSharing());
    EXPECT_EQ(line.GetName(), String());
    line.SetId(-7);
    EXPECT_EQ(line.GetName(), String("-7.langres"));
    // The ends are trimmed, and both \r\n and a lone \r become \n. The last \r is therefore lost
    // as trailing space and leaves no empty line behind.
    line.SetText(String("  Hello\r\nworld\r "));
    EXPECT_EQ(line.GetText(), String("Hello\nworld"));
    line.SetPrefix(String("\t Bob \r\n"));
    EXPECT_EQ(line.GetPrefix(), String("Bob"));

    // A copy keeps the checksum and dirty bit, not the working copy.
    line.ComputeChecksum();
    // The draft goes into a separate object: the text copied from the line further down is still
    // the tidied one.
    line.GetWorkingCopy(false)->SetText(String("draft"));
    const LanguageResource copy(line);
    EXPECT_EQ(copy.GetChecksum(), line.GetChecksum());
    EXPECT_EQ(copy.GetDirtyFlags(), LanguageResource::kDirty);
    EXPECT_TRUE(copy == line);
    LanguageResource other;
    other.CopyFields(line, LanguageResource::eCopyText);
    EXPECT_EQ(other.GetText(), String("Hello\nworld"));
    EXPECT_EQ(other.GetPrefix(), String());
}

TEST_F(LanguageResourceTest, TheDefaultAnimationAndVoiceAreNamedById) {
    WriteVoice("12.vox", 0.4f);
    LanguageResource line = Line(12, "", "");
    // No 12.anm was written, yet the handle carries that name: this getter does not ask whether
    // the animation exists, while a voice by id has to load.
    EXPECT_EQ(line.GetAnimationHandle().GetObjectName(), String("12.anm"));
    EXPECT_EQ(line.GetVoiceDataHandle().GetObjectName(), String("12.vox"));
    line.SetId(13);
    EXPECT_EQ(line.GetVoiceDataHandle().mpHandleObjectInfo, nullptr) << "13.vox does not load";
    line.SetAnimation(Handle<Animation>(String("talk.anm")));
    line.SetNoAnim(true);
    // The flag hides the animation without dropping it; once cleared, talk.anm is back.
    EXPECT_EQ(line.GetAnimationHandle().mpHandleObjectInfo, nullptr);
    line.SetNoAnim(false);
    EXPECT_EQ(line.GetAnimationHandle().GetObjectName(), String("talk.anm"));
}

TEST_F(LanguageResourceTest, AVoiceOrLipSyncByIdThatTheGameLacksIsNotLoaded) {
    // Optional files: looked up, never opened (a failed open would be reported).
    LanguageResource line = Line(13, "", "");
    EXPECT_EQ(line.GetVoiceDataHandle().mpHandleObjectInfo, nullptr);
    EXPECT_EQ(line.GetPresentAnimationHandle().mpHandleObjectInfo, nullptr);
    // Asked before 13.vox is written: a name found in the cache here would mean that a getter had
    // tried to load it.
    EXPECT_FALSE(gpObjCache->Contains(String("13.vox")));
    EXPECT_FALSE(gpObjCache->Contains(String("13.anm")));
    // Present ones play; a named lip-sync is the line's own, looked up as it plays.
    WriteVoice("13.vox", 0.4f);
    EXPECT_EQ(line.GetVoiceDataHandle().GetObjectName(), String("13.vox"));
    line.SetAnimation(Handle<Animation>(String("talk.anm")));
    EXPECT_EQ(line.GetPresentAnimationHandle().GetObjectName(), String("talk.anm"));
}

TEST_F(LanguageResourceTest, TheLengthIsTheVoicesElseTheTextsEstimate) {
    WriteVoice("12.vox", 0.4f);
    struct Case {
        int id;
        size_t letters;
        float length;
    } const cases[] = {{12, 40, 0.4f}, {13, 0, 1.0f}, {13, 40, 3.0f}, {13, 10, 1.0f}};
    // A voice wins: 0.4 stands although 40 letters would give more, and it is not raised to a
    // whole second. Without one the text counts 0.075 seconds a letter and at least 1.0: 40
    // letters give 3.0, while 10 would give 0.75 and become 1.0.
    for (const Case& c : cases) {
        LanguageResource line = Line(c.id, "", std::string(c.letters, 'x').c_str());
        EXPECT_FLOAT_EQ(line.GetLength(), c.length) << c.id << " " << c.letters;
        float viaClass = -1.0f;
        PerformMetaOperation(&line, GetMetaClassDescription<LanguageResource>(), nullptr, eMetaOpGetLength, nullptr,
                             &viaClass);
        EXPECT_FLOAT_EQ(viaClass, c.length);
    }
    Of(sPrefs).SetKeyValue<float>(String("Timed Text Seconds Per Letter"), 0.1f, true);
    EXPECT_FLOAT_EQ(Line(13, "", std::string(40, 'x').c_str()).GetLength(), 4.0f);
    EXPECT_FLOAT_EQ(Line(12, "", "").GetVoiceLength(), 0.4f);
    EXPECT_FLOAT_EQ(Line(13, "", "").GetVoiceLength(), 0.0f);
}

TEST_F(LanguageResourceTest, TheChecksumIsTheCrcOfTheConcatenatedFields) {
    LanguageResource line = Line(-3, "Bob", "Hi there");
    line.SetAnimation(Handle<Animation>(String("talk.anm")));
    line.SetNoAnim(true);
    line.SetFlags(Flags{LanguageResource::eSynthesized | LanguageResource::eHideSubtitles});
    line.ComputeChecksum();
    // The order matters to the CRC: text, prefix, animation name, the empty voice name, id, three
    // booleans, flags. The booleans are the bytes 0 and 1 here, not the digits of the file, and
    // need an explicit length because the first is a NUL that would end the literal.
    const std::string bytes = std::string("Hi there") + "Bob" + "talk.anm" + "" + U32(uint32_t(-3)) +
                              std::string("\x00\x01\x01", 3) + U32(5);
    const std::string crc = RunPython("'" + Hex(bytes) + "'", "-c \"import sys,zlib;print(zlib.crc32(bytes.fromhex(sys.argv[1])))\"");
    EXPECT_EQ(std::to_string(line.GetChecksum()), crc);
}

}  // namespace
