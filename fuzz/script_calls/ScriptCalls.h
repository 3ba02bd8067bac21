// Sequences of script calls on a running game: what a game's scripts can do to the
// engine, at machine speed. The engine starts headless once, on a small game of its
// own making (see MakeGame); each input is a short sequence of calls to the
// registered script functions and of steps between them (frames, saves and loads,
// language switches, an agent destroyed and made again under its name, a rename, a
// scene opened or added, a raising finalizer kept due, one that first allocates as much
// as the heap holds), played on the game; then it is
// checked and brought back
// to its start (LLVMFuzzerTestOneInput): the archive and a folder beside the game
// unchanged, no file written under a name a NUL cut short nor holding a text stored
// past its NUL, a save just written loads, an agent's second life leaves the scenes
// as its first, an EngineQuit is taken within a few frames, one console line per
// report, no agent named with a control byte, the line after a wait on a play
// seeing the play ended, the game's links still links, no chore held once every
// play has ended, the counts of agents, controllers, threads and open scenes and
// the heap as at the start, and a call of a state a sound game meets
// (docs/program.md's table) says nothing on ScriptError on the game as the way back
// left it. Lua's panic fails it at once.
//
// The input is a text of lines, each one call written as Lua writes it:
//
//     -- a comment
//     -- ordinary: `Unload` of a resource in use   the table's row to call after it
//     AgentDestroy("hero")
//     SceneCreate($7)               $N: value N of the pool the parameter's name chooses
//     ControllerKill(@0)            @N: object N an earlier call returned
//     PlayAnimation(hero, "glow")   hero, gone, plain, props, func, waiter: named values
//     Frames(3)                     a step (Frames Wake SaveLoad Language Remake Rename Press Close
//                                   Finalizer HeavyFinalizer NoFinalizer)
//     function Cb1()                a function of the input's, its body calls up to `end`,
//       ResourcePurge($3)           played when the engine calls it back: its name handed
//     end                           to what takes a callback (Cb1) or a loading call ("Cb1()")
//
// Arguments are literals (strings with Lua's escapes, numbers, nan, inf, huge,
// nil, true, false, flat tables like {x = 1, y = 2, z = 3}), pool picks and
// results. A function name the engine does not register chooses one by its hash,
// so every line calls something. Nothing else of Lua is read; the game's own Lua
// that a text reaches (DoString, LoadScript) has no io, and its os cannot run,
// remove or rename anything nor end the process. Each call runs as a script thread of its own, so that a call
// that waits (the ...AndWait functions, Sleep, ControllerWait) waits while the
// sequence goes on. A sequence is at most kMaxCalls lines.
//
// The pools a parameter draws from are chosen by the name it has in its function's
// registered prototype ("agent", "chore", "fileName", "onOff" ...): names of what
// exists, existed, was renamed or never existed, each also with the hostile forms
// of a name (a NUL with a tail, a control byte, "..", a link out of the game, too
// long, empty), numbers at their edges, and values of the wrong type.
//
// The seeds (corpus/script_calls/*.lua) are such texts, each a small scene of its
// own. The call after the input (CheckOrdinaryCall) is one of the table's rows chosen
// by the input's hash; a seed kept for a row names it instead, by a line
// "-- ordinary: " and a part of the row's situation as the table writes it (every
// call of that row runs), so that it reaches that row however the table grows.
// SCRIPT_CALLS_WRITE_DICT=<file> writes libFuzzer's dictionary (the registered names
// and the input's words) and ends the process.
//
// One file a role, each declaring here what the others use:
//   Game.cpp     the game it makes, and the way back to its start after an input
//   Pools.cpp    the pools, and the parameters of the registered functions
//   Input.cpp    the input's text: read into calls, and written back
//   Steps.cpp    playing the calls and the steps between them
//   Checks.cpp   what is checked after (and during) each input
//   Mutator.cpp  libFuzzer's mutator and crossover on calls, and the dictionary
//   Walk.cpp     the walk of the registration set from inside the engine's work (a test)
//   Main.cpp     libFuzzer's entry points
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

class ScriptObject;

namespace script_calls {

namespace fs = std::filesystem;

constexpr size_t kMaxInput = 4096;
constexpr int kMaxCalls = 48;
constexpr int kMaxFramesPerStep = 40;
// Frames an EngineQuit at the end of a sequence may take to be accepted.
constexpr int kQuitFrames = 10;
// Growth of the live heap past its level early in the run that counts as a leak.
constexpr size_t kHeapGrowthLimit = size_t(256) << 20;

// ---- Main.cpp ----

extern FILE* gOut;       // the process's standard error, for the checks' reports
extern fs::path gWorking;  // libFuzzer's, which the engine's lookups move
extern bool gShow;       // SCRIPT_CALLS_SHOW: what each input printed, and the names it did not find
void KeepWorkingFolder();
[[noreturn]] void Fail(const std::string& what);

// ---- Game.cpp ----

struct Folders {
    fs::path root;     // temporary, removed at exit
    fs::path game;     // the working folder the engine runs in
    fs::path pack;     // game/Pack
    fs::path outside;  // beside the game, reached through Pack/link
    fs::path fileLink; // Pack/linked.prop, a link to a file beside the game (outside/linked.prop)
};
extern Folders gFolders;

// Every file below the root as made: bytes and whether it may change.
struct FileState {
    std::string bytes;
    fs::file_time_type written;
    bool kept = false;  // the archive, and what lies outside the game: never changed
};
extern std::map<fs::path, FileState> gPristine;

void RemoveGame();
std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& bytes);
void Frame();
void StartEngine();
void MakeGame();
// The names of the game's files, for the file pool.
void ListGameFiles();
// The files and folders as made; the system's watch on the folders starts there.
void RecordPristine();
// The folders' times put back as made. The engine takes a folder that changed a moment
// ago as unsettled (a change within its time's granularity may be missing from a
// listing) and reads it again at every lookup: after a restore that put a folder's
// entries back, the next input meets it as the first input did, not as a folder
// changed a moment before.
void RestoreFolderTimes();
// Every folder below the root watched again (one the restore made anew, say).
void WatchFolders();
// Whether anything below the root may have changed since the last ask: the watch saw
// a change, or it does not see the whole tree. Asking forgets what it saw.
bool FilesMayHaveChanged();
void RecordKeptByEngine();
void RecordCachedAtStart();
// What the game holds loaded once it has started (the language database, the scene, the
// sets of its agents): what a game's callback that ends things mostly ends.
const std::vector<std::string>& LoadedAtStart();
void Reset();

// ---- Pools.cpp ----

enum class Pool {
    Agent, Scene, Chore, Animation, Sound, Dialog, Language, Property, Key, Function, File, Number, Bool, Vector,
    Type,    // the name of a key's type ("float", "class String")
    Code,    // a text run as Lua (the loading call, DoString)
    Result,  // an object an earlier call returned
    Value,   // a value of any type: a name of every class, a number, a place, a flag
    Any
};

struct Value {
    enum Kind { Nil, Boolean, Number, Text, Named, Result } kind = Nil;
    double number = 0;
    std::string text;  // the text, or the name of a named value
    int index = 0;     // of a result
};

Value Text(std::string text);
Value Num(double n);
Value Named(const char* name);

// The named values, made again in every script state (see PrepareState).
inline const char* const kNamedValues[] = {"hero",  "gone",   "plain",  "props", "func",
                                           "waiter", "nanpos", "infpos", "farpos"};

extern std::vector<std::string> gFileNames;  // every file of the game as made, by its name

const std::vector<std::string>& Names(Pool pool);
constexpr int kHostileForms = 12;
// Numbers at their edges: past a 32-bit and a 64-bit whole number, past the largest
// float and every double, the smallest, not a number and infinite.
inline const double kNumbers[] = {0, 1, -1, 0.5, 2, 1e9, -1e9, 65536, 2147483648.0, -2147483649.0, 1e300, -0.0,
                                  NAN, INFINITY, -INFINITY, 3, 1e19, -9.3e18, 3.4028235e38, 1e39, -1e39,
                                  1.7976931348623157e308, 5e-324, 1e-300};
Value Pick(Pool pool, uint64_t n);

struct Function {
    std::string name;
    std::string returns;  // the first word of its prototype ("controller", "nil" ...)
    lua_CFunction function = nullptr;
    std::vector<Pool> parameters;
};
extern std::vector<Function> gFunctions;
void ReadRegistrations();
const Function& FunctionNamed(const std::string& name);
bool IsRegistered(const std::string& name);

// ---- Game.cpp: what the game as made ties to a name ----

// The names tied to a name: an agent and the agent it hangs under or that hangs
// under it (a figure and its shadow), an agent and the property set it was made
// from. What changes one is seen by the other.
struct Tie {
    std::string name;
    Pool pool;
    // The key of the tied agent's set whose value is this one's set, where there is
    // one (a figure's "Shadow Properties" names its shadow's set): setting it remakes
    // what ties them.
    std::string key;
    Value value;
};
const std::vector<Tie>& TiesOf(const std::string& name);
// The keys an agent's set or a set holds itself (not those of the modules it takes),
// each with its value as a script would give it.
struct HeldKey {
    std::string key;
    Value value;
};
const std::vector<HeldKey>& KeysOf(const std::string& name);
void RecordTies();

// ---- Input.cpp ----

struct Call {
    std::string name;
    std::vector<Value> arguments;
    std::vector<std::string> picks;  // per argument: "" or the table's text
};

std::vector<Call> Calls(const uint8_t* data, size_t size);
std::string ValueText(const Value& v, const std::string& table);
std::string InputText(const std::vector<Call>& calls);

// ---- Steps.cpp ----

// The input's functions (callbacks): a line "function <name>()", the calls of its body,
// a line "end". Each is made a global function of the game's script state before the
// first call, whose body plays its calls as a script would; an argument that names it
// hands it to whatever takes a callback's name, or, for a text run as Lua, a call of it.
constexpr const char* kFunctionLine = "function";
constexpr const char* kEndLine = "end";
// Calls the input's functions make in all, past which a body returns at once (a
// callback that runs every frame, or one that runs itself).
constexpr int kMaxCallbackCalls = 256;
bool IsStep(const std::string& name);

extern bool gArchiveNamed;
extern std::set<std::string> gSavesLoaded;
// The texts with a NUL inside that the input gave its calls, since its start, each
// without the NULs it ends with.
extern std::set<std::string> gTextsWithNul;
extern bool gQuitAccepted;
std::string Lower(std::string text);
void PrepareState();
void CallNamed(const char* name, std::vector<Value> arguments);
void Frames(int count);
void Play(const std::vector<Call>& calls);
// Every callback name and the loading call the input may have set, emptied, and its
// functions forgotten: they are the input's, not the game's the way back brings back.
void ForgetCallbacks();

// ---- Checks.cpp ----

// The game's files with their times and sizes.
struct FileStamp {
    fs::file_time_type written;
    uintmax_t size;
    bool operator==(const FileStamp&) const = default;
};
std::map<fs::path, FileStamp> GameFiles();
void CheckNotCutShort(const std::string& function, const std::vector<std::string>& cut,
                      const std::map<fs::path, FileStamp>& before, const std::map<fs::path, FileStamp>& byGame);

// Agents by scene and name, with what each hangs under; with `removalsDone`, as the
// removals queued will leave them.
using Tree = std::map<std::pair<std::string, std::string>, std::string>;
Tree AgentTree(bool removalsDone = false);
std::string TreeText(const Tree& tree);
// Every agent alive and not queued for removal is listed by its scene.
void CheckAgentsOfScenes(const std::string& after);
// No scene file is open twice.
void CheckScenesOpenOnce(const std::string& after);
void KeepScenesOfBoth(Tree& one, Tree& other);

std::string Quoted(const std::string& text);
// The reports the engine makes, from the start on.
void WatchReports();
void ForgetReports();
void CheckLines(const std::string& printed);
void CheckAndRestoreFiles();
void RecordStartCounts();
void CheckCounts();
void CheckHeap();
// No agent of the open scenes has a name with a control byte.
void CheckAgentNames();
// Every play ended (and none collected yet): no chore is held.
void CheckEndedPlaysHoldNoChore();
// A call's thread waiting on a play, and the check of the line after its wait.
void WatchWait(ScriptObject* thread);
// Around the start of a call's thread: a wait that returns before the thread first
// sleeps waited on nothing.
void StartingWait(bool starting);
void ForgetWaits();
int AfterWait(lua_State* L);
// The input's line that names the table's row to call after it, instead of its hash.
constexpr const char* kOrdinaryLine = "-- ordinary: ";
// Frames a call of the table of reports plays for (its threads wait a tenth of a second).
constexpr int kOrdinaryCallFrames = 10;
void CheckOrdinaryCall(const uint8_t* data, size_t size);

// ---- Mutator.cpp ----

void WriteDictionary(const char* path);
// SCRIPT_CALLS_MUTATE=<file>: what the mutator makes of an input, 1,000 times, each
// change from the input as it is, separated by "----" lines.
void ShowMutations(const char* path);
std::string LiteralText(std::vector<Call> calls);

// ---- Walk.cpp ----

// SCRIPT_CALLS_WALK=<place>: every registered function called from inside that place of
// the engine's work, from the call `from` on (a call at a time before `singleUntil`,
// in batches after), each input begun written to `progress`.
int Walk(const char* place, size_t from, size_t singleUntil, const char* progress);
// The process the test starts: the walk in child processes, past each call that fails.
int SuperviseWalk(const char* place);

}  // namespace script_calls
