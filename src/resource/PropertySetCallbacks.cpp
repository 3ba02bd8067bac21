// Change dispatch of property sets: key callbacks, the set-level callback
// lists, and the once-per-update run over the global modified lists.
#include "resource/PropertyKeyFunction.h"
#include "resource/PropertySet.h"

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

namespace {

// Runs the callbacks of `callbacks` that take the watched record's value;
// answers how many ran. Those after a callback that destroyed it do not run.
int InvokeAccepting(FunctionList& callbacks, const PropertySet::RecordWatch& watch) {
    return callbacks.Run([&](FunctionBase& cb) {
        PropertySet::KeyInfo* record = watch.Get();
        if (!record || !Accepts(cb, *record)) return false;
        cb.Invoke(record->mValue.mpValue, record->mValue.mpType);
        return true;
    });
}

} // namespace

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

void PropertySet::CallWithCurrentValue(KeyCallbackList& list, FunctionBase& callback) {
    KeyInfo* record = GetKeyInfo(list.mKeyName, false, true);
    if (!record) return;
    RecordWatch watch(record);
    if (Accepts(callback, *record)) callback.Invoke(record->mValue.mpValue, record->mValue.mpType);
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
    if (mpExtras) {
        any = !mpExtras->mKeysChangedCallbacks.IsEmpty();
        mpExtras->mKeysChangedCallbacks.Call(this, GetMetaClassDescription<PropertySet>());
    }
    for (PropertySet* child : Children()) any = child->CallStructureCallbacks() || any;
    return any;
}

int PropertySet::CallKeyCallbacks(KeyInfo* record) {
    int count = 0;
    // Only a set with key callbacks has a current key to keep (a set named by
    // a record has extras without any).
    if (mpExtras && mpExtras->mKeyCallbacks.mpHead) {
        String& key = mpExtras->mCurrentKey;
        key = record->mKeyName;
        if (KeyCallbackList* list = FindKeyCallbacks(key)) {
            // Only a set that still sees this very record runs its callbacks: a
            // set with a local record of its own hides the change.
            if (GetKeyInfo(key, false, true) == record) {
                HeldList held(*list);
                RecordWatch watch(record);
                count += InvokeAccepting(list->mCallbacks, watch);
                // The set's keys cleared or the set destroyed, or the record gone.
                if (held.Detached() || !watch.Get()) return count;
            }
        }
    }
    for (PropertySet* child : Children()) count += child->CallKeyCallbacks(record);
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
            RecordWatch watch(record);
            if (owner) count += owner->CallKeyCallbacks(record);
            // Destroyed by a callback, with its set's keys or its set.
            if (!watch.Get()) continue;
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
        const uint32_t bits = set->mModifiedFlags;
        if ((bits & eValuesChanged) && set->mpExtras) {
            set->mpExtras->mSetChangedCallbacks.Call(set, setClass);
            if (!set->mpExtras->mHandleChangedCallbacks.IsEmpty()) {
                Handle<PropertySet> handle(set->OwnInfo());
                set->mpExtras->mHandleChangedCallbacks.Call(&handle, GetMetaClassDescription<Handle<PropertySet>>());
            }
        }
        if (bits & eKeysChanged) set->CallStructureCallbacks();
        set->mModifiedFlags = 0;
    }
}
