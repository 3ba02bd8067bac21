// The "LuaLanguage" functions: scripts choose the current language, make
// databases, add lines and read them by id or by sound file. The four
// "LanguageSQL" ones belong to the external text database, which is not
// linked: they only check their arguments.
#include "anim/Animation.h"
#include "core/Seams.h"
#include "language/LanguageDatabase.h"
#include "language/TextMarkup.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"

SCRIPT_FUNCTION_FILE(LanguageScriptFunctions)

namespace {

LanguageDatabase* Loaded(const Handle<LanguageDatabase>& database) {
    return static_cast<LanguageDatabase*>(database.GetHandleObjectPointer());
}

// Argument `index`'s database, held by `held` while the function reads it: its load runs
// the game's loading call, which may purge it from the cache, and the caller's handle is
// then the one holder of what it loaded.
LanguageDatabase* DatabaseAt(lua_State* L, int index, Handle<LanguageDatabase>& held) {
    held = ScriptManager::ToHandle<LanguageDatabase>(L, index);
    return Loaded(held);
}

// The record of argument 1's database (held by `held`) under the id of argument 2
// (truncated toward zero); null when either is missing.
LanguageResource* RecordAt(lua_State* L, Handle<LanguageDatabase>& held) {
    LanguageDatabase* database = DatabaseAt(L, 1, held);
    const int id = ScriptManager::ToInteger(L, 2);
    return database ? database->GetResource(id).Get() : nullptr;
}

// The record of argument 1's database (held by `held`) whose sound is argument 2.
LanguageResource* RecordOfFileAt(lua_State* L, Handle<LanguageDatabase>& held) {
    LanguageDatabase* database = DatabaseAt(L, 1, held);
    const String fileName = ScriptManager::ToText(L, 2);
    return database ? database->FindResourceByFile(fileName).Get() : nullptr;
}

// A script names a new database by its file name only: a folder part, "..",
// or an absolute path would let it write anywhere the process may.
String DatabaseFileName(String name) {
    const size_t separator = name.find_last_of("\\/");
    if (separator != String::npos) name = name.substr(separator + 1);
    // No name stays none, for the name check (or the reader, of a table) to say it.
    if (!name.empty()) name.SetExtension(GetMetaClassDescription<LanguageDatabase>()->mpExtension);
    return name;
}

// Where new databases go: the mounted ".\Language\" when there is one, else
// the game data home.
String NewDatabaseFolder(FileSysBase& files) {
    if (files.SetCurrentDirectoryByPath(String(".\\Language\\"))) return files.GetCurrentDirectoryPath();
    return files.GetSpecialDirectoryPath(FileSysBase::kGameDataHome);
}

}  // namespace

SCRIPT_FUNCTION(LuaLanguage, 1, LanguageSetDatabase, "nil LanguageSetDatabase(languageDatabase)", "") {
    if (!frame.Accept(1)) return 0;
    if (lua_type(L, 1) == LUA_TSTRING) {
        const String given = ScriptManager::ToText(L, 1);
        std::string refusal;
        if (given.empty()) {
            // Names no database, and so no language.
            refusal = "\"\" is empty; a language database is named by its file name (\"english.langdb\")";
        } else if (given.find_last_of("\\/") != String::npos) {
            // The language is the database's name: a folder in it would become part of the
            // language, and its voices would be looked for below Localized/ in that folder.
            refusal = ScriptFrame::Quoted(given) + " names a folder; a language database is named by its file name "
                      "alone (" + ScriptFrame::Quoted(DatabaseFileName(given)) + ")";
        }
        if (!refusal.empty()) {
            frame.Report(refusal + "; the language is not changed");
            lua_settop(L, 0);
            return frame.Results(0);
        }
    }
    const Handle<LanguageDatabase> database = ScriptManager::ToHandle<LanguageDatabase>(L, 1);
    lua_settop(L, 0);
    if (Loaded(database)) {
        const String name = database.GetObjectName();
        // Into the preferences themselves, so the user's own file keeps the choice.
        if (PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs()))
            prefs->SetKeyValue<String>(String("Game Language Database"), name, true);
        SetLanguageDatabase(name);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaLanguage, 2, LanguageGetCurLanguage, "string LanguageGetCurLanguage()", "") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    const Handle<LanguageDatabase> current = LanguageDatabase::GetCurrent();
    String language;
    if (Loaded(current)) {
        language = current.GetObjectName();
        language.RemoveExtension();
    }
    ScriptManager::PushText(L, language);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaLanguage, 3, LanguageCreateDatabase, "bool LanguageCreateDatabase(newDatabaseName)",
                "Creates a new language database file that is empty") {
    if (!frame.Accept(1)) return 0;
    const String fileName = DatabaseFileName(ScriptManager::ToText(L, 1));
    lua_settop(L, 0);
    if (!frame.AcceptFileName(fileName)) {
        lua_pushboolean(L, false);
        return frame.Results(1);
    }
    const Handle<LanguageDatabase> existing(fileName);
    // Looked up first: a database that is not there yet is no missing file.
    if (ObjCache::Available(fileName) && Loaded(existing)) {
        frame.WarnFileKept(fileName, "false");
        lua_pushboolean(L, false);
        return frame.Results(1);
    }
    FileSysBase* files = FileSysBase::Get();
    const String path = files ? NewDatabaseFolder(*files) + fileName : fileName;
    bool written = false;
    if (files) {
        LanguageDatabase empty;
        MetaStream stream;
        if (stream.Open(path, MetaStream::eMode_Write, 0, 1)) {
            PerformSerialize(&empty, GetMetaClassDescription<LanguageDatabase>(), stream);
            written = stream.Close();
        }
    }
    if (!written) {
        frame.Report(("\"" + path + "\" could not be written"));
    } else if (HandleObjectInfo* record = existing.mpHandleObjectInfo) {
        // The look-up above failed and the cache kept that; the new file loads now.
        if (record->HasFlags(HandleObjectInfo::eLoadFailed)) record->RequestReload();
    }
    lua_pushboolean(L, written);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaLanguage, 4, LanguageDatabaseAdd, "nil LanguageDatabaseAdd(languageDatabase,text,animation,voice_data)",
                "Add a line to the language database") {
    if (!frame.Accept(4)) return 0;
    Handle<LanguageDatabase> held;
    LanguageDatabase* database = DatabaseAt(L, 1, held);
    const String text = ScriptManager::ToText(L, 2);
    // Nil gives the line no animation or no voice.
    const Handle<Animation> animation =
        lua_isnoneornil(L, 3) ? Handle<Animation>() : ScriptManager::ToHandle<Animation>(L, 3);
    // Voice data lives above this layer: its class is the one of its extension.
    const Handle<VoiceData> voice(lua_isnoneornil(L, 4) ? HandleBase(gEmptyHandle)
                                                  : ScriptManager::ToHandleOfClass(
                                                        L, 4, MetaClassDescription::FindByExtension("vox")));
    // A line the readers said a mistake of (a text of another kind, a name that can name no
    // file) is not added: a failing call adds nothing, however often a game makes it.
    const bool said = frame.HasReported();
    lua_settop(L, 0);
    const Ptr<LanguageResource> record =
        database && !said ? database->CreateResource(-1) : Ptr<LanguageResource>();
    if (record) {
        record->SetText(text);
        record->SetAnimation(animation);
        record->SetVoiceData(voice);
        record->SetShared(false);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaLanguage, 5, LanguageGetResource, "langRes LanguageGetResource(database,langID)",
                "Returns a language resource object with the given id from the database.") {
    if (!frame.Accept(2)) return 0;
    Handle<LanguageDatabase> held;
    LanguageResource* record = RecordAt(L, held);
    lua_settop(L, 0);
    ScriptObject* object =
        record ? ScriptManager::GetScriptObject(record, GetMetaClassDescription<LanguageResource>()) : nullptr;
    if (object)
        object->Push(L, false);
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaLanguage, 6, LanguageGetRecordLipSyncIgnoreText,
                "bool LanguageGetRecordLipSyncIgnoreText(database,langID)",
                "Returns a bool indicating whether the given language database record should ignore\ntext when "
                "processing lipsync animations.") {
    if (!frame.Accept(2)) return 0;
    Handle<LanguageDatabase> held;
    const LanguageResource* record = RecordAt(L, held);
    lua_settop(L, 0);
    lua_pushboolean(L, record && (record->mFlags.mFlags & LanguageResource::eLipsyncIgnoreText) != 0);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaLanguage, 7, LanguageGetTextFromID, "String LanguageGetTextFromID(database,LangID)",
                "Get the text associated with a language id\nOptional 3rd parameter is a bool that specifies whether "
                "to strip director's comments.") {
    frame.AcceptAny();
    Handle<LanguageDatabase> held;
    const LanguageResource* record = RecordAt(L, held);
    // Left out, the preference's choice; given, its truth value: nil strips nothing.
    const bool given = frame.Count() >= 3;
    const bool stripGiven = given && lua_toboolean(L, 3);
    lua_settop(L, 0);
    String text = record ? record->mText : String();
    if (given ? stripGiven : StripDirectorsComments()) StripMarkup(text);
    ScriptManager::PushText(L, text);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaLanguage, 8, LanguageGetTextFromFile, "String LanguageGetTextFromFile(database,fileName)",
                "Get the text associated with a sound") {
    if (!frame.Accept(2)) return 0;
    Handle<LanguageDatabase> held;
    const LanguageResource* record = RecordOfFileAt(L, held);
    lua_settop(L, 0);
    ScriptManager::PushText(L, record ? record->mText : String());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaLanguage, 9, LanguageGetPrefixFromFile, "String LanguageGetPrefixFromFile(database,fileName)",
                "Get the text associated with a sound") {
    if (!frame.Accept(2)) return 0;
    Handle<LanguageDatabase> held;
    const LanguageResource* record = RecordOfFileAt(L, held);
    lua_settop(L, 0);
    ScriptManager::PushText(L, record ? record->mPrefix : String());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaLanguage, 10, LanguageGetIDFromFile, "int LanguageGetIDFromFile(database,fileName)",
                "Get the language resource asset id associated with a sound") {
    if (!frame.Accept(2)) return 0;
    Handle<LanguageDatabase> held;
    const LanguageResource* record = RecordOfFileAt(L, held);
    lua_settop(L, 0);
    ScriptManager::PushNumber(L, record ? record->mId : 0);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaLanguage, 11, LanguageSetAnimationFile, "nil LanguageSetAnimationFile(database,langres_id,fileName)",
                "Set the language animation associated with the language resource asset id") {
    if (!frame.Accept(3)) return 0;
    Handle<LanguageDatabase> held;
    LanguageResource* record = RecordAt(L, held);
    const String fileName = ScriptManager::ToText(L, 3);
    lua_settop(L, 0);
    if (record) record->SetAnimation(Handle<Animation>(fileName));
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaLanguage, 12, LanguageSQLRefreshAll, "nil LanguageSQLRefreshAll(database)",
                "Refreshes all records from the sql database") {
    if (!frame.Accept(1)) return 0;
    Handle<LanguageDatabase> held;
    DatabaseAt(L, 1, held);
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaLanguage, 13, LanguageSQLLocalRecordMatchesDB, "bool LanguageSQLLocalRecordMatchesDB(database,resID)",
                "Returns a bool indicating if the language resource has the same value locally as in the sql "
                "database") {
    if (!frame.Accept(2)) return 0;
    Handle<LanguageDatabase> held;
    RecordAt(L, held);
    lua_settop(L, 0);
    // Without a text database there is nothing to compare with: no answer.
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaLanguage, 14, LanguageSQLUpdateAllDirtyRecordsAndRefresh,
                "nil LanguageSQLUpdateAllDirtyRecordsAndRefresh()", "") {
    if (!frame.Accept(0)) return 0;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaLanguage, 15, LanguageSQLDeleteRecord, "nil LanguageSQLDeleteRecord(resID)",
                "Deletes a language resource locally and from SQL database") {
    if (!frame.Accept(1)) return 0;
    lua_settop(L, 0);
    return frame.Results(0);
}
