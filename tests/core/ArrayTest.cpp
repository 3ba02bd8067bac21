/*
 * Checks how three array containers grow, copy, remove and release their elements, mostly through
 * element values and the public size, capacity and storage members. For the growable class with
 * the most tests, an element type writes its copies, assignments and destructions to one shared
 * log, and the fixture empties that log before each test. A test fills an array, which clears the
 * log again, runs one operation and then takes the log, so the expected strings describe that
 * operation alone. Block reuse and release are checked by comparing the engine heap's byte count
 * before and after.
 */
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/EngineHeap.h"
#include "core/SArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An element that logs its copies, assignments and destructions.
struct Tracer {
    // One log serves all instances, so entries from temporaries and from arrays going out of scope
    // land here too.
    static std::vector<std::string>& Log() {
        static std::vector<std::string> log;
        return log;
    }
    int id = 0;
    // Neither this constructor nor the one from an int logs, so a new element first shows up when
    // it is copied, assigned or destroyed.
    Tracer() = default;
    explicit Tracer(int i) : id(i) {}
    Tracer(const Tracer& o) : id(o.id) { Log().push_back("copy " + std::to_string(id)); }
    Tracer& operator=(const Tracer& o) {
        id = o.id;
        Log().push_back("assign " + std::to_string(id));
        return *this;
    }
    ~Tracer() { Log().push_back("drop " + std::to_string(id)); }
};

class DCArrayTest : public ::testing::Test {
protected:
    void SetUp() override { Tracer::Log().clear(); }

    // An array of Tracers with the given ids, filled by AddElement.
    static void Fill(DCArray<Tracer>& a, std::initializer_list<int> ids) {
        for (int id : ids)
            a.AddElement()->id = id;
        Tracer::Log().clear();
    }
    static std::vector<int> Ids(const DCArray<Tracer>& a) {
        std::vector<int> ids;
        for (const Tracer& t : a)
            ids.push_back(t.id);
        return ids;
    }
    // Swapping hands over the entries and leaves the shared log empty, so the next expectation
    // starts from nothing.
    static std::vector<std::string> TakeLog() {
        std::vector<std::string> log;
        log.swap(Tracer::Log());
        return log;
    }
};

} // namespace

TEST_F(DCArrayTest, GrowthStepsOfAddElementPushAndResize) {
    struct Case {
        const char* ops; // A: AddElement, P: Push, R: Resize by 10, 0: Resize by 0
        std::vector<int> capacities;
    };
    // A full array grows by 10 on Push but doubles on AddElement, starting at 4. In AAAPP the
    // first P fills the fourth slot and the second takes 4 to 14. Resize adds to the capacity and
    // leaves the size alone, and a step of 0 changes neither.
    const Case cases[] = {
        {"AAAAA", {4, 4, 4, 4, 8}},
        {"PPPPPPPPPPP", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20}},
        {"AAAPP", {4, 4, 4, 4, 14}},
        {"R0A", {10, 10, 10}},
        {"0", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ops);
        DCArray<int> a;
        std::vector<int> capacities;
        int size = 0;
        for (const char* op = c.ops; *op; ++op) {
            switch (*op) {
            case 'A':
                EXPECT_EQ(*a.AddElement(), 0);
                ++size;
                break;
            case 'P':
                EXPECT_EQ(*a.Push(size), size);
                ++size;
                break;
            case 'R':
                a.Resize(10);
                break;
            case '0':
                a.Resize(0);
                break;
            }
            capacities.push_back(a.mCapacity);
            EXPECT_EQ(a.mSize, size);
        }
        EXPECT_EQ(capacities, c.capacities);
    }
    // Seventeen elements need the steps 4, 8, 16 and 32, which tells doubling from adding 4 each
    // time. The values must still be zero after those moves.
    DCArray<int> a;
    for (int i = 0; i < 17; ++i)
        a.AddElement();
    EXPECT_EQ(a.mCapacity, 32);
    for (int v : a)
        EXPECT_EQ(v, 0);
}

TEST_F(DCArrayTest, GrowthCopiesEverythingBeforeDestroyingInOrder) {
    DCArray<Tracer> a;
    Fill(a, {1, 2, 3, 4});
    // The fifth element finds the block full. It is default constructed and its id set directly,
    // so the log holds the move of the old four and nothing for the new one.
    a.AddElement()->id = 5;
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"copy 1", "copy 2", "copy 3", "copy 4", "drop 1",
                                                   "drop 2", "drop 3", "drop 4"}));
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(DCArrayTest, PushOfAnOwnElementSurvivesGrowth) {
    DCArray<Tracer> a;
    Fill(a, {1, 2, 3, 4});
    // The array is full, so the argument refers into the block that growth replaces. The second
    // push has room, and a[4] is the 1 just added.
    a.Push(a[0]);
    a.Push(a[4]);
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 2, 3, 4, 1, 1}));
    DCArray<std::string> s;
    for (int i = 0; i < 10; ++i)
        s.Push(std::string(40, char('a' + i)));
    s.Push(s[9]); // full: growth releases the old block
    EXPECT_EQ(s[10], std::string(40, 'j'));
}

TEST_F(DCArrayTest, CopiesTakeTheSizeAsCapacityAndSelfAssignmentIsHarmless) {
    DCArray<Tracer> a;
    Fill(a, {1, 2, 3, 4, 5});
    ASSERT_EQ(a.mCapacity, 8);
    // Five elements in a block of 8 copy into a block of 5: spare room is not carried over.
    DCArray<Tracer> copy(a);
    EXPECT_EQ(copy.mCapacity, 5);
    EXPECT_EQ(Ids(copy), Ids(a));
    DCArray<Tracer> assigned;
    Fill(assigned, {9});
    assigned = a;
    EXPECT_EQ(assigned.mCapacity, 5);
    EXPECT_EQ(Ids(assigned), Ids(a));

    Tracer* storage = a.mpStorage;
    DCArray<Tracer>& alias = a;
    // Discards what the copies above logged, so that an empty log proves self-assignment touched
    // no element.
    TakeLog();
    a = alias;
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(a.mpStorage, storage);
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 2, 3, 4, 5}));

    // Assigning an empty array gives up the block, unlike Clear, which keeps it.
    assigned = DCArray<Tracer>();
    EXPECT_EQ(assigned.mSize, 0);
    EXPECT_EQ(assigned.mCapacity, 0);
    EXPECT_EQ(assigned.mpStorage, nullptr);
}

TEST_F(DCArrayTest, RemoveClosesTheGapAndKeepsTheBlock) {
    struct Case {
        int index;
        std::vector<int> after;
    };
    // An index past the end, such as 7 here, removes the last element, while a negative one is
    // ignored.
    const Case cases[] = {
        {1, {1, 3, 4}}, {0, {2, 3, 4}}, {3, {1, 2, 3}}, {7, {1, 2, 3}}, {-1, {1, 2, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        DCArray<Tracer> a;
        Fill(a, {1, 2, 3, 4});
        a.Remove(c.index);
        EXPECT_EQ(Ids(a), c.after);
        EXPECT_EQ(a.mCapacity, 4);
    }
    DCArray<Tracer> a;
    Fill(a, {1, 2, 3, 4});
    a.Remove(1);
    // The later elements are assigned one place down, then the leftover last slot is destroyed.
    // Removed element 2 is overwritten, so it has no drop entry.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"assign 3", "assign 4", "drop 4"}));
    DCArray<Tracer> empty;
    empty.Remove(0);
    EXPECT_EQ(empty.mSize, 0);
}

TEST_F(DCArrayTest, ClearKeepsTheBlockForReuse) {
    DCArray<Tracer> a;
    Fill(a, {1, 2, 3});
    a.Clear();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"drop 1", "drop 2", "drop 3"}));
    EXPECT_EQ(a.mSize, 0);
    EXPECT_EQ(a.mCapacity, 4);
    Tracer* storage = a.mpStorage;
    size_t inUse = EngineHeap::Get().GetBytesInUse();
    // Four elements fit the kept capacity of 4, so neither the block's address nor the heap's
    // count may change.
    for (int i = 0; i < 4; ++i)
        a.AddElement();
    EXPECT_EQ(a.mpStorage, storage);
    EXPECT_EQ(EngineHeap::Get().GetBytesInUse(), inUse);
}

TEST_F(DCArrayTest, StorageComesFromTheEngineHeap) {
    size_t before = EngineHeap::Get().GetBytesInUse();
    {
        DCArray<double> a;
        EXPECT_EQ(a.mpStorage, nullptr);
        a.Resize(100);
        // The heap counts a block's usable size, so the expectation asks for that and not for 100
        // * sizeof(double).
        EXPECT_EQ(EngineHeap::Get().GetBytesInUse(), before + EngineHeap::UsableSize(a.mpStorage));
    }
    EXPECT_EQ(EngineHeap::Get().GetBytesInUse(), before);
}

TEST_F(DCArrayTest, GenericOperations) {
    DCArray<Tracer> a;
    Fill(a, {1, 2, 3});
    ContainerInterface& c = a;
    Tracer x(9);
    c.InsertElement(1, nullptr, &x, nullptr);
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 9, 2, 3}));
    // A null value inserts a default element, here with id 0.
    c.InsertElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Ids(a), (std::vector<int>{0, 1, 9, 2, 3}));
    c.InsertElement(5, nullptr, &x, nullptr); // at the end
    EXPECT_EQ(Ids(a), (std::vector<int>{0, 1, 9, 2, 3, 9}));
    // Indices outside the array are rejected.
    c.InsertElement(7, nullptr, &x, nullptr);
    c.InsertElement(-1, nullptr, &x, nullptr);
    c.SetElement(6, nullptr, &x, nullptr);
    c.SetElement(-1, nullptr, &x, nullptr);
    c.RemoveElement(-2);
    EXPECT_EQ(c.GetSize(), 6);
    EXPECT_EQ(c.GetElement(6), nullptr);
    EXPECT_EQ(c.GetElement(-1), nullptr);
    EXPECT_EQ(c.GetElement(2), &a[2]);
    // A null value resets the element to its default, so id 1 becomes 0.
    c.SetElement(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(a[1].id, 0);
    // As with Remove, an index past the end takes the last element, the trailing 9.
    c.RemoveElement(9);
    EXPECT_EQ(Ids(a), (std::vector<int>{0, 0, 9, 2, 3}));
    EXPECT_FALSE(c.IsKeyed());
    EXPECT_EQ(c.GetContainerKeyClassDescription(), nullptr);
    EXPECT_EQ(c.GetElementName(3), "Element: 3");
    // The name is built from the index without a range check.
    EXPECT_EQ(c.GetElementName(-1), "Element: -1");
    // An own element given as the value while the array is full.
    DCArray<std::string> s;
    for (int i = 0; i < 4; ++i)
        s.AddElement()->assign(40, char('a' + i));
    // The insert has to both shift the elements and replace the block, yet must still store the
    // old s[3]. Capacity doubles from 4 to 8 as with AddElement, not by Push's 10.
    s.InsertElement(0, nullptr, &s[3], nullptr);
    EXPECT_EQ(s[0], std::string(40, 'd'));
    EXPECT_EQ(s.mCapacity, 8);
}

TEST(DArray, GrowthCopiesAndReserve) {
    DArray<int> a;
    for (int i = 0; i < 9; ++i)
        a.Push(i);
    EXPECT_EQ(a.mCapacity, 16);
    a.Push(a[8]);
    EXPECT_EQ(a[9], 8);

    DArray<int> b;
    for (int i = 0; i < 3; ++i)
        b.Push(i * 10);
    DArray<int> copy(b);
    // A copy of three elements has capacity 8 like its source, where DCArray would take 3.
    EXPECT_EQ(copy.mCapacity, 8);
    EXPECT_EQ(copy.mSize, 3);
    EXPECT_EQ(copy[2], 20);
    a = b;
    EXPECT_EQ(a.mCapacity, 8);
    EXPECT_EQ(a[1], 10);
    DArray<int>& alias = a;
    a = alias;
    EXPECT_EQ(a.mSize, 3);
    EXPECT_EQ(a[2], 20);

    // Reserve adds to the capacity: 8 + 5 = 13, even though five more elements would have fitted
    // already.
    b.Reserve(5);
    EXPECT_EQ(b.mCapacity, 13);
    EXPECT_EQ(b[1], 10);
}

TEST(SArray, HoldsExactlyNElementsInPlace) {
    SArray<int, 3> a{{4, 5, 6}};
    // The elements are the whole object: a stored size or a virtual table would make it larger.
    static_assert(sizeof(a) == 3 * sizeof(int));
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[2], 6);
    int sum = 0;
    for (int v : a)
        sum += v;
    EXPECT_EQ(sum, 15);
}
