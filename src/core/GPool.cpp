/*
 * Keeps the process's pools in one doubly linked list. A pool appends itself when its base part is
 * constructed and unlinks itself when that part is destroyed, so the list runs in construction
 * order.
 */
#include "core/GPool.h"

#include "core/Console.h"

// The process-wide pool list; constant-initialised so pools built by any static
// initialiser find it ready.
struct GPoolList {
    int count = 0;
    GPoolBase* head = nullptr;
    GPoolBase* tail = nullptr;

    void AddTail(GPoolBase* p) {
        p->mPrev = tail;
        p->mNext = nullptr;
        if (tail) tail->mNext = p; else head = p;
        tail = p;
        ++count;
    }
    void Remove(GPoolBase* p) {
        // A pool without links that is not the head is not in the list; leaving here keeps count
        // right.
        if (!p->mPrev && !p->mNext && head != p) return;
        if (p->mPrev) p->mPrev->mNext = p->mNext; else head = p->mNext;
        if (p->mNext) p->mNext->mPrev = p->mPrev; else tail = p->mPrev;
        p->mPrev = p->mNext = nullptr;
        --count;
    }
};

namespace {
constinit GPoolList gPoolList;
}

GPoolBase::GPoolBase() { gPoolList.AddTail(this); }
GPoolBase::~GPoolBase() { gPoolList.Remove(this); }

int GPoolBase::GetPoolCount() { return gPoolList.count; }
GPoolBase* GPoolBase::GetFirstPool() { return gPoolList.head; }

void GPoolReportGrowth(const char* typeName, int totalSlots) { ConsoleResetState(typeName, totalSlots); }
