#include "meta/MetaStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Console.h"
#include "core/Random.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/StreamTestSupport.h"

namespace {

// Writes a body of `bodyBytes` bytes counting up from 0, with one listed class.
void WriteCounting(MetaStream& s, int bodyBytes)
{
    SerializedVersionInfo info;
    info.mTypeName = "class Thing";
    info.mVersionCrc = 0x12345678;
    s.AddVersionInfo(info);
    for (int i = 0; i < bodyBytes; ++i) {
        uint8_t b = uint8_t(i);
        s.WriteBytes(&b, 1);
    }
}

std::string CountingSection(int bodyBytes)
{
    std::string s = U32(1) + U32(11) + "class Thing" + U32(0x12345678);
    for (int i = 0; i < bodyBytes; ++i)
        s += char(uint8_t(i));
    return s;
}

// Seeds the engine sequence so that the next written file takes `tag`.
void SeedForTag(uint32_t tag)
{
    for (uint32_t seed = 1;; ++seed) {
        EngineSeedRand(seed);
        float r = float(EngineRand()) * (1.0f / 32767.0f);
        uint32_t t = r <= 0.3f ? MetaStream::kTagScrambledC
                     : r <= 0.6f ? MetaStream::kTagScrambledB
                                 : MetaStream::kTagScrambledA;
        if (t == tag) {
            EngineSeedRand(seed);
            return;
        }
    }
}

} // namespace

// The finished file is the tag, then the class list and body in 128-byte blocks:
// block 0, 32, 64 ... enciphered, those not a multiple of 80 complemented, the rest
// (80, 240 ...) as they are, and a last partial block in plain.
TEST(MetaStreamTest, WrittenFileMatchesTheBlockModel)
{
    MountedFolder dir;
    for (int body : {0, 1, 128 - 23, 161 * 128 - 23 + 1, 250 * 128}) {
        {
            MetaStream s;
            ASSERT_TRUE(s.Open(dir.Path("count.bin"), MetaStream::eMode_Write));
            WriteCounting(s, body);
            ASSERT_TRUE(s.Close());
        }
        std::string file = dir.ReadFile("count.bin");
        uint32_t tag = ReadU32At(file, 0);
        EXPECT_TRUE(tag == MetaStream::kTagScrambledA || tag == MetaStream::kTagScrambledB ||
                    tag == MetaStream::kTagScrambledC);
        EXPECT_EQ(file, MakeFile(tag, CountingSection(body), kLargeBlocks)) << body;
    }
    EXPECT_EQ(dir.Listing(), "count.bin");
}

// Written into memory, a stream is the same file the disk form would hold, and
// it reads back from memory; nothing reaches the folder.
TEST(MetaStreamTest, MemoryFormIsTheFileFormWithoutADisk)
{
    MountedFolder dir;
    for (int body : {0, 5, 161 * 128 - 23 + 1}) {
        std::vector<uint8_t> bytes{1, 2, 3};
        {
            MetaStream s;
            ASSERT_TRUE(s.OpenMemoryWrite(String("count.bin"), &bytes));
            WriteCounting(s, body);
            ASSERT_TRUE(s.Close());
        }
        const std::string file(bytes.begin(), bytes.end());
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(file, MakeFile(ReadU32At(file, 0), CountingSection(body), kLargeBlocks)) << body;

        MetaStream in;
        ASSERT_TRUE(in.OpenMemory(bytes.data(), int(bytes.size()), String("count.bin")));
        ASSERT_EQ(in.GetVersionInfo().GetSize(), 1);
        EXPECT_EQ(in.GetBytesLeft(), body);
        std::vector<uint8_t> read(size_t(body) + 1);
        EXPECT_EQ(in.ReadBytes(read.data(), body), body);
        for (int i = 0; i < body; ++i)
            ASSERT_EQ(read[size_t(i)], uint8_t(i));
    }
    EXPECT_EQ(dir.Listing(), "");

    // A failed write leaves nothing; bytes that are no stream do not open.
    std::vector<uint8_t> bytes;
    {
        MetaStream s;
        ASSERT_TRUE(s.OpenMemoryWrite(String("bad.bin"), &bytes));
        WriteCounting(s, 10);
        s.SetFailed("test");
        EXPECT_FALSE(s.Close());
    }
    EXPECT_TRUE(bytes.empty());
    const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MetaStream in;
    EXPECT_FALSE(in.OpenMemory(junk, 8, String("junk.bin")));
}

// Close picks the tag from the engine's random sequence: r <= 0.3, <= 0.6, above.
TEST(MetaStreamTest, EveryTagReadsBack)
{
    MountedFolder dir;
    const int body = 3000;
    for (uint32_t tag : {MetaStream::kTagScrambledA, MetaStream::kTagScrambledB, MetaStream::kTagScrambledC}) {
        SeedForTag(tag);
        MetaStream s;
        ASSERT_TRUE(s.Open(dir.Path("t.bin"), MetaStream::eMode_Write));
        WriteCounting(s, body);
        ASSERT_TRUE(s.Close());
        EXPECT_EQ(ReadU32At(dir.ReadFile("t.bin"), 0), tag);
    }
    // The two tags the engine only reads, made by the model.
    dir.WriteFile("plain.bin", MakeFile(MetaStream::kTagPlain, CountingSection(body), kSmallBlocks));
    dir.WriteFile("small.bin", MakeFile(MetaStream::kTagScrambled, CountingSection(body), kSmallBlocks));
    for (const char* name : {"t.bin", "plain.bin", "small.bin"}) {
        MetaStream s;
        ASSERT_TRUE(s.Open(dir.Path(name), MetaStream::eMode_Read)) << name;
        ASSERT_EQ(s.GetVersionInfo().GetSize(), 1);
        EXPECT_EQ(s.FindVersionInfo("class Thing")->mVersionCrc, 0x12345678u);
        EXPECT_EQ(s.FindVersionInfo("class Thin"), nullptr);
        std::string got(body, '\0');
        EXPECT_EQ(s.ReadBytes(got.data(), body), body);
        EXPECT_EQ(got, CountingSection(body).substr(CountingSection(0).size())) << name;
        EXPECT_FALSE(s.HasFailed());
        // One byte more is past the end.
        uint8_t extra = 0;
        EXPECT_EQ(s.ReadBytes(&extra, 1), 0);
        EXPECT_TRUE(s.HasFailed()) << name;
    }
}

// Length words count themselves and are patched in place; strings are a length and
// the bytes; the class list comes from AddVersionInfo, each class once.
TEST(MetaStreamTest, BlocksStringsAndClassListLayout)
{
    MountedFolder dir;
    {
        MetaStream s;
        ASSERT_TRUE(s.Open(dir.Path("layout.bin"), MetaStream::eMode_Write));
        SerializedVersionInfo a, b;
        a.mTypeName = "int";
        a.mVersionCrc = 7;
        b.mTypeName = "class String";
        b.mVersionCrc = 9;
        s.AddVersionInfo(a);
        s.AddVersionInfo(b);
        s.AddVersionInfo(a);
        String ab("ab"), empty;
        s.BeginBlock();
        s.SerializeString(ab);
        s.BeginBlock();
        s.EndBlock();
        s.SerializeString(empty);
        s.EndBlock();
    }  // the destructor closes, which writes the file
    std::string section = SectionOf(dir.ReadFile("layout.bin"));
    std::string expect = U32(2) + U32(3) + "int" + U32(7) + U32(12) + "class String" + U32(9) +
                         U32(4 + 6 + 4 + 4) + U32(2) + "ab" + U32(4) + U32(0);
    EXPECT_EQ(section, expect);

    MetaStream s;
    ASSERT_TRUE(s.Open(dir.Path("layout.bin"), MetaStream::eMode_Read));
    String text("keep");
    s.BeginBlock();
    s.SerializeString(text);
    EXPECT_EQ(text, "ab");
    s.BeginBlock();
    s.EndBlock();
    s.SerializeString(text);  // a stored empty string leaves the text as it was
    EXPECT_EQ(text, "ab");
    s.EndBlock();
    EXPECT_FALSE(s.HasFailed());
    EXPECT_EQ(s.GetBytesLeft(), 0);
}

// A string stops at its first zero byte; the start offset moves the whole stream.
TEST(MetaStreamTest, StartOffsetAndZeroInString)
{
    MountedFolder dir;
    std::string section = U32(0) + U32(5) + std::string("a\0bcd", 5) + U32(77);
    dir.WriteFile("off.bin", "JUNK!" + MakeFile(MetaStream::kTagPlain, section, kSmallBlocks));
    MetaStream s;
    ASSERT_TRUE(s.Open(dir.Path("off.bin"), MetaStream::eMode_Read, 5));
    String text;
    s.SerializeString(text);
    EXPECT_EQ(text, "a");
    EXPECT_EQ(s.ReadU32(), 77u);
    EXPECT_FALSE(s.HasFailed());
}

// A text holding a zero byte is written up to it, as a read takes it: what was
// written reads back whole, and the next value follows.
TEST(MetaStreamTest, ATextIsWrittenUpToItsFirstZeroByte)
{
    const std::pair<std::string, std::string> cases[] = {
        {std::string("a\0bcd", 5), "a"},
        {std::string("ab\0", 3), "ab"},
        {std::string("\0b", 2), ""},
        {"plain", "plain"},
    };
    for (const auto& [text, stored] : cases) {
        MountedFolder dir;
        {
            MetaStream s;
            ASSERT_TRUE(s.Open(dir.Path("zero.bin"), MetaStream::eMode_Write));
            String value(text.data(), text.size());
            s.SerializeString(value);
            s.WriteU32(77);
        }
        EXPECT_EQ(SectionOf(dir.ReadFile("zero.bin")), U32(0) + U32(uint32_t(stored.size())) + stored + U32(77))
            << stored;
        MetaStream s;
        ASSERT_TRUE(s.Open(dir.Path("zero.bin"), MetaStream::eMode_Read));
        String read("kept");
        s.SerializeString(read);
        EXPECT_EQ(std::string(read.c_str(), read.size()), stored.empty() ? "kept" : stored);
        EXPECT_EQ(s.ReadU32(), 77u) << stored;
        EXPECT_FALSE(s.HasFailed());
    }
}

// Skipping inside a scrambled section lands exactly after the skipped data, whatever
// block it ends in.
TEST(MetaStreamTest, SkippingRepositionsInScrambledSections)
{
    MountedFolder dir;
    for (int skipped : {0, 1, 100, 127, 128, 129, 1000, 5000}) {
        {
            MetaStream s;
            ASSERT_TRUE(s.Open(dir.Path("skip.bin"), MetaStream::eMode_Write));
            std::string filler(size_t(skipped), 'x');
            for (int i = 0; i < 3; ++i) {
                s.WriteU32(uint32_t(i));
                s.BeginBlock();
                s.WriteBytes(filler.data(), skipped);
                s.EndBlock();
                s.WriteBytes(filler.data(), skipped);
            }
            s.WriteU32(0xC0FFEE);
            ASSERT_TRUE(s.Close());
        }
        MetaStream s;
        ASSERT_TRUE(s.Open(dir.Path("skip.bin"), MetaStream::eMode_Read));
        ASSERT_TRUE(s.IsScrambled());
        // SkipBlock, EndBlock after a partial read, and SkipBytes each move past the data.
        EXPECT_EQ(s.ReadU32(), 0u);
        s.BeginBlock();
        s.SkipBlock();
        s.EndBlock();
        s.SkipBytes(skipped);
        EXPECT_EQ(s.ReadU32(), 1u);
        s.BeginBlock();
        if (skipped > 0) {
            uint8_t b = 0;
            s.ReadBytes(&b, 1);
        }
        s.EndBlock();
        s.SkipBytes(skipped);
        EXPECT_EQ(s.ReadU32(), 2u);
        s.BeginBlock();
        s.EndBlock();
        s.SkipBytes(skipped);
        EXPECT_EQ(s.ReadU32(), 0xC0FFEEu) << skipped;
        EXPECT_FALSE(s.HasFailed());
    }
}

// Damaged and hostile input fails the stream (or its Open) with a report, never reads
// outside what was stored, and reserves nothing on a stored count alone.
TEST(MetaStreamTest, HostileInputFailsCleanly)
{
    MountedFolder dir;
    const std::string header = U32(1) + U32(3) + "int" + U32(1);
    struct Case {
        const char* what;
        std::string section;
        bool opens;
    };
    const Case cases[] = {
        {"class count far past the end", U32(0x10000000) + U32(3) + "int", false},
        {"class name length past the end", U32(1) + U32(0xFFFFFFFF) + "int" + U32(1), false},
        {"truncated class list", U32(2) + U32(3) + "int" + U32(1) + U32(3) + "in", false},
        {"string length 0xFFFFFFFF", header + U32(0xFFFFFFFF) + "abc", true},
        {"block longer than the file", header + U32(0) + U32(400) + U32(0), true},
        {"block shorter than its length word", header + U32(0) + U32(3) + U32(0), true},
        {"read past the end", header + U32(0) + "ab", true},
    };
    ConsoleBase console;
    ConsoleBase::SetGlobal(&console);
    for (uint32_t tag : {MetaStream::kTagPlain, MetaStream::kTagScrambled}) {
        for (const Case& c : cases) {
            dir.WriteFile("bad.bin", MakeFile(tag, c.section, kSmallBlocks));
            console.SetChannel(nullptr);
            MetaStream s;
            bool opened = s.Open(dir.Path("bad.bin"), MetaStream::eMode_Read);
            ASSERT_EQ(opened, c.opens) << c.what;
            if (!opened) {
                EXPECT_STREQ(console.GetChannel(), "FileSystem") << c.what;
                continue;
            }
            EXPECT_EQ(console.GetChannel(), nullptr);
            String text("kept");
            s.SerializeString(text);
            s.BeginBlock();
            uint32_t v = s.ReadU32();
            s.EndBlock();
            EXPECT_TRUE(s.HasFailed()) << c.what;
            EXPECT_STREQ(console.GetChannel(), "FileSystem") << c.what;
            EXPECT_EQ(text, "kept") << c.what;
            EXPECT_EQ(v, 0u) << c.what;
        }
    }
    // An unknown tag does not open; an empty file opens as a plain stream, empty list.
    dir.WriteFile("bad.bin", U32(0x01020304) + header);
    MetaStream unknown;
    EXPECT_FALSE(unknown.Open(dir.Path("bad.bin"), MetaStream::eMode_Read));
    dir.WriteFile("empty.bin", "");
    MetaStream empty;
    ASSERT_TRUE(empty.Open(dir.Path("empty.bin"), MetaStream::eMode_Read));
    EXPECT_FALSE(empty.IsScrambled());
    EXPECT_EQ(empty.GetVersionInfo().GetSize(), 0);
    MetaStream missing;
    EXPECT_FALSE(missing.Open(dir.Path("missing.bin"), MetaStream::eMode_Read));
    ConsoleBase::SetGlobal(nullptr);
}

// Bytes read in place from memory give what the same bytes read from a file or a
// copy give: across read pieces, through blocks, skips, long reads and the end.
TEST(MetaStreamTest, InPlaceMemoryReadsAsAFileDoes)
{
    MountedFolder dir;
    ConsoleBase console;
    ConsoleBase::SetGlobal(&console);
    std::string body;
    const std::string filler(3000, 'x');
    for (uint32_t i = 0; i < 60; ++i)
        body += U32(i) + U32(5) + "name" + char('a' + i % 26) + U32(4 + 3000) + filler + filler;
    std::string run(100000, '\0');
    for (size_t i = 0; i < run.size(); ++i)
        run[i] = char(i * 7);
    body += U32(uint32_t(run.size())) + run + U32(0xC0FFEE);
    const std::string section = U32(1) + U32(3) + "int" + U32(1) + body;

    // The reads, as text: every value, then whether the stream failed.
    auto trace = [&](MetaStream& s) {
        std::string out;
        for (int i = 0; i < 60; ++i) {
            out += std::to_string(s.ReadU32()) + " ";
            String text;
            s.SerializeString(text);
            out += std::string(text.c_str()) + " ";
            s.BeginBlock();
            char b[7] = {};
            s.ReadBytes(b, i % 7);
            out += std::string(b) + " ";
            s.EndBlock();
            s.SkipBytes(3000);
        }
        std::string got(size_t(s.ReadU32()), '\0');
        out += std::to_string(s.ReadBytes(got.data(), int(got.size())));
        out += got == run ? " run " : " other ";
        out += std::to_string(s.ReadU32());
        out += " " + std::to_string(s.GetBytesLeft());
        uint8_t extra = 0;
        out += " " + std::to_string(s.ReadBytes(&extra, 1));
        out += s.HasFailed() ? " failed" : " ok";
        return out;
    };
    for (uint32_t tag : {MetaStream::kTagPlain, MetaStream::kTagScrambled}) {
        const std::string file = MakeFile(tag, section, kSmallBlocks);
        dir.WriteFile("in.bin", file);
        MetaStream fromFile, copied, inPlace;
        ASSERT_TRUE(fromFile.Open(dir.Path("in.bin"), MetaStream::eMode_Read));
        ASSERT_TRUE(copied.OpenMemory(file.data(), int(file.size()), String("in.bin")));
        ASSERT_TRUE(inPlace.OpenMemoryInPlace(file.data(), int(file.size()), String("in.bin")));
        const std::string expected = trace(fromFile);
        EXPECT_NE(expected.find("run 12648430 0 0 failed"), std::string::npos) << expected.substr(expected.size() - 60);
        EXPECT_EQ(trace(copied), expected);
        EXPECT_EQ(trace(inPlace), expected);
    }
    // A stream that ends short fails the same way in place.
    const std::string cut = MakeFile(MetaStream::kTagPlain, section.substr(0, 70000), kSmallBlocks);
    dir.WriteFile("cut.bin", cut);
    MetaStream fromFile, inPlace;
    ASSERT_TRUE(fromFile.Open(dir.Path("cut.bin"), MetaStream::eMode_Read));
    ASSERT_TRUE(inPlace.OpenMemoryInPlace(cut.data(), int(cut.size()), String("cut.bin")));
    EXPECT_EQ(trace(inPlace), trace(fromFile));
    EXPECT_TRUE(inPlace.HasFailed());
    ConsoleBase::SetGlobal(nullptr);
}

// Writing needs a folder part that names a mounted folder; each stream takes the next
// temporary-file number.
TEST(MetaStreamTest, WriteOpenRules)
{
    MountedFolder dir;
    MetaStream bare;
    int before = MetaStream::GetTempFileCounter();
    EXPECT_FALSE(bare.Open(String("prefs.prop"), MetaStream::eMode_Write));
    EXPECT_EQ(MetaStream::GetTempFileCounter(), before);
    MetaStream a, b;
    ASSERT_TRUE(a.Open(dir.Path("a.bin"), MetaStream::eMode_Write));
    ASSERT_TRUE(b.Open(dir.Path("b.bin"), MetaStream::eMode_Write));
    EXPECT_EQ(MetaStream::GetTempFileCounter(), before + 2);
    // Each body has a temporary of its own, named after its target and this process.
    const std::string pid = "." + std::to_string(getpid()) + ".";
    EXPECT_EQ(std::string(a.mTempFileName.c_str()).rfind("a.bin" + pid, 0), 0u) << a.mTempFileName.c_str();
    EXPECT_EQ(std::string(b.mTempFileName.c_str()).rfind("b.bin" + pid, 0), 0u) << b.mTempFileName.c_str();
    EXPECT_TRUE(a.Close());
    EXPECT_TRUE(b.Close());
    EXPECT_EQ(dir.Listing(), "a.bin b.bin");
}

// A Close that cannot write every byte answers false, leaves the old file exactly as it
// was and leaves no temporary file behind.
TEST(MetaStreamTest, FailedCloseKeepsTheOldFile)
{
    MountedFolder dir;
    dir.WriteFile("keep.bin", "old contents");

    // Writes beyond 64 KB fail (as on a full disk) while the limit holds.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    bool closed = true;
    {
        MetaStream s;
        ASSERT_TRUE(s.Open(dir.Path("keep.bin"), MetaStream::eMode_Write));
        std::string big(100000, 'z');
        s.WriteBytes(big.data(), int(big.size()));
        struct rlimit small = old;
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        closed = s.Close();
        setrlimit(RLIMIT_FSIZE, &old);
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(closed);
    EXPECT_EQ(dir.ReadFile("keep.bin"), "old contents");
    EXPECT_EQ(dir.Listing(), "keep.bin");

    // A target that cannot be replaced (a folder stands there) fails the same way.
    std::filesystem::create_directories(dir.Native("taken.bin"));
    MetaStream s;
    ASSERT_TRUE(s.Open(dir.Path("taken.bin"), MetaStream::eMode_Write));
    s.WriteU32(1);
    EXPECT_FALSE(s.Close());
    EXPECT_TRUE(std::filesystem::is_directory(dir.Native("taken.bin")));
    EXPECT_EQ(dir.Listing(), "keep.bin taken.bin");
}

// Two processes saving different files into one folder, 200 times each, every save of
// one open while the other's is: each reads back as its own writer wrote it, and no
// temporary is left.
TEST(MetaStreamTest, TwoProcessesSavingIntoOneFolderKeepTheirOwnFiles)
{
    MountedFolder dir;
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // Both bodies are written before either save closes.
    auto meet = [](int out, int in) {
        char c = 0;
        return write(out, &c, 1) == 1 && read(in, &c, 1) == 1;
    };
    auto saveMany = [&](const char* name, char mark, int out, int in) {
        int bad = 0;
        for (int i = 0; i < 200; ++i) {
            std::string body(size_t(20000 + 97 * i), mark);
            body.replace(0, 8, std::to_string(10000000 + i));
            {
                MetaStream s;
                const bool opened = s.Open(dir.Path(name), MetaStream::eMode_Write);
                s.WriteBytes(body.data(), int(body.size()));
                if (!meet(out, in))
                    return -1;
                if (!opened || !s.Close()) {
                    ++bad;
                    continue;
                }
            }
            MetaStream r;
            std::string back(body.size(), '\0');
            if (!r.Open(dir.Path(name), MetaStream::eMode_Read) ||
                r.ReadBytes(back.data(), int(back.size())) != int(back.size()) || back != body)
                ++bad;
        }
        return bad;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(saveMany("one.bin", 'a', toParent[1], toChild[0]) == 0 ? 0 : 1);
    const int bad = saveMany("two.bin", 'b', toChild[1], toParent[0]);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(dir.Listing(), "one.bin two.bin");
}

// A save killed before it finished leaves its temporary; the next save of that target
// removes the temporaries whose process is gone, and only those of that target.
TEST(MetaStreamTest, ASaveRemovesWhatKilledSavesOfItsTargetLeft)
{
    MountedFolder dir;
    dir.WriteFile("keep.bin", "old contents");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* s = new MetaStream;  // the process ends in the middle of the save
        const bool opened = s->Open(dir.Path("keep.bin"), MetaStream::eMode_Write);
        s->WriteU32(1);
        _exit(opened ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string gone = std::to_string(child), alive = std::to_string(getppid());
    ASSERT_NE(dir.Listing().find("keep.bin." + gone + "."), std::string::npos) << dir.Listing();
    EXPECT_EQ(dir.ReadFile("keep.bin"), "old contents");

    dir.WriteFile("keep.bin." + alive + ".0.vqtmp", "a live writer's");
    dir.WriteFile("other.bin." + gone + ".0.vqtmp", "another target's");
    dir.WriteFile("keep.bin." + gone + ".x.vqtmp", "not a temporary's name");
    MetaStream s;
    ASSERT_TRUE(s.Open(dir.Path("keep.bin"), MetaStream::eMode_Write));
    s.WriteU32(2);
    EXPECT_TRUE(s.Close());
    std::vector<std::string> left = {"keep.bin", "keep.bin." + alive + ".0.vqtmp", "keep.bin." + gone + ".x.vqtmp",
                                     "other.bin." + gone + ".0.vqtmp"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir.Listing(), left[0] + " " + left[1] + " " + left[2] + " " + left[3]);
}

// A target name of the full 255 bytes is written; a save of it killed before it ended
// leaves a temporary whose name fits too, which the next save of that target removes.
// A name that can name no file is not written at all.
TEST(MetaStreamTest, TargetNamesOfEveryLengthAndNamesThatCanNameNoFile)
{
    MountedFolder dir;
    const std::string longest = std::string(251, 'k') + ".bin";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* s = new MetaStream;  // the process ends in the middle of the save
        const bool opened = s->Open(dir.Path(longest), MetaStream::eMode_Write);
        s->WriteU32(1);
        _exit(opened ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_NE(dir.Listing().find(".vqtmp"), std::string::npos) << dir.Listing();
    {
        MetaStream s;
        ASSERT_TRUE(s.Open(dir.Path(longest), MetaStream::eMode_Write));
        s.WriteU32(2);
        EXPECT_TRUE(s.Close());
    }
    EXPECT_EQ(dir.Listing(), longest);

    for (const std::string& name : {std::string(252, 'k') + ".bin", std::string("nul\0tail.bin", 12),
                                    std::string("odd\nname.bin"), std::string(".bin")}) {
        MetaStream s;
        EXPECT_FALSE(s.Open(dir.Path("") + String(name.data(), name.size()), MetaStream::eMode_Write)) << name;
    }
    EXPECT_EQ(dir.Listing(), longest);
}
