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

// --- The step point ---

// Whether `at` is the main chunk of a script text (DoString, a callback given as a text):
// Lua names such a chunk by its text, a file's by "@" and its name.
bool IsTextChunk(const lua_Debug& at) {
    return std::strcmp(at.what, "main") == 0 && at.source[0] != '@' && at.source[0] != '=';
}

// A script text's own chunk is stopped at its second step point, not where it begins: the
// stop comes in the game's Lua function the text calls (a loading call's LC, whose line the
// game wrote, not "return LC()"), none where that is the engine's (the engine's own
// "return InputMapperDeactivateAll()" as the run ends after the stop), and a loop of the
// text's own is stopped after its first call or thousand-odd instructions.
constexpr int kTextChunkRun = 2;
int gTextChunkRun = 0;

// Whether the wall-clock watch's stop (WorkWatch.h) takes the running Lua function here: not
// the host's own Lua (a thread's resume), where the stop comes in the game's code it runs.
// A script text's start (`atStart`: its first instruction) is no step point of the text's.
bool StopsHere(lua_State* L, bool atStart) {
    lua_Debug at;
    if (!lua_getstack(L, 0, &at) || !lua_getinfo(L, "Sl", &at) || at.currentline <= 0) return false;
    if (ScriptManager::IsHostChunk(at.source)) return false;
    if (!IsTextChunk(at)) {
        gTextChunkRun = 0;
        return true;
    }
    if (atStart) return false;
    if (++gTextChunkRun < kTextChunkRun) return false;
    gTextChunkRun = 0;
    return true;
}

// Pushes the stop as an error text: the running function's place, then why.
void PushStop(lua_State* L) {
    luaL_where(L, 0);
    const char* caughtAt = WorkWatch::NoteStopped(lua_tostring(L, -1), DoorState::gCall);
    // In a buffer: a push may meet a memory error, which must find nothing to let go of.
    char why[WorkWatch::kStopTextSize];
    WorkWatch::StopText(why, caughtAt);
    lua_pushstring(L, why);
    lua_concat(L, 2);
}

// The interpreter's step point, before an instruction of the game's Lua code where a Lua
// function is called or returned into, after a call of a C function, where Lua code run from
// C hands back, at the start of a library's next call of a Lua function after one ended with
// it raised, or within a thousand-odd instructions of any run of the interpreter, raised by
// the allocator when a collection step is due and by the wall-clock watch's
// overrun: the stop first, then the step (Collector.h). Inside the game's debug hook function (which Lua runs
// with its hooks off, as it always has) neither: the watch is told what runs, and ends the
// process if that never returns.
void StepPoint(lua_State* L, int where) {
    const bool inHook = (where & LUA_STEPHOOK) != 0;
    static constexpr const char* kInHook = "the game's debug.sethook function";
    static const char* gDoingBeforeHook = nullptr;
    if (inHook) {
        if (WorkWatch::StopDue() && WorkWatch::Doing() != kInHook) gDoingBeforeHook = WorkWatch::Doing(kInHook);
        if (WorkWatch::StopDue() || CollectionDue()) lua_raisesteppoint(L);  // again once out
        return;
    }
    if (WorkWatch::Doing() == kInHook) WorkWatch::Doing(gDoingBeforeHook);
    if (WorkWatch::StopDue()) {
        // Raised again: a stop the game's own pcall caught comes again. Not at a function's
        // first instruction (the interpreter looks again at its next): the stop names the
        // loop that calls it, as the call returns.
        lua_raisesteppoint(L);
        if (!(where & LUA_STEPENTRY) && StopsHere(L, (where & LUA_STEPSTART) != 0)) {
            PushStop(L);
            lua_error(L);
        }
    }
    if (CollectionDue()) {
        const char* was = WorkWatch::Doing("a step of the script collector (the game's finalizers)");
        StepCollector(L);
        WorkWatch::Doing(was);
        // A pace that leaves the next step due at once (a pause of 0) steps at every
        // instruction, as Lua's own would at every allocation.
        if (CollectionDue()) lua_raisesteppoint(L);
    }
}

// The wall-clock watch's notice, on its own thread: the state's step point raised.
void RaiseStepPoint(void* state) { lua_raisesteppoint(static_cast<lua_State*>(state)); }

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
        // The width of -2^31 .. 2^31 - 1 is no int.
        const double width = double(u) - double(l) + 1.0;
        PushNumber(L, std::floor(r * float(width)) + double(l));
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
// first result in the collector's set: a finalizer the game may set there runs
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
            NoteUserdataMetatable(L);
            lua_pop(L, 1);
        }
    return lua_gettop(L) - arguments;
}

void WrapNotingMetatables(lua_State* L, const char* name) {
    lua_getfield(L, -1, name);
    lua_pushstring(L, name);
    lua_pushcclosure(L, NoteMetatables, 2);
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

    // math.mod and string.gfind are the library's own (LUA_COMPAT_MOD, LUA_COMPAT_GFIND).
    lua_getglobal(L, LUA_MATHLIBNAME);
    SetField(L, "random", MathRandom);
    SetField(L, "randomseed", MathRandomSeed);
    lua_pop(L, 1);

    lua_getglobal(L, LUA_DBLIBNAME);
    WrapNotingMetatables(L, "setmetatable");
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

void* LuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize) {
    MemoryHeap& heap = GetHeap();
    auto* state = static_cast<lua_State*>(userData);
    // Lua 5.1 gives a new block's old size as 0.
    if (!block) oldSize = 0;
    if (newSize == 0) {
        // The state's own block goes last as it closes: nothing raises its step point after.
        if (block && block == userData) WorkWatch::DropOverrunNotice(userData);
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
    // A new block comes from the heap's front of small blocks where it fits: most of what
    // the library makes (its values) keeps its size for life, and what grows moves out once
    // it outgrows its class.
    void* moved = block ? heap.Realloc(block, newSize) : heap.Alloc(newSize);
    // The library takes a shrink for granted, and counts the block at its new size.
    if (!moved && shrink) moved = block;
    if (moved) {
        NoteScriptBytes(oldSize, newSize);
        // The step comes at the game's next Lua instruction (Collector.h).
        if (state && CollectionDue()) lua_raisesteppoint(state);
    }
    return moved;
}

void SetAllocationLimit(size_t bytes) { gAllocationLimit = bytes; }

void OpenLibraries(lua_State* L) {
    ResetDoorState();
    gTextChunkRun = 0;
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
    lua_setsteppoint(L, StepPoint);
    WorkWatch::SetOverrunNotice(RaiseStepPoint, L);
    if (WorkWatch::StopDue() || CollectionDue()) lua_raisesteppoint(L);
}

void RemoveScriptHook(lua_State* co) { lua_sethook(co, nullptr, 0, 0); }

bool MarkWatched(lua_State* L) { return lua_markwatched(L) != 0; }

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
