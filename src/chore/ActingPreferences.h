#pragma once
// The acting code's tunable numbers. They are engine preferences (read through
// the preference set and its parents); "tool_auto_acting.prop" holds their
// defaults for the editing tools. A key the preferences lack, or preferences
// that do not load, leave each reader's own fallback in place: the file's
// defaults apply only where the game's data makes it a parent of the
// preferences.
#include "core/String.h"

enum class ActingPref : int {
    eLookAtBasePriority,
    eLookPriorityIncrement,
    eLookAtFadeTime,
    eAnimFadeTimeDefault,
    eLookAtStrength,
    eAnimPreDelayDefault,
    eAnimPostDelayDefault,
    eMinDelayFirstTalking,
    eMaxDelayFirstTalking,
    eMinDelayFirstListening,
    eMaxDelayFirstListening,
    eMinDelayFirstAlways,
    eMaxDelayFirstAlways,
    eValidateCommandsOnEntry,
    eStyleIdleTransitionTime,
    eValidateVoiceBeforeAutoActing,
    eStyleGuidePreviewAgent,
    eStyleGuidePreviewLipSync,
    eCount
};

// The key as the preferences name it ("Procedural Look At Fade Time" ...).
const char* ActingPrefName(ActingPref key);

// The preference's value, searching the preferences' parents: true and `out`
// set when it holds a value of that type, false with `out` untouched otherwise.
bool ReadActingPref(ActingPref key, int& out);
bool ReadActingPref(ActingPref key, float& out);
bool ReadActingPref(ActingPref key, bool& out);
bool ReadActingPref(ActingPref key, String& out);

// The readers with their own fallbacks.
// Fade of procedural look-ats, seconds; 0.6 without the key.
float ProceduralLookAtFadeTime();
// Fade between style idles, seconds; 0.5 without the key.
float StyleIdleTransitionTime();
// Priority of automatic look-ats: the base key, 0 without it.
int AutoLookAtBasePriority();
// Base priority of look-ats an acting command asks for: the base key + 300,
// 100 without it.
int CommandLookAtBasePriority();
// Step between one agent's successive command look-ats; 10 without the key.
int LookPriorityIncrement();

// Writes "tool_auto_acting.prop" (the eighteen keys with their defaults) into
// the "Preferences" folder of the tool home, or of the current folder when no
// tool home is set. A folder that cannot take it gets nothing. An editing-tool
// operation: nothing in the engine calls it.
void WriteAutoActingToolDefaults();
