#include "resource/HandleBase.h"

#include "resource/ObjCache.h"

HandleBase gEmptyHandle;

HandleBase::HandleBase(HandleObjectInfo* record) : mpHandleObjectInfo(record) {
    if (record) record->ModifyRefCount(+1);
}

void HandleBase::SetObjectInfo(HandleObjectInfo* record) {
    // Take the new reference first: re-assigning the record this handle alone
    // keeps must not free it on the way.
    if (record) record->ModifyRefCount(+1);
    Release();
    mpHandleObjectInfo = record;
}

void HandleBase::Release() {
    HandleObjectInfo* record = mpHandleObjectInfo;
    mpHandleObjectInfo = nullptr;
    if (record) record->ModifyRefCount(-1);
}

const String& HandleBase::GetObjectName() const {
    return mpHandleObjectInfo ? mpHandleObjectInfo->mObjectName : String::EmptyString;
}

MetaClassDescription* HandleBase::GetTypeDescription() const {
    return mpHandleObjectInfo ? mpHandleObjectInfo->mpClassDescription : nullptr;
}

void* HandleBase::GetHandleObjectPointer() const {
    HandleObjectInfo* record = mpHandleObjectInfo;
    if (!record) return nullptr;
    record->Touch();
    if (record->mpObject) return record->mpObject;
    if (record->HasFlags(HandleObjectInfo::eLoadPending | HandleObjectInfo::eUnloaded))
        record->EnsureLoaded(String());
    return record->mpObject;
}

bool HandleBase::IsLoaded() const {
    return mpHandleObjectInfo && mpHandleObjectInfo->HasFlags(HandleObjectInfo::eLoaded);
}

bool HandleBase::IsCached() const {
    return mpHandleObjectInfo && mpHandleObjectInfo->HasFlags(HandleObjectInfo::eRegistered);
}

bool HandleBase::IsValidAnd(const bool& ok) const {
    if (!mpHandleObjectInfo) return false;
    if (mpHandleObjectInfo->HasFlags(HandleObjectInfo::eUnloaded)) return ok;
    return GetHandleObjectPointer() ? ok : false;
}

bool HandleBase::Revert(const String& fileName) {
    return mpHandleObjectInfo ? mpHandleObjectInfo->Revert(fileName) : false;
}

bool HandleBase::Save() { return mpHandleObjectInfo ? mpHandleObjectInfo->Save() : false; }

bool HandleBase::operator==(const HandleBase& other) const {
    HandleObjectInfo* a = mpHandleObjectInfo;
    HandleObjectInfo* b = other.mpHandleObjectInfo;
    if (!a || !b) return a == b;
    if (a->mpObject && b->mpObject) return a->mpObject == b->mpObject;
    return a == b;
}

void HandleBase::SetFromName(const String& name, MetaClassDescription* classDescription) {
    String kept = name;  // the name may be the text of the record dropped here
    Release();
    if (gpObjCache) SetObjectInfo(gpObjCache->GetOrCreate(kept, classDescription).mpHandleObjectInfo);
}

void HandleBase::InitEmptyObjectInfo() {
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Create(String(), nullptr, nullptr);
    gEmptyHandle.SetObjectInfo(record.Get());
    if (record) record->SetFlags(HandleObjectInfo::eLoadFailed);
}

void HandleBase::ReleaseEmptyObjectInfo() { gEmptyHandle.Release(); }
