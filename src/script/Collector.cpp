#include "script/Collector.h"

#include "core/Console.h"
#include "script/EngineStore.h"
#include "script/LuaAdaptation.h"
#include "script/ProtectedCall.h"
#include "script/ScriptExecution.h"
#include "script/ScriptObject.h"
#if ENGINE_TEST_SWITCHES
#include "script/CollectorTestSwitches.h"
#endif

#include <algorithm>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace ScriptManager {

using namespace CollectorState;

namespace {

// Lua's GCSTEPSIZE: mid-cycle, a step not behind is next due after this much more, and a
// step behind pays this much of what it is behind.
constexpr size_t kStepBytes = 1024;

// How far the cycle is behind, in bytes, as Lua counts it (its gcdept): each step adds what
// was allocated past the point it was due, and pays kStepBytes of it; a cycle's end clears it.
constinit size_t gBehind = 0;
// What the last cycle found held (lua_gcestimate), which bounds how far behind a cycle may
// fall (StepCollector).
constinit size_t gHeld = 0;
// How far behind a cycle may fall however little was held.
constexpr size_t kMostBehindAtLeast = 64 * kStepBytes;

// The game stopped the collector and has not let it run since.
constinit bool gGameStopped = false;
// The cycle has reached its finalizers (its mark ran), or a collection ended in an error
// amid them: the next collection puts the routine in place first, and the cycle's rest
// runs in one collection (FinishFinalizing).
constinit bool gFinalizing = false;
// A mark waits for its cycle's finalizers (MarkCycle).
constinit bool gMarkPending = false;
// The state closes: a finalizer's error is said as the close's.
constinit bool gClosing = false;
// Finalizers running now, one inside a collection another asked for.
constinit int gFinalizerDepth = 0;

// The engine's own values (the collector's thread and the finalizers', the set of
// metatables the game gave userdata, the finalizers due, the close's mark, the engine's
// store: EngineStore.h) are out of the game's reach: a game reaches the registry
// (debug.getregistry), and what it finds there it may take or write. They are the slots of one table, the only upvalue of the function
// whose call ended the vault thread in an error: the game can neither resume that thread
// nor touch a C function's upvalues (its debug library refuses them), while the engine
// reads the dead frame's function (lua_getstack, lua_getinfo). The registry keeps the
// vault thread alive, under kVault, written there again before every collection
// (KeepVault): one the game took from there is never freed.
char kVault;
constinit lua_State* gVault = nullptr;
enum VaultSlot { kNotedSlot = 1, kDueSlot, kCloseMarkSlot, kStoreSlot, kFirstThreadSlot };

// The vault's function, called once to end the vault thread (and by a game that found it).
int VaultFunction(lua_State* L) { return luaL_error(L, "the engine's own"); }

int CloseMarkFinalizer(lua_State* L);

// Pushes a new empty userdata whose finalizer is `Finalizer`, in a metatable of its own,
// which nothing the game reaches holds.
template <lua_CFunction Finalizer>
void PushMark(lua_State* L) {
    lua_newuserdata(L, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "__gc");
    PushEngineFunction<Finalizer>(L);
    lua_rawset(L, -3);
    lua_setmetatable(L, -2);
}

// The vault of a new state: its table made, then the thread ended in the call that holds it.
void MakeVault(lua_State* L) {
    lua_pushlightuserdata(L, &kVault);
    gVault = lua_newthread(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_State* vault = gVault;
    lua_sethook(vault, nullptr, 0, 0);
    lua_createtable(vault, kFirstThreadSlot + kDeepestFinalizers, 0);
    // The metatables the game made or reached on a userdata (NoteUserdataMetatable).
    lua_newtable(vault);
    lua_createtable(vault, 0, 1);
    lua_pushliteral(vault, "k");
    lua_setfield(vault, -2, "__mode");
    lua_setmetatable(vault, -2);
    lua_rawseti(vault, -2, kNotedSlot);
    // The userdata whose finalizers a collection found, in its order (slots gDueFirst to
    // gDueLast), run once it has ended (RunDueFinalizers).
    lua_newtable(vault);
    lua_rawseti(vault, -2, kDueSlot);
    // The close's mark: made before the libraries open (OpenCollector), the oldest userdata,
    // Lua finalizes it last as the state closes.
    PushMark<CloseMarkFinalizer>(vault);
    lua_rawseti(vault, -2, kCloseMarkSlot);
    MakeEngineStore(vault);
    lua_rawseti(vault, -2, kStoreSlot);
    PushEngineFunction<VaultFunction>(vault, 1);
    lua_resume(vault, 0);
}

// Pushes the vault's table.
void PushVault(lua_State* L) {
    lua_Debug frame;
    lua_checkstack(gVault, 2);
    lua_getstack(gVault, 0, &frame);
    lua_getinfo(gVault, "f", &frame);
    lua_getupvalue(gVault, -1, 1);
    lua_remove(gVault, -2);
    lua_xmove(gVault, L, 1);
}

void KeepVault(lua_State* L) {
    lua_pushlightuserdata(L, &kVault);
    PushThread(L, gVault);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The engine's threads, held here and in the vault: slot 0 is the collector's (the engine's
// steps and full collections run there, not on the thread whose hook event took the step),
// slot d the finalizers' of depth d (Lua runs a finalizer with the collecting thread's hooks
// off, so the routine runs the game's code on one of these, the loop guard on).
constinit lua_State* gThreads[kDeepestFinalizers + 1] = {};

// The engine's thread of `slot`, made on first use.
lua_State* EngineThread(lua_State* L, int slot) {
    if (!gThreads[slot]) {
        PushVault(L);
        gThreads[slot] = lua_newthread(L);
        lua_rawseti(L, -2, kFirstThreadSlot + slot);
        lua_pop(L, 1);
    }
    return gThreads[slot];
}

// The thread a finalizer run now runs on: the finalizers' of the next depth (L itself
// when none is deeper, where CallFinalizer runs none).
lua_State* NextFinalizerThread(lua_State* L) {
    lua_State* thread = gFinalizerDepth < kDeepestFinalizers ? EngineThread(L, gFinalizerDepth + 1) : L;
    lua_checkstack(thread, 6);
    return thread;
}

// kStarted: the state is new, and no cycle has counted what it holds.
enum class Ended { kNo, kCycle, kFull, kStarted };

// Where the collector's work left the pace, as Lua's luaC_step leaves it: mid-cycle, the
// next step is due after kStepBytes more, or, while behind, at the next allocation; at a
// cycle's end, once the heap holds the pause times what the cycle found held.
void Pace(lua_State* L, Ended ended) {
    lua_gc(L, LUA_GCSTOP, 0);
    if (ended != Ended::kNo) {
        gFinalizing = false;
        gBehind = 0;
    }
    if (gGameStopped) {
        gDue = SIZE_MAX;
    } else if (ended == Ended::kNo) {
        // Behind: due at once, but the step comes where an allocation finds it due
        // (LuaAlloc), as Lua's comes at its next allocation's check, not at every event.
        if (gBehind < kStepBytes) {
            gDue = gBytes + kStepBytes;
        } else {
            gBehind -= kStepBytes;
            gDue = gBytes;
        }
        return;
    } else {
        // The pause is the game's to set (collectgarbage("setpause")): read, put back. A
        // negative one lets no cycle begin. Below the bytes held now, a step is due at once.
        const int pause = lua_gc(L, LUA_GCSETPAUSE, 0);
        lua_gc(L, LUA_GCSETPAUSE, pause);
        // What the cycle found held, as Lua paces from it: what was made while it swept
        // counted, what only finalizers keep not (freed by the next cycle, it would push each
        // start further out than the last, and the heap would grow without end). A new
        // state's count is not yet made: what it holds.
        const size_t held = ended == Ended::kStarted ? gBytes : lua_gcestimate(L);
        gHeld = held;
        gDue = pause < 0 ? SIZE_MAX : held / 100 * size_t(pause);
    }
    // A step due now comes at the game's next step point, though nothing is allocated.
    if (CollectionDue()) lua_raisesteppoint(L);
}

constexpr const char kCollectionWhat[] = "The garbage collection";
constexpr const char kCloseWhat[] = "A finalizer run as the game's scripts close";

// Says the error a collection or finalizer left on top of L's stack, and pops it. A
// finalizer's error ends only that finalizer: the game goes on.
void ReportFinalizerError(lua_State* L) {
    String text(gClosing ? kCloseWhat : kCollectionWhat);
    text.append(": ").append(ErrorText(L, -1));
    lua_pop(L, 1);
    ConsoleReportScriptText(0, "ScriptError", text);
}

void WrapAll(lua_State* L, void*);

// Puts the routine in place again (a finalizer may have set another), said on an error.
void Rewrap(lua_State* L) {
    if (RunProtected(L, WrapAll, nullptr) != 0) ReportFinalizerError(L);
}

// Calls the finalizer on top of `thread`'s stack (a game's value) with the userdata below
// it, popping both: behind the door, the loop guard reset and on, its error said. The
// collector stays still: stopped after the collection that found the userdata
// (RunDueFinalizers), or by EngineFunction inside the close's.
void CallFinalizer(lua_State* thread) {
    if (gFinalizerDepth >= kDeepestFinalizers) {
        lua_pop(thread, 2);
        String text(gClosing ? kCloseWhat : kCollectionWhat);
        ConsoleReportScriptText(0, "ScriptError",
                                text.append(": a finalizer not run, ")
                                    .append(String::FromInt(kDeepestFinalizers))
                                    .append(" deep in the collections finalizers asked for"));
        return;
    }
    ++gCollecting;
    ++gFinalizerDepth;
    RemoveScriptHook(thread);  // no hook a game set on the thread runs in the finalizer
    lua_insert(thread, -2);
    if (ProtectedCall(thread, 1, 0) != 0) ReportFinalizerError(thread);
    --gFinalizerDepth;
    --gCollecting;
}

int NoteDueFinalizer(lua_State* L);
constexpr lua_CFunction kRoutine = EngineFunction<NoteDueFinalizer>;

// Pushes the finalizer of the userdata on top of L's stack as it is now (its "__gc", the
// game's own where the routine stands in for it): true, or false with nothing pushed when
// it has none.
bool PushGamesFinalizer(lua_State* L) {
    if (!lua_getmetatable(L, -1)) return false;
    lua_pushliteral(L, "__gc");
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_tocfunction(L, -1) == kRoutine) {
        lua_getupvalue(L, -1, 1);
        lua_remove(L, -2);
    }
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

// The vault's finalizers due: slots gDueFirst to gDueLast.
constinit int gDueFirst = 1;
constinit int gDueLast = 0;

// Runs the finalizers a collection found, once it has ended: each reads its userdata's
// "__gc" as it is now (Lua reads it as it calls it), the game's own where the routine
// stands in for it. Their table is held on the finalizers' thread, below each call. A
// finalizer's own collection runs the rest.
void RunDueFinalizers(lua_State* L) {
    if (gDueFirst > gDueLast) return;
    lua_State* thread = NextFinalizerThread(L);
    PushVault(thread);
    lua_rawgeti(thread, -1, kDueSlot);
    lua_remove(thread, -2);
    const int due = lua_gettop(thread);
    while (gDueFirst <= gDueLast) {
        lua_rawgeti(thread, due, gDueFirst);
        lua_pushnil(thread);
        lua_rawseti(thread, due, gDueFirst++);
        if (PushGamesFinalizer(thread))
            CallFinalizer(thread);
        else
            lua_pop(thread, 1);
    }
    gDueFirst = 1;
    gDueLast = 0;
    lua_settop(thread, due - 1);
}

// The routine every game's finalizer runs through (Collector.h, point 4): Lua calls it in
// place of the game's "__gc" (upvalue 1; upvalue 2 is the vault's table of those due), the
// userdata its argument. It notes the userdata: its finalizer runs once the collection has
// ended and the collector is stopped again (RunDueFinalizers), so no game's code runs
// inside a collection (nor changes a finalizer another one of it would then call
// unwrapped). As the state closes it notes them too: the close's mark runs them.
int NoteDueFinalizer(lua_State* L) {
    lua_pushvalue(L, 1);
    lua_rawseti(L, lua_upvalueindex(2), ++gDueLast);
    return 0;
}

// The close's mark: as the state closes, Lua has called the routine of every finalizer
// before this one (the library's standard files' too: they are all newer), and the routine
// only noted them; they run here, each reading its "__gc" as it then is, so none that an
// earlier one set escapes the routine, and nothing need look at every metatable again
// after each one (a close of many would take their square). Those made meanwhile are not
// finalized, as Lua finalizes none made inside its close.
int CloseMarkFinalizer(lua_State* L) {
    RunDueFinalizers(L);
    return 0;
}

// The first finalizer of a cycle whose step began before its finalizers were picked
// (MarkCycle): what the game's code changed since the last walk is wrapped before any
// finalizer of the game's runs.
int MarkFinalizer(lua_State* L) {
    gMarkPending = false;
    if (!gFinalizing) {
        gFinalizing = true;
        Rewrap(L);
    }
    return 0;
}

constexpr lua_CFunction kMark = EngineFunction<MarkFinalizer>;

// Lets go of a new userdata whose finalizer is MarkFinalizer, unless one waits and no
// userdata a game may give a finalizer was made since. Lua finalizes the newest garbage
// first: made as a step begins, before the cycle picks its finalizers, the mark is the
// first of them. (One a step: each costs the cycle a finalizer's share of its work.) Each
// has a metatable of its own, which nothing the game reaches holds: one the game reached
// it could give a finalizer of its own, which Lua would call inside the collection.
void MarkCycle(lua_State* L) {
    if (gMarkPending && gNewUserdata == 0) return;
    gMarkPending = true;
    gNewUserdata = 0;
    PushMark<MarkFinalizer>(L);
    lua_pop(L, 1);
}

// Before a collection: the vault kept alive, and the routine in place of every game's
// finalizer, at once for a full collection or amid a cycle's finalizers, else at the
// cycle's first finalizer (a walk before each step would cost a game with many metatables
// at every step).
void BeforeCollection(lua_State* L, bool full) {
    KeepVault(L);
    if (full || gFinalizing)
        WrapAll(L, nullptr);
    else
        MarkCycle(L);
}

struct StepJob {
    int kilobytes;
    int cycleEnded;
};

// A cycle that has reached its finalizers runs the rest of them in the same collection:
// no game's code runs between the walk its first one made (MarkFinalizer) and the last,
// so none can have set a finalizer the routine is not in place of. (Steps of it spread
// over the game's code would each need a walk of their own.)
int FinishFinalizing(lua_State* L, int cycleEnded) {
    while (!cycleEnded && gFinalizing) cycleEnded = lua_gc(L, LUA_GCSTEP, 0);
    return cycleEnded;
}

// The keys the noted set was made with, and those noted since (NoteUserdataMetatable): at
// most what its table grew to hold. A Lua table keeps that size when its keys are collected
// (it shrinks only as it grows again), so at a cycle's end, where it may hold twice what is
// left of it, the live keys move to a new set and the grown one goes.
constinit size_t gNotedKept = 0;
constinit size_t gNotedSince = 0;
constexpr size_t kLeastRenewal = 256;

void RenewNotedMetatables(lua_State* L) {
    const size_t room = gNotedKept + gNotedSince;
    if (room < kLeastRenewal) return;
    lua_gc(L, LUA_GCSTOP, 0);  // no step amid the move; the pace is set after the work
    PushVault(L);
    lua_rawgeti(L, -1, kNotedSlot);
    const int old = lua_gettop(L);
    size_t live = 0;
    lua_pushnil(L);
    while (lua_next(L, old)) {
        lua_pop(L, 1);
        ++live;
    }
    if (live * 2 <= room) {
        lua_createtable(L, 0, int(live));
        lua_getmetatable(L, old);
        lua_setmetatable(L, old + 1);
        lua_pushnil(L);
        while (lua_next(L, old)) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, old + 1);
        }
        lua_rawseti(L, old - 1, kNotedSlot);
        gNotedKept = live;
        gNotedSince = 0;
    }
    lua_pop(L, 2);
}

void Step(lua_State* L, void* data) {
    auto* job = static_cast<StepJob*>(data);
    BeforeCollection(L, false);
    // One step of Lua's own (luaC_step: its step multiplier's share of work), and one more for
    // each kilobyte of `kilobytes` (what the cycle fell behind past its bound): Lua's own count
    // of how far behind it is stays 0 between them, as gBehind keeps it.
    job->cycleEnded = FinishFinalizing(L, lua_gc(L, LUA_GCSTEP, job->kilobytes));
    if (job->cycleEnded) RenewNotedMetatables(L);
}

void CollectAll(lua_State* L, void*) {
    BeforeCollection(L, true);
    lua_gc(L, LUA_GCCOLLECT, 0);
    RenewNotedMetatables(L);
}

// Puts the routine in place of the "__gc" of the table at `table` (absolute), unless it
// is the engine's own; `due` (absolute) holds the vault's table of the finalizers due.
void WrapFinalizer(lua_State* L, int table, int due) {
    lua_pushliteral(L, "__gc");
    lua_rawget(L, table);
    const lua_CFunction own = lua_tocfunction(L, -1);
#if ENGINE_TEST_SWITCHES
    CollectorTestSwitches::CountMetatableLookedAt();
#endif
    if (lua_isnil(L, -1) || own == kRoutine || own == kMark || own == ObjectGcHandler) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, due);
    PushEngineFunction<NoteDueFinalizer>(L, 2);
    lua_pushliteral(L, "__gc");
    lua_insert(L, -2);
    lua_rawset(L, table);
}

// Wraps the finalizer of every table that is a key of the table on top.
void WrapFinalizersIn(lua_State* L, int due) {
    const int set = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, set)) {
        if (lua_istable(L, -2)) WrapFinalizer(L, lua_gettop(L) - 1, due);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Wraps the finalizer of the metatable of every userdata that is a key of the table on top.
void WrapKeysFinalizers(lua_State* L, int due) {
    const int keys = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, keys)) {
        lua_pop(L, 1);
        if (lua_getmetatable(L, -1)) {
            WrapFinalizer(L, lua_gettop(L), due);
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

void WrapAll(lua_State* L, void*) {
    PushVault(L);
    lua_rawgeti(L, -1, kDueSlot);
    const int due = lua_gettop(L);
    // The metatables the game made or reached on a userdata, and the library's file metatable.
    lua_rawgeti(L, due - 1, kNotedSlot);
    WrapFinalizersIn(L, due);
    // Script objects' tables: each is the metatable of its key, and a game may give it
    // a "__gc" of its own.
    PushEngineTable(L, EngineTable::kObjectKeys);
    WrapKeysFinalizers(L, due);
    lua_pop(L, 2);
}

// Runs a collection's work behind the door on the collector's thread, then stops the
// collector again and paces it (`cycleEnded` read after the work). No game's code runs
// inside a collection (each finalizer there is the routine's note, or the engine's own), so
// an error of the work's is the engine's own meeting the heap's end: said, as the
// collection's.
void Collect(lua_State* L, ProtectedWork work, void* data, const int& cycleEnded, bool full) {
    lua_State* thread = EngineThread(L, 0);
    ++gCollecting;
    const int status = RunProtected(thread, work, data);
    --gCollecting;
    if (status != 0) gFinalizing = true;  // what it left due is wrapped before the next step
    Pace(thread, status != 0 ? Ended::kNo : full ? Ended::kFull : cycleEnded ? Ended::kCycle : Ended::kNo);
    if (status != 0) ReportFinalizerError(thread);
    RunDueFinalizers(thread);
}

}  // namespace

void StartCollector(lua_State* L) {
    gGameStopped = false;
    gFinalizing = false;
    gBehind = 0;
    gMarkPending = false;
    gNewUserdata = 0;
    gClosing = false;
    gFinalizerDepth = 0;
    gCollecting = 0;
    gDueFirst = 1;
    gDueLast = 0;
    EngineThread(L, 0);
    // The library's file metatable, which its standard files carry from its start (the
    // handles io's functions make later are noted as they are made). Nothing else the
    // registry holds is looked at: a table a game keeps there stays as it left it.
    gNotedKept = 0;
    gNotedSince = 0;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    NoteUserdataMetatable(L);
    lua_pop(L, 1);
    Pace(L, Ended::kStarted);
}

void StepCollector(lua_State* L) {
    if (!L || !CollectionDue()) return;
    gBehind += gBytes - gDue;
    // Lua pays a kilobyte of it a step, whatever was made: a game making large texts would
    // let the heap run far past its pause before a cycle ends. Past what the last cycle found
    // held, the rest is paid at once, at the full step multiplier.
    const size_t most = std::max(gHeld, kMostBehindAtLeast);
    StepJob job{0, 0};
    if (gBehind > most) {
        job.kilobytes = int((gBehind - most) >> 10);
        gBehind = most;
    }
    Collect(L, Step, &job, job.cycleEnded, false);
}

void CollectFully(lua_State* L) {
    static constexpr int kEnded = 1;
    if (L) Collect(L, CollectAll, nullptr, kEnded, true);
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
            lua_raisesteppoint(L);
        }
        return results;
    }
    // 5.0's collectgarbage(n) and collectgarbage(): a full collection, no results.
    if (full)
        lua_settop(L, 0);
    else
        luaL_optint(L, 2, 0);  // the library's one argument check, said here as Lua says it
    const bool whole = full || std::strcmp(option, "collect") == 0;
    ++gCollecting;
    auto before = [whole](lua_State* state) { BeforeCollection(state, whole); };
    int status = RunProtected(L, before);
    if (status == 0) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        status = ProtectedCall(L, lua_gettop(L) - 1, LUA_MULTRET);
    }
    if (status == 0 && !whole && gFinalizing && !lua_toboolean(L, 1)) {
        // The step reached the cycle's finalizers: the cycle ends in this call.
        auto finish = [](lua_State* state) { FinishFinalizing(state, 0); };
        status = RunProtected(L, finish);
        if (status == 0) {
            lua_pushboolean(L, 1);
            lua_replace(L, 1);
        }
    }
    if (status == 0 && (whole || lua_toboolean(L, 1))) {
        auto renew = [](lua_State* state) { RenewNotedMetatables(state); };
        status = RunProtected(L, renew);
    }
    --gCollecting;
    // A collection the game asks for lets a stopped collector run again, as Lua's does.
    gGameStopped = false;
    const bool cycleEnded = whole || (status == 0 && lua_toboolean(L, 1));
    if (status != 0) gFinalizing = true;
    Pace(L, status != 0 || !cycleEnded ? Ended::kNo : whole ? Ended::kFull : Ended::kCycle);
    if (status != 0) {
        // Not a finalizer's (each is said where it runs): the engine's own work met the
        // heap's end. Said, as the collection's.
        ReportFinalizerError(L);
        lua_settop(L, 0);
    }
    // Their values kept below them (a finalizer may use the stack it is given).
    const int top = lua_gettop(L);
    RunDueFinalizers(L);
    lua_settop(L, top);
    if (status != 0) return 0;
    if (full) {
        lua_settop(L, 0);
        return 0;
    }
    return lua_gettop(L);
}

void OpenCollector(lua_State* L) { MakeVault(L); }

void NoteUserdataMetatable(lua_State* L) {
    if (!lua_istable(L, -1)) return;
    const int table = lua_gettop(L);
    lua_checkstack(L, 4);
    PushVault(L);
    lua_rawgeti(L, -1, kNotedSlot);
    lua_pushvalue(L, table);
    lua_rawget(L, -2);
    const bool known = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!known) {
        lua_pushvalue(L, table);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        ++gNotedSince;
    }
    lua_settop(L, table);
}

void CloseCollectedState(lua_State* L) {
    if (!L) return;
    // The finalizers Lua runs as it closes run through the routine; nothing steps in them.
    ++gCollecting;
    gClosing = true;
    Rewrap(L);
    lua_close(L);
    gClosing = false;
    gFinalizing = false;
    gFinalizerDepth = 0;
    gCollecting = 0;
    gVault = nullptr;
    ForgetEngineStore();
    for (lua_State*& thread : gThreads) thread = nullptr;
}

}  // namespace ScriptManager
