// The containers' own file forms read from arbitrary files: counted arrays, lists,
// maps and sets (merging into what they hold), nested containers, fixed arrays, and
// elements that store nothing, all as members of one described class.
//
// The seeds in corpus/containers are files the serialiser wrote; run with
// CONTAINERS_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/List.h"
#include "core/Map.h"
#include "core/SArray.h"
#include "core/Set.h"
#include "meta/MetaOpIntrinsics.h"
#include "support/FuzzDataFolder.h"

namespace {

// Stores nothing, as every Ptr<T> does.
struct FuzzGhost {
    void* mpTarget = nullptr;
    static MetaClassDescription* RegisterMetaMembers();
};

struct FuzzBag {
    DCArray<String> mNames;
    Map<String, float> mWeights;
    Set<String> mTags;
    DCArray<DCArray<String>> mRows;
    Map<int, DCArray<String>> mLines;
    SArray<int, 3> mTriple{};
    DArray<bool> mBits;
    List<int> mOrder;
    DCArray<FuzzGhost> mGhosts;
    static MetaClassDescription* RegisterMetaMembers();
};

} // namespace

template <> struct MetaTypeName<FuzzGhost> : MetaNamed<"struct FuzzGhost"> {};
template <> struct MetaTypeName<FuzzBag> : MetaNamed<"class FuzzBag"> {};

namespace {

MetaClassDescription* FuzzGhost::RegisterMetaMembers()
{
    MetaRegistrar<FuzzGhost> r;
    r.Flags(ClassFlag_NotSerialized);
    return r.Done();
}

MetaClassDescription* FuzzBag::RegisterMetaMembers()
{
    MetaRegistrar<FuzzBag> r;
    r.Member<&FuzzBag::mNames>("mNames");
    r.Member<&FuzzBag::mWeights>("mWeights");
    r.Member<&FuzzBag::mTags>("mTags");
    r.Member<&FuzzBag::mRows>("mRows");
    r.Member<&FuzzBag::mLines>("mLines");
    r.Member<&FuzzBag::mTriple>("mTriple");
    r.Member<&FuzzBag::mBits>("mBits");
    r.Member<&FuzzBag::mOrder>("mOrder");
    r.Member<&FuzzBag::mGhosts>("mGhosts");
    return r.Done();
}

void WriteSeeds(const std::string& folder)
{
    FuzzBag bag;
    FuzzDataFolder::WriteSeed("empty.bin", bag, folder);
    bag.mNames.Push("first");
    bag.mNames.Push("second");
    bag.mWeights.Insert("b", 2.0f);
    bag.mWeights.Insert("a", 1.0f);
    bag.mTags = Set<String>{"x", "y", "z"};
    bag.mRows.AddElement()->Push("row");
    bag.mRows.AddElement();
    bag.mLines[3].Push("three");
    bag.mLines[-1].Push("minus one");
    bag.mTriple = SArray<int, 3>{{1, 2, 3}};
    bag.mBits.Push(true);
    bag.mBits.Push(false);
    bag.mOrder = List<int>{5, 4};
    bag.mGhosts.AddElement();
    bag.mGhosts.AddElement();
    FuzzDataFolder::WriteSeed("full.bin", bag, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("CONTAINERS_WRITE_SEEDS", &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read into containers that already hold something, so merging is exercised too.
    FuzzBag bag;
    bag.mNames.Push("held");
    bag.mWeights.Insert("a", 9.0f);
    bag.mTags.insert("x");
    bag.mLines[3].Push("held");
    FuzzDataFolder::ReadInput(data, size, bag);
    return 0;
}
