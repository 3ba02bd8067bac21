// What our changes to Lua 5.1.5 cost a game's Lua: the same texts run on three sides.
// "<case>/peer_unpatched": Lua 5.1.5's unchanged source, built with the engine's files and
// flags and linked in as the engine's copy is, in a plain state (luaL_newstate,
// luaL_openlibs). "<case>/engine_patched": the patched copy the engine builds from, built and
// linked the same way, in a plain state: the patches' own cost. "<case>/engine": the
// engine's script state (ScriptManager: its allocator over the script heap, its step point,
// its collector pacing) on the engine's own copy. The two peers' names carry a prefix
// (lua_patches.deps.cmake), so three copies of Lua share the one executable.
//
// Every text keeps under the loop guard's limit between two Lua calls (the patched sides
// stop a loop there): the long loops call a Lua function every so often.
#include "script/ScriptManager.h"

#include "RatioReporter.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

// The few calls the bench makes, from the engine's headers: the same in every build of 5.1.5.
struct LuaLibrary {
    decltype(&::luaL_newstate) newstate;
    decltype(&::luaL_openlibs) openlibs;
    decltype(&::luaL_loadstring) loadstring;
    decltype(&::lua_pcall) pcall;
    decltype(&::luaL_ref) ref;
    decltype(&::lua_rawgeti) rawgeti;
    decltype(&::lua_tolstring) tolstring;
    decltype(&::lua_settop) settop;
    decltype(&::lua_close) close;
};

constexpr LuaLibrary kEngineLibrary = {&::luaL_newstate, &::luaL_openlibs, &::luaL_loadstring, &::lua_pcall, &::luaL_ref,
                                       &::lua_rawgeti,   &::lua_tolstring, &::lua_settop,      &::lua_close};

#define BENCH_PEER(prefix)                                                                                      \
    extern "C" {                                                                                                \
    decltype(::luaL_newstate) prefix##luaL_newstate;                                                            \
    decltype(::luaL_openlibs) prefix##luaL_openlibs;                                                            \
    decltype(::luaL_loadstring) prefix##luaL_loadstring;                                                        \
    decltype(::lua_pcall) prefix##lua_pcall;                                                                    \
    decltype(::luaL_ref) prefix##luaL_ref;                                                                      \
    decltype(::lua_rawgeti) prefix##lua_rawgeti;                                                                \
    decltype(::lua_tolstring) prefix##lua_tolstring;                                                            \
    decltype(::lua_settop) prefix##lua_settop;                                                                  \
    decltype(::lua_close) prefix##lua_close;                                                                    \
    }                                                                                                           \
    constexpr LuaLibrary k_##prefix##Library = {&prefix##luaL_newstate, &prefix##luaL_openlibs,                 \
                                                &prefix##luaL_loadstring, &prefix##lua_pcall,                   \
                                                &prefix##luaL_ref,       &prefix##lua_rawgeti,                  \
                                                &prefix##lua_tolstring,  &prefix##lua_settop,                  \
                                                &prefix##lua_close};
}  // namespace
BENCH_PEER(patched_)
BENCH_PEER(unpatched_)
#undef BENCH_PEER
namespace {

struct Text {
    const char* prelude;  // run once, untimed
    const char* run;      // run each iteration
    int64_t items;        // what one run does, for the items/s column
};

enum class Side { Engine, Patched, Unpatched };

void Run(benchmark::State& state, Side side, const Text& text) {
    const LuaLibrary& lib = side == Side::Engine    ? kEngineLibrary
                            : side == Side::Patched ? k_patched_Library
                                                    : k_unpatched_Library;
    lua_State* L = nullptr;
    if (side == Side::Engine) {
        ScriptManager::Initialize();
        L = ScriptManager::GetState();
    } else {
        L = lib.newstate();
        lib.openlibs(L);
    }
    const auto fail = [&] {
        state.SkipWithError(lib.tolstring(L, -1, nullptr));
        lib.settop(L, 0);
    };
    if (lib.loadstring(L, text.prelude) != 0 || lib.pcall(L, 0, 0, 0) != 0) {
        fail();
    } else if (lib.loadstring(L, text.run) != 0) {
        fail();
    } else {
        const int chunk = lib.ref(L, LUA_REGISTRYINDEX);
        for (auto _ : state) {
            lib.rawgeti(L, LUA_REGISTRYINDEX, chunk);
            if (lib.pcall(L, 0, 0, 0) != 0) {
                fail();
                break;
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * text.items);
    }
    if (side == Side::Engine)
        ScriptManager::Shutdown();
    else
        lib.close(L);
}

// A recursive function: fib(20), 21,891 calls a run.
constexpr Text kFib = {"function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end", "fib(20)",
                       21891};

// table.sort with a Lua comparator over 5,000 tables, shuffled the same way each run. Every
// number stays below 2^24, exact whether the library's numbers are doubles or floats.
constexpr Text kSort = {"T = {} for i = 1, 5000 do T[i] = {k = (i * 37) % 5003} end "
                        "function Less(a, b) return a.k < b.k end",
                        "local t, r = T, 1 for i = #t, 2, -1 do r = (r * 75 + 74) % 65537 local j = r % i + 1 "
                        "t[i], t[j] = t[j], t[i] end "
                        "table.sort(t, Less)",
                        5000};

// Closures: 5,000 made, each called once, each holding its own upvalue.
constexpr Text kClosures = {"function Adder(k) return function(x) return x + k end end",
                            "local adder, s = Adder, 0 for i = 1, 5000 do local f = adder(i % 7) s = f(s) end", 5000};

// Method calls through a class's __index: 10,000 a run.
constexpr Text kMethods = {"Account = {} Account.__index = Account "
                           "function Account:deposit(v) self.balance = self.balance + v end "
                           "A = setmetatable({balance = 0}, Account)",
                           "local a = A a.balance = 0 for i = 1, 10000 do a:deposit(1) end", 10000};

// A table moved between locals and an upvalue, three moves a pass (MOVE, SETUPVAL,
// GETUPVAL): the moves every watched-value check sits on.
constexpr Text kMoves = {"",
                         "local up = {} local function f() local a, b = up, nil "
                         "for i = 1, 15000 do b = a up = b a = up end end f()",
                         45000};

// String constants loaded into a local, three a pass.
constexpr Text kStrings = {"", "local s for i = 1, 15000 do s = 'alpha' s = 'beta' s = 'gamma' end", 45000};

// Table get and set, an array slot and a named field, each read and written a pass.
constexpr Text kTableGetSet = {"T = {k = 0} for i = 1, 10000 do T[i] = 0 end",
                               "local t = T for i = 1, 10000 do t[i] = t[i] + 1 t.k = t.k + 1 end", 20000};

// 50,000 small tables (two fields each), garbage at once: 1,000 a call.
constexpr Text kSmallTables = {"function Build(n) for i = 1, n do local t = {x = i, y = i} end end",
                               "local build = Build for j = 1, 50 do build(1000) end", 50000};

// A loop that calls nothing: 30,000 passes of an addition.
constexpr Text kCallFree = {"", "local x = 0 for i = 1, 30000 do x = x + i end", 30000};

// A grid path search: breadth first over a 60x60 grid with walls, from a corner to all it
// reaches, each cell's neighbours through two small closures.
constexpr Text kGridSearch = {
    "W, H = 60, 60 Wall = {} "
    "for y = 1, H do for x = 1, W do Wall[(y - 1) * W + x] = x > 1 and (x * 7 + y * 13) % 11 == 0 end end",
    "local W, H, Wall = W, H, Wall "
    "local dist, queue, head, tail = {[1] = 0}, {1}, 1, 1 "
    "local function visit(c, d) if not Wall[c] and not dist[c] then dist[c] = d tail = tail + 1 queue[tail] = c end end "
    "local function expand(c) local d = dist[c] + 1 local x = (c - 1) % W + 1 "
    "  if x > 1 then visit(c - 1, d) end if x < W then visit(c + 1, d) end "
    "  if c > W then visit(c - W, d) end if c <= W * (H - 1) then visit(c + W, d) end end "
    "while head <= tail do expand(queue[head]) head = head + 1 end "
    "assert(dist[W * H], 'the far corner is reached')",
    3600};

// A list of 100,000 built by table.insert, its table.getn read after each insert: 1,000
// inserts a call.
constexpr Text kInsertGetn = {"",
                              "local t, insert, getn = {}, table.insert, table.getn "
                              "local function add() for i = 1, 1000 do insert(t, i) local n = getn(t) end end "
                              "for j = 1, 100 do add() end "
                              "assert(getn(t) == 100000, 'each insert kept')",
                              100000};

// A number's text, as a dialog line or a score shows it: tostring of 2,000 fractions (i / 7)
// and of 2,000 whole numbers a run, every number below 2^24.
constexpr Text kFractionText = {"", "local tostring = tostring for i = 1, 2000 do local s = tostring(i / 7) end", 2000};
constexpr Text kWholeText = {"", "local tostring = tostring for i = 1, 2000 do local s = tostring(i) end", 2000};

// Texts built by `..` in a loop, a piece at a time to N pieces (a receipt, a log line, a save's
// text): each step makes a text one piece longer, the last one garbage. The peers' heap is
// kept as the engine keeps its own (below), so the peers' figures do not swing with where
// glibc gives its top back.
#define BENCH_CONCAT(pieces)                                                                                    \
    {"function Breathe() end",                                                                                  \
     "local s, breathe = '', Breathe for i = 1, " #pieces " do s = s .. 'tick;' "                              \
     "if math.mod(i, 500) == 0 then breathe() end end assert(#s == 5 * " #pieces ")",                                    \
     pieces}
constexpr Text kConcat2K = BENCH_CONCAT(2000);
constexpr Text kConcat6K = BENCH_CONCAT(6000);
constexpr Text kConcat12K = BENCH_CONCAT(12000);
#undef BENCH_CONCAT

// Many closures alive at once: 5,000 made into a list, each with its own upvalue, then each
// called.
constexpr Text kManyClosures = {"",
                                "local fs, n = {}, 0 for i = 1, 5000 do local j = i fs[i] = function() return j end end "
                                "for i = 1, 5000 do n = n + fs[i]() end assert(n == 12502500)",
                                5000};

// A loop of coroutine resumes: 10,000 a run into one coroutine that yields back each time.
constexpr Text kResumes = {"Co = coroutine.create(function() while true do coroutine.yield(1) end end)",
                           "local resume, co = coroutine.resume, Co "
                           "local function ten() for i = 1, 1000 do resume(co) end end "
                           "for j = 1, 10 do ten() end",
                           10000};

// A 5.0-style list: 5,000 kept with table.insert and table.getn, then walked with
// table.foreachi.
constexpr Text kList50 = {"",
                          "local t, insert, getn = {}, table.insert, table.getn "
                          "local function add() for i = 1, 1000 do insert(t, getn(t) + 1) end end "
                          "for j = 1, 5 do add() end "
                          "local s = 0 table.foreachi(t, function(i, v) s = s + v end) "
                          "assert(getn(t) == 5000 and s == 12502500, 'each insert kept')",
                          10000};

template <Side kSide> void Case(benchmark::State& state, const Text* text) { Run(state, kSide, *text); }

void Register(const char* name, const Text* text) {
    const std::string base(name);
    benchmark::RegisterBenchmark((base + "/engine").c_str(), Case<Side::Engine>, text);
    benchmark::RegisterBenchmark((base + "/engine_patched").c_str(), Case<Side::Patched>, text);
    benchmark::RegisterBenchmark((base + "/peer_unpatched").c_str(), Case<Side::Unpatched>, text);
}

[[maybe_unused]] const int kRegistered = [] {
    Register("RecursiveFib20", &kFib);
    Register("SortWithLuaComparator5K", &kSort);
    Register("Closures5K", &kClosures);
    Register("MethodCalls10K", &kMethods);
    Register("TableMoves45K", &kMoves);
    Register("StringConstants45K", &kStrings);
    Register("TableGetSet20K", &kTableGetSet);
    Register("SmallTables50K", &kSmallTables);
    Register("CallFreeLoop30K", &kCallFree);
    Register("GridSearch60x60", &kGridSearch);
    Register("InsertGetn100K", &kInsertGetn);
    Register("NumberTextFraction2K", &kFractionText);
    Register("NumberTextWhole2K", &kWholeText);

    Register("Concat2K", &kConcat2K);
    Register("Concat6K", &kConcat6K);
    Register("Concat12K", &kConcat12K);
    Register("ManyClosures5K", &kManyClosures);
    Register("CoroutineResumes10K", &kResumes);
    Register("List50Style5K", &kList50);
    // The peers' heap kept, not trimmed back to the system: the engine's script heap keeps
    // what it takes.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 16 << 20);
    return 0;
}();

}  // namespace

RATIO_BENCHMARK_MAIN();
