#pragma once
// The script host: one Lua state, in its own heap, in which the game's scripts
// run. ScriptManager is a set of globals and free functions, not an object.
//
// Start-up (Initialize): the heap (2 MB, grows), the state, the libraries in
// the engine's order with the changes of LuaAdaptation.h, "print" and
// "_ALERT", every category of script functions (ScriptCategories.h), the boot
// text (vqCreateCoroutine, vqResumeCoroutine, _vqbCollectGlobals,
// vqSetErrorOnGlobalCreation, vqDoSystemFile) and the property-set metatable.
// A pending script (SetPendingScript) is loaded by the next Update into a
// fresh state.
#include "core/MemoryHeap.h"
#include <set>
#include "core/String.h"
#include "script/LuaFunctionRegObject.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <lua.h>
}

class ScriptObject;

namespace ScriptManager {

// --- State ---
// The one state; null before Initialize and after Shutdown.
lua_State* GetState();
// Counts the states Initialize made: what a state left behind (a reference of
// the engine's) is only good while this is unchanged.
uint64_t GetStateGeneration();
void Initialize();
// Clears, closes the state; the heap stays reserved for a restart.
void Shutdown();
// Drops every script object and script thread, then collects garbage. `scriptsClose`:
// the game's scripts close after it (a new game, a loaded game, the quit), so what a
// finalizer it runs calls of the engine does nothing; a scene's reset passes false, its
// scripts going on.
void ClearAll(bool scriptsClose = true);
// Shutdown, Initialize, then runs the named script, which is the current
// script name while it runs and after; false when it failed (the new state
// runs all the same, the name goes back to what it was). `caller` ("x.lua:3:
// NewGame"), when given, heads the report of a script that cannot be read.
bool RestartWithScript(const String& name, const String& caller = String());
// The script loaded at the next Update, in a fresh state; with `restart` the
// game state (dialogs, script objects, runtime property sets) goes first. When
// that script cannot be read or ends in an error, `onFailure` (when given) is
// called with its name after the error's report; a later pending script
// replaces both.
using PendingScriptFailure = void (*)(const String& name);
void SetPendingScript(const String& name, bool restart, PendingScriptFailure onFailure = nullptr);
const String& GetPendingScript();
// SetPendingScript for a script's or the command line's request (`what` names it:
// "LoadScript", "NewGame"): an empty name loads nothing and is reported on
// "ScriptError", with `place` (the calling script's: GetScriptPlace of the state that
// called, so a finalizer's own line), as a failure (ReportScriptFailure); a script that
// cannot be read is said with that place too.
void RequestScript(const char* what, const String& name, bool restart, const String& place);
// Once per frame: the pending script first, then the script threads' walk
// (ScriptThreads.h).
void Update();
// Runs the preferences' "Project Script" when it names one.
void RunProjectScript();
// Calls vqDoSystemFile with the preferences' "LUA System File" when it names one.
void DoSystemFile();
// A full collection, when a state exists.
void CollectGarbage();
// Bytes in use on the script heap.
size_t GetMemoryInUse();

// --- The state's close ---
namespace CloseState {
inline constinit int gClosing = 0;
}  // namespace CloseState
// True while the game's scripts close (the collection of a ClearAll before the close, the
// close of the state): what a finalizer run then calls of the engine does nothing
// (RunScriptFunction).
inline bool StateCloses() { return CloseState::gClosing > 0; }

// --- Globals other parts of the host read and write ---
extern lua_State* gpCurrentCoroutine; // the coroutine being resumed, or null
extern ScriptObject* gpCurrentThread; // the script thread being resumed, or null
bool GetCallbacksAsThreads();
void SetCallbacksAsThreads(bool on);
const String& GetCurrentScriptName();
void SetCurrentScriptName(const String& name);
// The engine's references made by Initialize (EngineStore.h; LUA_NOREF without a state).
int GetObjectKeyReference();  // the text "__ScriptObject"
int GetCreateReference();     // vqCreateCoroutine
int GetResumeReference();     // vqResumeCoroutine
int GetMetaTableReference();  // "PropertySetMetaTable"
const String& GetMetaTableName();

// --- Script functions ---
// Sets the trace flag of every registered function of that exact name.
void SetTrace(const char* name, bool on);
// Registers every record of `list` and appends it to the category list, as
// Initialize does for each category (tests add lists of their own this way).
void RegisterCategory(LuaFunctionList& list);
// The function list of every category registered since the last Initialize, in order.
const std::vector<LuaFunctionList*>& GetCategoryList();
std::set<LuaFunctionRegObject*>& GetRegistrationSet();

// --- Script locations and reports ---
// Told of every script error that ends a script (a pending script that cannot be
// read or fails, a script thread or callback that fails, a text that does not
// compile), after its report; `what` names it ("The script \"x.lua\"", "The
// script thread started at x.lua:3"). The program ends a headless run there.
using ScriptFailureHandler = void (*)(const String& what);
void SetScriptFailureHandler(ScriptFailureHandler handler);
void ReportScriptFailure(const String& what);
// "chunk:line" of the innermost script code running now (in the script thread being
// resumed, else in the main state), empty when no script runs.
String GetRunningScriptLocation();
// "chunk:line" of the script code that called the running C function.
String GetScriptLocation(lua_State* L);
// "chunk:line" of the innermost script code of L's stack (a yielded coroutine's: the
// line it waits at); empty when it has none.
String GetScriptPlace(lua_State* L);
// Whether a function's source (lua_Debug's `source`) is the host's own Lua text, which
// defines its helpers (vqResumeCoroutine...): no game's code.
bool IsHostChunk(const char* source);
// The Lua "print": each string argument on "ScriptOutput".
int PrintHandler(lua_State* L);
// The Lua "_ALERT": each string argument on "ScriptError".
int AlertHandler(lua_State* L);

// --- Property-set metatable ---
int ObjectIndexHandler(lua_State* L);
int ObjectNewIndexHandler(lua_State* L);

// --- Script heap ---
// Defined in ScriptManager.cpp; read inline, as the allocator takes every block of the
// state's from it.
extern MemoryHeap gScriptHeap;
inline MemoryHeap& GetHeap() { return gScriptHeap; }
// Refuses any request that would take the heap's bytes in use past `bytes`
// (0: no limit). For tests of memory exhaustion.
void SetAllocationLimit(size_t bytes);

}  // namespace ScriptManager
