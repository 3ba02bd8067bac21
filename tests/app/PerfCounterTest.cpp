/*
 * Checks the bookkeeping of performance counters: the open stack that starts with the top counter,
 * the linked list a counter joins when constructed and leaves when destroyed, and a report over
 * child calls nested three deep.
 */
#include "app/PerfCounter.h"
#include "core/Console.h"

#include <gtest/gtest.h>

TEST(PerfCounter, TopExistsFromTheStartAndNewCountersGoToTheHead) {
    DArray<PerfCounter*>& stack = PerfCounter::GetOpenStack();
    ASSERT_GE(stack.mSize, 1);
    EXPECT_EQ(stack[0], &PerfCounter::GetTop());
    EXPECT_EQ(PerfCounter::GetTop().GetName(), "top");
    EXPECT_EQ(stack.mCapacity, 8) << "an empty stack grows by 8";

    // Baselines, so the checks hold whatever counters the process already has.
    const int before = PerfCounter::GetCount();
    PerfCounter* const oldHead = PerfCounter::GetHead();
    {
        PerfCounter a(String("GameEngine::Loop"));
        PerfCounter b(String("Rendering"));
        EXPECT_EQ(PerfCounter::GetCount(), before + 2);
        EXPECT_EQ(PerfCounter::GetHead(), &b);
        EXPECT_EQ(b.mpNext, &a);
        EXPECT_EQ(a.mpPrev, &b);
        EXPECT_EQ(a.mpNext, oldHead);
        EXPECT_FALSE(a.mFlag);
        EXPECT_EQ(a.mValue1, 0);
        EXPECT_EQ(a.mValue2, 0);
        EXPECT_TRUE(a.mChildCalls.empty());
    }
    // The block destroyed b first, then a, so each was unlinked while at the head.
    EXPECT_EQ(PerfCounter::GetCount(), before);
    EXPECT_EQ(PerfCounter::GetHead(), oldHead);
}

TEST(PerfCounter, ReportWalksNestedChildCalls) {
    ConsoleBase console;
    ConsoleBase::SetGlobal(&console);
    PerfCounter outer(String("outer")), inner(String("inner")), leaf(String("leaf"));
    outer.mChildCalls.Insert(&inner, {&inner, 0.5f, 1});
    inner.mChildCalls.Insert(&leaf, {&leaf, 0.25f, 2});
    outer.Report(1.0f);
    outer.Stop();
    // Cleared before the local console is destroyed, or the global would dangle into later tests.
    ConsoleBase::SetGlobal(nullptr);
}
