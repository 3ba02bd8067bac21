/*
 * Checks the fallback operations that PerformMetaOperation runs when a class has no operation of
 * its own for an id. The small types below are walked through their class descriptions, which
 * D<T>() fetches, so the expected results are stated as container elements and member addresses.
 * Convert passes the source and its description in a MetaConvertFromInfo and the target as the
 * object. The other tests hand over their user data in the same position and then look at what the
 * operation left in it.
 */
#include "meta/MetaOpDefaults.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/ContainerInterface.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpIntrinsics.h"

namespace {

template <class T>
MetaClassDescription* D()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// A described container over a vector, enough for the generic element walk.
template <class T>
struct TestArray : ContainerInterface {
    std::vector<T> items;
    MetaClassDescription* GetContainerDataClassDescription() override { return D<T>(); }
    int GetSize() const override { return int(items.size()); }
    String GetElementName(int) const override { return String(); }
    // Points into the vector's storage, so a pointer obtained here goes stale as soon as an
    // insertion makes the vector reallocate.
    void* GetElement(int index) override { return &items[size_t(index)]; }
    void RemoveElement(int) override {}
    // A null value inserts T(), which is 0 for the number types used here. The index may run from
    // 0 to the size, and an index equal to the size appends.
    void InsertElement(int index, const void*, const void* value, MetaClassDescription*) override
    {
        items.insert(items.begin() + index, value ? *static_cast<const T*>(value) : T());
    }
    void SetElement(int, const void*, const void*, MetaClassDescription*) override {}
    static MetaClassDescription* RegisterMetaMembers()
    {
        MetaRegistrar<TestArray> r;
        r.template Base<ContainerInterface>("Baseclass_ContainerInterface");
        return r.Done();
    }
};

struct Leaf {
    int32_t mValue = 0;
};
struct Branch {
    Leaf mLeaf;
    int32_t mCount = 0;
    static MetaClassDescription* RegisterMetaMembers()
    {
        MetaRegistrar<Branch> r;
        r.Member<&Branch::mLeaf>("mLeaf");
        r.Member<&Branch::mCount>("mCount");
        return r.Done();
    }
};
// Holds three Leaf objects at two depths, so the middle one is found only by descending through
// mBranch.
struct Tree {
    Leaf mFirst;
    Branch mBranch;
    Leaf mLast;
    static MetaClassDescription* RegisterMetaMembers()
    {
        MetaRegistrar<Tree> r;
        r.Member<&Tree::mFirst>("mFirst");
        r.Member<&Tree::mBranch>("mBranch");
        r.Member<&Tree::mLast>("mLast");
        return r.Done();
    }
};

} // namespace

// MetaTypeName is a global template and cannot be specialised inside an unnamed namespace, so that
// namespace is closed here and reopened below.
template <> struct MetaTypeName<TestArray<int>> : MetaNamed<"class TestArray<int>"> {};
template <> struct MetaTypeName<TestArray<float>> : MetaNamed<"class TestArray<float>"> {};
template <> struct MetaTypeName<TestArray<unsigned int>> : MetaNamed<"class TestArray<unsigned int>"> {};
template <> struct MetaTypeName<Leaf> : MetaNamed<"struct DefaultsLeaf"> {};
template <> struct MetaTypeName<Branch> : MetaNamed<"struct DefaultsBranch"> {};
template <> struct MetaTypeName<Tree> : MetaNamed<"struct DefaultsTree"> {};

namespace {

template <class To, class From>
void Convert(To& to, From& from)
{
    MetaConvertFromInfo info{&from, D<From>()};
    PerformMetaOperation(&to, D<To>(), nullptr, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &info);
}

} // namespace

TEST(MetaOpDefaults, ConvertFromWalksContainers)
{
    RegisterIntrinsicConvertFrom();
    TestArray<int> ints;
    ints.items = {1, -2, 3};

    TestArray<int> sameType;
    Convert(sameType, ints);
    EXPECT_EQ(sameType.items, (std::vector<int>{1, -2, 3}));

    // No conversion from int to float: each element is float's new value.
    TestArray<float> floats;
    Convert(floats, ints);
    // A failed element conversion does not shorten the target: three ints still give three floats.
    EXPECT_EQ(floats.items, (std::vector<float>{0.0f, 0.0f, 0.0f}));

    // Elements that convert do so through their own operation.
    TestArray<unsigned int> unsignedSource;
    unsignedSource.items = {7, 8};
    TestArray<int> converted;
    Convert(converted, unsignedSource);
    EXPECT_EQ(converted.items, (std::vector<int>{7, 8}));

    // Into itself: nothing (it would never end).
    Convert(ints, ints);
    EXPECT_EQ(ints.items.size(), 3u);

    // A container into a value that is not one: unchanged.
    float plain = 4.0f;
    Convert(plain, ints);
    EXPECT_EQ(plain, 4.0f);
}

TEST(MetaOpDefaults, CollectTypedFindsEveryObjectOfTheClass)
{
    Tree tree;
    MetaCollectTypedInfo leaves{{}, D<Leaf>()};
    PerformMetaOperation(&tree, D<Tree>(), nullptr, eMetaOpCollectTyped, MetaOp_CollectTypedDefault, &leaves);
    // mLeaf is the first member of Branch, so its address equals that of mBranch, just as mFirst
    // shares the address of tree. The match therefore has to rest on the description met during
    // the walk, not on the address.
    EXPECT_EQ(leaves.mFound, (Set<void*>{&tree.mFirst, &tree.mBranch.mLeaf, &tree.mLast}));

    // The object itself when it is of the wanted class; no descent below it.
    MetaCollectTypedInfo branches{{}, D<Branch>()};
    PerformMetaOperation(&tree.mBranch, D<Branch>(), nullptr, eMetaOpCollectTyped, MetaOp_CollectTypedDefault,
                         &branches);
    EXPECT_EQ(branches.mFound, (Set<void*>{&tree.mBranch}));
}

TEST(MetaOpDefaults, DoNothingDefaultsLeaveTheirUserData)
{
    String text = "kept";
    EXPECT_EQ(MetaOp_ToStringDefault(nullptr, D<Leaf>(), nullptr, &text), eMetaOpFail);
    MetaOp_FromStringDefault(nullptr, D<Leaf>(), nullptr, &text);
    EXPECT_EQ(text, "kept");
    int32_t value = 5;
    // A fraction of 1.0 would land fully on the target, so a leaf still holding 3 shows that the
    // default wrote nothing.
    MetaInterpolateInfo toward{1.0f, &value};
    Leaf leaf{3};
    MetaOp_InterpolateDefault(&leaf, D<Leaf>(), nullptr, &toward);
    EXPECT_EQ(leaf.mValue, 3);
}
