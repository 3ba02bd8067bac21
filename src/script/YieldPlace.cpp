#include "script/YieldPlace.h"

#include "core/Console.h"

#include <cstdlib>
#include <cstring>

namespace ScriptManager {

namespace {

// Lua 5.1.5's lua_State (lstate.h) up to its hook. lua_yield refuses, by a long jump, when
// the coroutine's count of nested C calls (nCcalls: each lua_call or lua_pcall, metamethod
// call and for loop's iterator call adds one) is above the count as it was resumed
// (baseCcalls), and the public API tells neither: a walk of the stack cannot tell a
// metamethod's frame from a tail call's or an anonymous function's. So the two counts are
// read here, and only here, through this copy of the leading fields, once MirrorHolds has
// checked it against the library's own accessors.
struct StateMirror {
    void* next;
    unsigned char tt, marked, status;
    void *top, *base, *l_G, *ci;
    const void* savedpc;
    void *stack_last, *stack, *end_ci, *base_ci;
    int stacksize, size_ci;
    unsigned short nCcalls, baseCcalls;
    unsigned char hookmask, allowhook;
    int basehookcount, hookcount;
    lua_Hook hook;
};

StateMirror Mirror(lua_State* L) {
    StateMirror mirror;
    std::memcpy(&mirror, static_cast<const void*>(L), sizeof mirror);
    return mirror;
}

// The probe coroutine's findings: the counts equal in a function resume called, one
// apart under lua_pcall.
struct Probe {
    bool direct = false;
    bool nested = false;
};

Probe& ProbeOf(lua_State* L) { return *static_cast<Probe*>(lua_touserdata(L, lua_upvalueindex(1))); }

int ProbeNested(lua_State* L) {
    const StateMirror mirror = Mirror(L);
    ProbeOf(L).nested = mirror.nCcalls == mirror.baseCcalls + 1;
    return 0;
}

int ProbeDirect(lua_State* L) {
    const StateMirror mirror = Mirror(L);
    Probe& probe = ProbeOf(L);
    probe.direct = mirror.baseCcalls > 0 && mirror.nCcalls == mirror.baseCcalls;
    lua_pushlightuserdata(L, &probe);
    lua_pushcclosure(L, ProbeNested, 1);
    if (lua_pcall(L, 0, 0, 0) != 0) probe.nested = false;
    return lua_yield(L, 0);
}

void ProbeHook(lua_State*, lua_Debug*) {}

void* ProbeAlloc(void*, void* block, size_t, size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

// Whether the mirror holds for the library linked, on a state of its own: the fields the
// public accessors give (status, hook, its mask and count) read the same through it, and a
// probe coroutine shows the counts equal in a function its resume called and one apart
// under lua_pcall.
bool MirrorHolds() {
    lua_State* P = lua_newstate(ProbeAlloc, nullptr);
    if (!P) return false;
    lua_sethook(P, ProbeHook, LUA_MASKCALL | LUA_MASKCOUNT, 77);
    lua_State* co = lua_newthread(P);
    Probe probe;
    lua_pushlightuserdata(co, &probe);
    lua_pushcclosure(co, ProbeDirect, 1);
    const int resumed = lua_resume(co, 0);
    bool holds = resumed == LUA_YIELD && probe.direct && probe.nested;
    for (lua_State* state : {P, co}) {
        const StateMirror mirror = Mirror(state);
        holds = holds && mirror.status == lua_status(state) && mirror.hookmask == lua_gethookmask(state) &&
                mirror.basehookcount == lua_gethookcount(state) && mirror.hook == lua_gethook(state);
    }
    lua_close(P);
    return holds;
}

bool gWalkForTests = false;

bool CountHolds() {
    static const bool holds = [] {
        const bool mirrorHolds = MirrorHolds();
        if (!mirrorHolds)
            ConsoleReport(0, nullptr,
                          String("The Lua library's state does not have the layout of Lua 5.1.5: a wait under a "
                                 "metamethod or a for loop's iterator is refused by Lua itself, unsaid"));
        return mirrorHolds;
    }();
    return holds && !gWalkForTests;
}

bool IsMainState(lua_State* L) {
    const bool main = lua_pushthread(L) != 0;
    lua_pop(L, 1);
    return main;
}

// The name a script knows the C function at `index` by: a global's ("pcall") or a standard
// library table's field ("table.sort"); empty when none holds it. Read raw: no game's
// metamethod runs.
String LibraryName(lua_State* L, int index) {
    static const char* const kTables[] = {nullptr, "table", "string", "coroutine", "math", "os", "io", "debug"};
    for (const char* table : kTables) {
        if (table) {
            lua_pushstring(L, table);
            lua_rawget(L, LUA_GLOBALSINDEX);
        } else {
            lua_pushvalue(L, LUA_GLOBALSINDEX);
        }
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, index)) {
                    String name = table ? String(table).append(".") : String();
                    name.append(lua_tostring(L, -2));
                    lua_pop(L, 3);
                    return name;
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    return String();
}

}  // namespace

bool CanYield(lua_State* L) {
    if (CountHolds()) {
        const StateMirror mirror = Mirror(L);
        return mirror.baseCcalls > 0 && mirror.nCcalls <= mirror.baseCcalls;
    }
    // The walk sees a C function that called back (pcall, table.sort), not a metamethod
    // nor a for loop's iterator: Lua refuses those itself.
    if (IsMainState(L)) return false;
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level)
        if (lua_getinfo(L, "S", &ar) && std::strcmp(ar.what, "C") == 0) return false;
    return true;
}

bool IsCoroutine(lua_State* L) { return CountHolds() ? Mirror(L).baseCcalls > 0 : !IsMainState(L); }

String YieldBarrier(lua_State* L) {
    // A body may have filled its stack with the script's arguments: room for the walk's
    // function, a library table, its key and value.
    lua_checkstack(L, 6);
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Snf", &ar)) break;
        if (std::strcmp(ar.what, "C") == 0) {
            String name = LibraryName(L, lua_gettop(L));
            lua_pop(L, 1);
            if (name.empty() && ar.name) name = ar.name;
            return name.empty() ? String("a C function") : name;
        }
        lua_pop(L, 1);
        if (ar.name && std::strcmp(ar.name, "(for generator)") == 0) return String("a for loop's iterator");
    }
    return String("a metamethod");
}

void UseYieldWalkForTests(bool walk) { gWalkForTests = walk; }

bool YieldCountHolds() { return CountHolds(); }

}  // namespace ScriptManager
