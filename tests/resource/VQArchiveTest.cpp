#include "resource/VQArchive.h"

#include "resource/ArchiveDirectory.h"

#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

String S(const std::string& text) { return String(text.data(), text.size()); }

std::string ReadAll(FileInterface* file)
{
    std::string out;
    char buf[5];  // small, so reads continue where the last one stopped
    for (int n; (n = file->Read(buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    return out;
}

const std::string kHero("hero\0mesh\xff bytes", 16);

// The id of a process that has ended.
long GonePid()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return long(child);
}

// Names in a folder that are temporaries of some file.
std::vector<std::string> Temporaries(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".vqtmp") || name == "vqarchive.temp") found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<float> gProgress;
void Progress(float f) { gProgress.push_back(f); }

} // namespace

// A game data home "Pack\\" holding loose files, the archive built from them by the
// writer, then the loose files removed so that lookups can only reach the archive.
class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.Write("Pack/Hero.d3dmesh", kHero);
        t.Write("Pack/prefs.prop", "prefs");
        t.Write("Pack/Sub/Deep.txt", "deep text");
        t.Write("Pack/empty.txt", "");
        home = t.EnginePath() + "Pack\\";
        archivePath = home + "data.vqarch";
        Mount();

        VQArchive writer;
        EXPECT_FALSE(writer.Load(S(archivePath)));  // no file yet: a new archive
        for (const char* name : {"Hero.d3dmesh", "prefs.prop", "Sub\\Deep.txt", "empty.txt", "missing.txt"})
            writer.AddBuildEntry(S(home + name), 0);
        gProgress.clear();
        ASSERT_TRUE(writer.Build(Progress));
        ASSERT_FALSE(gProgress.empty());
        EXPECT_FLOAT_EQ(gProgress.back(), 1.0f);
        EXPECT_FALSE(fs::exists(t.Path() / "Pack/vqarchive.temp"));
        ASSERT_EQ(writer.GetMembers().size(), 4u);  // the missing source is skipped

        for (const char* name : {"Pack/Hero.d3dmesh", "Pack/prefs.prop", "Pack/Sub/Deep.txt", "Pack/empty.txt"})
            fs::remove(t.Path() / name);
        Mount();
        pack->MountArchives();
        archive = dynamic_cast<VQArchive*>(files.FindOwner("hero.d3dmesh"));
        ASSERT_NE(archive, nullptr);
    }

    void TearDown() override
    {
        files.RemoveRoot(pack);
        delete pack;
    }

    void Mount()
    {
        if (pack) {
            files.RemoveRoot(pack);
            delete pack;
        }
        pack = new DirectoryWin32(S(home), true);
        files.AddRoot(pack, true);
        files.SetSpecialDirectory(FileSysBase::kGameDataHome, pack);
    }

    std::string Member(const char* name)
    {
        FileInterface* f = files.Open(name, 2);
        if (!f) return "<none>";
        std::string bytes = ReadAll(f);
        f->Close();
        return bytes;
    }

    TempFolder t;
    FileSysBase files;
    DirectoryWin32* pack = nullptr;
    VQArchive* archive = nullptr;
    std::string home, archivePath;
};

TEST_F(ArchiveFixture, MembersAreFoundByFileNamePartAndOpenedByWholeName)
{
    EXPECT_EQ(Member("Hero.d3dmesh"), kHero);
    EXPECT_EQ(Member("PREFS.PROP"), "prefs");
    EXPECT_EQ(Member("deep.txt"), "deep text");
    EXPECT_EQ(Member("empty.txt"), "");

    EXPECT_EQ(archive->FindOwner("models\\hero.d3dmesh"), archive);
    EXPECT_EQ(archive->FindOwner("nothing.txt"), nullptr);
    EXPECT_EQ(archive->Open("models\\hero.d3dmesh", 2), nullptr);  // whole name only
    EXPECT_EQ(archive->Open("hero.d3dmesh", 1), nullptr);          // read-only
    EXPECT_EQ(archive->GetAccess("hero.d3dmesh"), 2);
    EXPECT_FALSE(archive->SetWritable("hero.d3dmesh", true));

    EXPECT_EQ(archive->GetPath(), S(archivePath + "\\"));
    EXPECT_EQ(archive->FindDirectory(S(archivePath + "\\")), archive);
    EXPECT_EQ(archive->FindDirectory(S(home + "SUB\\")), archive);  // a folder the members came from
    EXPECT_EQ(archive->FindDirectory(S(home + "other\\")), nullptr);
    std::string slashes = archivePath + "/";
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    EXPECT_EQ(archive->FindDirectory(S(slashes)), archive);
    EXPECT_EQ(archive->FindDirectory(S(home + "Sub/")), archive);

    String name = "*.PROP";
    EXPECT_TRUE(archive->CompleteName(name));
    EXPECT_EQ(name, S(archivePath + "\\prefs.prop"));
}

TEST_F(ArchiveFixture, EnumerationWalksMembersInNameOrder)
{
    EXPECT_EQ(archive->FindFirstFile("*.TXT"), "deep.txt");
    EXPECT_EQ(archive->FindNextFile("*.txt"), "empty.txt");
    EXPECT_EQ(archive->FindNextFile("*.txt"), "");
    EXPECT_EQ(archive->FindFirstFile("*"), "deep.txt");
    EXPECT_EQ(archive->FindFirstFile("*.zzz"), "");
    EXPECT_EQ(archive->FindNextFile("*"), "");  // left at the end
    EXPECT_EQ(archive->FindFirstDirectory("*"), "");

    Set<String> names;
    archive->ListFiles(names, "*.TXT");
    EXPECT_EQ(std::vector<String>(names.begin(), names.end()), (std::vector<String>{"deep.txt", "empty.txt"}));
}

TEST_F(ArchiveFixture, SeekTellAndReadAtTheEnd)
{
    FileInterface* f = archive->Open("hero.d3dmesh", 2);
    FileInterface* g = archive->Open("prefs.prop", 2);
    ASSERT_TRUE(f && g);
    char buf[32];
    ASSERT_EQ(f->Read(buf, 4), 4);
    ASSERT_EQ(g->Read(buf + 4, 3), 3);  // reads of two members interleave on one file
    ASSERT_EQ(f->Read(buf + 7, 1), 1);
    EXPECT_EQ(std::string(buf, 8), std::string("hero") + "pre" + '\0');

    EXPECT_TRUE(f->Seek(0, 2));
    EXPECT_EQ(f->Tell(), int(kHero.size()));
    EXPECT_EQ(f->Read(buf, sizeof buf), 0);
    EXPECT_TRUE(f->Seek(100, 0));  // past the end is allowed, and reads nothing
    EXPECT_EQ(f->Read(buf, sizeof buf), 0);
    EXPECT_TRUE(f->Seek(-3, 2));
    EXPECT_EQ(f->Read(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "tes");
    EXPECT_TRUE(f->Seek(2, 0));
    EXPECT_TRUE(f->Seek(-1, 1));
    EXPECT_EQ(f->Tell(), 1);
    EXPECT_TRUE(f->Seek(5, 7));  // an unknown origin changes nothing
    EXPECT_EQ(f->Tell(), 1);
    // Before the member's start would read the archive's other bytes: refused.
    EXPECT_FALSE(f->Seek(-2, 1));
    EXPECT_EQ(f->Tell(), 1);
    EXPECT_EQ(f->Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "ero");
    f->Close();
    g->Close();
}

TEST_F(ArchiveFixture, RebuildingKeepsOldMembersAtTheirOffsets)
{
    const auto before = archive->GetMembers();
    t.Write("Pack/new.txt", "new member");
    t.Write("Pack/PREFS.PROP", "replaced prefs");
    {
        VQArchive writer;
        ASSERT_TRUE(writer.Load(S(archivePath)));
        writer.AddBuildEntry(S(home + "new.txt"), 0);
        writer.AddBuildEntry(S(home + "PREFS.PROP"), 0);
        ASSERT_TRUE(writer.Build());
        writer.WriteListing();
        // The writer reads its new directory back: its data base moved as it grew.
        FileInterface* f = writer.Open("hero.d3dmesh", 2);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadAll(f), kHero);
        f->Close();
    }
    fs::remove(t.Path() / "Pack/new.txt");
    fs::remove(t.Path() / "Pack/PREFS.PROP");
    Mount();
    pack->MountArchives();
    archive = dynamic_cast<VQArchive*>(files.FindOwner("new.txt"));
    ASSERT_NE(archive, nullptr);

    const auto& after = archive->GetMembers();
    ASSERT_EQ(after.size(), before.size() + 1);
    uint32_t oldDataLength = 0;
    for (const auto& [name, info] : before) {
        oldDataLength += info.mSize;
        if (name == "prefs.prop") continue;
        EXPECT_EQ(after.at(name).mOffset, info.mOffset) << name.c_str();
        EXPECT_EQ(after.at(name).mSize, info.mSize) << name.c_str();
    }
    // New bytes follow the old data, in byte order of the sources ("PREFS.PROP" first).
    EXPECT_EQ(after.at("prefs.prop").mOffset, oldDataLength);
    EXPECT_EQ(after.at("new.txt").mOffset, oldDataLength + 14);
    EXPECT_EQ(Member("hero.d3dmesh"), kHero);
    EXPECT_EQ(Member("deep.txt"), "deep text");
    EXPECT_EQ(Member("new.txt"), "new member");
    // A source differing from a member only in case replaces it: one record, new bytes.
    EXPECT_EQ(Member("prefs.prop"), "replaced prefs");
    EXPECT_EQ(archive->FindDirectory(S(home + "sub\\")), archive);  // folder records survive

    EXPECT_EQ(TempFolder::Read(t.Path() / "Pack/data.txt"),
              "deep.txt\ttxt\t9\nempty.txt\ttxt\t0\nhero.d3dmesh\td3dmesh\t16\n"
              "new.txt\ttxt\t10\nprefs.prop\tprop\t14\n");
    EXPECT_EQ(Temporaries(t.Path()), std::vector<std::string>{});
}

TEST_F(ArchiveFixture, BrokenArchivesAreRefusedAndMountingGoesOn)
{
    const std::string good = TempFolder::Read(t.Path() / "Pack/data.vqarch");
    // A cut archive and one whose data section was cut away sort before the good one.
    t.Write("Pack/a_cut.vqarch", good.substr(0, 20));
    t.Write("Pack/b_short.vqarch", good.substr(0, good.size() - 1));
    t.Write("Pack/c_empty.vqarch", "");
    Mount();
    pack->MountArchives();
    ASSERT_EQ(pack->GetChildCount(), 5);  // Sub\\ and four archives, refused ones empty
    for (int i = 0; i < pack->GetChildCount(); ++i) {
        auto* a = dynamic_cast<VQArchive*>(pack->GetChild(i));
        if (!a) continue;
        const bool isGood = a->GetPath() == S(archivePath + "\\");
        EXPECT_EQ(a->GetMembers().empty(), !isGood) << a->GetPath().c_str();
        FileInterface* f = a->Open("hero.d3dmesh", 2);
        EXPECT_EQ(f != nullptr, isGood);
        if (f) f->Close();
    }
    ASSERT_NE(files.FindOwner("hero.d3dmesh"), nullptr);
    EXPECT_EQ(files.FindOwner("hero.d3dmesh")->GetPath(), S(archivePath + "\\"));
    EXPECT_EQ(Member("hero.d3dmesh"), kHero);
}

// Folder records written by another hand may carry capitals; a rebuild writes every
// record lower-cased.
TEST_F(ArchiveFixture, RebuildWritesLoadedFolderRecordsLowerCased)
{
    const std::vector<std::string_view> folders = {"Art\\Meshes\\"};
    const std::vector<ArchiveDirectory::Member> members = {{"a.txt", 0, 0, 0}};
    const std::vector<unsigned char> head = ArchiveDirectory::Write(folders, members, 0);
    t.Write("Pack/mixed.vqarch", std::string(head.begin(), head.end()));
    {
        VQArchive writer;
        ASSERT_TRUE(writer.Load(S(home + "mixed.vqarch")));
        ASSERT_TRUE(writer.Build());
    }
    const std::string bytes = TempFolder::Read(t.Path() / "Pack/mixed.vqarch");
    ArchiveDirectory dir;
    ASSERT_TRUE(dir.ReadFromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    ASSERT_EQ(dir.Folders().size(), 1u);
    EXPECT_EQ(dir.Folders()[0], "art\\meshes\\");
}

// Records follow the byte order of the names as the writer was given them (capitals
// before small letters), each written lower-cased; lookups take any letter case.
TEST_F(ArchiveFixture, MixedCaseNamesGiveRecordsInTheOrderOfTheirNames)
{
    t.Write("Pack/alpha/prefs_PROJECT.prop", "project");
    t.Write("Pack/Zeta/ReadMe.TXT", "read me");
    t.Write("Pack/Zeta/boot.lua", "boot");
    Mount();
    {
        VQArchive writer;
        writer.Load(S(home + "order.vqarch"));
        for (const char* name : {"alpha\\prefs_PROJECT.prop", "Zeta\\ReadMe.TXT", "Zeta\\boot.lua"})
            writer.AddBuildEntry(S(home + name), 0);
        ASSERT_TRUE(writer.Build());
    }
    const std::string bytes = TempFolder::Read(t.Path() / "Pack/order.vqarch");
    ArchiveDirectory dir;
    ASSERT_TRUE(dir.ReadFromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    std::vector<std::string_view> names;
    for (const ArchiveDirectory::Member& m : dir.Members()) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"readme.txt", "boot.lua", "prefs_project.prop"}));
    EXPECT_EQ(dir.Folders(), (std::vector<std::string_view>{"zeta\\", "alpha\\"}));

    // The fixture's archive too: "Deep.txt" and "Hero.d3dmesh" ahead of "empty.txt".
    const std::string fixture = TempFolder::Read(t.Path() / "Pack/data.vqarch");
    ASSERT_TRUE(dir.ReadFromMemory(reinterpret_cast<const unsigned char*>(fixture.data()), fixture.size()));
    names.clear();
    for (const ArchiveDirectory::Member& m : dir.Members()) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"deep.txt", "hero.d3dmesh", "empty.txt", "prefs.prop"}));

    for (const char* name : {"Pack/alpha/prefs_PROJECT.prop", "Pack/Zeta/ReadMe.TXT", "Pack/Zeta/boot.lua"})
        fs::remove(t.Path() / name);
    Mount();
    pack->MountArchives();
    EXPECT_EQ(Member("README.txt"), "read me");
    EXPECT_EQ(Member("readme.TXT"), "read me");
    EXPECT_EQ(Member("Prefs_Project.PROP"), "project");
    EXPECT_EQ(Member("BOOT.LUA"), "boot");
    EXPECT_EQ(Member("HERO.d3dmesh"), kHero);
}

// A name completed through a location mounted with '/' and other letter case still
// gives a folder record relative to the game data home.
TEST_F(ArchiveFixture, FolderRecordsAreRelativeHoweverTheFolderWasMounted)
{
    t.Write("Pack/Zeta/ReadMe.TXT", "read me");
    Mount();
    std::string slashes = home;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    DirectoryWin32 zeta(S(slashes.substr(0, slashes.size() - 5) + "pack/ZETA/"), false);
    files.AddRoot(&zeta, true);
    {
        VQArchive writer;
        writer.Load(S(home + "zeta.vqarch"));
        writer.AddBuildEntry(S(home + "Zeta\\ReadMe.TXT"), 0);
        EXPECT_TRUE(writer.Build());
        EXPECT_EQ(writer.FindDirectory(S(home + "zeta\\")), &writer);
    }
    files.RemoveRoot(&zeta);
    const std::string bytes = TempFolder::Read(t.Path() / "Pack/zeta.vqarch");
    ArchiveDirectory dir;
    ASSERT_TRUE(dir.ReadFromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(dir.Folders(), (std::vector<std::string_view>{"zeta\\"}));
}

// A rebuild that cannot finish (a file-size limit standing in for a full disk, a folder
// where the archive should go) leaves the old archive byte for byte and no temporary;
// one that finishes removes what killed builds of that archive left, and nothing else.
TEST_F(ArchiveFixture, ABuildReplacesTheArchiveOnlyWhenComplete)
{
    const std::string old = TempFolder::Read(t.Path() / "Pack/data.vqarch");
    t.Write("Pack/big.bin", std::string(200000, 'b'));
    {
        struct rlimit before;
        getrlimit(RLIMIT_FSIZE, &before);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        VQArchive writer;
        ASSERT_TRUE(writer.Load(S(archivePath)));
        writer.AddBuildEntry(S(home + "big.bin"), 0);
        struct rlimit small = before;
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const bool built = writer.Build();
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(built);
        const std::string why = writer.GetBuildError().c_str();
        EXPECT_NE(why.find("writing " + archivePath + " failed: File too large"), std::string::npos) << why;
        // The writer still reads the old archive.
        FileInterface* f = writer.Open("hero.d3dmesh", 2);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadAll(f), kHero);
        f->Close();
    }
    EXPECT_EQ(TempFolder::Read(t.Path() / "Pack/data.vqarch"), old);
    EXPECT_EQ(Temporaries(t.Path()), std::vector<std::string>{});

    fs::create_directories(t.Path() / "Pack/folder.vqarch");
    {
        VQArchive writer;
        writer.Create(S(home + "folder.vqarch"));
        writer.AddBuildEntry(S(home + "big.bin"), 0);
        EXPECT_FALSE(writer.Build());
        EXPECT_NE(std::string(writer.GetBuildError().c_str()).find("is a folder"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(t.Path() / "Pack/folder.vqarch"));

    const std::string gone = std::to_string(GonePid()), alive = std::to_string(getppid());
    for (const std::string& name : {"data.vqarch." + gone + ".3.vqtmp", "data.vqarch." + alive + ".3.vqtmp",
                                    "other.vqarch." + gone + ".1.vqtmp"})
        t.Write("Pack/" + name, "left by a writer");
    {
        VQArchive writer;
        writer.Create(S(archivePath));  // a new archive: the old members go
        writer.AddBuildEntry(S(home + "big.bin"), 0);
        ASSERT_TRUE(writer.Build());
        EXPECT_EQ(writer.GetMembers().size(), 1u);
        EXPECT_TRUE(writer.GetBuildError().empty());
    }
    std::vector<std::string> left = {"data.vqarch." + alive + ".3.vqtmp", "other.vqarch." + gone + ".1.vqtmp"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Temporaries(t.Path()), left);
}

// Archives made by other writers: a capitalised member name is folded (and still
// found), two names that fold to one refuse the archive, and so does a file past what
// member positions can reach.
TEST_F(ArchiveFixture, ForeignNamesAreFoldedTwinsAndHugeArchivesRefused)
{
    auto make = [&](const char* file, std::vector<ArchiveDirectory::Member> members, const std::string& data) {
        const std::vector<unsigned char> head = ArchiveDirectory::Write({}, members, uint32_t(data.size()));
        t.Write(std::string("Pack/") + file, std::string(head.begin(), head.end()) + data);
        return S(home + file);
    };
    VQArchive upper;
    ASSERT_TRUE(upper.Load(make("upper.vqarch", {{"ReadMe.TXT", 0, 0, 4}, {"b.txt", 0, 4, 2}}, "abcdxy")));
    ASSERT_EQ(upper.GetMembers().size(), 2u);
    EXPECT_EQ(upper.GetMembers().begin()->first, "b.txt");
    EXPECT_EQ(upper.GetMembers().rbegin()->first, "readme.txt");
    FileInterface* f = upper.Open("README.txt", 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), "abcd");
    f->Close();

    VQArchive twins;
    EXPECT_FALSE(twins.Load(make("twins.vqarch", {{"A.txt", 0, 0, 1}, {"a.txt", 0, 1, 1}}, "xy")));
    EXPECT_TRUE(twins.GetMembers().empty());
    EXPECT_EQ(twins.Open("a.txt", 2), nullptr);

    const fs::path huge = t.Path() / "Pack/huge.vqarch";
    fs::copy_file(t.Path() / "Pack/data.vqarch", huge);
    fs::resize_file(huge, (uint64_t(1) << 31) + 16);  // sparse: nothing is written
    VQArchive big;
    EXPECT_FALSE(big.Load(S(home + "huge.vqarch")));
    EXPECT_TRUE(big.GetMembers().empty());
}
