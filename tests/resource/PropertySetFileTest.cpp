// The ".prop" file form of property sets, and the operations on whole sets.
#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PropertySetFixture.h"
#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Quaternion.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "meta/StreamTestSupport.h"
#include "platform/FileChangeCount.h"
#include "platform/PlatformFolderTestSwitches.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "support/TempFolder.h"

namespace {

// A value type only this test knows, so its name can be made unknown in a file.
struct PropTestOnly {
    int mX = 0;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<PropTestOnly> r;
        r.Flags(ClassFlag_NotBlocked);
        r.Member<&PropTestOnly::mX>("mX");
        return r.Done();
    }
};

} // namespace

template <> struct MetaTypeName<PropTestOnly> : MetaNamed<"class PropTestOnly"> {};

namespace {

int gCallbacks = 0;
void CountFloat(float) { ++gCallbacks; }

std::string F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
}
std::string Str(const std::string& s) { return U32(uint32_t(s.size())) + s; }

// Whether the system would watch `file` for this process: a watch to be had, on a file
// system whose every change passes through this machine (elsewhere a file is asked at
// every frame, as it must be).
bool SystemWatches(const std::filesystem::path& file) {
    struct statfs fs;
    if (statfs(file.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        break;
    default:
        return false;
    }
    const int queue = inotify_init1(IN_CLOEXEC);
    if (queue < 0) return false;
    const bool watched = inotify_add_watch(queue, file.c_str(), IN_MODIFY) >= 0;
    close(queue);
    return watched;
}

class PropertySetFileTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        gCallbacks = 0;
    }

    // The file's plain section: class list, then the set's body.
    std::string Write(PropertySet& set, const char* name) {
        MetaStream s;
        EXPECT_TRUE(s.Open(mDir.Path(name), MetaStream::eMode_Write));
        PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), s);
        EXPECT_TRUE(s.Close());
        return SectionOf(mDir.ReadFile(name));
    }
    bool Read(PropertySet& set, const char* name) {
        MetaStream s;
        if (!s.Open(mDir.Path(name), MetaStream::eMode_Read)) return false;
        PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), s);
        return !s.HasFailed();
    }
    template <class T>
    static T Get(PropertySet& set, const char* key) {
        T value{};
        EXPECT_TRUE(set.GetKeyValue(String(key), value, false)) << key;
        return value;
    }

    MountedFolder mDir;
};

TEST_F(PropertySetFileTest, BodyLayoutGroupsKeysByTypeName) {
    Handle<PropertySet> base = MakeSet("base.prop");
    PropertySet set;
    set.mPropertyFlags.mFlags = 0x10;
    ASSERT_TRUE(set.AddParent(base));
    set.SetKeyValue(String("b"), 1.5f, true);
    set.SetKeyValue(String("a"), 2.0f, true);
    set.SetKeyValue(String("c"), true, true);
    const std::string section = Write(set, "layout.prop");
    const std::string keys = U32(2) + Str("bool") + U32(1) + Str("c") + "1" + Str("float") + U32(2) + Str("a") +
                             F32(2.0f) + Str("b") + F32(1.5f);
    const std::string body = U32(0x10) + U32(21) + U32(1) + Str("base.prop") + U32(uint32_t(4 + keys.size())) + keys;
    ASSERT_GE(section.size(), body.size());
    EXPECT_EQ(section.substr(section.size() - body.size()), body);
    // The same set writes the same bytes.
    EXPECT_EQ(Write(set, "again.prop"), section);

    PropertySet empty;
    const std::string none = Write(empty, "empty.prop");
    EXPECT_EQ(none.substr(none.size() - 20), U32(0) + U32(8) + U32(0) + U32(8) + U32(0));
}

TEST_F(PropertySetFileTest, EveryValueTypeRoundTripsAndReadKeysArePending) {
    Handle<PropertySet> base = MakeSet("base.prop");
    PropertySet set;
    set.AddParent(base);
    set.SetKeyValue(String("bool"), true, true);
    set.SetKeyValue(String("int"), -5, true);
    set.SetKeyValue(String("float"), 0.25f, true);
    set.SetKeyValue(String("string"), String("text"), true);
    set.SetKeyValue(String("v2"), Vector2(1, 2), true);
    set.SetKeyValue(String("v3"), Vector3(1, 2, 3), true);
    set.SetKeyValue(String("quat"), Quaternion(0, 0, 0.6f, 0.8f), true);
    set.SetKeyValue(String("color"), Color(0.1f, 0.2f, 0.3f, 0.4f), true);
    set.SetKeyValue(String("handle"), base, true);
    DCArray<float> list;
    *list.AddElement() = 7.0f;
    set.SetKeyValue(String("list"), list, true);
    Write(set, "all.prop");
    PropertySet::UpdateAll();

    PropertySet back;
    back.SetKeyValue(String("kept"), 3, true);
    back.SetKeyValue(String("float"), 9.0f, true);
    PropertySet::UpdateAll();
    back.AddKeyCallback<float>(String("float"), &CountFloat);
    ASSERT_TRUE(Read(back, "all.prop"));
    EXPECT_EQ(Get<int>(back, "kept"), 3);
    EXPECT_TRUE(Get<bool>(back, "bool"));
    EXPECT_EQ(Get<int>(back, "int"), -5);
    EXPECT_EQ(Get<float>(back, "float"), 0.25f);
    EXPECT_EQ(Get<String>(back, "string"), "text");
    EXPECT_EQ(Get<Vector2>(back, "v2").y, 2.0f);
    EXPECT_EQ(Get<Vector3>(back, "v3").z, 3.0f);
    EXPECT_EQ(Get<Quaternion>(back, "quat").w, 0.8f);
    EXPECT_EQ(Get<Color>(back, "color").a, 0.4f);
    EXPECT_EQ(Get<Handle<PropertySet>>(back, "handle"), base);
    EXPECT_EQ(Get<DCArray<float>>(back, "list")[0], 7.0f);
    ASSERT_EQ(back.mParentList.size(), 1u);
    EXPECT_EQ(back.mParentList.front(), base);
    EXPECT_EQ(Of(base).Children().size(), 2u);
    EXPECT_EQ(gCallbacks, 0);
    PropertySet::UpdateAll();
    EXPECT_EQ(gCallbacks, 1);
}

TEST_F(PropertySetFileTest, SetsHeldUnderKeysReadBackWithTheirKeys) {
    PropertySet set;
    set.AddKey(String("outer"), GetMetaClassDescription<PropertySet>());
    auto* outer = set.GetKeyValuePtr<PropertySet>(String("outer"), false);
    outer->SetKeyValue(String("rate"), 0.5f, true);
    outer->AddKey(String("inner"), GetMetaClassDescription<PropertySet>());
    outer->GetKeyValuePtr<PropertySet>(String("inner"), false)->SetKeyValue(String("name"), String("deep"), true);
    const std::string section = Write(set, "nested.prop");

    PropertySet back;
    ASSERT_TRUE(Read(back, "nested.prop"));
    auto* readOuter = back.GetKeyValuePtr<PropertySet>(String("outer"), false);
    ASSERT_NE(readOuter, nullptr);
    EXPECT_EQ(Get<float>(*readOuter, "rate"), 0.5f);
    auto* readInner = readOuter->GetKeyValuePtr<PropertySet>(String("inner"), false);
    ASSERT_NE(readInner, nullptr);
    EXPECT_EQ(Get<String>(*readInner, "name"), "deep");
    EXPECT_EQ(Write(back, "again.prop"), section);
}

TEST_F(PropertySetFileTest, UnknownTypeNameEndsTheKeysButNotTheRead) {
    PropertySet set;
    set.SetKeyValue(String("a"), true, true);
    set.SetKeyValue(String("b"), PropTestOnly{4}, true);
    set.SetKeyValue(String("c"), 1.0f, true);
    std::string section = Write(set, "unknown.prop");
    size_t at = section.rfind("class PropTestOnly");
    ASSERT_NE(at, std::string::npos);
    section.replace(at, 18, "class PropTestNone");
    mDir.WriteFile("unknown.prop", MakeFile(MetaStream::kTagPlain, section, kSmallBlocks));

    PropertySet back;
    EXPECT_TRUE(Read(back, "unknown.prop"));
    EXPECT_TRUE(back.ExistKey(String("a"), false));
    EXPECT_FALSE(back.ExistKey(String("b"), false));
    EXPECT_FALSE(back.ExistKey(String("c"), false));
}

// Files whose parents lead back to themselves: the set naming itself, and a ring
// of three. Each loads with the parent that closes the ring dropped, the rest of
// the chain still inherits, and shutdown frees every set.
TEST_F(PropertySetFileTest, ParentCyclesInFilesAreDroppedAndEverySetIsFreed) {
    auto body = [](std::vector<std::string> parents, const char* key) {
        std::string list = U32(uint32_t(parents.size()));
        for (const std::string& parent : parents) list += Str(parent);
        const std::string keys = U32(1) + Str("int") + U32(1) + Str(key) + U32(7);
        return U32(0) + U32(uint32_t(4 + list.size())) + list + U32(uint32_t(4 + keys.size())) + keys;
    };
    // The class list comes from a set the writer wrote.
    std::string header;
    {
        PropertySet model;
        ASSERT_TRUE(model.AddParent(MakeSet("model_parent.prop")));
        model.SetKeyValue(String("k"), 7, true);
        const std::string section = Write(model, "model.prop");
        const std::string modelBody = body({"model_parent.prop"}, "k");
        ASSERT_EQ(section.substr(section.size() - modelBody.size()), modelBody);
        header = section.substr(0, section.size() - modelBody.size());
    }
    auto file = [&](const char* name, std::vector<std::string> parents, const char* key) {
        mDir.WriteFile(name, MakeFile(MetaStream::kTagPlain, header + body(parents, key), kLargeBlocks));
    };
    file("self.prop", {"self.prop", "other.prop"}, "s");
    file("a.prop", {"b.prop"}, "ka");
    file("b.prop", {"c.prop"}, "kb");
    file("c.prop", {"a.prop"}, "kc");
    {
        Handle<PropertySet> self(String("self.prop"));
        ASSERT_NE(PropertySet::Resolve(self), nullptr);
        ASSERT_EQ(Of(self).mParentList.size(), 1u);  // the missing parent stays, unresolved
        EXPECT_EQ(Of(self).mParentList.front().GetObjectName(), String("other.prop"));

        Handle<PropertySet> a(String("a.prop")), b(String("b.prop")), c(String("c.prop"));
        ASSERT_NE(PropertySet::Resolve(a), nullptr);
        EXPECT_TRUE(Of(a).mParentList.empty());
        EXPECT_EQ(Of(b).mParentList.size(), 1u);
        EXPECT_EQ(Of(c).mParentList.size(), 1u);
        EXPECT_EQ(Get<int>(Of(b), "kb"), 7);
        int inherited = 0;
        EXPECT_TRUE(Of(b).GetKeyValue(String("ka"), inherited, true));
        EXPECT_FALSE(Of(a).ExistKey(String("kb"), true));
        Set<Handle<PropertySet>> ancestors;
        Of(b).GetParents(ancestors, true);
        EXPECT_EQ(ancestors.size(), 2u);
    }
    PropertySet::UpdateAll();
    mCache->Shutdown();
    Set<String> left;
    mCache->CollectNames(left);
    EXPECT_TRUE(left.empty());
}

// A load of a set's own file that failed, for want of the file or on what it held,
// is tried again once the file is there or was written since (a game that deleted a
// set, or wrote a wrong file over it, and then wrote or copied a good one; a new game
// after that). A file left as it is is read and reported once, not at every use. The
// engine's own write is seen at once; one by another program (the folder's bytes
// written here directly) from the next frame on.
TEST_F(PropertySetFileTest, ASetWhoseLoadFailedLoadsOnceItsFileIsPutRight) {
    PropertySet written;
    written.SetKeyValue(String("k"), 7, true);
    enum class File { Missing, Damaged, OtherDamage, Good, Left };
    struct Case {
        const char* name;
        File first, then;  // the file at the first load, and what is done to it after
    };
    const Case cases[] = {
        {"late.prop", File::Missing, File::Good},
        {"late_damaged.prop", File::Missing, File::Damaged},
        {"mended.prop", File::Damaged, File::Good},
        {"damaged_again.prop", File::Damaged, File::OtherDamage},
        {"left.prop", File::Damaged, File::Left},
        {"left_missing.prop", File::Missing, File::Left},
    };
    const auto put = [&](const char* name, File file) {
        if (file == File::Damaged) mDir.WriteFile(name, "not a set");
        if (file == File::OtherDamage) mDir.WriteFile(name, "not a set either");
        if (file == File::Good) Write(written, name);
        // Another program's change counts once a frame begins (the frame loop counts
        // one there); the engine's own write at once.
        if (file != File::Good) CountFileChange();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.name, c.first);
        Handle<PropertySet> set{String(c.name)};
        EXPECT_EQ(PropertySet::Resolve(set), nullptr);
        HandleObjectInfo* record = set.mpHandleObjectInfo;
        EXPECT_TRUE(record->HasFlags(HandleObjectInfo::eLoadFailed));
        EXPECT_FALSE(record->FileChanged());
        EXPECT_EQ(PropertySet::Resolve(set), nullptr);
        put(c.name, c.then);
        EXPECT_EQ(record->FileChanged(), c.then != File::Left);
        PropertySet* loaded = PropertySet::Resolve(set);
        if (c.then != File::Good) {
            EXPECT_EQ(loaded, nullptr);
            EXPECT_TRUE(record->HasFlags(HandleObjectInfo::eLoadFailed));
            EXPECT_FALSE(record->FileChanged());
            continue;
        }
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(Get<int>(*loaded, "k"), 7);
    }
}

// A failed file is watched by the system rather than asked after every frame; what
// another program does that leaves the watched file itself untouched is still seen
// from the next frame on: the folder holding it replaced by one with a good file, a
// link's target written in place, the link led to a good file, and the file written
// with its old size and times put back.
TEST_F(PropertySetFileTest, ASetPutRightByAnotherProgramLoadsWhateverItTouched) {
    PropertySet written;
    written.SetKeyValue(String("k"), 7, true);
    Write(written, "good.prop");
    const std::string good = mDir.ReadFile("good.prop");
    const std::string bad(good.size(), 'x');  // the good file's size
    TempFolder outer;
    FileSysBase& files = *FileSysBase::Get();
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> mend;
    };
    const Case cases[] = {
        {"replaced_folder.prop",
         [&](const std::filesystem::path& folder) {
             std::filesystem::rename(folder, folder.string() + "_old");
             outer.Write(folder.filename().string() + "/replaced_folder.prop", good);
         }},
        {"link_target_written.prop",
         [&](const std::filesystem::path&) { outer.Write("target_written.prop", good); }},
        {"link_led_elsewhere.prop",
         [&](const std::filesystem::path& folder) {
             const std::filesystem::path link = folder / "link_led_elsewhere.prop";
             std::filesystem::remove(link);
             std::filesystem::create_symlink(outer.Write("target_good.prop", good), link);
         }},
        {"same_size_and_times.prop",
         [&](const std::filesystem::path& folder) {
             const std::filesystem::path file = folder / "same_size_and_times.prop";
             const auto times = std::filesystem::last_write_time(file);
             outer.Write(std::filesystem::relative(file, outer.Path()).string(), good);
             std::filesystem::last_write_time(file, times);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sub = "sets" + std::to_string(n++);
        const std::filesystem::path folder = outer.MakeFolder(sub);
        if (std::string(c.name).rfind("link_", 0) == 0)
            std::filesystem::create_symlink(outer.Write(std::string(c.name) == "link_target_written.prop"
                                                            ? "target_written.prop"
                                                            : "target_bad.prop",
                                                        bad),
                                            folder / c.name);
        else
            outer.Write(sub + "/" + c.name, bad);
        DirectoryWin32 dir(String((folder.string() + "\\").c_str()), false);
        files.AddRoot(&dir, false);
        CountFileChange();
        Handle<PropertySet> set{String(c.name)};
        EXPECT_EQ(PropertySet::Resolve(set), nullptr);
        HandleObjectInfo* record = set.mpHandleObjectInfo;
        CountFileChange();  // a frame: nothing changed
        EXPECT_FALSE(record->FileChanged());
        c.mend(folder);
        CountFileChange();  // the next frame
        EXPECT_TRUE(record->FileChanged());
        PropertySet* loaded = PropertySet::Resolve(set);
        EXPECT_NE(loaded, nullptr);
        if (loaded) EXPECT_EQ(Get<int>(*loaded, "k"), 7);
        set.Clear();
        files.RemoveRoot(&dir);
    }
}

// A failed file is watched by the system rather than asked with a stat after every frame:
// sets whose files would not load, each used in every frame, cost their folder a stat a
// frame, not a stat of each (20 sets in 50 frames: 50 stats, not 1,000). A file the system cannot watch for us (a link, a file past
// the watches the engine keeps) is asked at every frame instead; there as with a watch,
// what another program writes is seen at the next frame. Counted, not timed.
TEST_F(PropertySetFileTest, FailedFilesAreWatchedNotAskedAfterEveryFrame) {
    PropertySet written;
    written.SetKeyValue(String("k"), 7, true);
    Write(written, "good.prop");
    const std::string good = mDir.ReadFile("good.prop");
    FileSysBase& files = *FileSysBase::Get();
    const struct Row {
        const char* what;
        bool links;
        int sets, frames;
        bool watched;  // every set can be watched
    } rows[] = {
        {"plain files", false, 20, 50, true},
        {"links", true, 20, 5, false},
        {"past the watches kept", false, 400, 3, false},
    };
    int r = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder outer;
        const std::filesystem::path folder = outer.MakeFolder("sets");
        std::vector<std::string> names;
        // Where another program writes the set's bytes.
        const auto writtenAt = [&](const std::string& name) {
            return (row.links ? "targets/" : "sets/") + name;
        };
        for (int i = 0; i < row.sets; ++i) {
            names.push_back("row" + std::to_string(r) + "_failed" + std::to_string(i) + ".prop");
            const std::filesystem::path file = outer.Write(writtenAt(names.back()), "not a set");
            if (row.links) std::filesystem::create_symlink(file, folder / names.back());
        }
        ++r;
        DirectoryWin32 dir(String((folder.string() + "\\").c_str()), false);
        files.AddRoot(&dir, false);
        CountFileChange();
        std::vector<Handle<PropertySet>> sets;
        for (const std::string& name : names) {
            sets.emplace_back(String(name.c_str()));
            EXPECT_EQ(PropertySet::Resolve(sets.back()), nullptr);
        }
        const uint64_t before = PlatformFolderTestSwitches::FileStates();
        for (int frame = 0; frame < row.frames; ++frame) {
            CountFileChange();  // a frame begins
            for (Handle<PropertySet>& set : sets) ASSERT_EQ(PropertySet::Resolve(set), nullptr);
        }
        const uint64_t asked = PlatformFolderTestSwitches::FileStates() - before;
        if (row.watched && !SystemWatches(folder / names.front()))
            std::fprintf(stderr, "The system watches no file here: the stats a frame are not counted\n");
        else if (row.watched)  // well under a stat of each set a frame (a frame's own stats aside)
            EXPECT_LT(asked, uint64_t(row.sets * row.frames / 4)) << "a stat of each set a frame: "
                                                                 << row.sets * row.frames;
        // Another program puts the first set and the last right: both load at the next frame.
        for (const size_t i : {size_t(0), names.size() - 1}) outer.Write(writtenAt(names[i]), good);
        CountFileChange();
        for (const size_t i : {size_t(0), names.size() - 1}) {
            SCOPED_TRACE(names[i]);
            PropertySet* loaded = PropertySet::Resolve(sets[i]);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(Get<int>(*loaded, "k"), 7);
        }
        sets.clear();
        files.RemoveRoot(&dir);
    }
}

// What the engine does to the game's files and folders is seen at the next use of a
// set whose load failed, in the same frame: a copy over its file or onto its name, the
// deletion of a wrong file that hid the good one behind it, a folder holding it mounted
// or enabled.
TEST_F(PropertySetFileTest, ASetPutRightByTheEngineLoadsAtItsNextUseInTheSameFrame) {
    PropertySet written;
    written.SetKeyValue(String("k"), 7, true);
    Write(written, "good.prop");
    const std::string good = mDir.ReadFile("good.prop");
    TempFolder behind, front, off;
    behind.Write("hidden.prop", good);
    front.Write("mounted.prop", good);
    off.Write("enabled.prop", good);
    FileSysBase& files = *FileSysBase::Get();
    DirectoryWin32 behindDir(String(behind.EnginePath().c_str()), false);
    DirectoryWin32 frontDir(String(front.EnginePath().c_str()), false);
    DirectoryWin32 offDir(String(off.EnginePath().c_str()), false);
    files.AddRoot(&behindDir, false);
    offDir.SetDisabled(true, false);
    files.AddRoot(&offDir, false);
    bool frontMounted = false;
    mDir.WriteFile("copied.prop", "not a set");
    mDir.WriteFile("hidden.prop", "not a set");
    struct Case {
        const char* name;
        std::function<void()> mend;
    };
    const Case cases[] = {
        {"copied.prop", [&] { files.Copy(String("good.prop"), String("copied.prop")); }},
        {"copied_missing.prop", [&] { files.Copy(String("good.prop"), String("copied_missing.prop")); }},
        {"hidden.prop", [&] { files.Delete(String("hidden.prop")); }},
        {"mounted.prop",
         [&] {
             files.AddRoot(&frontDir, true);
             frontMounted = true;
         }},
        {"enabled.prop", [&] { offDir.SetDisabled(false, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle<PropertySet> set{String(c.name)};
        EXPECT_EQ(PropertySet::Resolve(set), nullptr);
        EXPECT_FALSE(set.mpHandleObjectInfo->FileChanged());
        EXPECT_EQ(PropertySet::Resolve(set), nullptr);
        c.mend();
        PropertySet* loaded = PropertySet::Resolve(set);
        EXPECT_NE(loaded, nullptr);
        if (loaded) EXPECT_EQ(Get<int>(*loaded, "k"), 7);
    }
    if (frontMounted) files.RemoveRoot(&frontDir);
    files.RemoveRoot(&offDir);
    files.RemoveRoot(&behindDir);
}

TEST_F(PropertySetFileTest, UnserialisedSetWritesAndReadsNothing) {
    PropertySet set;
    set.mPropertyFlags.mFlags = 0x800;
    set.SetKeyValue(String("secret"), 1.0f, true);
    EXPECT_EQ(Write(set, "none.prop").find("secret"), std::string::npos);

    PropertySet normal;
    normal.SetKeyValue(String("k"), 1.0f, true);
    Write(normal, "normal.prop");
    PropertySet skipped;
    skipped.mPropertyFlags.mFlags = 0x800;
    EXPECT_TRUE(Read(skipped, "normal.prop"));
    EXPECT_FALSE(skipped.ExistKey(String("k"), false));
    EXPECT_EQ(skipped.mPropertyFlags.mFlags, 0x800);
}

// No writer stores the "not serialised" bit, but a damaged file can: the set read
// from it must still write its bytes, or the file saved from it would not load.
TEST_F(PropertySetFileTest, StoredUnserialisedBitIsNotTakenFromAFile) {
    PropertySet set;
    set.mPropertyFlags.mFlags = 0x200;
    set.SetKeyValue(String("k"), 7, true);
    std::string section = Write(set, "stored.prop");
    size_t at = section.rfind(U32(0x200) + U32(8) + U32(0));
    ASSERT_NE(at, std::string::npos);
    section.replace(at, 4, U32(0xA00));
    mDir.WriteFile("stored.prop", MakeFile(MetaStream::kTagPlain, section, kSmallBlocks));

    PropertySet back;
    ASSERT_TRUE(Read(back, "stored.prop"));
    EXPECT_EQ(back.mPropertyFlags.mFlags, 0x200);
    Write(back, "again.prop");
    PropertySet again;
    ASSERT_TRUE(Read(again, "again.prop"));
    EXPECT_EQ(Get<int>(again, "k"), 7);
}

TEST_F(PropertySetFileTest, RuntimeSetTravelsInsideTheKeyBlock) {
    PropertySet set;
    set.CreateRuntimeSet();
    set.RuntimeSet()->SetKeyValue(String("inner"), 5, true);
    set.SetKeyValue(String("outer"), 6, true);
    Write(set, "runtime.prop");
    PropertySet back;
    ASSERT_TRUE(Read(back, "runtime.prop"));
    ASSERT_NE(back.RuntimeSet(), nullptr);
    EXPECT_EQ(Get<int>(*back.RuntimeSet(), "inner"), 5);
    EXPECT_EQ(Get<int>(back, "outer"), 6);
    EXPECT_FALSE(back.ExistKey(String("inner"), false));
}

TEST_F(PropertySetFileTest, ImportCopiesProvidedValuesAsLocalKeys) {
    Handle<PropertySet> grand = MakeSet("grand.prop"), src = MakeSet("src.prop"), dst = MakeSet("dst.prop"),
                        filter = MakeSet("filter.prop");
    Of(grand).SetKeyValue(String("inherited"), 1, true);
    Of(src).SetKeyValue(String("own"), 2, true);
    Of(src).AddParent(grand);
    Of(filter).SetKeyValue(String("inherited"), 0, true);

    Of(dst).ImportKeyValues(Of(src), false, false, Handle<PropertySet>());
    EXPECT_EQ(Get<int>(Of(dst), "own"), 2);
    EXPECT_FALSE(Of(dst).ExistKey(String("inherited"), true));

    Handle<PropertySet> dst2 = MakeSet("dst2.prop");
    Of(dst2).ImportKeyValues(Of(src), true, true, Handle<PropertySet>());
    EXPECT_EQ(Get<int>(Of(dst2), "inherited"), 1);
    EXPECT_TRUE(Of(dst2).HasParent(grand, false));

    // A filter limits the keys, and the parents to itself.
    Handle<PropertySet> dst3 = MakeSet("dst3.prop");
    Of(dst3).ImportKeyValues(Of(src), true, true, filter);
    EXPECT_TRUE(Of(dst3).ExistKey(String("inherited"), false));
    EXPECT_FALSE(Of(dst3).ExistKey(String("own"), false));
    EXPECT_FALSE(Of(dst3).HasParent(grand, true));
}

TEST_F(PropertySetFileTest, MakeKeyLocalRunsOnlyStructureCallbacks) {
    Handle<PropertySet> parent = MakeSet("p.prop"), child = MakeSet("c.prop");
    Of(parent).SetKeyValue(String("k"), 2.5f, true);
    Of(child).AddParent(parent);
    PropertySet::UpdateAll();
    int structure = 0;
    struct Counter {
        int* mpCount;
        void OnSet(PropertySet*) { ++*mpCount; }
    } counter{&structure};
    Of(child).KeysChangedCallbacks().Add(Method<Counter, PropertySet>::Create(&counter, &Counter::OnSet));
    Of(child).AddKeyCallback<float>(String("k"), &CountFloat);

    Of(child).MakeKeyLocal(String("k"));
    Of(child).MakeKeyLocal(String("missing"));
    EXPECT_EQ(Get<float>(Of(child), "k"), 2.5f);
    EXPECT_FALSE(Of(child).ExistKey(String("missing"), true));
    PropertySet::UpdateAll();
    EXPECT_EQ(gCallbacks, 0);
    EXPECT_EQ(structure, 1);
}

TEST_F(PropertySetFileTest, RemoveKeysEqualToAnyParentAndValidate) {
    Handle<PropertySet> first = MakeSet("first.prop"), second = MakeSet("second.prop"), set = MakeSet("set.prop");
    Of(first).SetKeyValue(String("k"), 1, true);
    Of(second).SetKeyValue(String("k"), 2, true);
    Of(second).SetKeyValue(String("same"), String("x"), true);
    Of(set).AddParent(first);
    Of(set).AddParent(second);
    Of(set).SetKeyValue(String("k"), 2, true);
    Of(set).SetKeyValue(String("same"), String("x"), true);
    Of(set).SetKeyValue(String("differs"), 3, true);
    Of(set).SetKeyValue(String("kept"), 1, true);
    Of(first).SetKeyValue(String("kept"), 1, true);
    Of(set).GetKeyInfo(String("kept"), false, false)->mKeyFlags |= PropertySet::KeyInfo::eKept;
    PropertySet::UpdateAll();

    Of(set).RemoveKeysEqualToParents();
    EXPECT_FALSE(Of(set).ExistKey(String("k"), false));
    EXPECT_FALSE(Of(set).ExistKey(String("same"), false));
    EXPECT_TRUE(Of(set).ExistKey(String("differs"), false));
    EXPECT_TRUE(Of(set).ExistKey(String("kept"), false));

    EXPECT_TRUE(Of(set).Validate(Of(second)));
    PropertySet reference;
    reference.SetKeyValue(String("absent"), 0, true);
    EXPECT_FALSE(Of(set).Validate(reference));
}

} // namespace
