// The word list and the "LuaDictionary" functions from Lua, over word files
// written by the engine's writer into a mounted game data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "language/Dictionary.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/VQArchive.h"
#include "support/CategoryTexts.h"
#include "script/ScriptCategories.h"
#include "script/ScriptFixture.h"
#include "support/TempFolder.h"

namespace {

class DictionaryTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        mOldWorkingFolder = std::filesystem::current_path();
        mTemp.MakeFolder("Pack");
        Mount();
    }
    void TearDown() override {
        Unmount();
        std::filesystem::current_path(mOldWorkingFolder);
        ScriptFixture::TearDown();
    }
    void Mount() {
        mPack = std::make_unique<DirectoryWin32>(String((mTemp.EnginePath() + "Pack\\").c_str()), true);
        mPack->MountArchives();
        mFiles.AddRoot(mPack.get(), true);
        mFiles.SetSpecialDirectory(FileSysBase::kGameDataHome, mPack.get());
    }
    void Unmount() {
        mFiles.SetSpecialDirectory(FileSysBase::kGameDataHome, nullptr);
        mFiles.RemoveRoot(mPack.get());
        mPack.reset();
    }
    void WriteWords(const std::string& name, const std::vector<std::string>& words) {
        ASSERT_TRUE(Dictionary::WriteWordFile((mTemp.Path() / "Pack" / name).string(), words));
    }
    std::string Errors(const std::string& call) { return RunForErrors(call); }
    // Every listed word, bucket by bucket: "8:CAT 144:TIGER".
    static std::string Listed() {
        std::string all;
        const DCArray<Set<String>>& table = Dictionary::GetTable();
        for (int bucket = 0; bucket < table.GetSize(); ++bucket)
            for (const String& word : table[bucket])
                all += (all.empty() ? "" : " ") + std::to_string(bucket) + ":" + word.c_str();
        return all;
    }

    TempFolder mTemp;
    FileSysBase mFiles;
    std::unique_ptr<DirectoryWin32> mPack;
    std::filesystem::path mOldWorkingFolder;
};

TEST_F(DictionaryTest, TheCategoryHoldsTheThreeFunctionsWithTheirTexts) {
    ExpectCategoryTexts(LuaDictionaryFunctions, "LuaDictionary",
                        {{"DictionaryLoad", "nil DictionaryLoad(file)", ""},
                         {"DictionaryMatch", "bool DictionaryMatch(string)", ""},
                         {"DictionaryMatchSubString", "matched_string DictionaryMatchSubString(string,minLength)", ""}});
}

// Buckets as Python's zlib.crc32(word) >> 24 gives them: CAT 8, TIGER 144.
TEST_F(DictionaryTest, ThreeToSixByteWordsAreListedUpperCasedInTheirCrcsBucket) {
    WriteWords("animals.dict", {"cat", "ox", "Tiger", "bananas"});
    ASSERT_EQ(Errors("DictionaryLoad('animals.dict')"), "");
    EXPECT_EQ(Dictionary::GetTable().GetSize(), 256);
    EXPECT_EQ(Listed(), "8:CAT 144:TIGER");
    EXPECT_EQ(Dictionary::BucketOf(String("OX")), 83);
    EXPECT_EQ(Dictionary::BucketOf(String("BANANA")), 243);

    const struct {
        const char* word;
        bool listed;
    } matches[] = {{"CAT", true}, {"cat", false}, {"TIGER", true}, {"OX", false}, {"BANANAS", false}, {"", false}};
    for (const auto& m : matches) {
        ASSERT_EQ(Errors(std::string("m = tostring(DictionaryMatch('") + m.word + "'))"), "");
        EXPECT_EQ(Text("m"), m.listed ? "true" : "false") << m.word;
    }

    const struct {
        const char* call;
        const char* result;
    } subs[] = {
        {"DictionaryMatchSubString('the tigers', 3)", "TIGER"},
        {"DictionaryMatchSubString('the tigers', 6)", "<nil>"},
        {"DictionaryMatchSubString('the tigers', 0)", "TIGER"},
        {"DictionaryMatchSubString('a cat', 3)", "CAT"},
        {"DictionaryMatchSubString('a cat', 3.9)", "CAT"},
        {"DictionaryMatchSubString('a cat', 4)", "<nil>"},
        {"DictionaryMatchSubString('cat tiger', 3)", "TIGER"},  // the longest, wherever it lies
        {"DictionaryMatchSubString('', 3)", "<nil>"},
    };
    for (const auto& s : subs) {
        ASSERT_EQ(Errors(std::string("r = ") + s.call), "") << s.call;
        EXPECT_EQ(Text("r"), s.result) << s.call;
    }

    // A second load replaces the whole list.
    WriteWords("more.dict", {"dog", "Zebra"});
    ASSERT_EQ(Errors("DictionaryLoad('more.dict') m = tostring(DictionaryMatch('CAT'))"), "");
    EXPECT_EQ(Text("m"), "false");
    EXPECT_EQ(Listed(), "23:DOG 226:ZEBRA");
}

// A candidate may hold a blank but never start with one: with "T CA" listed,
// "a cat" finds "T CA" only when the blank is inside.
TEST_F(DictionaryTest, CandidatesNeverStartAtABlank) {
    WriteWords("blank.dict", {" CAT", "T CA", "A C"});
    ASSERT_EQ(Errors("DictionaryLoad('blank.dict')"), "");
    EXPECT_EQ(Dictionary::MatchSubString(String("a cat"), 3), String("A C"));
    EXPECT_EQ(Dictionary::MatchSubString(String("at cat"), 3), String("T CA"));
    EXPECT_EQ(Dictionary::MatchSubString(String("x cat"), 3), String());
}

// Records of other lengths are read past; a zero byte ends a word; the last
// record keeps what the file still holds of it.
TEST_F(DictionaryTest, RecordsAreReadAsTheirLengthBytesSay) {
    std::string bytes = Dictionary::WordFileBytes({"", "ab", "abc", std::string(255, 'x'), std::string("do\0g", 4),
                                                   "abcdef", "abcdefg"});
    bytes += '\x05';
    bytes += "yak";  // cut short after 3 of 5 bytes
    ASSERT_EQ(bytes.size(), 4u + 1 + 3 + 4 + 256 + 5 + 7 + 8 + 4);
    mTemp.Write("Pack/records.dict", bytes);
    ASSERT_EQ(Errors("DictionaryLoad('records.dict')"), "");
    std::vector<std::string> words;
    for (const Set<String>& bucket : Dictionary::GetTable())
        for (const String& word : bucket) words.push_back(word.c_str());
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{"ABC", "ABCDEF", "DO", "YAK"}));
    EXPECT_TRUE(Dictionary::Match(String("DO")));

    // Shorter than its header, empty, or no word file: an empty list, and a
    // report naming the file read.
    const struct {
        const char* file;
        std::string bytes;
    } empties[] = {{"short.dict", "ab"}, {"empty.dict", ""}, {"garbage.dict", std::string(64, '\xff')}};
    for (const auto& e : empties) {
        mTemp.Write(std::string("Pack/") + e.file, e.bytes);
        const std::string errors = Errors(std::string("DictionaryLoad('") + e.file + "')");
        EXPECT_NE(errors.find(std::string("Pack\\") + e.file + "\": the file holds no word of 3 to 6 letters"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(Listed(), "") << e.file;
        EXPECT_EQ(Dictionary::GetTable().GetSize(), 256);
    }
}

TEST_F(DictionaryTest, AWordFileIsFoundByItsNameAloneArchivesIncluded) {
    mTemp.MakeFolder("Pack/staged");
    WriteWords("staged/packed.dict", {"cat"});
    {
        VQArchive writer;
        writer.Create(String((mTemp.Path() / "Pack" / "words.vqarch").string().c_str()));
        writer.AddBuildEntry(String((mTemp.Path() / "Pack" / "staged" / "packed.dict").string().c_str()), 0);
        ASSERT_TRUE(writer.Build()) << writer.GetBuildError().c_str();
    }
    std::filesystem::remove_all(mTemp.Path() / "Pack" / "staged");
    Unmount();
    Mount();
    ASSERT_EQ(Errors("DictionaryLoad('packed.dict')"), "");
    EXPECT_EQ(Listed(), "8:CAT");

    // Names with a path load nothing, and the old list is gone.
    const std::string refused = "test:1: DictionaryLoad: a word file is named by its file name alone";
    WriteWords("x", {"tiger"});
    const std::string outside = (mTemp.Path() / "Pack" / "x").string();
    for (const std::string& name : {std::string("../x"), outside, std::string("Pack/x"), std::string("Pack\\\\x"),
                                    std::string(".."), std::string("c:x")}) {
        ASSERT_EQ(Errors("DictionaryLoad('packed.dict')"), "");
        ASSERT_EQ(Listed(), "8:CAT");
        EXPECT_EQ(Errors("DictionaryLoad('" + name + "')"), refused) << name;
        EXPECT_EQ(Listed(), "") << name;
    }
    // A missing file: an empty list and a report naming it; the name alone still loads.
    EXPECT_EQ(Errors("DictionaryLoad('missing.dict')"), "test:1: DictionaryLoad: \"missing.dict\": no such word file");
    EXPECT_EQ(Listed(), "");
    EXPECT_EQ(Errors("DictionaryLoad('x')"), "");
    EXPECT_EQ(Listed(), "144:TIGER");
    // The game data home stays the current folder.
    EXPECT_EQ(mFiles.GetCurrentDirectory(), mPack.get());
}

TEST_F(DictionaryTest, AWrongCountGivesNothing) {
    for (const char* call : {"DictionaryLoad()", "DictionaryMatch('CAT', 1)", "DictionaryMatchSubString('cat')"}) {
        const std::string name = std::string(call).substr(0, std::string(call).find('('));
        EXPECT_EQ(Errors(std::string("r = 'kept' r = ") + call), "test:1: " + name + ": wrong number of arguments");
        EXPECT_EQ(Text("r"), "<nil>") << call;  // no result: r takes nil
    }
}

}  // namespace
