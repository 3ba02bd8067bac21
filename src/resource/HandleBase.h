#pragma once
// Handles: the way code holds a resource. A handle is one pointer to the
// resource's record and holds one counted reference on it; dereferencing loads
// the object on first use. Handle<T> types the dereference and names T's class
// when bound by name; HandleLock<T> also holds a lock, which keeps the object
// from being purged.
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleObjectInfo.h"

#include <type_traits>

class PropertySet;

class HandleBase {
public:
    HandleBase() = default;
    HandleBase(const HandleBase& other) : HandleBase(other.mpHandleObjectInfo) {}
    HandleBase(HandleObjectInfo* record);
    HandleBase(const Ptr<HandleObjectInfo>& record) : HandleBase(record.Get()) {}
    ~HandleBase() {
        if (mpHandleObjectInfo) Release();
    }

    HandleBase& operator=(const HandleBase& other) { SetObjectInfo(other.mpHandleObjectInfo); return *this; }
    HandleBase& operator=(HandleObjectInfo* record) { SetObjectInfo(record); return *this; }
    HandleBase& operator=(const Ptr<HandleObjectInfo>& record) { SetObjectInfo(record.Get()); return *this; }

    void SetObjectInfo(HandleObjectInfo* record);
    void Clear() { Release(); }
    void Release();

    Ptr<HandleObjectInfo> GetHandleObjectInfo() const { return Ptr<HandleObjectInfo>(mpHandleObjectInfo); }
    // The shared empty text for a null handle.
    const String& GetObjectName() const;
    MetaClassDescription* GetTypeDescription() const;
    // The object, loaded on first use; null for a null handle or a failed load.
    void* GetHandleObjectPointer() const;
    bool IsLoaded() const;
    bool IsCached() const;
    // `ok` for an unloaded resource without loading it; else false when no object
    // results from the dereference.
    bool IsValidAnd(const bool& ok) const;
    bool Revert(const String& fileName);
    bool Save();

    // Same objects when both are loaded, else the same records. Loads nothing.
    bool operator==(const HandleBase& other) const;

    // Handles are ordered by name (byte order, then length); a null handle has
    // the empty name.
    bool LessByName(const HandleBase& other) const { return GetObjectName() < other.GetObjectName(); }
    bool operator<(const HandleBase& other) const { return LessByName(other); }
    bool operator<=(const HandleBase& other) const { return !other.LessByName(*this); }
    bool operator>(const HandleBase& other) const { return other.LessByName(*this); }
    bool operator>=(const HandleBase& other) const { return !LessByName(other); }
    bool operator<(const String& name) const { return GetObjectName() < name; }
    bool operator<=(const String& name) const { return GetObjectName() <= name; }
    bool operator>(const String& name) const { return GetObjectName() > name; }
    bool operator>=(const String& name) const { return GetObjectName() >= name; }

    // Binds to the cache's record of the name (made when missing); stays null
    // while there is no cache. An empty name (or one whose class is unknown) binds
    // the shared empty record, so a handle made from the empty text is not null:
    // it equals gEmptyHandle and dereferences to null. So does a name the cache
    // holds as a resource of another class than `classDescription`, which is
    // reported: on "GameData" while a file is read or names it, else at the
    // asking script's place on "ScriptError". Text conversions (FromString,
    // ConvertFrom), reads from streams and the script's conversions go through here.
    void SetFromName(const String& name, MetaClassDescription* classDescription);

    // The shared empty record, made and released by the object cache.
    static void InitEmptyObjectInfo();
    static void ReleaseEmptyObjectInfo();

    HandleObjectInfo* mpHandleObjectInfo = nullptr;
};

// Lookups that find nothing give this handle, bound to the shared empty record.
extern HandleBase gEmptyHandle;

template <class T>
class Handle : public HandleBase {
public:
    Handle() = default;
    Handle(const Handle&) = default;
    Handle& operator=(const Handle&) = default;
    Handle(const HandleBase& other) : HandleBase(other) {}
    Handle(HandleObjectInfo* record) : HandleBase(record) {}
    Handle(const Ptr<HandleObjectInfo>& record) : HandleBase(record) {}
    explicit Handle(const String& name) { SetFromName(name, GetMetaClassDescription<T>()); }
    // Wraps a set that exists already (a runtime set, one read from a saved game) in a new
    // record under `name`, kept out of the cache. The set stays its owner's.
    Handle(T* set, const String& name)
        requires std::is_same_v<T, PropertySet>
        : HandleBase(HandleObjectInfo::Create(name, GetMetaClassDescription<T>(), set)) {}

    Ptr<T> GetObject() const { return Ptr<T>(static_cast<T*>(GetHandleObjectPointer())); }
    T* operator->() const { return static_cast<T*>(GetHandleObjectPointer()); }
};

template <class T>
class HandleLock : public Handle<T> {
public:
    HandleLock() = default;
    HandleLock(const HandleLock& other) : Handle<T>(other) { Lock(+1); }
    explicit HandleLock(const Handle<T>& other) : Handle<T>(other) { Lock(+1); }
    ~HandleLock() { Lock(-1); }

    HandleLock& operator=(const HandleLock& other) { return Rebind(other); }
    HandleLock& operator=(const Handle<T>& other) { return Rebind(other); }

private:
    HandleLock& Rebind(const HandleBase& other) {
        // Lock the new record before unlocking the old, so re-locking the same
        // record never passes through zero locks.
        HandleObjectInfo* record = other.mpHandleObjectInfo;
        if (record) record->ModifyLockCount(+1);
        Lock(-1);
        this->SetObjectInfo(record);
        return *this;
    }
    void Lock(int32_t delta) {
        if (this->mpHandleObjectInfo) this->mpHandleObjectInfo->ModifyLockCount(delta);
    }
};
