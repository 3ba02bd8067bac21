#pragma once
// An owned list of callbacks, run in order of registration. Running it is safe
// against the callbacks it runs: one may remove itself or any other callback
// of the list, run the list again, or add new ones, which wait for the next
// run (so a callback that re-adds itself runs once per run, not endlessly).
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
    // Hands each callback in turn, from the head to the callback that was the
    // tail when the run began, to `invoke`, which answers whether it ran it;
    // answers how many ran.
    template <class Invoke>
    int Run(Invoke invoke) {
        Walk walk(*this);
        int count = 0;
        while (FunctionBase* cb = walk.Take())
            if (invoke(*cb)) ++count;
        return count;
    }
    // Destroys every callback (one that is running goes when it returns).
    void Clear();

    int GetCount() const { return mList.mCount - mDying; }
    bool IsEmpty() const { return GetCount() == 0; }

    // True while a run is in progress.
    bool mbCalling = false;
    // The callback the innermost run is invoking; its removal waits until it returns.
    FunctionBase* mpCurrent = nullptr;

private:
    // One run in progress. Runs nest when a callback runs its own list again;
    // each keeps where it goes next, moved on when that callback is removed.
    class Walk {
    public:
        explicit Walk(FunctionList& list);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        // Lets go of the callback just run (freeing it when it was removed
        // meanwhile), then the next one to run; null at the end.
        FunctionBase* Take();

    private:
        friend class FunctionList;
        void Finish();

        FunctionList& mOwner;
        Walk* mpOuter;
        FunctionBase* mpCurrent = nullptr;
        bool mbCurrentRemoved = false;
        // Read before the current callback runs.
        FunctionBase* mpNext;
        // The tail when the run began: what is added later waits for the next run.
        FunctionBase* mpLast;
    };

    // Removed while a run was invoking it: still linked, skipped, freed when
    // the last run invoking it is done with it.
    bool IsDying(const FunctionBase* cb) const;
    bool IsRunning(const FunctionBase* cb) const;
    void Discard(FunctionBase* cb);
    // Unlinks and destroys; every run moves its next and last off `cb` first.
    void Destroy(FunctionBase* cb);

    Walk* mpWalk = nullptr;
    int mDying = 0;
    LinkedList<FunctionBase> mList;
};

// The callbacks registered on one key name of a property set.
class KeyCallbackList : public ListNode<KeyCallbackList> {
public:
    String mKeyName;
    FunctionList mCallbacks;
    // Runs of these callbacks in progress. A set that lets go of the list
    // meanwhile (its keys cleared, or the set destroyed, by one of them) only
    // marks it detached and empties it; the last run to end frees it.
    int mHolds = 0;
    bool mbDetached = false;
};
