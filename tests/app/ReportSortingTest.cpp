// Which reports fail a headless run, played: every call of the table the page
// docs/program.md shows ("Which reports fail the run", support/ReportSortingTable.h)
// is made from a script file on the table's game, and its report's channel, place
// and text are checked, and whether the run fails; the page's table must be the
// table played.
#include "SortingGameFixture.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ModulePropertySets.h"
#include "scene/Scene.h"
#include "support/ReportSortingTable.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CallIndex {
    size_t row;
    size_t call;
};

std::vector<CallIndex> EveryCall() {
    std::vector<CallIndex> calls;
    for (size_t row = 0; row < std::size(kSortedRows); ++row)
        for (size_t call = 0; call < std::size(kSortedRows[row].calls) && kSortedRows[row].calls[call].script; ++call)
            calls.push_back({row, call});
    return calls;
}

class ReportSortingTest : public SortingGameFixture, public testing::WithParamInterface<CallIndex> {
protected:
    void SetUp() override {
        SortingGameFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSortingGame());
        ASSERT_NO_FATAL_FAILURE(WriteHall());
        std::filesystem::create_directory(mGame / "stuck.save");
        ASSERT_NO_FATAL_FAILURE(OpenPlay());
    }

    // No script function makes a scene that references others: a file of the game's data.
    void WriteHall() {
        Scene hall;
        hall.SetName(String("hall.scene"));
        hall.AddAgentInfoDefault(String("hall.scene"), Handle<PropertySet>(String("module_scene.prop")));
        for (const char* referenced : {"other.scene", "twin.scene"})
            hall.mReferencedScenes.Push(HandleLock<Scene>(Handle<Scene>(String(referenced))));
        MetaStream out;
        ASSERT_TRUE(out.Open(String((Home() + "hall.scene").c_str()), MetaStream::eMode_Write));
        PerformSerialize(&hall, GetMetaClassDescription<Scene>(), out);
        ASSERT_TRUE(out.Close());
    }

};

TEST_P(ReportSortingTest, TheCallIsSaidAndFailsTheRunAsTheTableSays) {
    const SortedRow& row = kSortedRows[GetParam().row];
    const SortedCall& call = row.calls[GetParam().call];
    SCOPED_TRACE(std::string(row.situation) + "\n" + call.script);
    std::ofstream(Native("calls.lua"), std::ios::binary) << call.script << "\n";
    Reports().clear();
    const int errorsBefore = GetScriptErrorReportCount();
    ScriptManager::SetPendingScript(String("calls.lua"), false);
    Frames(kSortedCallFrames);

    const std::string errors = On("ScriptError");
    EXPECT_EQ(GetScriptErrorReportCount() > errorsBefore, call.failsRun) << errors;
    if (!call.failsRun) EXPECT_EQ(errors, "");
    const std::string channel = call.channel;
    if (channel.empty()) {
        EXPECT_EQ(On("ScriptWarning"), "");
        return;
    }
    const std::string place = "calls.lua:" + std::to_string(call.line) + ": ";
    const Report* said = nullptr;
    for (const Report& report : Reports())
        if (report.channel == channel && report.text.find(call.says) != std::string::npos) said = &report;
    ASSERT_NE(said, nullptr) << "nothing on " << channel << " says: " << call.says << "\n" << On(call.channel);
    EXPECT_EQ(said->text.rfind(place, 0), 0u) << said->text;
}

INSTANTIATE_TEST_SUITE_P(Rows, ReportSortingTest, testing::ValuesIn(EveryCall()),
                         [](const testing::TestParamInfo<CallIndex>& info) {
                             return "Row" + std::to_string(info.param.row) + "Call" + std::to_string(info.param.call);
                         });

// The page's table, line by line, as the rows make it.
std::vector<std::string> TableOfRows() {
    std::vector<std::string> lines = {"| Function or situation | What is said | Channel | Fails the run |",
                                      "|---|---|---|---|"};
    for (const SortedRow& row : kSortedRows)
        lines.push_back(std::string("| ") + row.situation + " | " + row.said + " | " + row.channel + " | " + row.fails +
                        " |");
    return lines;
}

// The table under the heading "Which reports fail the run": its lines from the first
// that starts with '|' to the last of them.
std::vector<std::string> TableOfPage(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    bool underHeading = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0) {
            if (!lines.empty()) break;
            underHeading = line == "#### Which reports fail the run";
        } else if (underHeading && line.rfind("|", 0) == 0) {
            lines.push_back(line);
        } else if (!lines.empty()) {
            break;
        }
    }
    return lines;
}

// A row's own columns say what its calls show: each call's report is on a channel the
// column "Channel" names ("none" for a call that says nothing), and the run fails for
// each call exactly where "Fails the run" says yes. So the page, the rows and what the
// engine does can only agree.
TEST(ReportSortingPageTest, EachRowsColumnsSayWhatItsCallsShow) {
    for (const SortedRow& row : kSortedRows) {
        SCOPED_TRACE(row.situation);
        const std::string channels = row.channel;
        const bool rowFails = std::string(row.fails).rfind("yes", 0) == 0;
        EXPECT_TRUE(rowFails || std::string(row.fails) == "no") << "\"Fails the run\" is yes... or no: " << row.fails;
        size_t count = 0;
        for (const SortedCall& call : row.calls) {
            if (!call.script) break;
            ++count;
            SCOPED_TRACE(call.script);
            const std::string channel = call.channel;
            if (channel.empty())
                EXPECT_EQ(channels, "none");
            else
                EXPECT_NE(channels.find("`" + channel + "`"), std::string::npos) << channels;
            EXPECT_EQ(call.failsRun, rowFails) << row.fails;
        }
        EXPECT_GT(count, 0u) << "a row with no call";
    }
}

TEST(ReportSortingPageTest, TheProgramPagesTableIsTheTablePlayed) {
    const char* source = std::getenv("ENGINE_TEST_SOURCE");
    ASSERT_NE(source, nullptr) << "ENGINE_TEST_SOURCE names the source tree";
    const std::vector<std::string> page = TableOfPage(std::string(source) + "/docs/program.md");
    const std::vector<std::string> rows = TableOfRows();
    std::string made;
    for (const std::string& line : rows) made += line + "\n";
    ASSERT_FALSE(page.empty()) << "docs/program.md has no table under \"Which reports fail the run\"";
    for (size_t i = 0; i < std::max(page.size(), rows.size()); ++i) {
        const std::string onPage = i < page.size() ? page[i] : "(no line)";
        const std::string played = i < rows.size() ? rows[i] : "(no line)";
        EXPECT_EQ(onPage, played) << "line " << i + 1 << " of the table; the table the rows make:\n" << made;
        if (onPage != played) break;
    }
}

}  // namespace
