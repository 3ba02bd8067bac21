#pragma once
// The record of one resource name: its class, its object once loaded, the state
// of loading and the counts that decide when it may be purged. Handles point at
// records; the object cache (ObjCache) makes one record per name and keeps it.
#include <cstdint>

#include "core/Flags.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "core/String.h"

class MetaClassDescription;
class MetaMemberDescription;

// The links inherited from ListNode are the purge-list links (older, newer).
class HandleObjectInfo : public ListNode<HandleObjectInfo> {
public:
    enum : uint32_t {
        eNotPurgeable = 0x1,
        eRegistered = 0x2,
        eOnPurgeList = 0x4,
        // The failed load was of the record's own file: mFailedFile says which file
        // answered the name then (none, or which and in which state). It is tried
        // again once another does or that one has changed.
        eFailedFileKept = 0x8,
        eLoadPending = 0x10,
        eLoadFailed = 0x20,
        eLoaded = 0x40,
        eUnloaded = 0x80,
        eStateMask = 0xF0,
        // The object was made in memory and no file holds it (a runtime property
        // set): nothing could read it back, so Unload leaves it, and only the owner's
        // purge (ObjCache::PurgeHandle) or the cache's shutdown destroys it.
        eMemoryOnly = 0x400,
    };

    // A new record from the engine heap; null when the heap has no room.
    static Ptr<HandleObjectInfo> Create(String name, MetaClassDescription* classDescription, void* object);

    HandleObjectInfo(String name, MetaClassDescription* classDescription, void* object);
    HandleObjectInfo(const HandleObjectInfo&) = delete;
    HandleObjectInfo& operator=(const HandleObjectInfo&) = delete;

    String GetName() const { return mObjectName; }
    void Touch();
    void SetObject(void* object);
    // Loads when neither loaded nor failed; `fileName` (when not empty) is read in
    // place of the record's own name. True unless the load failed. A load of the
    // record's own file that failed, for want of the file or on what it held, is
    // tried again once the file is there or is another (a game that deleted it, or
    // wrote a wrong one over it, and then wrote or copied a good one there or deleted
    // the wrong one; a new game after that). One left as it is is read once.
    bool EnsureLoaded(const String& fileName);
    // Whether a load of the record's own file failed and that file has changed since:
    // a change the engine made (a write, copy, delete or rename through the file layer,
    // or a change of the mounted folders) is seen at once, one another program made from
    // the next frame on (FileChangeCount).
    bool FileChanged() const;
    void RequestReload();
    // Whether holders lock the loaded object: a playing controller, a mixer or
    // binding fed from it, a drawable showing it. They keep pointers into it,
    // so it must outlive their locks; any resource type a holder locks is kept
    // so, whatever its class.
    bool IsInUse() const { return mpObject && mLockCount > 0; }
    // Reloads at once; true whatever the load gave. False, with a report, while
    // the object is in use: it stays as it is.
    bool Revert(const String& fileName);
    // Destroys the object; the next dereference loads it again. False, with a
    // report, while the object is in use: it stays loaded. An object only in memory
    // (eMemoryOnly) stays loaded too, without a report: true.
    bool Unload();
    // Writes the object to its file; false when there is nothing to write, the
    // name cannot be completed or the stream fails.
    bool Save();
    // Returns the new count, 0 when the record was freed (do not touch it then).
    int32_t ModifyRefCount(int32_t delta);
    int32_t ModifyLockCount(int32_t delta);
    void ClearName();
    // Notes that a script named this resource `given`, with another resource's
    // extension ("watch.dlg" where a scene is taken): a load that then finds no file
    // says both. Kept until the next load is tried; a loaded record notes nothing.
    void NoteGivenName(const String& given);

    bool HasFlags(uint32_t bits) const { return (Bits() & bits) != 0; }
    void SetFlags(uint32_t bits) { mFlags.mFlags = int(Bits() | bits); }
    void ClearFlags(uint32_t bits) { mFlags.mFlags = int(Bits() & ~bits); }
    uint32_t Bits() const { return uint32_t(mFlags.mFlags); }
    uint32_t GetState() const { return Bits() & eStateMask; }

    // The innermost record whose object is being read right now, and the file it
    // is read from; null outside any load. Its handles resolve to nothing until the
    // read ends, so readers that must know their own record ask here.
    static HandleObjectInfo* GetLoading(String* fileName = nullptr);
    // The resource whose load named the one loading now: the load around it, else the
    // file of a NamedByScope living now; empty when neither is known.
    static String GetLoadingNamedBy();
    // Whether the record's load is under way: its loading call, then its read.
    static bool IsInItsLoad(const HandleObjectInfo* record);

    // Takes the record off the purge list; the object cache uses it for a
    // candidate that it cannot purge by name, so its purge loops always end.
    void LeavePurgeList();

    // The record's own operations.
    static MetaOperationFn ScriptLockOp;
    static MetaOperationFn ScriptUnlockOp;
    static MetaOperationFn ToStringOp;
    static MetaOperationFn GetObjectNameOp;
    static MetaClassDescription* RegisterMetaMembers();

    String mObjectName;
    void* mpObject = nullptr;
    MetaClassDescription* mpClassDescription = nullptr;
    Flags mFlags;
    int32_t mScriptLockCount = 0;
    int32_t mLastUseFrame = 0;
    int32_t mHandleCount = 0;
    int32_t mLockCount = 0;
    int32_t mSerialNumber = 0;
    // With eFailedFileKept: FileSysBase::FileVersion of the name when its load failed,
    // and the FileChangeCount under which it was last found so.
    uint64_t mFailedFile = 0;
    mutable uint64_t mFailedFileAsked = 0;
    // See NoteGivenName.
    String mGivenName;

private:
    ~HandleObjectInfo() = default;  // only ModifyRefCount frees a record
    void DestroyObject();
    // True when the object is free to go; else reports the refused `what`.
    bool CheckNotInUse(const char* what) const;
};

template <> struct MetaTypeName<HandleObjectInfo> : MetaNamed<"class HandleObjectInfo"> {};
template <> struct MetaLifecycleOf<HandleObjectInfo> : MetaLifecycleIs<MetaLifecycle::Inert> {};

// Records whose only reference is the cache's, oldest at the head.
extern LinkedList<HandleObjectInfo> gPurgeList;
extern int32_t gNextObjectInfoSerial;
