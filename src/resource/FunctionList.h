#pragma once
// An owned list of callbacks, run in order of registration. Running it is safe
// against the callbacks it runs: one may remove itself or any other callback
// of the list, or add new ones (which run in the same pass).
#include "core/FunctionBase.h"
#include "core/LinkedList.h"
#include "core/String.h"

class MetaClassDescription;

class FunctionList {
public:
    FunctionList() = default;
    FunctionList(const FunctionList&) = delete;
    FunctionList& operator=(const FunctionList&) = delete;
    ~FunctionList() { Clear(); }

    // Takes ownership; answers the number of callbacks now held.
    int Add(FunctionBase* callback);
    // Removes and destroys the first callback that `match` accepts; false when none.
    template <class Match>
    bool RemoveFirst(Match match) {
        for (FunctionBase* cb = mList.mpHead; cb; cb = LinkedList<FunctionBase>::Next(cb))
            if (!IsDying(cb) && match(*cb)) {
                Discard(cb);
                return true;
            }
        return false;
    }
    // Removes and destroys every callback that `match` accepts.
    template <class Match>
    void RemoveAll(Match match) {
        for (FunctionBase* cb = mList.mpHead; cb;) {
            FunctionBase* next = LinkedList<FunctionBase>::Next(cb);
            if (!IsDying(cb) && match(*cb)) Discard(cb);
            cb = next;
        }
    }

    // Invokes every callback with (value, type); answers how many ran.
    int Call(void* value, MetaClassDescription* type) {
        return Run([&](FunctionBase& cb) {
            cb.Invoke(value, type);
            return true;
        });
    }
    // Hands each callback in turn to `invoke`, which answers whether it ran
    // it; answers how many ran.
    template <class Invoke>
    int Run(Invoke invoke) {
        RunState outer = Enter();
        int count = 0;
        for (FunctionBase* cb = mList.mpHead; cb;) {
            if (IsDying(cb)) {
                cb = LinkedList<FunctionBase>::Next(cb);
                continue;
            }
            mpCurrent = cb;
            mbCurrentRemoved = false;
            if (invoke(*cb)) ++count;
            cb = Advance(cb);
        }
        Leave(outer);
        return count;
    }
    // Destroys every callback.
    void Clear();

    int GetCount() const { return mList.mCount - (mbCurrentRemoved ? 1 : 0); }
    bool IsEmpty() const { return GetCount() == 0; }

    bool mbCalling = false;
    // The callback being invoked; its removal waits until it returns.
    FunctionBase* mpCurrent = nullptr;

private:
    struct RunState {
        bool mbCalling;
        FunctionBase* mpCurrent;
        bool mbCurrentRemoved;
    };
    RunState Enter();
    void Leave(const RunState& outer);
    // The callback after `cb`, read once `cb` has returned (it may have removed
    // the one after it, or added new ones at the tail); frees `cb` when it was
    // removed while it ran.
    FunctionBase* Advance(FunctionBase* cb);
    bool IsDying(const FunctionBase* cb) const { return cb == mpCurrent && mbCurrentRemoved; }
    void Discard(FunctionBase* cb);

    bool mbCurrentRemoved = false;
    LinkedList<FunctionBase> mList;
};

// The callbacks registered on one key name of a property set.
class KeyCallbackList : public ListNode<KeyCallbackList> {
public:
    String mKeyName;
    FunctionList mCallbacks;
};
