// The "LuaDialog" functions that run, continue, stop and wait for dialogs and
// solo items, and that set what every run shares: the behaviour flags and the
// agent remap of dialog chores. Each is a thin layer over the dialog manager.
//
// Ids are script numbers truncated toward zero (anything else reads as 0, an
// id of nothing); names are texts or numbers (anything else reads as "").
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogProjectRoots.h"
#include "dialog/DialogResource.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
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

// Sleeps the calling thread until the run `id` ends (with -1, for one frame
// only) and yields it. Only the thread's own coroutine can yield it: elsewhere
// the run goes on unwaited and the function returns nothing.
int WaitForRun(lua_State* L, ScriptFrame& frame, int id) {
    ScriptObject* thread = ScriptManager::gpCurrentThread;
    if (!thread || L != ScriptManager::gpCurrentCoroutine) return frame.Results(0);
    // Asked first: a yield the library refuses (under pcall) raises its error
    // before the thread sleeps, so the thread does not run on asleep.
    const int yielded = ScriptManager::Yield(L);
    ScriptManager::SleepThreadOnDialog(thread, id);
    return yielded;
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
    return WaitForRun(L, frame, RunFromArguments(L, frame));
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
    const RunArguments args = ReadRun(L, frame, true);
    if (!DialogManager::Get().Continue(args.id, args.name, args.startBranch)) return frame.Results(0);
    return WaitForRun(L, frame, args.id);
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
    const bool current = lua_isnil(L, 1);
    const int id = ScriptManager::ToInteger(L, 1);
    const String dialogName = ScriptManager::ToText(L, 2);
    const String branchName = ScriptManager::ToText(L, 3);
    lua_settop(L, 0);
    DialogManager& manager = DialogManager::Get();
    if (DialogInstance* instance = current ? manager.GetCurrentInstance() : manager.FindInstance(id))
        instance->SetActiveBranch(dialogName, branchName);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDialog, 17, DialogIsRunning, "bool DialogIsRunning(instID)",
                "Is the dialog instance with the given ID running?") {
    if (!frame.Accept(1)) return 0;
    const int id = ScriptManager::ToInteger(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, DialogManager::Get().FindInstance(id) != nullptr);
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
    const int n = frame.Count();
    // An odd count takes no pair at all: the remap is cleared.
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
