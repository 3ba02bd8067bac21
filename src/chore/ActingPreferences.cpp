/*
 * Looks up the acting code's tunable numbers in the engine's preference set and writes a file of
 * their defaults for the editing tools. One table, indexed by ActingPref, gives each key its name,
 * type and default: the look-ups take only the name from it, the writer all three. A reader with a
 * fallback sets its result first and lets the look-up overwrite it, so a failed look-up needs no
 * handling of its own.
 */
#include "chore/ActingPreferences.h"

#include "core/Seams.h"
#include "resource/PropertySet.h"
#include "resource/ToolPreferencesFile.h"

namespace {

enum class PrefType { eInt, eFloat, eBool, eText };

// One float serves every type: whole numbers such as 50 are exact in it and are cast back on
// writing, and a bool is true when it is not zero.
struct PrefRow {
    const char* mpName;
    PrefType mType;
    // The default the tools' file carries (texts are empty).
    float mDefault;
};

// In the order of ActingPref; constant data, so nothing runs before main.
constexpr PrefRow kRows[int(ActingPref::eCount)] = {
    {"Procedural Look At Base Priority", PrefType::eInt, 50},
    {"Procedural Look Priority Increment", PrefType::eInt, 10},
    {"Procedural Look At Fade Time", PrefType::eFloat, 0.3f},
    {"Auto-acted Animation Fade Time Default", PrefType::eFloat, 0.25f},
    {"Procedural Look At Strength", PrefType::eFloat, 1.0f},
    {"Auto-acted Animation Pre-delay Default", PrefType::eFloat, 0.0f},
    {"Auto-acted Animation Post-delay Default", PrefType::eFloat, 0.0f},
    {"Default min delay for first talking gesture", PrefType::eFloat, 0.0f},
    {"Default max delay for first talking gesture", PrefType::eFloat, 1.0f},
    {"Default min delay for first listening gesture", PrefType::eFloat, 0.0f},
    {"Default max delay for first listening gesture", PrefType::eFloat, 1.0f},
    {"Default min delay for first always gesture", PrefType::eFloat, 0.0f},
    {"Default max delay for first always gesture", PrefType::eFloat, 1.0f},
    {"Validate embedded commands on entry", PrefType::eBool, 1},
    {"Style Idle Transition Time", PrefType::eFloat, 0.5f},
    {"Validate Voice before Auto-acting", PrefType::eBool, 1},
    {"Style Guide Preview Agent", PrefType::eText, 0},
    {"Style Guide Preview Lip Sync", PrefType::eText, 0},
};

template <class T>
bool Read(ActingPref key, T& out) {
    // Resolved anew on each call, so no pointer to the set is kept; a set that does not resolve
    // gives false before the key is looked up.
    PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs());
    return prefs && prefs->GetKeyValue<T>(String(ActingPrefName(key)), out, true);
}

} // namespace

const char* ActingPrefName(ActingPref key) {
    const int i = int(key);
    // An index outside 0 to 17, eCount (18) included, gives an empty text and not null, so that
    // Read can build a String from the answer.
    return i >= 0 && i < int(ActingPref::eCount) ? kRows[i].mpName : "";
}

bool ReadActingPref(ActingPref key, int& out) { return Read(key, out); }
bool ReadActingPref(ActingPref key, float& out) { return Read(key, out); }
bool ReadActingPref(ActingPref key, bool& out) { return Read(key, out); }
bool ReadActingPref(ActingPref key, String& out) { return Read(key, out); }

float ProceduralLookAtFadeTime() {
    // Not the 0.3 of the table: that value is only what the tools' file is given.
    float fade = 0.6f;
    ReadActingPref(ActingPref::eLookAtFadeTime, fade);
    return fade;
}

float StyleIdleTransitionTime() {
    float time = 0.5f;
    ReadActingPref(ActingPref::eStyleIdleTransitionTime, time);
    return time;
}

int AutoLookAtBasePriority() {
    int base = 0;
    ReadActingPref(ActingPref::eLookAtBasePriority, base);
    return base;
}

int CommandLookAtBasePriority() {
    int base = 0;
    // The 300 is added only to a value that was found: a base of 50 gives 350, a missing key 100.
    // Either way the result lies above AutoLookAtBasePriority, which gives 50 and 0 in the same
    // cases.
    return ReadActingPref(ActingPref::eLookAtBasePriority, base) ? base + 300 : 100;
}

int LookPriorityIncrement() {
    int step = 10;
    ReadActingPref(ActingPref::eLookPriorityIncrement, step);
    return step;
}

void WriteAutoActingToolDefaults() {
    PropertySet set;
    for (const PrefRow& row : kRows) {
        const String name(row.mpName);
        // The type written matters, because a look-up finds a key only when it holds a value of
        // the type asked for: a priority stored as a float would be missed by the int readers.
        switch (row.mType) {
        case PrefType::eInt: set.SetKeyValue<int>(name, int(row.mDefault), true); break;
        case PrefType::eFloat: set.SetKeyValue<float>(name, row.mDefault, true); break;
        case PrefType::eBool: set.SetKeyValue<bool>(name, row.mDefault != 0.0f, true); break;
        case PrefType::eText: set.SetKeyValue<String>(name, String(), true); break;
        }
    }
    WriteToolPreferencesFile(String("tool_auto_acting.prop"), set);
}
