/*
 * Exercises the engine's containers: Map, Set and List, which take their nodes from the engine
 * heap, and LinkedList, which links objects through pointers they carry themselves. Map and Set
 * are used both directly and through ContainerInterface, which reaches elements by index and
 * untyped pointers. The LinkedList tests pass their lists to a helper that walks the links both
 * ways, so a broken back link, end pointer or count shows up along with a wrong order.
 */
#include "core/EngineHeap.h"
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/Map.h"
#include "core/Set.h"
#include "core/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Works for both kinds of container: an element with a member called first is a map entry and
// gives its key, anything else is taken as the key itself. The keys must offer c_str().
template <typename C> std::vector<std::string> Keys(const C& c) {
    std::vector<std::string> keys;
    for (const auto& e : c) {
        if constexpr (requires { e.first; })
            keys.emplace_back(e.first.c_str());
        else
            keys.emplace_back(e.c_str());
    }
    return keys;
}

} // namespace

TEST(Map, OrdersStringKeysByteWise) {
    Map<String, int> m;
    for (const char* k : {"b", "B", "ab", "a"})
        m.Insert(k, 1);
    // Upper case sorts before lower case because 'B' is 0x42 and 'a' is 0x61, and a prefix comes
    // before the longer string. The set below is also given "b" twice and keeps one.
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"B", "a", "ab", "b"}));
    Set<String> s;
    for (const char* k : {"b", "B", "ab", "a", "b"})
        s.insert(k);
    EXPECT_EQ(Keys(s), (std::vector<std::string>{"B", "a", "ab", "b"}));
}

TEST(Map, LookupInsertRemoveAndFindOrAdd) {
    Map<int, int> m;
    EXPECT_EQ(m.begin(), m.end());
    EXPECT_EQ(m.Find(3), nullptr);
    EXPECT_FALSE(m.Remove(3));
    // Reading a missing key through the brackets adds it with the value 0, so the size becomes 1.
    // Find leaves the map unchanged and gives null instead.
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m.size(), 1u);
    m.Insert(3, 30);
    m.Insert(1, 10);
    // Inserting an existing key replaces its value: 31 takes the place of 30 and the size stays at
    // 2.
    m.Insert(3, 31);
    EXPECT_EQ(m.size(), 2u);
    ASSERT_NE(m.Find(3), nullptr);
    EXPECT_EQ(*m.Find(3), 31);
    EXPECT_TRUE(m.Remove(1));
    EXPECT_EQ(m.Find(1), nullptr);
}

TEST(Map, AssignmentReplacesAndSelfAssignmentKeeps) {
    Map<String, String> a, b;
    a.Insert("x", "1");
    a.Insert("y", "2");
    b.Insert("z", "3");
    Map<String, String>& alias = a;
    // The source and the target are one map here, so clearing the target before copying would lose
    // both entries.
    a = alias;
    EXPECT_EQ(Keys(a), (std::vector<std::string>{"x", "y"}));
    b = a;
    EXPECT_EQ(Keys(b), (std::vector<std::string>{"x", "y"}));
    Map<String, String> c(a);
    EXPECT_EQ(*c.Find("y"), "2");
    Set<int> s{3, 1}, t{7};
    Set<int>& salias = s;
    s = salias;
    t = s;
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(*t.begin(), 1);
}

TEST(Map, NodesComeFromTheEngineHeap) {
    // Compared with a starting figure because other code may already hold heap memory. The inner
    // scope destroys the containers before the last check.
    size_t before = EngineHeap::Get().GetBytesInUse();
    {
        Map<int, double> m;
        Set<int> s;
        List<int> l;
        m.Insert(1, 2.0);
        s.insert(1);
        l.push_back(1);
        EXPECT_GT(EngineHeap::Get().GetBytesInUse(), before);
    }
    EXPECT_EQ(EngineHeap::Get().GetBytesInUse(), before);
}

// Through the interface, an index counts elements in key order and GetElement yields the value,
// not the key. Reading at -1 gives the first element, while reading past the end gives null.
TEST(Map, GenericOperations) {
    Map<int, int> m;
    m.Insert(7, 70);
    m.Insert(2, 20);
    ContainerInterface& c = m;
    EXPECT_EQ(static_cast<void*>(&c), static_cast<void*>(&m)); // the interface starts the object
    EXPECT_TRUE(c.IsKeyed());
    EXPECT_EQ(c.GetSize(), 2);
    EXPECT_EQ(*static_cast<int*>(c.GetElement(0)), 20);
    EXPECT_EQ(*static_cast<int*>(c.GetElement(-1)), 20);
    EXPECT_EQ(*static_cast<int*>(c.GetElement(1)), 70);
    EXPECT_EQ(c.GetElement(2), nullptr);
    EXPECT_TRUE(c.GetElementName(2).empty());

    int key = 5, value = 50;
    // The index 9 is ignored; the key alone decides the place.
    c.InsertElement(9, &key, &value, nullptr);
    EXPECT_EQ(*m.Find(5), 50);
    // The key again wins over the index: entry 5 is set, not the first one, and a null value
    // stores 0.
    c.SetElement(0, &key, nullptr, nullptr);
    EXPECT_EQ(*m.Find(5), 0);
    c.SetElement(0, nullptr, &value, nullptr); // no key: nothing to set
    EXPECT_EQ(c.GetSize(), 3);

    // Unlike reading, removal does not treat -1 as the first element; indexes out of range remove
    // nothing. The keys are now 2, 5 and 7, so index 1 is 5.
    c.RemoveElement(-1);
    c.RemoveElement(3);
    EXPECT_EQ(c.GetSize(), 3);
    c.RemoveElement(1);
    EXPECT_EQ(m.Find(5), nullptr);
}

TEST(Set, GenericOperationsAndOwnOrder) {
    Set<String> s;
    s.insert("a");
    s.insert("c");
    ContainerInterface& c = s;
    String b("b"), a("a");
    // A set takes its element through the value pointer and leaves the key null. The index plays
    // no part, and SetElement adds to the set without replacing the element at index 0.
    c.InsertElement(0, nullptr, &b, nullptr);
    c.InsertElement(0, nullptr, &a, nullptr);
    c.SetElement(0, nullptr, &b, nullptr);
    EXPECT_EQ(Keys(s), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(c.IsKeyed());
    // A set names an element from the index alone, even past the end, where a map gives an empty
    // name.
    EXPECT_EQ(c.GetElementName(3), "Element: 3");
    EXPECT_EQ(*static_cast<String*>(c.GetElement(2)), "c");
    EXPECT_EQ(c.GetElement(3), nullptr);
    c.RemoveElement(-1);
    c.RemoveElement(0);
    EXPECT_EQ(Keys(s), (std::vector<std::string>{"b", "c"}));

    Set<int, std::greater<int>> down{1, 3, 2};
    EXPECT_EQ(*down.begin(), 3);
}

TEST(List, InsertsBeforeAPosition) {
    List<int> l;
    l.insert(l.end(), 1);
    l.insert(l.begin(), 0);
    l.insert(std::next(l.begin()), 5);
    EXPECT_EQ((std::vector<int>(l.begin(), l.end())), (std::vector<int>{0, 5, 1}));
    l.erase(l.begin());
    EXPECT_EQ(l.size(), 2u);
}

namespace {

// The links live in the ListNode base, so the list stores no nodes of its own. The destructor
// writes to the log, which must therefore outlive the item.
struct Item : ListNode<Item> {
    explicit Item(char n, std::string* log = nullptr) : name(n), log(log) {}
    virtual ~Item() {
        if (log) log->push_back(name);
    }
    char name;
    std::string* log;
};

// The list's order, after checking that its links agree in both directions.
std::string Order(const LinkedList<Item>& list) {
    std::string forward, backward;
    for (Item* p = list.mpHead; p; p = p->mpNext)
        forward.push_back(p->name);
    for (Item* p = list.mpTail; p; p = p->mpPrev)
        backward.insert(backward.begin(), p->name);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(int(forward.size()), list.mCount);
    // Head and tail must be both null or both set.
    EXPECT_EQ(!list.mpHead, !list.mpTail);
    if (list.mpHead) {
        EXPECT_EQ(list.mpHead->mpPrev, nullptr);
        EXPECT_EQ(list.mpTail->mpNext, nullptr);
    }
    return forward;
}

} // namespace

TEST(LinkedList, AddAtBothEnds) {
    Item a('a'), b('b'), c('c');
    LinkedList<Item> heads, tails;
    for (Item* p : {&a, &b, &c})
        heads.AddHead(p);
    EXPECT_EQ(Order(heads), "cba");
    // An item has one pair of links for this kind of list, so it must leave the first list before
    // it can join the second.
    while (heads.mpHead)
        heads.RemoveHead();
    for (Item* p : {&a, &b, &c})
        tails.AddTail(p);
    EXPECT_EQ(Order(tails), "abc");
    Item copy(b); // a copy of a linked object is in no list
    EXPECT_EQ(copy.mpPrev, nullptr);
    EXPECT_EQ(copy.mpNext, nullptr);
    EXPECT_EQ(tails.RemoveTail(), &c);
    EXPECT_EQ(Order(tails), "ab");
    EXPECT_EQ(c.mpPrev, nullptr);
    while (tails.mpHead)
        tails.RemoveTail();
}

TEST(LinkedList, InsertBefore) {
    struct Case {
        const char* start;
        char position; // 0: the end
        const char* after;
    };
    const Case cases[] = {{"ab", 'a', "xab"}, {"ab", 'b', "axb"}, {"ab", 0, "abx"}, {"", 0, "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Item a('a'), b('b'), x('x');
        LinkedList<Item> list;
        for (const char* n = c.start; *n; ++n)
            list.AddTail(*n == 'a' ? &a : &b);
        // A null position means the end of the list, which also covers the empty list.
        list.InsertBefore(c.position == 'a' ? &a : c.position == 'b' ? &b : nullptr, &x);
        EXPECT_EQ(Order(list), c.after);
        while (list.mpHead)
            list.RemoveHead();
    }
}

TEST(LinkedList, RemoveUnlinksAndAllowsRelinking) {
    struct Case {
        char removed;
        const char* after;
    };
    // Head, middle, tail, and an item that was never linked. Removing the last of these must
    // change neither the order nor the count.
    const Case cases[] = {{'a', "bc"}, {'b', "ac"}, {'c', "ab"}, {'z', "abc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        Item a('a'), b('b'), cc('c'), z('z');
        LinkedList<Item> list;
        for (Item* p : {&a, &b, &cc})
            list.AddTail(p);
        Item* node = c.removed == 'a' ? &a : c.removed == 'b' ? &b : c.removed == 'c' ? &cc : &z;
        list.Remove(node);
        EXPECT_EQ(Order(list), c.after);
        EXPECT_EQ(node->mpPrev, nullptr);
        EXPECT_EQ(node->mpNext, nullptr);
        list.AddHead(node);
        EXPECT_EQ(Order(list), std::string(1, c.removed) + c.after);
        while (list.mpHead)
            list.RemoveHead();
    }
    Item only('o');
    LinkedList<Item> list;
    list.AddTail(&only);
    // Removing the only item has to clear head and tail together, which Order checks.
    list.Remove(&only);
    EXPECT_EQ(Order(list), "");
}

TEST(LinkedList, DeleteAllDestroysHeadFirst) {
    std::string log;
    LinkedList<Item> list;
    list.DeleteAll();
    // The items are made with new because DeleteAll destroys them as well as unlinking them.
    for (char n : {'a', 'b', 'c'})
        list.AddTail(new Item(n, &log));
    list.DeleteAll();
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(Order(list), "");
}

TEST(LinkedList, AnObjectMayBeInListsOfTwoKinds) {
    struct Periodic : ListNode<Periodic> {};
    // Subtitle inherits two separate pairs of links, one for each list type, so it can stand in a
    // different order in each list. A plain mpNext on it would be ambiguous; Next of the list type
    // picks the right pair.
    struct Subtitle : Periodic, ListNode<Subtitle> {};
    Subtitle s1, s2;
    LinkedList<Periodic> periodics;
    LinkedList<Subtitle> subtitles;
    periodics.AddHead(&s1);
    periodics.AddHead(&s2);
    subtitles.AddTail(&s1);
    subtitles.AddTail(&s2);
    EXPECT_EQ(periodics.mpHead, &s2);
    EXPECT_EQ(subtitles.mpHead, &s1);
    EXPECT_EQ(LinkedList<Subtitle>::Next(&s1), &s2);
    EXPECT_EQ(LinkedList<Periodic>::Next(&s2), &s1);
}
