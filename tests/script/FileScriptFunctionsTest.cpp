// The "LuaFile" and "LuaString" script functions over a mounted game folder,
// and the registration records of the three categories of resource, file and
// string functions.
#include <cstring>
#include <string>
#include <vector>

#include "ScriptFilesFixture.h"
#include "script/ScriptCategories.h"

namespace {

// The number of arguments a prototype names: "nil F(a,b)" takes two.
int ArgumentCount(const char* prototype) {
    std::string text(prototype);
    std::string inside = text.substr(text.find('(') + 1, text.rfind(')') - text.find('(') - 1);
    if (inside.empty()) return 0;
    int count = 1;
    for (char c : inside) count += c == ',';
    return count;
}

class FileScriptTest : public ScriptFilesFixture {
protected:
    void SetUp() override {
        ScriptFilesFixture::SetUp();
        Write("a.prop", "a");
        Write("b.prop", "b");
        Write("readme.txt", "text");
        Write("Sub/c.prop", "c");
        Mount();
    }
};

TEST_F(FileScriptTest, CategoriesHoldTheirFunctionsInOrder) {
    struct Expected {
        LuaFunctionList& list;
        const char* category;
        std::vector<const char*> names;
    };
    const Expected categories[] = {
        {LuaResourceFunctions, "LuaResource",
         {"ResourceGetGameDataHome", "ResourceGetToolDataHome", "Create", "Load", "UnloadAll", "Unload",
          "ResourceSetNonPurgable", "Revert", "Save", "SavePrefs", "ResourceSetLoadingCall", "ResourceDelete",
          "ResourceGetName", "ResourceSaveManifest", "ResourceLoadManifest", "ResourcePurge",
          "ResourcePurgeUnreferencedObjects", "ResourcePurgeToCeiling"}},
        {LuaFileFunctions, "LuaFile",
         {"FileCompleteName", "FileFindFirst", "FileFindNext", "FileExists", "FileDelete", "FileGetHomeDirectory",
          "FileGetUserDirectory", "FileGetWorkingDirectory", "FileGetFileName", "FileStripExtention", "FileCopy"}},
        {LuaStringFunctions, "LuaString", {"StringPath", "StringFilename"}},
    };
    for (const Expected& category : categories) {
        ASSERT_EQ(category.list.mCount, int(category.names.size()));
        int i = 0;
        for (LuaFunctionRegObject* r = category.list.mpHead; r; r = LuaFunctionList::Next(r), ++i) {
            EXPECT_STREQ(r->mName, category.names[size_t(i)]);
            EXPECT_STREQ(r->mCategory, category.category);
            EXPECT_NE(std::strstr(r->mPrototype, r->mName), nullptr) << r->mPrototype;
            lua_getglobal(L, r->mName);
            EXPECT_TRUE(lua_iscfunction(L, -1)) << r->mName;
            lua_pop(L, 1);
        }
    }
}

TEST_F(FileScriptTest, EveryFunctionButRevertRefusesAnArgumentTooMany) {
    for (LuaFunctionList* list : {&LuaResourceFunctions, &LuaFileFunctions, &LuaStringFunctions}) {
        for (LuaFunctionRegObject* r = list->mpHead; r; r = LuaFunctionList::Next(r)) {
            if (std::strcmp(r->mName, "Revert") == 0) continue;
            Reports().clear();
            const int count = ArgumentCount(r->mPrototype) + 1;
            std::string call = std::string("n = select('#', ") + r->mName + "(";
            for (int i = 0; i < count; ++i) call += i ? ",'a.prop'" : "'a.prop'";
            Ok(call + "))");
            EXPECT_EQ(Number("n"), 0) << r->mName;
            ASSERT_EQ(CountOn("ScriptError"), 1u) << r->mName;
            EXPECT_NE(On("ScriptError")[0].text.find(r->mName), std::string::npos);
        }
    }
    // Nothing was done: the files are all there.
    for (const char* name : {"a.prop", "b.prop", "readme.txt"}) EXPECT_TRUE(std::filesystem::exists(Native(name)));
}

TEST_F(FileScriptTest, PathPartsOfOneTableOfInputs) {
    struct Case {
        const char* input;
        const char* path;
        const char* fileName;
        const char* stripped;
    };
    const Case cases[] = {
        {"a\\b/c", "a\\", "b/c", "a\\b/c"},       // the last '\\' wins over a later '/'
        {"a/b", "a/", "b", "a/b"},                // only '/' separators
        {"f", "", "f", "f"},                      // a bare name
        {"d\\", "d\\", "", "d\\"},                // ending with a separator
        {"x.dir\\file", "x.dir\\", "file", "x"},  // the folder's '.' counts
        {"a.b\\c.prop", "a.b\\", "c.prop", "a.b\\c"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SetGlobalText("input", c.input);
        Ok("p, f, g, s = StringPath(input), StringFilename(input), FileGetFileName(input), FileStripExtention(input)");
        EXPECT_EQ(Text("p"), c.path) << c.input;
        EXPECT_EQ(Text("f"), c.fileName) << c.input;
        EXPECT_EQ(Text("g"), c.fileName) << c.input;
        EXPECT_EQ(Text("s"), c.stripped) << c.input;
    }
    // A number is its text; anything else the empty text.
    Ok("n, t = StringFilename(12.5), StringPath({})");
    EXPECT_EQ(Text("n"), "12.5");
    EXPECT_EQ(Text("t"), "");
}

TEST_F(FileScriptTest, FindFirstEnumeratesOneMountedFolderAndLookupsEndIt) {
    Ok("first = FileFindFirst('*.prop', home); wd = FileGetWorkingDirectory(); second = FileFindNext('*.prop');"
       "third = FileFindNext('*.prop'); fourth = FileFindNext('*.prop')");
    EXPECT_EQ(Text("first"), Home() + "a.prop");
    EXPECT_EQ(Text("wd"), Home());
    EXPECT_EQ(Text("second"), Home() + "b.prop");
    EXPECT_EQ(Type("third"), LUA_TNIL);  // sub-folders are not searched
    EXPECT_EQ(Type("fourth"), LUA_TNIL);

    // A name no location holds probes the folder and so ends its enumeration.
    Ok("first = FileFindFirst('*.prop', home); gone = FileExists('missing.prop'); second = FileFindNext('*.prop')");
    EXPECT_EQ(Text("first"), Home() + "a.prop");
    EXPECT_FALSE(Bool("gone"));
    EXPECT_EQ(Type("second"), LUA_TNIL);

    // A mounted sub-folder, in another letter case, becomes current.
    std::string upper = Home() + "SUB\\";
    SetGlobalText("upper", upper);
    Ok("first = FileFindFirst('*.PROP', upper); wd = FileGetWorkingDirectory()");
    EXPECT_EQ(Text("first"), Home() + "Sub\\c.prop");
    EXPECT_EQ(Text("wd"), Home() + "Sub\\");

    // A path that names no mounted folder enumerates the game data home, silently.
    Reports().clear();
    Ok("first = FileFindFirst('*.txt', 'nowhere\\\\'); none = FileFindFirst('*.none', home)");
    EXPECT_EQ(Text("first"), Home() + "readme.txt");
    EXPECT_EQ(Type("none"), LUA_TNIL);
    EXPECT_EQ(CountOn("ScriptError"), 0u);
}

TEST_F(FileScriptTest, NamesAreCompletedTestedCopiedAndDeletedThroughTheLocations) {
    Ok("c = FileCompleteName('c.prop'); kept = FileCompleteName('x\\\\y.prop'); missing = FileCompleteName('no.txt');"
       "empty = FileCompleteName(nil); exists = FileExists('A.PROP'); nope = FileExists('nope.prop')");
    EXPECT_EQ(Text("c"), Home() + "Sub\\c.prop");
    EXPECT_EQ(Text("kept"), "x\\y.prop");
    EXPECT_EQ(Text("missing"), "no.txt");
    EXPECT_EQ(Text("empty"), "");
    EXPECT_TRUE(Bool("exists"));
    EXPECT_FALSE(Bool("nope"));

    Ok("copied = select('#', FileCopy('readme.txt', 'copy.txt'))");
    EXPECT_EQ(Number("copied"), 0);
    EXPECT_EQ(TempFolder::Read(Native("copy.txt")), "text");
    Ok("deleted = select('#', FileDelete('copy.txt')); again = select('#', FileDelete('copy.txt'))");
    EXPECT_EQ(Number("deleted"), 0);
    EXPECT_EQ(Number("again"), 0);
    EXPECT_FALSE(std::filesystem::exists(Native("copy.txt")));
    EXPECT_TRUE(std::filesystem::exists(Native("readme.txt")));
}

// A copy of a file no folder holds (a save never written) copies nothing and says so
// with the call's place, on the channel of files a script names that are not there; a
// delete of one has nothing to do and says nothing.
TEST_F(FileScriptTest, ACopyOfAFileThatIsNotThereIsSaidADeleteIsNot) {
    Reports().clear();
    Ok("copied = select('#', FileCopy('slot1.save', 'slot1.bak'))");
    EXPECT_EQ(Number("copied"), 0);
    EXPECT_FALSE(std::filesystem::exists(Native("slot1.bak")));
    const std::vector<Report> missing = On("MissingFile");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].text, "test:1: FileCopy: \"slot1.save\" was not found in the game's folders; nothing is copied");
    EXPECT_EQ(CountOn("ScriptError") + CountOn("ScriptWarning"), 0u);

    Reports().clear();
    Ok("FileDelete('slot1.save')");
    EXPECT_TRUE(Reports().empty()) << Reports()[0].channel << ": " << Reports()[0].text;
}

TEST_F(FileScriptTest, TheFileSystemsFoldersAsScriptsSeeThem) {
    Ok("home2 = FileGetHomeDirectory(); user = FileGetUserDirectory(); data = ResourceGetGameDataHome();"
       "tool = ResourceGetToolDataHome()");
    EXPECT_EQ(Text("home2"), Home());
    EXPECT_EQ(Text("user") + "Pack\\", Home());
    EXPECT_EQ(Text("data"), Home());
    EXPECT_EQ(Text("tool"), "");
}

}  // namespace
