#include "script/ScriptThreads.h"

#include "core/Console.h"
#include "core/FrameClock.h"
#include "core/FunctionBase.h"
#include "core/Seams.h"
#include "resource/FunctionList.h"
#include "script/EngineStore.h"
#include "script/LuaAdaptation.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ProtectedCall.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/StackIndex.h"
#include "script/YieldPlace.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

namespace {

LinkedList<ScriptObject> gThreads;

// A walk over the thread list in progress: the thread it visits next. Walks
// nest (a slice may wake every thread); unlinking a thread moves every walk
// that would visit it on to the thread after it.
struct ThreadWalk {
    ScriptObject* next;
    ThreadWalk* outer;
};
ThreadWalk* gpWalks = nullptr;

class ScopedWalk {
public:
    ScopedWalk() : mWalk{gThreads.mpHead, gpWalks} { gpWalks = &mWalk; }
    ~ScopedWalk() { gpWalks = mWalk.outer; }
    ScopedWalk(const ScopedWalk&) = delete;
    ScopedWalk& operator=(const ScopedWalk&) = delete;
    // The next thread, the walk moved past it; null at the end.
    ScriptObject* Take() {
        ScriptObject* thread = mWalk.next;
        if (thread) mWalk.next = LinkedList<ScriptObject>::Next(thread);
        return thread;
    }

private:
    ThreadWalk mWalk;
};

// ResumeAfterEnd: how many live, and the threads woken meanwhile (a thread leaves the
// list as it is unlinked, so none is resumed after it went).
int gResumeHolds = 0;
std::vector<ScriptObject*> gHeldResumes;

// The thread whose slice runs and its coroutine; restored when a slice returns, whether
// it failed or not, so a failing slice nested in another leaves the outer one current.
class CurrentThreadScope {
public:
    CurrentThreadScope(lua_State* co, ScriptObject* thread)
        : mOldCoroutine(ScriptManager::gpCurrentCoroutine), mOldThread(ScriptManager::gpCurrentThread) {
        ScriptManager::gpCurrentCoroutine = co;
        ScriptManager::gpCurrentThread = thread;
    }
    ~CurrentThreadScope() {
        ScriptManager::gpCurrentCoroutine = mOldCoroutine;
        ScriptManager::gpCurrentThread = mOldThread;
    }
    CurrentThreadScope(const CurrentThreadScope&) = delete;
    CurrentThreadScope& operator=(const CurrentThreadScope&) = delete;

private:
    lua_State* mOldCoroutine;
    ScriptObject* mOldThread;
};

// "name: message" (the message alone for an unnamed thread) on "ScriptError"; the
// thread's script has ended in an error.
void ReportThreadError(const String& name, lua_State* L, int index) {
    String text = name;
    if (!text.empty()) text.append(": ");
    text.append(ScriptManager::ErrorText(L, index));
    ConsoleReportScriptText(0, "ScriptError", text);
    String what("The script thread");
    if (!name.empty()) what.append(" \"").append(name).append("\"");
    ScriptManager::ReportScriptFailure(what);
}

// A coroutine that is running, or that resumed the one running.
bool IsActive(lua_State* co) {
    lua_Debug ar;
    return lua_status(co) == 0 && lua_getstack(co, 0, &ar) != 0;
}

// The wake callback a waiting thread puts into a play clock's or a dialog
// instance's end callbacks. It removes itself when it runs.
class ThreadWakeCallback : public FunctionBase {
public:
    enum Source : uint32_t { eController = 1, eDialog = 2 };

    ThreadWakeCallback(ScriptObject* thread, Source source, PlaybackController* controller, int dialogId)
        : FunctionBase(kMethodByValue), mpThread(thread), mSource(source), mpController(controller),
          mDialogId(dialogId) {}

    void Destroy(bool freeMemory) override {
        this->~ThreadWakeCallback();
        if (freeMemory) GetPool().Free(this, false);
    }
    void* GetObject() const override { return mpThread; }
    uint32_t GetFunctionKey() const override { return FoldAddress(reinterpret_cast<uintptr_t>(mpThread)) ^ mSource; }
    MetaClassDescription* GetArgumentDescription() const override {
        return mSource == eDialog ? GetMetaClassDescription<int>() : nullptr;
    }
    void Invoke(void*, MetaClassDescription*) override {
        if (mSource == eController)
            mpThread->OnControllerEnd(mpController);
        else
            mpThread->OnDialogEnd(mDialogId);
    }
    bool IsSameCallback(const FunctionBase& other) const override {
        auto* o = dynamic_cast<const ThreadWakeCallback*>(&other);
        return o && o->mpThread == mpThread && o->mSource == mSource;
    }

private:
    ScriptObject* mpThread;
    Source mSource;
    PlaybackController* mpController;
    int mDialogId;
};

// Removes every wake callback of `thread` of that source from `callbacks`.
void RemoveWakes(FunctionList* callbacks, ScriptObject* thread, ThreadWakeCallback::Source source) {
    if (!callbacks) return;
    ThreadWakeCallback probe(thread, source, nullptr, -1);
    callbacks->RemoveAll([&](const FunctionBase& cb) { return cb.IsSameCallback(probe); });
}

// The wait of the yield in progress (YieldIntoWait), taken by whoever resumed
// the thread once the slice is back. The yield's one value is the marker, so a
// record left behind by a yield that never came (the body's caller refused it:
// Lua's own refusal where the count of its C calls cannot be read) is never taken
// for a later yield of another kind (Yield, coroutine.yield); the next slice's end
// drops it.
struct PendingWait {
    ScriptObject* thread = nullptr;
    ScriptManager::ThreadWait wait;
};
PendingWait gPendingWait;
char gWaitMarker;

// Lets go of the results `thread` holds for its script (HoldWaitResults).
void DropWaitResults(ScriptObject* thread) {
    const int held = thread->mWaitResults;
    thread->mWaitResults = LUA_NOREF;
    if (held != LUA_NOREF) ScriptManager::ReleaseEngineReference(ScriptManager::GetState(), held);
}

// Takes the values from `first` to the top of L (popped) as the results `thread`'s
// waiting call gives its script when the thread goes on (ResumeThread hands them over).
void HoldWaitResults(lua_State* L, int first, ScriptObject* thread) {
    const int count = lua_gettop(L) - first + 1;
    DropWaitResults(thread);
    // A thread unlinked in its own slice never goes on: nothing is held for it.
    if (count <= 0 || thread->mbCollectable) {
        lua_settop(L, first - 1);
        return;
    }
    lua_createtable(L, count, 1);
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, first + i - 1);
        lua_rawseti(L, -2, i);
    }
    lua_pushinteger(L, count);
    lua_setfield(L, -2, "n");
    thread->mWaitResults = ScriptManager::MakeEngineReference(L);
    lua_settop(L, first - 1);
}

// Pushes the results `thread` holds (let go of) onto L: their count.
int PushWaitResults(lua_State* L, ScriptObject* thread) {
    if (thread->mWaitResults == LUA_NOREF) return 0;
    ScriptManager::PushEngineReference(L, thread->mWaitResults);
    DropWaitResults(thread);
    lua_getfield(L, -1, "n");
    const int count = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    lua_checkstack(L, count);
    for (int i = 1; i <= count; ++i) lua_rawgeti(L, -i, i);
    lua_remove(L, -count - 1);
    return count;
}

// After a slice of `thread` whose yielded or returned values begin at `first`
// of L's stack: when it yielded into a wait, the marker goes, the call's results
// are held for the thread's script and the thread sleeps (unless it waits a frame).
// Past the top, `first` only drops the record.
void TakePendingWait(lua_State* L, int first, ScriptObject* thread) {
    const PendingWait pending = gPendingWait;
    gPendingWait = PendingWait();
    if (first > lua_gettop(L) || !lua_islightuserdata(L, first) || lua_touserdata(L, first) != &gWaitMarker) return;
    lua_remove(L, first);
    if (pending.thread != thread) {
        lua_settop(L, first - 1);
        return;
    }
    HoldWaitResults(L, first, thread);
    if (pending.wait.oneFrame) return;
    if (pending.wait.dialog != -1) {
        ScriptManager::SleepThreadOnDialog(thread, pending.wait.dialog);
        return;
    }
    ScriptManager::SleepThread(thread, pending.wait.controller);
    if (pending.wait.timed) {
        thread->mbTimed = true;
        thread->mSecondsLeft = pending.wait.seconds;
    }
}

// "F: cannot <verb> inside pcall, which <who> cannot yield across; <undone>" on
// "ScriptError", the stack emptied: the function does nothing.
void ReportNoYield(lua_State* L, ScriptFrame& frame, const char* verb, const char* who, std::string_view undone) {
    std::string text = std::string("cannot ") + verb + " inside ";
    const String barrier = ScriptManager::YieldBarrier(L);
    text.append(barrier.c_str(), barrier.size()).append(", which ").append(who).append(" cannot yield across; ");
    text.append(undone);
    frame.Report(text);
    lua_settop(L, 0);
}

// Unlinks a thread that failed or finished in state `state`.
void EndThread(ScriptObject* thread, int state) {
    thread->mState = state;
    ScriptManager::UnlinkThread(thread);
}

ScriptObject* StartThreadNamed(lua_State* L, int index, const char* name, bool* raiseInScript) {
    using namespace ScriptManager;
    lua_State* mainState = GetState();
    if (!mainState || !L) return nullptr;
    index = AbsoluteIndex(L, index);
    int top = lua_gettop(L);
    if (index < 1 || index > top) return nullptr;
    int argumentCount = top - index;
    // The function's value and its arguments are pushed again below, beside the coroutine
    // and the thread's table: room for them (Lua grants a C function only 20 slots).
    if (!lua_checkstack(L, argumentCount + 8)) return nullptr;

    // vqCreateCoroutine(f); a value no coroutine can be made of fails here.
    PushEngineReference(L, GetCreateReference());
    lua_pushvalue(L, index);
    int status = ProtectedCall(L, 1, 1);
    if (status == 0 && !lua_isthread(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "the new script thread got no coroutine");
        status = LUA_ERRRUN;
    }
    if (status != 0) {
        lua_Debug ar;
        // The caller raises it, once its frames have let go of what they hold.
        if (raiseInScript && lua_getstack(L, 0, &ar)) {
            lua_replace(L, index);
            lua_settop(L, index);
            *raiseInScript = true;
            return nullptr;
        }
        ReportThreadError(String(name), L, -1);
        lua_settop(L, index - 1);
        return nullptr;
    }
    int coIndex = lua_gettop(L);
    lua_State* co = lua_tothread(L, coIndex);

    // A thread's start takes away the debug hook of the main state.
    RemoveScriptHook(mainState);

    // The thread's table, then coroutine.resume read behind the door: a strict script's
    // globals, or the game's own coroutine table, may raise.
    // The pool grows as it must: a thread always gets its object.
    ScriptObject* thread = CreateScriptObject(nullptr, nullptr);
    thread->Push(L, true);
    lua_pushliteral(L, "__CoRoutine");
    lua_pushvalue(L, coIndex);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    auto readResume = [](lua_State* state) {
        lua_getglobal(state, "coroutine");
        if (lua_istable(state, -1))
            lua_getfield(state, -1, "resume");
        else
            lua_pushnil(state);
        lua_remove(state, -2);
    };
    status = RunProtected(L, readResume, 0, 1);
    if (status != 0) {
        DeleteScriptObject(thread);
        lua_Debug ar;
        // The caller raises it, as above.
        if (raiseInScript && lua_getstack(L, 0, &ar)) {
            lua_replace(L, index);
            lua_settop(L, index);
            *raiseInScript = true;
            return nullptr;
        }
        ReportThreadError(String(name), L, -1);
        lua_settop(L, index - 1);
        return nullptr;
    }
    thread->mState = ScriptObject::eStateRunnable;
    thread->mName = name;
    lua_pushvalue(L, coIndex);
    for (int i = 1; i <= argumentCount; ++i) lua_pushvalue(L, index + i);
    for (int i = coIndex; i >= index; --i) lua_remove(L, i);

    {
        CurrentThreadScope current(co, thread);
        status = ProtectedCall(L, 1 + argumentCount, LUA_MULTRET);
    }
    if (status != 0 || !lua_toboolean(L, index)) {
        TakePendingWait(L, lua_gettop(L) + 1, thread);
        ReportThreadError(thread->mName, L, status != 0 ? -1 : index + 1);
        lua_settop(L, index - 1);
        EndThread(thread, ScriptObject::eStateFailed);
        return nullptr;
    }
    lua_remove(L, index);
    TakePendingWait(L, index, thread);
    gThreads.AddTail(thread);
    return thread;
}

}  // namespace

void ScriptObject::WaitOnController(PlaybackController* controller) {
    // An unlinked thread is the collector's: nothing may keep naming it.
    if (!controller || mbCollectable) return;
    if (mpController && mpController != controller) StopWaitingOnController();
    if (mpController != controller) {
        Seams::PlaybackControllerModifyRefCount(controller, +1);
        mpController = controller;
    }
    if (FunctionList* ends = Seams::PlaybackControllerEndCallbacks(controller))
        ends->Add(NewPooledCallback<ThreadWakeCallback>(this, ThreadWakeCallback::eController, controller, -1));
}

void ScriptObject::StopWaitingOnController() {
    PlaybackController* controller = mpController;
    if (!controller) return;
    mpController = nullptr;
    RemoveWakes(Seams::PlaybackControllerEndCallbacks(controller), this, ThreadWakeCallback::eController);
    Seams::PlaybackControllerModifyRefCount(controller, -1);
}

void ScriptObject::WaitOnDialog(int dialogId) {
    if (dialogId == -1 || mbCollectable) return;
    if (mDialogWait != -1 && mDialogWait != dialogId) StopWaitingOnDialog();
    mDialogWait = dialogId;
    if (FunctionList* ends = Seams::DialogInstanceEndCallbacks(dialogId))
        ends->Add(NewPooledCallback<ThreadWakeCallback>(this, ThreadWakeCallback::eDialog, nullptr, dialogId));
}

void ScriptObject::StopWaitingOnDialog() {
    if (mDialogWait == -1) return;
    int dialogId = mDialogWait;
    mDialogWait = -1;
    RemoveWakes(Seams::DialogInstanceEndCallbacks(dialogId), this, ThreadWakeCallback::eDialog);
}

void ScriptObject::OnControllerEnd(PlaybackController* controller) {
    if (controller == mpController)
        StopWaitingOnController();
    else
        RemoveWakes(Seams::PlaybackControllerEndCallbacks(controller), this, ThreadWakeCallback::eController);
    ScriptManager::WakeThread(this);
}

void ScriptObject::OnDialogEnd(int dialogId) {
    if (dialogId == mDialogWait)
        StopWaitingOnDialog();
    else
        RemoveWakes(Seams::DialogInstanceEndCallbacks(dialogId), this, ThreadWakeCallback::eDialog);
    ScriptManager::WakeThread(this);
}

namespace ScriptManager {

ScriptObject* StartThread(lua_State* L, int index, bool& raise) {
    // Named by where it was started, so that its error says which thread failed.
    const String where = GetRunningScriptLocation();
    const String name = where.empty() ? String() : String("ThreadStart at ").append(where);
    raise = false;
    return StartThreadNamed(L, index, name.c_str(), &raise);
}

ScriptObject* StartCallbackThread(lua_State* L, int index, const String& name) {
    return StartThreadNamed(L, index, name.c_str(), nullptr);
}

void ResumeThread(ScriptObject* thread) {
    lua_State* L = GetState();
    if (!L || !thread) return;
    int top = lua_gettop(L);
    // The table stays on the stack through the slice, so the thread outlives
    // a slice that unlinks it.
    thread->Push(L, true);
    if (!lua_istable(L, top + 1)) {
        lua_settop(L, top);
        return;
    }
    PushEngineReference(L, GetResumeReference());
    lua_pushliteral(L, "__CoRoutine");
    lua_rawget(L, top + 1);
    lua_State* co = lua_tothread(L, -1);
    // Resuming an active coroutine would fail it while it still runs.
    if (co && IsActive(co)) {
        lua_settop(L, top);
        return;
    }
    // What the call it waited in gives, as that call returns.
    const int results = PushWaitResults(L, thread);
    int status;
    {
        CurrentThreadScope current(co, thread);
        status = ProtectedCall(L, 1 + results, LUA_MULTRET);
    }
    TakePendingWait(L, status == 0 && lua_toboolean(L, top + 2) ? top + 3 : lua_gettop(L) + 1, thread);
    if (status != 0) {
        ReportThreadError(thread->mName, L, -1);
        EndThread(thread, ScriptObject::eStateFailed);
    } else if (!lua_toboolean(L, top + 2)) {
        const char* message = lua_tostring(L, top + 3);
        if (message && std::strcmp(message, "cannot resume dead coroutine") == 0) {
            EndThread(thread, ScriptObject::eStateFinished);
        } else {
            ReportThreadError(thread->mName, L, top + 3);
            EndThread(thread, ScriptObject::eStateFailed);
        }
    }
    lua_settop(L, top);
}

void UpdateThreads() {
    ScopedWalk walk;
    while (ScriptObject* thread = walk.Take()) {
        switch (thread->mState) {
        case ScriptObject::eStateSleeping:
            if (!thread->mbTimed) break;
            thread->mSecondsLeft -= gFrameTime;
            if (thread->mSecondsLeft > 0.0f) break;
            thread->mbTimed = false;
            if (--thread->mSleepCount > 0) break;
            thread->mSleepCount = 0;
            thread->mState = ScriptObject::eStateRunnable;
            ResumeThread(thread);
            break;
        case ScriptObject::eStateKillRequested:
            UnlinkThread(thread);
            break;
        case ScriptObject::eStateRunnable:
            ResumeThread(thread);
            break;
        default:
            break;
        }
    }
}

void SleepThread(ScriptObject* thread, PlaybackController* controller) {
    if (!thread) return;
    if (thread->mState == ScriptObject::eStateRunnable) {
        // A new sleep is untimed until Sleep says otherwise.
        thread->mbTimed = false;
        thread->mSecondsLeft = 0.0f;
        ++thread->mSleepCount;
        thread->mState = ScriptObject::eStateSleeping;
    } else if (thread->mState == ScriptObject::eStateSleeping) {
        if (!thread->mbTimed) thread->mSecondsLeft = 0.0f;
        ++thread->mSleepCount;
    }
    if (controller) thread->WaitOnController(controller);
}

NoCurrentThread::NoCurrentThread() : mOldCoroutine(gpCurrentCoroutine), mOldThread(gpCurrentThread) {
    gpCurrentCoroutine = nullptr;
    gpCurrentThread = nullptr;
}

NoCurrentThread::~NoCurrentThread() {
    gpCurrentCoroutine = mOldCoroutine;
    gpCurrentThread = mOldThread;
}

WaitPlace WaitingThread(lua_State* L, ScriptFrame& frame, std::string_view undone) {
    ScriptObject* thread = gpCurrentThread;
    if (!thread || L != gpCurrentCoroutine) {
        frame.Report("not called from a script thread");
        return {};
    }
    if (CanYield(L)) return {thread, false};
    ReportNoYield(L, frame, "wait", "a script thread", undone);
    return {nullptr, true};
}

bool YieldTaken(lua_State* L, ScriptFrame& frame) {
    if (CanYield(L)) return true;
    const bool thread = gpCurrentThread && L == gpCurrentCoroutine;
    if (thread || IsCoroutine(L)) {
        ReportNoYield(L, frame, "yield", thread ? "a script thread" : "a coroutine", "nothing is done");
        return false;
    }
    frame.Report("not called from a script thread or a coroutine; nothing is done");
    lua_settop(L, 0);
    return false;
}

int YieldIntoWait(lua_State* L, ScriptObject* thread, const ThreadWait& wait, int results) {
    gPendingWait = PendingWait{thread, wait};
    // The marker, then the results: what lies below them goes.
    const int below = lua_gettop(L) - std::max(0, std::min(results, lua_gettop(L)));
    for (int i = 0; i < below; ++i) lua_remove(L, 1);
    lua_pushlightuserdata(L, &gWaitMarker);
    lua_insert(L, 1);
    return ScriptFrame::kYieldAfterReturn;
}

void SleepThreadOnDialog(ScriptObject* thread, int dialogId) {
    if (!thread || dialogId == -1) return;
    SleepThread(thread, nullptr);
    thread->WaitOnDialog(dialogId);
}

void WakeThread(ScriptObject* thread) {
    if (!thread || thread->mState != ScriptObject::eStateSleeping) return;
    if (--thread->mSleepCount > 0) return;
    // A timed sleep cut short is over: left set, its countdown would end the
    // thread's next, untimed wait at the next update.
    thread->mbTimed = false;
    thread->mSleepCount = 0;
    thread->mState = ScriptObject::eStateRunnable;
    if (gResumeHolds > 0) {
        gHeldResumes.push_back(thread);
        return;
    }
    ResumeThread(thread);
}

ResumeAfterEnd::ResumeAfterEnd() { ++gResumeHolds; }

ResumeAfterEnd::~ResumeAfterEnd() {
    if (--gResumeHolds > 0) return;
    // One at a time: a resumed thread may end a play of its own, and wake others.
    while (!gHeldResumes.empty() && gResumeHolds == 0) {
        ScriptObject* thread = gHeldResumes.front();
        gHeldResumes.erase(gHeldResumes.begin());
        // Still runnable and listed: nothing killed or put it to sleep again meanwhile.
        if (IsThreadListed(thread) && thread->mState == ScriptObject::eStateRunnable) ResumeThread(thread);
    }
}

void WakeAllThreads() {
    ScopedWalk walk;
    while (ScriptObject* thread = walk.Take())
        if (thread->mState == ScriptObject::eStateSleeping) WakeThread(thread);
}

void SleepAllThreads() {
    for (ScriptObject* thread = gThreads.mpHead; thread; thread = LinkedList<ScriptObject>::Next(thread))
        SleepThread(thread, nullptr);
}

void UnlinkThread(ScriptObject* thread) {
    if (!thread) return;
    std::erase(gHeldResumes, thread);
    if (IsThreadListed(thread)) {
        for (ThreadWalk* walk = gpWalks; walk; walk = walk->outer)
            if (walk->next == thread) walk->next = LinkedList<ScriptObject>::Next(thread);
        gThreads.Remove(thread);
    }
    // Out of the list a thread never runs again: a sleeping or runnable one
    // (ClearAll) is finished, so no wake resumes it and it stops counting as running.
    if (thread->mState == ScriptObject::eStateSleeping || thread->mState == ScriptObject::eStateRunnable)
        thread->mState = ScriptObject::eStateFinished;
    thread->StopWaitingOnController();
    thread->StopWaitingOnDialog();
    DropWaitResults(thread);
    if (!thread->mbCollectable) ReleaseToCollector(thread);
}

void UnlinkAllThreads() {
    while (gThreads.mpHead) UnlinkThread(gThreads.mpHead);
}

const LinkedList<ScriptObject>& GetThreadList() { return gThreads; }
int GetThreadCount() { return gThreads.mCount; }

bool ThreadsCanAct(String* what) {
    if (!GetPendingScript().empty()) {
        if (what) *what = String("the script \"").append(GetPendingScript()).append("\" waits to be loaded");
        return true;
    }
    for (ScriptObject* t = gThreads.mpHead; t; t = LinkedList<ScriptObject>::Next(t)) {
        const bool runs = t->mState == ScriptObject::eStateRunnable || t->mState == ScriptObject::eStateKillRequested;
        if (!runs && !(t->mState == ScriptObject::eStateSleeping && t->mbTimed)) continue;
        if (what) {
            // Its name says where it was started; the place, where it is now.
            *what = String("the script thread \"").append(t->mName).append(runs ? "\" runs" : "\" sleeps for a time");
            const String place = GetThreadPlace(t);
            if (!place.empty()) what->append(" at ").append(place);
        }
        return true;
    }
    return false;
}

String GetThreadPlace(ScriptObject* thread) {
    lua_State* L = GetState();
    if (!L || !thread) return String();
    const int top = lua_gettop(L);
    thread->Push(L, true);
    lua_State* co = nullptr;
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "__CoRoutine");
        lua_rawget(L, -2);
        co = lua_tothread(L, -1);
    }
    // The coroutine stays reachable from the thread's table while it is read.
    String place = co ? GetScriptPlace(co) : String();
    lua_settop(L, top);
    return place;
}

bool IsThreadListed(const ScriptObject* thread) { return thread->mpPrev || gThreads.mpHead == thread; }

ScriptObject* FirstSleepingThread() {
    for (ScriptObject* t = gThreads.mpHead; t; t = LinkedList<ScriptObject>::Next(t))
        if (t->mState == ScriptObject::eStateSleeping) return t;
    return nullptr;
}

}  // namespace ScriptManager
