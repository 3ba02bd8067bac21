#pragma once
// ".langdb": every line of one language, keyed by id. One database is current:
// line handles ("1042.langres") resolve in it, and its folder under
// "Localized\\" of the game data home (the database's name without extension)
// is the one enabled language folder. While current, it is in use (locked): an unload
// of it waits until another is current, and a purge leaves its object to the language.
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "language/LanguageResource.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class LanguageDatabase {
public:
    LanguageDatabase() = default;
    LanguageDatabase(const LanguageDatabase&) = default;
    LanguageDatabase& operator=(const LanguageDatabase&) = default;
    // Line handles that point into this database load again on their next
    // dereference, rather than read it once it is gone.
    ~LanguageDatabase();

    // A copy of the current-database handle; null when none is current.
    static Handle<LanguageDatabase> GetCurrent();
    // The current database, loaded through the current handle itself. Its load runs the
    // game's loading call, which may switch the language or purge the database; a copy of
    // the handle would then be the last holder of what it loaded, freed as the copy goes.
    // The answer is what is current once the load is over, held by the current handle;
    // null when none is current or it does not load.
    static LanguageDatabase* LoadCurrent();

    // The record under `id`, or null. Pointers count nothing (see LanguageResource).
    Ptr<LanguageResource> GetResource(int id);
    // The first record, in key order, whose explicit animation or voice is named
    // `fileName`, or whose id is the name's leading decimal value (when not 0).
    Ptr<LanguageResource> FindResourceByFile(const String& fileName);
    void Clear();
    // A new record under `id`, or under one more than the largest id for -1 (1
    // in an empty database); null when `id` is taken.
    Ptr<LanguageResource> CreateResource(int id);

    // The link to the external text database, answering without one.
    // True with the local-only switch off; else the record's dirty bit; false
    // for an absent id.
    bool NeedsRefresh(int id);
    // Changes nothing.
    bool RefreshRecord(int id);
    bool ConnectTextDatabase();
    void LoadTextDatabaseRecords();
    bool SaveTextDatabaseRecords();

    static MetaClassDescription* RegisterMetaMembers();

    Map<int, LanguageResource> mLanguageResources;
};

template <> struct MetaTypeName<LanguageDatabase> : MetaNamed<"class LanguageDatabase"> {};

// Makes the named database current: the old one's folder disabled and its
// entry purgeable again, the new one's folder enabled and its entry kept. The
// current name again changes nothing; an empty name leaves none current.
// A played line's voice file that is not there, on "MissingFile" with the line's id and
// the current language: once per file while that language is current.
void ReportMissingVoice(const String& file, int lineId);
void SetLanguageDatabase(String name);
// Disables the current database's folder, lets the cache purge it and empties
// the current handle.
void ReleaseCurrentLanguageDatabase();
// Clears the current database's non-purgeable flag (shutdown, before the rest).
void AllowCurrentLanguageDatabasePurge();
// Start-up's hook for the current database, once it loads.
void LanguageSQLStartup();
// "Game Language Database" of the preferences, made "english.langdb" there
// when no set provides it; empty without an object cache.
String GetGameLanguageDatabaseName();
void WriteDefaultLanguagePreferences();
// Whether a mounted ".langdb" other than the preferred one exists.
bool OtherLanguageDatabaseExists();
// A lock on the database `line` lives in (a line's record points into its database's
// map); null for a line of none. Work that reads a line across a game's script (a load's
// loading call, a subtitle callback) holds it: a language switch or a purge there lets
// go of the line's record at once, and the database goes once the work has let go.
HandleLock<LanguageDatabase> HoldLineDatabase(const LanguageResource* line);
