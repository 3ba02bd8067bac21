/*
 * Checks callbacks that wrap a free function or an object's method behind one Invoke taking an
 * untyped pointer to the argument. The targets record the address and value they receive, which
 * shows whether the caller's own value or a copy reached them. Further tests cover how two
 * callbacks compare, how a target with a reference count is held, and where callbacks live: in a
 * shared pool, in the caller's memory or on the heap. Destroy has to tell these places apart.
 */
#include "core/FunctionBase.h"

#include "core/EngineHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// What the last call saw: the address of the argument it was given and the
// value found there.
uintptr_t gSeenAddress = 0;
int gSeenValue = 0;
// Stored as a number, so it can be compared after the argument itself is gone.
void Seen(const int* p) { gSeenAddress = reinterpret_cast<uintptr_t>(p); }

void ByValue(int v) { Seen(&v); gSeenValue = v; }
// Adding 100 leaves a mark that only a caller whose own value was passed can see.
void ByRef(int& v) { Seen(&v); gSeenValue = v; v += 100; }
void ByPtr(int* v) { Seen(v); gSeenValue = *v; }
void ByConstRef(const int& v) { Seen(&v); gSeenValue = v; }
void ByConstPtr(const int* v) { Seen(v); gSeenValue = *v; }

// Only the methods that are not const raise the call count; the const ones cannot change it.
struct Target {
    int calls = 0;
    void ByValue(int v) { ++calls; Seen(&v); gSeenValue = v; }
    void ByRef(int& v) { ++calls; Seen(&v); gSeenValue = v; }
    void ByPtr(int* v) { ++calls; Seen(v); gSeenValue = *v; }
    void ByConstRef(const int& v) { ++calls; Seen(&v); gSeenValue = v; }
    void ByConstPtr(const int* v) { ++calls; Seen(v); gSeenValue = *v; }
    void ConstByValue(int v) const { Seen(&v); gSeenValue = v; }
    void ConstByConstRef(const int& v) const { Seen(&v); gSeenValue = v; }
    void Other(int) {}
};

// A play clock stand-in whose pointers count references.
struct Clock {
    int mRefCount = 0;
    void Finished(Clock*) {}
};
// This overload makes Clock a counted target: the count rises by one for each callback holding it
// and falls when that callback goes. Target has no such function and is not counted.
void PtrModifyRefCount(Clock* c, int delta) { c->mRefCount += delta; }

} // namespace

// Must stand at global scope, and before the first use of a callback with a Clock argument,
// because a template cannot be specialised once it has been instantiated.
template <> struct MetaTypeName<Clock> : MetaNamed<"class TestClock"> {};

namespace {

// One callback with the kind number it must report and whether its target should see the caller's
// own address.
struct KindCase {
    FunctionBase* callback;
    int kind;
    bool byAddress;
};

} // namespace

TEST(FunctionBase, KindsCopyOrPassTheCallersValue)
{
    Target t;
    std::vector<KindCase> cases = {
        {Function<int>::Create(&ByValue), 1, false},
        {Function<int>::Create(&ByRef), 2, true},
        {Function<int>::Create(&ByPtr), 3, true},
        {Function<int>::Create(&ByConstRef), 4, true},
        {Function<int>::Create(&ByConstPtr), 5, true},
        {Method<Target, int>::Create(&t, &Target::ByValue), 6, false},
        {Method<Target, int>::Create(&t, &Target::ByRef), 7, true},
        {Method<Target, int>::Create(&t, &Target::ByPtr), 8, true},
        {Method<Target, int>::Create(&t, &Target::ByConstRef), 9, true},
        {Method<Target, int>::Create(&t, &Target::ByConstPtr), 10, true},
        {Method<Target, int>::Create(&t, &Target::ConstByValue), 11, false},
        {Method<Target, int>::Create(&t, &Target::ConstByConstRef), 14, true},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // A different value for each case, so one left over from the case before cannot pass.
        int value = 7 + c.kind;
        gSeenAddress = 0;
        c.callback->Invoke(&value, nullptr);
        EXPECT_EQ(c.callback->GetKind(), c.kind);
        EXPECT_EQ(gSeenValue, 7 + c.kind);
        EXPECT_NE(gSeenAddress, 0u);
        // A by-value parameter is a copy with an address of its own; references and pointers give
        // the address of value.
        EXPECT_EQ(gSeenAddress == reinterpret_cast<uintptr_t>(&value), c.byAddress);
        c.callback->Destroy(true);
    }
    // Of the seven methods called, the two const ones are not counted.
    EXPECT_EQ(t.calls, 5);

    // The by-reference kind reaches the caller's value itself.
    int value = 1;
    FunctionBase* f = Function<int>::Create(&ByRef);
    f->Invoke(&value, nullptr);
    EXPECT_EQ(value, 101);
    f->Destroy(true);
}

TEST(FunctionBase, NullTargetCallsNothing)
{
    Method<Target, int>* m = Method<Target, int>::Create(nullptr, &Target::ByValue);
    int value = 3;
    gSeenAddress = 0;
    m->Invoke(&value, nullptr);
    // The address was set to 0 before the call, so 0 here means the method never ran.
    EXPECT_EQ(gSeenAddress, 0u);
    EXPECT_EQ(m->GetObject(), nullptr);
    m->Destroy(true);
}

TEST(FunctionBase, IdentityOfCallbacks)
{
    Target a, b;
    Method<Target, int> m1(&a, &Target::ByValue), m2(&a, &Target::ByValue);
    Method<Target, int> onB(&b, &Target::ByValue), other(&a, &Target::Other);
    EXPECT_EQ(m1.GetFunctionKey(), m2.GetFunctionKey());
    // Two separate callback objects are the same callback when target and method agree; changing
    // either one makes them differ.
    EXPECT_TRUE(m1.IsSameCallback(m2));
    EXPECT_FALSE(m1.IsSameCallback(onB));
    EXPECT_FALSE(m1.IsSameCallback(other));
    EXPECT_EQ(m1.GetObject(), &a);

    Function<int> f1(&ByValue), f2(&ByValue), g(&ByConstRef);
    auto address = reinterpret_cast<uintptr_t>(&ByValue);
    // The key folds the upper half of the address into the lower by exclusive or: 0x112345678
    // gives 0x12345678 ^ 1 = 0x12345679.
    EXPECT_EQ(f1.GetFunctionKey(), uint32_t(address) ^ uint32_t(uint64_t(address) >> 32));
    EXPECT_TRUE(f1.IsSameCallback(f2));
    EXPECT_FALSE(f1.IsSameCallback(g));
    EXPECT_FALSE(f1.IsSameCallback(m1));
    EXPECT_EQ(f1.GetObject(), nullptr);
    EXPECT_EQ(f1.GetArgumentDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());
    // Descriptions are compared by address: both kinds of callback hand out the one object for
    // int.
    EXPECT_EQ(m1.GetArgumentDescription(), f1.GetArgumentDescription());
}

TEST(FunctionBase, CountedTargetIsHeldWhileTheCallbackLives)
{
    Clock clock;
    auto* m = Method<Clock, Clock>::Create(&clock, &Clock::Finished);
    EXPECT_EQ(clock.mRefCount, 1);
    {
        // The copy takes a reference of its own and gives it back at the end of this scope,
        // leaving the original's in place.
        Method<Clock, Clock> copy(*m);
        EXPECT_EQ(clock.mRefCount, 2);
    }
    EXPECT_EQ(clock.mRefCount, 1);
    m->Destroy(true);
    EXPECT_EQ(clock.mRefCount, 0);

    // An uncounted target is only stored.
    Target t;
    Method<Target, int> plain(&t, &Target::ByValue);
    EXPECT_EQ(plain.GetObject(), &t);
}

TEST(FunctionBase, PoolSlotsAreReusedAndForeignMemoryIsLeftAlone)
{
    FunctionBase::CallbackPool& pool = FunctionBase::GetPool();
    // The pool is shared by all callbacks, so its use is measured from here.
    int usedBefore = pool.GetUsedBytes();
    size_t heapBefore = EngineHeap::Get().GetBytesInUse();
    FunctionBase* first = Function<int>::Create(&ByValue);
    EXPECT_EQ(EngineHeap::Get().GetBytesInUse(), heapBefore);  // a slot, not a heap block
    // A callback takes a whole slot, whatever its own size.
    EXPECT_EQ(pool.GetUsedBytes(), usedBefore + int(sizeof(FunctionBase::FunctionObjectPoolData)));
    first->Destroy(true);
    EXPECT_EQ(pool.GetUsedBytes(), usedBefore);
    FunctionBase* again = Method<Target, int>::Create(nullptr, &Target::ByValue);
    // The slot freed last is handed out first, even to a callback of another class.
    EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(first));
    again->Destroy(true);

    // A callback that is not in the pool: destroying it leaves its memory.
    alignas(Function<int>) unsigned char buffer[sizeof(Function<int>)];
    auto* local = new (buffer) Function<int>(&ByValue);
    local->Destroy(true);
    EXPECT_EQ(pool.GetUsedBytes(), usedBefore);
}

namespace {
// A callback class of another kind: made on the heap, freed there by Destroy.
struct HeapCallback : FunctionBase {
    static int sAlive;
    HeapCallback() : FunctionBase(0) { ++sAlive; }
    ~HeapCallback() override { --sAlive; }
    // The same key for every object, so the comparison in the test cannot be settled by the key
    // alone.
    uint32_t GetFunctionKey() const override { return 0; }
    MetaClassDescription* GetArgumentDescription() const override { return nullptr; }
    void Invoke(void*, MetaClassDescription*) override {}
};
int HeapCallback::sAlive = 0;
} // namespace

TEST(FunctionBase, OtherCallbackClassesLiveOnTheHeap)
{
    size_t heapBefore = EngineHeap::Get().GetBytesInUse();
    FunctionBase* c = new HeapCallback;
    EXPECT_GT(EngineHeap::Get().GetBytesInUse(), heapBefore);
    HeapCallback other;
    EXPECT_FALSE(c->IsSameCallback(other));  // same key, but another object
    EXPECT_TRUE(c->IsSameCallback(*c));
    c->Destroy(true);
    // The one left is the local object; Destroy ran the other's destructor through the base
    // pointer.
    EXPECT_EQ(HeapCallback::sAlive, 1);
    EXPECT_EQ(EngineHeap::Get().GetBytesInUse(), heapBefore);
}
