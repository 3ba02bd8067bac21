/*
 * Keeps callbacks in a linked list that stays valid while they change it. Each run is a Walk,
 * chained from mpWalk outwards to the runs it is nested in. Removal searches that chain: a
 * callback no run is invoking is destroyed at once, one being invoked is only marked, and Finish
 * frees it later.
 */
#include "resource/FunctionList.h"

int FunctionList::Add(FunctionBase* callback) {
    if (callback) mList.AddTail(callback);
    return GetCount();
}

bool FunctionList::IsRunning(const FunctionBase* cb) const {
    for (const Walk* w = mpWalk; w; w = w->mpOuter)
        if (w->mpCurrent == cb) return true;
    return false;
}

bool FunctionList::IsDying(const FunctionBase* cb) const {
    for (const Walk* w = mpWalk; w; w = w->mpOuter)
        if (w->mpCurrent == cb && w->mbCurrentRemoved) return true;
    return false;
}

// Callers check IsDying first: a second call for a marked callback would count it twice in mDying.
void FunctionList::Discard(FunctionBase* cb) {
    if (!IsRunning(cb)) {
        Destroy(cb);
        return;
    }
    // Still running (in one run or in several nested ones): the last of them
    // to let go of it frees it.
    ++mDying;
    for (Walk* w = mpWalk; w; w = w->mpOuter)
        if (w->mpCurrent == cb) w->mbCurrentRemoved = true;
}

void FunctionList::Destroy(FunctionBase* cb) {
    for (Walk* w = mpWalk; w; w = w->mpOuter) {
        // Must precede the mpLast update: with B both next and last and C added since, mpNext
        // becomes null, not C.
        if (w->mpNext == cb) w->mpNext = cb == w->mpLast ? nullptr : LinkedList<FunctionBase>::Next(cb);
        if (w->mpLast == cb) w->mpLast = LinkedList<FunctionBase>::Prev(cb);
    }
    mList.Remove(cb);
    cb->Destroy(true);
}

void FunctionList::Clear() {
    for (FunctionBase* cb = mList.mpHead; cb;) {
        FunctionBase* next = LinkedList<FunctionBase>::Next(cb);
        if (!IsDying(cb)) Discard(cb);
        cb = next;
    }
}

FunctionList::Walk::Walk(FunctionList& list)
    : mOwner(list), mpOuter(list.mpWalk), mpNext(list.mList.mpHead), mpLast(list.mList.mpTail) {
    list.mpWalk = this;
    list.mbCalling = true;
}

FunctionList::Walk::~Walk() {
    Finish();
    mOwner.mpWalk = mpOuter;
    mOwner.mbCalling = mpOuter != nullptr;
    mOwner.mpCurrent = mpOuter ? mpOuter->mpCurrent : nullptr;
}

void FunctionList::Walk::Finish() {
    FunctionBase* done = mpCurrent;
    if (!done) return;
    bool removed = mbCurrentRemoved;
    // Cleared before IsRunning is asked, or this run would count itself and never free the
    // callback.
    mpCurrent = nullptr;
    mbCurrentRemoved = false;
    mOwner.mpCurrent = nullptr;
    // An outer run that is invoking it too keeps it until that call returns.
    if (removed && !mOwner.IsRunning(done)) {
        // GetCount stays level: 3 linked less 1 dying is 2, then 2 less 0.
        --mOwner.mDying;
        mOwner.Destroy(done);
    }
}

FunctionBase* FunctionList::Walk::Take() {
    Finish();
    while (FunctionBase* cb = mpNext) {
        mpNext = cb == mpLast ? nullptr : LinkedList<FunctionBase>::Next(cb);
        // Marked by an outer run still invoking it.
        if (mOwner.IsDying(cb)) continue;
        mpCurrent = cb;
        mOwner.mpCurrent = cb;
        return cb;
    }
    return nullptr;
}
