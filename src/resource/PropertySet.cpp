/*
 * Stores typed values under key names, finds them through parent sets and records changes for a
 * later dispatch. A write passes through KeyInfo::SetValue into a KeyValueHolder, queues the
 * record in sModifiedKeys and marks the owning set and its children through SetModified. Parents
 * are held as handles and children as plain pointers, so code that edits one side must edit the
 * other as well. A set with children keeps one lock on the record that names it. Watches kept in
 * global chains are blanked when a record or set dies, so a running callback walk finds null and
 * not freed memory.
 */
#include "resource/PropertySet.h"

#include <cstring>

#include "core/Console.h"
#include "core/EngineHeap.h"
#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"

LinkedList<PropertySet::KeyInfo> PropertySet::sModifiedKeys;
LinkedList<PropertySet> PropertySet::sModifiedSets;
int32_t PropertySet::sSerialCounter = 0;
// Children() hands out this one empty list for sets without extras, so asking for children never
// allocates.
const PropertySet::ChildList PropertySet::sNoChildren;

namespace {
MetaClassDescription* SetClass() { return GetMetaClassDescription<PropertySet>(); }
}  // namespace

// ---------------------------------------------------------------- KeyValueHolder

KeyValueHolder& KeyValueHolder::operator=(const KeyValueHolder& other) {
    // An empty source changes nothing: the held value stays and is not cleared. A source of
    // another type is converted, since the held type stays fixed.
    if (this != &other && other.mpType) Assign(other.mpValue, other.mpType);
    return *this;
}

// Picks the place for a value by its class size: 32 bytes still fit mInline, 33 go to the engine
// heap. A class without a positive size gives null, and Assign then refuses before it has fixed a
// type.
void* KeyValueHolder::Storage(MetaClassDescription* type) {
    int32_t size = type->mClassSize;
    if (size <= 0) return nullptr;
    return size <= kInlineSize ? static_cast<void*>(mInline) : EngineAlloc(size_t(size));
}

void KeyValueHolder::Release() {
    if (!mpValue) return;
    // A script may hold the value as an object (a value of a class without a
    // script form of its own): that table must name nothing from now on.
    Seams::ScriptForgetObject(mpValue);
    mpType->Destroy(mpValue);
    // An inline value's bytes belong to the holder itself, so only storage that came from
    // EngineAlloc may go back to the heap.
    if (mpValue != mInline) EngineFree(mpValue);
    mpValue = nullptr;
}

bool KeyValueHolder::Assign(const void* value, MetaClassDescription* type) {
    if (!type) return false;
    if (mpType && type != mpType) return ConvertInto(value, type);
    // Without this exit the value would be destroyed below and then copied from its own remains.
    if (value && value == mpValue) return true;  // a value assigned to itself
    // Storage is taken once, at the first assignment. Later ones destroy the old value and build
    // the new one in the same bytes, so the value's address stays the same for as long as the
    // holder lives.
    if (!mpValue) {
        void* storage = Storage(type);
        if (!storage) return false;
        mpType = type;
        mpValue = storage;
    } else {
        mpType->Destroy(mpValue);
    }
    if (value)
        mpType->CopyConstruct(mpValue, const_cast<void*>(value));
    else
        mpType->Construct(mpValue);
    return true;
}

bool KeyValueHolder::ConvertInto(const void* value, MetaClassDescription* type) {
    // A default value asked for in another type becomes the held type's own default; there is
    // nothing to convert.
    if (!value) return Assign(nullptr, mpType);
    // Convert into a fresh value of the held type first, so a refused
    // conversion leaves the held value as it was.
    void* converted = EngineAlloc(size_t(mpType->mClassSize));
    if (!converted) return false;
    std::memset(converted, 0, size_t(mpType->mClassSize));
    mpType->Construct(converted);
    MetaConvertFromInfo info{const_cast<void*>(value), type};
    bool ok = PerformMetaOperation(converted, mpType, nullptr, eMetaOpConvertFrom, MetaOp_ConvertFromDefault,
                                   &info) == eMetaOpSuccess;
    // This call passes the held type, so Assign takes its plain copy path and does not come back
    // here.
    if (ok) ok = Assign(converted, mpType);
    mpType->Destroy(converted);
    EngineFree(converted);
    return ok;
}

// ---------------------------------------------------------------- KeyInfo

PropertySet::KeyInfo::~KeyInfo() {
    if (mKeyFlags & eQueued) sModifiedKeys.Remove(this);
    // The whole chain is searched, as more than one watch may hold this record.
    for (RecordWatch* watch = sRecordWatches; watch; watch = watch->mpOuter)
        if (watch->mpRecord == this) watch->mpRecord = nullptr;
}

PropertySet::RecordWatch* PropertySet::sRecordWatches = nullptr;

// Watches form a stack through mpOuter: the newest is the head, and its destructor puts the outer
// one back. They must therefore end in the reverse order of their creation, as local variables do.
// SetWatch follows the same rule.
PropertySet::RecordWatch::RecordWatch(KeyInfo* record) : mpRecord(record), mpOuter(sRecordWatches) {
    sRecordWatches = this;
}

PropertySet::RecordWatch::~RecordWatch() { sRecordWatches = mpOuter; }

PropertySet::SetWatch* PropertySet::sSetWatches = nullptr;

PropertySet::SetWatch::SetWatch(PropertySet* set, bool children, bool keepsExtras)
    : mpSet(set), mbKeepsExtras(keepsExtras), mpOuter(sSetWatches) {
    if (children && set && !set->Children().empty()) {
        const ChildList& list = set->Children();
        // Eight children fit in mInline; with nine, all of them go into one heap array. Either way
        // the pointers are copies, so edits to the real child list do not disturb a walk over
        // them.
        if (list.size() > kInlineChildren) {
            mpMore = std::make_unique<PropertySet*[]>(list.size());
            mpChildren = mpMore.get();
        }
        for (PropertySet* child : list) mpChildren[mCount++] = child;
    }
    sSetWatches = this;
}

void PropertySet::SetWatch::Forget(PropertySet* child) {
    // Slots are set to null and not closed up, which keeps a walk's position valid. The loop runs
    // on past a match, so a child held twice is blanked twice.
    for (size_t i = 0; i < mCount; ++i)
        if (mpChildren[i] == child) mpChildren[i] = nullptr;
}

PropertySet::SetWatch::~SetWatch() { sSetWatches = mpOuter; }

void PropertySet::ForgetInWatches(PropertySet* set) {
    for (SetWatch* watch = sSetWatches; watch; watch = watch->mpOuter) {
        if (watch->mpSet == set) {
            // Its children are its no longer.
            watch->mpSet = nullptr;
            for (size_t i = 0; i < watch->mCount; ++i) watch->mpChildren[i] = nullptr;
        }
        // The set may be watched itself and also be held as a child by watches over its parents,
        // so each watch is checked for both.
        watch->Forget(set);
    }
}

void PropertySet::ForgetChildInWatches(PropertySet* child) {
    // Only watches over this set are touched: the child may still belong to another parent whose
    // walk has yet to reach it.
    for (SetWatch* watch = sSetWatches; watch; watch = watch->mpOuter)
        if (watch->mpSet == this) watch->Forget(child);
}

void PropertySet::KeyInfo::Queue() {
    // With either flag present the record is not linked again, so several changes before a
    // dispatch leave one entry. SetModifiedFlag(false) clears only eModified: the record keeps its
    // place in the list, and a later change marks it again there. The destructor relies on eQueued
    // to know whether it must unlink.
    if (!(mKeyFlags & (eModified | eQueued))) {
        sModifiedKeys.AddTail(this);
        mKeyFlags |= eQueued;
    }
    mKeyFlags |= eModified;
}

bool PropertySet::KeyInfo::SetValue(const void* value, MetaClassDescription* type) {
    // A refused value returns before anything is counted, queued or marked.
    if (!mValue.Assign(value, type)) return false;
    ++mChangeCount;
    if (!mpFirstType) mpFirstType = mValue.mpType;
    Queue();
    // A copied record has no owner, and so no set to mark.
    if (mpOwner) mpOwner->SetModified(eValuesChanged);
    return true;
}

void PropertySet::KeyInfo::SetModifiedFlag(bool on) {
    if (on) {
        // A change asked for anew counts as one: what waits for the key's next
        // acting tells an earlier request from this one.
        ++mChangeCount;
        Queue();
    } else
        mKeyFlags &= ~uint32_t(eModified);
    // The owner is marked in both cases, also when the flag is switched off.
    if (mpOwner) mpOwner->SetModified(eValuesChanged);
}

void PropertySet::KeyInfo::Print() const {
    String text = mKeyName;
    // A record that was never given a value has no type, and prints its name alone.
    if (mValue.mpType) {
        String value;
        PerformMetaOperation(mValue.mpValue, mValue.mpType, nullptr, eMetaOpToString, MetaOp_ToStringDefault, &value);
        text += " = ";
        text += value;
        text += " (";
        text += mValue.mpType->mpTypeName;
        text += ")";
    }
    ConsoleReport(0, nullptr, text);
}

// ---------------------------------------------------------------- construction

PropertySet::PropertySet() : mSerialNumber(sSerialCounter++) {}

PropertySet::PropertySet(const PropertySet&) : ListNode<PropertySet>() {}

PropertySet::~PropertySet() {
    sModifiedSets.Remove(this);
    // A run over this set's own callback lists keeps them (emptied) until it ends:
    // the outermost such run over this set.
    SetWatch* keeper = nullptr;
    if (sSetWatches) {
        for (SetWatch* watch = sSetWatches; watch; watch = watch->mpOuter)
            if (watch->mpSet == this && watch->mbKeepsExtras) keeper = watch;
        // This must follow the search for the keeper, because it clears the mpSet which that
        // search compares.
        ForgetInWatches(this);
    }
    // Most sets (an element's, a rule's) never gain keys, parents or extras:
    // nothing to undo.
    if (!mpExtras && mParentList.empty() && mKeyMap.empty()) return;
    // Runs while the own record is still in place: ReleaseChildren uses it to recognise the
    // children's entries that lead here, and dropping the last child gives back the lock held on
    // it.
    Clear();
    DeleteRuntimeSet();
    if (HandleObjectInfo* own = OwnInfo()) {
        mpExtras->mpOwnInfo = nullptr;
        if (mbHasChildren) {
            mbHasChildren = false;
            own->ModifyLockCount(-1);
        }
        // A record of our own making outlives us only through other handles:
        // they must not reach a destroyed set.
        if (!own->HasFlags(HandleObjectInfo::eRegistered) && own->mpObject == this) own->mpObject = nullptr;
        // Only a reference that SetOwnInfo took is given back; a registered record was never
        // counted.
        if (mbOwnInfoReferenced) {
            mbOwnInfoReferenced = false;
            own->ModifyRefCount(-1);
        }
    }
    if (keeper && mpExtras) {
        // What is left of the lists must not be handed this set any more.
        mpExtras->mKeysChangedCallbacks.Clear();
        mpExtras->mSetChangedCallbacks.Clear();
        mpExtras->mHandleChangedCallbacks.Clear();
        // The watch now owns the extras, so the lists a run is still inside outlive this
        // destructor.
        keeper->mpKeptExtras = std::move(mpExtras);
    }
}

void PropertySet::CreateRuntimeSet() {
    if (RuntimeSet()) return;
    MakeExtras().mpRuntimeSet = new PropertySet;
    // The flag mirrors the pointer, so the two are set together here and cleared together in
    // DeleteRuntimeSet.
    mPropertyFlags.mFlags = int(PropertyFlags() | eHasRuntimeSet);
}

void PropertySet::DeleteRuntimeSet() {
    if (mpExtras) {
        delete mpExtras->mpRuntimeSet;
        mpExtras->mpRuntimeSet = nullptr;
    }
    mPropertyFlags.mFlags = int(PropertyFlags() & ~uint32_t(eHasRuntimeSet));
}

void PropertySet::Clear() {
    // Clearing takes the keys, their callbacks and the links to parents and children. The runtime
    // set, the set-level callbacks and the own record stay.
    if (mpExtras) mpExtras->mCurrentKey = String();
    ClearParents();
    ReleaseChildren();
    ClearKeys();
}

void PropertySet::SetModified(uint32_t bits) {
    // Having no marks is how a set knows it is not listed yet, so this test must come before the
    // bits are added.
    if (mModifiedFlags == 0) sModifiedSets.AddTail(this);
    // Any shared bit ends the call, so bits are best passed one at a time. A set marked 1 that is
    // given 2 becomes 3 and passes 2 to its children, without being listed again; a further 1 or 2
    // stops here.
    if (bits & mModifiedFlags) return;
    mModifiedFlags |= bits;
    // A set already marked stops the descent, so this ends on any child graph.
    for (PropertySet* child : Children()) child->SetModified(bits);
}

// ---------------------------------------------------------------- lookup

PropertySet* PropertySet::Resolve(const HandleBase& handle) {
    if (!handle.mpHandleObjectInfo || !handle.IsValidAnd(true)) return nullptr;
    void* object = handle.GetHandleObjectPointer();
    // Asked after the dereference: its load may have rebound the handle.
    MetaClassDescription* cls = handle.GetTypeDescription();
    if (!object || !cls) return nullptr;
    // Classes that extend a set embed it; their description finds it.
    return static_cast<PropertySet*>(cls == SetClass() ? object : cls->CastToBase(object, SetClass()));
}

PropertySet::KeyInfo* PropertySet::FindLocal(const String& key) const {
    KeyInfo* const* found = mKeyMap.Find(key);
    return found ? *found : nullptr;
}

PropertySet::KeyInfo* PropertySet::GetKeyInfo(const String& key, bool create, bool searchParents) {
    if (KeyInfo* local = FindLocal(key)) return local;
    // Creating takes precedence over searching the parents: the new local record hides an
    // inherited one, and has neither type nor value until it is assigned.
    if (create) {
        auto* record = new KeyInfo;
        record->mKeyName = key;
        record->mpOwner = this;
        SetModified(eValuesChanged);
        mKeyMap.Insert(key, record);
        SetModified(eKeysChanged);
        return record;
    }
    KeyInfo* found = nullptr;
    if (searchParents)
        WalkParents([&](const Handle<PropertySet>&, PropertySet* parent) {
            // The recursion finishes one parent with all its ancestors before the next is tried.
            // With parents A and B, where G is a parent of A, a key held by both G and B is found
            // in G.
            return (found = parent->GetKeyInfo(key, false, true)) != nullptr;
        });
    return found;
}

bool PropertySet::ExistKey(const String& key, bool searchParents) {
    return GetKeyInfo(key, false, searchParents) != nullptr;
}

bool PropertySet::ExistKeyInParents(const String& key) {
    return WalkParents([&](const Handle<PropertySet>&, PropertySet* parent) { return parent->ExistKey(key, true); });
}

// Null can mean that the key was not found, or that its record has no value yet. The pointer leads
// into the record itself and is good only while that record exists.
void* PropertySet::GetKeyValue(const String& key, bool searchParents) {
    KeyInfo* record = GetKeyInfo(key, false, searchParents);
    return record ? record->mValue.mpValue : nullptr;
}

MetaClassDescription* PropertySet::GetKeyType(const String& key) {
    KeyInfo* record = GetKeyInfo(key, false, true);
    return record ? record->mValue.mpType : nullptr;
}

Handle<PropertySet> PropertySet::GetKeyValueSet(const String& key) {
    if (FindLocal(key)) return GetHandle();
    Handle<PropertySet> result;
    WalkParents([&](const Handle<PropertySet>&, PropertySet* parent) {
        Handle<PropertySet> found = parent->GetKeyValueSet(key);
        // An empty handle means that this parent does not provide the key, so the walk moves on to
        // the next one.
        if (!Resolve(found)) return false;
        result = found;
        return true;
    });
    return result;
}

// Climbs to the highest definition of the key, where GetKeyValueSet stops at the nearest. If this
// set, its parent P and P's parent G all hold the key, the answer is G, as listed in P; if G lacks
// it, the answer is P. A local key counts only when no parent provides one.
Handle<PropertySet> PropertySet::GetKeyIntroducingSet(const String& key) {
    Handle<PropertySet> result;
    bool found = WalkParents([&](const Handle<PropertySet>& handle, PropertySet* parent) {
        if (!parent->ExistKey(key, true)) return false;
        result = parent->ExistKeyInParents(key) ? parent->GetKeyIntroducingSet(key) : handle;
        return true;
    });
    if (found) return result;
    return FindLocal(key) ? GetHandle() : Handle<PropertySet>();
}

void PropertySet::GetKeyNames(Set<String>& out, bool searchParents) {
    for (const auto& entry : mKeyMap) out.insert(entry.first);
    if (searchParents)
        WalkParents([&](const Handle<PropertySet>&, PropertySet* parent) {
            parent->GetKeyNames(out, true);
            // The walk must go on, since names are wanted from each parent; a name defined in
            // several sets enters `out` once.
            return false;
        });
}

void PropertySet::GetParents(Set<Handle<PropertySet>>& out, bool recursive) {
    WalkParents([&](const Handle<PropertySet>& handle, PropertySet* parent) {
        out.insert(handle);
        if (recursive) parent->GetParents(out, true);
        return false;
    });
}

bool PropertySet::HasParent(const HandleBase& handle, bool recursive) {
    // A handle that names this very set counts as found, even without recursion.
    if (handle.mpHandleObjectInfo && handle.mpHandleObjectInfo->mpObject == this) return true;
    for (const Handle<PropertySet>& entry : mParentList)
        if (entry == handle) return true;
    return recursive && WalkParents([&](const Handle<PropertySet>&, PropertySet* parent) {
               return parent->HasParent(handle, true);
           });
}

bool PropertySet::HasAncestor(const PropertySet* set, const HandleObjectInfo* record) {
    // The loop is written out because WalkParents passes over entries that do not resolve, and
    // those must be compared here too. It shares the same flag, so a cycle ends in false.
    if (mbWalking) return false;
    mbWalking = true;
    bool found = false;
    for (const Handle<PropertySet>& handle : mParentList) {
        // A record being loaded resolves to nothing yet, so it is matched by itself.
        if (LeadsTo(handle, set, record)) {
            found = true;
            break;
        }
        PropertySet* parent = Resolve(handle);
        if (parent && (parent == set || parent->HasAncestor(set, record))) {
            found = true;
            break;
        }
    }
    // The breaks above lead here on purpose: returning from inside the loop would leave the flag
    // on, and later walks over this set would visit nothing.
    mbWalking = false;
    return found;
}

Handle<PropertySet> PropertySet::GetHandle() {
    // A child's parent entry may already name this set. Adopting that record avoids a second one
    // for the same object.
    if (!OwnInfo() && !Children().empty()) {
        for (const Handle<PropertySet>& entry : Children().front()->mParentList) {
            if (entry.mpHandleObjectInfo && entry.mpHandleObjectInfo->mpObject == this) {
                SetOwnInfo(entry);
                break;
            }
        }
    }
    if (!OwnInfo()) {
        // A record of our own, named nothing and kept out of the cache.
        Handle<PropertySet> made(HandleObjectInfo::Create(String(), SetClass(), this).Get());
        SetOwnInfo(made);
    }
    return Handle<PropertySet>(OwnInfo());
}

void PropertySet::SetOwnInfo(const HandleBase& handle) {
    HandleObjectInfo* record = handle.mpHandleObjectInfo;
    // The first record wins and later handles change nothing, so AddToCacheOp has to clear the old
    // one before it can set another.
    if (!record || OwnInfo()) return;
    MakeExtras().mpOwnInfo = record;
    // The set takes a reference on an unregistered record only, and mbOwnInfoReferenced notes it
    // so that exactly this one is given back later.
    if (!record->HasFlags(HandleObjectInfo::eRegistered)) {
        record->ModifyRefCount(+1);
        mbOwnInfoReferenced = true;
    }
}

// ---------------------------------------------------------------- values

void PropertySet::SetKeyModified(const String& key) {
    // An inherited key is marked in the set that owns its record; no local copy is made.
    if (KeyInfo* record = GetKeyInfo(key, false, true)) record->SetModifiedFlag(true);
}

bool PropertySet::SetKeyValueRaw(const String& key, const void* value, MetaClassDescription* type) {
    // Parents are not searched, so writing to an inherited key makes a local record that hides it
    // and leaves the parent's value alone.
    return GetKeyInfo(key, true, false)->SetValue(value, type);
}

PropertySet::KeyInfo* PropertySet::AddKey(const String& key, MetaClassDescription* type) {
    auto* record = new KeyInfo;
    record->mKeyName = key;
    record->mpOwner = this;
    SetModified(eValuesChanged);
    if (KeyInfo* old = FindLocal(key)) {
        // The old record leaves the map before it is destroyed. A fresh record is not bound to the
        // old one's type, so a key can change its type this way, which SetValue would not do.
        mKeyMap.Remove(key);
        DestroyRecord(old);
    }
    mKeyMap.Insert(key, record);
    record->SetValue(nullptr, type);
    SetModified(eKeysChanged);
    return record;
}

bool PropertySet::RemoveKey(const String& key) {
    KeyInfo* record = FindLocal(key);
    if (!record) return false;
    // A record with a change still pending is only marked: it stays in the map, lookups go on
    // finding it, and the answer is true all the same. EraseKey removes at once without this
    // check.
    if (record->mKeyFlags & (KeyInfo::eModified | KeyInfo::eQueued))
        record->mKeyFlags |= KeyInfo::eRemovalDeferred;
    else
        EraseKey(key);
    return true;
}

void PropertySet::DestroyRecord(KeyInfo* record) {
    ++record->mChangeCount;
    delete record;
}

void PropertySet::EraseKey(const String& key) {
    KeyInfo* record = FindLocal(key);
    if (!record) return;
    mKeyMap.Remove(key);
    DestroyRecord(record);
    SetModified(eKeysChanged);
}

void PropertySet::ClearKeys() {
    RemoveOwnKeys();
    ClearKeyCallbacks();
}

void PropertySet::RemoveOwnKeys() {
    if (mKeyMap.empty()) return;
    KeyMap keys;
    // The swap empties the map before the first record is destroyed, so a lookup made meanwhile
    // cannot reach a deleted one. Unlike EraseKey, this does not mark the set modified.
    keys.swap(mKeyMap);
    for (auto& entry : keys) DestroyRecord(entry.second);
}

bool PropertySet::KeyValueToString(const String& key, String& out, bool searchParents) {
    KeyInfo* record = GetKeyInfo(key, false, searchParents);
    // Both failures, a key not found and a key without a value, leave `out` untouched.
    if (!record || !record->mValue.mpType) return false;
    PerformMetaOperation(record->mValue.mpValue, record->mValue.mpType, nullptr, eMetaOpToString,
                         MetaOp_ToStringDefault, &out);
    return true;
}

void PropertySet::PrintKeys() {
    String text = "PropertySet: ";
    text += GetHandle().GetObjectName();
    text += "\n";
    for (const Handle<PropertySet>& parent : mParentList) text += "  parent: " + parent.GetObjectName() + "\n";
    for (PropertySet* child : Children()) text += "  child: " + child->GetHandle().GetObjectName() + "\n";
    ConsoleReport(0, nullptr, text);
    for (const auto& entry : mKeyMap) entry.second->Print();
    // Each parent prints its own full listing in turn, so an ancestor reached along two paths is
    // printed twice.
    WalkParents([](const Handle<PropertySet>&, PropertySet* parent) {
        parent->PrintKeys();
        return false;
    });
}

void PropertySet::PrintKeyNames() {
    String text;
    for (const auto& entry : mKeyMap) text += entry.first + "\n";
    ConsoleReport(0, nullptr, text);
}

// ---------------------------------------------------------------- parents and children

bool PropertySet::AddParent(const HandleBase& handle) {
    PropertySet* parent = Resolve(handle);
    if (!parent) return false;
    // A set cannot inherit from itself, nor from a set that inherits from it.
    if (parent == this || parent->HasAncestor(this)) return false;
    // A set already inherited, directly or further up, gets no second entry, and the answer is
    // still true.
    if (HasParent(handle, true)) return true;
    SetModified(eKeysChanged);
    mParentList.push_back(Handle<PropertySet>(handle));
    // Comes before AddChild, which locks the parent's own record: a parent that has none yet then
    // adopts the record of this handle and does not make another.
    parent->SetOwnInfo(handle);
    parent->AddChild(this);
    return true;
}

bool PropertySet::LeadsTo(const HandleBase& entry, const PropertySet* set, const HandleObjectInfo* record) {
    HandleObjectInfo* own = entry.mpHandleObjectInfo;
    // The test of `own` matters when `record` is null: an empty entry would otherwise match it.
    return own && (own == record || own->mpObject == set);
}

void PropertySet::RemoveParent(const HandleBase& handle, int mode) {
    // The handle may be an entry of the list about to be edited.
    Handle<PropertySet> removed(handle);
    PropertySet* parent = Resolve(removed);
    if (!parent) return;
    // Gathered before the parent is unlinked, because the search goes through it. A local key
    // counts when the removed parent is the highest set to define it; one that comes from the
    // parent's own parent does not. The names are listed first since RemoveKey edits mKeyMap.
    List<String> introduced;
    for (const auto& entry : mKeyMap)
        if (GetKeyIntroducingSet(entry.first) == removed) introduced.push_back(entry.first);
    parent->RemoveChild(this);
    mParentList.remove_if([&](const Handle<PropertySet>& entry) { return entry == removed; });
    // Modes 1 and 2 also drop the local values of those keys; with another mode they stay as keys
    // of this set alone.
    if (mode == 1 || mode == 2)
        for (const String& key : introduced) RemoveKey(key);
    SetModified(eKeysChanged);
}

void PropertySet::DetachParent(PropertySet* parent, HandleObjectInfo* record) {
    parent->RemoveChild(this);
    // Nothing is resolved here, as the parent may be in the middle of its destruction; entries are
    // matched by record or object pointer. Local keys stay, whatever set introduced them.
    mParentList.remove_if([&](const Handle<PropertySet>& entry) { return LeadsTo(entry, parent, record); });
    SetModified(eKeysChanged);
}

void PropertySet::ClearParents() {
    if (mParentList.empty()) return;
    // Only a loaded parent can list this set as a child; nothing is loaded here.
    for (const Handle<PropertySet>& entry : mParentList) {
        HandleObjectInfo* record = entry.mpHandleObjectInfo;
        if (!record || !record->mpObject || !record->mpClassDescription) continue;
        MetaClassDescription* cls = record->mpClassDescription;
        auto* parent = static_cast<PropertySet*>(cls == SetClass() ? record->mpObject
                                                                   : cls->CastToBase(record->mpObject, SetClass()));
        if (parent) parent->RemoveChild(this);
    }
    // Unlike RemoveParent and DetachParent, this leaves the set's modified marks alone.
    mParentList.clear();
}

namespace {
// Children a set holds before it indexes them.
constexpr size_t kIndexedChildren = 16;
}  // namespace

void PropertySet::AddChild(PropertySet* child) {
    Extras& extras = MakeExtras();
    ChildList& children = extras.mChildList;
    children.push_back(child);
    // Up to 16 children stand in the list alone. The 17th builds the index over all of them, and
    // from then on each new child is entered as it comes.
    if (ChildIndex* index = extras.mpChildIndex.get()) {
        index->emplace(child, std::prev(children.end()));
    } else if (children.size() > kIndexedChildren) {
        extras.mpChildIndex = std::make_unique<ChildIndex>();
        for (auto it = children.begin(); it != children.end(); ++it) extras.mpChildIndex->emplace(*it, it);
    }
    UpdateChildrenPresent();
}

void PropertySet::RemoveChild(PropertySet* child) {
    if (!mpExtras) {
        // No children to drop.
    } else if (ChildIndex* index = mpExtras->mpChildIndex.get()) {
        auto [first, last] = index->equal_range(child);
        // The index holds list positions, so a child leaves without a search through the list. Its
        // index entries must go as well, since they now point at erased nodes.
        for (auto it = first; it != last; ++it) mpExtras->mChildList.erase(it->second);
        index->erase(first, last);
        // The index is dropped only when the last child leaves, not when the count falls back
        // below the limit.
        if (mpExtras->mChildList.empty()) mpExtras->mpChildIndex.reset();
    } else {
        mpExtras->mChildList.remove(child);
    }
    // A walk over this set's children in progress hands nothing to it from now on.
    if (sSetWatches) ForgetChildInWatches(child);
    UpdateChildrenPresent();
}

void PropertySet::UpdateChildrenPresent() {
    // Makes sure there is a record to lock. mbHasChildren remembers that the lock is taken, so the
    // first child adds one, further children add none, and the last to leave takes it away.
    GetHandle();
    const bool any = !Children().empty();
    if (any && !mbHasChildren) {
        mbHasChildren = true;
        if (HandleObjectInfo* own = OwnInfo()) own->ModifyLockCount(+1);
    } else if (!any && mbHasChildren) {
        mbHasChildren = false;
        if (HandleObjectInfo* own = OwnInfo()) own->ModifyLockCount(-1);
    }
}

void PropertySet::ReleaseChildren() {
    if (Children().empty()) return;
    Handle<PropertySet> own = GetHandle();
    // Walks a copy, because DetachParent calls RemoveChild on this set and so edits the real list.
    for (PropertySet* child : ChildList(Children())) child->DetachParent(this, own.mpHandleObjectInfo);
}

// ---------------------------------------------------------------- class description

MetaOpResult PropertySet::AddToCacheOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    auto* set = static_cast<PropertySet*>(object);
    auto* record = static_cast<HandleObjectInfo*>(userData);
    // When no other record is offered, only the lock has to be brought in line with the children.
    if (!record || record == set->OwnInfo()) {
        set->UpdateChildrenPresent();
        return eMetaOpSuccess;
    }
    // The cache's record names the set from now on; the lock and the reference
    // held on a record of our own move to it or go.
    if (HandleObjectInfo* old = set->OwnInfo()) {
        HandleBase keep(old);
        if (set->mbHasChildren) old->ModifyLockCount(-1);
        if (set->mbOwnInfoReferenced) old->ModifyRefCount(-1);
        set->mpExtras->mpOwnInfo = nullptr;
    }
    // Both flags speak of the old record. Cleared, they let the two calls below take the
    // reference, where one is needed, and the lock afresh on the new one.
    set->mbOwnInfoReferenced = false;
    set->mbHasChildren = false;
    set->SetOwnInfo(HandleBase(record));
    set->UpdateChildrenPresent();
    return eMetaOpSuccess;
}

// Answers success for operations that ask no work of a set.
MetaOpResult PropertySet::NothingOp(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaClassDescription* PropertySet::RegisterMetaMembers() {
    MetaRegistrar<PropertySet> r;
    r.Resource("prop", "Property File");
    r.Operation<eMetaOpAddToCache>("\"MetaOp_AddToCache\"", &PropertySet::AddToCacheOp);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &PropertySet::SerializeOp);
    r.Operation<eMetaOpSetObjectName>("\"MetaOp_SetObjectNameID\"", &PropertySet::NothingOp);
    r.Operation<eMetaOpOpenEditor>("\"MetaOp_OpenEditorID\"", &PropertySet::NothingOp);
    r.Operation<eMetaOpPrepareToArchive>("\"MetaOp_PrepareToArchive\"", &PropertySet::NothingOp);
    r.Member<&PropertySet::mPropertyFlags>("mPropertyFlags");
    r.Member<&PropertySet::mParentList>("mParentList");
    // Left out of member-by-member serialization: the map holds pointers to records, and the set
    // has a serialize operation of its own, registered above.
    r.Member<&PropertySet::mKeyMap>("mKeyMap", MemberFlag_NotSerialized);
    return r.Done();
}
