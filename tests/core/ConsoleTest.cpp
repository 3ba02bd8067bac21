#include "core/Console.h"

#include "core/FunctionBase.h"
#include "core/GPool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { ConsoleBase::SetGlobal(&console); }
    void TearDown() override { ConsoleBase::SetGlobal(nullptr); }

    std::vector<TextBuffer::Line> Lines() const {
        std::vector<TextBuffer::Line> lines;
        const TextBuffer& b = console.GetLines();
        for (TextBuffer::Line l = b.GetFirstLine(); !l.IsNull() && !(l == b.GetCurrentLine()); l = b.GetNextLine(l))
            lines.push_back(l);
        return lines;
    }

    ConsoleBase console;
};
}  // namespace

TEST_F(ConsoleTest, ReportSetsLevelAndChannelAndKeepsNoText) {
    EXPECT_EQ(console.GetName(), "Unnamed console");
    EXPECT_EQ(console.GetLevel(), 0);
    EXPECT_EQ(console.GetChannel(), nullptr);
    ConsoleReport(1, "Cache", "evicted x.d3dtx\n");
    EXPECT_EQ(console.GetLevel(), 1);
    EXPECT_STREQ(console.GetChannel(), "Cache");
    ConsoleReportf(5, nullptr, "%d files", 3);
    EXPECT_EQ(console.GetLevel(), 5);
    EXPECT_EQ(console.GetChannel(), nullptr);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(console.GetLines().GetCurrentLine().GetLength(), 1);

    ConsoleBase::SetGlobal(nullptr);
    ConsoleReport(0, "Render", "no console yet");  // must not crash
}

TEST_F(ConsoleTest, PoolGrowthResetsLevelAndChannel) {
    struct Slot { unsigned char bytes[16]; };
    GPool<Slot, 1, 1> pool;
    console.SetLevel(0);
    console.SetChannel("FileSystem");
    pool.Alloc(false);
    EXPECT_EQ(console.GetLevel(), 0);
    pool.Alloc(false);  // grows
    EXPECT_EQ(console.GetLevel(), 2);
    EXPECT_EQ(console.GetChannel(), nullptr);
}

TEST_F(ConsoleTest, LinesAreTaggedWhenTheirLineFeedArrives) {
    static const char* const kRender = "Render";
    static const char* const kScript = "ScriptError";
    console.SetChannel(kRender);
    console.SetLevel(1);
    console.Printf("%d-%s", 7, "x");
    console.SetChannel(kScript);
    console.SetLevel(5);
    console.PutChar('\n');
    console.SetChannel(nullptr);
    console.SetLevel(0);
    console.Printf("second\n");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0].GetText(), "7-x");
    EXPECT_EQ(lines[0].GetChannel(), kScript);
    EXPECT_EQ(lines[0].GetLevel(), 5);
    EXPECT_EQ(lines[1].GetChannel(), nullptr);
    EXPECT_EQ(lines[1].GetLevel(), 0);

    console.Clear();
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(console.GetLines().GetFirstLine(), console.GetLines().GetCurrentLine());
}

TEST_F(ConsoleTest, StreamPassesCharactersOnSyncOrOverflow) {
    std::ostream os(&console.GetStreamBuf());
    const TextBuffer& b = console.GetLines();
    os << "abc";
    EXPECT_EQ(b.GetCurrentLine().GetLength(), 1);  // still in the put area
    os.flush();
    EXPECT_STREQ(b.GetCurrentLine().GetText(), "abc");
    os << "\n" << std::flush;
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_STREQ(Lines()[0].GetText(), "abc");

    os << std::string(ConsoleBase::kStreamBufferSize + 10, 'q');  // overflows once
    EXPECT_EQ(b.GetCurrentLine().GetLength(), ConsoleBase::kStreamBufferSize + 2);

    // The stream writes to the global console, whichever console owns it.
    ConsoleBase other;
    ConsoleBase::SetGlobal(&other);
    os << "\nto other" << std::flush;
    EXPECT_STREQ(other.GetLines().GetCurrentLine().GetText(), "to other");
}

TEST_F(ConsoleTest, RingKeepsTheNewestLinesInOrder) {
    for (int i = 0; i < 2000; ++i) console.Printf("line %04d\n", i);
    auto lines = Lines();
    ASSERT_GT(lines.size(), 400u);
    int bytes = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        bytes += TextBuffer::kHeaderSize + lines[k].GetLength();
        char expected[16];
        std::snprintf(expected, sizeof expected, "line %04d", int(2000 - lines.size() + k));
        ASSERT_STREQ(lines[k].GetText(), expected) << k;
    }
    EXPECT_LE(bytes, ConsoleBase::kLineBufferSize);
    EXPECT_GT(bytes, ConsoleBase::kLineBufferSize - 100);
}

TEST_F(ConsoleTest, OverlongLineIsCutNotLooped) {
    std::string big(20000, 'a');
    for (char c : big) console.PutChar(c);
    EXPECT_EQ(console.GetLines().GetCurrentLine().GetLength() - 1, ConsoleBase::kLineBufferSize - 20 - 1);
    console.Printf("\nnext\nlast\n");
    EXPECT_STREQ(Lines().back().GetText(), "last");
}

namespace {
struct Heard {
    std::vector<std::string> texts;
    std::vector<int> levels;
    void Line(const TextBuffer::Line& line) {
        texts.push_back(line.GetText());
        levels.push_back(line.GetLevel());
    }
};
std::vector<std::string> gFreeHeard;
void FreeListener(const TextBuffer::Line& line) { gFreeHeard.push_back(std::string("free:") + line.GetText()); }
}  // namespace

TEST_F(ConsoleTest, ListenersHearEachCompletedLineInOrder) {
    gFreeHeard.clear();
    Heard heard;
    auto* method = Method<Heard, TextBuffer::Line>::Create(&heard, &Heard::Line);
    console.AddListener(method);
    console.AddListener(Function<TextBuffer::Line>::Create(&FreeListener));
    EXPECT_EQ(method->GetArgumentDescription()->mpTypeName, std::string("struct TextBuffer::Line"));

    console.SetLevel(2);
    console.Printf("one\npart");
    EXPECT_EQ(heard.texts, std::vector<std::string>{"one"});
    EXPECT_EQ(heard.levels, std::vector<int>{2});
    EXPECT_EQ(gFreeHeard, std::vector<std::string>{"free:one"});

    console.RemoveListener(method);
    console.Printf(" two\n");
    EXPECT_EQ(heard.texts.size(), 1u);
    EXPECT_EQ(gFreeHeard.back(), "free:part two");
    method->Destroy(true);
}

// VQ_DEBUG_OUTPUT is unset in the tests: only the scripts' channels are shown, and
// only once the program has asked for them.
TEST_F(ConsoleTest, ShownScriptReportsReachStandardErrorAndNothingElseDoes) {
    struct Case {
        bool shown;
        const char* channel;
        bool echoed;
    };
    const Case cases[] = {
        {false, "ScriptError", false}, {false, "ScriptOutput", false}, {true, "ScriptError", true},
        {true, "ScriptOutput", true},  {true, "Cache", false},         {true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown ? "shown, " : "not shown, ") + (c.channel ? c.channel : "no channel"));
        SetScriptReportsShown(c.shown);
        testing::internal::CaptureStderr();
        ConsoleReport(0, c.channel, "x.lua:3: boom");
        ConsoleReportf(0, c.channel, "%s", "formatted");
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string head = std::string(c.channel ? c.channel : "Console") + ": ";
        EXPECT_EQ(err, c.echoed ? head + "x.lua:3: boom\n" + head + "formatted\n" : "");
    }
    SetScriptReportsShown(false);
}

// A name read from a script or a file may hold a NUL or a line end: a report about a file
// or a game's data stays one line, headed by its channel, and shows every byte of the name.
// Other channels keep their line ends (a script's print, an error's traceback).
TEST_F(ConsoleTest, FileAndDataReportsStayOneLineWhateverTheNameHolds) {
    struct Case {
        const char* channel;
        std::string text;
        const char* shown;
    };
    const Case cases[] = {
        {"MissingFile", std::string("\"a\0b.scene\" was not found", 25), "MissingFile: \"a\\x00b.scene\" was not found\n"},
        {"MissingFile", "\"a\nGameData: b\" was not found", "MissingFile: \"a\\x0aGameData: b\" was not found\n"},
        {"GameData", "line\r\nend\t.", "GameData: line\\x0d\\x0aend\\x09.\n"},
        {"ScriptOutput", "two\nlines", "ScriptOutput: two\nlines\n"},
    };
    SetScriptReportsShown(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        testing::internal::CaptureStderr();
        ConsoleReport(0, c.channel, String(std::string_view(c.text)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown);
    }
    // A script function's refusal quotes the name as given: one line on any channel, its
    // escapes the console's own (a path's backslashes still shown as slashes).
    testing::internal::CaptureStderr();
    static const char kRefusal[] = "f: \"a\\b\0c\nd\" holds a NUL byte";
    ConsoleReportLine(0, "ScriptError", String(std::string_view(kRefusal, sizeof kRefusal - 1)));
    ConsoleReport(0, "ScriptError", "x\ny");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ScriptError: f: \"a/b\\x00c\\x0ad\" holds a NUL byte\nScriptError: x\ny\n");
    SetScriptReportsShown(false);
}

// Every report on "ScriptError" counts, shown or not: a headless run that had any fails.
TEST_F(ConsoleTest, ScriptErrorReportsAreCountedWhetherShownOrNot) {
    const int before = GetScriptErrorReportCount();
    ConsoleReport(0, "ScriptError", "x.lua:1: boom");
    ConsoleReportf(0, "ScriptError", "%s", "not formatted when nobody reads it");
    ConsoleReport(0, "ScriptOutput", "a print");
    ConsoleReport(0, "MissingFile", "\"a\" was not found");
    EXPECT_EQ(GetScriptErrorReportCount(), before + 2);
}
