/*
 * Runs the file dialogs against a shell script that takes the picker's place, then compares the
 * arguments the script received and the answer built from its output and exit code. The fixture
 * puts the script's folder at the head of PATH. A test sets the reply through two small files
 * before a run and reads a third file, left by the script, afterwards. The last tests change PATH
 * itself, to cover a picker that cannot be found and the rules of the search.
 */
#include "platform/PlatformProgram.h"
#include "platform/ZenityFileDialogs.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A stand-in "zenity" first on the path: it writes its arguments, one per
// NUL-ended record, to a file and answers with a given output and exit code.
class ZenityTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // Unset and empty are different states, so a flag is kept beside the value. The value is
        // copied because a later setenv may replace the string getenv points to.
        mHadPath = path != nullptr;
        mSavedPath = path ? path : "";
        mFolder.MakeFolder("bin");
        WriteStandIn("bin/zenity");
        // The script's folder goes first so that it wins over an installed picker. The old entries
        // stay because the script itself needs to find cat.
        setenv("PATH", (Bin() + ":" + mSavedPath).c_str(), 1);
        // Both files the script reads must exist before a run; a test that sets no answer of its
        // own gets empty output and exit code 1.
        Answer("", 1);
    }
    void TearDown() override {
        if (mHadPath) setenv("PATH", mSavedPath.c_str(), 1);
        else unsetenv("PATH");
    }

    std::string Bin() const { return (mFolder.Path() / "bin").string(); }
    void WriteStandIn(const std::string& relative) {
        const std::string dir = mFolder.Path().string();
        // The folder's path is pasted between single quotes, so it must not hold a single quote
        // itself. A NUL ends each argument because it is the one byte an argument cannot contain;
        // spaces and newlines survive.
        const auto file = mFolder.Write(relative, "#!/bin/sh\n"
                                                  "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + dir + "/args'\n"
                                                  "cat '" + dir + "/output'\n"
                                                  "exit $(cat '" + dir + "/code')\n");
        chmod(file.c_str(), 0755);
    }
    void Answer(const std::string& output, int code) {
        mFolder.Write("output", output);
        mFolder.Write("code", std::to_string(code));
    }
    // The program name is put in by hand because "$@" leaves it out; with it the result compares
    // directly with a whole expected vector. The script overwrites its record on each run, so this
    // shows the latest run only.
    std::vector<std::string> Arguments() const {
        const std::string bytes = TempFolder::Read(mFolder.Path() / "args");
        std::vector<std::string> args{"zenity"};
        size_t start = 0;
        // "--a\0--b\0" is cut at 3 and at 7; the search from 8 then finds nothing and ends the
        // loop.
        for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(bytes.substr(start, end - start));
        return args;
    }

    TempFolder mFolder;
    bool mHadPath = false;
    std::string mSavedPath;
};

// A folder request gets no filter and no extension, which is why the folder cases below expect no
// --file-filter argument.
FileDialogRequest Request(FileDialogKind kind, std::string folder, std::string name) {
    FileDialogRequest r;
    r.kind = kind;
    r.folder = std::move(folder);
    r.name = std::move(name);
    if (kind != FileDialogKind::Folder) {
        r.filterName = "Scenes(*.scene)";
        r.filterPattern = "*.scene";
        r.defaultExtension = "scene";
    }
    return r;
}

// Backslashes turn into slashes in both folder and name. A name that starts with a slash replaces
// the folder instead of being joined to it, and an empty folder with an empty name gives no
// --filename at all.
TEST_F(ZenityTest, EachKindGetsItsArgumentVector) {
    FileDialogRequest folder = Request(FileDialogKind::Folder, "/games/foo\\data\\", "");
    folder.title = "Select a folder";
    struct Case {
        FileDialogRequest request;
        std::vector<std::string> expected;
    } cases[] = {
        {Request(FileDialogKind::Open, "/games/foo\\data\\", "*.scene"),
         {"zenity", "--file-selection", "--filename=/games/foo/data/*.scene",
          "--file-filter=Scenes(*.scene) | *.scene"}},
        {Request(FileDialogKind::OpenSeveral, "/games/foo\\data\\", "*.scene"),
         {"zenity", "--file-selection", "--multiple", "--separator=\n", "--filename=/games/foo/data/*.scene",
          "--file-filter=Scenes(*.scene) | *.scene"}},
        {Request(FileDialogKind::Save, "/games/foo\\data\\", "new.scene"),
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=/games/foo/data/new.scene",
          "--file-filter=Scenes(*.scene) | *.scene"}},
        {Request(FileDialogKind::Save, "/games/foo\\data\\", "/elsewhere\\full.scene"),
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=/elsewhere/full.scene",
          "--file-filter=Scenes(*.scene) | *.scene"}},
        {folder, {"zenity", "--file-selection", "--directory", "--title=Select a folder", "--filename=/games/foo/data/"}},
        {Request(FileDialogKind::Folder, "", ""), {"zenity", "--file-selection", "--directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FileDialogKindName(c.request.kind));
        EXPECT_EQ(ZenityFileDialogs::Arguments(c.request), c.expected);
        // The default answer from SetUp is still in place, so each kind ends as cancelled; the run
        // matters for the record it leaves behind.
        const FileDialogAnswer answer = ZenityFileDialogs::Instance().Run(c.request);
        EXPECT_EQ(answer.outcome, FileDialogAnswer::Outcome::Cancelled); // exit code 1
        EXPECT_EQ(Arguments(), c.expected);                              // as the program received them
    }
}

// A shell between the runner and the picker would split this name at the semicolon and expand the
// variable and the backquotes.
TEST_F(ZenityTest, NamesWithQuotesSpacesAndSemicolonsPassUnchanged) {
    const std::string odd = "it's \"odd\"; rm -rf $HOME `x` & b.scene";
    Answer("/home/u/" + odd + "\n", 0);
    const FileDialogAnswer answer = ZenityFileDialogs::Instance().Run(Request(FileDialogKind::Save, "/a b;c\\", odd));
    // Index 4 follows zenity, --file-selection, --save and --confirm-overwrite.
    EXPECT_EQ(Arguments()[4], "--filename=/a b;c/" + odd);
    ASSERT_EQ(answer.outcome, FileDialogAnswer::Outcome::Chosen);
    EXPECT_EQ(answer.paths, (std::vector<std::string>{"/home/u/" + odd}));
}

// A nonzero exit code wins over any output. Only a Save name without an extension gains one:
// "/d/new" becomes "/d/new.scene", while "/d/new.txt" and the empty last part of "/d.x/" stay. A
// lone newline gives OpenSeveral no path, hence Cancelled.
TEST_F(ZenityTest, OutputsAndExitCodesBecomeAnswers) {
    using O = FileDialogAnswer::Outcome;
    struct Case {
        FileDialogKind kind;
        std::string output;
        int code;
        O outcome;
        std::vector<std::string> paths;
    } cases[] = {
        {FileDialogKind::OpenSeveral, "/d/a.scene\n/d/b c.scene\n", 0, O::Chosen, {"/d/a.scene", "/d/b c.scene"}},
        {FileDialogKind::OpenSeveral, "/d/a.scene", 0, O::Chosen, {"/d/a.scene"}},
        {FileDialogKind::OpenSeveral, "\n", 0, O::Cancelled, {}},
        {FileDialogKind::Open, "/d/a.scene\n", 0, O::Chosen, {"/d/a.scene"}},
        {FileDialogKind::Save, "", 0, O::Chosen, {""}}, // an empty name: the caller refuses it
        {FileDialogKind::Save, "/d/new\n", 0, O::Chosen, {"/d/new.scene"}}, // the default extension
        {FileDialogKind::Save, "/d/new.txt\n", 0, O::Chosen, {"/d/new.txt"}},
        {FileDialogKind::Save, "/d.x/\n", 0, O::Chosen, {"/d.x/"}},
        {FileDialogKind::Open, "/d/new\n", 0, O::Chosen, {"/d/new"}},
        {FileDialogKind::Folder, "/d/sub\n", 0, O::Chosen, {"/d/sub"}},
        {FileDialogKind::Open, "/d/a.scene\n", 1, O::Cancelled, {}},
        {FileDialogKind::Open, "", 5, O::Cancelled, {}},   // timed out
        {FileDialogKind::Open, "", 255, O::Cancelled, {}}, // failed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + " / " + std::to_string(c.code));
        Answer(c.output, c.code);
        const FileDialogAnswer answer = ZenityFileDialogs::Instance().Run(Request(c.kind, "/d\\", ""));
        EXPECT_EQ(answer.outcome, c.outcome);
        EXPECT_EQ(answer.paths, c.paths);
    }
}

TEST_F(ZenityTest, WithoutThePickerTheDialogIsUnavailable) {
    // The only entry is a folder that does not exist, so an installed picker cannot answer
    // instead.
    setenv("PATH", (mFolder.Path() / "nothing-here").c_str(), 1);
    const FileDialogAnswer answer = ZenityFileDialogs::Instance().Run(Request(FileDialogKind::Open, "", ""));
    EXPECT_EQ(answer.outcome, FileDialogAnswer::Outcome::Unavailable);
    EXPECT_NE(answer.problem.find("zenity"), std::string::npos);
    EXPECT_TRUE(answer.paths.empty());
}

TEST_F(ZenityTest, OnlyAbsolutePathEntriesAreSearched) {
    // A picker in the working folder, reached only through relative entries.
    ASSERT_EQ(chdir(mFolder.Path().c_str()), 0);
    // The middle entry is empty, which by convention means the working folder; "bin" would reach
    // the script if relative entries counted.
    setenv("PATH", "bin::.", 1);
    EXPECT_EQ(FindProgramOnPath("zenity"), "");
    // The missing folder must not end the search, and the slash after the second entry must not be
    // doubled in the result.
    setenv("PATH", ("/nonexistent:" + Bin() + "/").c_str(), 1);
    EXPECT_EQ(FindProgramOnPath("zenity"), Bin() + "/zenity");
    EXPECT_EQ(FindProgramOnPath("../bin/zenity"), ""); // names, never paths
    // A folder of the name, or a file without execute permission, is no program.
    mFolder.MakeFolder("first/zenity");
    mFolder.Write("second/zenity", "#!/bin/sh\n");
    // Both unusable entries stand before the real one, so the search has to step over them.
    setenv("PATH", ((mFolder.Path() / "first").string() + ":" + (mFolder.Path() / "second").string() + ":" + Bin()).c_str(),
           1);
    EXPECT_EQ(FindProgramOnPath("zenity"), Bin() + "/zenity");
}

}  // namespace
