// The MetaStream reader over arbitrary files: the header, length blocks, strings and
// skips, and the default Load of a described class (its current layout and, through a
// version file, an older one).
//
// The seeds in corpus/metastream are files the serialiser wrote; run with
// METASTREAM_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Long.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "support/FuzzDataFolder.h"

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

void WriteSeeds(const std::string& folder)
{
    FuzzRecord current;
    FuzzDataFolder::WriteSeed("empty.bin", current, folder);
    current.mCount = 7;
    current.mName = "a name long enough to cross a block of the scrambled section";
    current.mbOn = true;
    current.mPair.mA = -1;
    current.mPair.mB = "pair";
    current.mScale = 2.5f;
    current.mBig = 0xFFFFFFFFu;
    FuzzDataFolder::WriteSeed("current.bin", current, folder);
    FuzzRecordOld old;
    old.mCount = 3;
    old.mOldName = "old";
    old.mBig = 12;
    old.mPair.mB = std::string(300, 'p').c_str();
    old.mGone = 5;
    FuzzDataFolder::WriteSeed("older.bin", old, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Mount({"Meta"});
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    // The older layout's version file, so files written by it read by member name.
    SerializedVersionInfo::Save(*GetMetaClassDescription<FuzzRecordOld>()->GetSerializedVersionInfo());
    if (const char* seeds = std::getenv("METASTREAM_WRITE_SEEDS")) {
        WriteSeeds(seeds);
        std::exit(0);
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MetaLoadRequest request;
    request.mName = FuzzDataFolder::WriteInput(data, size);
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
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
