#include "script/LuaAdaptation.h"

#include "core/Random.h"
#include "core/WorkWatch.h"
#include "script/Collector.h"
#include "script/EngineStore.h"
#include "script/ProtectedCall.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace ScriptManager {

namespace {

size_t gAllocationLimit = 0;

// --- Loop guard and script hooks ---

constexpr int kGuardMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT;
// The hook runs before the counted instruction, so the error comes at the
// instruction after the limit.
constexpr int kGuardCount = kLoopGuardLimit + 1;
// Without a script hook, the library counts the guard down in stages, so that the hook
// also runs every thousand-odd instructions of code that calls nothing (a collection
// step may be due there, Collector.h). A stage is the hook's count:
// kFirstStage, kFirstStage + 1, ..., kFirstStage + kStages - 1, then kLastStage, whose end
// is the guard's limit.
constexpr int kFirstStage = 1000;
constexpr int kStages = 95;
constexpr int kLastStage = kGuardCount - (kStages * kFirstStage + kStages * (kStages - 1) / 2);
static_assert(kLastStage > 0 && kLastStage < kFirstStage);

bool IsGuardStage(int count) {
    return (count >= kFirstStage && count < kFirstStage + kStages) || count == kLastStage;
}

// The script's hook of one coroutine. Kept once made (a removed hook has mask
// 0), so a pointer to it stays good while its coroutine runs.
struct HookState {
    int mask;      // the script's LUA_MASK* bits
    int count;     // the script's count, 0 for none
    int left;      // instructions before the script's next count event
    int guardLeft; // instructions the guard allows, while counting them here
};

// Until a script sets a hook in this state, no coroutine has a HookState and
// the hook needs no look-up.
bool gScriptHooksUsed = false;
int gWatchedCount = 0;

// The C function the guard last saw called, by coroutine and stack level, until
// the next call event: its return event then needs no look-up of the function.
// Every frame is pushed with a call event, so no other frame can return from
// that level before the next call event replaces the note (an error that
// unwinds the C function leaves the note, but nothing returns from the level
// again without a call first).
struct CCallNote {
    lua_State* thread = nullptr;
    int level = -1;
};
CCallNote gCCall;

void Hook(lua_State* L, lua_Debug* ar);

HookState* FindHookState(lua_State* L, lua_State* co) {
    lua_checkstack(L, 1);
    PushThread(L, co);
    GetEngineTableValue(L, EngineTable::kHookStates);
    auto* state = static_cast<HookState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return state;
}

bool IsCFunctionAt(lua_State* L, lua_Debug* ar) {
    lua_getinfo(L, "f", ar);
    bool c = lua_iscfunction(L, -1);
    lua_pop(L, 1);
    return c;
}

// Call event: the function being called is a Lua function.
bool CallsLua(lua_State* L, lua_Debug* ar) { return !IsCFunctionAt(L, ar); }

// Return event: a Lua function returns into a Lua caller.
bool ReturnsLuaIntoLua(lua_State* L, lua_Debug* ar) {
    if (IsCFunctionAt(L, ar)) return false;
    lua_Debug caller;
    return lua_getstack(L, 1, &caller) && !IsCFunctionAt(L, &caller);
}

[[noreturn]] void RaiseLoop(lua_State* L) {
    // The hook runs in the Lua frame itself: level 0 is the looping code.
    luaL_where(L, 0);
    lua_pushliteral(L, "LUA infinite loop detected!");
    lua_concat(L, 2);
    lua_error(L);
    __builtin_unreachable();
}

void InstallGuard(lua_State* L) { lua_sethook(L, Hook, kGuardMask, kFirstStage); }

// At the plain guard's count event (`count` a stage): on to the next stage; false once
// the last has ended (the limit).
bool AdvanceGuard(lua_State* L, int count) {
    if (count == kLastStage) return false;
    lua_sethook(L, Hook, lua_gethookmask(L), count + 1 < kFirstStage + kStages ? count + 1 : kLastStage);
    return true;
}

// Whether a collection step may run at this hook event (Collector.h): inside Lua code,
// or at the call or return of a C function that Lua code called; not at a C function
// the engine's C++ called, nor at a tail return.
bool AtGameCode(lua_State* L, lua_Debug* ar) {
    switch (ar->event) {
    case LUA_HOOKCOUNT:
    case LUA_HOOKLINE:
        return true;
    case LUA_HOOKCALL:
    case LUA_HOOKRET: {
        if (!IsCFunctionAt(L, ar)) return true;
        lua_Debug caller;
        return lua_getstack(L, 1, &caller) && !IsCFunctionAt(L, &caller);
    }
    default:
        return false;
    }
}

// Sets L's hook for its HookState. The guard counts in the library (count
// kGuardCount, in one go: the script's hook function runs Lua code on L inside the
// hook, and a count that ends there is lost, so short stages could be lost every time)
// unless the script's count or watched values need every instruction (count 1, counted
// here); `resetGuard` restarts its countdown.
void Install(lua_State* L, HookState* hs, bool resetGuard) {
    bool watching = hs->mask != 0 && gWatchedCount > 0;
    bool everyInstruction = hs->count > 0 || watching;
    int mask = kGuardMask | ((hs->mask & LUA_MASKLINE) && !watching ? LUA_MASKLINE : 0);
    bool wasEveryInstruction = lua_gethookcount(L) == 1;
    if (everyInstruction) {
        if (resetGuard || !wasEveryInstruction) hs->guardLeft = kGuardCount;
        if (lua_gethookmask(L) != mask || !wasEveryInstruction) lua_sethook(L, Hook, mask, 1);
    } else if (resetGuard) {
        lua_sethook(L, Hook, mask, kGuardCount);
    } else if (lua_gethookmask(L) != mask || wasEveryInstruction) {
        lua_sethook(L, Hook, mask, wasEveryInstruction ? std::max(1, hs->guardLeft) : kGuardCount);
    }
}

// Calls the script's hook function of L as 5.1's debug library would.
void CallScriptHook(lua_State* L, const char* event, int line) {
    lua_pushthread(L);
    GetEngineTableValue(L, EngineTable::kHookFunctions);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushstring(L, event);
    if (line >= 0)
        lua_pushinteger(L, line);
    else
        lua_pushnil(L);
    // Lua runs it with the hooks off: no stop reaches a loop in it.
    const char* was = WorkWatch::Doing("the game's debug.sethook function");
    lua_call(L, 2, 0);
    WorkWatch::Doing(was);
}

void GuardOnly(lua_State* L, lua_Debug* ar) {
    switch (ar->event) {
    case LUA_HOOKCALL:
        if (CallsLua(L, ar)) {
            gCCall = CCallNote{};
            InstallGuard(L);
        } else {
            // i_ci, the level the library gives every event, is read only.
            gCCall = CCallNote{L, ar->i_ci};
        }
        break;
    case LUA_HOOKRET:
        if (gCCall.thread == L && gCCall.level == ar->i_ci) {
            gCCall = CCallNote{}; // a C function returns: no restart
            break;
        }
        if (ReturnsLuaIntoLua(L, ar)) InstallGuard(L);
        break;
    case LUA_HOOKCOUNT:
        // A coroutine made by the host from a hooked one may carry its every-
        // instruction count without its script hook: back to the plain guard.
        if (const int count = lua_gethookcount(L); !IsGuardStage(count)) {
            // A script hook's whole count, carried over, ran out: the limit.
            if (count == kGuardCount) RaiseLoop(L);
            InstallGuard(L);
        } else if (!AdvanceGuard(L, count)) {
            RaiseLoop(L);
        }
        break;
    case LUA_HOOKLINE:
        // Left over from a script hook this coroutine no longer has.
        InstallGuard(L);
        break;
    default:
        break;
    }
}

void WithScriptHook(lua_State* L, lua_Debug* ar, HookState* hs) {
    bool watching = hs->mask != 0 && gWatchedCount > 0;
    bool reset = false;
    if (ar->event == LUA_HOOKCALL || ar->event == LUA_HOOKRET) gCCall = CCallNote{};
    switch (ar->event) {
    case LUA_HOOKCALL:
        reset = CallsLua(L, ar);
        if (hs->mask & LUA_MASKCALL) CallScriptHook(L, "call", -1);
        break;
    case LUA_HOOKRET:
        reset = ReturnsLuaIntoLua(L, ar);
        if (hs->mask & LUA_MASKRET) CallScriptHook(L, "return", -1);
        break;
    case LUA_HOOKTAILRET:
        if (hs->mask & LUA_MASKRET) CallScriptHook(L, "tail return", -1);
        break;
    case LUA_HOOKLINE:
        if ((hs->mask & LUA_MASKLINE) && !watching) CallScriptHook(L, "line", ar->currentline);
        break;
    case LUA_HOOKCOUNT:
        if (lua_gethookcount(L) != 1) RaiseLoop(L); // the library counted the guard down
        if (--hs->guardLeft <= 0) {
            hs->guardLeft = kGuardCount;
            RaiseLoop(L);
        }
        if (watching) {
            lua_getinfo(L, "l", ar);
            CallScriptHook(L, "line", ar->currentline);
        }
        if (hs->count > 0 && --hs->left <= 0) {
            hs->left = hs->count;
            CallScriptHook(L, "count", -1);
        }
        break;
    default:
        break;
    }
    Install(L, hs, reset);
}

// Whether `at` is the main chunk of a script text (DoString, a callback given as a text):
// Lua names such a chunk by its text, a file's by "@" and its name.
bool IsTextChunk(const lua_Debug& at) {
    return std::strcmp(at.what, "main") == 0 && at.source[0] != '@' && at.source[0] != '=';
}

// The stack level whose line the wall-clock watch's stop (WorkWatch.h) names: at a count
// event the running function's; at a call or return its caller's (the loop that calls), when
// that is Lua. -1 where that is the host's own Lua (a thread's resume): the stop comes in the
// game's code it runs. So is a script text's chunk at its call, its return and those of what
// it calls: the stop comes in the game's Lua function it calls (a loading call's LC, whose
// line the game wrote, not "return LC()"), none where that is the engine's (the engine's own
// "return InputMapperDeactivateAll()" as the run ends after the stop), and a loop of the
// text's own is stopped at its count events.
int StopLevel(lua_State* L, lua_Debug* ar) {
    const bool inFunction = ar->event == LUA_HOOKCOUNT || ar->event == LUA_HOOKLINE;
    for (const int level : {inFunction ? 0 : 1, inFunction ? 1 : 0}) {
        lua_Debug at;
        if (!lua_getstack(L, level, &at) || !lua_getinfo(L, "Sl", &at) || at.currentline <= 0) continue;
        if (ScriptManager::IsHostChunk(at.source)) return -1;
        if (!inFunction && IsTextChunk(at)) continue;
        return level;
    }
    return -1;
}

// Pushes the stop as an error text: the place `level` runs at, then why.
void PushStop(lua_State* L, int level) {
    luaL_where(L, level);
    WorkWatch::NoteStopped(lua_tostring(L, -1));
    // In a buffer: a push may meet a memory error, which must find nothing to let go of.
    char why[WorkWatch::kStopTextSize];
    WorkWatch::StopText(why);
    lua_pushstring(L, why);
    lua_concat(L, 2);
}

void Hook(lua_State* L, lua_Debug* ar) {
    // First: a script hook function called below could itself be what never ends.
    if (WorkWatch::StopDue() && AtGameCode(L, ar))
        if (const int level = StopLevel(L, ar); level >= 0) {
            PushStop(L, level);
            lua_error(L);
        }
    HookState* hs = gScriptHooksUsed ? FindHookState(L, L) : nullptr;
    if (hs)
        WithScriptHook(L, ar, hs);
    else
        GuardOnly(L, ar);
    if (CollectionDue() && AtGameCode(L, ar)) {
        const char* was = WorkWatch::Doing("a step of the script collector (the game's finalizers)");
        StepCollector(L);
        WorkWatch::Doing(was);
    }
}

// Makes co's script hook the function at L's `function` slot (nil removes it).
void SetScriptHook(lua_State* L, lua_State* co, int function, int mask, int count) {
    if (function < 0) function = lua_gettop(L) + function + 1;
    lua_checkstack(L, 4);
    PushEngineTable(L, EngineTable::kHookFunctions);
    PushThread(L, co);
    if (mask != 0)
        lua_pushvalue(L, function);
    else
        lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    HookState* hs = FindHookState(L, co);
    if (!hs) {
        if (mask == 0) {
            InstallGuard(co);
            return;
        }
        PushEngineTable(L, EngineTable::kHookStates);
        PushThread(L, co);
        hs = static_cast<HookState*>(lua_newuserdata(L, sizeof(HookState)));
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    if (mask != 0) gScriptHooksUsed = true;
    *hs = HookState{mask, count, count, kGuardCount};
    Install(co, hs, true);
}

int MakeMask(const char* text, int count) {
    int mask = 0;
    if (std::strchr(text, 'c')) mask |= LUA_MASKCALL;
    if (std::strchr(text, 'r')) mask |= LUA_MASKRET;
    if (std::strchr(text, 'l')) mask |= LUA_MASKLINE;
    if (count > 0) mask |= LUA_MASKCOUNT;
    return mask;
}

// debug.sethook([thread,] hook, mask [, count])
int DebugSetHook(lua_State* L) {
    int arg = 0;
    lua_State* co = L;
    if (lua_isthread(L, 1)) {
        arg = 1;
        co = lua_tothread(L, 1);
    }
    int mask = 0, count = 0;
    if (lua_isnoneornil(L, arg + 1)) {
        lua_settop(L, arg + 1);
    } else {
        const char* text = luaL_checkstring(L, arg + 2);
        luaL_checktype(L, arg + 1, LUA_TFUNCTION);
        count = luaL_optint(L, arg + 3, 0);
        mask = MakeMask(text, count);
    }
    SetScriptHook(L, co, arg + 1, mask, count);
    return 0;
}

// debug.gethook([thread]): the script's hook only; the guard is not shown.
int DebugGetHook(lua_State* L) {
    lua_State* co = lua_isthread(L, 1) ? lua_tothread(L, 1) : L;
    HookState* hs = gScriptHooksUsed ? FindHookState(L, co) : nullptr;
    if (!hs || hs->mask == 0) {
        lua_pushnil(L);
        lua_pushliteral(L, "");
        lua_pushinteger(L, 0);
        return 3;
    }
    PushThread(L, co);
    GetEngineTableValue(L, EngineTable::kHookFunctions);
    char text[4];
    int n = 0;
    if (hs->mask & LUA_MASKCALL) text[n++] = 'c';
    if (hs->mask & LUA_MASKRET) text[n++] = 'r';
    if (hs->mask & LUA_MASKLINE) text[n++] = 'l';
    text[n] = '\0';
    lua_pushstring(L, text);
    lua_pushinteger(L, hs->count);
    return 3;
}

// A new coroutine takes its creator's script hook (the library already copied
// the C hook).
void InheritScriptHook(lua_State* L, lua_State* co) {
    if (!gScriptHooksUsed) return;
    HookState* hs = FindHookState(L, L);
    if (!hs || hs->mask == 0) {
        InstallGuard(co);
        return;
    }
    lua_pushthread(L);
    GetEngineTableValue(L, EngineTable::kHookFunctions);
    SetScriptHook(L, co, -1, hs->mask, hs->count);
    lua_pop(L, 1);
}

// coroutine.create, upvalue 1 the library's.
int CoroutineCreate(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    if (lua_State* co = lua_tothread(L, -1)) InheritScriptHook(L, co);
    return 1;
}

// coroutine.resume, upvalue 1 the library's: the guard restarts first.
int CoroutineResume(lua_State* L) {
    if (lua_State* co = lua_tothread(L, 1)) ResetLoopGuard(co);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The function coroutine.wrap returns: upvalue 1 the coroutine, 2 the
// library's resume. Errors are raised with the caller's location, as the
// library's own wrap does.
int WrappedCoroutine(lua_State* L) {
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    ResetLoopGuard(co);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (!lua_toboolean(L, 1)) {
        if (lua_isstring(L, 2)) {
            luaL_where(L, 1);
            lua_insert(L, 2);
            lua_concat(L, 2);
        }
        lua_settop(L, 2);
        return lua_error(L);
    }
    return lua_gettop(L) - 1;
}

// coroutine.wrap, upvalue 1 our coroutine.create, 2 the library's resume.
int CoroutineWrap(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushcclosure(L, WrappedCoroutine, 2);
    return 1;
}

// --- Loading ---

int Dofile(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    int base = lua_gettop(L);
    if (LoadScriptFile(L, name) != 0) {
        // Said with the calling script and line, as require's own errors are.
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
        return lua_error(L);
    }
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

int Loadfile(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    if (LoadScriptFile(L, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// require's searcher for scripts: the name, then the name + ".lua".
int ScriptSearcher(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    if (LoadScriptFile(L, name) == 0) return 1;
    lua_pop(L, 1);
    // The name stays on the stack while it is used: a push in the game's code may meet
    // the script heap's limit, and the error must find nothing of ours to let go of.
    lua_pushfstring(L, "%s.lua", name);
    const char* withExtension = lua_tostring(L, -1);
    if (LoadScriptFile(L, withExtension) == 0) return 1;
    lua_pop(L, 1);
    lua_pushfstring(L, "\n\tno script '%s' or '%s'", name, withExtension);
    return 1;
}

int RefuseLoadlib(lua_State* L) {
    lua_pushnil(L);
    lua_pushliteral(L, "loadlib: scripts cannot load native code");
    return 2;
}

// --- 5.0 shims ---

// 5.0's sizes: a numeric field "n", else the size setn stored, else #t.
int TableGetn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushliteral(L, "n");
    lua_rawget(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 1);
    GetEngineTableValue(L, EngineTable::kTableSizes);
    if (lua_type(L, -1) == LUA_TNUMBER) return 1;
    lua_pushinteger(L, lua_Integer(lua_objlen(L, 1)));
    return 1;
}

int TableSetn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_Integer n = luaL_checkinteger(L, 2);
    lua_pushliteral(L, "n");
    lua_rawget(L, 1);
    bool hasField = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
    if (hasField) {
        lua_pushliteral(L, "n");
        lua_pushinteger(L, n);
        lua_rawset(L, 1);
    } else {
        PushEngineTable(L, EngineTable::kTableSizes);
        lua_pushvalue(L, 1);
        lua_pushinteger(L, n);
        lua_rawset(L, -3);
    }
    return 0;
}

// collectgarbage(n) of 5.0 sets a threshold; 5.1 has none, so a number (and no
// argument, as in 5.0) is a full collection. Upvalue 1: the library's. The collector's
// rule (Collector.h) keeps it stopped after the call, whatever the game asked.
int CollectGarbageShim(lua_State* L) {
    const char* option = "";
    if (lua_type(L, 1) == LUA_TNIL) {
        option = "collect"; // the library's default
    } else if (lua_gettop(L) > 0 && lua_type(L, 1) != LUA_TNUMBER) {
        option = "?";
        if (lua_type(L, 1) == LUA_TSTRING)
            for (const char* known : {"stop", "restart", "collect", "step"})
                if (std::strcmp(lua_tostring(L, 1), known) == 0) option = known;
    }
    const char* was = WorkWatch::Doing("the game's collectgarbage (its finalizers)");
    const int results = RunGameCollection(L, option);
    WorkWatch::Doing(was);
    return results;
}

// 5.0's math.random over the engine's sequence, in single precision. Lua's own library
// functions here read their arguments as Lua's library does (luaL_check*: a wrong kind
// is a Lua error), not through the engine functions' readers.
int MathRandom(lua_State* L) {
    float r = float(EngineRand() % kEngineRandMax) / float(kEngineRandMax);
    switch (lua_gettop(L)) {
    case 0:
        PushNumber(L, r);
        break;
    case 1: {
        int u = luaL_checkint(L, 1);
        luaL_argcheck(L, 1 <= u, 1, "interval is empty");
        PushNumber(L, int(std::floor(r * float(u))) + 1);
        break;
    }
    case 2: {
        int l = luaL_checkint(L, 1);
        int u = luaL_checkint(L, 2);
        luaL_argcheck(L, l <= u, 2, "interval is empty");
        PushNumber(L, int(std::floor(r * float(u - l + 1))) + l);
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int MathRandomSeed(lua_State* L) {
    EngineSeedRand(uint32_t(luaL_checkint(L, 1)));
    return 0;
}

// The library's function (upvalue 1) that makes a userdata a game may give a finalizer
// (newproxy, an io function that opens a handle) or gives one a metatable, counted as a new
// userdata (Collector.h), noting the metatable of a userdata among its first argument and
// first result in the collector's set (upvalue 3): a finalizer the game may set there runs
// through the engine's routine. Called from here, the library's function no longer knows
// its name (upvalue 2) nor the script's place: its argument errors get both back, as Lua's
// own say them.
int NoteMetatables(lua_State* L) {
    NoteNewUserdata();
    const int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    for (int i = 1; i <= arguments; ++i) lua_pushvalue(L, i);
    if (ProtectedCall(L, arguments, LUA_MULTRET) != 0) {
        if (lua_type(L, -1) == LUA_TSTRING) {
            luaL_where(L, 1);
            lua_pushfstring(L, "to '%s'", lua_tostring(L, lua_upvalueindex(2)));
            luaL_gsub(L, lua_tostring(L, -3), "to '?'", lua_tostring(L, -1));
            lua_remove(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    for (const int index : {1, arguments + 1})
        if (index <= lua_gettop(L) && lua_type(L, index) == LUA_TUSERDATA && lua_getmetatable(L, index)) {
            NoteUserdataMetatable(L, lua_upvalueindex(3));
            lua_pop(L, 1);
        }
    return lua_gettop(L) - arguments;
}

void WrapNotingMetatables(lua_State* L, const char* name) {
    lua_getfield(L, -1, name);
    lua_pushstring(L, name);
    PushNotedMetatables(L);
    lua_pushcclosure(L, NoteMetatables, 3);
    lua_setfield(L, -2, name);
}

// Replaces field `name` of the table on top by a C closure with the old value
// as its one upvalue.
void WrapField(lua_State* L, const char* name, lua_CFunction function) {
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, function, 1);
    lua_setfield(L, -2, name);
}

void SetField(lua_State* L, const char* name, lua_CFunction function) {
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, name);
}

void Adapt(lua_State* L) {
    // Globals.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    SetField(L, "dofile", Dofile);
    SetField(L, "loadfile", Loadfile);
    SetField(L, "loadlib", RefuseLoadlib);
    WrapField(L, "collectgarbage", CollectGarbageShim);
    WrapNotingMetatables(L, "newproxy");
    lua_pop(L, 1);

    lua_getglobal(L, LUA_IOLIBNAME);
    for (const char* opens : {"open", "lines", "popen", "tmpfile", "input", "output"}) WrapNotingMetatables(L, opens);
    lua_pop(L, 1);

    lua_getglobal(L, LUA_TABLIBNAME);
    SetField(L, "getn", TableGetn);
    SetField(L, "setn", TableSetn);
    lua_pop(L, 1);

    lua_getglobal(L, LUA_MATHLIBNAME);
    lua_getfield(L, -1, "fmod");
    lua_setfield(L, -2, "mod");
    SetField(L, "random", MathRandom);
    SetField(L, "randomseed", MathRandomSeed);
    lua_pop(L, 1);

    lua_getglobal(L, LUA_STRLIBNAME);
    lua_getfield(L, -1, "gmatch");
    lua_setfield(L, -2, "gfind");
    lua_pop(L, 1);

    lua_getglobal(L, LUA_DBLIBNAME);
    SetField(L, "sethook", DebugSetHook);
    SetField(L, "gethook", DebugGetHook);
    WrapNotingMetatables(L, "setmetatable");
    lua_pop(L, 1);

    lua_getglobal(L, LUA_COLIBNAME);
    WrapField(L, "create", CoroutineCreate);
    lua_getfield(L, -1, "resume"); // the library's, kept for wrap
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, CoroutineResume, 1);
    lua_setfield(L, -3, "resume");
    lua_getfield(L, -2, "create");
    lua_insert(L, -2);
    lua_pushcclosure(L, CoroutineWrap, 2);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);

    lua_getglobal(L, LUA_LOADLIBNAME);
    SetField(L, "loadlib", RefuseLoadlib);
    lua_getfield(L, -1, "loaders");
    lua_pushcfunction(L, ScriptSearcher);
    lua_rawseti(L, -2, 2);
    lua_pushnil(L);
    lua_rawseti(L, -2, 4);
    lua_pushnil(L);
    lua_rawseti(L, -2, 3);
    lua_pop(L, 2);
}

}  // namespace

void PushThread(lua_State* L, lua_State* co) {
    if (L == co) {
        lua_pushthread(L);
    } else {
        lua_checkstack(co, 1);
        lua_pushthread(co);
        lua_xmove(co, L, 1);
    }
}

void* LuaAlloc(void*, void* block, size_t oldSize, size_t newSize) {
    MemoryHeap& heap = GetHeap();
    // Lua 5.1 gives a new block's old size as 0.
    if (!block) oldSize = 0;
    if (newSize == 0) {
        heap.Free(block);
        NoteScriptBytes(oldSize, 0);
        return nullptr;
    }
    bool shrink = block && newSize <= oldSize;
    // A memory error in the engine's C++ would unwind it past what it holds: the limit is
    // held against the game's own code only.
    if (gAllocationLimit && !shrink && GameCodeRuns() &&
        heap.GetBytesInUse() - oldSize + newSize > gAllocationLimit)
        return nullptr;
    void* moved = heap.Realloc(block, newSize);
    // The library takes a shrink for granted, and counts the block at its new size.
    if (!moved && shrink) moved = block;
    if (moved) NoteScriptBytes(oldSize, newSize);
    return moved;
}

void SetAllocationLimit(size_t bytes) { gAllocationLimit = bytes; }

void OpenLibraries(lua_State* L) {
    gScriptHooksUsed = false;
    gWatchedCount = 0;
    ResetDoorState();
    gCCall = CCallNote{};
    static const luaL_Reg kLibraries[] = {
        {"", luaopen_base},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io},
        {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_DBLIBNAME, luaopen_debug},
        {LUA_LOADLIBNAME, luaopen_package},
    };
    for (const luaL_Reg& library : kLibraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
    Adapt(L);
    InstallGuard(L);
}

void ResetLoopGuard(lua_State* co) {
    if (IsGuardStage(lua_gethookcount(co))) {
        InstallGuard(co);
        return;
    }
    if (HookState* hs = gScriptHooksUsed ? FindHookState(co, co) : nullptr)
        Install(co, hs, true);
    else
        InstallGuard(co);
}

void RemoveScriptHook(lua_State* co) {
    if (gScriptHooksUsed && FindHookState(co, co)) {
        lua_checkstack(co, 1);
        lua_pushnil(co);
        SetScriptHook(co, co, -1, 0, 0);
        lua_pop(co, 1);
    }
    InstallGuard(co);
}

bool MarkWatched(lua_State* L) {
    switch (lua_type(L, -1)) {
    case LUA_TSTRING:
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD:
        break;
    default:
        return false;
    }
    PushEngineTable(L, EngineTable::kWatched);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    bool known = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!known) {
        lua_pushvalue(L, -2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        ++gWatchedCount;
    }
    lua_pop(L, 1);
    return true;
}

}  // namespace ScriptManager

namespace {
// 5.0's report of a failed lua_dofile / lua_dostring: the message to "_ALERT". A game's
// "_ALERT" that fails in turn is said as the engine's own report of it.
int Alert(lua_State* L, int status) {
    if (status == 0) return 0;
    // "_ALERT" reports texts: what else a script threw is said as a text.
    const String text = ScriptManager::ErrorText(L, -1);
    lua_pop(L, 1);
    const String what("_ALERT");
    auto read = [](lua_State* state) { lua_getglobal(state, "_ALERT"); };
    if (!ScriptManager::RunReported(L, what, read, 0, 1)) return status;
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return status;
    }
    lua_pushlstring(L, text.c_str(), text.size());
    if (ScriptManager::ProtectedCall(L, 1, 0) != 0) ScriptManager::ReportProtectedError(L, what);
    return status;
}

}  // namespace

int ScriptManager::RunLoadedChunk(lua_State* L, int loadStatus) {
    return Alert(L, loadStatus != 0 ? loadStatus : ProtectedCall(L, 0, LUA_MULTRET));
}

int lua_dofile(lua_State* L, const char* name) {
    return ScriptManager::RunLoadedChunk(L, ScriptManager::LoadScriptFile(L, name));
}

int lua_dostring(lua_State* L, const char* text) {
    return ScriptManager::RunLoadedChunk(L, luaL_loadbuffer(L, text, std::strlen(text), text));
}
