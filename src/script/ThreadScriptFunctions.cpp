// The "LuaThread" script functions: start, yield, sleep, wake, kill and query
// script threads. A script names a thread by the table ThreadStart or
// GetCurrentThread gave it.
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"

SCRIPT_FUNCTION_FILE(ThreadScriptFunctions)

namespace {

bool IsThreadState(int state) {
    return state >= ScriptObject::eStateSleeping && state <= ScriptObject::eStateFailed;
}

// The thread a sleep, wake or kill is given; null when there is none to act on, and the
// call then does nothing (`nothingDone`: "nothing is woken"). Nil (a thread variable not
// set yet, or a misspelt global) and a thread that has ended are states a sound game may
// meet, said on "ScriptWarning" so that a thread meant and missed is found; so is, to a
// sleep or wake, a thread a kill is asked for, which would never see it. Any other value,
// and a table of no thread, are mistakes, said on "ScriptError".
ScriptObject* ThreadAt(lua_State* L, ScriptFrame& frame, int index, const char* nothingDone, bool killing = false) {
    if (lua_isnoneornil(L, index)) {
        frame.Warn("argument " + std::to_string(index) + " is nil, which names no thread; " + nothingDone);
        return nullptr;
    }
    if (!lua_istable(L, index)) {
        ScriptManager::ReportNotTaken(L, index, "a thread (the table ThreadStart or GetCurrentThread gives)");
        return nullptr;
    }
    ScriptObject* thread = ScriptManager::ToScriptObject(L, index);
    if (thread && !IsThreadState(thread->mState)) {
        frame.Report("the object is not a thread");
        return nullptr;
    }
    if (!thread || thread->mState == ScriptObject::eStateSleeping || thread->mState == ScriptObject::eStateRunnable)
        return thread;
    const char* state = " has ended; ";
    if (thread->mState == ScriptObject::eStateKillRequested && ScriptManager::IsThreadListed(thread)) {
        if (killing) return thread;  // the kill asked for stands
        state = " is being killed (ThreadKill); ";
    }
    std::string said = "the script thread";
    if (!thread->mName.empty()) said.append(" ").append(ScriptFrame::Quoted(thread->mName));
    frame.Warn(said.append(state).append(nothingDone));
    return nullptr;
}

// The thread a sleep, wake or kill is given, its one argument (ThreadAt), the stack
// emptied. No argument where no script thread runs is most often GetCurrentThread's
// nothing there (`ThreadSleep(GetCurrentThread())` at the boot script's top level): said
// so, in place of the count alone.
ScriptObject* GivenThread(lua_State* L, ScriptFrame& frame, const char* nothingDone, bool killing = false) {
    if (frame.Count() == 0 && !ScriptManager::gpCurrentThread) {
        frame.Report(std::string("no thread is given (not called from a script thread, where GetCurrentThread "
                                 "gives none); ") + nothingDone);
        return nullptr;
    }
    if (!frame.Accept(1)) return nullptr;
    ScriptObject* thread = ThreadAt(L, frame, 1, nothingDone, killing);
    lua_settop(L, 0);
    return thread;
}

}  // namespace

SCRIPT_FUNCTION(LuaThread, 1, ThreadStart, "thread ThreadStart(function_to_start)",
                "Starts a new thread of execution.\nThe thread begins execution immeadiatly.") {
    frame.AcceptAny();
    if (lua_type(L, 1) != LUA_TFUNCTION) {
        ScriptManager::ReportNotTaken(L, 1, "a function");
        lua_settop(L, 0);
        return 0;
    }
    bool raise = false;
    ScriptObject* thread = ScriptManager::StartThread(L, 1, raise);
    if (raise) return frame.RaiseAfterReturn();
    lua_settop(L, 0);
    if (thread)
        thread->Push(L, false);
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaThread, 2, GetNumExecutingThreads, "num GetNumExecutingThreads()",
                "Gets the number of currently executing threads.") {
    if (!frame.Accept(0)) return 0;
    ScriptManager::PushNumber(L, ScriptManager::GetThreadCount());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaThread, 3, GetCurrentThread, "thread GetCurrentThread()", "Get the currently executing thread.") {
    if (!frame.Accept(0)) return 0;
    // Outside a thread the script gets no value (nil to a variable), and the mistake
    // is said as the waits say it.
    if (!ScriptManager::gpCurrentThread) {
        frame.Report("not called from a script thread; no thread is given");
        return 0;
    }
    ScriptManager::gpCurrentThread->Push(L, false);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaThread, 4, Yield, "nil Yield()", "Causes this thread to halt execution for one frame.") {
    if (!frame.Accept(0)) return 0;
    if (!ScriptManager::YieldTaken(L, frame)) return frame.Results(0);
    return frame.YieldAfterReturn();
}

SCRIPT_FUNCTION(LuaThread, 5, Sleep, "nil Sleep(seconds)",
                "Causes this thread to halt execution for the given number of seconds.") {
    if (!frame.Accept(1)) return 0;
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "the thread does not sleep");
    if (place.refused) return frame.Results(0);
    ScriptObject* thread = place.thread;
    if (!thread) {
        lua_settop(L, 0);
        return 0;
    }
    const float seconds = ScriptManager::ToNumber(L, 1);
    // A wait that never ends is a mistake: the thread goes on at once.
    if (!frame.AcceptFinite("the time", seconds)) {
        lua_settop(L, 0);
        return 0;
    }
    return ScriptManager::YieldIntoWait(L, thread, {.timed = true, .seconds = seconds});
}

SCRIPT_FUNCTION(LuaThread, 6, ThreadSleep, "nil ThreadSleep(thread)",
                "Causes a thread to halt execution till someone else wakes it up.") {
    ScriptObject* thread = GivenThread(L, frame, "nothing is put to sleep");
    if (thread) ScriptManager::SleepThread(thread, nullptr);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaThread, 7, ThreadWake, "nil ThreadWake(thread)", "Causes a sleeping thread to resume execution.") {
    ScriptObject* thread = GivenThread(L, frame, "nothing is woken");
    if (thread) ScriptManager::WakeThread(thread);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaThread, 8, ThreadSleepAll, "nil ThreadSleepAll()",
                "Causes all threads to halt execution till someone else wakes them up.") {
    if (!frame.Accept(0)) return 0;
    ScriptManager::SleepAllThreads();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaThread, 9, ThreadWakeAll, "nil ThreadWakeAll()", "Causes all sleeping threads to resume execution.") {
    if (!frame.Accept(0)) return 0;
    ScriptManager::WakeAllThreads();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaThread, 10, ThreadKill, "nil ThreadKill(thread)", "Kills the specified thread.") {
    ScriptObject* thread = GivenThread(L, frame, "nothing is killed", true);
    if (thread) thread->mState = ScriptObject::eStateKillRequested;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaThread, 11, ThreadIsRunning, "bool ThreadIsRunning(thread)",
                "Returns true if the given thread is executing or sleeping.\noptional additional paramters for "
                "querying multiple threadsie: ThreadIsRunning( thread1, thread2, thread3 ) returns true if    any "
                "of those threads are running") {
    frame.AcceptAny();
    bool running = false;
    for (int i = 1; i <= frame.Count() && !running; ++i) {
        ScriptObject* thread = ScriptManager::ToScriptObject(L, i);
        running = thread && (thread->mState == ScriptObject::eStateSleeping ||
                             thread->mState == ScriptObject::eStateRunnable);
    }
    lua_settop(L, 0);
    lua_pushboolean(L, running);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaThread, 12, ThreadIsSleeping, "bool ThreadIsSleeping(thread)",
                "Returns true if the given thread is sleeping.") {
    if (!frame.Accept(1)) return 0;
    ScriptObject* thread = ScriptManager::ToScriptObject(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, thread && thread->mState == ScriptObject::eStateSleeping);
    return frame.Results(1);
}
