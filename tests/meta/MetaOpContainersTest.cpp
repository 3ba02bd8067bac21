/*
 * Checks how container types behave when driven through their class descriptions: which operations
 * a description lists, how elements and keys are reached by index, and what conversion, state
 * checksums and equivalence produce. The last three go through PerformMetaOperation by way of the
 * fixture's State, Equivalent and Convert helpers, so dispatch is tested along with the container
 * code. Before a test body runs, the fixture registers the intrinsic operations and installs its
 * own console, and the results expected for int, float and String elements rely on that. Error
 * reports are recognised by a changed console level and channel, not by message text.
 */
#include "meta/MetaOpContainers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/CRC32.h"
#include "core/Console.h"
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/Long.h"
#include "core/Map.h"
#include "core/SArray.h"
#include "core/Set.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaOpIntrinsics.h"

namespace {

// A described node of an intrusive list: its ObjectState is the default member walk.
struct Node : ListNode<Node> {
    // The one registered member. The list links inherited from ListNode are not registered, so a
    // node adds just these four bytes to a checksum.
    int32_t mValue = 0;
    static MetaClassDescription* RegisterMetaMembers()
    {
        MetaRegistrar<Node> r;
        r.Member<&Node::mValue>("mValue");
        return r.Done();
    }
};

// Not described at all.
struct Plain {
    int mValue = 0;
};

} // namespace

// An explicit specialisation cannot live inside the unnamed namespace, so that namespace is closed
// here and reopened below. It must also come before the first use that would instantiate the name
// for Node.
template <> struct MetaTypeName<Node> : MetaNamed<"struct ContainerTestNode"> {};

namespace {

template <class T>
MetaClassDescription* D()
{
    return GetMetaClassDescription<T>();
}

class MetaOpContainers : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterIntrinsicToString();
        RegisterIntrinsicObjectState();
        RegisterIntrinsicEquivalence();
        RegisterIntrinsicConvertFrom();
        ConsoleBase::SetGlobal(&console);
    }
    // The console is a member of the fixture and dies with it, so the global pointer is cleared
    // first and cannot dangle into the next test.
    void TearDown() override { ConsoleBase::SetGlobal(nullptr); }

    // Marks the console so that a report shows as level 0 with no channel.
    void ArmConsole()
    {
        // Any level other than 0 and any non-null channel would do. Arm again before each checked
        // operation, because a console that has already reported still looks reported.
        console.SetLevel(7);
        console.SetChannel("Cache");
    }
    bool Reported() const { return console.GetLevel() == 0 && console.GetChannel() == nullptr; }

    template <class T>
    static uint32_t State(T& object, uint32_t start = 0x1234u)
    {
        // The start value seeds the running checksum. Being non-zero, it lets a type that
        // contributes nothing be recognised: the result is then exactly 0x1234.
        MetaObjectStateInfo info{start, false};
        PerformMetaOperation(&object, D<T>(), nullptr, eMetaOpObjectState, MetaOp_ObjectStateDefault, &info);
        return info.mChecksum;
    }

    // The result the operation writes, whatever the flag held before.
    template <class T>
    static bool Equivalent(T& a, T& b)
    {
        // Indexed by the preset itself, false as 0 and true as 1. An operation that never writes
        // mbEqual would hand back the two presets, and the comparison after the loop would fail.
        bool results[2];
        for (bool preset : {false, true}) {
            MetaEquivalenceInfo info{preset, &b};
            PerformMetaOperation(&a, D<T>(), nullptr, eMetaOpEquivalence, MetaOp_EquivalenceDefault, &info);
            results[preset] = info.mbEqual;
        }
        EXPECT_EQ(results[0], results[1]);
        return results[1];
    }

    template <class To, class From>
    static void Convert(To& to, From& from)
    {
        // The source travels in the info together with its description, while the target is the
        // object operated on, so the target's type selects the conversion.
        MetaConvertFromInfo info{&from, D<From>()};
        PerformMetaOperation(&to, D<To>(), nullptr, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &info);
    }

    ConsoleBase console;
};

TEST_F(MetaOpContainers, DescriptionsByKind)
{
    // One expected description. The operations map holds just the filled slots, keyed by operation
    // id, so an extra operation fails the comparison as surely as a missing one.
    struct Row {
        MetaClassDescription* d;
        uint32_t flags;
        std::vector<std::pair<std::string, uint32_t>> members;
        std::map<int, std::string> operations;
    };
    // The quotation marks are part of the stored operation names, hence the escapes.
    const std::string panel = "\"MetaOp_AddToPanel\"", state = "\"MetaOp_ObjectStateID\"",
                      same = "\"MetaOp_EquivalenceID\"", serialize = "\"MetaOp_Serialize\"";
    const Row rows[] = {
        {D<DCArray<int>>(), ClassFlag_Container,
         {{"Baseclass_ContainerInterface", MemberFlag_BaseClass}, {"mSize", 0}, {"mCapacity", 0}},
         {{eMetaOpAddToPanel, panel}, {eMetaOpEquivalence, same}, {eMetaOpObjectState, state},
          {eMetaOpSerialize, serialize}}},
        {D<Map<String, String>>(), ClassFlag_Container, {{"Baseclass_ContainerInterface", MemberFlag_BaseClass}},
         {{eMetaOpAddToPanel, panel}, {eMetaOpObjectState, state}, {eMetaOpSerialize, serialize}}},
        {D<Set<String>>(), ClassFlag_Container, {{"Baseclass_ContainerInterface", MemberFlag_BaseClass}},
         {{eMetaOpAddToPanel, panel}, {eMetaOpSerialize, serialize}}},
        {D<DArray<int>>(), 0, {{"mSize", 0}, {"mCapacity", 0}},
         {{eMetaOpObjectState, state}, {eMetaOpSerialize, serialize}}},
        {D<SArray<float, 3>>(), 0, {}, {{eMetaOpSerialize, serialize}}},
        {D<List<int>>(), 0, {}, {{eMetaOpObjectState, state}, {eMetaOpSerialize, serialize}}},
        {D<LinkedList<Node>>(), ClassFlag_NotSerialized, {}, {{eMetaOpObjectState, state}}},
        {D<ContainerInterface>(), 0, {},
         {{eMetaOpScriptLock, "\"MetaOp_ScriptLockID\""}, {eMetaOpScriptUnlock, "\"MetaOp_ScriptUnlockID\""}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.d->mpTypeName);
        EXPECT_EQ(row.d->mFlags, row.flags);
        std::vector<std::pair<std::string, uint32_t>> members;
        // Members are collected in linked order and compared as a sequence, so a change in
        // registration order fails too.
        for (MetaMemberDescription* m = row.d->mpFirstMember; m; m = m->mpNextMember) {
            members.emplace_back(m->mpName, m->mFlags);
            if (m->mFlags & MemberFlag_BaseClass) {
                EXPECT_EQ(m->GetTypeDescription(), D<ContainerInterface>());
            }
        }
        EXPECT_EQ(members, row.members);
        std::map<int, std::string> operations;
        for (int id = 0; id < kMetaOpCount; ++id)
            if (MetaOperationEntry* e = row.d->mOperations[id]) operations[id] = e->mpName;
        EXPECT_EQ(operations, row.operations);
    }
    // The interface holds no data, only the virtual table pointer.
    EXPECT_EQ(D<ContainerInterface>()->mClassSize, int32_t(sizeof(void*)));

    // Every listed container type exists once start-up has listed them.
    RegisterContainerDescriptions();
    EXPECT_EQ(MetaClassDescription::FindByName("class DCArray<class DCArray<class String> >"),
              D<DCArray<DCArray<String>>>());
    EXPECT_EQ(MetaClassDescription::FindByName("class SArray<int,4>"), (D<SArray<int, 4>>()));
}

TEST_F(MetaOpContainers, ElementAndKeyDescriptionsAndNames)
{
    DCArray<DCArray<String>> nested;
    EXPECT_EQ(nested.GetContainerDataClassDescription(), D<DCArray<String>>());
    EXPECT_EQ(nested.GetContainerDataClassDescription()->mFlags, uint32_t(ClassFlag_Container));
    EXPECT_EQ(nested.GetContainerKeyClassDescription(), nullptr);
    DCArray<Plain> plain; // an undescribed element type has no description
    EXPECT_EQ(plain.GetContainerDataClassDescription(), nullptr);
    Set<String> set;
    EXPECT_EQ(set.GetContainerDataClassDescription(), D<String>());
    EXPECT_EQ(set.GetContainerKeyClassDescription(), nullptr);

    // Index follows key order; names are the keys' text.
    Map<int, String> map;
    map.Insert(7, "seven");
    map.Insert(2, "two");
    ContainerInterface& c = map;
    EXPECT_EQ(c.GetContainerDataClassDescription(), D<String>());
    EXPECT_EQ(c.GetContainerKeyClassDescription(), D<int>());
    EXPECT_EQ(*static_cast<String*>(c.GetElement(0)), "two");
    // An index below zero gives the first key's name, while one past the end gives an empty
    // string: with two entries, -1 reads as 0 and 2 yields nothing.
    EXPECT_EQ(c.GetElementName(-1), "2");
    EXPECT_EQ(c.GetElementName(0), "2");
    EXPECT_EQ(c.GetElementName(1), "7");
    EXPECT_EQ(c.GetElementName(2), "");
    Map<String, int> byText;
    byText.Insert("Wheel", 1);
    EXPECT_EQ(byText.GetElementName(0), "Wheel");

    // A key type without text gives empty names.
    int target = 0;
    Map<void*, int> byAddress;
    byAddress.Insert(&target, 1);
    EXPECT_EQ(byAddress.GetElementName(0), "");
    EXPECT_EQ(byAddress.GetContainerKeyClassDescription(), D<void*>());
}

TEST_F(MetaOpContainers, MapWithoutKeyStoresNothingAndReports)
{
    Map<String, int> map;
    map.Insert("a", 1);
    ContainerInterface& c = map;
    int value = 5;
    // The first pass goes through SetElement, the second through InsertElement. Index 0 does hold
    // an entry, yet without a key neither call may overwrite its 1 with 5 or add a second entry.
    for (bool insert : {false, true}) {
        ArmConsole();
        if (insert)
            c.InsertElement(0, nullptr, &value, D<int>());
        else
            c.SetElement(0, nullptr, &value, D<int>());
        EXPECT_TRUE(Reported());
        EXPECT_EQ(c.GetSize(), 1);
        EXPECT_EQ(*map.Find("a"), 1);
    }
    // The generic conversion gives no keys either.
    DCArray<int> numbers;
    // The source needs an element, since it is the attempt to store one without a key that
    // reports.
    numbers.Push(3);
    Map<String, int> converted;
    ArmConsole();
    Convert(converted, numbers);
    EXPECT_TRUE(Reported());
    EXPECT_EQ(converted.GetSize(), 0);
}

TEST_F(MetaOpContainers, ConvertFromWalksElementByElement)
{
    DCArray<int> numbers;
    for (int v : {3, -1, 3})
        numbers.Push(v);
    // The element types differ on purpose, so values are converted rather than copied as they are:
    // -1 arrives as 0xFFFFFFFF.
    DCArray<ULong> converted;
    // Shows that conversion neither clears nor overwrites the target. Inserting at 0, 1 and 2
    // pushes the 9 along until it ends at index 3.
    converted.Push(9);
    Convert(converted, numbers); // each at its own index, ahead of what the target held
    std::vector<uint32_t> values(converted.begin(), converted.end());
    EXPECT_EQ(values, (std::vector<uint32_t>{3, 0xFFFFFFFFu, 3, 9}));

    DCArray<String> words;
    for (const char* w : {"b", "a", "b"})
        words.Push(w);
    Set<String> set;
    Convert(set, words);
    EXPECT_EQ(set, (Set<String>{"a", "b"}));
}

TEST_F(MetaOpContainers, ObjectStateGoesElementByElement)
{
    // Builds the expected checksum by chaining CRC32 over raw byte ranges. Its start must match
    // State's default. Lengths are in bytes, so a string counts its characters without terminator
    // or length prefix.
    auto crc = [](std::initializer_list<std::pair<const void*, uint32_t>> parts) {
        uint32_t c = 0x1234u;
        for (auto [p, n] : parts) c = CRC32(c, p, n);
        return c;
    };
    int32_t five = 5, seven = 7;
    float one = 1.0f, two = 2.0f;

    DCArray<int> array;
    array.Push(5);
    array.Push(7);
    // Neither mSize nor mCapacity enters the checksum, although both are registered members: the
    // array's own operation takes the place of the member walk. The empty array below therefore
    // leaves the start value unchanged.
    EXPECT_EQ(State(array), crc({{&five, 4}, {&seven, 4}}));
    DCArray<int> empty;
    EXPECT_EQ(State(empty), 0x1234u);

    Map<String, float> map; // key, then value, in key order
    map.Insert("b", 2.0f);
    map.Insert("a", 1.0f);
    EXPECT_EQ(State(map), crc({{"a", 1}, {&one, 4}, {"b", 1}, {&two, 4}}));

    DArray<int> plain;
    // Pushed in the opposite order to the array above, so the expected checksum also proves that
    // position matters.
    plain.Push(7);
    plain.Push(5);
    EXPECT_EQ(State(plain), crc({{&seven, 4}, {&five, 4}}));
    List<int> list{5, 7};
    EXPECT_EQ(State(list), crc({{&five, 4}, {&seven, 4}}));

    Node first, second;
    first.mValue = 7;
    second.mValue = 5;
    LinkedList<Node> nodes;
    nodes.AddTail(&first);
    nodes.AddTail(&second);
    EXPECT_EQ(State(nodes), crc({{&seven, 4}, {&five, 4}}));
    // The list links the local nodes themselves instead of copies. Taking both out leaves nothing
    // linked when the list and nodes are destroyed.
    nodes.RemoveHead();
    nodes.RemoveHead();

    // A set has no ObjectState of its own and adds nothing.
    Set<String> set{"a"};
    EXPECT_EQ(State(set), 0x1234u);
}

TEST_F(MetaOpContainers, ArrayEquivalenceElementByElement)
{
    auto strings = [](std::initializer_list<const char*> items) {
        DCArray<String> a;
        for (const char* s : items) a.Push(s);
        return a;
    };
    struct Case {
        DCArray<String> a, b;
        bool equal;
    };
    // The last two cases cover a shared prefix with a longer array on either side; comparing just
    // the common elements would wrongly call them equal.
    Case cases[] = {
        {strings({}), strings({}), true},
        {strings({"x", "y"}), strings({"x", "y"}), true},
        {strings({"x", "y"}), strings({"x", "z"}), false},
        {strings({"x"}), strings({"x", "y"}), false},
        {strings({"x", "y"}), strings({"x"}), false},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Equivalent(c.a, c.b), c.equal) << c.a.GetSize() << " vs " << c.b.GetSize();
        EXPECT_EQ(Equivalent(c.b, c.a), c.equal);
    }
    // Elements without an Equivalence of their own never compare equal.
    DCArray<Node> nodes, others;
    // Two empty arrays are equal because no element has to be compared. Once each holds one node
    // the answer turns false, even though both nodes have mValue 0.
    EXPECT_TRUE(Equivalent(nodes, others));
    nodes.AddElement();
    others.AddElement();
    EXPECT_FALSE(Equivalent(nodes, others));
}

} // namespace
