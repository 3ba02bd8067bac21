#include "scene/RuntimeProperties.h"

#include "core/Set.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"

namespace {

MetaClassDescription* SetClass() { return GetMetaClassDescription<PropertySet>(); }

bool IsRuntimeSet(const PropertySet& set) {
    return (uint32_t(set.mPropertyFlags.mFlags) & PropertySet::eRuntimeProperties) != 0;
}

PropertySet* NewRuntimeSet() {
    auto* set = static_cast<PropertySet*>(SetClass()->New());
    if (set) set->mPropertyFlags.mFlags = int(uint32_t(set->mPropertyFlags.mFlags) | PropertySet::eRuntimeProperties);
    return set;
}

// No file holds the set: a script's Unload or purge of its name leaves it.
void MarkRuntimeEntry(HandleObjectInfo* record) {
    record->SetFlags(HandleObjectInfo::eNotPurgeable | HandleObjectInfo::eLoaded | HandleObjectInfo::eMemoryOnly);
}

}  // namespace

Handle<PropertySet> GetRuntimeProperties(const String& name) {
    if (!gpObjCache) return Handle<PropertySet>(gEmptyHandle);
    const HandleBase& entry = gpObjCache->Find(name);
    if (&entry != &gEmptyHandle) {
        // Held here, not read through the cache's entry: the load below runs the game's
        // loading call, and its purge of this name, carried out as the load ends, takes
        // the entry (and the entry's handle) out of the cache.
        const HandleBase found(entry);
        HandleObjectInfo* record = found.mpHandleObjectInfo;
        // Bound by name: a name cached as another class gives no set, and is reported.
        if (Handle<PropertySet>(name).mpHandleObjectInfo != record) return Handle<PropertySet>(gEmptyHandle);
        if (found.IsValidAnd(true)) return Handle<PropertySet>(found);
        // A set of the name was asked for and did not load: the new set takes its
        // entry, so handles made earlier from the name share it. Purged as that load
        // ended, the name has no entry: the set is made under it below.
        if (gpObjCache->Find(name).mpHandleObjectInfo == record) {
            PropertySet* set = NewRuntimeSet();
            if (!set) return Handle<PropertySet>(gEmptyHandle);
            record->ClearFlags(HandleObjectInfo::eStateMask);
            MarkRuntimeEntry(record);
            record->SetObject(set);
            return Handle<PropertySet>(found);
        }
    }
    PropertySet* set = NewRuntimeSet();
    if (!set) return Handle<PropertySet>(gEmptyHandle);
    Handle<PropertySet> handle(gpObjCache->Create(name, set, SetClass()));
    HandleObjectInfo* record = handle.mpHandleObjectInfo;
    if (!record || record->mpObject != set) {
        // No record could be made: the set is nobody's.
        SetClass()->Delete(set);
        return Handle<PropertySet>(gEmptyHandle);
    }
    MarkRuntimeEntry(record);
    return handle;
}

void ClearRuntimeProperties() {
    if (!gpObjCache) return;
    Set<Handle<PropertySet>> collected;
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    for (Ptr<HandleObjectInfo> record = gpObjCache->IterateFirst(); record.Get() != end;
         record = gpObjCache->IterateNext()) {
        // Only sets in memory: a set still to be read from a file is no runtime set.
        if (record->mpClassDescription != SetClass() || !record->mpObject) continue;
        if (IsRuntimeSet(*static_cast<PropertySet*>(record->mpObject)))
            collected.insert(Handle<PropertySet>(record.Get()));
    }
    for (const Handle<PropertySet>& handle : collected) {
        // The cache's own reference and the one collected here: nothing else holds it.
        if (handle.mpHandleObjectInfo->mHandleCount <= 2)
            gpObjCache->PurgeHandle(handle);
        // A set still held is in use (an agent of an open scene, the game logic): it is
        // emptied, but the modules bound to its keys go on hearing of them, or a figure
        // would ignore its "Shadow Properties" and every other key after a new game. A
        // script's callbacks, bound to no object, go with the keys.
        else if (PropertySet* set = PropertySet::Resolve(handle)) {
            set->RemoveOwnKeys();
            set->RemoveCallbacksOf(nullptr);
        }
    }
}
