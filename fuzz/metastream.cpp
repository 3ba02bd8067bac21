// The MetaStream reader over arbitrary files: the header, length blocks, strings and
// skips, and the default Load of a described class (its current layout and, through a
// version file, an older one).
//
// The seeds in corpus/metastream are files the serialiser wrote; run with
// METASTREAM_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Long.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "platform/PlatformFile.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"

namespace {

struct FuzzPair {
    int mA = 0;
    String mB;
    static MetaClassDescription* RegisterMetaMembers();
};

// The class as this build has it.
struct FuzzRecord {
    int mCount = 0;
    String mName;
    bool mbOn = false;
    FuzzPair mPair;
    float mScale = 0;
    ULong mBig = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

// The same class as an older build had it.
struct FuzzRecordOld {
    int mCount = 0;
    String mOldName;
    int mBig = 0;
    FuzzPair mPair;
    short mGone = 0;
    static MetaClassDescription* RegisterMetaMembers();
};

} // namespace

template <> struct MetaTypeName<FuzzPair> : MetaNamed<"class FuzzPair"> {};
template <> struct MetaTypeName<FuzzRecord> : MetaNamed<"class FuzzRecord"> {};
template <> struct MetaTypeName<FuzzRecordOld> : MetaNamed<"class FuzzRecord"> {};

namespace {

MetaClassDescription* FuzzPair::RegisterMetaMembers()
{
    MetaRegistrar<FuzzPair> r;
    r.Member<&FuzzPair::mA>("mA");
    r.Member<&FuzzPair::mB>("mB");
    return r.Done();
}

MetaClassDescription* FuzzRecord::RegisterMetaMembers()
{
    MetaRegistrar<FuzzRecord> r;
    r.Member<&FuzzRecord::mCount>("mCount");
    r.Member<&FuzzRecord::mName>("mName");
    r.Member<&FuzzRecord::mbOn>("mbOn");
    r.Member<&FuzzRecord::mPair>("mPair");
    r.Member<&FuzzRecord::mScale>("mScale");
    r.Member<&FuzzRecord::mBig>("mBig");
    return r.Done();
}

MetaClassDescription* FuzzRecordOld::RegisterMetaMembers()
{
    MetaRegistrar<FuzzRecordOld> r;
    r.Member<&FuzzRecordOld::mCount>("mCount");
    r.Member<&FuzzRecordOld::mOldName>("mOldName");
    r.Member<&FuzzRecordOld::mBig>("mBig");
    r.Member<&FuzzRecordOld::mPair>("mPair");
    r.Member<&FuzzRecordOld::mGone>("mGone");
    return r.Done();
}

std::filesystem::path gRoot;
// Mounting and lookups move the working folder; libFuzzer's own files are relative to it.
std::filesystem::path gWorkingFolder;
std::string gPack;
FileSysBase* gFileSys = nullptr;

void RemoveRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(gRoot, ec);
}

template <class T>
void WriteSeed(const std::string& name, T& object, const std::string& folder)
{
    MetaStream s;
    if (!s.Open(String((gPack + name).c_str()), MetaStream::eMode_Write))
        std::abort();
    PerformSerialize(&object, GetMetaClassDescription<T>(), s);
    if (!s.Close())
        std::abort();
    std::filesystem::copy_file(gRoot / "Pack" / name, std::filesystem::path(folder) / name,
                               std::filesystem::copy_options::overwrite_existing);
}

void WriteSeeds(const std::string& folder)
{
    FuzzRecord current;
    WriteSeed("empty.bin", current, folder);
    current.mCount = 7;
    current.mName = "a name long enough to cross a block of the scrambled section";
    current.mbOn = true;
    current.mPair.mA = -1;
    current.mPair.mB = "pair";
    current.mScale = 2.5f;
    current.mBig = 0xFFFFFFFFu;
    WriteSeed("current.bin", current, folder);
    FuzzRecordOld old;
    old.mCount = 3;
    old.mOldName = "old";
    old.mBig = 12;
    old.mPair.mB = std::string(300, 'p').c_str();
    old.mGone = 5;
    WriteSeed("older.bin", old, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vqfuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    gRoot = pattern;
    gWorkingFolder = std::filesystem::current_path();
    std::atexit(RemoveRoot);
    std::filesystem::create_directories(gRoot / "Pack" / "Meta");
    gPack = gRoot.string() + "\\Pack\\";
    gFileSys = new FileSysBase;
    DirectoryWin32* pack = new DirectoryWin32(String(gPack.c_str()), true);
    gFileSys->AddRoot(pack, true);
    gFileSys->SetSpecialDirectory(FileSysBase::kGameDataHome, pack);
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    // The older layout's version file, so files written by it read by member name.
    SerializedVersionInfo::Save(*GetMetaClassDescription<FuzzRecordOld>()->GetSerializedVersionInfo());
    if (const char* seeds = std::getenv("METASTREAM_WRITE_SEEDS")) {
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
        if (!file.Open(gPack + "input.bin", PlatformFile::Access::Write) ||
            file.Write(data, int64_t(size)) != int64_t(size))
            std::abort();
    }

    MetaLoadRequest request;
    request.mName = String((gPack + "input.bin").c_str());
    MetaClassDescription* record = GetMetaClassDescription<FuzzRecord>();
    MetaOp_LoadDefault(nullptr, record, nullptr, &request);
    if (request.mpObject)
        record->Delete(request.mpObject);

    // The raw services over whatever the header leaves.
    MetaStream s;
    if (s.Open(request.mName, MetaStream::eMode_Read)) {
        for (int i = 0; i < 64 && !s.HasFailed() && s.GetBytesLeft() > 0; ++i) {
            String text;
            s.BeginBlock();
            s.SerializeString(text);
            s.SkipBytes(int(s.ReadU32() & 7));
            s.SkipBlock();
            s.EndBlock();
        }
    }
    std::error_code ec;
    std::filesystem::current_path(gWorkingFolder, ec);
    return 0;
}
