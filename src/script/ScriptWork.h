#pragma once
// Engine work, and the script calls that wait for it to end.
//
// A game's script runs inside the engine's own work whenever the engine calls it
// synchronously: a callback (subtitle, dialog, key, rollover, trigger, walk, movie,
// quit, input), the loading call a load runs, a scene's entry text. The work it interrupts still holds what it was reading (a
// language database, a chore, a scene's agent list). So while work is under way, a
// call to a script function that frees or replaces such things (a purge, an unload,
// a language switch, a scene opened, a new or loaded game) is not run: it is kept,
// with its arguments, and run when the outermost work ends, in the order asked. The
// callback gets no results from it. Every other call acts at once.
//
// Work is: every script function while it runs (but those whose only job is to run
// script: ThreadStart, DoString), and the frame's steps other than the script step
// (the app holds an EngineWork around them). A script thread's slice (at the script
// step, or woken once a play let go), or script run by a caller that holds no work
// (a test), is not inside work.
#include <cstdint>

#include "core/String.h"

extern "C" {
#include <lua.h>
}

class LuaFunctionRegObject;

namespace ScriptManager {

// What a script function is to engine work, by its name.
enum class WorkRole : uint8_t {
    eWork,          // it is work while it runs
    eWaitsForWork,  // it frees or replaces what work holds: inside work, it waits
    eRunsScript,    // it only runs script: the script is where the caller was
};
WorkRole WorkRoleOf(const char* name);

// Engine work from C++ code: the outermost one's end runs the calls that waited.
class EngineWork {
public:
    EngineWork();
    ~EngineWork();
    EngineWork(const EngineWork&) = delete;
    EngineWork& operator=(const EngineWork&) = delete;
};

bool IsEngineAtWork();

// A script thread's slice outside the script step (one woken by a play's end, once the
// play has let go of what it held) runs as it would at the script step: its calls act
// at once. What the work around it kept waits on, for that work's end.
class WorkPause {
public:
    WorkPause();
    ~WorkPause();
    WorkPause(const WorkPause&) = delete;
    WorkPause& operator=(const WorkPause&) = delete;

private:
    int mDepth;
};

// For the script functions' common wrapper, which a long jump (a script error) may
// leave without LeaveWork: the protected calls that catch such errors put the depth
// back as they found it (WorkDepth, then RestoreWorkDepth), and the script step
// starts from none.
void EnterWork();
void LeaveWork();
int WorkDepth();
void RestoreWorkDepth(int depth);

// Set while the object cache's loading call runs: what it asks for is carried out
// with the loading call held off, as its own loads are.
void SetInLoadingCall(bool in);
bool InLoadingCall();
// Keeps the call of `record` with the arguments on L's stack, to run when work ends.
void DeferCall(lua_State* L, const LuaFunctionRegObject& record);
// Runs the kept calls, when no work is under way; a call a kept call makes inside
// its own work runs when that call ends, before the calls kept after it.
void RunDeferredCalls();
// Forgets the kept calls (their arguments live in a state being closed).
void DropDeferredCalls();
// The place a kept call was asked at while it runs, for its reports; empty otherwise.
const String& DeferredCallPlace();

}  // namespace ScriptManager
