#pragma once
// The two agent modules of dialogs. Neither has a run-time object: the game's
// scripts read their keys. The dialog module names a dialog an agent carries
// (resource, dialog, branch); the dialog-choice module is a selectable text
// showing one choice. The engine only writes their default files.
#include "core/Ptr.h"
#include "resource/HandleBase.h"

class Agent;
class PropertySet;

// "module_dialog.prop": "Dialog Resource", "Dialog Name" ("default") and
// "Dialog Branch", without parents.
void BuildDialogModule();
// "module_dialog_choice.prop": below the selectable and text modules, a game
// selectable text "Dialog Choice" in "Comic Sans MS_12.font".
void BuildDialogChoiceModule();
// The dialog module's step of the attach pass: it gives the agent nothing.
void AttachDialogModule(Ptr<Agent> agent, const Handle<PropertySet>& module);
// Gives the module registry the dialog module's attach step and both builders.
void RegisterDialogModules();
