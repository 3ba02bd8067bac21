#include "resource/HandleObjectInfo.h"

#include <algorithm>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/FrameClock.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/DebugOutput.h"
#include "platform/FileChangeCount.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"
#include "resource/HandleBase.h"
#include "resource/ObjCache.h"
#include "resource/ReleaseHook.h"
#include "resource/ReloadWhenFree.h"

LinkedList<HandleObjectInfo> gPurgeList;
int32_t gNextObjectInfoSerial = 0;

namespace {
// The frame loop's frame number stamps a record's last use.
int32_t CurrentFrameNumber() { return gFrameNumber; }

// Loads nest (a resource's file names others, read as it is read): one frame per load
// in progress, innermost first.
struct LoadFrame {
    HandleObjectInfo* record;
    const String* file;
    LoadFrame* outer;
};
LoadFrame* sLoading = nullptr;
// The records whose EnsureLoaded runs now, from its loading call to its read's end.
std::vector<const HandleObjectInfo*> sInTheirLoad;

// Never destroyed: records may let go of objects as the process ends.
std::map<MetaClassDescription*, ReleaseHook>& ReleaseHooks() {
    static auto* hooks = new std::map<MetaClassDescription*, ReleaseHook>;
    return *hooks;
}
}  // namespace

void SetReleaseHook(MetaClassDescription* classDescription, ReleaseHook hook) {
    if (hook)
        ReleaseHooks()[classDescription] = hook;
    else
        ReleaseHooks().erase(classDescription);
}

void TellRelease(HandleObjectInfo& record, void* object) {
    if (!object || !record.HasFlags(HandleObjectInfo::eRegistered) || ReleaseHooks().empty()) return;
    auto hook = ReleaseHooks().find(record.mpClassDescription);
    if (hook != ReleaseHooks().end()) hook->second(record, object);
}

Ptr<HandleObjectInfo> HandleObjectInfo::Create(String name, MetaClassDescription* classDescription, void* object) {
    return Ptr<HandleObjectInfo>(new (std::nothrow) HandleObjectInfo(std::move(name), classDescription, object));
}

HandleObjectInfo::HandleObjectInfo(String name, MetaClassDescription* classDescription, void* object)
    : mObjectName(std::move(name)),
      mpObject(object),
      mpClassDescription(classDescription),
      mLastUseFrame(CurrentFrameNumber()),
      mSerialNumber(gNextObjectInfoSerial++) {}

void HandleObjectInfo::Touch() { mLastUseFrame = CurrentFrameNumber(); }

void HandleObjectInfo::SetObject(void* object) {
    if (object == mpObject) return;
    // Told first: the unlock may free what the old object lives in.
    TellRelease(*this, mpObject);
    // The holders' lock moves with the object: the one let go of is unlocked as
    // the new one is locked.
    if (mpObject && mLockCount > 0 && HasFlags(eRegistered))
        PerformMetaOperation(mpObject, mpClassDescription, nullptr, eMetaOpResourceUnlock, nullptr, nullptr);
    if (object && HasFlags(eRegistered)) {
        PerformMetaOperation(object, mpClassDescription, nullptr, eMetaOpAddToCache, MetaOp_AddToCacheDefault,
                             this);
        if (mLockCount > 0)
            PerformMetaOperation(object, mpClassDescription, nullptr, eMetaOpResourceLock, nullptr, nullptr);
    }
    mpObject = object;
}

void HandleObjectInfo::DestroyObject() {
    // Null first: the destructor may drop handles that lead back here.
    void* old = mpObject;
    mpObject = nullptr;
    TellRelease(*this, old);
    if (old && mpClassDescription) mpClassDescription->Delete(old);
}

HandleObjectInfo* HandleObjectInfo::GetLoading(String* fileName) {
    if (!sLoading) return nullptr;
    if (fileName) *fileName = *sLoading->file;
    return sLoading->record;
}

bool HandleObjectInfo::IsInItsLoad(const HandleObjectInfo* record) {
    return std::find(sInTheirLoad.begin(), sInTheirLoad.end(), record) != sInTheirLoad.end();
}

String HandleObjectInfo::GetLoadingNamedBy() {
    if (sLoading && sLoading->outer) return sLoading->outer->record->mObjectName;
    return NamedByScope::Current();
}

bool HandleObjectInfo::FileChanged() const {
    if (!HasFlags(eLoadFailed) || !HasFlags(eFailedFileKept)) return false;
    // Asked at every use of the handle: the folders are looked through and the file
    // looked at only once something may have changed since the last time.
    const uint64_t changes = FileChangeCount();
    if (changes == mFailedFileAsked) return false;
    FileSysBase* files = FileSysBase::Get();
    if (!files) return false;
    // Changed, it stays "changed" until it is read again.
    if (files->FileVersion(mObjectName) != mFailedFile) return true;
    mFailedFileAsked = changes;
    return false;
}

bool HandleObjectInfo::EnsureLoaded(const String& fileName) {
    if (HasFlags(eLoaded)) return true;
    if (HasFlags(eLoadFailed) && !FileChanged()) return false;
    ClearFlags(eFailedFileKept);
    // A record without a class (the shared empty one) cannot be read.
    if (!mpClassDescription) {
        SetFlags(eLoadFailed);
        return false;
    }
    // The loading call is a game's script: it may drop every handle to this record (rebind
    // the one being dereferenced, purge the name); the record stays for its own load, and
    // is freed at its end when nothing holds it then.
    HandleBase self(this);
    // The load holds the record: a purge of its name asked meanwhile (by its loading
    // call, or by one its read's dependants run) is carried out as the load ends, as
    // the purge of anything held is once its holders let go.
    sInTheirLoad.push_back(this);
    struct InItsLoad {
        HandleObjectInfo* record;
        ~InItsLoad() {
            sInTheirLoad.pop_back();
            if (!record->HasFlags(kPurgeAfterLoad) || IsInItsLoad(record)) return;
            record->ClearFlags(kPurgeAfterLoad);
            if (gpObjCache) gpObjCache->PurgeAfterLoad(*record);
        }
    } inItsLoad{this};
    ObjCache::RunLoadingCallAtLoad(mObjectName);
    // The loading call is a game's script: it may have loaded this very resource, and
    // what it started on it (a play) holds the object, which a second load would free.
    if (HasFlags(eLoaded)) return true;
    // A reload keeps the object until its read: what the loading call started on it (a
    // play) holds it now, and a reload of what is in use is refused, as a Revert is.
    if (!CheckNotInUse("Reload")) {
        ClearFlags(eStateMask);
        SetFlags(eLoaded);
        return true;
    }
    ClearFlags(eStateMask);
    DestroyObject();
    const int32_t handlesBefore = mHandleCount;

    // Said with this load only: a later one was asked for by another name.
    const String given = fileName.empty() ? mGivenName : String();
    mGivenName.clear();
    MetaLoadRequest request;
    request.mName = fileName.empty() ? mObjectName : fileName;
    LoadFrame frame{this, &request.mName, sLoading};
    sLoading = &frame;
    PerformMetaOperation(nullptr, mpClassDescription, nullptr, eMetaOpLoad, &MetaOp_LoadDefault, &request);
    sLoading = frame.outer;
    // A load that claims success without an object has still given nothing.
    if (request.mbLoaded && request.mpObject) {
        SetFlags(eLoaded);
        SetObject(request.mpObject);
        if (!fileName.empty()) {
            // Read from another file, the object still carries its resource name.
            String name = mObjectName;
            PerformMetaOperation(mpObject, mpClassDescription, nullptr, eMetaOpSetObjectName,
                                 MetaOp_SetObjectNameDefault, &name);
        }
    } else {
        SetFlags(eLoadFailed);
        // The one place every resource's load ends: a game maker learns here which
        // file is missing and which script line asked for it. A class with a load of
        // its own (a language line) reads no file of its name.
        if (!mpClassDescription->mOperations[eMetaOpLoad]) {
            FileSysBase* files = FileSysBase::Get();
            const uint64_t changes = FileChangeCount();
            const uint64_t version = files ? files->FileVersion(request.mName) : 0;
            const bool exists = version != 0;
            // Which file failed, so that a file put right (or gone, so that another
            // answers the name) is read again, and one left as it is is not.
            if (fileName.empty()) {
                mFailedFile = version;
                mFailedFileAsked = changes;
                SetFlags(eFailedFileKept);
            }
            String role = frame.outer ? NamedByRole(frame.outer->record->mObjectName) : NamedByScope::Role();
            if (!given.empty())
                role = String("given as \"").append(given).append("\"").append(role.empty() ? "" : "; ").append(role);
            ReportUnloadableFileRole(request.mName, exists, role);
        }
    }
    if (mHandleCount > handlesBefore) {
        // The load bound handles to this very record: a resource that names itself.
        const String text = "Object \"" + mObjectName + "\" created circular reference.\n";
        DebugOutput(text.c_str());
    }
    ConsoleReport(HasFlags(eLoadFailed) ? 1 : 5, "Cache", mObjectName);
    return !HasFlags(eLoadFailed);
}

void HandleObjectInfo::NoteGivenName(const String& given) {
    if (!HasFlags(eLoaded)) mGivenName = given;
}

void HandleObjectInfo::RequestReload() {
    if (!mpClassDescription) return;
    ClearFlags(eStateMask);
    SetFlags(eLoadPending);
}

bool HandleObjectInfo::CheckNotInUse(const char* what) const {
    if (!IsInUse()) return true;
    ConsoleReportf(0, "Cache", "%s of \"%s\" refused: it is in use", what, mObjectName.c_str());
    return false;
}

bool HandleObjectInfo::Revert(const String& fileName) {
    if (!CheckNotInUse("Revert")) return false;
    RequestReload();
    EnsureLoaded(fileName);
    return true;
}

bool HandleObjectInfo::Unload() {
    if (!mpObject || HasFlags(eLoadFailed | eLoadPending)) return true;
    // Unloading frees what can be read again; this would be gone for good.
    if (HasFlags(eMemoryOnly)) return true;
    if (!CheckNotInUse("Unload")) return false;
    ClearFlags(eLoaded);
    SetFlags(eUnloaded | eLoadPending);
    Touch();
    String name = mObjectName;  // the object's destructor may free this record
    DestroyObject();
    ConsoleReport(5, "Cache", name);
    return true;
}

void ReloadWhenFree(HandleObjectInfo& record) {
    if (!record.IsInUse()) {
        record.Unload();
        return;
    }
    // It stays in the cache, so that no handle ever reads a copy of its own.
    record.SetFlags(kReloadWhenFree);
}

void UnloadWhenFree(HandleObjectInfo& record) {
    if (!record.IsInUse()) {
        record.Unload();
        return;
    }
    record.SetFlags(kUnloadWhenFree);
}

bool HandleObjectInfo::Save() {
    HandleBase self(this);  // the load may run a game's script that drops the last handle
    if (!HasFlags(eLoaded)) EnsureLoaded(String());
    // A resource that did not load has nothing to write; writing would replace
    // its file with an empty object.
    if (!mpObject) return false;
    String name = mObjectName;
    FileSysBase* fileSys = FileSysBase::Get();
    if (!fileSys || !fileSys->CompleteName(name)) {
        // A resource made in memory has no file to write over: said where a maker or a
        // headless run sees it, as every other file that cannot be written is.
        ConsoleReport(0, "GameData", String("Could not write \"") + mObjectName +
                                         "\": no file of that name is in the game's folders to be written over "
                                         "(a new resource is made with Create, or as a file first)");
        return false;
    }
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Write, 0, 1)) return false;
    Touch();
    PerformMetaOperation(mpObject, mpClassDescription, nullptr, eMetaOpSerialize, &MetaOp_SerializeDefault, &stream);
    if (!stream.Close()) return false;
    ConsoleReport(0, "FileSystem", mObjectName);
    return true;
}

void HandleObjectInfo::LeavePurgeList() {
    if (!HasFlags(eOnPurgeList)) return;
    gPurgeList.Remove(this);
    ClearFlags(eOnPurgeList);
}

int32_t HandleObjectInfo::ModifyRefCount(int32_t delta) {
    mHandleCount += delta;
    bool eligible = mHandleCount == 1 && (!mpObject || (HasFlags(eRegistered) && !HasFlags(eNotPurgeable | eMemoryOnly) &&
                                                        mLockCount == 0));
    if (eligible && !HasFlags(eOnPurgeList)) {
        gPurgeList.AddTail(this);
        SetFlags(eOnPurgeList);
    } else if (!eligible) {
        LeavePurgeList();
    }
    if (mHandleCount == 0) {
        // Still marked registered with an object: it was purged from the cache
        // and loaded again through a handle that outlived the purge. Nobody else
        // can own that object; freeing the record without it would lose it.
        if (mpObject && HasFlags(eRegistered)) DestroyObject();
        ClearName();
        delete this;
        return 0;
    }
    return mHandleCount;
}

int32_t HandleObjectInfo::ModifyLockCount(int32_t delta) {
    int32_t before = mLockCount;
    mLockCount += delta;
    mLastUseFrame = CurrentFrameNumber();
    if (!mpObject) return mLockCount;
    if (before == 0 && mLockCount >= 1)
        PerformMetaOperation(mpObject, mpClassDescription, nullptr, eMetaOpResourceLock, nullptr, nullptr);
    else if (before > 0 && mLockCount == 0) {
        PerformMetaOperation(mpObject, mpClassDescription, nullptr, eMetaOpResourceUnlock, nullptr, nullptr);
        if (HasFlags(kReloadWhenFree | kUnloadWhenFree)) {
            // The unlocking holder keeps a handle, so the record outlives the unload.
            ClearFlags(kReloadWhenFree | kUnloadWhenFree);
            Unload();
        }
    }
    return mLockCount;
}

void HandleObjectInfo::ClearName() { String().swap(mObjectName); }

MetaOpResult HandleObjectInfo::ScriptLockOp(void* object, MetaClassDescription*, MetaMemberDescription*, void*) {
    auto* record = static_cast<HandleObjectInfo*>(object);
    record->ModifyRefCount(+1);
    ++record->mScriptLockCount;
    return eMetaOpSuccess;
}

MetaOpResult HandleObjectInfo::ScriptUnlockOp(void* object, MetaClassDescription*, MetaMemberDescription*, void*) {
    auto* record = static_cast<HandleObjectInfo*>(object);
    --record->mScriptLockCount;
    record->ModifyRefCount(-1);
    return eMetaOpSuccess;
}

MetaOpResult HandleObjectInfo::ToStringOp(void* object, MetaClassDescription*, MetaMemberDescription*,
                                          void* userData) {
    *static_cast<String*>(userData) = static_cast<HandleObjectInfo*>(object)->mObjectName;
    return eMetaOpSuccess;
}

MetaOpResult HandleObjectInfo::GetObjectNameOp(void* object, MetaClassDescription*, MetaMemberDescription*,
                                               void* userData) {
    *static_cast<String*>(userData) = "Cached Object: " + static_cast<HandleObjectInfo*>(object)->mObjectName;
    return eMetaOpSuccess;
}

MetaClassDescription* HandleObjectInfo::RegisterMetaMembers() {
    MetaRegistrar<HandleObjectInfo> r;
    r.Operation<eMetaOpScriptLock>("\"MetaOp_ScriptLockID\"", &HandleObjectInfo::ScriptLockOp);
    r.Operation<eMetaOpScriptUnlock>("\"MetaOp_ScriptUnlockID\"", &HandleObjectInfo::ScriptUnlockOp);
    r.Operation<eMetaOpToString>("\"MetaOp_ToStringID\"", &HandleObjectInfo::ToStringOp);
    r.Operation<eMetaOpGetObjectName>("\"MetaOp_GetObjectNameID\"", &HandleObjectInfo::GetObjectNameOp);
    r.Member<&HandleObjectInfo::mObjectName>("mObjectName");
    r.Member<&HandleObjectInfo::mFlags>("mFlags");
    r.Member<&HandleObjectInfo::mHandleCount, int>("mHandleCount");
    r.Member<&HandleObjectInfo::mLockCount, int>("mLockCount");
    return r.Done();
}
