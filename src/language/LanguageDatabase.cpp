#include "language/LanguageDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chore/Chore.h"

#include "core/Console.h"
#include "core/Seams.h"
#include "language/SQLTextDatabase.h"
#include "meta/MetaSerialize.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"
#include "resource/FileSys_Directory.h"
#include "resource/HandleMeta.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "resource/ReleaseHook.h"
#include "resource/ReloadWhenFree.h"

namespace {

const char* const kPreference = "Game Language Database";
const char* const kDefaultDatabase = "english.langdb";

// A lock: the current database is in use, by every line looked up and read in it. An
// unload of it waits until another language is chosen, a purge takes it out of the cache
// but leaves its object to the language, and a revert or a delete of it is refused.
HandleLock<LanguageDatabase>& Current() {
    static HandleLock<LanguageDatabase> current;
    return current;
}

// An empty name binds nothing.
Handle<LanguageDatabase> Bind(const String& name) {
    return name.empty() ? Handle<LanguageDatabase>() : Handle<LanguageDatabase>(name);
}

// The game data home's "Localized\\<name without extension>\\", mounted.
FileSys_Directory* LanguageFolder(const HandleBase& database) {
    FileSysBase* files = FileSysBase::Get();
    FileSys_Directory* home = files ? files->GetSpecialDirectory(FileSysBase::kGameDataHome) : nullptr;
    if (!home) return nullptr;
    String language = database.GetObjectName();
    const size_t dot = language.rfind('.');
    if (dot != String::npos) language = String(language, 0, dot);
    return home->FindDirectory(files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + "Localized\\" + language +
                               "\\");
}

// Every record that holds a line, in the cache or not (one purged while a chore
// held it): the line lives in a database, and a database that goes must leave no
// record pointing into it. Kept by the records' own taking (the cache's add) and
// letting go (ReleaseHook) of their lines.
// Never destroyed: a record may let go of its line as the process ends.
std::map<HandleObjectInfo*, const LanguageResource*>& LoadedLines() {
    static auto* loaded = new std::map<HandleObjectInfo*, const LanguageResource*>;
    return *loaded;
}

void LetGoOfLine(HandleObjectInfo& record, void* line) {
    auto found = LoadedLines().find(&record);
    if (found != LoadedLines().end() && found->second == line) LoadedLines().erase(found);
}

// Line handles loaded from (or failed without) the database that was current
// load again on their next dereference: their records belong to a database
// that may be purged now that it is not current, and a line asked for before
// any database was current can play once one is. With `of`, only the lines
// that point into that database.
void ForgetLoadedLines(const LanguageDatabase* of = nullptr) {
    std::set<const void*> held;
    if (of)
        for (const auto& [id, line] : of->mLanguageResources) held.insert(&line);
    // A record letting go may free the database its holders locked, whose going lets go
    // of more: the walk is over a copy, and each record is taken only while still listed.
    const std::vector<std::pair<HandleObjectInfo*, const LanguageResource*>> loaded(LoadedLines().begin(),
                                                                                   LoadedLines().end());
    for (const auto& [record, line] : loaded) {
        if (of && !held.count(line)) continue;
        auto still = LoadedLines().find(record);
        if (still == LoadedLines().end() || still->second != line) continue;
        const HandleBase keep(record);
        record->SetObject(nullptr);
        record->RequestReload();
    }
    if (of || !gpObjCache) return;
    MetaClassDescription* lines = GetMetaClassDescription<LanguageResource>();
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    for (Ptr<HandleObjectInfo> record = gpObjCache->IterateFirst(); record && record.Get() != end;
         record = gpObjCache->IterateNext())
        if (record->mpClassDescription == lines && record->HasFlags(HandleObjectInfo::eLoadFailed))
            record->RequestReload();
}

// Resources read from the language folder that stops being current are unloaded, at
// once or, while in use, as their last lock goes, so that their next use reads the new
// language's; each stays in the cache meanwhile. Chores re-timed to that language's
// lines are re-timed again, in place (run-time edits kept), by the next
// ChoreSynchronizeLanguageResources. Lines are left to ForgetLoadedLines. Runs while
// the folder is still enabled, since only then does a lookup say where a name was
// found.
void ForgetLocalisedResources(FileSys_Directory* folder) {
    FileSysBase* files = FileSysBase::Get();
    if (!gpObjCache || !files) return;
    MetaClassDescription* lines = GetMetaClassDescription<LanguageResource>();
    MetaClassDescription* databases = GetMetaClassDescription<LanguageDatabase>();
    MetaClassDescription* chores = GetMetaClassDescription<Chore>();
    // Lookups move the current folder; it is put back.
    FileSys_Directory* current = files->GetCurrentDirectory();
    std::vector<HandleBase> stale;
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    for (Ptr<HandleObjectInfo> record = gpObjCache->IterateFirst(); record && record.Get() != end;
         record = gpObjCache->IterateNext()) {
        MetaClassDescription* type = record->mpClassDescription;
        if (!record->mpObject || !record->HasFlags(HandleObjectInfo::eLoaded) || type == lines || type == databases)
            continue;
        // Asked of the language's folder first: most resources lie outside it, and the
        // whole tree's answer is needed only for a name the folder holds.
        FileSys_Directory* inFolder = folder ? folder->FindOwner(record->mObjectName) : nullptr;
        if (inFolder && files->FindOwner(record->mObjectName) == inFolder)
            stale.emplace_back(record.Get());
        else if (type == chores)
            static_cast<Chore*>(record->mpObject)->LanguageChanged();
    }
    if (current) files->SetCurrentDirectory(current);
    // Unloads may drop the last handles of other records: none during the walk.
    for (HandleBase& handle : stale) ReloadWhenFree(*handle.mpHandleObjectInfo);
}

// A database read before it became current bound its lines' own voice and lip-sync
// names then, perhaps to records purged from the cache since: those handles are bound
// to the names again.
void BindLinesAgain(LanguageDatabase& database) {
    if (!gpObjCache) return;
    auto bindAgain = [](HandleBase& handle) {
        HandleObjectInfo* record = handle.mpHandleObjectInfo;
        if (!record || record->mObjectName.empty()) return;
        if (gpObjCache->Find(record->mObjectName).mpHandleObjectInfo == record) return;
        const String name = record->mObjectName;  // the record may go as the handle lets go
        handle.SetFromName(name, record->mpClassDescription);
    };
    for (auto& [id, line] : database.mLanguageResources) {
        bindAgain(line.mhAnimation);
        bindAgain(line.mhVoiceData);
    }
}

// The database each locked line was found in, locked once per line for as long
// as the line is: a line's record points into its database's map.
struct HeldDatabase {
    HandleLock<LanguageDatabase> database;
    int lines = 0;
};
std::map<const LanguageResource*, HeldDatabase>& HeldDatabases() {
    static std::map<const LanguageResource*, HeldDatabase> held;
    return held;
}

// The voice files already named since the current language was chosen.
std::set<std::string>& ReportedVoices() {
    static std::set<std::string> reported;
    return reported;
}

// A line asked for with no database current (the preferences name none, or one that does
// not load): said once, until a database is current again, since every line of the game
// then shows no text and plays no voice.
bool gNoDatabaseReported = false;

void ReportNoDatabase() {
    if (gNoDatabaseReported) return;
    gNoDatabaseReported = true;
    const String name = Current().GetObjectName();
    ConsoleReport(0, "GameData",
                  name.empty() ? String("Lines are played with no language database (no \"") + kPreference +
                                     "\" in the preferences): they show no text and play no voice"
                               : String("Lines are played with no language database (\"") + name +
                                     "\" does not load): they show no text and play no voice");
}

}  // namespace

void ReportMissingVoice(const String& file, int lineId) {
    if (!ReportedVoices().insert(file.c_str()).second) return;
    String language = Current().GetObjectName();
    const size_t dot = language.rfind('.');
    if (dot != String::npos) language = String(language, 0, dot);
    if (language.empty()) language = String("no language");
    char role[200];
    std::snprintf(role, sizeof role, "the voice of line %d in %s; the line plays silent", lineId, language.c_str());
    ReportMissingFile(file, false, String(role));
}

MetaOpResult LanguageResource::MetaOperation_AddToCache(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                        void* userData) {
    static const bool hooked = (SetReleaseHook(GetMetaClassDescription<LanguageResource>(), &LetGoOfLine), true);
    (void)hooked;
    if (userData) LoadedLines()[static_cast<HandleObjectInfo*>(userData)] = static_cast<LanguageResource*>(object);
    return eMetaOpSuccess;
}

LanguageDatabase::~LanguageDatabase() {
    if (!mLanguageResources.empty()) ForgetLoadedLines(this);
}

Handle<LanguageDatabase> LanguageDatabase::GetCurrent() { return Current(); }

LanguageDatabase* LanguageDatabase::LoadCurrent() {
    return static_cast<LanguageDatabase*>(Current().GetHandleObjectPointer());
}

Ptr<LanguageResource> LanguageDatabase::GetResource(int id) {
    return Ptr<LanguageResource>(mLanguageResources.Find(id));
}

Ptr<LanguageResource> LanguageDatabase::FindResourceByFile(const String& fileName) {
    const int id = std::atoi(fileName.c_str());
    for (auto& [key, record] : mLanguageResources) {
        if (record.mhAnimation.GetObjectName() == fileName || record.mhVoiceData.GetObjectName() == fileName ||
            (id != 0 && id == record.mId))
            return Ptr<LanguageResource>(&record);
    }
    return Ptr<LanguageResource>();
}

void LanguageDatabase::Clear() { mLanguageResources.clear(); }

Ptr<LanguageResource> LanguageDatabase::CreateResource(int id) {
    if (id == -1) id = mLanguageResources.empty() ? 1 : mLanguageResources.rbegin()->first + 1;
    auto [place, made] = mLanguageResources.try_emplace(id);
    if (!made) return Ptr<LanguageResource>();
    place->second.SetId(id);
    return Ptr<LanguageResource>(&place->second);
}

bool LanguageDatabase::NeedsRefresh(int id) {
    const LanguageResource* record = mLanguageResources.Find(id);
    if (!record) return false;
    if (!SQLUseOnlyLocalDatabase()) return true;
    return (record->mDirtyFlags & LanguageResource::kDirty) != 0;
}

bool LanguageDatabase::RefreshRecord(int) { return true; }

bool LanguageDatabase::ConnectTextDatabase() {
    return SQLUseOnlyLocalDatabase() ? true : SQLTextDatabase::QueryFailed();
}

void LanguageDatabase::LoadTextDatabaseRecords() {
    if (!SQLUseOnlyLocalDatabase()) SQLTextDatabase::NoOperation();
}

bool LanguageDatabase::SaveTextDatabaseRecords() { return SQLUseOnlyLocalDatabase(); }

MetaClassDescription* LanguageDatabase::RegisterMetaMembers() {
    MetaRegistrar<LanguageDatabase> r;
    r.Resource("langdb", "Language Database");
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOp_SerializeDefault);
    r.Member<&LanguageDatabase::mLanguageResources>("mLanguageResources");
    return r.Done();
}

// A line handle's load: the record under the name's leading number in the
// current database, null when absent; a failure without a current database.
MetaOpResult LanguageResource::MetaOperation_Load(void*, MetaClassDescription*, MetaMemberDescription*,
                                                  void* userData) {
    auto* request = static_cast<MetaLoadRequest*>(userData);
    if (!request) return eMetaOpFail;
    request->mbLoaded = 0;
    auto* database = static_cast<LanguageDatabase*>(Current().GetHandleObjectPointer());
    if (!database) {
        ReportNoDatabase();
        return eMetaOpFail;
    }
    request->mpObject = database->mLanguageResources.Find(std::atoi(request->mName.c_str()));
    request->mbLoaded = 1;
    return eMetaOpSuccess;
}

MetaOpResult LanguageResource::MetaOperation_ResourceLock(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                          void*) {
    const auto* line = static_cast<const LanguageResource*>(object);
    auto held = HeldDatabases().find(line);
    if (held != HeldDatabases().end()) {
        ++held->second.lines;
        return eMetaOpSuccess;
    }
    // Line records are loaded from the current database only; a record that is not
    // one of its lines (made by hand) has no database to hold.
    const Handle<LanguageDatabase>& current = Current();
    auto* database = current.mpHandleObjectInfo
                         ? static_cast<LanguageDatabase*>(current.mpHandleObjectInfo->mpObject)
                         : nullptr;
    if (!database || database->mLanguageResources.Find(line->mId) != line) return eMetaOpSuccess;
    HeldDatabases().emplace(line, HeldDatabase{HandleLock<LanguageDatabase>(current), 1});
    return eMetaOpSuccess;
}

MetaOpResult LanguageResource::MetaOperation_ResourceUnlock(void* object, MetaClassDescription*,
                                                            MetaMemberDescription*, void*) {
    auto held = HeldDatabases().find(static_cast<const LanguageResource*>(object));
    if (held != HeldDatabases().end() && --held->second.lines <= 0) HeldDatabases().erase(held);
    return eMetaOpSuccess;
}

HandleLock<LanguageDatabase> HoldLineDatabase(const LanguageResource* line) {
    if (!line) return HandleLock<LanguageDatabase>();
    auto held = HeldDatabases().find(line);
    if (held != HeldDatabases().end()) return held->second.database;
    const Handle<LanguageDatabase>& current = Current();
    auto* database = current.mpHandleObjectInfo
                         ? static_cast<LanguageDatabase*>(current.mpHandleObjectInfo->mpObject)
                         : nullptr;
    if (!database || database->mLanguageResources.Find(line->mId) != line) return HandleLock<LanguageDatabase>();
    return HandleLock<LanguageDatabase>(current);
}

void SetLanguageDatabase(String name) {
    Handle<LanguageDatabase> wanted = Bind(name);
    if (wanted == Current()) return;
    ReleaseCurrentLanguageDatabase();
    Current() = wanted;
    if (auto* database = static_cast<LanguageDatabase*>(Current().GetHandleObjectPointer())) {
        if (FileSys_Directory* folder = LanguageFolder(Current())) folder->SetDisabled(false, true);
        Current().mpHandleObjectInfo->SetFlags(HandleObjectInfo::eNotPurgeable);
        BindLinesAgain(*database);
        gNoDatabaseReported = false;
        ReportedVoices().clear();
    }
    ForgetLoadedLines();
}

void ReleaseCurrentLanguageDatabase() {
    HandleLock<LanguageDatabase>& current = Current();
    if (!current.mpHandleObjectInfo) return;
    // One that never loaded has no folder enabled and no flag set; its handle
    // goes all the same, so that no global outlives the cache.
    if (current.GetHandleObjectPointer()) {
        FileSys_Directory* folder = LanguageFolder(current);
        ForgetLocalisedResources(folder);
        if (folder) folder->SetDisabled(true, true);
        current.mpHandleObjectInfo->ClearFlags(HandleObjectInfo::eNotPurgeable);
    }
    current = HandleLock<LanguageDatabase>();
    ForgetLoadedLines();
}

void AllowCurrentLanguageDatabasePurge() {
    if (HandleObjectInfo* record = Current().mpHandleObjectInfo) record->ClearFlags(HandleObjectInfo::eNotPurgeable);
}

void LanguageSQLStartup() {
    // The link has nothing to start; the database is loaded for the game's first lines.
    Current().GetHandleObjectPointer();
}

String GetGameLanguageDatabaseName() {
    if (!gpObjCache) return String();
    const Handle<PropertySet> prefs = Seams::GetPrefs();
    PropertySet* set = PropertySet::Resolve(prefs);
    if (!set) return String();
    set->SetKeyValue<String>(String(kPreference), String(kDefaultDatabase), false);
    String name;
    set->GetKeyValue<String>(String(kPreference), name, true);
    return name;
}

void WriteDefaultLanguagePreferences() {
    FileSysBase* files = FileSysBase::Get();
    if (!files) return;
    const String fileName("prefs_language.prop");
    files->SetWritable(fileName, true);
    PropertySet language;
    language.SetKeyValue<String>(String(kPreference), String(kDefaultDatabase), true);
    language.WriteFile(files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + "Properties\\Preferences\\" +
                       fileName);
    files->SetWritable(fileName, false);
}

bool OtherLanguageDatabaseExists() {
    FileSysBase* files = FileSysBase::Get();
    if (!files) return false;
    Set<String> names;
    files->ListFilesByExtension(names, GetMetaClassDescription<LanguageDatabase>());
    if (names.empty()) return false;
    const String preferred = GetGameLanguageDatabaseName();
    for (const String& path : names) {
        const size_t slash = path.rfind('\\');
        if ((slash == String::npos ? path : String(path, slash + 1)) != preferred) return true;
    }
    return false;
}
