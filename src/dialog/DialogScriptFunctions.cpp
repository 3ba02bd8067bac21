// The "LuaDialog" functions: they run, continue, stop and wait for dialogs and
// solo items, set what every run shares (the behaviour flags and the agent
// remap of dialog chores), present and answer choices, ask about a run, fetch
// dialog texts and name the script callbacks of the dialog user interface.
// Each is a thin layer over the dialog manager and its runs.
//
// Ids are script numbers truncated toward zero (anything else reads as 0, an
// id of nothing); names are texts or numbers (anything else reads as "").
// Choices count from 1 for the scripts and from 0 for the runs.
#include "chore/Chore.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogProjectRoots.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogText.h"
#include "dialog/DialogUI.h"
#include "language/TextMarkup.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"

SCRIPT_FUNCTION_FILE(DialogScriptFunctions)

namespace {

// A run's or a continue's arguments: what to run (or which id), the dialog
// or solo item's name and the start branch, read only past two arguments.
struct RunArguments {
    Handle<DialogResource> resource;
    int id = 0;
    String name;
    String startBranch;
};

RunArguments ReadRun(lua_State* L, ScriptFrame& frame, bool byID) {
    RunArguments args;
    if (byID)
        args.id = ScriptManager::ToInteger(L, 1);
    else
        args.resource = ScriptManager::ToHandle<DialogResource>(L, 1);
    args.name = ScriptManager::ToText(L, 2);
    if (frame.Count() > 2) args.startBranch = ScriptManager::ToText(L, 3);
    lua_settop(L, 0);
    return args;
}

int RunFromArguments(lua_State* L, ScriptFrame& frame) {
    const RunArguments args = ReadRun(L, frame, false);
    return DialogManager::Get().Run(args.resource, args.name, args.startBranch);
}

// Sleeps `thread` (WaitingThread's) until the run `id` ends (with -1, for one
// frame only) and yields it. Without a thread the run goes on unwaited and the
// function returns nothing.
int WaitForRun(lua_State* L, ScriptFrame& frame, ScriptObject* thread, int id) {
    if (!thread) return frame.Results(0);
    if (id == -1) return frame.YieldAfterReturn();
    return ScriptManager::YieldIntoWait(L, thread, {.dialog = id});
}

// The four setters of the user interface's callbacks: a function or its name; nil or ""
// switches one off. Anything else is said and changes nothing.
int SetCallbackName(lua_State* L, ScriptFrame& frame, const char* kind, void (DialogUI::*set)(const String&)) {
    if (!frame.Accept(1)) return 0;
    String name;
    const bool taken = ScriptManager::ToCallbackName(L, 1, kind, name);
    lua_settop(L, 0);
    if (taken) (DialogUI::Get().*set)(name);
    return frame.Results(0);
}

// The run of the id at stack index 1, read by a function taking exactly
// `count` arguments; the stack is emptied. Null when the count is wrong
// (reported) or no run has the id; `accepted` tells the two apart.
DialogInstance* InstanceAt(lua_State* L, ScriptFrame& frame, int count, bool& accepted, int* choice = nullptr) {
    accepted = frame.Accept(count);
    if (!accepted) return nullptr;
    const int id = ScriptManager::ToInteger(L, 1);
    if (choice) *choice = ScriptManager::ToInteger(L, 2);
    lua_settop(L, 0);
    return DialogManager::Get().FindInstance(id);
}

// Whether `choice` (from 1) names one of the run's choices.
bool HasChoice(DialogInstance* instance, int choice) {
    return instance && choice >= 1 && choice <= instance->GetNumChoices();
}

// Texts reach the scripts without their director's comments and acting
// commands unless the game keeps them.
void PushStripped(lua_State* L, String text) {
    if (StripDirectorsComments()) StripMarkup(text);
    lua_pushlstring(L, text.c_str(), text.size());
}

// A choice's text, by the run's accessor; "" without run or choice.
int PushChoiceText(lua_State* L, ScriptFrame& frame, String (DialogInstance::*text)(int)) {
    bool accepted = false;
    int choice = 0;
    DialogInstance* instance = InstanceAt(L, frame, 2, accepted, &choice);
    if (!accepted) return 0;
    PushStripped(L, HasChoice(instance, choice) ? (instance->*text)(choice - 1) : String());
    return frame.Results(1);
}

// The running solo item of the run `instance`; null without one.
DialogItem* SoloItemOf(DialogInstance* instance) {
    DialogItemInstance* solo = instance ? instance->GetSoloItemInstance() : nullptr;
    return solo ? solo->GetElement() : nullptr;
}

// The three setters of behaviour flags, which nothing clears.
int SetBehaviorFlag(lua_State* L, ScriptFrame& frame, uint32_t bit) {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    DialogManager::Get().SetBehaviorFlags(bit);
    return frame.Results(0);
}

}  // namespace

SCRIPT_FUNCTION(LuaDialog, 1, DialogRun, "int DialogRun(resource,dialogName)",
                "Run the dialog or solo item within the resource.  Returns an integer id for the instance.\n"
                "Optional 3rd parameter is the name of the start branch.") {
    frame.AcceptAny();
    ScriptManager::PushNumber(L, RunFromArguments(L, frame));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 2, DialogRunAndWait, "nil DialogRunAndWait(resource,dialogName)",
                "Run the dialog or solo item within the resource, and sleep until the dialog is complete.\n"
                "Returns nil, since by the time execution completes, the id will be invalid anyway.\n"
                "Optional 3rd parameter is the name of the start branch.") {
    frame.AcceptAny();
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "the dialog is not run");
    if (place.refused) return frame.Results(0);
    return WaitForRun(L, frame, place.thread, RunFromArguments(L, frame));
}

SCRIPT_FUNCTION(LuaDialog, 3, DialogContinue, "bool DialogContinue(instID,dialogName)",
                "Continue the dialog with the given id, running dialog dialogName.\n"
                "Optional 3rd parameter is the name of the start branch.\nReturns a bool denoting success.") {
    frame.AcceptAny();
    const RunArguments args = ReadRun(L, frame, true);
    lua_pushboolean(L, DialogManager::Get().Continue(args.id, args.name, args.startBranch));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 4, DialogContinueAndWait, "nil DialogContinueAndWait(instID,dialogName)",
                "Continue the dialog with the given id, running dialog dialogName.\n"
                "Optional 3rd parameter is the name of the start branch.\nSleeps until the dialog is complete.\n"
                "Returns nil, since by the time execution completes, the id will be invalid anyway") {
    frame.AcceptAny();
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "the dialog is not continued");
    if (place.refused) return frame.Results(0);
    const RunArguments args = ReadRun(L, frame, true);
    if (!DialogManager::Get().Continue(args.id, args.name, args.startBranch)) return frame.Results(0);
    return WaitForRun(L, frame, place.thread, args.id);
}

SCRIPT_FUNCTION(LuaDialog, 5, DialogStop, "bool DialogStop(instID)", "Terminates the dialog with the given id.") {
    if (!frame.Accept(1)) return 0;
    const int id = ScriptManager::ToInteger(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, DialogManager::Get().Stop(id));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 6, DialogStopAll, "nil DialogStopAll()", "Terminates all running dialogs.") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    DialogManager::Get().StopAll();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDialog, 7, DialogExists, "bool DialogExists(resource,dialogName)",
                "Returns a bool indicating whether a dialog or solo item exists with the given\n"
                "name in the dialog resource.  Optional 3rd parameter is a boolean value that\n"
                "indicates whether or not to check solo item visibility -- the default is false.\n") {
    frame.AcceptAny();
    const Handle<DialogResource> handle = ScriptManager::ToHandle<DialogResource>(L, 1);
    const String name = ScriptManager::ToText(L, 2);
    const bool checkVisibility = frame.Count() > 2 && lua_toboolean(L, 3);
    lua_settop(L, 0);
    const auto* resource = static_cast<DialogResource*>(handle.GetHandleObjectPointer());
    lua_pushboolean(L, resource && (resource->FindDialog(name) || resource->FindSoloItem(name, checkVisibility)));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 8, DialogSetBranch, "nil DialogSetBranch(instID,dialogName,dialogBranch)",
                "Set the given dialog name to begin at the given branch name.  If instID is nil,\n"
                "use the currently active dialog resource instance, if any.") {
    if (!frame.Accept(3)) return 0;
    const bool current = lua_isnoneornil(L, 1);
    const int id = ScriptManager::ToInteger(L, 1);
    const String dialogName = ScriptManager::ToText(L, 2);
    const String branchName = ScriptManager::ToText(L, 3);
    lua_settop(L, 0);
    DialogManager& manager = DialogManager::Get();
    if (DialogInstance* instance = current ? manager.GetCurrentInstance() : manager.FindInstance(id))
        instance->SetActiveBranch(dialogName, branchName);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDialog, 9, DialogUISetNewChoiceCallback, "nil DialogUISetNewChoiceCallback(callback)",
                "Sets the name of the lua function to call when a new dialog choice is available.\n"
                "The lua function must have the following prototype:\n\tfunction( dialogInstanceID )") {
    return SetCallbackName(L, frame, DialogUI::kNewChoiceCallback, &DialogUI::SetNewChoiceCallback);
}

SCRIPT_FUNCTION(LuaDialog, 10, DialogUISetDlgBeginCallback, "nil DialogUISetDlgBeginCallback(callback)",
                "Sets the name of the lua function to call when a dialog begins.\n"
                "The lua function must have the following prototype:\n\tfunction( dialogInstanceID )") {
    return SetCallbackName(L, frame, DialogUI::kDlgBeginCallback, &DialogUI::SetDlgBeginCallback);
}

SCRIPT_FUNCTION(LuaDialog, 11, DialogUISetDlgEndCallback, "nil DialogUISetDlgEndCallback(callback)",
                "Sets the name of the lua function to call when a dialog ends.\n"
                "The lua function must have the following prototype:\n\tfunction( dialogInstanceID )") {
    return SetCallbackName(L, frame, DialogUI::kDlgEndCallback, &DialogUI::SetDlgEndCallback);
}

SCRIPT_FUNCTION(LuaDialog, 12, DialogUISetDlgTestCallback, "nil DialogUISetDlgTestCallback(callback)",
                "Sets the name of the lua function to call when the dialog test button is pressed.\n"
                "The lua function must have the following prototype:\n\tfunction( dialogResourceName, dialogName )") {
    return SetCallbackName(L, frame, DialogUI::kDlgTestCallback, &DialogUI::SetDlgTestCallback);
}

SCRIPT_FUNCTION(LuaDialog, 13, DialogSelectChoice, "bool DialogSelectChoice(instanceID,choiceIndex)",
                "Selects the dialog choice with the given index for the instance with instanceID") {
    bool accepted = false;
    int choice = 0;
    DialogInstance* instance = InstanceAt(L, frame, 2, accepted, &choice);
    if (!accepted) return 0;
    const bool selected = HasChoice(instance, choice);
    if (selected) instance->SelectChoice(choice - 1);
    lua_pushboolean(L, selected);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 14, DialogGetNumChoices, "int DialogGetNumChoices(instanceID)",
                "Returns the number of dialog options available for the dialog instance with the given ID,\n"
                "or -1 if instance not found.") {
    bool accepted = false;
    DialogInstance* instance = InstanceAt(L, frame, 1, accepted);
    if (!accepted) return 0;
    ScriptManager::PushNumber(L, instance ? instance->GetNumChoices() : -1);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 15, DialogGetChoiceDispText, "string DialogGetChoiceDispText(instanceID,choiceIndex)",
                "Returns the display text for the dialog option at (1-indexed) choiceIndex for the\n"
                "dialog instance with instanceID, or an empty string if instance not found.") {
    return PushChoiceText(L, frame, &DialogInstance::GetChoiceDispText);
}

SCRIPT_FUNCTION(LuaDialog, 16, DialogGetChoiceFirstLine, "string DialogGetChoiceFirstLine(instanceID,choiceIndex)",
                "Returns the first line of text for the dialog option at (1-indexed) choiceIndex for\n"
                "the dialog instance with instanceID, or the empty string if instance not found.") {
    return PushChoiceText(L, frame, &DialogInstance::GetChoiceFirstLine);
}

SCRIPT_FUNCTION(LuaDialog, 17, DialogIsRunning, "bool DialogIsRunning(instID)",
                "Is the dialog instance with the given ID running?") {
    if (!frame.Accept(1)) return 0;
    const int id = ScriptManager::ToInteger(L, 1);
    lua_settop(L, 0);
    // An ended run waits only for the next update to go: it runs no longer.
    const DialogInstance* instance = DialogManager::Get().FindInstance(id);
    lua_pushboolean(L, instance && !instance->IsFinished());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 18, DialogGetPlaybackController, "pbc DialogGetPlaybackController(instID)",
                "Get the playback controller, if any, for the dialog the given ID.") {
    frame.AcceptAny(1, nullptr);
    DialogManager& manager = DialogManager::Get();
    // The id is read only when it is the one argument (nil is said by the number reader);
    // otherwise, and for an id of none, the current instance.
    DialogInstance* instance = frame.Count() == 1 ? manager.FindInstance(ScriptManager::ToInteger(L, 1)) : nullptr;
    lua_settop(L, 0);
    if (!instance) instance = manager.GetCurrentInstance();
    DialogItemInstance* item = instance ? instance->GetCurrentItemInstance() : nullptr;
    // Held while pushed: a script object made for it must not outlive it.
    const Ptr<PlaybackController> controller(item ? item->GetExchangeController() : nullptr);
    if (controller)
        ScriptManager::PushValue(L, controller.Get(), GetMetaClassDescription<PlaybackController>());
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 19, DialogGetInstanceActiveDlgName, "string DialogGetInstanceActiveDlgName(instID)",
                "returns the name of the active dialog within the instance") {
    bool accepted = false;
    DialogInstance* instance = InstanceAt(L, frame, 1, accepted);
    if (!accepted) return 0;
    const String name = instance ? instance->GetActiveDialogName() : String();
    lua_pushlstring(L, name.c_str(), name.size());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 20, DialogIsSoloItemRunning, "bool DialogIsSoloItemRunning(instID)",
                "whether the instance with the given id is currently executing a solo item") {
    if (!frame.Accept(1)) return 0;
    const int id = ScriptManager::ToInteger(L, 1);
    lua_settop(L, 0);
    DialogManager& manager = DialogManager::Get();
    DialogInstance* instance = manager.FindInstance(id);
    // A solo item started this frame waits in the pending map until it begins.
    lua_pushboolean(L, instance && (instance->GetSoloItemInstance() || manager.IsPendingSoloItem(id)));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 21, DialogIsSoloItemCutscene, "bool DialogIsSoloItemCutscene(instID)",
                "whether the solo item instance with the given id is a cutscene") {
    bool accepted = false;
    DialogInstance* instance = InstanceAt(L, frame, 1, accepted);
    if (!accepted) return 0;
    const DialogItem* item = SoloItemOf(instance);
    lua_pushboolean(L, item && item->mbCutscene);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 22, DialogGetSoloItemChore, "chore DialogGetSoloItemChore(instID)",
                "returns the chore for the item") {
    bool accepted = false;
    DialogInstance* instance = InstanceAt(L, frame, 1, accepted);
    if (!accepted) return 0;
    Handle<Chore> chore;
    if (DialogItem* item = SoloItemOf(instance)) {
        const int index = instance->GetSoloItemInstance()->GetCurrentExchangeIndex();
        if (index >= 0 && index < item->mExchanges.GetSize())
            if (const DialogExchange* exchange = item->GetExchange(index)) chore = exchange->mhChore;
    }
    if (!chore.GetHandleObjectPointer() || !ScriptManager::PushHandle(L, chore)) lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 23, DialogGetText, "string DialogGetText(resource,textName)",
                "Retrieve the text resource with the given name from a dialog resource.") {
    if (!frame.Accept(2)) return 0;
    const Handle<DialogResource> handle = ScriptManager::ToHandle<DialogResource>(L, 1);
    const String name = ScriptManager::ToText(L, 2);
    lua_settop(L, 0);
    String text;
    if (const auto* resource = static_cast<DialogResource*>(handle.GetHandleObjectPointer()))
        if (DialogText* found = resource->FindTextByName(name)) text = found->GetLangResProxy()->GetText();
    PushStripped(L, text);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaDialog, 24, DialogClearRuntimeState, "nil DialogClearRuntimeState()",
                "clears all dialog runtime state") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    DialogManager::Get().ClearRuntimeState();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDialog, 25, DialogAdvanceCurrentLine, "nil DialogAdvanceCurrentLine()",
                "advances dialog playback to the end of the current line\noptional 1st parameter is instance id to "
                "apply the advance to.\nOthewise all active instances are advanced.") {
    frame.AcceptAny();
    // Left out, every instance (-1); given, an id, nil said by the number reader.
    const int id = frame.Count() > 0 ? ScriptManager::ToInteger(L, 1) : -1;
    lua_settop(L, 0);
    if (id == -1)
        DialogManager::Get().AdvanceAllLines();
    else
        DialogManager::Get().AdvanceLine(id);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDialog, 26, DialogSanityCheck, "nil DialogSanityCheck()",
                "Checks dialog resources for non-unique ids") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    RunDialogSanityCheck();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDialog, 27, DialogSetChoreAgentRemap, "nil DialogSetChoreAgentRemap()",
                "Sets the remapping for agent names associated with chores initiated by the dialog system.\n"
                "Each set of parameters specifies the current agent name, followed by the new agent name.") {
    frame.AcceptAny();
    // An odd count, a nil at the end included, takes no pair at all: the remap is cleared.
    const int n = frame.Count();
    Map<String, String> remap;
    if (n >= 2 && n % 2 == 0)
        for (int i = 1; i < n; i += 2) remap[ScriptManager::ToText(L, i)] = ScriptManager::ToText(L, i + 1);
    lua_settop(L, 0);
    DialogManager::Get().SetChoreAgentRemap(remap);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDialog, 28, DialogSetBCItemExecuteBehavior, "nil DialogSetBCItemExecuteBehavior()",
                "Sets a flag in the Dialog system that triggers dialog item execution behavior\n"
                "from an earlier version of the system for backwards compatibility") {
    return SetBehaviorFlag(L, frame, DialogManager::eBCItemExecuteBehavior);
}

SCRIPT_FUNCTION(LuaDialog, 29, DialogSetBCEnterItemBehavior, "nil DialogSetBCEnterItemBehavior()",
                "Sets a flag in the Dialog system that triggers dialog enter item behavior\n"
                "from an earlier version of the system for backwards compatibility") {
    return SetBehaviorFlag(L, frame, DialogManager::eBCEnterItemBehavior);
}

SCRIPT_FUNCTION(LuaDialog, 30, DialogSetBGChoreBehaviorVersion2, "nil DialogSetBGChoreBehaviorVersion2()",
                "Sets flag in dialog system that triggers version 2 of the background chore behavior.\n"
                "This is marked by the existence of a stack of priorities for each playing bg chore and\n"
                "The ability to ajust priorities on the fly as needed") {
    return SetBehaviorFlag(L, frame, DialogManager::eBGChoreBehaviorVersion2);
}
