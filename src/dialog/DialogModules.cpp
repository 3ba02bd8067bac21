/*
 * Each builder fills a fresh property set with one module's default keys and writes it to that
 * module's file. Registration itself only hands the builders and the attach step over as function
 * pointers, to be called through the registry.
 */
#include "dialog/DialogModules.h"

#include "dialog/DialogResource.h"
#include "language/Font.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"

void BuildDialogModule() {
    PropertySet set;
    set.SetKeyValue(String("Dialog Resource"), Handle<DialogResource>(), true);
    set.SetKeyValue(String("Dialog Name"), String("default"), true);
    set.SetKeyValue(String("Dialog Branch"), String(), true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Dialog), set);
}

void BuildDialogChoiceModule() {
    PropertySet set;
    set.AddParent(Handle<PropertySet>(GetModuleFileName(AgentModule::Selectable)));
    set.AddParent(Handle<PropertySet>(GetModuleFileName(AgentModule::Text)));
    set.SetKeyValue(String("Game Selectable"), true, true);
    set.SetKeyValue(String("Text Font"), Handle<Font>(String("Comic Sans MS_12.font")), true);
    set.SetKeyValue(String("Text String"), String("Dialog Choice"), true);
    // The file name is spelled out here, whereas the dialog module's comes from GetModuleFileName,
    // so a change of this name has to be made in this line.
    WriteModulePropertySet(String("module_dialog_choice.prop"), set);
}

void AttachDialogModule(Ptr<Agent>, const Handle<PropertySet>&) {}

void RegisterDialogModules() {
    SetModuleAttachPass(AgentModule::Dialog, &AttachDialogModule);
    SetModuleBuilder(ModuleBuilder::DialogChoice, &BuildDialogChoiceModule);
    SetModuleBuilder(ModuleBuilder::Dialog, &BuildDialogModule);
}
