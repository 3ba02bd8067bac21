// The ".prop" reader over arbitrary files: a property set read from the file
// (its flags, parents bound by name, keys of every value type, runtime sets),
// then written back and dispatched, with a sibling set in the cache that the
// file may name as a parent.
//
// The seeds in corpus/prop_reader are sets the writer made (one names the input
// itself as a parent; "tool_auto_acting.prop", "tool_dialog.prop",
// "module_style.prop", "module_footsteps.prop", "module_dialog.prop" and
// "module_dialog_choice.prop" are the acting and dialog tools', the style
// module's, the foot-steps module's and the dialog modules' defaults files); run with
// PROP_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/StartupTypes.h"
#include "chore/ActingPreferences.h"
#include "chore/Style.h"
#include "core/Color.h"
#include "core/Console.h"
#include "core/DCArray.h"
#include "core/Vector3.h"
#include "dialog/DialogModules.h"
#include "dialog/DialogToolPrefs.h"
#include "media/FootSteps.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/PlatformFile.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "support/FuzzDataFolder.h"

namespace {

std::filesystem::path gRoot;
std::filesystem::path gWorkingFolder;
std::string gPack;
FileSysBase* gFileSys = nullptr;
ConsoleBase* gConsole = nullptr;

void RemoveRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(gRoot, ec);
}

String PackPath(const char* name) { return String((gPack + name).c_str()); }

bool WriteSet(PropertySet& set, const char* name)
{
    MetaStream s;
    if (!s.Open(PackPath(name), MetaStream::eMode_Write))
        return false;
    PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), s);
    return s.Close();
}

// The same file with its section unscrambled, so mutations reach the set's body
// instead of the cipher.
std::string PlainCopy(const char* name)
{
    MetaStream s;
    if (!s.Open(PackPath(name), MetaStream::eMode_Read))
        std::abort();
    return FuzzDataFolder::PlainBytes(s);
}

void WriteSeed(PropertySet& set, const char* name, const std::string& folder)
{
    if (!WriteSet(set, name))
        std::abort();
    std::filesystem::copy_file(gRoot / "Pack" / name, std::filesystem::path(folder) / name,
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(std::filesystem::path(folder) / ("plain_" + std::string(name)), std::ios::binary) << PlainCopy(name);
}

// A file some writer of the engine made, and its plain copy, as seeds.
void CopyWrittenSeed(const std::filesystem::path& written, const std::string& folder)
{
    const std::string name = written.filename().string();
    const std::filesystem::path seed = std::filesystem::path(folder) / name;
    std::filesystem::copy_file(written, seed, std::filesystem::copy_options::overwrite_existing);
    // The writer leaves its file read-only; the seed is written again next time.
    std::filesystem::permissions(seed, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    MetaStream s;
    if (!s.OpenPath(String(written.string().c_str())))
        std::abort();
    std::ofstream(std::filesystem::path(folder) / ("plain_" + name), std::ios::binary)
        << FuzzDataFolder::PlainBytes(s);
}

void WriteSeeds(const std::string& folder)
{
    ObjCache cache;
    auto* base = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    Handle<PropertySet> parent(cache.Create(String("base.prop"), base, GetMetaClassDescription<PropertySet>()));
    {
        PropertySet empty;
        WriteSeed(empty, "empty.prop", folder);
    }
    {
        PropertySet set;
        set.mPropertyFlags.mFlags = 0x10;
        set.AddParent(parent);
        set.SetKeyValue(String("bool"), true, true);
        set.SetKeyValue(String("int"), -3, true);
        set.SetKeyValue(String("float"), 0.5f, true);
        set.SetKeyValue(String("text"), String("a text long enough to cross a block of the scrambled section"),
                        true);
        set.SetKeyValue(String("position"), Vector3(1, 2, 3), true);
        set.SetKeyValue(String("tint"), Color(0.5f, 0.5f, 1, 1), true);
        set.SetKeyValue(String("parent"), parent, true);
        DCArray<float> list;
        *list.AddElement() = 4.0f;
        set.SetKeyValue(String("list"), list, true);
        WriteSeed(set, "keys.prop", folder);
    }
    {
        PropertySet set;
        set.CreateRuntimeSet();
        set.RuntimeSet()->SetKeyValue(String("inner"), 1, true);
        set.SetKeyValue(String("outer"), 2.0f, true);
        WriteSeed(set, "runtime.prop", folder);
    }
    {
        // Fed back as "input.prop", it names itself through its second parent.
        auto* input = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> self(cache.Create(String("input.prop"), input, GetMetaClassDescription<PropertySet>()));
        PropertySet set;
        set.AddParent(parent);
        set.AddParent(self);
        set.SetKeyValue(String("own"), 1, true);
        WriteSeed(set, "cycle.prop", folder);
    }
    {
        // The acting tools' defaults file, as its writer makes it in the tool home.
        std::filesystem::create_directories(gRoot / "Pack" / "Preferences");
        gFileSys->SetSpecialDirectory(FileSysBase::kToolDataHome,
                                      gFileSys->GetSpecialDirectory(FileSysBase::kGameDataHome));
        WriteAutoActingToolDefaults();
        CopyWrittenSeed(gRoot / "Pack" / "Preferences" / "tool_auto_acting.prop", folder);
        WriteDefaultDialogToolPrefs();
        CopyWrittenSeed(gRoot / "Pack" / "Preferences" / "tool_dialog.prop", folder);
    }
    // The style module's file, as its writer makes it in the game data home.
    if (!WriteStyleModuleDefaults())
        std::abort();
    CopyWrittenSeed(gRoot / "Pack" / "Properties" / "Modules" / "module_style.prop", folder);
    // The foot-steps module's file (a list of sound handles among its keys).
    FootSteps::WriteModuleProperties();
    CopyWrittenSeed(gRoot / "Pack" / "Properties" / "Modules" / "module_footsteps.prop", folder);
    // The dialog modules' files: a dialog handle among the keys, two parents named.
    BuildDialogModule();
    CopyWrittenSeed(gRoot / "Pack" / "Properties" / "Modules" / "module_dialog.prop", folder);
    BuildDialogChoiceModule();
    CopyWrittenSeed(gRoot / "Pack" / "Properties" / "Modules" / "module_dialog_choice.prop", folder);
    parent = Handle<PropertySet>();
    PropertySet::UpdateAll();
    cache.Shutdown();
    PropertySet::UpdateAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vqfuzz_prop_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    gRoot = pattern;
    gWorkingFolder = std::filesystem::current_path();
    std::atexit(RemoveRoot);
    std::filesystem::create_directories(gRoot / "Pack" / "Meta");
    // There before the mount, which knows only the folders there then.
    std::filesystem::create_directories(gRoot / "Pack" / "Properties" / "Modules");
    gPack = gRoot.string() + "\\Pack\\";
    gFileSys = new FileSysBase;
    DirectoryWin32* pack = new DirectoryWin32(String(gPack.c_str()), true);
    gFileSys->AddRoot(pack, true);
    gFileSys->SetSpecialDirectory(FileSysBase::kGameDataHome, pack);
    gConsole = new ConsoleBase;
    ConsoleBase::SetGlobal(gConsole);
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    // Every value type a file may name is known by name, as after start-up.
    DescribeStartupTypes();
    if (const char* seeds = std::getenv("PROP_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    std::filesystem::current_path(gWorkingFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        PlatformFile file;
        if (!file.Open(gPack + "input.prop", PlatformFile::Access::Write) ||
            file.Write(data, int64_t(size)) != int64_t(size))
            std::abort();
    }
    {
        ObjCache cache;
        auto* base = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        base->SetKeyValue(String("float"), 1.0f, true);
        Handle<PropertySet> parent(cache.Create(String("base.prop"), base, GetMetaClassDescription<PropertySet>()));
        {
            PropertySet set;
            MetaStream s;
            if (s.Open(PackPath("input.prop"), MetaStream::eMode_Read)) {
                PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), s);
                if (!s.HasFailed()) {
                    set.RemoveKeysEqualToParents();
                    WriteSet(set, "output.prop");
                }
            }
            PropertySet::UpdateAll();
        }
        // The file may name itself as a parent: loading it goes through the cache.
        Handle<PropertySet> self(String("input.prop"));
        if (PropertySet* loaded = PropertySet::Resolve(self))
            loaded->Validate(*base);
        self = Handle<PropertySet>();
        parent = Handle<PropertySet>();
        PropertySet::UpdateAll();
        cache.Shutdown();
        PropertySet::UpdateAll();
    }
    gConsole->Clear();
    std::error_code ec;
    std::filesystem::current_path(gWorkingFolder, ec);
    return 0;
}
