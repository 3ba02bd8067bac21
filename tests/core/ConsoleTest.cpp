/*
 * Drives a console through its whole path: characters gather in a current line, a line feed
 * completes and tags it, listeners are told, and a ring of limited size keeps the newest lines.
 * The fixture makes its console the global one, because the report functions and the stream write
 * to whichever console is global. Reports are then followed on their other ways out: standard
 * error, the watcher and the count of script errors. Those are shared by the whole process, so
 * tests that switch them put them back.
 */
#include "core/Console.h"

#include "core/FunctionBase.h"
#include "core/GPool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {
// Each test gets a console of its own, installed before the body runs and taken out of the global
// slot before the fixture destroys it.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { ConsoleBase::SetGlobal(&console); }
    void TearDown() override { ConsoleBase::SetGlobal(nullptr); }

    // Collects the completed lines, oldest first. The walk stops at the current line, which is
    // still being written and would otherwise count as a finished one.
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
    // The length includes the closing zero, so an empty line measures 1.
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
    // The first allocation left the console as it was. This one finds the pool full, and growing
    // it leaves level 2 and no channel behind, so a caller has to set both again before printing.
    pool.Alloc(false);  // grows
    EXPECT_EQ(console.GetLevel(), 2);
    EXPECT_EQ(console.GetChannel(), nullptr);
}

TEST_F(ConsoleTest, LinesAreTaggedWhenTheirLineFeedArrives) {
    // Lines keep the channel as a pointer and the checks below compare addresses. Named constants
    // make sure the same address is used throughout, since two equal literals need not share one.
    static const char* const kRender = "Render";
    static const char* const kScript = "ScriptError";
    console.SetChannel(kRender);
    console.SetLevel(1);
    console.Printf("%d-%s", 7, "x");
    console.SetChannel(kScript);
    console.SetLevel(5);
    // The text "7-x" was printed under kRender at level 1, but the tag is taken here, so the line
    // carries kScript and level 5.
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
    // With the first line also the current one, a walk over the completed lines ends before its
    // first step.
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
    // The full put area and the character that no longer fitted are passed on together:
    // kStreamBufferSize + 1 characters and the closing zero. The other 9 stay behind in the put
    // area.
    EXPECT_EQ(b.GetCurrentLine().GetLength(), ConsoleBase::kStreamBufferSize + 2);

    // The stream writes to the global console, whichever console owns it.
    ConsoleBase other;
    ConsoleBase::SetGlobal(&other);
    // The 9 characters still waiting go to the other console too. The line feed ends their line
    // there, which leaves just "to other" in the current one.
    os << "\nto other" << std::flush;
    EXPECT_STREQ(other.GetLines().GetCurrentLine().GetText(), "to other");
}

TEST_F(ConsoleTest, RingKeepsTheNewestLinesInOrder) {
    for (int i = 0; i < 2000; ++i) console.Printf("line %04d\n", i);
    auto lines = Lines();
    // Enough lines must survive for the order check to mean something; an empty list would pass
    // the loop below.
    ASSERT_GT(lines.size(), 400u);
    int bytes = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        bytes += TextBuffer::kHeaderSize + lines[k].GetLength();
        char expected[16];
        std::snprintf(expected, sizeof expected, "line %04d", int(2000 - lines.size() + k));
        ASSERT_STREQ(lines[k].GetText(), expected) << k;
    }
    EXPECT_LE(bytes, ConsoleBase::kLineBufferSize);
    // Lines are dropped only as room is needed: headers and texts together fill the buffer to
    // within less than 100 bytes.
    EXPECT_GT(bytes, ConsoleBase::kLineBufferSize - 100);
}

TEST_F(ConsoleTest, OverlongLineIsCutNotLooped) {
    std::string big(20000, 'a');
    for (char c : big) console.PutChar(c);
    // One line cannot push itself out of the ring, so characters past the limit are dropped.
    // Taking 1 from the length leaves out the closing zero.
    EXPECT_EQ(console.GetLines().GetCurrentLine().GetLength() - 1, ConsoleBase::kLineBufferSize - 20 - 1);
    // The line feed still completes the cut line, and the lines after it are stored as usual.
    console.Printf("\nnext\nlast\n");
    EXPECT_STREQ(Lines().back().GetText(), "last");
}

namespace {
// Copies text and level during the call, so the record does not depend on how long the ring keeps
// the line.
struct Heard {
    std::vector<std::string> texts;
    std::vector<int> levels;
    void Line(const TextBuffer::Line& line) {
        texts.push_back(line.GetText());
        levels.push_back(line.GetLevel());
    }
};
// A free function has no object to record into, hence a global, which the test clears before use.
std::vector<std::string> gFreeHeard;
void FreeListener(const TextBuffer::Line& line) { gFreeHeard.push_back(std::string("free:") + line.GetText()); }
}  // namespace

TEST_F(ConsoleTest, ListenersHearEachCompletedLineInOrder) {
    gFreeHeard.clear();
    Heard heard;
    // The pointer is kept because removing a listener needs the same callback object again.
    auto* method = Method<Heard, TextBuffer::Line>::Create(&heard, &Heard::Line);
    console.AddListener(method);
    console.AddListener(Function<TextBuffer::Line>::Create(&FreeListener));
    EXPECT_EQ(method->GetArgumentDescription()->mpTypeName, std::string("struct TextBuffer::Line"));

    console.SetLevel(2);
    console.Printf("one\npart");
    // "part" has no line feed yet, so nobody has heard it; it is heard later, joined with the next
    // print, as "part two".
    EXPECT_EQ(heard.texts, std::vector<std::string>{"one"});
    EXPECT_EQ(heard.levels, std::vector<int>{2});
    EXPECT_EQ(gFreeHeard, std::vector<std::string>{"free:one"});

    // Removing only unhooks the callback. It still belongs to the test, which destroys it at the
    // end.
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
        // Both report forms take the same route, and the echo adds the channel heading and a line
        // feed that the texts do not have.
        EXPECT_EQ(err, c.echoed ? head + "x.lua:3: boom\n" + head + "formatted\n" : "");
    }
    // The switch outlives the fixture, so it is turned off again for the tests that follow.
    SetScriptReportsShown(false);
}

// VQ_DEBUG_OUTPUT, read once a process (so each value in a child of its own): "1" shows
// every channel but the cache's detail, which would bury the rest under a line for each
// resource loaded; "all" (any letter case) shows that too; empty shows the scripts'
// channels of a headless run; "0" nothing.
TEST_F(ConsoleTest, DebugOutputShowsTheCachesDetailOnlyWhenAllIsAskedFor) {
    // The threadsafe style runs the test program anew for each child, so the setting has not been
    // read before the child changes it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto shown = [](const char* setting) {
        // Has to come before the first report of the process, after which a change of the variable
        // has no effect.
        setenv("VQ_DEBUG_OUTPUT", setting, 1);
        // Asked for in every child, so that with "0" it is the setting alone that silences the
        // scripts.
        SetScriptReportsShown(true);
        std::string said = "shown:";
        for (const char* channel : {"ScriptError", "FileSystem", "GameData", "Cache"}) {
            // Capturing swallows the echo itself. The child therefore notes which channels
            // produced any and prints one summary line afterwards for the parent to match.
            testing::internal::CaptureStderr();
            ConsoleReport(5, channel, "x.d3dtx");
            if (!testing::internal::GetCapturedStderr().empty()) said += std::string(" ") + channel;
        }
        // The closing semicolon marks the end of the list. The parent searches for its pattern
        // anywhere in the output, so without it the expected text for "1" would also match a list
        // that goes on with Cache.
        std::fprintf(stderr, "%s;\n", said.c_str());
        std::fflush(stderr);
        std::_Exit(0);
    };
    const struct {
        const char* setting;
        const char* said;
    } cases[] = {
        {"1", "shown: ScriptError FileSystem GameData;"},
        {"yes", "shown: ScriptError FileSystem GameData;"},
        {"all", "shown: ScriptError FileSystem GameData Cache;"},
        {"ALL", "shown: ScriptError FileSystem GameData Cache;"},
        {"", "shown: ScriptError GameData;"},
        {"0", "shown:;"},
    };
    for (const auto& c : cases) EXPECT_EXIT(shown(c.setting), testing::ExitedWithCode(0), c.said) << c.setting;
}

// Whatever its channel and its text, a report is one line headed by its channel: every
// byte reaches the watcher (to the text's length) and the echo shows each control byte
// escaped, so the next report starts a line of its own. A '\' is turned into '/' only in
// the engine's reports (its paths), not in a script's own text.
TEST_F(ConsoleTest, EveryReportIsOneLineWithEveryByteShown) {
    // All 32 control bytes, the zero byte first, so a text cut at its first zero would come out
    // empty.
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls.push_back(char(c));
    std::string controlsShown;
    for (int c = 0; c < 0x20; ++c) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        controlsShown += hex;
    }
    const std::string longText(200000, 'w');
    struct Case {
        std::string text;
        std::string shown;
        bool scriptText;
    };
    // The first entry gives its length because a plain literal would end at the zero byte. The
    // byte E9 alone is not valid UTF-8, so it is read as Windows-1252 and echoed as the two bytes
    // C3 A9, while text that is already UTF-8 passes unchanged.
    const Case cases[] = {
        {std::string("x\0y", 3), "x\\x00y", false},
        {"a\nScriptError: b", "a\\x0aScriptError: b", true},
        {"line\r\nend\t.", "line\\x0d\\x0aend\\x09.", false},
        {"del\x7f", "del\\x7f", true},
        {"caf\xe9 \x93x\x94", "caf\xc3\xa9 \xe2\x80\x9cx\xe2\x80\x9d", false},  // Windows-1252
        {"caf\xc3\xa9", "caf\xc3\xa9", true},                                      // UTF-8 already
        {"\x81\x9d", "\\x81\\x9d", false},                                         // no character
        {controls, controlsShown, true},
        {longText, longText, true},
        {"Pack\\Localized\\1.vox", "Pack/Localized/1.vox", false},
        {"C:\\games\\mk8", "C:\\games\\mk8", true},
        {"\"a\\b\" holds a NUL", "\"a/b\" holds a NUL", false},
    };
    // Static, because the watcher is a plain function pointer and its lambda can capture nothing.
    static std::vector<std::string> heard;
    // Text is stored with its size, which keeps bytes after a zero. The previous watcher is
    // returned and put back at the end.
    const ConsoleReportWatcher old = SetConsoleReportWatcher(
        [](int, const char*, const String& text) { heard.emplace_back(text.c_str(), text.size()); });
    SetScriptReportsShown(true);
    for (const char* channel : {"ScriptError", "ScriptOutput", "MissingFile", "GameData"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(channel) + ": " + c.shown.substr(0, 40));
            heard.clear();
            testing::internal::CaptureStderr();
            // The function called decides whether '\' is turned, not the channel: each case runs
            // on all four channels with the same result.
            if (c.scriptText)
                ConsoleReportScriptText(0, channel, String(std::string_view(c.text)));
            else
                ConsoleReport(0, channel, String(std::string_view(c.text)));
            ConsoleReport(0, channel, "next");
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      std::string(channel) + ": " + c.shown + "\n" + channel + ": next\n");
            ASSERT_EQ(heard.size(), 2u);
            // The watcher gets the text as it was reported; escaping, conversion to UTF-8 and the
            // turned slashes belong to the echo.
            EXPECT_EQ(heard[0], c.text);
        }
    }
    // A formatted report is whole too, however long what it quotes.
    heard.clear();
    testing::internal::CaptureStderr();
    ConsoleReportf(0, "GameData", "\"%s\" is long", longText.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GameData: \"" + longText + "\" is long\n");
    ASSERT_EQ(heard.size(), 1u);
    // The 10 extra characters are the two quotes and the 8 of " is long".
    EXPECT_EQ(heard[0].size(), longText.size() + 10);
    SetScriptReportsShown(false);
    SetConsoleReportWatcher(old);
}

// Every report on "ScriptError" counts, shown or not: a headless run that had any fails.
TEST_F(ConsoleTest, ScriptErrorReportsAreCountedWhetherShownOrNot) {
    // The count runs on through the whole process, so only the difference is checked.
    const int before = GetScriptErrorReportCount();
    ConsoleReport(0, "ScriptError", "x.lua:1: boom");
    ConsoleReportf(0, "ScriptError", "%s", "not formatted when nobody reads it");
    ConsoleReport(0, "ScriptOutput", "a print");
    ConsoleReport(0, "MissingFile", "\"a\" was not found");
    // Both the plain and the formatted report count; the other two channels do not.
    EXPECT_EQ(GetScriptErrorReportCount(), before + 2);
}
