/*
 * Lets the generic class operations act on resource handles by working on the one thing a handle
 * holds, its record pointer. Rebinding comes down to finding a record, by name or from another
 * handle, and storing it in the handle; the typed operations pass in the class to look the name up
 * with. Locks take a separate path through LockRebind, because the record's lock count has to move
 * together with the pointer. Loading dependants first loads the record itself, then hands its
 * object to the operation of the resource's own class.
 */
#include "resource/HandleMeta.h"

#include <cstring>

#include "core/CRC32.h"
#include "resource/ObjCache.h"

namespace {
MetaClassDescription* StringClass() { return GetMetaClassDescription<String>(); }

// Every handle, lock and HandleBase spells its class "class Handle...".
bool IsHandleClass(MetaClassDescription* cls) {
    // The prefix is exactly 12 characters long, so "class HandleLock<...>", "class HandleBase" and
    // "class HandleObjectInfo" all match it. A null class or a class without a name counts as no
    // handle.
    return cls && cls->mpTypeName && std::strncmp(cls->mpTypeName, "class Handle", 12) == 0;
}
}  // namespace

// Reports success and does nothing, so that adding a handle to a panel counts as handled.
MetaOpResult HandleMetaOps::EmptyOp(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaOpResult HandleMetaOps::ObjectStateOp(void* object, MetaClassDescription*, MetaMemberDescription*,
                                          void* userData) {
    const HandleBase& handle = *static_cast<HandleBase*>(object);
    if (handle.mpHandleObjectInfo) {
        auto* state = static_cast<MetaObjectStateInfo*>(userData);
        const String& name = handle.GetObjectName();
        // The running checksum is passed in as the seed, so the result depends on the order in
        // which handles are visited. Only the name counts, not the resource's contents, and an
        // empty handle leaves the checksum as it was.
        state->mChecksum = CRC32(state->mChecksum, name.c_str(), uint32_t(name.size()));
    }
    return eMetaOpSuccess;
}

// Replaces the string in userData with the resource's name, the same text BindByName takes to bind
// a handle again.
MetaOpResult HandleMetaOps::ToStringOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    *static_cast<String*>(userData) = static_cast<HandleBase*>(object)->GetObjectName();
    return eMetaOpSuccess;
}

MetaOpResult HandleMetaOps::EquivalenceOp(void* object, MetaClassDescription*, MetaMemberDescription*,
                                          void* userData) {
    auto* info = static_cast<MetaEquivalenceInfo*>(userData);
    // The other object is cast without a check, so the caller must pass a handle here.
    info->mbEqual = *static_cast<HandleBase*>(object) == *static_cast<HandleBase*>(info->mpOther);
    return eMetaOpSuccess;
}

MetaOpResult HandleMetaOps::LoadDependantResourcesOp(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                     void*) {
    HandleObjectInfo* record = static_cast<HandleBase*>(object)->mpHandleObjectInfo;
    // An empty handle has nothing to load, which is success; a record that cannot be loaded is a
    // failure.
    if (!record) return eMetaOpSuccess;
    // Keep the record while it loads (a game's loading call may drop the handle asked
    // about) and while its class's operation runs.
    HandleBase held(record);
    if (!record->HasFlags(HandleObjectInfo::eLoaded)) {
        // The empty file name makes the record read from the file of its own name.
        if (!record->EnsureLoaded(String())) return eMetaOpFail;
    }
    MetaClassDescription* cls = record->mpClassDescription;
    record->Touch();
    void* resource = record->mpObject;
    // The second attempt is judged by the object pointer it leaves, not by its return value.
    if (!resource && record->HasFlags(HandleObjectInfo::eLoadPending | HandleObjectInfo::eUnloaded)) {
        record->EnsureLoaded(String());
        resource = record->mpObject;
    }
    if (!resource || !cls) return eMetaOpFail;
    // Its object locked while its class's operation loads what it names: each of those
    // loads runs the game's loading call, which may unload whatever is not locked (an
    // unload asked meanwhile is carried out as the lock drops).
    const HandleLock<void> lock{Handle<void>(record)};
    return PerformMetaOperation(resource, cls, nullptr, eMetaOpLoadDependantResources,
                                MetaOp_LoadDependantResourcesDefault, nullptr);
}

void HandleMetaOps::LoadDependantResources(HandleBase& handle) {
    // Typed handles can be passed too: the operation reads only the record pointer they share with
    // HandleBase.
    PerformMetaOperation(&handle, GetMetaClassDescription<HandleBase>(), nullptr, eMetaOpLoadDependantResources,
                         MetaOp_LoadDependantResourcesDefault, nullptr);
}

MetaOpResult HandleMetaOps::BaseConvertFromOp(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                              void* userData) {
    auto* info = static_cast<MetaConvertFromInfo*>(userData);
    HandleBase& handle = *static_cast<HandleBase*>(object);
    MetaClassDescription* from = info->mpFromObjDescription;
    // The record class also begins with "class Handle": a record is bound as itself.
    if (from == GetMetaClassDescription<HandleObjectInfo>()) {
        handle.SetObjectInfo(static_cast<HandleObjectInfo*>(info->mpFromObject));
        return eMetaOpSuccess;
    }
    if (IsHandleClass(from)) {
        // The source's record is shared directly, without a name lookup and without comparing
        // resource classes, since an untyped handle may refer to any class.
        handle.SetObjectInfo(static_cast<HandleBase*>(info->mpFromObject)->mpHandleObjectInfo);
        return eMetaOpSuccess;
    }
    return MetaOp_ConvertFromDefault(object, cls, member, userData);
}

void HandleMetaOps::BindByName(HandleBase& handle, const String& name, MetaClassDescription* bindClass) {
    // The name is resolved into a temporary while the handle still holds its old record, so a name
    // that lives in that record stays valid during the lookup. Whatever the lookup gives, even
    // nothing, then replaces the old binding.
    HandleBase bound;
    bound.SetFromName(name, bindClass);
    handle.Clear();
    handle.SetObjectInfo(bound.mpHandleObjectInfo);
}

MetaOpResult HandleMetaOps::ConvertFromAs(HandleBase& handle, MetaClassDescription* cls,
                                          MetaMemberDescription* member, void* userData,
                                          MetaClassDescription* bindClass) {
    auto* info = static_cast<MetaConvertFromInfo*>(userData);
    if (info->mpFromObjDescription == StringClass()) {
        BindByName(handle, *static_cast<String*>(info->mpFromObject), bindClass);
        return eMetaOpSuccess;
    }
    // Only strings are converted here; cls and member are passed along just for this default.
    return MetaOp_ConvertFromDefault(&handle, cls, member, userData);
}

void HandleMetaOps::LockRebind(HandleBase& lock, HandleObjectInfo* record) {
    HandleObjectInfo* old = lock.mpHandleObjectInfo;
    // Without this return, rebinding a count of 1 to the same record would go 1, 0, 1: reaching 0
    // runs the class's unlock and carries out an unload put off until the record is free, dropping
    // the object the lock is meant to protect.
    if (old == record) return;  // the lock it holds already counts for this record
    // The old record gives its lock back first; holding a reference keeps it
    // alive through the unlock.
    HandleBase keep(old);
    if (old) old->ModifyLockCount(-1);
    // A null record leaves the lock empty, with the old count already given back.
    lock.SetObjectInfo(record);
    if (record) record->ModifyLockCount(+1);
}

void HandleMetaOps::LockBindByName(HandleBase& lock, const String& name, MetaClassDescription* bindClass) {
    // This temporary holds the found record until LockRebind returns, so unlocking the old record
    // cannot free the new one before the lock takes it.
    HandleBase bound;
    bound.SetFromName(name, bindClass);
    LockRebind(lock, bound.mpHandleObjectInfo);
}

MetaOpResult HandleMetaOps::LockConvertFromAs(HandleBase& lock, MetaClassDescription* cls,
                                              MetaMemberDescription* member, void* userData,
                                              MetaClassDescription* bindClass, MetaClassDescription* lockedSource) {
    auto* info = static_cast<MetaConvertFromInfo*>(userData);
    if (info->mpFromObjDescription == StringClass()) {
        LockBindByName(lock, *static_cast<String*>(info->mpFromObject), bindClass);
        return eMetaOpSuccess;
    }
    // The match is on the exact class description, so a handle of another resource type goes to
    // the default conversion instead.
    if (info->mpFromObjDescription == lockedSource) {
        LockRebind(lock, static_cast<HandleBase*>(info->mpFromObject)->mpHandleObjectInfo);
        return eMetaOpSuccess;
    }
    return MetaOp_ConvertFromDefault(&lock, cls, member, userData);
}

void HandleMetaOps::InstallShared(MetaClassDescription* description, bool isLock) {
    // The entries are static because descriptions are given their addresses, and every handle and
    // lock type uses the same five.
    static MetaOperationEntry addToPanel{eMetaOpAddToPanel, "\"MetaOp_AddToPanel\"", &EmptyOp};
    static MetaOperationEntry objectState{eMetaOpObjectState, "\"MetaOp_ObjectStateID\"", &ObjectStateOp};
    static MetaOperationEntry toString{eMetaOpToString, "\"MetaOp_ToStringID\"", &ToStringOp};
    static MetaOperationEntry equivalence{eMetaOpEquivalence, "\"MetaOp_EquivalenceID\"", &EquivalenceOp};
    static MetaOperationEntry loadDependants{eMetaOpLoadDependantResources, "\"MetaOp_LoadDependantResourcesID\"",
                                             &LoadDependantResourcesOp};
    description->InstallOperation(&addToPanel);
    description->InstallOperation(&objectState);
    description->InstallOperation(&toString);
    description->InstallOperation(&equivalence);
    // Lock descriptions do not get this operation.
    if (!isLock) description->InstallOperation(&loadDependants);
}

void HandleMetaOps::AppendRecordMember(MetaClassDescription* description, MetaMemberDescription* member) {
    // A description that already lists a member is left alone, so a repeated call does not add the
    // record twice.
    if (description->mpFirstMember) return;
    member->mpName = "mpHandleObjectInfo";
    member->mpDeclaredType = TypeInfoOf<Ptr<HandleObjectInfo>>();
    // Offset 0 relies on the record pointer being the first thing in a handle.
    member->mOffset = 0;
    member->mFlags = 0;
    member->mpOwner = description;
    description->AppendMember(member);
}

MetaClassDescription* MetaRegister<HandleBase>::RegisterMetaMembers() {
    // InstallShared is not used here: the untyped handle registers its own set, without the string
    // and equivalence operations.
    MetaRegistrar<HandleBase> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &HandleMetaOps::BaseSerializeOp);
    r.Operation<eMetaOpConvertFrom>("\"MetaOp_ConvertFrom\"", &HandleMetaOps::BaseConvertFromOp);
    r.Operation<eMetaOpObjectState>("\"MetaOp_ObjectStateID\"", &HandleMetaOps::ObjectStateOp);
    r.Operation<eMetaOpAddToPanel>("\"MetaOp_AddToPanel\"", &HandleMetaOps::EmptyOp);
    r.Operation<eMetaOpLoadDependantResources>("\"MetaOp_LoadDependantResourcesID\"",
                                               &HandleMetaOps::LoadDependantResourcesOp);
    return r.Done();
}
