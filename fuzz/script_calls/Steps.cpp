// Playing an input: each call as a script thread of its own, and the steps between
// calls (frames, a save loaded, a language, a remake, a rename).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/GameEngine.h"
#include "app/InputMapper.h"
#include "platform/WindowSystem.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "movement/WalkAnimator.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/SaveGame.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "script/ScriptThreads.h"
#include "ScriptCalls.h"

extern "C" {
#include <lauxlib.h>
}

namespace script_calls {

std::vector<std::string> gCutNames;  // the parts before a NUL of the texts the call being made is given
// While a call given such a text runs: the game's files as each call of an input's
// function's body began (by its function and line), and what those calls wrote, as
// they left it. A loading call's own `Save` inside the call is the game's write, not
// the call's.
bool gWatchingCallbackWrites = false;
struct BodyCallFiles {
    lua_Integer function, line;
    std::map<fs::path, FileStamp> files;
};
std::vector<BodyCallFiles> gBodyCallFiles;
std::map<fs::path, FileStamp> gWrittenByCallbacks;
std::set<std::string> gTextsWithNul;
// Whether the input gave a call the archive's name: FileDelete and FileCopy act on it as
// on any file of the game's folder, so its change is then the input's own.
bool gArchiveNamed = false;
std::set<std::string> gSavesLoaded;  // saves the input wrote and loaded at once
int gHelper = LUA_NOREF;   // function(f, ...) return f(...) end
int gWaitHelper = LUA_NOREF;  // function(after, f, ...) f(...) after() end
int gResults = LUA_NOREF;  // the sequence's results, by number
int gNamed = LUA_NOREF;    // the named values
int gFinalizer = LUA_NOREF;  // {arm, disarm}: the steps Finalizer and NoFinalizer
uint64_t gGeneration = 0;

// ---- the input's functions ----

struct Callback {
    std::string name;
    std::vector<Call> body;
};
std::vector<Callback> gCallbacks;
std::set<std::string> gDefined;  // the globals made for them, in the state of gDefinedGeneration
uint64_t gDefinedGeneration = 0;
int gCallbackCalls = 0;
std::string gCallbackRan;  // the last function of the input's that made a call, since it was emptied
int gMaker = LUA_NOREF;    // function(n, count): the body of the input's function n

void PushValue(lua_State* L, const Value& v, const std::string& table, Pool pool);

bool IsStep(const std::string& name)
{
    static const std::set<std::string> kSteps = {"Frames", "Wake",  "SaveLoad",  "Language",   "Remake",
                                                 "Rename", "Press", "Close", "Finalizer", "HeavyFinalizer",
                                                 "NoFinalizer"};
    return kSteps.count(name) != 0;
}

bool IsCallbackName(const std::string& name)
{
    return std::any_of(gCallbacks.begin(), gCallbacks.end(), [&](const Callback& c) { return c.name == name; });
}

// args(n, i): call i of function n's body, as the function to call and its arguments (a
// line that names one of the input's functions calls it, so that bodies nest);
// nothing where there is none (a step, the budget spent, a state the target has not
// prepared). A step has no meaning inside the engine's work: it is passed over.
int CallbackArguments(lua_State* L)
{
    const lua_Integer n = lua_tointeger(L, 1), i = lua_tointeger(L, 2);
    lua_settop(L, 0);
    if (n < 0 || size_t(n) >= gCallbacks.size() || i < 0 || size_t(i) >= gCallbacks[size_t(n)].body.size() ||
        gGeneration != ScriptManager::GetStateGeneration() || gCallbackCalls >= kMaxCallbackCalls)
        return 0;
    const Call& call = gCallbacks[size_t(n)].body[size_t(i)];
    if (IsStep(call.name)) return 0;
    ++gCallbackCalls;
    gCallbackRan = gCallbacks[size_t(n)].name;
    // A line that names one of the input's functions calls it.
    const Function* f = IsCallbackName(call.name) ? nullptr : &FunctionNamed(call.name);
    if (f)
        lua_pushcfunction(L, f->function);
    else
        lua_getglobal(L, call.name.c_str());
    for (size_t a = 0; a < call.arguments.size(); ++a)
        PushValue(L, call.arguments[a], call.picks[a], f && a < f->parameters.size() ? f->parameters[a] : Pool::Any);
    if (gWatchingCallbackWrites) gBodyCallFiles.push_back({n, i, GameFiles()});
    return lua_gettop(L);
}

// A body's call returned: what it wrote is the game's own. One that raised never
// returns here; its entry goes with the next return of a call around it.
void NoteCallbackWrites(lua_Integer n, lua_Integer i)
{
    while (!gBodyCallFiles.empty()) {
        const BodyCallFiles began = std::move(gBodyCallFiles.back());
        gBodyCallFiles.pop_back();
        if (began.function != n || began.line != i) continue;
        for (const auto& [path, stamp] : GameFiles()) {
            const auto was = began.files.find(path);
            if (was == began.files.end() || !(was->second == stamp)) gWrittenByCallbacks[path] = stamp;
        }
        return;
    }
}

// The objects among the values at stack slots first to last (a controller, a thread, an
// agent) kept for the calls after, at most 64 in all.
void KeepResults(lua_State* L, int first, int last)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, gResults);
    for (int i = first; i <= last; ++i)
        if ((lua_istable(L, i) || lua_isuserdata(L, i) || lua_isthread(L, i)) && lua_objlen(L, -1) < 64) {
            lua_pushvalue(L, i);
            lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
        }
    lua_pop(L, 1);
}

// after(n, i, ...): a body's call returned; what it returned is kept for the calls after.
int CallbackReturned(lua_State* L)
{
    if (gWatchingCallbackWrites) NoteCallbackWrites(lua_tointeger(L, 1), lua_tointeger(L, 2));
    if (gShow) {
        const lua_Integer n = lua_tointeger(L, 1), i = lua_tointeger(L, 2);
        if (n >= 0 && size_t(n) < gCallbacks.size() && i >= 0 && size_t(i) < gCallbacks[size_t(n)].body.size())
            std::fprintf(gOut, "(%s, in %s, gave %d values)\n", gCallbacks[size_t(n)].body[size_t(i)].name.c_str(),
                         gCallbacks[size_t(n)].name.c_str(), lua_gettop(L) - 2);
    }
    if (gGeneration == ScriptManager::GetStateGeneration()) KeepResults(L, 3, lua_gettop(L));
    lua_settop(L, 0);
    KeepWorkingFolder();
    return 0;
}

// The input's functions as globals of the current state: a name the state already
// holds (an engine function, Lua's own) is left to it, and the first definition of a
// name holds. Those of an earlier input in the same state go.
void DefineCallbacks()
{
    lua_State* L = ScriptManager::GetState();
    if (!L || gMaker == LUA_NOREF || gGeneration != ScriptManager::GetStateGeneration()) return;
    const int top = lua_gettop(L);
    if (gDefinedGeneration == gGeneration)
        for (const std::string& name : gDefined) {
            lua_pushnil(L);
            lua_setglobal(L, name.c_str());
        }
    gDefined.clear();
    gDefinedGeneration = gGeneration;
    for (size_t n = 0; n < gCallbacks.size(); ++n) {
        const std::string& name = gCallbacks[n].name;
        if (name.empty() || gDefined.count(name)) continue;
        lua_getglobal(L, name.c_str());
        const bool taken = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (taken) continue;
        lua_rawgeti(L, LUA_REGISTRYINDEX, gMaker);
        lua_pushinteger(L, lua_Integer(n));
        lua_pushinteger(L, lua_Integer(gCallbacks[n].body.size()));
        lua_call(L, 2, 1);
        lua_setglobal(L, name.c_str());
        gDefined.insert(name);
    }
    lua_settop(L, top);
}

int Ref(lua_State* L, const char* text)
{
    // Named, so that reports say where a call came from.
    if (luaL_loadbuffer(L, text, std::strlen(text), "=script_calls") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        const std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, 0);
        Fail(std::string("the target's own script: ") + error);
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// failed(option, error): the game's collectgarbage(option), which runs no collection
// ("setpause", "setstepmul", "restart"), raised: a step of the collector ran inside it,
// and a due finalizer's error reached the game's code there rather than being said.
int PaceRaised(lua_State* L)
{
    const char* option = lua_tostring(L, 1);
    const char* error = lua_tostring(L, 2);
    Fail(std::string("the game's collectgarbage(\"") + (option ? option : "?") + "\") raised \"" +
         Quoted(error ? error : luaL_typename(L, 2)) + "\": no collection runs there");
}

// The helpers of a script state: made again whenever a load or a new game made a new one.
void PrepareState()
{
    lua_State* L = ScriptManager::GetState();
    if (!L || gGeneration == ScriptManager::GetStateGeneration()) return;
    gGeneration = ScriptManager::GetStateGeneration();
    gHelper = Ref(L, "return function(f, ...) return f(...) end");
    gWaitHelper = Ref(L, "return function(after, f, ...) f(...) after() end");
    gResults = Ref(L, "return {}");
    // "gone" is the table of an agent destroyed since; "plain" a table that is no
    // script object (a place); "func" a function that returns, "waiter" one that
    // waits; "nanpos", "infpos" and "farpos" places no walk or move can reach.
    gNamed = Ref(L, R"(
        local gone = AgentCreate("fuzz_gone", "box.prop")
        if gone then AgentDestroy(gone) end
        -- A text run as Lua (DoString) is the game's own code, with the game's rights:
        -- the machine outside the game is no part of what is fuzzed.
        io = nil
        os.execute, os.remove, os.rename, os.exit, os.tmpname = nil, nil, nil, nil, nil
        return {hero = AgentFind("hero"), gone = gone or {}, plain = {x = 1, y = 0, z = -1},
                props = AgentGetProperties(AgentFind("hero")) or {}, func = function() return 1 end,
                waiter = function() Sleep(0.1) end, nanpos = {x = 0/0, y = 0, z = 0/0},
                infpos = {x = math.huge, y = 0, z = -math.huge}, farpos = {x = 1e30, y = 1e30, z = -1e30}}
    )");
    // A raising finalizer (the steps Finalizer, HeavyFinalizer and NoFinalizer), the game's
    // own code: a newproxy(true) whose __gc, while armed, makes the next one (garbage at
    // once, so one is always due), calls the engine, then the global function named at the
    // arming (mostly one of the input's), and raises the value given: a text with its place,
    // as a game's error says it, anything else as it is (a table holding a key "tostring"
    // first given a __tostring that raises that key's value). Armed, the pause (0 or 1)
    // keeps a cycle always due and the restart makes the first due at once; Finalizer's huge
    // step multiplier makes every step the engine takes a whole cycle.
    // HeavyFinalizer's chains are many (kHeavyChains), at Lua's own step multiplier, so that
    // a step may end inside the finalizers' turn with more of them due, and each run first
    // allocates a share of what the heap holds, in pieces held until it raises: Lua lifts
    // its threshold to twice the heap while a finalizer runs, so a share of 1 or more makes
    // its own collector step inside the run (and run the other chains' due finalizers there,
    // which only keep their chains). A run makes its next one after that, so that no step
    // inside it meets its own chain.
    // Disarmed, the next run makes none and raises nothing, and the pace is Lua's default
    // again. What it uses is read as the state begins (an input's DoString may replace a
    // global).
    const int finalizer = Ref(L, R"(
        return function(failed)
            local makeProxy, frameNumber, raise, collect = newproxy, GetFrameNumber, error, collectgarbage
            local getmetatable, setmetatable, rawget, type, pcall, ipairs, globals =
                getmetatable, setmetatable, rawget, type, pcall, ipairs, _G
            -- gcinfo reads the count and does nothing else (the game's collectgarbage("count")
            -- stops the collector, which would keep Lua from stepping inside the run).
            local heapKilobytes, rep, min = gcinfo or function() return 0 end, string.rep, math.min
            local armed, raised, named, share, chains = false, nil, nil, 0, 1
            -- The proxies due next, while each is neither collected nor on its way to its
            -- finalizer: a finalizer Lua drops (a C stack overflow as it would run it)
            -- ends its chain, and the next arming begins another.
            local due = setmetatable({}, {__mode = "v"})
            -- The heap as the arming found it: measured at each run, it would hold the garbage
            -- of the runs before it in the same collection, and grow by the share at each.
            -- In at most 256 pieces (a kilobyte or more each), each a place where Lua may step:
            -- more would make a large heap's run take minutes. No piece past a heap of 16 MB,
            -- whatever the runs before left uncollected.
            local heapAtArming = 0
            local function allocate()
                local kilobytes = heapAtArming * share
                local pieces = min(kilobytes, 256)
                if pieces < 1 then return nil end
                local piece, held = rep("x", kilobytes / pieces * 1024), {}
                for i = 1, pieces do
                    if heapKilobytes() > 16384 then break end
                    held[i] = piece .. i
                end
                return held
            end
            -- A run that begins at a step inside another's allocation only keeps its chain, as
            -- a game's finalizer that guards against its own nesting would: the error that
            -- leaves the collection is the outer run's, the rest of the chains still due.
            local allocating = false
            local function finalizer(proxy)
                if not armed then return end
                local held
                if share > 0 and not allocating then
                    allocating = true
                    held = allocate()
                    allocating = false
                end
                local slot = 1
                while slot < chains and due[slot] do slot = slot + 1 end
                due[slot] = makeProxy(proxy)
                if allocating then return end
                frameNumber()
                local f = named and rawget(globals, named)
                if type(f) == "function" then f() end
                if type(raised) == "string" then raise(raised) end
                raise(raised, 0)
            end
            -- The pace: no collection runs in these calls, so none raises a finalizer's error.
            local function pace(calls)
                for _, call in ipairs(calls) do
                    local ok, err = pcall(collect, call[1], call[2])
                    if not ok then failed(call[1], err) end
                end
            end
            return {
                function(pause, value, name, heapShare, chainCount, stepMultiplier)
                    raised, named, share, chains, armed = value, name, heapShare or 0, chainCount or 1, true
                    allocating = false  -- an allocation a foreign error cut short
                    heapAtArming = heapKilobytes()
                    local inner = type(value) == "table" and not getmetatable(value) and rawget(value, "tostring")
                    if inner then
                        setmetatable(value, {__tostring = function() raise(inner, 0) end})
                    end
                    for slot = 1, chains do
                        if not due[slot] then
                            due[slot] = makeProxy(true)
                            getmetatable(due[slot]).__gc = finalizer
                        end
                    end
                    pace({{"setpause", pause}, {"setstepmul", stepMultiplier or 1000000}, {"restart"}})
                end,
                function()
                    armed = false
                    pace({{"setpause", 200}, {"setstepmul", 200}})
                end}
        end
    )");
    lua_rawgeti(L, LUA_REGISTRYINDEX, finalizer);
    luaL_unref(L, LUA_REGISTRYINDEX, finalizer);
    lua_pushcfunction(L, PaceRaised);
    lua_call(L, 1, 1);
    gFinalizer = luaL_ref(L, LUA_REGISTRYINDEX);
    // A body calls each function from Lua, so that one that waits can wait where the
    // engine runs the callback as a thread.
    const int maker = Ref(L, R"(
        return function(args, after)
            local function call(n, i, f, ...) if f then after(n, i, f(...)) end end
            return function(n, count)
                return function() for i = 0, count - 1 do call(n, i, args(n, i)) end end
            end
        end
    )");
    lua_rawgeti(L, LUA_REGISTRYINDEX, maker);
    luaL_unref(L, LUA_REGISTRYINDEX, maker);
    lua_pushcfunction(L, CallbackArguments);
    lua_pushcfunction(L, CallbackReturned);
    lua_call(L, 2, 1);
    gMaker = luaL_ref(L, LUA_REGISTRYINDEX);
    DefineCallbacks();
}

void PushValue(lua_State* L, const Value& v, const std::string& table, Pool pool)
{
    if (!table.empty()) {
        if (luaL_loadstring(L, ("return " + table).c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            lua_pop(L, 1);
            lua_pushnil(L);
        }
        return;
    }
    switch (v.kind) {
    case Value::Nil: lua_pushnil(L); return;
    case Value::Boolean: lua_pushboolean(L, v.number != 0); return;
    case Value::Number: lua_pushnumber(L, v.number); return;
    case Value::Text:
        if (const size_t nul = v.text.find('\0'); nul != std::string::npos) {
            gCutNames.push_back(v.text.substr(0, nul));
            // Bytes on both sides: "\0name" alone is in every file that stores "name"
            // after a length's high zero byte, and "name\0\0" in every one that stores
            // "name" before a zero (a length, a number, a flag): looked for without
            // its closing NULs, the text is one no file holds but by storing it whole.
            const size_t last = v.text.find_last_not_of('\0');
            if (nul > 0 && last > nul) gTextsWithNul.insert(v.text.substr(0, last + 1));
        }
        if (Lower(v.text).find(".vqarch") != std::string::npos) gArchiveNamed = true;
        lua_pushlstring(L, v.text.data(), v.text.size());
        return;
    case Value::Result: {
        lua_rawgeti(L, LUA_REGISTRYINDEX, gResults);
        const int count = int(lua_objlen(L, -1));
        if (count == 0) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_rawgeti(L, -1, v.index % count + 1);
        lua_remove(L, -2);
        return;
    }
    case Value::Named:
        if (v.text == "$") {
            PushValue(L, Pick(pool, uint64_t(v.number)), std::string(), pool);
            return;
        }
        // The input's function, where a text is run as Lua: a call of it.
        if (pool == Pool::Code && IsCallbackName(v.text)) {
            lua_pushstring(L, (v.text + "()").c_str());
            return;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, gNamed);
        lua_getfield(L, -1, v.text.c_str());
        lua_remove(L, -2);
        if (lua_isnil(L, -1)) {
            // A word we do not name is a name, as a script would pass it.
            lua_pop(L, 1);
            lua_pushlstring(L, v.text.data(), v.text.size());
        }
        return;
    }
}

std::string Lower(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One call of a registered function, as a script thread of its own.
void CallFunction(const Function& f, const Call& call)
{
    PrepareState();
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    lua_settop(L, 0);
    // A function that waits (…AndWait, ControllerWait) returns nothing; the line
    // after it checks what its waiter sees.
    const bool waits = f.name.find("Wait") != std::string::npos;
    lua_rawgeti(L, LUA_REGISTRYINDEX, waits ? gWaitHelper : gHelper);
    if (waits) lua_pushcfunction(L, AfterWait);
    lua_pushcfunction(L, f.function);
    gCutNames.clear();
    for (size_t i = 0; i < call.arguments.size(); ++i)
        PushValue(L, call.arguments[i], call.picks[i], i < f.parameters.size() ? f.parameters[i] : Pool::Any);
    const std::vector<std::string> cut = gCutNames;
    const std::map<fs::path, FileStamp> before = cut.empty() ? std::map<fs::path, FileStamp>() : GameFiles();
    gWatchingCallbackWrites = !cut.empty();
    StartingWait(waits);
    bool raise = false; // nothing runs on L here to raise in
    ScriptObject* const thread = ScriptManager::StartThread(L, 1, raise);
    StartingWait(false);
    gWatchingCallbackWrites = false;
    gBodyCallFiles.clear();
    if (waits) WatchWait(thread);
    KeepWorkingFolder();
    if (!cut.empty()) CheckNotCutShort(f.name, cut, before, gWrittenByCallbacks);
    gWrittenByCallbacks.clear();
    if (gShow && ScriptManager::GetState() == L) {
        std::string shown = "(" + f.name + " gave";
        for (int i = 1; i <= lua_gettop(L); ++i) {
            const char* text = lua_isstring(L, i)    ? lua_tostring(L, i)
                               : lua_isboolean(L, i) ? (lua_toboolean(L, i) ? "true" : "false")
                                                     : nullptr;
            shown += std::string(" ") + (text ? Quoted(text) : luaL_typename(L, i));
        }
        std::fprintf(gOut, "%s)\n", shown.c_str());
    }
    // The objects that came back (a controller, a thread, an agent) for the calls after.
    if (ScriptManager::GetState() == L && gGeneration == ScriptManager::GetStateGeneration())
        KeepResults(L, 1, lua_gettop(L));
    lua_settop(L, 0);
}

void CallNamed(const char* name, std::vector<Value> arguments)
{
    Call call;
    call.name = name;
    call.arguments = std::move(arguments);
    call.picks.assign(call.arguments.size(), std::string());
    CallFunction(FunctionNamed(name), call);
}

bool gQuitAccepted = false;

void Frames(int count)
{
    for (int i = 0; i < count && !gQuitAccepted; ++i) {
        // The input's functions are there in a state a load made during the frames too.
        if (!gCallbacks.empty()) PrepareState();
        gCallbackRan.clear();
        Frame();
        if (GameEngine::Get()->mMessageLoop.mbQuitAccepted) gQuitAccepted = true;
        // What a callback the frame ran did is checked as after any call.
        if (!gCallbackRan.empty() && !gQuitAccepted) {
            const std::string after = "the function " + gCallbackRan + " the engine called in a frame";
            CheckAgentsOfScenes(after);
            CheckScenesOpenOnce(after);
        }
    }
}

Value Arg(const Call& call, size_t i, Pool pool, uint64_t fallback)
{
    if (i < call.arguments.size()) {
        const Value& v = call.arguments[i];
        if (v.kind == Value::Named && v.text == "$") return Pick(pool, uint64_t(v.number));
        return v;
    }
    return Pick(pool, fallback);
}

// The property set the agent of that scene was made from, as its scene's entry holds
// it (a rename keeps it: the entry is the agent's); "" where the entry has no single
// set of the game as made, or that set's file is gone.
std::string MadeFrom(const std::string& scene, const std::string& agent)
{
    // Not a shadow's set: the walk animator makes a shadow and hangs it under its
    // figure; one a script makes from that set is an agent of its own.
    static const std::set<std::string> kGameSets = {"box.prop", "figure.prop"};
    Scene* open = Scene::FindOpenScene(String(scene.c_str()));
    Scene::AgentInfo* info = open ? open->FindAgentInfo(String(agent.c_str())) : nullptr;
    if (!info || !info->mpAgent || info->mpAgent->GetName() != String(agent.c_str())) return "";
    // One hung under another (a figure's shadow, an attached agent) comes back on its
    // own: AgentCreate hangs nothing, and a script's agent under a shadow's name is not
    // taken over as the shadow.
    const Ptr<Node>& node = info->mpAgent->GetNode();
    if (node && node->GetParent()) return "";
    Set<Handle<PropertySet>> parents;
    info->mAgentSceneProps.GetParents(parents, false);
    if (parents.size() != 1) return "";
    const String& name = parents.begin()->GetObjectName();
    const std::string set(name.c_str(), name.size());
    if (!kGameSets.count(set)) return "";
    // The create may read the set again: one whose file a script deleted (FileDelete) loads
    // only while the cache keeps it, which a purge asked for (ResourcePurge) ends once the
    // destroy lets it go, and the agent is then not made again.
    if (FileSysBase* files = FileSysBase::Get(); !files || !files->Exists(name)) return "";
    // AgentCreate of a name that exists returns the agent as it is and gives its entry
    // the set it names: a figure whose entry now names the box's set comes back a box,
    // which its first life was not.
    if ((set == "figure.prop") != (WalkAnimator::Of(info->mpAgent.Get()) != nullptr)) return "";
    return set;
}

// An agent destroyed and made again under its name, with the properties it was made
// from, `gap` frames later: an agent made from the game's sets (hero, fig, or one a
// call made from them) leaves the scenes' agents as its first life did (the same
// agents, attached alike: a figure's shadow under the figure).
void Remake(const Value& agent, const Value& gap)
{
    static const std::map<std::string, std::string> kOwnProps = {{"hero", "box.prop"}, {"fig", "figure.prop"}};
    // A gap that is no number is the usual one frame.
    const int frames = gap.kind != Value::Number ? 1 : std::isfinite(gap.number) ? int(std::clamp(gap.number, 0.0, 3.0)) : 0;
    // Comparable where the name is one agent's (of two, the destroy and the create
    // may each take another), no scene open, add or load waits for the frames
    // between (a reopened scene holds no agent a script made, as it should not) and
    // game time runs: at time scale 0 a frame runs no step, so the destroy is still
    // queued after them, and what hangs under the agent hangs there until it is
    // carried out (a new agent has its name meanwhile). The frames carry out the
    // removals queued before too: what hangs under an agent a call destroyed is let
    // go by then.
    Tree before = AgentTree(true);
    const bool scenesStay = !SceneRequestPending(nullptr);
    const bool timeRuns = gTimeScale > 0.0f;
    const auto first = std::find_if(before.begin(), before.end(), [&](const auto& e) { return e.first.second == agent.text; });
    const bool one = agent.kind == Value::Text && first != before.end() &&
                     std::find_if(std::next(first), before.end(), [&](const auto& e) {
                         return e.first.second == agent.text;
                     }) == before.end();
    const std::string made = one ? MadeFrom(first->first.first, agent.text) : "";
    const bool comparable = scenesStay && timeRuns && !made.empty();
    // A figure's own shadow, under whatever name a script gave it, goes with the figure;
    // made again, it has a shadow as any figure made from its set has (one a script
    // destroyed before too), unless an agent of the scene holds the shadow's name or
    // its properties name no set for the shadow (a script gave the key another class's
    // name, or a set that is not there).
    std::pair<std::string, std::string> expectedShadow;
    if (comparable && made == "figure.prop") {
        Scene* open = Scene::FindOpenScene(String(first->first.first.c_str()));
        Scene::AgentInfo* info = open ? open->FindAgentInfo(String(agent.text.c_str())) : nullptr;
        // Its old shadow on its way out is listed no longer: the name's entry, if any,
        // is then an agent that took the name (a box a script made in the frame of the
        // shadow's destroy), which stays.
        if (const Agent* own = info && info->mpAgent ? WalkAnimator::ShadowOf(info->mpAgent.Get()) : nullptr;
            own && own->mRemovalSlot < 0)
            before.erase({first->first.first, own->GetName().c_str()});
        const std::string shadow = Lower(agent.text + "_shadow");
        if (std::none_of(before.begin(), before.end(), [&](const auto& e) {
                return e.first.first == first->first.first && Lower(e.first.second) == shadow;
            })) {
            expectedShadow = {first->first.first, agent.text + "_shadow"};
            before[expectedShadow] = agent.text;
        }
    }
    // A figure without its shadow whose "Shadow Properties" set waits for the frame's
    // dispatch of changed keys (its own key, or its set's key that it sees: a set of
    // figure.prop's) gets one at the frames the remake plays, in its own scene, under
    // its shadow's name, unless an agent of that scene holds the name then; an agent of
    // another scene holds no name in the figure's. An agent under that name (a box, a
    // figure), remade: the destroy frees the name at once, so with a frame between, the
    // set makes the shadow under it (one queued for removal leaves its name to the
    // shadow) and the create finds the shadow there, which it answers as it is. Without
    // a frame the new agent takes the name first and stays, and the set then makes no
    // shadow.
    // The set a due change names is the value the dispatch hands on, read now: a key
    // removed meanwhile (AgentRemovePropertyKeyValues) is handed on with the value it
    // had, and the figure does not act on the parent's value it then sees until that
    // key changes (docs/scripts.md).
    struct ShadowDue {
        std::pair<std::string, std::string> entry;
        std::string owner;
        Handle<PropertySet> set;
        bool named = false;  // `set` is the one handed on; else the owner's key, read after
    };
    std::vector<ShadowDue> shadowsDue;
    // A figure whose shadow is there, its "Shadow Properties" waiting for the dispatch:
    // the dispatch at the remake's frames hangs the shadow under the figure again, unless
    // a script placed it while that change waited (its calls act in the order made),
    // which nothing here can see. The shadow's entry and its owner's name: found under
    // the figure after, it is taken as it was.
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> rehung;
    if (comparable)
        for (Scene* open = Scene::GetFirstOpenScene(); open; open = Scene::GetNextOpenScene(open))
            for (Scene::AgentInfo* info = open->mAgentList.mpHead; info; info = LinkedList<Scene::AgentInfo>::Next(info)) {
                Agent* figure = info->mpAgent.Get();
                if (!figure || figure->mRemovalSlot >= 0 || !WalkAnimator::Of(figure)) continue;
                const std::string scene = open->GetName().c_str();
                // The remade figure's own comes back with it, as above.
                if (made == "figure.prop" && scene == first->first.first && figure->GetName() == agent.text.c_str())
                    continue;
                const Agent* own = WalkAnimator::ShadowOf(figure);
                PropertySet* props = PropertySet::Resolve(figure->GetProperties());
                PropertySet::KeyInfo* key = props ? props->GetKeyInfo(String("Shadow Properties"), false, true) : nullptr;
                const bool due = key && (key->mKeyFlags & PropertySet::KeyInfo::eModified);
                if (own && own->mRemovalSlot < 0 && open->FindAgentInfoOf(own)) {
                    if (due) rehung.push_back({{scene, own->GetName().c_str()}, figure->GetName().c_str()});
                    continue;
                }
                if (!due) continue;
                const std::string name = WalkAnimator::ShadowName(figure->GetName()).c_str();
                const bool remade = scene == first->first.first && Lower(name) == Lower(agent.text);
                if (remade ? frames == 0 : std::any_of(before.begin(), before.end(), [&](const auto& e) {
                        return e.first.first == scene && Lower(e.first.second) == Lower(name);
                    }))
                    continue;
                const std::pair<std::string, std::string> entry = {scene, remade ? agent.text : name};
                before[entry] = figure->GetName().c_str();
                Handle<PropertySet> handed;
                props->GetKeyValue(String("Shadow Properties"), handed, true);
                shadowsDue.push_back({entry, figure->GetName().c_str(), handed, true});
            }
    // Else the set its name has in the game as made.
    const auto own = agent.kind == Value::Text ? kOwnProps.find(agent.text) : kOwnProps.end();
    std::vector<Value> create = {agent, Text(!made.empty() ? made : own != kOwnProps.end() ? own->second : "box.prop")};
    // Made again in its own scene, as a game would: a scene the input hid takes no
    // agent that names none.
    if (comparable) create.insert(create.end(), {Named("plain"), Named("plain"), Text(first->first.first)});
    // A function of the input's that the engine calls inside the remake (the loading call
    // of a load its frames or its create make) may make, end or rename any agent: what it
    // made may hold the names the expectation above counts free, so a remake in which
    // one made a call is not compared (the checks after every call still see its agents).
    const int callbackCalls = gCallbackCalls;
    // A new game in the frames between (NewGame, LoadScript, asked before or during
    // them, whether or not its script starts or asks for a scene) empties the keys
    // scripts gave the agents of the scene it keeps open, and what a figure shows does
    // not go back with them (docs/scripts.md): not compared.
    const uint64_t generation = ScriptManager::GetStateGeneration();
    const bool newGameDue = !ScriptManager::GetPendingScript().empty();
    CallNamed("AgentDestroy", {agent});
    // A scene asked for in the frames between (a thread's SceneOpen; the script of a new
    // game asked for before the remake, which its first frame runs, asks for its scene
    // again) opens at the frame after: looked for after each frame, as by the end it is
    // no longer pending and the reopened scene holds no agent a script made or
    // destroyed, as it should not.
    bool requested = false;
    for (int i = 0; i < frames; ++i) {
        Frames(1);
        requested = requested || SceneRequestPending(nullptr);
    }
    CallNamed("AgentCreate", create);
    Frames(1);
    if (comparable && gCallbackCalls != callbackCalls && gShow)
        std::fprintf(gOut, "(the remake of %s not compared: a function of the input's made calls inside it)\n",
                     Quoted(agent.text).c_str());
    if (comparable && requested && gShow)
        std::fprintf(gOut, "(the remake of %s not compared: a scene was asked for during its frames)\n",
                     Quoted(agent.text).c_str());
    const bool newGame = newGameDue || generation != ScriptManager::GetStateGeneration();
    if (comparable && newGame && gShow)
        std::fprintf(gOut, "(the remake of %s not compared: a new game began during its frames)\n",
                     Quoted(agent.text).c_str());
    if (!comparable || gQuitAccepted || requested || newGame || SceneRequestPending(nullptr) ||
        gCallbackCalls != callbackCalls)
        return;
    // No shadow is made where the figure's properties name no set that loads: a box
    // remade under the name comes back as it was. A sound engine loaded the set in the
    // frames above; where it never tried, the load here must not run the input's loading
    // call, which could hang the expected shadow under the figure itself and hide that.
    // Where another figure's shadow takes the name in the frames between, the create
    // answers that shadow and makes nothing: a figure remade so has no shadow of its own.
    const bool nameTaken = std::any_of(shadowsDue.begin(), shadowsDue.end(), [&](const ShadowDue& due) {
        return due.owner != agent.text && due.entry.second == agent.text && due.entry.first == first->first.first;
    });
    const std::pair<std::string, std::string> ownShadow = expectedShadow;
    if (nameTaken && !expectedShadow.first.empty()) {
        before.erase(expectedShadow);
        expectedShadow = {};
    }
    if (!expectedShadow.first.empty()) shadowsDue.push_back({expectedShadow, agent.text, {}, false});
    const bool held = ObjCache::HoldLoadingCall(true);
    for (const auto& [entry, owner, handed, named] : shadowsDue) {
        Scene* open = Scene::FindOpenScene(String(entry.first.c_str()));
        Scene::AgentInfo* info = open ? open->FindAgentInfo(String(owner.c_str())) : nullptr;
        PropertySet* props = info && info->mpAgent ? PropertySet::Resolve(info->mpAgent->GetProperties()) : nullptr;
        Handle<PropertySet> shadowProps = handed;
        if (props && (named || props->GetKeyValue(String("Shadow Properties"), shadowProps, true)) &&
            PropertySet::Resolve(shadowProps))
            continue;
        if (owner != agent.text && entry.second == agent.text && entry.first == first->first.first) {
            // No shadow takes the name: the agent is made again as itself, a figure
            // with its own shadow.
            before[entry].clear();
            if (!ownShadow.first.empty() && expectedShadow.first.empty()) {
                expectedShadow = ownShadow;
                before[ownShadow] = agent.text;
            }
        } else
            before.erase(entry);
    }
    ObjCache::HoldLoadingCall(held);
    Tree after = AgentTree();
    KeepScenesOfBoth(before, after);
    for (const auto& [entry, figure] : rehung) {
        const auto was = before.find(entry);
        const auto is = after.find(entry);
        if (was != before.end() && is != after.end() && is->second == figure) is->second = was->second;
    }
    // What a script hung under its first life (AgentAttach, a chore's attachment) hangs
    // under nothing after: only a figure's shadow comes back under the figure.
    for (Tree* tree : {&before, &after})
        for (auto& [entry, owner] : *tree)
            if (owner == agent.text && entry != expectedShadow) owner.clear();
    if (after == before) return;
    Fail("\"" + agent.text + "\" (made from " + made + ") destroyed and made again " + std::to_string(frames) +
         " frames later: the scenes held" + TreeText(before) + "; now" + TreeText(after));
}

// HeavyFinalizer's chains: several, so that the error that leaves a collection leaves others
// due; each run raises where no step of Lua's own runs inside it, and reports cost time.
constexpr int kHeavyChains = 8;

// The text a finalizer raises when the step gives no text or number.
constexpr const char* kFinalizerError = "the finalizer's error";

// Function `which` of the state's finalizer (1 arms it, 2 disarms it), run as a script
// thread of its own as a call is: the game's code, as a game would arm it.
void RunFinalizerStep(int which, const std::vector<Value>& arguments, const std::vector<std::string>& tables = {})
{
    PrepareState();
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, gHelper);
    lua_rawgeti(L, LUA_REGISTRYINDEX, gFinalizer);
    lua_rawgeti(L, -1, which);
    lua_remove(L, -2);
    for (size_t i = 0; i < arguments.size(); ++i)
        PushValue(L, arguments[i], i < tables.size() ? tables[i] : std::string(), Pool::Any);
    bool raise = false;  // nothing runs on L here to raise in
    ScriptManager::StartThread(L, 1, raise);
    KeepWorkingFolder();
    lua_settop(L, 0);
}

// The steps between calls: what a game does across frames and second lives.
bool Step(const Call& call)
{
    const std::string& s = call.name;
    if (s == "Frames") {
        const double n = call.arguments.empty() || call.arguments[0].kind != Value::Number ? 1 : call.arguments[0].number;
        Frames(std::isfinite(n) ? int(std::clamp(n, 1.0, double(kMaxFramesPerStep))) : 1);
    } else if (s == "Wake") {
        ScriptManager::WakeAllThreads();
    } else if (s == "SaveLoad") {
        const Value name = Arg(call, 0, Pool::File, 0);
        const std::string save = (name.kind == Value::Text ? name.text : "fuzz_save") + ".save";
        CallNamed("SaveGame", {name.kind == Value::Text ? name : Text("fuzz_save"), Value()});
        Frames(1);
        CallNamed("LoadGame", {Text(save)});
        gSavesLoaded.insert(save);
        Frames(3);
    } else if (s == "Language") {
        CallNamed("LanguageSetDatabase", {Arg(call, 0, Pool::Language, 1)});
    } else if (s == "Remake") {
        Remake(Arg(call, 0, Pool::Agent, 0), Arg(call, 1, Pool::Number, 1));
    } else if (s == "Rename") {
        CallNamed("AgentSetName", {Arg(call, 0, Pool::Agent, 0), Arg(call, 1, Pool::Agent, 4)});
    } else if (s == "Press") {
        // The player presses a key (its code, "a" when not given): the next frame's input
        // step hands it to the input mappers.
        const Value code = Arg(call, 0, Pool::Number, 0);
        const double n = code.kind == Value::Number && std::isfinite(code.number) ? code.number : 65;
        InputMapper::QueueRawEvent(InputCode(std::clamp(n, 0.0, 1023.0)), InputMapper::EventType(0), 0, 0, nullptr);
    } else if (s == "Finalizer") {
        // A raising finalizer kept due (the pause 0 or 1, the error a text or a number,
        // and a global function it calls where one is named, mostly one of the input's).
        const Value pause = Arg(call, 0, Pool::Number, 0);
        Value raised = call.arguments.size() > 1 ? Arg(call, 1, Pool::Value, 0) : Text(kFinalizerError);
        if (raised.kind != Value::Text && raised.kind != Value::Number) raised = Text(kFinalizerError);
        Value named;
        if (call.arguments.size() > 2)
            if (const Value f = Arg(call, 2, Pool::Function, 4); f.kind == Value::Text || f.kind == Value::Named)
                named = Text(f.text);
        RunFinalizerStep(1, {Num(pause.kind == Value::Number && pause.number >= 1 ? 1 : 0), raised, named});
    } else if (s == "HeavyFinalizer") {
        // Four chains at the pause 0 and Lua's step multiplier, each run first allocating a
        // share of the heap (0 to 4 times what it holds; 1, as much as it holds, when not
        // given or not a number), the error any value: a text or a number, a table literal
        // as it is (one with a key "tostring" raising that key's value from its __tostring),
        // a named value or a result; nil or a flag, a table whose __tostring raises the
        // target's text.
        const Value amount = Arg(call, 0, Pool::Number, 1);
        const double share = std::isnan(amount.number) || amount.kind != Value::Number ? 1.0
                                                                                         : std::clamp(amount.number, 0.0, 4.0);
        Value raised = Text(kFinalizerError);
        std::string table;
        if (call.arguments.size() > 1) {
            raised = Arg(call, 1, Pool::Value, 0);
            if (!call.picks[1].empty())
                table = call.picks[1];
            else if (raised.kind == Value::Nil || raised.kind == Value::Boolean)
                table = "{tostring = \"" + std::string(kFinalizerError) + "\"}";
        }
        Value named;
        if (call.arguments.size() > 2)
            if (const Value f = Arg(call, 2, Pool::Function, 4); f.kind == Value::Text || f.kind == Value::Named)
                named = Text(f.text);
        RunFinalizerStep(1, {Num(0), raised, named, Num(share), Num(kHeavyChains), Num(200)}, {std::string(), table});
    } else if (s == "NoFinalizer") {
        RunFinalizerStep(2, {});
    } else if (s == "Close") {
        // The player closes the game while quitting is refused, the function named (one of
        // the input's) being the quit override: the window's messages run it.
        const Value name = Arg(call, 0, Pool::Function, 4);
        const Handle<PropertySet> prefs = GameEngine::Prefs();
        PropertySet* set = PropertySet::Resolve(prefs);
        if (set && (name.kind == Value::Text || name.kind == Value::Named)) {
            set->SetKeyValue(String("Engine Quit Override"), String(name.text.c_str()), true);
            GameEngine::ResetLoopState();
            GameEngine::SetQuitAllowed(false);
            WindowSystem::Get().PostQuit(1);
            GameEngine::PumpMessages();
            GameEngine::SetQuitAllowed(true);
            if (PropertySet* again = PropertySet::Resolve(prefs))
                again->SetKeyValue(String("Engine Quit Override"), String(), true);
            if (GameEngine::Get()->mMessageLoop.mbQuitAccepted) gQuitAccepted = true;
        }
    } else {
        return false;
    }
    return true;
}

void Play(const std::vector<Call>& input)
{
    // The functions' bodies, apart from the calls played in turn: a body runs from its
    // function line to its end line, the next function line or the input's end.
    std::vector<Call> calls;
    gCallbacks.clear();
    bool inside = false;
    for (const Call& call : input) {
        if (call.name == kFunctionLine) {
            gCallbacks.push_back({call.arguments.empty() ? std::string() : call.arguments[0].text, {}});
            inside = true;
        } else if (call.name == kEndLine) {
            inside = false;
        } else {
            (inside ? gCallbacks.back().body : calls).push_back(call);
        }
    }
    gCallbackCalls = 0;
    PrepareState();
    DefineCallbacks();
    for (const Call& call : calls) {
        if (gQuitAccepted) return;
        gCallbackRan.clear();
        if (!Step(call)) CallFunction(FunctionNamed(call.name), call);
        if (!gQuitAccepted) {
            const std::string after = gCallbackRan.empty() ? call.name : call.name + " (and the function " + gCallbackRan + " it ran)";
            CheckAgentsOfScenes(after);
            CheckScenesOpenOnce(after);
        }
        // A quit a call asked for is taken as the game's loop takes it.
        GameEngine::PumpMessages();
        if (GameEngine::Get()->mMessageLoop.mbQuitAccepted) gQuitAccepted = true;
    }
    Frames(3);
    // What the last calls left is seen as after any call: a fault that shows only
    // once a frame has passed needs no step of the input's own.
    if (!gQuitAccepted) {
        CheckAgentsOfScenes("the input's last frames");
        CheckScenesOpenOnce("the input's last frames");
    }
}

}  // namespace script_calls

namespace script_calls {

void ForgetCallbacks()
{
    static const char* const kSetters[] = {
        "ResourceSetLoadingCall",        "SubtitleSetBeginSequenceCallback", "SubtitleSetEndSequenceCallback",
        "SubtitleSetCreateCallback",     "SubtitleSetDestroyCallback",       "DialogUISetNewChoiceCallback",
        "DialogUISetDlgBeginCallback",   "DialogUISetDlgEndCallback",        "DialogUISetDlgTestCallback",
        "RolloverSetRolledOnCallback",   "RolloverSetRolledOffCallback",     "PhysicsSetDoneMovingCallback"};
    for (const char* setter : kSetters)
        if (IsRegistered(setter)) CallNamed(setter, {Text("")});
    // A function a key or an input mapper still holds does nothing from now on.
    gCallbacks.clear();
    DefineCallbacks();
}

}  // namespace script_calls
