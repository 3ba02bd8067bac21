// The "LuaResource" script functions: scripts load, create, unload, revert,
// save, delete and purge resources through the object cache, write the user
// preferences and manifests, and read two special folders. A resource argument
// is a file name (whose extension chooses the class) or the table Load gave.
#include "core/Console.h"
#include "core/Seams.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "resource/HandleMeta.h"
#include "resource/ObjCache.h"
#include "resource/ReloadWhenFree.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"

SCRIPT_FUNCTION_FILE(ResourceScriptFunctions)

namespace {

// The record a resource argument names: a name's cache entry (made unloaded
// when its extension has a class, else the shared empty record) or the record
// a resource value is bound to. A null handle for anything else (nil, a
// boolean, a table bound to nothing) and for a name the conversion refused (a
// control byte, ".."): the conversion reported it, and nothing more is said.
HandleBase ResourceArgument(lua_State* L, ScriptFrame& frame, int index) {
    HandleBase handle = ScriptManager::ToHandleBase(L, index);
    const bool said = !lua_isstring(L, index) || frame.HasReported();
    if (handle.mpHandleObjectInfo == gEmptyHandle.mpHandleObjectInfo && said) return HandleBase();
    return handle;
}

// The class a file name's extension names; null when none does.
MetaClassDescription* ClassOfName(const String& name) {
    return MetaClassDescription::FindByExtension(name.GetExtension().c_str());
}

String SpecialFolderPath(int index) {
    FileSysBase* fileSys = FileSysBase::Get();
    return fileSys ? fileSys->GetSpecialDirectoryPath(index) : String();
}

// Writes a default instance of `cls` named `fileName` to `path`; true only when
// the finished file is in place.
bool WriteNewResource(MetaClassDescription* cls, const String& path, String fileName) {
    void* object = cls->New();
    if (!object) return false;
    bool written = false;
    {
        MetaStream stream;
        if (stream.Open(path, MetaStream::eMode_Write, 0, 1)) {
            PerformMetaOperation(object, cls, nullptr, eMetaOpSetObjectName, MetaOp_SetObjectNameDefault, &fileName);
            PerformMetaOperation(object, cls, nullptr, eMetaOpSerialize, MetaOp_SerializeDefault, &stream);
            // The file exists only once Close has put it in place.
            written = stream.Close();
            if (written) ConsoleReport(0, nullptr, stream.GetPathName());
        }
    }
    cls->Delete(object);
    return written;
}

// The script's side of a refused unload, revert or delete: where it was asked.
void ReportInUse(ScriptFrame& frame, const HandleObjectInfo& record) {
    const String reason = "\"" + record.mObjectName + "\" is in use";
    frame.Report(reason);
}

// Deletes the file of `name` through the location holding it; false only when
// a file was found and is still there afterwards.
bool DeleteResourceFile(const String& name) {
    FileSysBase* fileSys = FileSysBase::Get();
    FileSys_Directory* owner = fileSys && !name.empty() ? fileSys->FindOwner(name) : nullptr;
    if (!owner) return true;
    // The file system's delete leaves an archive's member and a file reached
    // through a link out of the game's folders as they are, and says so.
    fileSys->Delete(name);
    return owner->FindOwner(name) != owner;
}

// A resource's name reaches the file system when it is saved or deleted: one that
// can name no file is refused, with the script's report. The shared empty record,
// which a name of no class gives, names no file and passes.
bool NameAccepted(ScriptFrame& frame, const HandleObjectInfo& record) {
    return record.mObjectName.empty() || frame.AcceptFileName(record.mObjectName);
}

}  // namespace

SCRIPT_FUNCTION(LuaResource, 1, ResourceGetGameDataHome, "string ResourceGetGameDataHome()", "") {
    if (!frame.Accept(0)) return 0;
    ScriptManager::PushText(L, SpecialFolderPath(FileSysBase::kGameDataHome));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaResource, 2, ResourceGetToolDataHome, "string ResourceGetToolDataHome()", "") {
    if (!frame.Accept(0)) return 0;
    ScriptManager::PushText(L, SpecialFolderPath(FileSysBase::kToolDataHome));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaResource, 3, Create, "bool Create(resName)",
                "Create a brand new resource.  Requires a complete path.") {
    if (!frame.Accept(1)) return 0;
    String path = ScriptManager::ToText(L, 1);
    const String given = path;
    lua_settop(L, 0);
    path.ToBackslashes();
    const String fileName = path.GetFileName();
    bool created = false;
    FileSysBase* fileSys = FileSysBase::Get();
    if (!frame.AcceptFileName(path)) {
        // Reported; nothing is made.
    } else if (fileSys && fileSys->Exists(fileName)) {
        frame.WarnFileKept(path, "false");
    } else if (MetaClassDescription* cls = ClassOfName(fileName)) {
        // The file goes into the folder the path names, which must be one of the game's:
        // anywhere else nothing would find it again.
        if (!fileSys || !fileSys->FindDirectory(path.GetPath()))
            frame.Report(ScriptFrame::Quoted(given) + " is in no folder of the game; a complete path in one is taken "
                                                     "(ResourceGetGameDataHome() .. \"" + fileName.c_str() +
                         "\"); nothing is made");
        else if (!(created = WriteNewResource(cls, path, fileName)))
            frame.Report(ScriptFrame::Quoted(given) + " could not be written; nothing is made");
    } else {
        frame.Report(ScriptFrame::Quoted(given) + ": no kind of resource has the extension \"" +
                     fileName.GetExtension().c_str() + "\"; nothing is made");
    }
    lua_pushboolean(L, created);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaResource, 4, Load, "resource Load(resName)",
                "Load a resource.\nresName can be the name of a resource or a handle to an already loaded resource") {
    if (!frame.Accept(1)) return 0;
    if (lua_istable(L, 1)) {
        // A resource value comes back as itself; any other table stays as the result.
        if (ScriptObject* object = ScriptManager::ToScriptObject(L, 1)) {
            lua_settop(L, 0);
            object->Push(L, false);
        }
        return frame.Results(1);
    }
    if (!lua_isstring(L, 1)) {
        // Nil, a boolean, a function: the reader says it.
        ScriptManager::ToHandleBase(L, 1);
        lua_settop(L, 0);
        lua_pushnil(L);
        return frame.Results(1);
    }
    // The name's cache record, as every function taking a resource reads it.
    HandleBase handle = ScriptManager::ToHandleBase(L, 1);
    lua_settop(L, 0);
    bool pushed = false;
    if (handle.GetHandleObjectPointer()) {
        HandleMetaOps::LoadDependantResources(handle);
        pushed = ScriptManager::PushHandle(L, handle) != 0;
    }
    if (!pushed) lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaResource, 5, UnloadAll, "nil UnloadAll()", "") {
    if (!frame.Accept(0)) return 0;
    if (gpObjCache) gpObjCache->UnloadAll();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 6, Unload, "nil Unload(resName)",
                "Unload a resource.\nresName can be the name of a resource or a handle to an already loaded resource") {
    if (!frame.Accept(1)) return 0;
    HandleBase handle = ResourceArgument(L, frame, 1);
    lua_settop(L, 0);
    // A resource in use (a play, a binding, an agent showing it) goes as its last
    // user lets go of it, unless it is used again before: until then they read the
    // object they hold.
    if (HandleObjectInfo* record = handle.mpHandleObjectInfo) UnloadWhenFree(*record);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 7, ResourceSetNonPurgable, "nil ResourceSetNonPurgable(resName,_bOnOff)", "") {
    if (!frame.Accept(2)) return 0;
    HandleBase handle = ResourceArgument(L, frame, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (HandleObjectInfo* record = handle.mpHandleObjectInfo) {
        if (on)
            record->SetFlags(HandleObjectInfo::eNotPurgeable);
        else
            record->ClearFlags(HandleObjectInfo::eNotPurgeable);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 8, Revert, "nil Revert(resName)", "Revert the object to relect what is loaded on disk") {
    // Any count: the trace line is all that comes first.
    frame.AcceptAny(2, "the resource");
    HandleBase handle = ResourceArgument(L, frame, 1);
    const String fileName = frame.Count() == 2 ? ScriptManager::ToText(L, 2) : String();
    lua_settop(L, 0);
    HandleObjectInfo* record = handle.mpHandleObjectInfo;
    if (record && record->mpClassDescription && !record->Revert(fileName)) ReportInUse(frame, *record);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 9, Save, "bool Save(resName)", "Save the resource.") {
    if (!frame.Accept(1)) return 0;
    HandleBase handle = ResourceArgument(L, frame, 1);
    lua_settop(L, 0);
    bool saved = false;
    HandleObjectInfo* record = handle.mpHandleObjectInfo;
    if (record && NameAccepted(frame, *record)) {
        if (record->mObjectName.IsEqualNoCase(String("prefs.prop"))) {
            Seams::SavePrefs();
            saved = true;
        } else if (!(saved = record->Save())) {
            // The script asked for a file it does not get: a mistake a run ends on, as a
            // save game that cannot be written is. The writer said why on "GameData".
            frame.Report(ScriptFrame::Quoted(record->mObjectName) +
                         (record->mpObject ? " could not be written (why: on \"GameData\" above)"
                                           : " did not load: there is nothing to write") +
                         "; false is returned");
        }
    }
    lua_pushboolean(L, saved);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaResource, 10, SavePrefs, "nil SavePrefs()", "") {
    if (!frame.Accept(0)) return 0;
    Seams::SavePrefs();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 11, ResourceSetLoadingCall, "nil ResourceSetLoadingCall(luaString)", "") {
    if (!frame.Accept(1)) return 0;
    // A function, its name ("Ferry", as every callback setter takes it) or a script text
    // ("Ferry()", "n = n + 1"); nil or "" switches the loading call off.
    String text;
    const bool taken = ScriptManager::ToCallbackName(L, 1, ScriptManager::kLoadingCallKind, text);
    lua_settop(L, 0);
    if (!taken) return frame.Results(0);
    // A text that calls a function by its name is checked as that name when it is due.
    ScriptManager::NoteCallbackName(ScriptManager::kLoadingCallKind, ScriptManager::CalledFunctionName(text));
    ObjCache::SetLoadingCall(text);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 12, ResourceDelete, "bool ResourceDelete(resName)", "Delete an existing resource.") {
    if (!frame.Accept(1)) return 0;
    HandleBase handle = ResourceArgument(L, frame, 1);
    lua_settop(L, 0);
    bool deleted = false;
    HandleObjectInfo* record = handle.mpHandleObjectInfo;
    // A resource in use is neither unloaded nor deleted: its holders keep it.
    // Unload refuses it, with the cache's report.
    if (record && !NameAccepted(frame, *record)) {
        // Reported; nothing is deleted.
    } else if (record && record->IsInUse() && !record->Unload()) {
        ReportInUse(frame, *record);
    } else if (record && (deleted = DeleteResourceFile(record->mObjectName))) {
        // The file went first: a file that stays (one in an archive) leaves the
        // loaded object as it was.
        const String name = record->mObjectName;
        // A set made in memory under the name was never the file's: it stays, and
        // the values naming it still do.
        if (!record->HasFlags(HandleObjectInfo::eMemoryOnly)) {
            record->Unload();
            // A value a script still holds no longer names the resource. Bound to
            // nothing it leaves the registry, so it goes to Lua's collector, which
            // frees it with the last reference to its table.
            if (ScriptObject* object = ScriptManager::FindScriptObject(record)) {
                object->SetObject(nullptr, nullptr);
                ScriptManager::ReleaseToCollector(object);
            }
            if (gpObjCache) gpObjCache->Purge(name);
        }
    }
    lua_pushboolean(L, deleted);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaResource, 13, ResourceGetName, "String ResourceGetName(res)", "Get the name of this resource.") {
    if (!frame.Accept(1)) return 0;
    ScriptObject* object = ScriptManager::ToScriptObject(L, 1);
    lua_settop(L, 0);
    String name;
    if (object && object->mpObject && object->mpDescription == GetMetaClassDescription<HandleObjectInfo>())
        name = static_cast<HandleObjectInfo*>(object->mpObject)->mObjectName;
    ScriptManager::PushText(L, name);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaResource, 14, ResourceSaveManifest, "nil ResourceSaveManifest(name)", "") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    if (gpObjCache && frame.AcceptFileName(name)) gpObjCache->SaveManifest(name);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 15, ResourceLoadManifest, "nil ResourceLoadManifest(name)", "") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    if (gpObjCache && frame.AcceptFileName(name)) gpObjCache->LoadManifest(name);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 16, ResourcePurge, "nil ResourcePurge(res_name)", "") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    if (gpObjCache) gpObjCache->PurgeCascade(name, true);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 17, ResourcePurgeUnreferencedObjects, "nil ResourcePurgeUnreferencedObjects()", "") {
    if (!frame.Accept(0)) return 0;
    if (gpObjCache) gpObjCache->PurgeUnreferenced();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaResource, 18, ResourcePurgeToCeiling, "nil ResourcePurgeToCeiling(mb)", "") {
    if (!frame.Accept(1)) return 0;
    const float megabytes = ScriptManager::ToNumber(L, 1);
    lua_settop(L, 0);
    if (gpObjCache) gpObjCache->PurgeToCeiling(megabytes);
    return frame.Results(0);
}
