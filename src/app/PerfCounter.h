#pragma once
// Named performance counters. They keep their names and their place in the global
// list but measure nothing: no code starts a timed section or fills the child calls,
// so the report finds nothing to say unless a caller filled them by hand.
#include "core/DArray.h"
#include "core/Map.h"
#include "core/String.h"
#include "meta/MetaTypeName.h"

class PerfCounter {
public:
    // What one counter spent in a counter it called.
    struct ChildCallInfo {
        PerfCounter* mpCounter = nullptr;
        float mTime = 0.0f; // seconds
        int mCalls = 0;
    };

    // Inserts the counter at the head of the global list. Counters live as long as
    // the process; the destructor unlinks one all the same.
    explicit PerfCounter(const String& name);
    ~PerfCounter();
    PerfCounter(const PerfCounter&) = delete;
    PerfCounter& operator=(const PerfCounter&) = delete;

    // Ends the current timed section: nothing to end.
    void Stop() {}
    // Hands the lines of the counter's child calls, indented by nesting, to the
    // console; the summary line follows when there are child calls and `seconds`
    // is above 0.0001.
    void Report(float seconds);

    const String& GetName() const { return mName; }

    // The global list, newest first.
    static PerfCounter* GetHead();
    static PerfCounter* GetTail();
    static int GetCount();
    // The stack of open counters: "top" from static construction on.
    static DArray<PerfCounter*>& GetOpenStack();
    static PerfCounter& GetTop();

    PerfCounter* mpNext = nullptr;
    PerfCounter* mpPrev = nullptr;
    bool mFlag = false;
    String mName;
    int mValue1 = 0;
    int mValue2 = 0;
    Map<PerfCounter*, ChildCallInfo> mChildCalls;
};

// Named so that the child map can describe its keys.
template <> struct MetaTypeName<PerfCounter> : MetaNamed<"class PerfCounter"> {};
