#include "core/EngineHeap.h"

#include <gtest/gtest.h>

TEST(EngineHeap, AllocFreeRestoresTotal) {
    EngineHeap& heap = EngineHeap::Get();
    size_t before = heap.GetBytesInUse();
    void* p = EngineAlloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(heap.GetBytesInUse(), before + 100);
    EngineFree(p);
    EXPECT_EQ(heap.GetBytesInUse(), before);
}
