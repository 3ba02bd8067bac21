#include "resource/FunctionList.h"

int FunctionList::Add(FunctionBase* callback) {
    if (callback) mList.AddTail(callback);
    return GetCount();
}

void FunctionList::Discard(FunctionBase* cb) {
    if (cb == mpCurrent && mbCalling) {
        // Still running: the walk frees it when it returns.
        mbCurrentRemoved = true;
        return;
    }
    mList.Remove(cb);
    cb->Destroy(true);
}

FunctionList::RunState FunctionList::Enter() {
    // A nested run of the same list (a callback that makes its own list run
    // again) keeps the outer run's bookkeeping intact.
    RunState outer{mbCalling, mpCurrent, mbCurrentRemoved};
    mbCalling = true;
    return outer;
}

void FunctionList::Leave(const RunState& outer) {
    mbCalling = outer.mbCalling;
    mpCurrent = outer.mpCurrent;
    mbCurrentRemoved = outer.mbCurrentRemoved;
}

FunctionBase* FunctionList::Advance(FunctionBase* cb) {
    FunctionBase* next = LinkedList<FunctionBase>::Next(cb);
    if (mbCurrentRemoved) {
        mbCurrentRemoved = false;
        mpCurrent = nullptr;
        mList.Remove(cb);
        cb->Destroy(true);
    }
    return next;
}

void FunctionList::Clear() {
    for (FunctionBase* cb = mList.mpHead; cb;) {
        FunctionBase* next = LinkedList<FunctionBase>::Next(cb);
        Discard(cb);
        cb = next;
    }
}
