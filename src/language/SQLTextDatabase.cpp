/*
 * Reads the local-only switch, writes its default file, doubles quotes in text and holds the
 * link's reset and name tables. Reader and writer share one key constant, so they cannot drift
 * apart.
 */
#include "language/SQLTextDatabase.h"

#include "core/Seams.h"
#include "resource/PropertySet.h"
#include "resource/ToolPreferencesFile.h"

namespace {
const char* const kUseOnlyLocal = "SQL Use Only Local Database";
}  // namespace

bool SQLUseOnlyLocalDatabase() {
    bool on = false;
    const Handle<PropertySet> prefs = Seams::GetPrefs();
    if (PropertySet* set = PropertySet::Resolve(prefs)) set->GetKeyValue<bool>(String(kUseOnlyLocal), on, true);
    return on;
}

bool WriteDefaultSQLToolFile() {
    PropertySet sql;
    sql.SetKeyValue<bool>(String(kUseOnlyLocal), true, true);
    return WriteToolPreferencesFile(String("tool_sql.prop"), sql);
}

void EscapeSQLQuotes(const String& input, String& output) {
    constexpr size_t kStop = 4094;
    char buffer[4096];
    size_t written = 0;
    // The limit is tested once per input byte, so a quote pair is never split. A quote met at
    // written = 4093 fills 4093 and 4094 and leaves 4095, still inside the buffer.
    for (const char* in = input.c_str(); *in && written < kStop; ++in) {
        buffer[written++] = *in;
        if (*in == '\'') buffer[written++] = '\'';
    }
    output = String(buffer, written);
}

void SQLTextDatabase::Reset() {
    siProjectId = 0;
    siLanguageId = 0;
    sProjectName = String();
    sLanguageName = String();
    siRecordId = -1;
}

Map<String, int>& SQLTextDatabase::ProjectTable() {
    static Map<String, int> table;
    return table;
}

Map<String, int>& SQLTextDatabase::LanguageTable() {
    static Map<String, int> table;
    return table;
}
