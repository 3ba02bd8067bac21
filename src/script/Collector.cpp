#include "script/Collector.h"

#include "core/Console.h"
#include "script/LuaAdaptation.h"
#include "script/ProtectedCall.h"
#include "script/ScriptExecution.h"
#include "script/ScriptObject.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

namespace ScriptManager {

using namespace CollectorState;

namespace {

// What Lua pays for with one step (its GCSTEPSIZE): mid-cycle, the next step is due
// after this much more.
constexpr size_t kStepBytes = 1024;
// The most one step pays for; what is owed beyond it is due again at once, so a cycle
// begun late (or a C function that allocated much between two events) is paid for over
// the events that follow, not in one long step.
constexpr size_t kMostStepBytes = 64 * kStepBytes;
constexpr int kMostCollectionRetries = 64;

// The game stopped the collector and has not let it run since.
constinit bool gGameStopped = false;

// The registry key of the weak-keyed set of metatables the game made or reached on a
// userdata (NoteUserdataMetatable).
char kUserdataMetatables;
// The registry key of the collector's thread: the engine's steps and full collections run
// there, not on the thread whose hook event took the step, so a finalizer's own debug
// calls (a debug.sethook() that starts a thread's loop guard again) reach that thread
// and not the game's, whose loop would otherwise escape its guard.
char kCollectorThread;

// The collector's thread, made on first use.
lua_State* CollectorThread(lua_State* L) {
    lua_pushlightuserdata(L, &kCollectorThread);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_State* thread = lua_tothread(L, -1);
    lua_pop(L, 1);
    if (thread) return thread;
    lua_pushlightuserdata(L, &kCollectorThread);
    thread = lua_newthread(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return thread;
}

// gGrown as the last two cycles ended, the older first.
constinit size_t gGrownAtEnd[2] = {0, 0};

enum class Ended { kNo, kCycle, kFull };

// What the game holds as a cycle ends, by the bytes: what the heap held as the cycle
// before the last ended and still holds (the bytes now, less those made since). The heap
// itself holds more than the game: a value finalized in a cycle is freed only by the
// next, and what was made while a cycle ran is not looked at by it. A pace taken from the
// heap counted the last cycle's garbage as held, so a game that lets go of values with
// finalizers (its own, or any script object) pushed each cycle's start out further than
// the last, and the heap grew without end. After a full collection the heap is what is
// held, finalized values aside.
size_t HeldAtCycleEnd(Ended ended) {
    const size_t made = ended == Ended::kFull ? 0 : gGrown - gGrownAtEnd[0];
    gGrownAtEnd[0] = ended == Ended::kFull ? gGrown : gGrownAtEnd[1];
    gGrownAtEnd[1] = gGrown;
    return gBytes > made ? gBytes - made : 0;
}

// Where the collector's work left the pace: a cycle ended, or it goes on owing `owed`
// bytes' work.
void Pace(lua_State* L, Ended ended, size_t owed = 0) {
    lua_gc(L, LUA_GCSTOP, 0);
    if (gGameStopped) {
        gDue = SIZE_MAX;
    } else if (ended == Ended::kNo) {
        gDue = owed >= gBytes + kStepBytes ? 0 : gBytes + kStepBytes - owed;
    } else {
        // The pause is the game's to set (collectgarbage("setpause")): read, put back. A
        // negative one lets no cycle begin. Below the bytes held now, a step is due at once,
        // owing the difference.
        const int pause = lua_gc(L, LUA_GCSETPAUSE, 0);
        lua_gc(L, LUA_GCSETPAUSE, pause);
        const size_t held = HeldAtCycleEnd(ended);
        gDue = pause < 0 ? SIZE_MAX : held / 100 * size_t(pause);
    }
}

// Says the error a collection left on top of L's stack, and pops it. A finalizer's error
// ends only that finalizer: the game goes on.
void ReportFinalizerError(lua_State* L, const char* what) {
    String text(what);
    text.append(": ").append(ErrorText(L, -1));
    lua_pop(L, 1);
    ConsoleReportScriptText(0, "ScriptError", text);
}

constexpr const char kCollectionWhat[] = "The garbage collection";
constexpr const char kCloseWhat[] = "A finalizer run as the game's scripts close";

struct StepJob {
    int kilobytes;
    int cycleEnded;
};

void Step(lua_State* L, void* data) {
    auto* job = static_cast<StepJob*>(data);
    job->cycleEnded = lua_gc(L, LUA_GCSTEP, job->kilobytes);
}

void CollectAll(lua_State* L, void*) { lua_gc(L, LUA_GCCOLLECT, 0); }

// The finalizer the state's close runs in place of the game's (upvalue 1): the game's,
// behind the door, its error said.
int CloseFinalizer(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (ProtectedCall(L, lua_gettop(L) - 1, 0) != 0) ReportFinalizerError(L, kCloseWhat);
    return 0;
}

// Wraps the "__gc" of the table at `table` (absolute) in CloseFinalizer, unless it is the
// engine's own or wrapped already.
void WrapFinalizer(lua_State* L, int table) {
    lua_pushliteral(L, "__gc");
    lua_rawget(L, table);
    const lua_CFunction own = lua_tocfunction(L, -1);
    if (!lua_isfunction(L, -1) || own == ObjectGcHandler || own == CloseFinalizer) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, CloseFinalizer, 1);
    lua_pushliteral(L, "__gc");
    lua_insert(L, -2);
    lua_rawset(L, table);
}

// Wraps the finalizer of every table that is a key (`keys`) or a value of the table on top.
void WrapFinalizersIn(lua_State* L, bool keys) {
    const int set = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, set)) {
        if (lua_istable(L, keys ? -2 : -1)) WrapFinalizer(L, lua_gettop(L) - (keys ? 1 : 0));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void WrapAll(lua_State* L, void*) {
    // The metatables the game made or reached on a userdata.
    lua_pushlightuserdata(L, &kUserdataMetatables);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        WrapFinalizersIn(L, true);
    else
        lua_pop(L, 1);
    // The metatables the registry holds (the library's, and any a game put there).
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    WrapFinalizersIn(L, false);
    // Script objects' tables: each is the metatable of its key, and a game may give it
    // a "__gc" of its own.
    PushObjectKeySet(L);
    const int keys = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, keys)) {
        lua_pop(L, 1);
        if (lua_getmetatable(L, -1)) {
            WrapFinalizer(L, lua_gettop(L));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

}  // namespace

void StartCollector(lua_State* L) {
    gGameStopped = false;
    gCollecting = 0;
    CollectorThread(L);
    Pace(L, Ended::kFull);
}

void StepCollector(lua_State* L) {
    if (!L || !CollectionDue()) return;
    lua_State* thread = CollectorThread(L);
    const size_t owed = gBytes - gDue;
    const size_t paying = std::min(owed, kMostStepBytes);
    StepJob job{int(paying >> 10), 0};
    ++gCollecting;
    const int status = RunProtected(thread, Step, &job);
    --gCollecting;
    Pace(thread, status == 0 && job.cycleEnded ? Ended::kCycle : Ended::kNo, owed - paying);
    if (status != 0) ReportFinalizerError(thread, kCollectionWhat);
}

void CollectFully(lua_State* L) {
    if (!L) return;
    lua_State* thread = CollectorThread(L);
    ++gCollecting;
    // A finalizer's error ends the collection where it is: the rest is collected again.
    for (int attempt = 0; attempt <= kMostCollectionRetries; ++attempt) {
        if (RunProtected(thread, CollectAll, nullptr) == 0) break;
        ReportFinalizerError(thread, kCollectionWhat);
    }
    --gCollecting;
    Pace(thread, Ended::kFull);
}

int RunGameCollection(lua_State* L, const char* option) {
    const bool full = *option == '\0';
    const bool collects = full || std::strcmp(option, "collect") == 0 || std::strcmp(option, "step") == 0;
    if (!collects) {
        // "stop", "restart", "count", "setpause", "setstepmul": the library's function runs
        // in place, not through a call of Lua's, whose end would take a step of the
        // collector's own at once ("restart" has just let it run). Only its arguments can
        // raise, before it changes anything.
        const int results = lua_tocfunction(L, lua_upvalueindex(1))(L);
        // "count", "setpause" and "setstepmul" leave the pace as it was.
        lua_gc(L, LUA_GCSTOP, 0);
        if (std::strcmp(option, "stop") == 0) {
            gGameStopped = true;
            gDue = SIZE_MAX;
        } else if (std::strcmp(option, "restart") == 0) {
            gGameStopped = false;
            gDue = gBytes;  // due at once, as Lua's own restart makes it
        }
        return results;
    }
    // 5.0's collectgarbage(n) and collectgarbage(): a full collection, no results.
    if (full)
        lua_settop(L, 0);
    else
        luaL_optint(L, 2, 0);  // the library's one argument check, said here as Lua says it
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    ++gCollecting;
    const int status = ProtectedCall(L, lua_gettop(L) - 1, LUA_MULTRET);
    --gCollecting;
    // A collection the game asks for lets a stopped collector run again, as Lua's does.
    gGameStopped = false;
    const Ended ended = full || std::strcmp(option, "collect") == 0 ? Ended::kFull
                        : status == 0 && lua_toboolean(L, 1)       ? Ended::kCycle
                                                                   : Ended::kNo;
    Pace(L, ended);
    if (status != 0) return lua_error(L);
    if (full) {
        lua_settop(L, 0);
        return 0;
    }
    return lua_gettop(L);
}

void NoteUserdataMetatable(lua_State* L) {
    if (!lua_istable(L, -1)) return;
    PushRegistryTable(L, &kUserdataMetatables, true);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void SayFinalizerErrorsAtClose(lua_State* L) {
    if (!L) return;
    if (RunProtected(L, WrapAll, nullptr) != 0) ReportFinalizerError(L, kCloseWhat);
}

}  // namespace ScriptManager
