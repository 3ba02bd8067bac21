#include "core/FileInterface.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

String S(const std::string& text) { return String(text.c_str()); }

// A location that owns every name it is asked about, standing in for an archive.
class StubLocation : public FileSys_Directory {
public:
    explicit StubLocation(const std::string& path) { mPath = S(path); }
    String GetPath() const override { return mPath; }
    FileSys_Directory* FindDirectory(const String&) override { return nullptr; }
    FileSys_Directory* FindOwner(const String& name) override {
        return name.GetFileName() == "stub.txt" ? this : nullptr;
    }
    bool CompleteName(String&) override { return false; }
    bool Enter() override { return true; }
    FileInterface* Open(const String&, int) override { return nullptr; }
    void Copy(const String&, const String&) override {}
    void Delete(const String&) override {}
    String FindFirstDirectory(const String&) override { return String(); }
    String FindNextDirectory(const String&) override { return String(); }
    String FindFirstFile(const String&) override { return String(); }
    String FindNextFile(const String&) override { return String(); }
    int GetAccess(const String&) override { return 2; }
    bool SetWritable(const String&, bool) override { return false; }
    void ListFiles(Set<String>& names, const String&) override { names.insert("stub.txt"); }
    void MountArchives() override {}
};

} // namespace

TEST(DirectoryWin32, FileEnumerationGivesFullPathsInOrderAndEnds) {
    TempFolder t;
    t.Write("b.prop", "");
    t.Write("A.prop", "");
    t.Write("c.txt", "");
    t.MakeFolder("dir.prop");
    t.Write("sub/z.prop", "");
    DirectoryWin32 dir(S(t.EnginePath()), false);
    const std::string base = t.EnginePath();

    std::vector<std::string> got;
    for (String p = dir.FindFirstFile("*.PROP"); !p.empty(); p = dir.FindNextFile("*.PROP"))
        got.push_back(std::string(std::string_view(p)));
    EXPECT_EQ(got, (std::vector<std::string>{base + "A.prop", base + "b.prop"}));
    EXPECT_EQ(dir.FindNextFile("*.prop"), String()); // stays ended

    // A mask with a folder part is searched as given, and its results carry that part.
    const std::string subMask = t.Path().string() + "/sub/*.prop";
    EXPECT_EQ(dir.FindFirstFile(S(subMask)), S(t.Path().string() + "/sub/z.prop"));
    EXPECT_EQ(dir.FindNextFile(S(subMask)), String());
    EXPECT_EQ(dir.FindFirstFile("*.none"), String());
}

TEST(DirectoryWin32, LookupEndsARunningEnumeration) {
    TempFolder t;
    t.Write("a.prop", "");
    t.Write("b.prop", "");
    t.Write("c.prop", "");
    DirectoryWin32 dir(S(t.EnginePath()), false);
    ASSERT_FALSE(dir.FindFirstFile("*.prop").empty());
    EXPECT_EQ(dir.FindOwner("b.prop"), &dir);
    EXPECT_EQ(dir.FindNextFile("*.prop"), String());
    // Wildcards in a looked-up name act as wildcards; folders are never owned.
    EXPECT_EQ(dir.FindOwner("?.PROP"), &dir);
    EXPECT_EQ(dir.FindOwner("*.none"), nullptr);
    EXPECT_EQ(dir.FindOwner(""), nullptr);
}

// A name's file part follows its last '\\', or without one its last '/'; a '/' after the
// last '\\' makes it no file name. Wildcards count wherever they stand, also past the
// first eight bytes and in a name's last few.
TEST(DirectoryWin32, NamesAreSplitAtTheLastBackslashElseTheLastSlash) {
    TempFolder t;
    t.Write("x.prop", "x");
    t.Write("Resource_Long_Name_0123.prop", "long");
    t.Write("b/x.prop", "in b"); // what "b/x.prop" would wrongly name
    DirectoryWin32 dir(S(t.EnginePath()), false);
    struct Case {
        const char* name;
        bool owned;
        const char* content; // what an open reads; null: the open fails or is not tried
        int access;
    } cases[] = {
        {"x.prop", true, "x", 3},
        {"some\\dir\\X.PROP", true, "x", 3},
        {"some/dir/x.prop", true, "x", 3},
        {"a/b\\x.prop", true, "x", 3},
        {"a\\b/x.prop", false, nullptr, 0},
        {"RESOURCE_LONG_NAME_0123.PROP", true, "long", 3},
        {"resource_long_name_????.prop", true, nullptr, 0},
        {"resource_long_name_0123.pro*", true, nullptr, 0},
        {"resource_long_name_0123.prop?", false, nullptr, 0},
        {"x.prop\\", false, nullptr, 0},
        {"dir\\..", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dir.FindOwner(c.name) != nullptr, c.owned) << c.name;
        if (c.content) {
            FileInterface* file = dir.Open(c.name, 2);
            ASSERT_NE(file, nullptr) << c.name;
            char buf[8] = {};
            EXPECT_EQ(file->Read(buf, sizeof buf), int(std::strlen(c.content))) << c.name;
            EXPECT_STREQ(buf, c.content) << c.name;
            file->Close();
        } else if (!c.owned) {
            EXPECT_EQ(dir.Open(c.name, 2), nullptr) << c.name;
        }
        if (std::strpbrk(c.name, "*?") == nullptr) {
            EXPECT_EQ(dir.GetAccess(c.name), c.access) << c.name;
        }
    }
}

// An opened file is named by the folder's path and the name's spelling on disk, short
// or long; a name renamed by its owner, or changed in place between opens, is followed.
TEST(DirectoryWin32, OpenedFilesAreNamedByFolderAndSpellingOnDisk) {
    TempFolder t;
    t.Write("Alpha.prop", "a");
    t.Write("Bravo.prop", "b");
    const std::string longPart(120, 'f');
    t.Write(longPart + "/" + longPart + "/Deep.prop", "deep");
    for (const std::string& folder : {t.EnginePath(), t.EnginePath() + longPart + "\\" + longPart + "\\"}) {
        DirectoryWin32 dir(S(folder), false);
        const char* name = folder.size() > 200 ? "deep.PROP" : "ALPHA.PROP";
        const std::string onDisk = folder.size() > 200 ? "Deep.prop" : "Alpha.prop";
        FileInterface* file = dir.Open(name, 2);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(file->GetName(), S(folder + onDisk));
        file->SetName("renamed");
        EXPECT_EQ(file->GetName(), String("renamed"));
        file->Close();
    }
    DirectoryWin32 dir(S(t.EnginePath()), false);
    String name("alpha.prop");
    for (const char* expected : {"a", "b"}) {
        FileInterface* file = dir.Open(name, 2);
        ASSERT_NE(file, nullptr) << expected;
        char c = 0;
        EXPECT_EQ(file->Read(&c, 1), 1);
        EXPECT_EQ(std::string(1, c), expected);
        file->Close();
        std::memcpy(name.data(), "bravo", 5); // same buffer, same length
    }
}

// The first bytes of `name` opened through `dir`, "(none)" when it does not open.
std::string ReadThrough(DirectoryWin32& dir, const char* name) {
    FileInterface* file = dir.Open(name, 2);
    if (!file) return "(none)";
    char bytes[8];
    const int n = file->Read(bytes, sizeof bytes);
    file->Close();
    return std::string(bytes, size_t(std::max(n, 0)));
}

// A folder put in the place of the mounted one, with the same stamps, is the one opened
// from, whether the mount spells its path as on disk or in other letters; and so is the
// first folder again when it is moved back.
TEST(DirectoryWin32, OpenFollowsAFolderReplacedAtItsPath) {
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* mount : {"game", "GAME"}) {
        TempFolder t;
        const auto put = [&](const char* bytes) {
            t.Write("game/Data.prop", bytes);
            std::filesystem::last_write_time(t.Path() / "game", stamp);
        };
        put("old");
        DirectoryWin32 dir(S(t.EnginePath() + mount + "\\"), false);
        EXPECT_EQ(ReadThrough(dir, "DATA.PROP"), "old") << mount;
        EXPECT_EQ(ReadThrough(dir, "data.prop"), "old") << mount;
        std::filesystem::rename(t.Path() / "game", t.Path() / "first");
        put("new");
        EXPECT_EQ(ReadThrough(dir, "DATA.PROP"), "new") << mount;
        std::filesystem::rename(t.Path() / "game", t.Path() / "second");
        std::filesystem::rename(t.Path() / "first", t.Path() / "game");
        EXPECT_EQ(ReadThrough(dir, "DATA.PROP"), "old") << mount;
        std::filesystem::remove_all(t.Path() / "game");
        EXPECT_EQ(ReadThrough(dir, "DATA.PROP"), "(none)") << mount;
    }
}

// Mounted folders kept open for opens are let go when their listing is taken anew
// (changed or replaced folder) and when the mount goes: the process's descriptors do not grow.
TEST(DirectoryWin32, MountedFoldersLeaveNoDescriptorBehind) {
    const auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    TempFolder t;
    constexpr int kFolders = 20;
    for (int i = 0; i < kFolders; ++i)
        t.Write("mount/f" + std::to_string(i) + "/a" + std::to_string(i) + ".txt", "a");
    const auto before = descriptors();
    for (int pass = 0; pass < 3; ++pass) {
        DirectoryWin32 root(S(t.EnginePath() + "mount\\"), true);
        ASSERT_EQ(root.GetChildCount(), kFolders);
        for (int i = 0; i < kFolders; ++i)
            ASSERT_EQ(ReadThrough(root, ("A" + std::to_string(i) + ".TXT").c_str()), "a") << i;
        const auto mounted = descriptors();
        EXPECT_LE(mounted, before + kFolders + 1);
        for (int round = 0; round < 30; ++round) {
            const std::string tag = std::to_string(pass) + "_" + std::to_string(round);
            if (round % 2) {
                t.Write("mount/f0/more" + tag + ".txt", "");
            } else {
                std::filesystem::rename(t.Path() / "mount/f0", t.Path() / ("gone" + tag));
                t.Write("mount/f0/a0.txt", "a");
            }
            ASSERT_EQ(ReadThrough(root, "a0.txt"), "a") << tag;
        }
        EXPECT_EQ(descriptors(), mounted);
    }
    EXPECT_EQ(descriptors(), before);
}

TEST(DirectoryWin32, ScanOrdersChildrenAndSkipsHiddenFolders) {
    TempFolder t;
    t.Write("own.txt", "own");
    t.Write("banana/own.txt", "banana");
    t.Write("banana/fruit.txt", "banana");
    t.Write("Apple/fruit.txt", "apple");
    t.Write(".hidden/secret.txt", "");
    t.Write("Apple/Core/seed.txt", "");
    DirectoryWin32 dir(S(t.EnginePath()), true);

    ASSERT_EQ(dir.GetChildCount(), 2);
    EXPECT_EQ(dir.GetChild(0)->GetPath(), S(t.EnginePath() + "Apple\\"));
    EXPECT_EQ(dir.GetChild(1)->GetPath(), S(t.EnginePath() + "banana\\"));
    EXPECT_EQ(dir.FindOwner("own.txt"), &dir);             // own files first
    EXPECT_EQ(dir.FindOwner("fruit.txt"), dir.GetChild(0)); // then children in order
    EXPECT_EQ(dir.FindOwner("secret.txt"), nullptr);
    EXPECT_NE(dir.FindOwner("SEED.TXT"), nullptr);
    EXPECT_EQ(dir.FindDirectory(S(t.EnginePath() + "APPLE\\core\\")),
              dir.FindOwner("seed.txt"));

    EXPECT_EQ(dir.FindFirstDirectory("*.*"), S(t.EnginePath() + "Apple\\"));
    EXPECT_EQ(dir.FindNextDirectory("*.*"), S(t.EnginePath() + "banana\\"));
    EXPECT_EQ(dir.FindNextDirectory("*.*"), String());

    // Added locations go before the first child sorting at or after them, so an
    // upper-case folder name precedes a lower-case archive name.
    auto* stubA = new StubLocation(t.EnginePath() + "apple.vqarch\\");
    auto* stubB = new StubLocation(t.EnginePath() + "Apple\\");
    auto* stubC = new StubLocation(t.EnginePath() + "zebra.vqarch\\");
    dir.InsertChildInOrder(stubA);
    dir.InsertChildInOrder(stubB);
    dir.InsertChildInOrder(stubC);
    ASSERT_EQ(dir.GetChildCount(), 5);
    EXPECT_EQ(dir.GetChild(0), stubB);
    EXPECT_EQ(dir.GetChild(2), stubA);
    EXPECT_EQ(dir.GetChild(4), stubC);
    EXPECT_EQ(dir.FindOwner("stub.txt"), stubB);
}

TEST(DirectoryWin32, LinkBackToAnAncestorEndsTheScan) {
    TempFolder t;
    t.Write("a/b/file.txt", "");
    std::filesystem::create_directory_symlink(t.Path(), t.Path() / "a/b/up");
    DirectoryWin32 dir(S(t.EnginePath()), true);
    ASSERT_EQ(dir.GetChildCount(), 1);                        // a
    EXPECT_NE(dir.GetChild(0)->FindOwner("file.txt"), nullptr);
    FileSys_Directory* up = dir.FindDirectory(S(t.EnginePath() + "a\\b\\up\\"));
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(static_cast<DirectoryWin32*>(up)->GetChildCount(), 0);
}

TEST(DirectoryWin32, DisabledFolderRefusesButStillAnswersPathQueries) {
    TempFolder t;
    t.Write("file.txt", "");
    t.Write("sub/deep.txt", "");
    DirectoryWin32 dir(S(t.EnginePath()), true);
    dir.SetRetryOnMediaError(true);
    EXPECT_TRUE(dir.GetChild(0)->GetRetryOnMediaError());
    dir.SetDisabled(true, false);
    EXPECT_TRUE(dir.IsDisabled());
    EXPECT_FALSE(dir.GetChild(0)->IsDisabled());
    EXPECT_EQ(dir.FindOwner("file.txt"), nullptr);
    EXPECT_EQ(dir.FindOwner("deep.txt"), nullptr);
    EXPECT_EQ(dir.Open("file.txt", 2), nullptr);
    EXPECT_EQ(dir.FindFirstFile("*"), String());
    EXPECT_FALSE(dir.Enter());
    String name("file.txt");
    EXPECT_FALSE(dir.CompleteName(name));
    EXPECT_EQ(dir.GetPath(), S(t.EnginePath()));
    EXPECT_EQ(dir.FindDirectory(S(t.EnginePath())), &dir);
    EXPECT_EQ(dir.GetAccess("file.txt"), 3);

    dir.SetDisabled(false, false);
    dir.SetDisabled(true, true);
    EXPECT_TRUE(dir.GetChild(0)->IsDisabled());

    DirectoryWin32 missing(S(t.EnginePath() + "nope\\"), true);
    EXPECT_EQ(missing.GetChildCount(), 0);
    EXPECT_EQ(missing.FindOwner("file.txt"), nullptr);
}
