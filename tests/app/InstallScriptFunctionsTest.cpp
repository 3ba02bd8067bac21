#include "app/InstallInfo.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "script/ScriptCategories.h"
#include "support/TempFolder.h"

#include "script/ScriptFixture.h"

#include <string>
#include <vector>

namespace {

// The fixture project's install file: CR LF and LF lines, names in other
// letter cases, comments, and values at the edge of the reader's buffer.
std::string InstallFixture() {
    std::string text;
    text += "; written by the installer\r\n";
    text += "Language=outside any key\r\n";
    text += "[Software\\Velquist Games\\Foo]\r\n";
    text += "Install Location=C:\\Games\\Foo\\bin\r\n";
    text += "  language\t=english  \r\n";
    text += "Manual=\r\n";
    text += "Readme=" + std::string(1022, 'r') + "\r\n";
    text += "Uninstaller=" + std::string(1023, 'u') + "\n";
    text += "[software\\velquist games\\UNIX]\n";
    text += "INSTALL LOCATION=/opt/foo/\n";
    text += "Language=fr=FR\n";
    text += std::string("Manual=man") + '\0' + "ual.pdf\n";
    text += "[Software\\Velquist Games\\Bare]\n";
    text += "Install Location=foo\n";
    text += "# a comment=not a value\n";
    text += "[Software\\Velquist Games\\42]\n";
    text += "Readme=readme42.txt";  // no line end at the end of the file
    return text;
}

class InstallScriptTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        mFolder.Write("project/install.ini", InstallFixture());
        // Decoys where a name turned into a path would lead.
        mFolder.Write("install.ini", "[Software\\Velquist Games\\..\\x]]\nLanguage=decoy\n");
        mFolder.Write("project/Software/Velquist Games/x]", "Language=decoy\n");
        mProject = new DirectoryWin32(String((mFolder.Path() / "project").string().c_str()) + "\\", false);
        mFiles.AddRoot(mProject, true);
        mFiles.SetSpecialDirectory(FileSysBase::kProjectFolder, mProject);
    }
    void TearDown() override {
        mFiles.RemoveRoot(mProject);
        delete mProject;
        ScriptFixture::TearDown();
    }

    // The single result of `call` as text ("<nil>" for nil); fails unless there is exactly one.
    std::string Call(const std::string& call) {
        EXPECT_EQ(Run("n = select('#', " + call + ") r = " + call), "") << call;
        EXPECT_EQ(Number("n"), 1) << call;
        return Text("r");
    }

    TempFolder mFolder;
    FileSysBase mFiles;
    DirectoryWin32* mProject = nullptr;
};

TEST_F(InstallScriptTest, ValuesComeFromTheExecutablesKey) {
    struct Case {
        const char* call;
        std::string expected;
    } cases[] = {
        {"InstallGetPath('Foo')", "C:\\Games\\Foo\\"},          // the last component dropped
        {"InstallGetPath('unix')", "/opt/foo/"},                // ends in a separator: whole
        {"InstallGetPath('Bare')", "<nil>"},                    // no separator at all
        {"InstallGetLanguage('FOO')", "english  "},             // names in any case, value as written
        {"InstallGetLanguage('Unix')", "fr=FR"},                // the first '=' splits
        {"InstallGetReadme('Foo')", std::string(1022, 'r')},    // 1023 bytes with the terminator
        {"InstallGetUninstaller('Foo')", "<nil>"},              // 1024: too long for the buffer
        {"InstallGetManual('Foo')", "<nil>"},                   // empty
        {"InstallGetManual('unix')", "man"},                    // up to the first NUL
        {"InstallGetReadme(42)", "readme42.txt"},               // a number names by its text
        {"InstallGetLanguage('Nobody')", "<nil>"},              // no such key
        {"InstallGetLanguage('Bare')", "<nil>"},                // no such value
        {"InstallGetLanguage({})", "<nil>"},                    // not a name: the empty one
        {"InstallGetLanguage('..\\\\x]')", "<nil>"},
        {"InstallGetLanguage('../install')", "<nil>"},
        {"InstallGetLanguage('Foo]\\n[Software\\\\Velquist Games\\\\Foo')", "<nil>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.call), c.expected) << c.call;
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(InstallScriptTest, WithoutTheFileOrProjectFolderEveryValueIsNil) {
    std::filesystem::remove(mFolder.Path() / "project/install.ini");
    EXPECT_EQ(Call("InstallGetPath('Foo')"), "<nil>");
    mFolder.Write("project/INSTALL.INI", "[Software\\Velquist Games\\Foo]\nManual=m.pdf\n");
    EXPECT_EQ(Call("InstallGetManual('Foo')"), "m.pdf"); // the file name's case does not matter
    mFiles.SetSpecialDirectory(FileSysBase::kProjectFolder, nullptr);
    EXPECT_EQ(Call("InstallGetManual('Foo')"), "<nil>");
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(InstallScriptTest, AWrongArgumentCountIsReportedAndGivesNoResults) {
    struct Case {
        const char* call;
        const char* name;
    } cases[] = {{"InstallGetManual()", "InstallGetManual"}, {"InstallGetPath('Foo', 'Foo')", "InstallGetPath"}};
    for (const Case& c : cases) {
        Reports().clear();
        EXPECT_EQ(Run(std::string("n = select('#', ") + c.call + ")"), "");
        EXPECT_EQ(Number("n"), 0) << c.call;
        auto errors = On("ScriptError");
        ASSERT_EQ(errors.size(), 1u) << c.call;
        EXPECT_NE(errors[0].text.find(c.name), std::string::npos) << errors[0].text;
    }
}

TEST(InstallCategoryTest, FiveRecordsInTheirOrderWithTheirTexts) {
    std::vector<std::string> names, prototypes, helps;
    for (LuaFunctionRegObject* r = LuaInstallFunctions.mpHead; r; r = LuaFunctionList::Next(r)) {
        names.push_back(r->mName);
        prototypes.push_back(r->mPrototype);
        helps.push_back(r->mHelp);
        EXPECT_STREQ(r->mCategory, "LuaInstall");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"InstallGetPath", "InstallGetLanguage", "InstallGetManual",
                                               "InstallGetReadme", "InstallGetUninstaller"}));
    EXPECT_EQ(prototypes[0], "string InstallGetPath(exeName)");
    EXPECT_EQ(prototypes[4], "string InstallGetUninstaller(exeName)");
    EXPECT_EQ(helps[1], "Get the language the application was installed with");
    EXPECT_EQ(helps[4], "Get the uninstaller filename");
}

TEST(InstallInfoTest, FindValueReadsLinesAsWritten) {
    struct Case {
        std::string text;
        bool found;
        std::string value;
    } cases[] = {
        {"[K]\nName=v\n", true, "v"},
        {"[k]\r\nname=v \r\n", true, "v "},             // CR LF removed, blanks kept
        {" [K] \n\tName\t=\tv", true, "\tv"},           // blanks around names ignored
        {"[K]\nName\n[K]\nName=second key\n", true, "second key"},
        {"[L]\nName=v\n", false, ""},
        {"Name=v\n[K]\n", false, ""},                   // before any section
        {"[K]\n;Name=v\n#Name=v\n", false, ""},         // comments
        {"[K\nName=v\n", false, ""},                    // not a section line: no key entered
        {"[K]\nName=v\r\r\n", true, "v\r"},             // only one CR belongs to the line end
        {"[]\nName=v\n", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(InstallInfo::FindValue(c.text, "K", "Name", value), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    std::string value;
    EXPECT_TRUE(InstallInfo::FindValue("[]\nName=v\n", "", "name", value));
}

}  // namespace
