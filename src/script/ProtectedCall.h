#pragma once
// The one door through which the engine enters Lua.
//
// Lua 5.1 raises an error by longjmp, and an error raised where no protected call
// waits ends the process (the panic function). Much more than a call of a game's
// function can raise: any push that allocates may run a collection step, and so a
// game's finalizer (`__gc`); a read of a global may run the globals' `__index`; any
// allocation may fail. So every call the engine makes into Lua that is not a script
// function's own work (a collection, a global read, a callback and the pushing of its
// arguments, the closing of the state) runs behind ProtectedCall: an error there ends
// only what the engine was doing, and is said as a script error.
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

// lua_pcall of the function below the top `arguments` values: the status, with the
// error value on the stack when it is not 0. Every protected call the engine makes
// passes here.
int ProtectedCall(lua_State* L, int arguments, int results);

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

}  // namespace ScriptManager
