// The local-database switch, the quote escaping, the tool file and the
// "LuaSQL" functions, which check their arguments and do nothing else.
#include "language/LanguageFixture.h"

#include "language/SQLTextDatabase.h"
#include "resource/ToolPreferencesFile.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "support/ScriptFunctionTexts.h"

extern "C" {
#include <lua.h>
}

namespace {

// Pins down a SQL layer that answers as if no database were there: setters and script functions
// leave the project name, project ID and connection state at their defaults. The first fixture
// class calls the C++ side directly and covers the preference switch, the escaping and the tool
// file, written and then read back. The second adds a running script manager, so that the same
// layer can be driven from Lua and its complaints looked up among the fixture's reports.
class SQLTextDatabaseTest : public LanguageFixture {};

TEST_F(SQLTextDatabaseTest, TheSwitchIsOffWithoutPreferencesAndTheLinkNeverConnects) {
    {
        // The fill lasts for this block only and hands out an empty preferences handle, for which
        // the switch has to fall back to false.
        ScopedSeamFill<decltype(Seams::GetPrefs)> none{Seams::GetPrefs, [] { return Handle<PropertySet>(); }};
        EXPECT_FALSE(SQLUseOnlyLocalDatabase());
    }
    EXPECT_FALSE(SQLUseOnlyLocalDatabase());
    Of(sPrefs).SetKeyValue<bool>(String("SQL Use Only Local Database"), true, true);
    EXPECT_TRUE(SQLUseOnlyLocalDatabase());

    SQLTextDatabase::SetProjectName(String("game"));
    SQLTextDatabase::Reset();
    EXPECT_EQ(SQLTextDatabase::GetProjectName(), String());
    EXPECT_EQ(SQLTextDatabase::GetRecordId(), -1);
    // Needs an ID other than 0, or the 0 read back next would prove nothing about the setter.
    SQLTextDatabase::SetProjectID(4);
    EXPECT_EQ(SQLTextDatabase::GetProjectID(), 0);
    EXPECT_FALSE(SQLTextDatabase::IsConnected());
    EXPECT_FALSE(SQLTextDatabase::HasProjectAndLanguage());
    EXPECT_EQ(SQLTextDatabase::GetProjectNameAt(0), String());
}

// In the third case the 4093 x's and the quote are 4094 input bytes. The quote still comes out as
// a whole pair, which makes 4095 bytes, and the yy behind it is dropped. A pair is not split at
// the cut.
TEST_F(SQLTextDatabaseTest, EscapingDoublesQuotesAndCutsAt4094Bytes) {
    struct Case {
        std::string in;
        std::string out;
    } const cases[] = {
        {"a'b", "a''b"},
        {std::string(5000, 'x'), std::string(4094, 'x')},
        {std::string(4093, 'x') + "'yy", std::string(4093, 'x') + "''"},
        {std::string("a\0b", 3), "a"},
    };
    for (const Case& c : cases) {
        String out;
        // The size is passed along so that the NUL inside the fourth text gets as far as the
        // function. The comparison goes by size too and would show bytes left behind a NUL.
        EscapeSQLQuotes(String(c.in.data(), c.in.size()), out);
        EXPECT_EQ(std::string(out.c_str(), out.size()), c.out) << c.in.size();
    }
}

TEST_F(SQLTextDatabaseTest, TheToolFileHoldsTheSwitchOn) {
    mTemp.MakeFolder("Preferences");
    // Must come before the write, since the test then reads the file from under the temp folder.
    mFiles.SetSpecialDirectory(FileSysBase::kToolDataHome, mLocation.get());
    ASSERT_TRUE(WriteDefaultSQLToolFile());
    const std::string bytes = TempFolder::Read(mTemp.Path() / "Preferences" / "tool_sql.prop");
    PropertySet read;
    MetaStream in;
    ASSERT_TRUE(in.OpenMemory(bytes.data(), int(bytes.size()), String("tool_sql.prop")));
    PerformSerialize(&read, GetMetaClassDescription<PropertySet>(), in);
    ASSERT_FALSE(in.HasFailed());
    bool on = false;
    EXPECT_TRUE(read.GetKeyValue<bool>(String("SQL Use Only Local Database"), on, false));
    EXPECT_TRUE(on);
    EXPECT_EQ(read.mKeyMap.size(), 1u);
}

class SQLScriptTest : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        ScriptManager::Initialize();
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        LanguageFixture::TearDown();
    }
};

TEST_F(SQLScriptTest, TheFunctionsCheckTheirCountsAndReturnNothing) {
    const DCArray<String> errors = ScriptManager::DoString(
        String("a = select('#', SQLConnect()) b = select('#', SQLSetProjectName(12)) c = select('#', SQLSetLanguage('fr'))"
               " d = select('#', SQLDisconnect()) e = select('#', SQLUpdateRecordTextProj())"));
    EXPECT_EQ(errors.GetSize(), 0);
    // The number 12 went in as a project name without a report: the argument count is what gets
    // checked.
    EXPECT_FALSE(Reported("SQL"));
    // One argument too few, then one too many. Both reports are expected from one script, so the
    // first bad call must not end it.
    ScriptManager::DoString(String("SQLSetProjectName() SQLConnect(1)"));
    EXPECT_TRUE(Reported("SQLSetProjectName"));
    EXPECT_TRUE(Reported("SQLConnect"));
    // Still empty after the earlier call with 12, so the script function stores nothing.
    EXPECT_EQ(SQLTextDatabase::GetProjectName(), String());

    ExpectScriptFunctionTexts(LuaSQLFunctions, "LuaSQL", {
        {"SQLConnect", "nil SQLConnect()", ""},
        {"SQLDisconnect", "nil SQLDisconnect()", ""},
        {"SQLSetProjectName", "nil SQLSetProjectName(projectName)", "Sets the project name for use with the SQL database"},
        {"SQLSetLanguage", "nil SQLSetLanguage(languageName)", "Sets the language for use with the SQL database"},
        {"SQLUpdateRecordTextProj", "nil SQLUpdateRecordTextProj()",
         "temporary function to migrate db to new project-migrating friendly scheme"},
    });
}

}  // namespace
