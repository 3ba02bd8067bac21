// Change dispatch of property sets: key callbacks, the set-level callback
// lists, and the once-per-update run over the global modified lists.
#include "resource/PropertyKeyFunction.h"
#include "resource/PropertySet.h"

#include <cstddef>
#include <cstring>

#include "core/EngineHeap.h"

namespace {

// A callback is handed only values of the type it takes; one that takes any
// type (a key function, a script callback) says so with a null description.
bool Accepts(const FunctionBase& callback, const PropertySet::KeyInfo& record) {
    if (!record.mValue.mpValue || !record.mValue.mpType) return false;
    MetaClassDescription* wanted = callback.GetArgumentDescription();
    return !wanted || wanted->mpTypeInfo == record.mValue.mpType->mpTypeInfo;
}

// Keeps a key's callback list for the length of a run over it: a callback
// that clears the set's keys or destroys the set leaves the list detached and
// empty, and it goes when the last run over it ends.
class HeldList {
public:
    explicit HeldList(KeyCallbackList& list) : mList(list) { ++mList.mHolds; }
    ~HeldList() {
        if (--mList.mHolds == 0 && mList.mbDetached) delete &mList;
    }
    HeldList(const HeldList&) = delete;
    HeldList& operator=(const HeldList&) = delete;
    // The set let go of the list: it may be gone, and is not to be touched.
    bool Detached() const { return mList.mbDetached; }

private:
    KeyCallbackList& mList;
};

} // namespace

template <class Run>
void PropertySet::RunKeyCallbackLists(Run run) {
    if (!mpExtras) return;
    for (KeyCallbackList* list = mpExtras->mKeyCallbacks.mpHead; list;) {
        HeldList held(*list);
        run(*list);
        if (held.Detached()) return;
        list = LinkedList<KeyCallbackList>::Next(list);
    }
}

KeyCallbackList* PropertySet::FindKeyCallbacks(const String& key) const {
    if (!mpExtras) return nullptr;
    for (KeyCallbackList* list = mpExtras->mKeyCallbacks.mpHead; list; list = LinkedList<KeyCallbackList>::Next(list))
        if (list->mKeyName == key) return list;
    return nullptr;
}

int PropertySet::AddKeyCallback(const String& key, FunctionBase* callback) {
    KeyCallbackList* list = FindKeyCallbacks(key);
    if (!list) {
        list = new KeyCallbackList;
        list->mKeyName = key;
        MakeExtras().mKeyCallbacks.AddTail(list);
    }
    return list->mCallbacks.Add(callback);
}

void PropertySet::RemoveKeyCallback(const String& key, const FunctionBase& pattern) {
    if (KeyCallbackList* list = FindKeyCallbacks(key))
        list->mCallbacks.RemoveFirst([&](const FunctionBase& cb) { return cb.IsSameCallback(pattern); });
}

void PropertySet::RemoveCallbacksOf(void* object) {
    if (!mpExtras) return;
    for (KeyCallbackList* list = mpExtras->mKeyCallbacks.mpHead; list; list = LinkedList<KeyCallbackList>::Next(list))
        list->mCallbacks.RemoveAll([&](const FunctionBase& cb) { return cb.GetObject() == object; });
}

namespace {

// Hands a callback a copy of the key's value: a callback may run a game's script (the
// loading call of a load it makes) that removes the key or its set's keys, and what it
// was handed must outlive that. Values that fit stay off the heap.
void InvokeWithCopy(FunctionBase& callback, void* value, MetaClassDescription* type) {
    if (!value || !type || type->mClassSize <= 0) {
        callback.Invoke(value, type);
        return;
    }
    const size_t size = size_t(type->mClassSize);
    alignas(std::max_align_t) unsigned char inlineCopy[96];
    void* copy = size <= sizeof(inlineCopy) ? inlineCopy : EngineAlloc(size);
    if (!copy) return;
    std::memset(copy, 0, size);
    type->CopyConstruct(copy, value);
    callback.Invoke(copy, type);
    type->Destroy(copy);
    if (copy != inlineCopy) EngineFree(copy);
}

}  // namespace

void PropertySet::CallWithCurrentValue(KeyCallbackList& list, FunctionBase& callback) {
    KeyInfo* record = GetKeyInfo(list.mKeyName, false, true);
    if (!record) return;
    RecordWatch watch(record);
    if (Accepts(callback, *record)) InvokeWithCopy(callback, record->mValue.mpValue, record->mValue.mpType);
    if (!watch.Get()) return;
    record->mKeyFlags &= ~uint32_t(KeyInfo::eModified);
    if (record->mpOwner) record->mpOwner->SetModified(eValuesChanged);
}

// Both walks go through the list's guarded run, so a callback may remove
// itself or the one after it, or clear the keys or destroy the set.
void PropertySet::CallKeyCallbacksOf(void* object) {
    RunKeyCallbackLists([&](KeyCallbackList& list) {
        list.mCallbacks.Run([&](FunctionBase& cb) {
            if (cb.GetObject() != object) return false;
            CallWithCurrentValue(list, cb);
            return true;
        });
    });
}

void PropertySet::CallAllKeyCallbacks() {
    RunKeyCallbackLists([&](KeyCallbackList& list) {
        list.mCallbacks.Run([&](FunctionBase& cb) {
            CallWithCurrentValue(list, cb);
            return true;
        });
    });
}

PropertyKeyFunction* PropertySet::CreateKeyFunction(const String& key) {
    return new PropertyKeyFunction(this, key);
}

void PropertySet::ClearKeyCallbacks() {
    if (!mpExtras) return;
    LinkedList<KeyCallbackList>& lists = mpExtras->mKeyCallbacks;
    while (lists.mpHead) {
        KeyCallbackList* list = lists.RemoveHead();
        if (!list->mHolds) {
            delete list;
            continue;
        }
        // A run over it is in progress: its callbacks go now (the one running
        // when it returns), the list when the run ends.
        list->mbDetached = true;
        list->mCallbacks.Clear();
    }
}

bool PropertySet::CallStructureCallbacks() {
    bool any = false;
    SetWatch self(this, true, true);
    if (mpExtras) {
        any = !mpExtras->mKeysChangedCallbacks.IsEmpty();
        mpExtras->mKeysChangedCallbacks.Call(this, GetMetaClassDescription<PropertySet>());
    }
    for (PropertySet* child : self.HeldChildren()) {
        if (!self.Get()) break;
        if (child) any = child->CallStructureCallbacks() || any;
    }
    return any;
}

PropertySet::KeyInfo* PropertySet::KeyDispatch::Current() {
    if (KeyInfo* record = mRecord.Get()) return record;
    PropertySet* owner = mOwner.Get();
    if (!owner) return nullptr;
    // Only a record made since, still waiting for its dispatch, is the key made again.
    KeyInfo* again = owner->FindLocal(mName);
    if (!again || !(again->mKeyFlags & KeyInfo::eModified)) return nullptr;
    mRecord.mpRecord = again;
    return again;
}

uint64_t PropertySet::KeyDispatch::sDispatches = 0;

bool PropertySet::KeyDispatch::FirstVisit(PropertySet& set) {
    // A set without extras has neither callbacks nor children: nothing to hand twice.
    if (!set.mpExtras) return true;
    if (set.mpExtras->mHandedIn == mSerial) return false;
    set.mpExtras->mHandedIn = mSerial;
    return true;
}

int PropertySet::CallKeyCallbacks(KeyInfo* record) {
    KeyDispatch dispatch(record);
    return HandOn(dispatch);
}

int PropertySet::HandOn(KeyDispatch& dispatch) {
    // Reached again through another parent: its callbacks ran, and its children
    // were handed the change, at its first visit.
    if (!dispatch.FirstVisit(*this)) return 0;
    int count = 0;
    // The children as the change reached this set: one a callback takes off the set
    // (or destroys) before its turn is not handed the change, one it adds waits for
    // the next change.
    SetWatch self(this, true);
    KeyInfo* record = dispatch.Current();
    if (!record) return 0;
    // Only a set with key callbacks has a current key to keep (a set named by
    // a record has extras without any).
    if (mpExtras && mpExtras->mKeyCallbacks.mpHead) {
        mpExtras->mCurrentKey = dispatch.Name();
        if (KeyCallbackList* list = FindKeyCallbacks(dispatch.Name())) {
            // Only a set that still sees this very record runs its callbacks: a
            // set with a local record of its own hides the change.
            if (GetKeyInfo(dispatch.Name(), false, true) == record) {
                HeldList held(*list);
                count += list->mCallbacks.Run([&](FunctionBase& cb) {
                    // Those after a callback that destroyed the key (and did not
                    // make it again) do not run.
                    KeyInfo* now = dispatch.Current();
                    if (!now || !Accepts(cb, *now)) return false;
                    InvokeWithCopy(cb, now->mValue.mpValue, now->mValue.mpType);
                    return true;
                });
            }
        }
    }
    for (PropertySet* child : self.HeldChildren()) {
        // This set destroyed, or the key gone, by a callback.
        if (!self.Get() || !dispatch.Current()) break;
        if (child) count += child->HandOn(dispatch);
    }
    return count;
}

int PropertySet::DispatchModifiedKeys() {
    int count = 0;
    // Records that callbacks queue meanwhile join the tail and are handled in
    // this same pass.
    while (sModifiedKeys.mpHead) {
        KeyInfo* record = sModifiedKeys.RemoveHead();
        record->mKeyFlags &= ~uint32_t(KeyInfo::eQueued);
        PropertySet* owner = record->mpOwner;
        if (record->mKeyFlags & KeyInfo::eModified) {
            // While 0x1 stays set, an assignment to this key from one of its
            // own callbacks does not queue it again, and runs nothing.
            KeyDispatch dispatch(record);
            if (owner) count += owner->HandOn(dispatch);
            // Destroyed by a callback, with its set's keys or its set; or made
            // again, and handed on as the one dispatched.
            record = dispatch.Current();
            if (!record) continue;
            record->mKeyFlags &= ~uint32_t(KeyInfo::eModified);
            if (owner) owner->SetModified(eValuesChanged);
        }
        if (record->mKeyFlags & KeyInfo::eRemovalDeferred) {
            if (owner && owner->FindLocal(record->mKeyName) == record) {
                const String name = record->mKeyName;
                owner->EraseKey(name);
            }
        }
    }
    return count;
}

void PropertySet::UpdateAll() {
    DispatchModifiedKeys();
    MetaClassDescription* setClass = GetMetaClassDescription<PropertySet>();
    while (sModifiedSets.mpHead) {
        PropertySet* set = sModifiedSets.RemoveHead();
        // A set-level callback may destroy the set: what is left of it is not read.
        SetWatch watch(set, false, true);
        const uint32_t bits = set->mModifiedFlags;
        if ((bits & eValuesChanged) && set->mpExtras) {
            set->mpExtras->mSetChangedCallbacks.Call(set, setClass);
            if (watch.Get() && !set->mpExtras->mHandleChangedCallbacks.IsEmpty()) {
                Handle<PropertySet> handle(set->OwnInfo());
                set->mpExtras->mHandleChangedCallbacks.Call(&handle, GetMetaClassDescription<Handle<PropertySet>>());
            }
        }
        if (watch.Get() && (bits & eKeysChanged)) set->CallStructureCallbacks();
        if (watch.Get()) set->mModifiedFlags = 0;
    }
}
