#include "platform/AtomicFileWrite.h"
#include "platform/FileChangeCount.h"
#include "platform/NameEncoding.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFile.h"
#include "platform/PlatformFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

TEST(PlatformFolder, ResolvesMixedCaseAndBackslashes) {
    TempFolder t;
    t.Write("Data/Sub/File.Prop", "x");
    const std::string root = t.Path().string();
    EXPECT_EQ(PlatformFolder::Resolve(root + "\\data\\SUB\\file.prop"), root + "/Data/Sub/File.Prop");
    // What does not exist keeps its spelling from there on, ready for creation.
    EXPECT_EQ(PlatformFolder::Resolve(root + "\\DATA\\New\\a.txt"), root + "/Data/New/a.txt");
    EXPECT_TRUE(PlatformFolder::IsFile(root + "\\DATA\\sub\\FILE.PROP"));
    EXPECT_TRUE(PlatformFolder::IsFolder(root + "\\data\\sub\\"));
}

TEST(PlatformFolder, ExactSpellingWinsOverOtherCase) {
    TempFolder t;
    t.Write("a.txt", "lower");
    t.Write("A.txt", "upper");
    auto listing = PlatformFolder::List(t.EnginePath());
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->At(listing->Find("A.txt", PlatformFolder::Kind::File)).name, "A.txt");
    EXPECT_EQ(listing->At(listing->Find("a.txt", PlatformFolder::Kind::File)).name, "a.txt");
    // No exact spelling: the first in byte order (upper case sorts first).
    EXPECT_EQ(listing->At(listing->Find("a.TXT", PlatformFolder::Kind::File)).name, "A.txt");
    EXPECT_EQ(listing->Find("a.txt", PlatformFolder::Kind::Folder), -1);
}

TEST(PlatformFolder, KindChoosesWithinOneLowerCasedName) {
    TempFolder t;
    t.Write("Pics/x.txt", "");
    t.Write("pics", "file");
    t.Write("Only/y.txt", "");
    auto listing = PlatformFolder::List(t.EnginePath());
    ASSERT_TRUE(listing);
    auto name = [&](const char* n, PlatformFolder::Kind kind) {
        const long i = listing->Find(n, kind);
        return i < 0 ? std::string("<none>") : listing->At(size_t(i)).name;
    };
    EXPECT_EQ(name("PICS", PlatformFolder::Kind::Folder), "Pics");
    EXPECT_EQ(name("PICS", PlatformFolder::Kind::File), "pics");
    EXPECT_EQ(name("PICS", PlatformFolder::Kind::Any), "Pics");
    EXPECT_EQ(name("pics", PlatformFolder::Kind::Any), "pics");
    EXPECT_EQ(name("ONLY", PlatformFolder::Kind::Folder), "Only");
    EXPECT_EQ(name("ONLY", PlatformFolder::Kind::Any), "Only");
    EXPECT_EQ(name("ONLY", PlatformFolder::Kind::File), "<none>");
    EXPECT_EQ(name("ONL", PlatformFolder::Kind::Any), "<none>");
    EXPECT_EQ(name("", PlatformFolder::Kind::Any), "<none>");
}

// Only a plain file is a file: a pipe, a link to a device or a socket under a name is
// found as Any (a write replaces it) but never as a File, whose open could wait for
// ever; a pipe opened for reading in any case answers at once, refused.
TEST(PlatformFolder, APipeOrADeviceIsNoFile) {
    TempFolder t;
    t.Write("plain.txt", "x");
    ASSERT_EQ(mkfifo((t.Path() / "Pipe.txt").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", t.Path() / "device.txt");
    fs::create_symlink("plain.txt", t.Path() / "linked.txt");
    auto listing = PlatformFolder::List(t.EnginePath());
    ASSERT_TRUE(listing);
    const struct {
        const char* name;
        bool file;
    } cases[] = {{"plain.txt", true}, {"linked.txt", true}, {"pipe.txt", false}, {"device.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listing->Find(c.name, PlatformFolder::Kind::File) >= 0, c.file);
        EXPECT_GE(listing->Find(c.name, PlatformFolder::Kind::Any), 0);
        EXPECT_EQ(listing->NextMatch(c.name, 0, PlatformFolder::Kind::File) >= 0, c.file);
        EXPECT_LT(listing->Find(c.name, PlatformFolder::Kind::Folder), 0);
    }
    PlatformFile f;
    EXPECT_FALSE(f.Open(t.EnginePath() + "pipe.txt", PlatformFile::Access::Read));
    EXPECT_EQ(PlatformGetLastError(), ENXIO);
    EXPECT_FALSE(f.IsOpen());
}

// Letter case folds for 'A'..'Z' only, whatever the name's length (names are lowered
// eight bytes at a time, the rest separately, and kept in records of every size, some
// longer than a cache line): the neighbours of the letters in the byte table and bytes
// from 0x80 up, whose low seven bits look like letters, stay.
TEST(PlatformFolder, OnlyAsciiLettersFoldAtEveryLength) {
    TempFolder t;
    const std::string odd = "@[`{\xC1\xDA\xE1";
    std::vector<std::string> names;
    for (size_t length = 1; length <= 75; ++length) {
        std::string name;
        for (size_t i = 0; i < length; ++i) name += i % 2 ? 'Q' : odd[(i / 2) % odd.size()];
        names.push_back(name);
        t.Write(name, "");
    }
    auto listing = PlatformFolder::List(t.EnginePath());
    ASSERT_TRUE(listing);
    for (const std::string& name : names) {
        std::string lower = name;
        for (char& c : lower) c = c == 'Q' ? 'q' : c;
        const long i = listing->Find(lower, PlatformFolder::Kind::File);
        ASSERT_GE(i, 0) << name.size();
        EXPECT_EQ(listing->At(size_t(i)).name, name);
        // One odd byte swapped for the one 0x20 away, as a careless fold would see it.
        for (size_t at = 0; at < lower.size(); at += 2) {
            std::string folded = lower;
            folded[at] = char(folded[at] ^ 0x20);
            EXPECT_EQ(listing->Find(folded, PlatformFolder::Kind::File), -1) << name.size() << " at " << at;
        }
    }
}

TEST(PlatformFolder, ListingIsSortedAndSeesChangesAtOnce) {
    TempFolder t;
    t.Write("b.dat", "");
    t.Write("C.dat", "");
    t.MakeFolder(".hidden");
    t.MakeFolder("a_dir");
    auto first = PlatformFolder::List(t.EnginePath());
    ASSERT_TRUE(first);
    std::vector<std::string> names;
    for (size_t i = 0; i < first->Count(); ++i) names.push_back(first->At(i).name);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "C.dat", "a_dir", "b.dat"}));
    EXPECT_TRUE(first->At(0).hidden && first->At(0).isFolder);
    EXPECT_TRUE(first->At(2).isFolder);
    EXPECT_FALSE(first->At(3).isFolder);

    // Changes made right after a listing, within one time-stamp tick, are seen.
    for (int i = 0; i < 20; ++i) {
        std::string name = "new" + std::to_string(i) + ".dat";
        t.Write(name, "");
        auto now = PlatformFolder::List(t.EnginePath());
        ASSERT_GE(now->Find(name, PlatformFolder::Kind::File), 0) << name;
        fs::remove(t.Path() / name);
        now = PlatformFolder::List(t.EnginePath());
        ASSERT_EQ(now->Find(name, PlatformFolder::Kind::File), -1) << name;
    }
    EXPECT_EQ(PlatformFolder::List(t.EnginePath() + "missing\\"), nullptr);
}

TEST(PlatformFolder, SettledListingIsReusedUntilTheFolderChanges) {
    TempFolder t;
    t.Write("a.dat", "");
    // Age the folder's stamps so its listing may be trusted.
    fs::last_write_time(t.Path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto first = PlatformFolder::List(t.EnginePath());
    auto again = PlatformFolder::List(t.Path().string() + "/");
    EXPECT_EQ(first.get(), again.get());
    t.Write("b.dat", "");
    auto after = PlatformFolder::List(t.EnginePath());
    EXPECT_NE(first.get(), after.get());
    EXPECT_GE(after->Find("B.DAT", PlatformFolder::Kind::File), 0);
}

// A held listing answers from its own copy only while the folder's stamps say
// nothing changed, by the same rule as the shared cache.
TEST(PlatformFolder, HeldListingSeesEveryChange) {
    TempFolder t;
    for (int i = 0; i < 300; ++i) t.Write("File" + std::to_string(i) + ".dat", "");
    t.Write("twin.dat", "");
    t.Write("TWIN.dat", "");
    PlatformFolder::HeldListing held;
    const PlatformFolder::Listing* listing = held.Get(t.EnginePath());
    ASSERT_NE(listing, nullptr);
    for (int i = 0; i < 300; ++i)
        ASSERT_GE(listing->Find("file" + std::to_string(i) + ".DAT", PlatformFolder::Kind::File), 0) << i;
    EXPECT_EQ(listing->Find("file300.dat", PlatformFolder::Kind::File), -1);
    EXPECT_EQ(listing->Find("File1.dat", PlatformFolder::Kind::Folder), -1);
    // The exact spelling wins, else the first in byte order.
    EXPECT_EQ(listing->At(size_t(listing->Find("TWIN.dat", PlatformFolder::Kind::File))).name, "TWIN.dat");
    EXPECT_EQ(listing->At(size_t(listing->Find("Twin.dat", PlatformFolder::Kind::File))).name, "TWIN.dat");

    // Fresh stamps: every change right after a look is seen.
    for (int i = 0; i < 20; ++i) {
        const std::string name = "new" + std::to_string(i) + ".dat";
        t.Write(name, "");
        ASSERT_GE(held.Get(t.EnginePath())->Find(name, PlatformFolder::Kind::File), 0) << name;
        fs::remove(t.Path() / name);
        ASSERT_EQ(held.Get(t.EnginePath())->Find(name, PlatformFolder::Kind::File), -1) << name;
    }
    // Settled stamps: the same listing until the folder changes.
    fs::last_write_time(t.Path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    const PlatformFolder::Listing* settled = held.Get(t.EnginePath());
    EXPECT_EQ(held.Get(t.EnginePath()), settled);
    t.Write("late.dat", "");
    EXPECT_GE(held.Get(t.EnginePath())->Find("LATE.DAT", PlatformFolder::Kind::File), 0);
    EXPECT_EQ(held.Get(t.EnginePath() + "missing\\"), nullptr);
}

// A recent listing (for a question asked at every use) is taken as it was checked while
// the file change count stands; a change the engine makes moves the count, so it is
// seen at once, and one another program makes is seen once the count moves (a frame).
TEST(PlatformFolder, HeldListingTakesARecentListingUntilTheChangeCountMoves) {
    TempFolder t;
    t.Write("first.dat", "");
    fs::last_write_time(t.Path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    PlatformFolder::HeldListing held;
    const auto has = [&](const char* name, bool recent) {
        const PlatformFolder::Listing* listing = held.Get(t.EnginePath(), recent);
        return listing && listing->Find(name, PlatformFolder::Kind::File) >= 0;
    };
    ASSERT_TRUE(has("first.dat", false));
    t.Write("outside.dat", "");
    EXPECT_FALSE(has("outside.dat", true));
    EXPECT_TRUE(has("outside.dat", false));  // every other lookup checks the folder
    t.Write("later.dat", "");
    CountFileChange();
    EXPECT_TRUE(has("later.dat", true));
    ASSERT_TRUE(PlatformFolder::CopyNew(t.Path().string() + "\\first.dat", t.Path().string() + "\\copy.dat"));
    EXPECT_TRUE(has("copy.dat", true));
    ASSERT_TRUE(PlatformFolder::Delete(t.Path().string() + "\\copy.dat"));
    EXPECT_FALSE(has("copy.dat", true));
}

// Every change to files and folders made through this layer moves the count, which the
// questions asked at every use go by; reading and looking do not.
TEST(PlatformFolder, EveryChangeMovesTheFileChangeCountAndNoLookDoes) {
    TempFolder t;
    const std::string root = t.Path().string() + "\\";
    t.Write("a.dat", "a");
    struct Case {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    PlatformFile kept;
    const Case cases[] = {
        {"open to write", [&] { PlatformFile f; f.Open(root + "w.dat", PlatformFile::Access::Write); }, true},
        {"open to append", [&] { PlatformFile f; f.Open(root + "w.dat", PlatformFile::Access::Append); }, true},
        {"create new", [&] { PlatformFile f; f.Open(root + "n.dat", PlatformFile::Access::CreateNew); }, true},
        {"open kept to write", [&] { kept.Open(root + "k.dat", PlatformFile::Access::Write); }, true},
        {"write", [&] { kept.Write("xy", 2); }, true},
        {"close after writing", [&] { kept.Close(); }, true},
        {"atomic write", [&] { PlatformWriteFileAtomic(root + "t.dat", "t", 1); }, true},
        {"copy", [&] { PlatformFolder::Copy(root + "a.dat", root + "c.dat"); }, true},
        {"copy new", [&] { PlatformFolder::CopyNew(root + "a.dat", root + "cn.dat"); }, true},
        {"rename", [&] { PlatformFolder::Rename(root + "cn.dat", root + "r.dat"); }, true},
        {"delete", [&] { PlatformFolder::Delete(root + "r.dat"); }, true},
        {"new folder", [&] { PlatformFolder::CreateFolder(root + "sub"); }, true},
        {"read-only", [&] { PlatformFolder::SetWritable(root + "a.dat", false); }, true},
        {"open to read", [&] { PlatformFile f; f.Open(root + "a.dat", PlatformFile::Access::Read); char c; f.Read(&c, 1); }, false},
        {"list", [&] { PlatformFolder::List(t.EnginePath()); }, false},
        {"file state", [&] { PlatformFolder::FileState s; PlatformFolder::GetFileState(root + "A.DAT", s); }, false},
        {"access", [&] { PlatformFolder::GetAccess(root + "a.dat"); }, false},
    };
    for (const Case& c : cases) {
        const uint64_t before = FileChangeCount();
        c.act();
        EXPECT_EQ(FileChangeCount() != before, c.moves) << c.what;
    }
    EXPECT_EQ(TempFolder::Read(t.Path() / "k.dat"), "xy");
    EXPECT_TRUE(fs::exists(t.Path() / "c.dat"));
    EXPECT_FALSE(fs::exists(t.Path() / "r.dat"));
    EXPECT_TRUE(fs::is_directory(t.Path() / "sub"));
    // The state of a file named in another letter case than on disk.
    PlatformFolder::FileState state;
    ASSERT_TRUE(PlatformFolder::GetFileState(root + "A.DAT", state));
    EXPECT_EQ(state.size, 1u);
    EXPECT_FALSE(PlatformFolder::GetFileState(root + "none.dat", state));
}

TEST(PlatformFolder, MaskMatching) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.vqarch", "Data.VQARCH", true}, {"*.vqarch", "data.vqarch.txt", false},
        {"*.*", "Localized", true},        {"*.*", "a.b.c", true},
        {"prefs_*", "PREFS_video.prop", true}, {"prefs_*", "prefs.prop", false},
        {"a?c", "abc", true},              {"a?c", "ac", false},
        {"game - *.save", "Game - 07.save", true}, {"x.*", "x", true},
        {"", "a", false},                  {"*", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatformFolder::MaskMatch(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

TEST(PlatformFolder, AccessFollowsPermissionBits) {
    TempFolder t;
    const std::string file = t.Write("f.txt", "abc").string();
    EXPECT_EQ(PlatformFolder::GetAccess(file), 3);
    ASSERT_TRUE(PlatformFolder::SetWritable(file, false));
    EXPECT_EQ(PlatformFolder::GetAccess(file), 2);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    ASSERT_TRUE(PlatformFolder::SetWritable(file, true));
    EXPECT_EQ(PlatformFolder::GetAccess(file), 3);
    EXPECT_EQ(PlatformFolder::GetAccess(file + ".missing"), 0);
}

TEST(PlatformFolder, CopyReplacesButNeverOntoItself) {
    TempFolder t;
    const std::string src = t.Write("src.bin", std::string(100000, 'q')).string();
    t.Write("dst.bin", "old");
    ASSERT_TRUE(PlatformFolder::Copy(src, t.Path().string() + "\\DST.bin"));
    EXPECT_EQ(TempFolder::Read(t.Path() / "dst.bin"), std::string(100000, 'q'));
    EXPECT_FALSE(PlatformFolder::Copy(src, t.Path().string() + "/SRC.BIN"));
    EXPECT_EQ(TempFolder::Read(src), std::string(100000, 'q'));
    EXPECT_TRUE(PlatformFolder::Delete(t.Path().string() + "\\Dst.Bin"));
    EXPECT_FALSE(fs::exists(t.Path() / "dst.bin"));
    EXPECT_FALSE(PlatformFolder::Delete(t.Path().string() + "\\dst.bin"));
    EXPECT_EQ(PlatformGetLastError(), ENOENT);
}

// A destination that is a link is neither written through nor replaced; the copy keeps
// the source's permission bits, and leaves no temporary beside it.
TEST(PlatformFolder, CopyOntoALinkIsRefusedAndACopyLeavesNoTemporary) {
    TempFolder t;
    const std::string src = t.Write("src.bin", "new").string();
    fs::permissions(src, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
    const fs::path target = t.Write("outside/target.bin", "theirs");
    fs::create_symlink(target, t.Path() / "link.bin");
    fs::create_symlink(t.Path() / "missing.bin", t.Path() / "dangling.bin");
    for (const char* link : {"\\link.bin", "\\LINK.BIN", "\\dangling.bin"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(PlatformFolder::Copy(src, t.Path().string() + link));
        EXPECT_EQ(PlatformGetLastError(), ELOOP);
        EXPECT_FALSE(PlatformFolder::CopyNew(src, t.Path().string() + link));
    }
    EXPECT_TRUE(fs::is_symlink(t.Path() / "link.bin"));
    EXPECT_EQ(TempFolder::Read(target), "theirs");
    EXPECT_FALSE(fs::exists(t.Path() / "missing.bin"));
    ASSERT_TRUE(PlatformFolder::Copy(src, t.Path().string() + "\\copy.bin"));
    EXPECT_EQ(fs::status(t.Path() / "copy.bin").permissions(), fs::status(src).permissions());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"copy.bin", "dangling.bin", "link.bin", "outside", "src.bin"}));
}

// The one rule for a file that is a link: the game's is refused (ELOOP); the player's
// leads, link by link, to the file it names, which need not exist yet.
TEST(PlatformFolder, OnlyThePlayersFileIsChangedWhereItsLinkLeads) {
    TempFolder t;
    const std::string root = t.Path().string();
    t.Write("plain.bin", "x");
    const fs::path target = t.Write("elsewhere/target.bin", "theirs");
    fs::create_symlink(target, t.Path() / "link.bin");
    fs::create_symlink("elsewhere/target.bin", t.Path() / "relative.bin");
    fs::create_symlink(t.Path() / "link.bin", t.Path() / "chain.bin");
    fs::create_symlink(t.Path() / "elsewhere/none.bin", t.Path() / "dangling.bin");
    fs::create_symlink(t.Path() / "round2.bin", t.Path() / "round1.bin");
    fs::create_symlink(t.Path() / "round1.bin", t.Path() / "round2.bin");
    using O = PlatformFolder::Owner;
    const struct {
        const char* name;
        bool gameMay;       // the game's file may be changed
        bool playerMay;     // the player's may
        std::string leadsTo; // for the player's
    } cases[] = {
        {"\\plain.bin", true, true, ""},
        {"\\PLAIN.BIN", true, true, ""},
        {"\\missing.bin", true, true, ""},
        {"\\link.bin", false, true, target.string()},
        {"\\LINK.bin", false, true, target.string()},
        {"\\relative.bin", false, true, root + "/elsewhere/target.bin"},
        {"\\chain.bin", false, true, target.string()},
        {"\\dangling.bin", false, true, root + "/elsewhere/none.bin"},
        {"\\round1.bin", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string leadsTo = "stale";
        EXPECT_EQ(PlatformFolder::MayChange(root + c.name, O::Game, &leadsTo), c.gameMay);
        if (!c.gameMay) EXPECT_EQ(PlatformGetLastError(), ELOOP);
        EXPECT_EQ(leadsTo, "");
        EXPECT_EQ(PlatformFolder::MayChange(root + c.name, O::Player, &leadsTo), c.playerMay);
        if (!c.playerMay) EXPECT_EQ(PlatformGetLastError(), ELOOP);
        EXPECT_EQ(fs::path(leadsTo).lexically_normal(), fs::path(c.leadsTo).lexically_normal());
        // A link to delete, or whose permissions to change, is the game's rule too: it
        // stays, as what it leads to does.
        if (!c.gameMay) {
            EXPECT_FALSE(PlatformFolder::SetWritable(root + c.name, false));
            EXPECT_FALSE(PlatformFolder::Delete(root + c.name));
            std::string onDisk(c.name + 1);
            std::transform(onDisk.begin(), onDisk.end(), onDisk.begin(), [](char ch) { return char(std::tolower(ch)); });
            EXPECT_TRUE(fs::is_symlink(t.Path() / onDisk));
        }
    }
    EXPECT_EQ(TempFolder::Read(target), "theirs");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

// Names the game gives (Windows-1252) are on disk in UTF-8, and read back as the game
// spells them; a UTF-8 name stays, and a file named in the older bytes is found.
TEST(PlatformFolder, NamesBeyondAsciiAreUtf8OnDisk) {
    struct Case {
        std::string game, disk;
    } const cases[] = {
        {"caf\xe9", "caf\xc3\xa9"},
        {"\x80\x9f\xff", "\xe2\x82\xac\xc5\xb8\xc3\xbf"},
        {"\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},  // bytes the code page lacks
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        EXPECT_EQ(NameToDisk(c.game), c.disk);
        EXPECT_EQ(NameFromDisk(c.disk), c.game);
    }
    // UTF-8 already: it stays, and comes back in its UTF-8 bytes when Windows-1252 has no
    // letter for it or its Windows-1252 bytes would read as UTF-8 themselves.
    for (const char* utf8 : {"caf\xc3\xa9", "\xe6\x97\xa5", "\xc3\x83\xc2\xa9"}) {
        EXPECT_EQ(NameToDisk(utf8), utf8);
        if (std::string(utf8) != "caf\xc3\xa9") EXPECT_EQ(NameFromDisk(utf8), utf8);
    }
    TempFolder t;
    const std::string root = t.Path().string();
    t.Write("old\xe9.txt", "older");
    EXPECT_TRUE(PlatformFolder::IsFile(root + "\\OLD\xe9.txt"));
    ASSERT_TRUE(PlatformFolder::Copy(root + "\\old\xe9.txt", root + "\\new\xe9.txt"));
    EXPECT_EQ(TempFolder::Read(t.Path() / "new\xc3\xa9.txt"), "older");
    EXPECT_FALSE(fs::exists(t.Path() / "new\xe9.txt"));
}

TEST(PlatformFolder, CopyNewNeverReplacesAndCreateFolderMakesOneLevel) {
    TempFolder t;
    const std::string src = t.Write("src.bin", "new").string();
    t.Write("dst.bin", "old");
    EXPECT_FALSE(PlatformFolder::CopyNew(src, t.Path().string() + "\\DST.BIN"));
    EXPECT_EQ(TempFolder::Read(t.Path() / "dst.bin"), "old");
    ASSERT_TRUE(PlatformFolder::CopyNew(src, t.Path().string() + "\\other.bin"));
    EXPECT_EQ(TempFolder::Read(t.Path() / "other.bin"), "new");

    EXPECT_FALSE(PlatformFolder::CreateFolder(t.Path().string() + "\\a\\b"));
    ASSERT_TRUE(PlatformFolder::CreateFolder(t.Path().string() + "\\a"));
    EXPECT_TRUE(fs::is_directory(t.Path() / "a"));
    EXPECT_FALSE(PlatformFolder::CreateFolder(t.Path().string() + "\\A"));
}

// The check that keeps written files inside the game's folders: a link is followed to
// where it leads, and a folder's name that merely starts like another's is not in it.
TEST(PlatformFolder, RealPathFollowsLinksAndIsWithinComparesWholeFolders) {
    TempFolder t;
    t.MakeFolder("game/Pack");
    t.MakeFolder("gameplay");
    fs::create_directory_symlink(t.Path() / "gameplay", t.Path() / "game/Pack/link");
    const std::string root = fs::canonical(t.Path()).string();
    EXPECT_EQ(PlatformFolder::RealPath(t.Path().string() + "\\game\\PACK\\link\\"), root + "/gameplay");
    EXPECT_EQ(PlatformFolder::RealPath(t.Path().string() + "/missing"), "");
    struct Case {
        std::string path, folder;
        bool within;
    } const cases[] = {
        {root + "/game/Pack", root + "/game", true}, {root + "/game", root + "/game/", true},
        {root + "/gameplay", root + "/game", false}, {root + "/game", root + "/game/Pack", false},
        {"/anything", "/", true},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatformFolder::IsWithin(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}

// A file name of the full 255 bytes is written whole: the temporary's name is cut to fit.
TEST(PlatformFolder, AtomicWriteTakesAFileNameOfTheFullLength) {
    TempFolder t;
    const std::string name(255, 'w');
    ASSERT_TRUE(PlatformWriteFileAtomic((t.Path() / name).string(), "whole", 5));
    EXPECT_EQ(TempFolder::Read(t.Path() / name), "whole");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(t.Path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{name});
}

TEST(PlatformFile, ModesAndSeeks) {
    TempFolder t;
    const std::string path = t.Path().string() + "\\Out.BIN";
    {
        PlatformFile f;
        ASSERT_TRUE(f.Open(path, PlatformFile::Access::Write));
        EXPECT_EQ(f.Write("0123456789", 10), 10);
    }
    PlatformFile f;
    ASSERT_TRUE(f.Open(t.Path().string() + "/out.bin", PlatformFile::Access::Read));
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.Seek(-3, PlatformFile::Origin::End), 7);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 3);
    EXPECT_STREQ(buf, "789");
    EXPECT_EQ(f.Seek(-1, PlatformFile::Origin::Begin), -1);
    EXPECT_EQ(PlatformGetLastError(), EINVAL);

    PlatformFile attr;
    ASSERT_TRUE(attr.Open(path, PlatformFile::Access::AttrOnly));
    EXPECT_EQ(attr.Read(buf, 4), -1);
    EXPECT_FALSE(PlatformIsMediaError());
}

TEST(PlatformFile, FoldersAreRefusedInEveryMode) {
    TempFolder t;
    t.MakeFolder("Sub");
    for (const auto access : {PlatformFile::Access::Read, PlatformFile::Access::AttrOnly,
                              PlatformFile::Access::Write, PlatformFile::Access::Append}) {
        PlatformFile f;
        EXPECT_FALSE(f.Open(t.EnginePath() + "sub", access)) << int(access);
        EXPECT_EQ(PlatformGetLastError(), EISDIR) << int(access);
        EXPECT_FALSE(f.IsOpen());
    }
    EXPECT_TRUE(fs::is_directory(t.Path() / "Sub"));
}

// The first bytes of a file opened for reading are taken at open; reads and seeks
// within them, across their end and past it give the file's bytes and positions.
TEST(PlatformFile, ReadsAndSeeksAcrossTheFirstBytes) {
    TempFolder t;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += char('a' + i * 7 % 26);
    const std::string path = t.Write("data.bin", bytes).string();
    struct Step {
        enum { Read, Seek } op;
        int64_t value;
        PlatformFile::Origin origin;
    };
    using O = PlatformFile::Origin;
    const std::vector<std::vector<Step>> scripts = {
        {{Step::Read, 4, {}}, {Step::Read, 3000, {}}, {Step::Read, 1, {}}},
        {{Step::Read, 100, {}}, {Step::Seek, -60, O::Current}, {Step::Read, 10, {}}, {Step::Seek, 0, O::Current},
         {Step::Seek, 600, O::Current}, {Step::Read, 50, {}}, {Step::Seek, -700, O::Current}, {Step::Read, 5, {}}},
        {{Step::Seek, 511, O::Begin}, {Step::Read, 1, {}}, {Step::Read, 1, {}}, {Step::Seek, 10, O::Begin},
         {Step::Read, 600, {}}},
        {{Step::Seek, 512, O::Begin}, {Step::Read, 3, {}}, {Step::Seek, 2000, O::Begin}, {Step::Read, 2000, {}}},
        {{Step::Seek, -4, O::End}, {Step::Read, 8, {}}, {Step::Seek, 0, O::Begin}, {Step::Read, 700, {}}},
        {{Step::Read, 3, {}}, {Step::Seek, -4, O::Current}, {Step::Read, 2, {}}, {Step::Seek, -1, O::Begin},
         {Step::Read, 2, {}}},
    };
    for (size_t s = 0; s < scripts.size(); ++s) {
        PlatformFile f;
        ASSERT_TRUE(f.Open(path, PlatformFile::Access::Read));
        int64_t position = 0;
        for (const Step& step : scripts[s]) {
            if (step.op == Step::Read) {
                std::string got(size_t(step.value), '\0');
                const int64_t n = f.Read(got.data(), step.value);
                const int64_t want = std::min<int64_t>(step.value, int64_t(bytes.size()) - position);
                ASSERT_EQ(n, want) << s;
                EXPECT_EQ(got.substr(0, size_t(n)), bytes.substr(size_t(position), size_t(n))) << s;
                position += n;
            } else {
                const int64_t base = step.origin == O::Begin ? 0 : step.origin == O::End ? int64_t(bytes.size()) : position;
                const int64_t target = base + step.value;
                // A place before the start fails and leaves the position alone.
                EXPECT_EQ(f.Seek(step.value, step.origin), target < 0 ? -1 : target) << s;
                if (target >= 0) position = target;
            }
        }
    }
}
