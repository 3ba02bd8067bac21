#include "meta/MetaOpContainers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/Map.h"
#include "core/SArray.h"
#include "core/Set.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/StreamTestSupport.h"

namespace {

// A described element whose own form has a block: its container member.
struct Cell {
    DCArray<int> mInts;
    static MetaClassDescription* RegisterMetaMembers()
    {
        MetaRegistrar<Cell> r;
        r.Member<&Cell::mInts>("mInts");
        return r.Done();
    }
};

// A type that stores nothing, as every Ptr<T> does.
struct Ghost {
    void* mpTarget = nullptr;
    static MetaClassDescription* RegisterMetaMembers()
    {
        MetaRegistrar<Ghost> r;
        r.Flags(ClassFlag_NotSerialized);
        return r.Done();
    }
};

// Listed in a file's class list, yet stores nothing: its one member is not serialised.
struct Hollow {
    int mCache = 0;
    static MetaClassDescription* RegisterMetaMembers()
    {
        MetaRegistrar<Hollow> r;
        r.Member<&Hollow::mCache>("mCache", MemberFlag_NotSerialized);
        return r.Done();
    }
};

} // namespace

template <> struct MetaTypeName<Ghost> : MetaNamed<"struct ContainerSerializeGhost"> {};
template <> struct MetaTypeName<Cell> : MetaNamed<"struct ContainerSerializeCell"> {};
template <> struct MetaTypeName<Hollow> : MetaNamed<"struct ContainerSerializeHollow"> {};

namespace {

std::string Text(const char* s)
{
    return U32(uint32_t(std::strlen(s))) + s;
}

std::string F32(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
}

class ContainerSerialize : public testing::Test {
protected:
    void SetUp() override { RegisterIntrinsicSerialize(); }

    // The body the container writes, after the file's class list.
    template <class C>
    std::string Written(C& container)
    {
        MetaStream s;
        EXPECT_TRUE(s.Open(mDir.Path("out.bin"), MetaStream::eMode_Write));
        PerformSerialize(&container, GetMetaClassDescription<C>(), s);
        EXPECT_TRUE(s.Close());
        std::string section = SectionOf(mDir.ReadFile("out.bin"));
        size_t at = 4;
        for (uint32_t n = ReadU32At(section, 0); n > 0; --n)
            at += 4 + ReadU32At(section, at) + 4; // name, version checksum
        return section.substr(at);
    }

    // A class-list entry of T: its name and its version checksum (or `crc`).
    template <class T>
    static std::string Listed(uint32_t crc = 0)
    {
        MetaClassDescription* type = GetMetaClassDescription<T>();
        if (!crc)
            crc = type->GetSerializedVersionInfo()->mVersionCrc;
        return Text(type->mpTypeName) + U32(crc);
    }

    // Reads `body` (after the class list, empty when none is given) into `container`;
    // false when the stream failed.
    template <class C>
    bool Read(C& container, const std::string& body, const std::string& classList = U32(0))
    {
        mDir.WriteFile("in.bin", MakeFile(MetaStream::kTagPlain, classList + body, kSmallBlocks));
        MetaStream s;
        EXPECT_TRUE(s.Open(mDir.Path("in.bin"), MetaStream::eMode_Read));
        PerformSerialize(&container, GetMetaClassDescription<C>(), s);
        return !s.HasFailed();
    }

    MountedFolder mDir;
};

TEST_F(ContainerSerialize, WrittenForms)
{
    DCArray<int> empty;
    EXPECT_EQ(Written(empty), U32(0));
    DCArray<int> ints;
    ints.Push(5);
    ints.Push(7);
    EXPECT_EQ(Written(ints), U32(2) + U32(5) + U32(7));

    SArray<float, 3> fixed{{1.0f, 2.0f, -0.5f}};
    EXPECT_EQ(Written(fixed), F32(1.0f) + F32(2.0f) + F32(-0.5f));

    Map<String, float> map; // key order, whatever the order of insertion
    map.Insert("b", 2.0f);
    map.Insert("a", 1.0f);
    EXPECT_EQ(Written(map), U32(2) + Text("a") + F32(1.0f) + Text("b") + F32(2.0f));

    Set<String> set{"y", "x"};
    EXPECT_EQ(Written(set), U32(2) + Text("x") + Text("y"));

    DArray<bool> flags;
    flags.Push(true);
    EXPECT_EQ(Written(flags), U32(1) + "1");
    List<int> list{3, 4};
    EXPECT_EQ(Written(list), U32(2) + U32(3) + U32(4));

    // Nested containers and described elements: no block around an element of its
    // own, only the blocks of the element's own form.
    DCArray<DCArray<String>> nested;
    nested.AddElement()->Push("q");
    nested.AddElement();
    EXPECT_EQ(Written(nested), U32(2) + U32(1) + Text("q") + U32(0));
    DCArray<Cell> cells;
    cells.AddElement()->mInts.Push(9);
    EXPECT_EQ(Written(cells), U32(1) + U32(12) + U32(1) + U32(9));
}

TEST_F(ContainerSerialize, ReadingAppendsOrMerges)
{
    DCArray<int> ints;
    ints.Push(1);
    ASSERT_TRUE(Read(ints, U32(2) + U32(5) + U32(7)));
    EXPECT_EQ(std::vector<int>(ints.begin(), ints.end()), (std::vector<int>{1, 5, 7}));
    EXPECT_EQ(ints.mCapacity, 12); // raised by the count at once

    DArray<int> plain;
    plain.Push(1);
    ASSERT_TRUE(Read(plain, U32(1) + U32(6)));
    EXPECT_EQ(std::vector<int>(plain.begin(), plain.end()), (std::vector<int>{1, 6}));

    List<int> list{1};
    ASSERT_TRUE(Read(list, U32(1) + U32(2)));
    EXPECT_EQ(list, (List<int>{1, 2}));

    SArray<int, 3> fixed{{9, 9, 9}};
    ASSERT_TRUE(Read(fixed, U32(1) + U32(2) + U32(3)));
    EXPECT_EQ(std::vector<int>(fixed.begin(), fixed.end()), (std::vector<int>{1, 2, 3}));

    // A stored key already present reads its value into that entry; repeats keep the last.
    Map<String, float> map;
    map.Insert("a", 1.0f);
    map.Insert("z", 26.0f);
    ASSERT_TRUE(Read(map, U32(3) + Text("b") + F32(2.0f) + Text("a") + F32(3.0f) + Text("b") + F32(4.0f)));
    EXPECT_EQ(map.GetSize(), 3);
    EXPECT_EQ(*map.Find("a"), 3.0f);
    EXPECT_EQ(*map.Find("b"), 4.0f);
    EXPECT_EQ(*map.Find("z"), 26.0f);

    Set<String> set{"a"};
    ASSERT_TRUE(Read(set, U32(3) + Text("b") + Text("a") + Text("b")));
    EXPECT_EQ(set, (Set<String>{"a", "b"}));

    // A count of 0 or below reads nothing more.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        DCArray<int> none;
        ASSERT_TRUE(Read(none, U32(count) + U32(5)));
        EXPECT_EQ(none.GetSize(), 0);
        EXPECT_EQ(none.mCapacity, 0);
    }
}

TEST_F(ContainerSerialize, CountBeyondTheDataFailsWithoutReservingIt)
{
    DCArray<int> ints;
    EXPECT_FALSE(Read(ints, U32(0x7FFFFFFF) + U32(5)));
    EXPECT_LE(ints.mCapacity, 8);
    Map<String, int> map;
    EXPECT_FALSE(Read(map, U32(3) + Text("k") + U32(1) + Text("m")));
    EXPECT_EQ(map.GetSize(), 2); // reading stops at the value that is not there
    Map<String, int> beyond;     // more entries than bytes left: none is read
    EXPECT_FALSE(Read(beyond, U32(1000) + Text("k") + U32(1) + Text("m")));
    EXPECT_EQ(beyond.GetSize(), 0);
    Set<String> set;
    EXPECT_FALSE(Read(set, U32(2) + Text("a") + U32(10)));
    EXPECT_EQ(set, (Set<String>{"a"}));

    // Elements that store nothing: a count without data behind it is believed, within reason.
    DCArray<Ghost> ghosts;
    Ghost one;
    ghosts.Push(one);
    ghosts.Push(one);
    std::string body = Written(ghosts);
    EXPECT_EQ(body, U32(2));
    DCArray<Ghost> back;
    ASSERT_TRUE(Read(back, body));
    EXPECT_EQ(back.GetSize(), 2);
    DCArray<Ghost> flood;
    EXPECT_FALSE(Read(flood, U32(0x7FFFFFFF)));
    EXPECT_EQ(flood.GetSize(), 0);
    // So do elements of a listed class whose members store nothing.
    DCArray<Hollow> hollows;
    ASSERT_TRUE(Read(hollows, U32(1000), U32(1) + Listed<Hollow>()));
    EXPECT_EQ(hollows.GetSize(), 1000);
}

// An element whose class the file does not list, or lists in a version whose layout
// is not known, reads nothing; so would every other, up to the count. (The map reads
// after the array, so it meets the empty layout kept for the missing version file.)
TEST_F(ContainerSerialize, ElementsThatCannotBeReadFailTheRead)
{
    const std::string cells = U32(2) + U32(12) + U32(1) + U32(9) + U32(12) + U32(1) + U32(9);
    struct Case {
        const char* what;
        std::string classList;
        bool read;
    };
    const Case cases[] = {
        {"listed", U32(1) + Listed<Cell>(), true},
        {"not listed", U32(0), false},
        {"unknown version", U32(1) + Listed<Cell>(0x1234567u), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DCArray<Cell> back;
        EXPECT_EQ(Read(back, cells, c.classList), c.read);
        if (c.read) {
            ASSERT_EQ(back.GetSize(), 2);
            EXPECT_EQ(back[1].mInts.GetSize(), 1);
        }
        Map<int, Cell> map;
        EXPECT_EQ(Read(map, U32(1) + U32(4) + U32(12) + U32(1) + U32(9), c.classList), c.read);
    }
}

// What one type writes, another of the same kind reads back.
TEST_F(ContainerSerialize, RoundTrip)
{
    Map<int, DCArray<String>> source;
    source[4].Push("four");
    source[-1].Push("minus");
    source[-1].Push("one");
    std::string body = Written(source);
    Map<int, DCArray<String>> back;
    ASSERT_TRUE(Read(back, body));
    EXPECT_EQ(back.GetSize(), 2);
    ASSERT_EQ(back[-1].GetSize(), 2);
    EXPECT_EQ(back[-1][1], "one");
    EXPECT_EQ(back[4][0], "four");
}

} // namespace
