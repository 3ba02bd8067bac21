#pragma once
// The one door through which the engine enters Lua.
//
// Lua 5.1 raises an error by longjmp, and an error raised where no protected call
// waits ends the process (the panic function). A call of a game's function can raise,
// and so can a read that runs a game's metamethod (a global read through a strict
// `_G.__index`, a `__tostring`). So every call the engine makes into the game's code
// (a callback, a thread's slice, a script) runs behind ProtectedCall, and every work of
// the engine's own that may meet a game's metamethod behind RunProtected: an error there
// ends only what the engine was doing, and is said as a script error. No collection
// steps anywhere else (Collector.h), and the script heap's limit is held only against
// the game's own code (below), so a push, a table made or a number turned into a text
// in the engine's C++ meets no error.
//
// A work run behind the door (RunProtected) holds nothing that needs a destructor
// while it calls Lua: an error leaves it by longjmp. Texts and handles are read
// before, and results taken after.
#include "core/String.h"

#include <utility>

extern "C" {
#include <lua.h>
}

namespace ScriptManager {

// lua_pcall of the function below the top `arguments` values, the game's code: the
// status, with the error value on the stack when it is not 0. Every protected call the
// engine makes passes here or through RunProtected.
int ProtectedCall(lua_State* L, int arguments, int results);

// The function RunProtected's call enters its work through, kept in the engine's store
// (EngineStore.h), out of the registry. A call of it that is not that one (a game's code
// found it on the stack) runs nothing and raises "the engine's own".
int EnterProtectedWork(lua_State* L);

// Runs `work(L, data)` behind ProtectedCall. The top `arguments` values of L's stack
// are moved into the work's frame (indices 1 to `arguments` there, where the work leaves
// them); what it pushes above them is handed back as `results` values (LUA_MULTRET: all
// of them). The status, as ProtectedCall gives it.
using ProtectedWork = void (*)(lua_State* L, void* data);
int RunProtected(lua_State* L, ProtectedWork work, void* data, int arguments = 0, int results = 0);

// The same with a callable: `work(L)`.
template <class Work>
int RunProtected(lua_State* L, Work& work, int arguments = 0, int results = 0) {
    return RunProtected(
        L, [](lua_State* state, void* data) { (*static_cast<Work*>(data))(state); }, &work, arguments, results);
}

// Says the error a protected call left on top of L's stack, and pops it: "<what>:
// <the error's text>" on "ScriptError", and `what` failed (ReportScriptFailure), as a
// script's error is. `what` names what the engine was doing ("The script \"x.lua\"",
// "The garbage collection").
void ReportProtectedError(lua_State* L, const String& what);

// RunProtected whose error is said (ReportProtectedError): true when the work ended
// well; false, nothing left on the stack, when it raised.
template <class Work>
bool RunReported(lua_State* L, const String& what, Work& work, int arguments = 0, int results = 0) {
    if (RunProtected(L, work, arguments, results) == 0) return true;
    ReportProtectedError(L, what);
    return false;
}

// Makes `L`'s panic function one that says the error before the process ends.
void InstallPanicReport(lua_State* L);

// --- Whose code runs ---
// The game's code runs inside a protected call of it (ProtectedCall), outside every
// script function's body it calls; the engine's C++ runs everywhere else. The script
// heap's limit (SetAllocationLimit, for tests) holds only for the game's code: a memory
// error in the engine's would unwind it past what it holds.
namespace DoorState {
// Script functions' bodies running now, outside the protected calls they made.
inline constinit int gBodyDepth = 0;
// The innermost protected call is of the game's code (not a work of the engine's).
inline constinit bool gGameCall = false;
// The innermost protected call, by its number among all the run's (0: none): an error that
// leaves the game's code raised in it again later in it was caught by the game's code.
inline constinit unsigned long long gCall = 0;
inline constinit unsigned long long gCalls = 0;
}  // namespace DoorState

// Around a script function's body (RunScriptFunction). A body that never returns (an
// error raised past it) is counted out at the end of the protected call around it.
inline void EnterFunctionBody() { ++DoorState::gBodyDepth; }
inline void LeaveFunctionBody() {
    if (DoorState::gBodyDepth > 0) --DoorState::gBodyDepth;
}
inline bool InFunctionBody() { return DoorState::gBodyDepth > 0; }
// The game's own code runs now.
inline bool GameCodeRuns() { return DoorState::gGameCall && DoorState::gBodyDepth == 0; }
// A new state: neither a body nor the game's code runs.
void ResetDoorState();

}  // namespace ScriptManager
