#pragma once
// Script threads: Lua coroutines that the host resumes once per frame, in the
// order they were started. A thread is a ScriptObject without engine object;
// its table holds the coroutine under "__CoRoutine". A thread sleeps for a
// time (the frame time counts it down), until woken as often as it was put to
// sleep, until a play clock ends or until a dialog ends.
//
// States: 2 sleeping, 3 runnable, 4 kill requested (unlinked by the next
// Update), 5 finished, 6 failed. A finished or failed thread leaves the list
// and is handed to Lua's collector, which frees it with its table.
//
// The walks over the list (Update, WakeAllThreads) survive any slice: one that
// ends, unlinks or lets the collector free any other thread.
#include "core/LinkedList.h"
#include "core/String.h"

#include <string_view>

extern "C" {
#include <lua.h>
}

class PlaybackController;
class ScriptFrame;
class ScriptObject;

namespace ScriptManager {

// Starts the function at `index` of L's stack, with the values above it as
// its arguments, as a new thread and runs its first slice at once. The
// function and its arguments are replaced on L's stack by what the first
// slice returned or yielded. A first slice that fails is reported and gives
// null, as does a value no coroutine can be made of: that error is for the
// script running on L when there is one (`raise` set, the error value alone
// left in place of the function and its arguments, for the caller to raise
// once its frames are gone), else reported.
ScriptObject* StartThread(lua_State* L, int index, bool& raise);
// The same with the thread's name, and for the engine's calls into scripts:
// a value that cannot become a thread is reported, never raised.
ScriptObject* StartCallbackThread(lua_State* L, int index, const String& name);

// Runs one slice of the thread. A thread whose coroutine is active (it is
// running, or resumed the one running) is left alone.
void ResumeThread(ScriptObject* thread);
// The per-frame walk: timed sleeps count down by the frame time (waking at 0),
// kill-requested threads are unlinked, runnable ones get one slice.
void UpdateThreads();

// One more sleep (count + 1); with a controller, its end wakes the thread once.
void SleepThread(ScriptObject* thread, PlaybackController* controller);

// While one lives, no script thread is current: the engine runs a game's code that must
// finish at once (the loading call, a callback while callbacks do not run as threads),
// where GetCurrentThread gives none and a wait is said as outside a thread, whatever
// thread's work ran the code. A thread resumed meanwhile is current in its slice.
class NoCurrentThread {
public:
    NoCurrentThread();
    ~NoCurrentThread();
    NoCurrentThread(const NoCurrentThread&) = delete;
    NoCurrentThread& operator=(const NoCurrentThread&) = delete;

private:
    lua_State* mOldCoroutine;
    ScriptObject* mOldThread;
};

// What a function that waits may do where it is called (WaitingThread).
struct WaitPlace {
    // The script thread to put to sleep once its work has begun; null: the work goes on
    // unwaited.
    ScriptObject* thread = nullptr;
    // Said: the thread cannot yield here, so the function does none of its work (the stack
    // is emptied) and returns what it returns on failure.
    bool refused = false;
};
// Asked by every function that waits, before any of its work (`undone` says what is then
// not done: "the chore is not played"):
// - in the code of the script thread whose slice runs, where that thread can yield: the thread;
// - in that thread where Lua cannot yield it (under the game's pcall or xpcall, in a function a
//   library function calls back as table.sort does, in a metamethod or a for loop's iterator):
//   refused, said on "ScriptError" as "F: cannot wait inside pcall, which a script thread
//   cannot yield across; <undone>";
// - anywhere else (the boot script's top level, a coroutine the game made, a finalizer, which
//   runs on a thread of the engine's own): none, said as "F: not called from a script thread".
WaitPlace WaitingThread(lua_State* L, ScriptFrame& frame, std::string_view undone);
// Asked by Yield: whether L can yield (a script thread, or a coroutine the game made, where
// nothing stands in the way). Otherwise said on "ScriptError" as WaitingThread says it (a
// coroutine's "which a coroutine cannot yield across"), or, where no coroutine runs, as "not
// called from a script thread or a coroutine", with "nothing is done"; the stack emptied.
bool YieldTaken(lua_State* L, ScriptFrame& frame);

// What a yielding thread waits for: one more sleep, with the end of
// `controller` (when given) or of the dialog run `dialog` waking it, or timed to `seconds`;
// with `oneFrame`, no sleep: the next frame's slice.
struct ThreadWait {
    PlaybackController* controller = nullptr;
    bool timed = false;
    float seconds = 0.0f;
    int dialog = -1;
    bool oneFrame = false;
};
// Ends a script function of `thread` (running on its coroutine L, where WaitingThread gave
// it) by yielding it into `wait`: the body returns what this gives, and the yield is made
// once the body has returned (ScriptFrame::YieldAfterReturn), so nothing of the body's lives
// across it. The thread sleeps once the slice is back with the yield. The top `results`
// values of L are the call's results: the thread holds them through its wait, and the
// script gets them as the call returns, when the thread goes on.
int YieldIntoWait(lua_State* L, ScriptObject* thread, const ThreadWait& wait, int results = 0);
// With an id other than -1: one more sleep, and the dialog's end wakes it once.
void SleepThreadOnDialog(ScriptObject* thread, int dialogId);
// A sleeping thread's count drops by one; at 0 it is runnable and resumed at once
// (while a ResumeAfterEnd lives, as that goes).
void WakeThread(ScriptObject* thread);
// Around a play's end (its completion, then its stop): a thread woken by it goes on
// only once the play has let go of what it held, so that what the script does next
// (unload the chore it waited for, play it again) finds it free. The last one to go
// resumes the threads woken meanwhile, in the order they woke.
class ResumeAfterEnd {
public:
    ResumeAfterEnd();
    ~ResumeAfterEnd();
    ResumeAfterEnd(const ResumeAfterEnd&) = delete;
    ResumeAfterEnd& operator=(const ResumeAfterEnd&) = delete;
};
void WakeAllThreads();
void SleepAllThreads();

// Out of the list, its waits ended, handed to Lua's collector.
void UnlinkThread(ScriptObject* thread);
// UnlinkThread on the head until the list is empty.
void UnlinkAllThreads();

// Every live thread, in start order.
const LinkedList<ScriptObject>& GetThreadList();
// Whether the thread is in that list (a thread a kill was asked for leaves it at the
// frame's update, its state kept).
bool IsThreadListed(const ScriptObject* thread);

// Whether a thread runs or sleeps for a time, or a script waits to be loaded: what a
// headless run counts as able to act. A thread waiting for a play clock, a dialog or a
// wake counts only through whatever can end or give that. Names the first in `what`
// when given, with the line it is at.
bool ThreadsCanAct(String* what);
// "chunk:line" where the thread is (a sleeping one: the line it waits at); empty when
// it has no script code on its stack.
String GetThreadPlace(ScriptObject* thread);
// The first thread that sleeps, untimed or timed; null when none does.
ScriptObject* FirstSleepingThread();
int GetThreadCount();

}  // namespace ScriptManager
