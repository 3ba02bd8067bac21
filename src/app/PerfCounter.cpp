/*
 * Keeps named counters in a doubly linked global list and prints the child calls of one of them to
 * the console. A new counter goes in at the head, and destruction joins its neighbours again.
 * Report calls itself for each child, and all levels share one indent depth, which every call
 * raises by 4 and lowers again before it returns.
 */
#include "app/PerfCounter.h"

#include "core/Console.h"

#include <cstdio>

namespace {

// Zero-initialised before any constructor runs, so counters of other files may be
// built in any order.
constinit PerfCounter* gHead = nullptr;
constinit PerfCounter* gTail = nullptr;
constinit int gCount = 0;
int gReportDepth = 0;

void Write(const String& text) {
    if (ConsoleBase* console = ConsoleBase::GetGlobal()) ConsoleDiscard(*console, text);
}

} // namespace

PerfCounter::PerfCounter(const String& name) : mName(name) {
    mpNext = gHead;
    if (gHead) gHead->mpPrev = this;
    else gTail = this;
    gHead = this;
    ++gCount;
}

PerfCounter::~PerfCounter() {
    // Without a neighbour on one side, the head or tail moves instead. Removing the only counter
    // leaves both null.
    if (mpPrev) mpPrev->mpNext = mpNext;
    else if (gHead == this) gHead = mpNext;
    if (mpNext) mpNext->mpPrev = mpPrev;
    else if (gTail == this) gTail = mpPrev;
    --gCount;
}

void PerfCounter::Report(float seconds) {
    gReportDepth += 4;
    for (auto& [child, info] : mChildCalls) {
        Write(String(size_t(gReportDepth), ' ') + (child ? child->mName : String("?")));
        if (child) child->Report(info.mTime);
    }
    // The largest float prints 39 digits before the point, so 64 bytes hold any line.
    if (!mChildCalls.empty() && seconds > 0.0001f) {
        char line[64];
        std::snprintf(line, sizeof line, "%.4f s", double(seconds));
        Write(String(size_t(gReportDepth), ' ') + mName + ": " + line);
    }
    gReportDepth -= 4;
}

PerfCounter* PerfCounter::GetHead() { return gHead; }
PerfCounter* PerfCounter::GetTail() { return gTail; }
int PerfCounter::GetCount() { return gCount; }

PerfCounter& PerfCounter::GetTop() {
    static PerfCounter top("top");
    return top;
}

DArray<PerfCounter*>& PerfCounter::GetOpenStack() {
    static DArray<PerfCounter*> stack = [] {
        DArray<PerfCounter*> s;
        s.Push(&GetTop());
        return s;
    }();
    return stack;
}

namespace {
// "top" and its stack exist from static construction on.
[[maybe_unused]] const bool gTopBuilt = (PerfCounter::GetOpenStack(), true);
} // namespace
