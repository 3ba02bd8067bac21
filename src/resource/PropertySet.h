#pragma once
// The engine's typed key/value store. Each key holds one value of a reflected
// type; a set inherits keys from an ordered list of parent sets (resources
// reached through Handle<PropertySet>). Lookups visit the set's own keys first,
// then each parent fully, with its own parents, before the next parent.
//
// Value changes are recorded here (key and set "modified" marks, global FIFO
// lists); dispatching them to callbacks is done by the change-tracking code.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "core/Flags.h"
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/Map.h"
#include "core/Set.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/FunctionList.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"

class PropertySet;
class PropertyKeyFunction;
class MetaStream;

template <> struct MetaTypeName<PropertySet> : MetaNamed<"class PropertySet"> {};

// One value together with the class description it was built through. The
// type is fixed by the first assignment; a value of another type is converted
// into it (the type's ConvertFrom) or refused, never built through the wrong
// type's operations.
class KeyValueHolder {
public:
    static constexpr int kInlineSize = 32;

    KeyValueHolder() = default;
    KeyValueHolder(const KeyValueHolder& other) { Assign(other.mpValue, other.mpType); }
    KeyValueHolder& operator=(const KeyValueHolder& other);
    ~KeyValueHolder() { Release(); }

    // Copies `value` (a `type`), or default-constructs when `value` is null.
    // False, and nothing changed, when `type` differs from the held type and
    // cannot be converted into it.
    bool Assign(const void* value, MetaClassDescription* type);

    MetaClassDescription* mpType = nullptr;
    void* mpValue = nullptr;

private:
    void* Storage(MetaClassDescription* type);
    void Release();
    bool ConvertInto(const void* value, MetaClassDescription* type);

    alignas(16) unsigned char mInline[kInlineSize];
};

class PropertySet : public ListNode<PropertySet> {
public:
    // mPropertyFlags bits.
    enum : uint32_t {
        eRuntimeProperties = 0x10,
        eLogicItem = 0x20,
        eActorAgentMap = 0x40,
        eChangedAtRuntime = 0x100,
        eDontSaveInSaveGames = 0x200,
        eHasRuntimeSet = 0x400,
        eNotSerialized = 0x800,
    };
    // The flags a set takes from a file: never eNotSerialized, which marks sets kept
    // out of files; a set that took it from a damaged file would write nothing,
    // leaving whatever holds it unreadable.
    static int FlagsReadFromFile(uint32_t stored) { return int(stored & ~uint32_t(eNotSerialized)); }
    // mModifiedFlags bits.
    enum : uint32_t {
        eValuesChanged = 1,
        eKeysChanged = 2,
    };

    class KeyInfo : public ListNode<KeyInfo> {
    public:
        // mKeyFlags bits.
        enum : uint32_t {
            eModified = 0x1,
            eQueued = 0x2,
            eKept = 0x4,
            eRemovalDeferred = 0x8,
        };

        KeyInfo() = default;
        // A copy takes only the value; name, first type and owner stay empty.
        KeyInfo(const KeyInfo& other) : ListNode<KeyInfo>(), mValue(other.mValue) {}
        KeyInfo& operator=(const KeyInfo& other) {
            mValue = other.mValue;
            return *this;
        }
        // Leaves the global modified-key list.
        ~KeyInfo();

        // Assigns (a copy of `value`, or a default value when null) and queues the
        // record as modified. A value of another type than the record's is
        // converted into it; when that is not possible the conversion reports it,
        // nothing changes and the result is false.
        bool SetValue(const void* value, MetaClassDescription* type);
        void SetModifiedFlag(bool on);
        void Print() const;

        uint32_t mKeyFlags = 0;
        // +1 at each assignment, each change asked for again (PropertySetModified) and
        // at destruction.
        int32_t mChangeCount = 0;
        String mKeyName;
        MetaClassDescription* mpFirstType = nullptr;
        PropertySet* mpOwner = nullptr;
        KeyValueHolder mValue;

    private:
        void Queue();
    };

    using KeyMap = Map<String, KeyInfo*>;
    using ParentList = List<Handle<PropertySet>>;
    using ChildList = List<PropertySet*>;

    PropertySet();
    // Copies nothing of the source: classes that hold a set copy an empty one.
    PropertySet(const PropertySet&);
    PropertySet& operator=(const PropertySet&) = delete;
    ~PropertySet();

    // ---- lookup ----
    KeyInfo* GetKeyInfo(const String& key, bool create, bool searchParents);
    bool ExistKey(const String& key, bool searchParents);
    bool ExistKeyInParents(const String& key);
    bool IsKeyNotInParents(const String& key) { return !ExistKeyInParents(key); }
    void* GetKeyValue(const String& key, bool searchParents);
    MetaClassDescription* GetKeyType(const String& key);
    Handle<PropertySet> GetKeyValueSet(const String& key);
    Handle<PropertySet> GetKeyIntroducingSet(const String& key);
    void GetKeyNames(Set<String>& out, bool searchParents);
    void GetParents(Set<Handle<PropertySet>>& out, bool recursive);
    bool HasParent(const HandleBase& handle, bool recursive);
    Handle<PropertySet> GetHandle();
    void SetOwnInfo(const HandleBase& handle);

    // ---- values ----
    void SetKeyModified(const String& key);
    // A fresh local record with a default value of `type` (replacing any local
    // record of that name).
    KeyInfo* AddKey(const String& key, MetaClassDescription* type);
    bool RemoveKey(const String& key);
    void EraseKey(const String& key);
    // Every own key and every key callback.
    void ClearKeys();
    // Every own key; those who listen to the set's keys (an agent's modules) go on
    // hearing of the keys made since.
    void RemoveOwnKeys();
    bool KeyValueToString(const String& key, String& out, bool searchParents);
    // Writes (value, type) into the local record of `key` (created when missing).
    bool SetKeyValueRaw(const String& key, const void* value, MetaClassDescription* type);

    // Diagnostic listings, handed to the console.
    void PrintKeys();
    void PrintKeyNames();

    // ---- parents and children ----
    // Refuses an empty or unresolving handle, a parent already among the
    // ancestors, and a parent that would make a cycle (this set itself, or a set
    // that has this set among its own ancestors).
    bool AddParent(const HandleBase& handle);
    void RemoveParent(const HandleBase& handle, int mode);
    void ClearParents();
    void AddChild(PropertySet* child);
    void RemoveChild(PropertySet* child);
    void UpdateChildrenPresent();
    void ReleaseChildren();

    // ---- lifetime ----
    void CreateRuntimeSet();
    void DeleteRuntimeSet();
    void Clear();

    // Marks the set (and its children, down the tree) changed; a set whose marks
    // go from none to some joins the global modified-set list.
    void SetModified(uint32_t bits);

    // ---- file form and whole-set operations ----
    // Copies the values `source` provides into local keys of this set (with
    // `searchParents`, inherited ones too); with `importParents` also adds its
    // parents. A resolving `keysFrom` limits both to what it has.
    void ImportKeyValues(PropertySet& source, bool searchParents, bool importParents,
                         const Handle<PropertySet>& keysFrom);
    // An inherited key becomes local with the inherited value; its callbacks do not run.
    void MakeKeyLocal(const String& key);
    // Removes each local key whose value equals what some parent provides.
    void RemoveKeysEqualToParents();
    // Whether this set provides every key of `reference`'s own; missing ones are reported.
    bool Validate(PropertySet& reference);
    // The name of the record that names this set, or a placeholder.
    String GetDiagnosticName() const;
    static MetaOperationFn SerializeOp;
    // Writes the set as a ".prop" file at `path` (atomically: a failure keeps
    // the old file); false when the file cannot be opened or the write fails.
    // The player's own file (`playersFile`, the user's preferences) that is a link is
    // written where the link leads; a link anywhere else is refused.
    bool WriteFile(const String& path, bool playersFile = false);

    // ---- key callbacks and dispatch ----
    // Appends `callback` (owned from then on) to the callbacks of `key`;
    // answers how many that key now has.
    int AddKeyCallback(const String& key, FunctionBase* callback);
    // A pooled callback calling `fn` (a free function taking a T).
    template <class T, class F>
    int AddKeyCallback(const String& key, F fn) {
        return AddKeyCallback(key, Function<T>::Create(fn));
    }
    // A pooled callback calling `object`'s member `fn` with a T.
    template <class T, class C, class F>
    int AddKeyCallback(const String& key, C* object, F fn) {
        return AddKeyCallback(key, Method<C, T>::Create(object, fn));
    }
    // Removes and destroys the first callback of `key` that is the same
    // callback as `pattern` (same kind, target and function).
    void RemoveKeyCallback(const String& key, const FunctionBase& pattern);
    template <class T>
    void RemoveKeyFunction(const String& key, void (*fn)(T)) {
        Function<T> probe(fn);
        RemoveKeyCallback(key, probe);
    }
    void RemoveCallbacksOf(void* object);
    // Runs the callbacks bound to `object` (all callbacks) with the current
    // values of their keys.
    void CallKeyCallbacksOf(void* object);
    void CallAllKeyCallbacks();
    // A new key function targeting this set's `key`, owned by the caller.
    PropertyKeyFunction* CreateKeyFunction(const String& key);
    bool CallStructureCallbacks();
    int CallKeyCallbacks(KeyInfo* record);
    static int DispatchModifiedKeys();
    static void UpdateAll();

    // ---- typed access ----
    template <class T>
    T* GetKeyValuePtr(const String& key, bool searchParents);
    template <class T>
    bool GetKeyValue(const String& key, T& out, bool searchParents) {
        T* value = GetKeyValuePtr<T>(key, searchParents);
        if (!value) return false;
        out = *value;
        return true;
    }
    // Writes only when `force` is set or the key is defined nowhere in the
    // hierarchy (a key that exists keeps its value).
    template <class T>
    void SetKeyValue(const String& key, const T& value, bool force) {
        if (force || !ExistKey(key, true)) SetKeyValueRaw(key, &value, GetMetaClassDescription<T>());
    }

    // The set a parent handle leads to: null for an empty handle, a record that
    // does not load, or an object that is not a set.
    static PropertySet* Resolve(const HandleBase& handle);

    // Operations of the set's class description.
    static MetaOperationFn AddToCacheOp;
    static MetaOperationFn NothingOp;
    static MetaClassDescription* RegisterMetaMembers();

    // The global change records, oldest first.
    static LinkedList<KeyInfo> sModifiedKeys;
    static LinkedList<PropertySet> sModifiedSets;
    static int32_t sSerialCounter;

    Flags mPropertyFlags;
    uint32_t mModifiedFlags = 0;
    ParentList mParentList;
    KeyMap mKeyMap;
    int32_t mSerialNumber = 0;
    bool mbHasChildren = false;

private:
    // True while a walk over the parents is inside this set: a walk that comes
    // back here (a cycle read from a file) stops instead of recursing forever.
    bool mbWalking = false;
    // Whether the own record (OwnInfo) carries a reference taken by this set.
    bool mbOwnInfoReferenced = false;

public:
    // The sets that list this one as a parent, in the order they were added.
    const ChildList& Children() const { return mpExtras ? mpExtras->mChildList : sNoChildren; }
    // The record that names this set; null until one does.
    HandleObjectInfo* OwnInfo() const { return mpExtras ? mpExtras->mpOwnInfo : nullptr; }
    // The set of runtime values saved with this one; null until CreateRuntimeSet.
    PropertySet* RuntimeSet() const { return mpExtras ? mpExtras->mpRuntimeSet : nullptr; }

    // The set-level callback lists: structure changes (called with the set),
    // value changes (with the set) and value changes (with a handle to it).
    FunctionList& KeysChangedCallbacks() { return MakeExtras().mKeysChangedCallbacks; }
    FunctionList& SetChangedCallbacks() { return MakeExtras().mSetChangedCallbacks; }
    FunctionList& HandleChangedCallbacks() { return MakeExtras().mHandleChangedCallbacks; }
    // The key whose callbacks ran last, when the set has key callbacks.
    const String& CurrentKey() const { return mpExtras ? mpExtras->mCurrentKey : String::EmptyString; }

private:
    using ChildIndex = std::unordered_multimap<PropertySet*, ChildList::iterator>;
    // What most sets never use, made on first use: an element or a logic item
    // carries four sets, and thousands of them load at once, so a set without
    // callbacks, children, a record of its own or a runtime set stays small
    // (it fits the heap's small blocks) and costs nothing to destroy.
    struct Extras {
        ChildList mChildList;
        HandleObjectInfo* mpOwnInfo = nullptr;
        PropertySet* mpRuntimeSet = nullptr;
        FunctionList mKeysChangedCallbacks;
        FunctionList mSetChangedCallbacks;
        FunctionList mHandleChangedCallbacks;
        LinkedList<KeyCallbackList> mKeyCallbacks;
        String mCurrentKey;
        // The last dispatch of a key handed to this set: a set reached through two
        // parents (or through a parent and a grandparent) is handed each change once.
        uint64_t mHandedIn = 0;
        // Where each child stands in mChildList, kept once the list is long: a
        // class set that thousands of agents inherit from lets one go without a walk.
        std::unique_ptr<ChildIndex> mpChildIndex;
    };
    Extras& MakeExtras() {
        if (!mpExtras) mpExtras = std::make_unique<Extras>();
        return *mpExtras;
    }

    // A set that a walk of the change dispatch is inside. A callback the walk runs
    // may destroy the set, or take children off it, meanwhile: the watch then
    // answers null for the set, and holds null in place of each child that left
    // the set (taken off it, or destroyed) since the watch began, so the walk goes
    // on over what is there and hands nothing to what is gone.
    class SetWatch {
    public:
        // `children`: hold the set's children as they are now. `keepsExtras`: a
        // run over the set's own callback lists is under way, so a set destroyed
        // meanwhile leaves them (emptied) to the watch, which frees them last.
        explicit SetWatch(PropertySet* set, bool children = false, bool keepsExtras = false);
        ~SetWatch();
        SetWatch(const SetWatch&) = delete;
        SetWatch& operator=(const SetWatch&) = delete;
        PropertySet* Get() const { return mpSet; }
        std::span<PropertySet* const> HeldChildren() const { return {mpChildren, mCount}; }

    private:
        friend class PropertySet;
        // Where a child stands (or stood), null where none does.
        void Forget(PropertySet* child);

        PropertySet* mpSet;
        // Most sets a change reaches have a few children: they are held without
        // an allocation.
        static constexpr size_t kInlineChildren = 8;
        PropertySet* mInline[kInlineChildren];
        std::unique_ptr<PropertySet*[]> mpMore;
        PropertySet** mpChildren = mInline;
        size_t mCount = 0;
        bool mbKeepsExtras;
        std::unique_ptr<Extras> mpKeptExtras;
        SetWatch* mpOuter;
    };
    class KeyDispatch;

    static SetWatch* sSetWatches;
    // What a destroyed or detached set means for the watches over it and its
    // children.
    static void ForgetInWatches(PropertySet* set);
    void ForgetChildInWatches(PropertySet* child);

    // Calls fn(handle, parent set) for each resolving parent in list order until
    // it returns true; answers whether it did. A walk that comes back into a set
    // it is already inside (a cycle read from a file) visits nothing there.
    template <class Fn>
    bool WalkParents(Fn fn) {
        if (mbWalking) return false;
        mbWalking = true;
        bool stopped = false;
        for (const Handle<PropertySet>& handle : mParentList) {
            PropertySet* parent = Resolve(handle);
            if (parent && fn(handle, parent)) {
                stopped = true;
                break;
            }
        }
        mbWalking = false;
        return stopped;
    }

    void WriteKeys(MetaStream& stream);
    // `ownRecord`: the record this set is being loaded into, when it is.
    void ReadKeys(MetaStream& stream, int firstNewParent, HandleObjectInfo* ownRecord);

public:
    // A record whose callbacks are running. A callback may destroy it (the
    // keys cleared, the key removed, a parent or the set destroyed): the watch
    // then answers null instead of leaving the run a freed record.
    class RecordWatch {
    public:
        explicit RecordWatch(KeyInfo* record);
        ~RecordWatch();
        RecordWatch(const RecordWatch&) = delete;
        RecordWatch& operator=(const RecordWatch&) = delete;
        KeyInfo* Get() const { return mpRecord; }

    private:
        friend class KeyInfo;
        friend class PropertySet::KeyDispatch;
        KeyInfo* mpRecord;
        RecordWatch* mpOuter;
    };

private:
    static RecordWatch* sRecordWatches;

    // The key one dispatch hands down the children: its record, watched. When a
    // callback destroys it and the owner has made the key again meanwhile (the
    // callback made the key anew), the dispatch goes on with the new record, read
    // as it is now; its own queued change then runs nothing more, as a value a
    // callback gives the key being dispatched does not.
    class KeyDispatch {
    public:
        explicit KeyDispatch(KeyInfo* record)
            : mOwner(record->mpOwner), mName(record->mKeyName), mRecord(record), mSerial(++sDispatches) {}
        // The record being handed on, or null when the key is gone.
        KeyInfo* Current();
        const String& Name() const { return mName; }
        // Whether `set` is handed this dispatch for the first time; marks it handed.
        bool FirstVisit(PropertySet& set);

    private:
        // Dispatches never nest (only the frame's update runs one), so a set's
        // mark of the last one handed to it tells this one's visits apart.
        static uint64_t sDispatches;
        SetWatch mOwner;
        String mName;
        RecordWatch mRecord;
        uint64_t mSerial;
    };
    // Runs this set's callbacks of the dispatched key, then hands it to the children.
    int HandOn(KeyDispatch& dispatch);

    // Runs `run` on each key's callback list in turn; stops when a callback let
    // the set go of them (the set may be gone by then).
    template <class Run>
    void RunKeyCallbackLists(Run run);
    KeyCallbackList* FindKeyCallbacks(const String& key) const;
    // Runs `callback` with the current value of its key, as CallKeyCallbacksOf does.
    void CallWithCurrentValue(KeyCallbackList& list, FunctionBase& callback);
    void ClearKeyCallbacks();

    uint32_t PropertyFlags() const { return uint32_t(mPropertyFlags.mFlags); }
    // The local record of `key`, or null.
    KeyInfo* FindLocal(const String& key) const;
    void DestroyRecord(KeyInfo* record);
    // Whether `set` (or, with `record`, any set of that record, loaded or not) is
    // among this set's ancestors.
    bool HasAncestor(const PropertySet* set, const HandleObjectInfo* record = nullptr);
    // Drops the parent entries that lead to `parent` (by record or by object)
    // and leaves its child list.
    void DetachParent(PropertySet* parent, HandleObjectInfo* record);
    static bool LeadsTo(const HandleBase& entry, const PropertySet* set, const HandleObjectInfo* record);

    static const ChildList sNoChildren;
    std::unique_ptr<Extras> mpExtras;
};

template <> struct MetaTypeName<PropertySet::KeyInfo> : MetaNamed<"class PropertySet::KeyInfo"> {};

template <class T>
T* PropertySet::GetKeyValuePtr(const String& key, bool searchParents) {
    MetaClassDescription* wanted = GetMetaClassDescription<T>();
    if (KeyInfo* local = FindLocal(key)) {
        // A local key of another type (or without a value) hides the parents'.
        MetaClassDescription* type = local->mValue.mpType;
        return type && type->mpTypeInfo == wanted->mpTypeInfo ? static_cast<T*>(local->mValue.mpValue) : nullptr;
    }
    T* found = nullptr;
    if (searchParents)
        WalkParents([&](const Handle<PropertySet>&, PropertySet* parent) {
            return (found = parent->GetKeyValuePtr<T>(key, true)) != nullptr;
        });
    return found;
}
