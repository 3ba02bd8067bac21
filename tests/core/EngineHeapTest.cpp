/*
 * Checks the accounting of the one heap behind EngineAlloc and the global operators new and
 * delete, and what a request beyond the limit gives. Because everything in the process draws on
 * that heap, the tests compare with a figure read at their start, and any stray allocation between
 * two readings would upset them.
 */
#include "core/EngineHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

TEST(EngineHeap, AccountingIsExact) {
    EngineHeap& heap = EngineHeap::Get();
    size_t before = heap.GetBytesInUse();
    void* p = EngineAlloc(100);
    void* z1 = EngineAlloc(0);
    void* z2 = EngineAlloc(0);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(z1, nullptr);
    EXPECT_NE(z1, z2);
    // Bytes in use are counted by usable size, which may be more than was asked for, so the sum is
    // not simply 100.
    EXPECT_EQ(heap.GetBytesInUse(), before + EngineHeap::UsableSize(p) +
                                        EngineHeap::UsableSize(z1) + EngineHeap::UsableSize(z2));
    EXPECT_GE(EngineHeap::UsableSize(p), 100u);
    EXPECT_GT(EngineHeap::UsableSize(z1), 0u);
    EngineFree(z1);
    EngineFree(z2);
    EngineFree(p);
    EngineFree(nullptr);
    heap.Free(nullptr);
    EXPECT_EQ(heap.GetBytesInUse(), before);
}

TEST(EngineHeap, GlobalOperatorsAllocateFromTheHeap) {
    EngineHeap& heap = EngineHeap::Get();
    size_t before = heap.GetBytesInUse();
    int* a = new int[100];
    EXPECT_EQ(heap.GetBytesInUse(), before + EngineHeap::UsableSize(a));
    struct alignas(128) Wide {
        char c[200];
    };
    // An alignment this large makes the compiler call the aligned forms of new and delete, which
    // must share the same accounting.
    Wide* w = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 128, 0u);
    EXPECT_EQ(heap.GetBytesInUse(), before + EngineHeap::UsableSize(a) + EngineHeap::UsableSize(w));
    delete w;
    delete[] a;
    {
        std::vector<double> v(1000);
        // 1000 doubles of 8 bytes; the vector's storage is released at the end of this scope.
        EXPECT_GE(heap.GetBytesInUse(), before + 8000);
    }
    EXPECT_EQ(heap.GetBytesInUse(), before);
}

TEST(EngineHeap, CountsAllocationsNotFrees) {
    EngineHeap& heap = EngineHeap::Get();
    const uint64_t before = heap.GetAllocationCount();
    for (int i = 0; i < 10; ++i) {
        int* volatile p = new int(i); // volatile: the pair may not be optimised away
        delete p;
    }
    void* aligned = EngineHeap::Get().AllocAligned(64, 128);
    EngineFree(aligned);
    EXPECT_EQ(EngineAlloc(MemoryHeap::kMaxRequest + 1), nullptr);
    // Ten from the loop and one aligned block make 11. The refused request adds nothing.
    EXPECT_EQ(heap.GetAllocationCount(), before + 11);
}

TEST(EngineHeap, FailureThrowsOrGivesNullAsTheFormAsks) {
    EngineHeap& heap = EngineHeap::Get();
    size_t before = heap.GetBytesInUse();
    const size_t tooBig = MemoryHeap::kMaxRequest + 1;
    EXPECT_THROW((void)::operator new(tooBig), std::bad_alloc);
    EXPECT_THROW((void)::operator new[](tooBig, std::align_val_t(64)), std::bad_alloc);
    EXPECT_EQ(::operator new(tooBig, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](tooBig, std::align_val_t(64), std::nothrow), nullptr);
    EXPECT_EQ(EngineAlloc(tooBig), nullptr);
    EXPECT_EQ(heap.GetBytesInUse(), before);
}

TEST(EngineHeap, TotalMayPassTheRegion) {
    EngineHeap& heap = EngineHeap::Get();
    size_t before = heap.GetBytesInUse();
    void* blocks[5];
    for (void*& p : blocks)
        p = EngineAlloc(30 << 20);
    for (void* p : blocks)
        ASSERT_NE(p, nullptr);
    // Five blocks of 30 MiB, 150 MiB together, pass the region's size and are all still granted.
    EXPECT_GT(heap.GetBytesInUse(), EngineHeap::kRegionBytes);
    for (void* p : blocks)
        EngineFree(p);
    EXPECT_EQ(heap.GetBytesInUse(), before);
}
