#include "resource/HandleBase.h"

#include "core/Console.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"
#include "resource/ObjCache.h"

namespace {
// A name that binds nothing (`text` says why). The file being read (or the one that
// named the resource) is the data's mistake, said on "GameData"; otherwise the name is
// the asking script's, said at its place on "ScriptError"; with neither, the data's.
void ReportNameBindingNothing(String text) {
    text.append("; nothing is bound to it");
    String file;
    if (!HandleObjectInfo::GetLoading(&file)) file = NamedByScope::Current();
    if (!file.empty()) return ConsoleReport(0, "GameData", text.append(" (named by \"").append(file).append("\")"));
    const String place = AskingScriptPlace();
    if (!place.empty()) return ConsoleReport(0, "ScriptError", String(place).append(": ").append(text));
    ConsoleReport(0, "GameData", text);
}
}  // namespace

// A name the cache holds as a resource of another class than the one asked for.
void ReportNameOfAnotherKind(const String& name, const MetaClassDescription* held, const String& taken) {
    String text = String("\"").append(name).append("\" is ");
    if (held)
        text.append("a resource of the class \"").append(held->mpTypeName).append("\", not ").append(taken);
    else
        text.append("not the name of ").append(taken).append(name.GetExtension().empty()
                                                                 ? " (it has no extension, which says which of them it is)"
                                                                 : " (its extension is none of theirs)");
    ReportNameBindingNothing(text);
}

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
    // A load runs the game's loading call, which may rebind this very handle (a key's value
    // handed to the key's callback) and so drop the record's last reference. The record is
    // held through its load, and the handle answers for what it holds after it: the new
    // binding, loaded once; rebound again by that load too, nothing this time.
    for (int tries = 0; tries < 2; ++tries) {
        HandleObjectInfo* record = mpHandleObjectInfo;
        if (!record) return nullptr;
        record->Touch();
        if (record->mpObject) return record->mpObject;
        if (!record->HasFlags(HandleObjectInfo::eLoadPending | HandleObjectInfo::eUnloaded) && !record->FileChanged())
            return nullptr;
        HandleBase held(record);
        record->EnsureLoaded(String());
        if (mpHandleObjectInfo == record) return record->mpObject;
    }
    return nullptr;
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
    if (!gpObjCache) return;
    // A name that can name no resource file (a control byte, "..") binds nothing, on
    // every path a name takes to a handle, by the rule the script readers use.
    const std::string refusal = FileSysBase::ResourceNameRefusal(std::string_view(kept.c_str(), kept.size()));
    if (!refusal.empty()) {
        ReportNameBindingNothing(String("\"").append(kept).append("\" ").append(String(refusal.c_str())));
        SetObjectInfo(gEmptyHandle.mpHandleObjectInfo);
        return;
    }
    HandleObjectInfo* record = gpObjCache->GetOrCreate(kept, classDescription).mpHandleObjectInfo;
    // The cache finds a name whatever class it holds it as: one object read as
    // another would be, so a name of another class binds nothing here, on every
    // path a name takes to a handle.
    const MetaClassDescription* held = record ? record->mpClassDescription : nullptr;
    // Not cached yet, the name is of the class its extension names (the cache
    // makes no entry of another).
    if (!held && !kept.empty()) held = MetaClassDescription::FindByExtension(kept.GetExtension().c_str());
    if (classDescription && held && held != classDescription) {
        ReportNameOfAnotherKind(kept, held, String("\"").append(classDescription->mpTypeName).append("\""));
        record = gEmptyHandle.mpHandleObjectInfo;
    }
    SetObjectInfo(record);
}

void HandleBase::InitEmptyObjectInfo() {
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Create(String(), nullptr, nullptr);
    gEmptyHandle.SetObjectInfo(record.Get());
    if (record) record->SetFlags(HandleObjectInfo::eLoadFailed);
}

void HandleBase::ReleaseEmptyObjectInfo() { gEmptyHandle.Release(); }
