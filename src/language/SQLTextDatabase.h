#pragma once
// The link to a shared SQL text database that the language databases and the
// dialog tools are written against. No such database is linked: the link is
// never connected, its state is reset at start-up and never filled, and no
// query is ever built or run. What decides the language code's behaviour is
// the switch, the preference "SQL Use Only Local Database".
#include "core/Map.h"
#include "core/String.h"

// The switch, read afresh from the preferences (parents searched) on every
// call; false without preferences or the key.
bool SQLUseOnlyLocalDatabase();

// Writes "tool_sql.prop" (the switch, true) into the tool home's "Preferences"
// folder; false when nothing was written.
bool WriteDefaultSQLToolFile();

// `input` (up to its first zero byte) with each single quote doubled, cut
// before a byte that would start past 4,094 written bytes, so at most 4,095.
// Never to be used to build a query: nothing here runs one.
void EscapeSQLQuotes(const String& input, String& output);

class SQLTextDatabase {
public:
    static void Reset();
    static bool IsConnected() { return sbConnected; }
    static int GetConnectedFlag() { return sbConnected ? 1 : 0; }
    static int GetProjectID() { return siProjectId; }
    static int GetLanguageID() { return siLanguageId; }
    static bool HasProjectAndLanguage() { return siProjectId >= 1 && siLanguageId >= 1; }
    // Nothing to select without a database.
    static void SetProjectID(int) {}
    static String GetProjectName() { return sProjectName; }
    static String GetLanguageName() { return sLanguageName; }
    static void SetProjectName(const String& name) { sProjectName = name; }
    static void SetLanguageName(const String& name) { sLanguageName = name; }
    static int GetProjectCount() { return ProjectTable().GetSize(); }
    // The name at `position` of the table in key order; empty past the end.
    static String GetProjectNameAt(int position) { return ProjectTable().GetElementName(position); }
    static String GetLanguageNameAt(int position) { return LanguageTable().GetElementName(position); }
    static bool QueryFailed() { return false; }
    static void NoOperation() {}
    static int GetRecordId() { return siRecordId; }
    // "SQL Use Only Local Database" changed: nothing to do.
    static void OnUseOnlyLocalDatabaseChanged(bool) {}

private:
    static Map<String, int>& ProjectTable();
    static Map<String, int>& LanguageTable();

    static inline bool sbConnected = false;
    static inline int siProjectId = 0;
    static inline int siLanguageId = 0;
    static inline int siRecordId = -1;
    static inline String sProjectName;
    static inline String sLanguageName;
};
