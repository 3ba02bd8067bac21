// Sequences of script calls on a running game: what a game's scripts can do to
// the engine, at machine speed. The engine starts headless once, on a small game
// of its own making (see MakeGame); each input is a short sequence of calls to the
// registered script functions and of steps between them (frames, saves and
// loads, language switches, an agent destroyed and made again under its name, a
// rename, a scene opened or added), played on the game; then it is checked and
// brought back to its start (LLVMFuzzerTestOneInput): the archive and a folder
// beside the game unchanged, no file written under a name a NUL cut short, a save
// just written loads, an agent's second life leaves the scenes as its first, an
// EngineQuit is taken within a few frames, one console line per report, and the
// counts of agents, controllers, threads and open scenes and the heap as at the start.
//
// The input is a text of lines, each one call written as Lua writes it:
//
//     -- a comment
//     AgentDestroy("hero")
//     SceneCreate($7)               $N: value N of the pool the parameter's name chooses
//     ControllerKill(@0)            @N: object N an earlier call returned
//     PlayAnimation(hero, "glow")   hero, gone, plain, props, func, waiter: named values
//     Frames(3)                     a step (Frames Wake SaveLoad Language Remake Rename)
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
// own. SCRIPT_CALLS_WRITE_DICT=<file> writes libFuzzer's dictionary (the registered
// names and the input's words) and ends the process.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include "anim/PlaybackController.h"
#include "app/GameEngine.h"
#include "core/Console.h"
#include "platform/DebugOutput.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "media/AudioData.h"
#include "media/VoiceData.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/PlatformBackend.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformProcess.h"
#include "platform/WindowSystem.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjCache.h"
#include "resource/VQArchive.h"
#include "scene/Agent.h"
#include "scene/SaveGame.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "script/ScriptThreads.h"
// The small game's pieces, shared with the tests that make such games.
#include "../tests/support/SilentVoice.h"
#include "../tests/support/SmallGameData.h"

extern "C" {
#include <lauxlib.h>
}

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxInput = 4096;
constexpr int kMaxCalls = 48;
constexpr int kMaxFramesPerStep = 40;
// Frames an EngineQuit at the end of a sequence may take to be accepted.
constexpr int kQuitFrames = 10;
// Growth of the live heap past its level early in the run that counts as a leak.
constexpr size_t kHeapGrowthLimit = size_t(256) << 20;

FILE* gOut = nullptr;  // the process's standard error, for the checks' reports

void RemoveGame();

fs::path gWorking;  // libFuzzer's, which the engine's lookups move

// Back in libFuzzer's folder: a crash in the next step writes its input there.
void KeepWorkingFolder()
{
    std::error_code ec;
    if (!gWorking.empty()) fs::current_path(gWorking, ec);
}

// The last inputs played before the current one: a finding that needs what an
// earlier input left behind shows them, since libFuzzer keeps only the last. With
// SCRIPT_CALLS_EARLIER=<folder> a failure also writes the last kEarlierInputsKept
// in a folder of the process's id, as files that replay in the order they were played.
std::vector<std::string> gEarlierInputs;
constexpr size_t kEarlierInputsShown = 6;
constexpr size_t kEarlierInputsKept = 500;

[[noreturn]] void Fail(const std::string& what)
{
    // libFuzzer writes the input where it was told, perhaps relative to its folder.
    std::error_code ec;
    if (!gWorking.empty()) fs::current_path(gWorking, ec);
    RemoveGame();
    const size_t shown = std::min(gEarlierInputs.size(), kEarlierInputsShown);
    for (size_t i = gEarlierInputs.size() - shown; i < gEarlierInputs.size(); ++i)
        std::fprintf(gOut ? gOut : stderr, "---- input %zu before the failing one:\n%s\n", gEarlierInputs.size() - i,
                     gEarlierInputs[i].c_str());
    if (const char* folder = std::getenv("SCRIPT_CALLS_EARLIER")) {
        // A folder a process: workers of one run share the setting.
        const fs::path kept = fs::path(folder) / std::to_string(getpid());
        fs::create_directories(kept, ec);
        for (size_t i = 0; i < gEarlierInputs.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "earlier-%04zu", i);
            std::ofstream(kept / name, std::ios::binary) << gEarlierInputs[i];
        }
    }
    std::fprintf(gOut ? gOut : stderr, "script_calls check failed: %s\n", what.c_str());
    std::fflush(gOut ? gOut : stderr);
    std::abort();
}

// ---- the game ----

struct Folders {
    fs::path root;     // temporary, removed at exit
    fs::path game;     // the working folder the engine runs in
    fs::path pack;     // game/Pack
    fs::path outside;  // beside the game, reached through Pack/link
};
Folders gFolders;

void RemoveGame()
{
    std::error_code ec;
    if (!gFolders.root.empty()) fs::remove_all(gFolders.root, ec);
}

// Every file below the root as made: bytes and whether it may change.
struct FileState {
    std::string bytes;
    fs::file_time_type written;
    bool kept = false;  // the archive, and what lies outside the game: never changed
};
std::map<fs::path, FileState> gPristine;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Home() { return gFolders.pack.string() + "\\"; }

template <class T>
void WriteObject(T& object, const std::string& name)
{
    MetaStream out;
    if (!out.Open(String((Home() + name).c_str()), MetaStream::eMode_Write, 0, 1)) Fail("cannot write " + name);
    PerformSerialize(&object, GetMetaClassDescription<T>(), out);
    if (!out.Close()) Fail("cannot close " + name);
}

// Runs Lua text of the target's own on the main state; "" or the error.
std::string RunText(const std::string& text)
{
    lua_State* L = ScriptManager::GetState();
    if (!L) return "no script state";
    int status = luaL_loadstring(L, text.c_str());
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    std::string error = status == 0 ? "" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_settop(L, 0);
    return error;
}

// One frame and the messages after it, as the game's message loop runs them (the
// window of a run made by hand is never shown, so Loop's answer is not asked).
void Frame()
{
    HeadlessClock::Instance().SleepMs(20);
    GameEngine::Loop();
    GameEngine::PumpMessages();
    KeepWorkingFolder();
}

// The game's files, with the engine's own writers: property sets for a box and a
// walking figure with a shadow, a scene "fuzz" with the agents hero and fig and a
// second scene "other", an animation raising hero's "Glow", a chore playing it, a
// language database in english and french whose line 1 is voiced in each language
// ("Localized/<language>/1.vox") and spoken in the chore "talk", a dialog waiting on
// two choices, walk boxes, a tone when sox and oggenc are at hand, and the game
// script that opens the scene. The window is small: drawing it is not what is fuzzed
// here, and a big one would take most of the time.
constexpr const char* kMakerScript = R"(
    local home = ResourceGetGameDataHome()
    PropertyCreate("prefs.prop", "Window Size", "class Vector2")
    PropertySet("prefs.prop", "Window Size", {x = 64, y = 48})
    Create(home .. "box.prop") PropertyCreate("box.prop", "Glow", "float") PropertySet("box.prop", "Glow", 0)
    Save("box.prop")
    Create(home .. "shade.prop") Save("shade.prop")
    Create(home .. "figure.prop") PropertyAddGlobal("figure.prop", "module_walk_animator.prop")
    PropertyAddGlobal("figure.prop", "module_path_to.prop")
    PropertySet("figure.prop", "Shadow Properties", "shade.prop")
    PropertySet("figure.prop", "Walk Animator - Walk Boxes", "floor.wbox")
    Save("figure.prop")
    SceneCreate(home .. "fuzz.scene") SceneAddAgent("fuzz", "hero", "box.prop")
    SceneAddAgent("fuzz", "fig", "figure.prop") Save("fuzz.scene")
    SceneCreate(home .. "other.scene") SceneAddAgent("other", "hero", "box.prop") Save("other.scene")
    AnimationCreate("glow")
    AnimationAddPropertyKey("glow", "Glow", "float", 0, "0", true)
    AnimationAddPropertyKey("glow", "Glow", "float", 2, "1", true)
    AnimationFinalize("glow") Save("glow.anm")
    for _, language in ipairs({"english", "french"}) do
        LanguageCreateDatabase(language)
        LanguageDatabaseAdd(language, language == "english" and "Hello there" or "Bonjour", nil, nil)
        LanguageDatabaseAdd(language, language == "english" and "Goodbye" or "Au revoir", nil, nil)
        Save(language .. ".langdb")
    end
    Create(home .. "wave.chore") ChoreAddAgent("wave", "hero")
    ChoreAddBlock("wave", ChoreAddResource("wave", "hero", "glow.anm"), 0) ChoreSetLength("wave", 2) Save("wave.chore")
    Create(home .. "talk.chore") ChoreAddAgent("talk", "hero")
    ChoreAddBlock("talk", ChoreAddResource("talk", "hero", "1.langres"), 0) ChoreSetLength("talk", -1)
    Save("talk.chore")
)";

constexpr const char* kGameScript =
    "-- the fuzzed game: english, and its scene open\n"
    "function fuzz() end\n"
    "LanguageSetDatabase('english.langdb')\n"
    "SceneOpen('fuzz')\n";

void WriteDialog()
{
    DialogResource dialogs;
    if (!FillGreetingDialog(dialogs)) Fail("the dialog writer made no dialog");
    WriteObject(dialogs, "talk.dlg");
}

void WriteWalkBoxes()
{
    WalkBoxes floor;
    FillSquareFloor(floor, 3.0f);
    WriteObject(floor, "floor.wbox");
}

void WriteTone()
{
    const std::string dir = gFolders.root.string();
    const std::string command = "cd '" + dir + "' && sox -n -r 22050 -c 1 -b 16 tone.wav synth 0.5 sine 440 " +
                                ">/dev/null 2>&1 && oggenc -Q -o tone.ogg tone.wav >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;  // a game without a tone still plays
    const std::string encoded = ReadFile(gFolders.root / "tone.ogg");
    std::vector<uint8_t> bytes;
    String problem;
    if (AudioData::MakeFile(std::vector<uint8_t>(encoded.begin(), encoded.end()), String("tone.aud"), {}, bytes,
                            problem))
        WriteFile(gFolders.pack / "tone.aud", std::string(bytes.begin(), bytes.end()));
    fs::remove(gFolders.root / "tone.wav");
    fs::remove(gFolders.root / "tone.ogg");
}

// The game folder's files in the archive "fuzz.vqarch": what scripts may not change.
const char* const kArchived[] = {"fuzz.lua", "fuzz.scene", "other.scene", "glow.anm",     "wave.chore",
                                 "talk.chore", "talk.dlg", "floor.wbox", "english.langdb", "french.langdb"};

void StartEngine()
{
    fs::current_path(gFolders.game);
    GameEngine::ResetLoopState();
    GameEngine::SetQuitAllowed(true);
    ResetFrameClock();
    if (!GameEngine::Init("Run")) Fail("the engine did not start");
}

void MakeGame()
{
    std::string pattern = (fs::temp_directory_path() / "vqfuzz_calls_XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("no temporary folder");
    gFolders.root = pattern;
    gFolders.game = gFolders.root / "game";
    gFolders.pack = gFolders.game / "Pack";
    gFolders.outside = gFolders.root / "outside";
    std::atexit(RemoveGame);
    for (const char* sub : {"Properties/Modules", "Animations", "Localized/english", "Localized/french"})
        fs::create_directories(gFolders.pack / sub);
    WriteFile(gFolders.outside / "sentinel.txt", "not the game's\n");
    fs::create_directory_symlink(gFolders.outside, gFolders.pack / "link");
    WriteFile(gFolders.pack / "fuzz.lua", kGameScript);

    StartEngine();
    // Written once the engine has described its types.
    const std::string voice = SilentVoiceFile(1.0f);
    if (voice.empty()) Fail("the voice writer refused");
    WriteFile(gFolders.pack / "Localized/english/1.vox", voice);
    WriteFile(gFolders.pack / "Localized/french/1.vox", voice);
    WriteFile(gFolders.pack / "hello.vox", voice);
    BuildModulePropertySets();
    if (const std::string error = RunText(kMakerScript); !error.empty()) Fail("the game's maker: " + error);
    WriteDialog();
    WriteWalkBoxes();
    WriteTone();
    GameEngine::Shutdown();

    VQArchive archive;
    archive.Create(String((gFolders.pack / "fuzz.vqarch").string().c_str()));
    std::vector<fs::path> made;
    for (const char* name : kArchived) {
        for (const auto& entry : fs::recursive_directory_iterator(gFolders.pack))
            if (entry.path().filename() == name) made.push_back(entry.path());
        if (made.empty() || made.back().filename() != name) Fail(std::string("the maker made no ") + name);
        archive.AddBuildEntry(String(made.back().string().c_str()), 0);
    }
    if (!archive.Build()) Fail(std::string("the archive: ") + archive.GetBuildError().c_str());
    for (const fs::path& path : made) fs::remove(path);
}

void RecordPristine()
{
    gPristine.clear();
    for (const auto& entry : fs::recursive_directory_iterator(gFolders.root))
        if (entry.is_regular_file() && !entry.is_symlink()) {
            FileState& state = gPristine[entry.path()];
            state.bytes = ReadFile(entry.path());
            state.written = entry.last_write_time();
            state.kept = entry.path().extension() == ".vqarch" ||
                         entry.path().string().rfind(gFolders.outside.string(), 0) == 0;
        }
}

// ---- pools ----

enum class Pool { Agent, Scene, Chore, Animation, Sound, Dialog, Language, Property, Key, Function, File, Number, Bool, Vector, Any };

struct Value {
    enum Kind { Nil, Boolean, Number, Text, Named, Result } kind = Nil;
    double number = 0;
    std::string text;  // the text, or the name of a named value
    int index = 0;     // of a result
};

Value Text(std::string text)
{
    Value v;
    v.kind = Value::Text;
    v.text = std::move(text);
    return v;
}
Value Num(double n)
{
    Value v;
    v.kind = Value::Number;
    v.number = n;
    return v;
}
Value Named(const char* name)
{
    Value v;
    v.kind = Value::Named;
    v.text = name;
    return v;
}

// The named values, made again in every script state (see MakeNamedValues).
const char* const kNamedValues[] = {"hero", "gone", "plain", "props", "func", "waiter"};

std::vector<std::string> gFileNames;  // every file of the game as made, by its name

const std::vector<std::string>& Names(Pool pool)
{
    static const std::map<Pool, std::vector<std::string>> names = {
        {Pool::Agent, {"hero", "fig", "fig_shadow", "gone", "renamed", "nobody", "fuzz.scene"}},
        {Pool::Scene, {"fuzz", "fuzz.scene", "other", "other.scene", "fresh", "never"}},
        {Pool::Chore, {"wave", "talk", "wave.chore", "talk.chore", "fresh.chore", "never"}},
        {Pool::Animation, {"glow", "glow.anm", "fresh.anm", "never.anm"}},
        {Pool::Sound, {"tone.aud", "1.vox", "never.aud"}},
        {Pool::Dialog, {"talk.dlg", "greeting", "hello", "never.dlg"}},
        {Pool::Language, {"english.langdb", "french.langdb", "english", "french", "never.langdb"}},
        {Pool::Property, {"box.prop", "figure.prop", "shade.prop", "prefs.prop", "fresh.prop", "never.prop"}},
        {Pool::Key, {"Glow", "Shadow Properties", "Text String", "Never Key"}},
        {Pool::Function, {"print", "FuzzNever", "SceneOpen", ""}},
    };
    if (pool == Pool::File) return gFileNames;
    const auto found = names.find(pool);
    static const std::vector<std::string> none;
    return found == names.end() ? none : found->second;
}

// The forms of a name that scripts get wrong or that attack the file system.
std::string Hostile(const std::string& name, int form)
{
    switch (form) {
    case 0: return name;
    case 1: return name + std::string("\0.x", 3);
    case 2: return name + "\n";
    case 3: return "../" + name;
    case 4: return "link/" + name;
    case 5: return name + "\x7f";
    case 6: return name.substr(0, name.rfind('.') == std::string::npos ? name.size() : name.rfind('.'));
    case 7: return "";
    case 8: return "..";
    case 9: return std::string(300, 'n') + name;
    case 10: return "link/sentinel.txt";
    default: return std::string("\0", 1) + name;
    }
}
constexpr int kHostileForms = 12;

const double kNumbers[] = {0, 1, -1, 0.5, 2, 1e9, -1e9, 65536, 2147483648.0, -2147483649.0, 1e300, -0.0,
                           NAN, INFINITY, -INFINITY, 3};

// Values of the wrong type, every pool's too.
Value WrongType(int n)
{
    switch (n % 6) {
    case 0: return Value();
    case 1: return Num(0);
    case 2: return Named("plain");
    case 3: return Named("gone");
    case 4: return Named("func");
    default: return Named("props");
    }
}

Value Pick(Pool pool, uint64_t n)
{
    switch (pool) {
    case Pool::Number: return n < std::size(kNumbers) ? Num(kNumbers[n]) : WrongType(int(n));
    case Pool::Bool: {
        Value v;
        v.kind = n < 2 ? Value::Boolean : Value::Nil;
        v.number = double(n & 1);
        return n < 3 ? v : WrongType(int(n));
    }
    case Pool::Vector: return n < 4 ? Named("plain") : WrongType(int(n));
    case Pool::Any: {
        static const Pool kinds[] = {Pool::Agent, Pool::File, Pool::Number, Pool::Scene, Pool::Chore};
        return Pick(kinds[n % std::size(kinds)], n / std::size(kinds));
    }
    default: break;
    }
    const std::vector<std::string>& names = Names(pool);
    if (names.empty()) return WrongType(int(n));
    const uint64_t count = names.size();
    if (pool == Pool::Agent && n % 4 == 3) return Named(n % 8 == 3 ? "hero" : "gone");
    const uint64_t form = n / count;
    if (form >= uint64_t(kHostileForms)) return WrongType(int(form));
    return Text(Hostile(names[n % count], int(form)));
}

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// The pool of a parameter, by the name its function's prototype gives it.
Pool PoolOf(std::string name)
{
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (Has(name, "agent") || Has(name, "cam") || Has(name, "user") || Has(name, "usee")) return Pool::Agent;
    if (Has(name, "scene")) return Pool::Scene;
    if (Has(name, "chore")) return Pool::Chore;
    if (Has(name, "anim")) return Pool::Animation;
    if (Has(name, "aud") || Has(name, "vox") || Has(name, "voice") || Has(name, "sound")) return Pool::Sound;
    if (Has(name, "dialog") || Has(name, "branch") || Has(name, "item")) return Pool::Dialog;
    if (Has(name, "database") || Has(name, "language")) return Pool::Language;
    if (Has(name, "prop")) return Pool::Property;
    if (Has(name, "key")) return Pool::Key;
    if (Has(name, "func") || Has(name, "callback")) return Pool::Function;
    if (Has(name, "pos") || Has(name, "vec") || Has(name, "color") || Has(name, "quat") || Has(name, "rot"))
        return Pool::Vector;
    if (Has(name, "onoff") || Has(name, "enable") || Has(name, "hide") || Has(name, "has") ||
        (name.size() > 1 && name[0] == 'b' && std::isupper(static_cast<unsigned char>(name[1]))))
        return Pool::Bool;
    if (Has(name, "name") || Has(name, "file") || Has(name, "res") || Has(name, "texture") || Has(name, "mesh") ||
        Has(name, "movie") || Has(name, "walk") || Has(name, "skeleton") || Has(name, "container") ||
        Has(name, "script") || Has(name, "font"))
        return Pool::File;
    if (Has(name, "x") || Has(name, "y") || Has(name, "z") || Has(name, "time") || Has(name, "scale") ||
        Has(name, "index") || Has(name, "id") || Has(name, "radius") || Has(name, "width") || Has(name, "height") ||
        Has(name, "amount") || Has(name, "volume") || Has(name, "second") || Has(name, "speed") ||
        Has(name, "count") || Has(name, "num") || Has(name, "priority") || Has(name, "value"))
        return Pool::Number;
    return Pool::Any;
}

// ---- the registered functions ----

struct Function {
    std::string name;
    lua_CFunction function = nullptr;
    std::vector<Pool> parameters;
};
std::vector<Function> gFunctions;
std::map<std::string, size_t> gFunctionByName;

void ReadRegistrations()
{
    gFunctions.clear();
    gFunctionByName.clear();
    for (const LuaFunctionList* list : ScriptManager::GetCategoryList())
        for (LuaFunctionRegObject* record = list->mpHead; record; record = LuaFunctionList::Next(record)) {
            Function f;
            f.name = record->mName;
            f.function = record->GetFunction();
            const std::string prototype = record->mPrototype ? record->mPrototype : "";
            const size_t open = prototype.find('('), close = prototype.rfind(')');
            if (open != std::string::npos && close != std::string::npos && close > open + 1) {
                std::string parameter;
                for (size_t i = open + 1; i <= close; ++i) {
                    const char c = prototype[i];
                    if (c == ',' || c == ')') {
                        parameter.erase(0, parameter.find_first_not_of(" []"));
                        if (!parameter.empty()) f.parameters.push_back(PoolOf(parameter));
                        parameter.clear();
                    } else {
                        parameter += c;
                    }
                }
            }
            gFunctionByName.emplace(f.name, gFunctions.size());
            gFunctions.push_back(std::move(f));
        }
    if (gFunctions.empty()) Fail("no script function is registered");
}

std::string Quoted(const std::string& text);
bool gShow = false;  // SCRIPT_CALLS_SHOW: what each input printed, and the names it did not find

const Function& FunctionNamed(const std::string& name)
{
    const auto found = gFunctionByName.find(name);
    if (found != gFunctionByName.end()) return gFunctions[found->second];
    uint64_t hash = 1469598103934665603ull;
    for (const char c : name) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    const Function& chosen = gFunctions[hash % gFunctions.size()];
    if (gShow) std::fprintf(gOut, "(%s is not registered: %s is called)\n", name.c_str(), chosen.name.c_str());
    return chosen;
}

// ---- the input ----

struct Call {
    std::string name;
    std::vector<Value> arguments;
    std::vector<std::string> picks;  // per argument: "" or the table's text
};

class Parser {
public:
    explicit Parser(std::string_view text) : mText(text) {}

    std::vector<Call> Calls()
    {
        std::vector<Call> calls;
        while (mPos < mText.size() && int(calls.size()) < kMaxCalls) {
            Skip();
            if (mPos >= mText.size()) break;
            if (mText.compare(mPos, 2, "--") == 0) {
                SkipLine();
                continue;
            }
            Call call;
            call.name = Word();
            if (call.name.empty()) {
                SkipLine();
                continue;
            }
            Skip();
            if (Peek() == '(') {
                ++mPos;
                for (int i = 0; i < 12; ++i) {
                    Skip();
                    if (Peek() == ')' || Peek() == '\n' || mPos >= mText.size()) break;
                    std::string table;
                    call.arguments.push_back(Argument(table));
                    call.picks.push_back(table);
                    Skip();
                    if (Peek() == ',') ++mPos;
                }
            }
            SkipLine();
            calls.push_back(std::move(call));
        }
        return calls;
    }

private:
    char Peek() const { return mPos < mText.size() ? mText[mPos] : '\0'; }
    void Skip()
    {
        while (mPos < mText.size() && (mText[mPos] == ' ' || mText[mPos] == '\t' || mText[mPos] == '\r' ||
                                       mText[mPos] == '\n' || mText[mPos] == ';'))
            ++mPos;
    }
    void SkipLine()
    {
        while (mPos < mText.size() && mText[mPos] != '\n') ++mPos;
    }
    std::string Word()
    {
        std::string word;
        while (mPos < mText.size() && (std::isalnum(static_cast<unsigned char>(mText[mPos])) || mText[mPos] == '_'))
            word += mText[mPos++];
        return word;
    }
    uint64_t Digits()
    {
        uint64_t n = 0;
        while (mPos < mText.size() && std::isdigit(static_cast<unsigned char>(mText[mPos])))
            n = n * 10 + uint64_t(mText[mPos++] - '0');
        return n;
    }
    std::string Quoted()
    {
        const char quote = mText[mPos++];
        std::string out;
        while (mPos < mText.size() && mText[mPos] != quote && mText[mPos] != '\n') {
            char c = mText[mPos++];
            if (c == '\\' && mPos < mText.size()) {
                c = mText[mPos++];
                switch (c) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                default:
                    if (std::isdigit(static_cast<unsigned char>(c))) {
                        int n = c - '0';
                        for (int i = 0; i < 2 && std::isdigit(static_cast<unsigned char>(Peek())); ++i)
                            n = n * 10 + (mText[mPos++] - '0');
                        c = char(n & 0xff);
                    }
                }
            }
            out += c;
        }
        if (Peek() == quote) ++mPos;
        return out;
    }
    // A flat table of numbers and texts, with or without keys, as Lua text of our own.
    std::string Table()
    {
        std::string out = "{";
        ++mPos;
        for (int i = 0; i < 8; ++i) {
            Skip();
            if (Peek() == '}' || mPos >= mText.size()) break;
            const size_t start = mPos;
            std::string key = Word();
            Skip();
            if (!key.empty() && Peek() == '=' && !std::isdigit(static_cast<unsigned char>(key[0]))) {
                ++mPos;
                Skip();
                out += key + " = ";
            } else {
                mPos = start;
            }
            if (Peek() == '"' || Peek() == '\'') {
                const std::string text = Quoted();
                out += "\"";
                for (const char c : text) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\%03d", static_cast<unsigned char>(c));
                    out += escaped;
                }
                out += "\"";
            } else {
                out += std::to_string(Number());
            }
            out += ", ";
            Skip();
            if (Peek() == ',') ++mPos;
        }
        if (Peek() == '}') ++mPos;
        return out + "}";
    }
    double Number()
    {
        const size_t start = mPos;
        if (Peek() == '-' || Peek() == '+') ++mPos;
        while (mPos < mText.size() && (std::isalnum(static_cast<unsigned char>(mText[mPos])) || mText[mPos] == '.' ||
                                       ((mText[mPos] == '-' || mText[mPos] == '+') &&
                                        (mText[mPos - 1] == 'e' || mText[mPos - 1] == 'E'))))
            ++mPos;
        std::string token(mText.substr(start, mPos - start));
        if (token == "nan") return NAN;
        if (token == "inf" || token == "huge") return INFINITY;
        if (token == "-inf" || token == "-huge") return -INFINITY;
        return std::strtod(token.c_str(), nullptr);
    }
    Value Argument(std::string& table)
    {
        const char c = Peek();
        if (c == '"' || c == '\'') return Text(Quoted());
        if (c == '$') {
            ++mPos;
            Value v;
            v.kind = Value::Named;
            v.text = "$";
            v.number = double(Digits() % 1000000);  // whole in a double, as the pick reads it back
            return v;
        }
        if (c == '@') {
            ++mPos;
            Value v;
            v.kind = Value::Result;
            v.index = int(Digits() % 1000);
            return v;
        }
        if (c == '{') {
            table = Table();
            return Value();
        }
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'i' && c != 'n' && c != 'h') {
            const std::string word = Word();
            Value v;
            if (word == "true" || word == "false") {
                v.kind = Value::Boolean;
                v.number = word == "true";
            } else {
                v = Named(word.c_str());
            }
            return v;
        }
        if (c == 'n' && mText.compare(mPos, 3, "nil") == 0) {
            mPos += 3;
            return Value();
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            const size_t start = mPos;
            const double n = Number();
            if (n == 0 && mText.compare(start, 3, "nan") != 0) {
                mPos = start;
                return Named(Word().c_str());
            }
            return Num(n);
        }
        if (c == '-' || c == '+' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) return Num(Number());
        ++mPos;  // a byte that starts nothing
        return Value();
    }

    std::string_view mText;
    size_t mPos = 0;
};

// ---- playing ----

std::vector<std::string> gCutNames;  // the parts before a NUL of the texts the call being made is given
// Whether the input gave a call the archive's name: FileDelete and FileCopy act on it as
// on any file of the game's folder, so its change is then the input's own.
bool gArchiveNamed = false;
std::string Lower(std::string text);
std::set<std::string> gSavesLoaded;  // saves the input wrote and loaded at once
int gHelper = LUA_NOREF;   // function(f, ...) return f(...) end
int gResults = LUA_NOREF;  // the sequence's results, by number
int gNamed = LUA_NOREF;    // the named values
uint64_t gGeneration = 0;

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

// The helpers of a script state: made again whenever a load or a new game made a new one.
void PrepareState()
{
    lua_State* L = ScriptManager::GetState();
    if (!L || gGeneration == ScriptManager::GetStateGeneration()) return;
    gGeneration = ScriptManager::GetStateGeneration();
    gHelper = Ref(L, "return function(f, ...) return f(...) end");
    gResults = Ref(L, "return {}");
    // "gone" is the table of an agent destroyed since; "plain" a table that is no
    // script object; "func" a function that returns, "waiter" one that waits.
    gNamed = Ref(L, R"(
        local gone = AgentCreate("fuzz_gone", "box.prop")
        if gone then AgentDestroy(gone) end
        -- A text run as Lua (DoString) is the game's own code, with the game's rights:
        -- the machine outside the game is no part of what is fuzzed.
        io = nil
        os.execute, os.remove, os.rename, os.exit, os.tmpname = nil, nil, nil, nil, nil
        return {hero = AgentFind("hero"), gone = gone or {}, plain = {x = 1, y = 0, z = -1},
                props = AgentGetProperties(AgentFind("hero")) or {}, func = function() return 1 end,
                waiter = function() Sleep(0.1) end}
    )");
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
        if (const size_t nul = v.text.find('\0'); nul != std::string::npos) gCutNames.push_back(v.text.substr(0, nul));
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

// The game's files with their times and sizes.
struct FileStamp {
    fs::file_time_type written;
    uintmax_t size;
    bool operator==(const FileStamp&) const = default;
};
std::map<fs::path, FileStamp> GameFiles()
{
    std::map<fs::path, FileStamp> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(gFolders.game, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            files[it->path()] = {it->last_write_time(ec), it->file_size(ec)};
    }
    return files;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A call given a name with a NUL made or wrote no file under the part before the NUL:
// a C string would have cut the name short.
void CheckNotCutShort(const std::string& function, const std::vector<std::string>& cut,
                      const std::map<fs::path, FileStamp>& before)
{
    for (const auto& [path, stamp] : GameFiles()) {
        const auto was = before.find(path);
        if (was != before.end() && was->second == stamp) continue;
        const std::string file = Lower(path.filename().string());
        for (const std::string& part : cut) {
            const size_t slash = part.find_last_of("\\/");
            if (Lower(slash == std::string::npos ? part : part.substr(slash + 1)) == file)
                Fail(function + ", given a name with a NUL, wrote a file under the part before it: " + path.string() +
                     " (\"" + Quoted(part) + "\" and what followed the NUL)");
        }
    }
}

// One call of a registered function, as a script thread of its own.
void CallFunction(const Function& f, const Call& call)
{
    PrepareState();
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, gHelper);
    lua_pushcfunction(L, f.function);
    gCutNames.clear();
    for (size_t i = 0; i < call.arguments.size(); ++i)
        PushValue(L, call.arguments[i], call.picks[i], i < f.parameters.size() ? f.parameters[i] : Pool::Any);
    const std::vector<std::string> cut = gCutNames;
    const std::map<fs::path, FileStamp> before = cut.empty() ? std::map<fs::path, FileStamp>() : GameFiles();
    ScriptManager::StartThread(L, 1);
    KeepWorkingFolder();
    if (!cut.empty()) CheckNotCutShort(f.name, cut, before);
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
    if (ScriptManager::GetState() == L && gGeneration == ScriptManager::GetStateGeneration()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, gResults);
        const int results = lua_gettop(L) - 1;
        for (int i = 1; i <= results; ++i)
            if ((lua_istable(L, i) || lua_isuserdata(L, i) || lua_isthread(L, i)) && lua_objlen(L, -1) < 64) {
                lua_pushvalue(L, i);
                lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
            }
    }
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
        Frame();
        if (GameEngine::Get()->mMessageLoop.mbQuitAccepted) gQuitAccepted = true;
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

// Every agent of the open scenes, by scene and name, with the agent it is attached
// to ("?" for a node no agent has).
// Agents by scene and name.
using Tree = std::map<std::pair<std::string, std::string>, std::string>;
Tree AgentTree()
{
    std::map<const Node*, std::string> owners;
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        for (Scene::AgentInfo* info = scene->mAgentList.mpHead; info; info = LinkedList<Scene::AgentInfo>::Next(info))
            if (info->mpAgent) owners[info->mpAgent->GetNode().Get()] = info->mpAgent->GetName().c_str();
    Tree tree;
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        for (Scene::AgentInfo* info = scene->mAgentList.mpHead; info; info = LinkedList<Scene::AgentInfo>::Next(info)) {
            // An agent on its way out is no longer the scene's (the game's state makes
            // one, "fuzz_gone", whenever a script state begins).
            if (!info->mpAgent || info->mpAgent->mRemovalSlot >= 0) continue;
            const Node* node = info->mpAgent->GetNode().Get();
            const Node* parent = node ? node->GetParent() : nullptr;
            const auto owner = owners.find(parent);
            tree[{scene->GetName().c_str(), info->mpAgent->GetName().c_str()}] =
                !parent ? "" : owner == owners.end() ? "?" : owner->second;
        }
    return tree;
}

std::string TreeText(const Tree& tree)
{
    std::string text;
    for (const auto& [agent, parent] : tree)
        text += " " + Quoted(agent.first + "/" + agent.second) + (parent.empty() ? "" : " on " + Quoted(parent));
    return text;
}

// Only the scenes open in both: a scene an earlier call added or closed may open or
// close in the frames between.
void KeepScenesOfBoth(Tree& one, Tree& other)
{
    std::set<std::string> scenes[2];
    for (const auto& [agent, parent] : one) scenes[0].insert(agent.first);
    for (const auto& [agent, parent] : other) scenes[1].insert(agent.first);
    std::erase_if(one, [&](const auto& entry) { return !scenes[1].count(entry.first.first); });
    std::erase_if(other, [&](const auto& entry) { return !scenes[0].count(entry.first.first); });
}

// An agent destroyed and made again under its name, with its own properties, `gap`
// frames later: the game's agents (hero, fig) leave the scenes' agents as their first
// life did (the same agents, attached alike: a figure's shadow under the figure).
void Remake(const Value& agent, const Value& gap)
{
    static const std::map<std::string, std::string> kOwnProps = {{"hero", "box.prop"}, {"fig", "figure.prop"}};
    // A gap that is no number is the usual one frame.
    const int frames = gap.kind != Value::Number ? 1 : std::isfinite(gap.number) ? int(std::clamp(gap.number, 0.0, 3.0)) : 0;
    const auto own = agent.kind == Value::Text ? kOwnProps.find(agent.text) : kOwnProps.end();
    // Comparable where the name is one agent's (of two, the destroy and the create
    // may each take another) and no scene open, add or load waits for the frames
    // between: a reopened scene holds no agent a script made, as it should not.
    Tree before = AgentTree();
    const bool scenesStay = !SceneRequestPending(nullptr);
    const auto first = std::find_if(before.begin(), before.end(), [&](const auto& e) { return e.first.second == agent.text; });
    const bool comparable = scenesStay && own != kOwnProps.end() && first != before.end() &&
                            std::find_if(std::next(first), before.end(), [&](const auto& e) {
                                return e.first.second == agent.text;
                            }) == before.end();
    std::vector<Value> create = {agent, Text(own != kOwnProps.end() ? own->second : "box.prop")};
    // Made again in its own scene, as a game would: a scene the input hid takes no
    // agent that names none.
    if (comparable) create.insert(create.end(), {Named("plain"), Named("plain"), Text(first->first.first)});
    CallNamed("AgentDestroy", {agent});
    Frames(frames);
    CallNamed("AgentCreate", create);
    Frames(1);
    // A call made in the frames between (a thread's SceneOpen) may have asked for one too.
    if (!comparable || gQuitAccepted || SceneRequestPending(nullptr)) return;
    Tree after = AgentTree();
    KeepScenesOfBoth(before, after);
    if (after == before) return;
    Fail("\"" + agent.text + "\" destroyed and made again " + std::to_string(frames) +
         " frames later: the scenes held" + TreeText(before) + "; now" + TreeText(after));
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
    } else {
        return false;
    }
    return true;
}

void Play(const std::vector<Call>& calls)
{
    for (const Call& call : calls) {
        if (gQuitAccepted) return;
        if (!Step(call)) CallFunction(FunctionNamed(call.name), call);
        // A quit a call asked for is taken as the game's loop takes it.
        GameEngine::PumpMessages();
        if (GameEngine::Get()->mMessageLoop.mbQuitAccepted) gQuitAccepted = true;
    }
    Frames(3);
}

// ---- checks and the way back ----

struct Counts {
    int agents, controllers, threads, scenes;
    bool operator==(const Counts&) const = default;
    std::string Text() const
    {
        return std::to_string(agents) + " agents, " + std::to_string(controllers) + " controllers, " +
               std::to_string(threads) + " threads, " + std::to_string(scenes) + " open scenes";
    }
};
Counts Count()
{
    return {Agent::GetCount(), PlaybackController::GetCount(), ScriptManager::GetThreadCount(),
            Scene::GetOpenSceneCount()};
}
Counts gStart{};

// What the engine printed and what it reported, per input.
struct Report {
    std::string channel;
    std::string text;
};
std::vector<Report> gReports;

// A text for the checks' own reports, its control bytes escaped as the console does.
std::string Quoted(const std::string& text) { return EscapedText(text, true, false); }
void Record(int, const char* channel, const String& text)
{
    // The channels a headless run shows, as the console decides.
    if (channel && IsConsoleReportShown(channel)) gReports.push_back({channel, std::string(text.c_str(), text.size())});
}

void LineFault(const std::string& what) { Fail(what); }

void CheckLines(const std::string& printed)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < printed.size()) {
        size_t end = printed.find('\n', start);
        if (end == std::string::npos) end = printed.size();
        lines.push_back(printed.substr(start, end - start));
        start = end + 1;
    }
    // A save the game has just written loads: a save that its own load calls damaged
    // is a player's game lost. The headless platform's message boxes are no reports: a
    // heading line, then the text.
    static const char* const kHeadings[] = {"ScriptError: ",   "ScriptOutput: ", "ScriptWarning: ",
                                            "MissingFile: ",   "GameData: ",     "[message box \""};
    bool inBox = false;
    std::erase_if(lines, [&inBox](const std::string& line) {
        const bool heading = std::any_of(std::begin(kHeadings), std::end(kHeadings),
                                         [&line](const char* h) { return line.rfind(h, 0) == 0; });
        if (line.rfind("[message box \"", 0) == 0) return inBox = true;
        if (inBox && !heading) return true;
        inBox = false;
        if (line.find("Save game: ") != std::string::npos)
            for (const std::string& save : gSavesLoaded)
                if (line.find(save + "\" is damaged") != std::string::npos)
                    Fail("a save the game had just written was refused by its load: " + Quoted(line));
        return false;
    });
    for (size_t i = 0; i < lines.size(); ++i) {
        for (const char c : lines[i])
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                return LineFault("a console line holds a raw control byte: \"" + Quoted(lines[i]) + "\"");
        if (i >= gReports.size()) return LineFault("a console line is no report of its own: \"" + Quoted(lines[i]) + "\"");
        if (lines[i].rfind(gReports[i].channel + ": ", 0) != 0)
            return LineFault("console line " + std::to_string(i + 1) + " is not the report on " + gReports[i].channel +
                             ": \"" + Quoted(lines[i]) + "\"");
    }
    if (lines.size() != gReports.size())
        LineFault(std::to_string(gReports.size()) + " reports came out as " + std::to_string(lines.size()) +
                  " console lines");
}

// The resources the engine itself made non-purgeable by the start.
std::set<std::string> gKeptByEngine;
void RecordKeptByEngine()
{
    Set<String> cached;
    gpObjCache->CollectNames(cached);
    for (const String& name : cached)
        if (const HandleObjectInfo* record = gpObjCache->Find(name).mpHandleObjectInfo;
            record && record->HasFlags(HandleObjectInfo::eNotPurgeable))
            gKeptByEngine.insert(std::string(name.c_str(), name.size()));
}

// Back to the start: the game's files as made, no scene open, nothing playing or
// waiting, the object cache empty of what scripts changed, and a new game.
void Reset()
{
    ScriptManager::UnlinkAllThreads();
    Seams::DialogManagerClearAll();
    while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
    PlaybackController::StopAll();
    PlaybackController::CollectUnreferenced();
    GameEngine::SetTimeScale(1.0f);
    // Drawing on again and due: a movie ends only in a drawn frame, and its wait
    // with it (RenderDelay may have put drawing off for billions of frames).
    gbRenderEnabled = true;
    gCameraChangedLevel = 0;
    if (!Seams::RendererIsWindowed()) Seams::ToggleFullScreen();
    // A quit still queued is taken, and forgotten with the one taken.
    GameEngine::PumpMessages();
    GameEngine::Get()->mMessageLoop.mbQuitAccepted = false;
    gQuitAccepted = false;
    const GameWindow* window = GameWindow::Get();
    if (!window || !window->HasWindow()) Fail("the game's window is gone after the input");
    // A file of the game an input made non-purgeable (a scene it changed, say) is
    // unloaded too: the new game reads it afresh. What has no file (the runtime
    // property sets, whose only copy is in memory) and what the engine kept from
    // its start stay as they are.
    for (const std::string& name : gFileNames)
        if (HandleObjectInfo* record = gpObjCache->Find(String(name.c_str())).mpHandleObjectInfo;
            record && !gKeptByEngine.count(name))
        {
            if (gShow && record->HasFlags(HandleObjectInfo::eNotPurgeable))
                std::fprintf(gOut, "(purgeable again: %s)\n", Quoted(name.c_str()).c_str());
            record->ClearFlags(HandleObjectInfo::eNotPurgeable);
        }
    gpObjCache->UnloadAll();
    ScriptManager::SetPendingScript(String("fuzz.lua"), true);
    for (int i = 0; i < 20 && !Scene::FindOpenScene(String("fuzz.scene")); ++i) Frame();
    if (!Scene::FindOpenScene(String("fuzz.scene"))) Fail("a new game did not open the game's scene");
    PrepareState();
    Frame();
}

// The files: what lies outside the game and the archive unchanged byte for byte,
// then everything as made again. Loose files of the game (property sets, voices,
// saves, preferences) are the game's to write and delete: they are put back, not
// checked, as is anything new inside the game's folder.
bool NamedByInput(const fs::path& path) { return gArchiveNamed && path.extension() == ".vqarch"; }

void CheckAndRestoreFiles()
{
    std::set<fs::path> seen;
    std::vector<fs::path> extra;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(gFolders.root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->is_symlink()) {
            if (it->path() != gFolders.pack / "link") extra.push_back(it->path());
            continue;
        }
        if (!it->is_regular_file()) continue;
        const auto found = gPristine.find(it->path());
        if (found == gPristine.end()) {
            if (it->path().string().rfind(gFolders.game.string(), 0) != 0)
                Fail("a file was made outside the game: " + it->path().string());
            extra.push_back(it->path());
            if (gShow) std::fprintf(gOut, "(made %s)\n", Quoted(it->path().string()).c_str());
            continue;
        }
        seen.insert(it->path());
        if (it->last_write_time(ec) == found->second.written && it->file_size(ec) == found->second.bytes.size())
            continue;
        if (ReadFile(it->path()) == found->second.bytes) continue;
        if (gShow) std::fprintf(gOut, "(changed %s)\n", it->path().string().c_str());
        if (found->second.kept && !NamedByInput(it->path()))
            Fail("a file no script may change was changed: " + it->path().string());
        fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, ec);
        WriteFile(it->path(), found->second.bytes);
        found->second.written = fs::last_write_time(it->path(), ec);
    }
    for (const auto& [path, state] : gPristine)
        if (!seen.count(path)) {
            if (state.kept && !NamedByInput(path)) Fail("a file no script may delete is gone: " + path.string());
            WriteFile(path, state.bytes);
            gPristine[path].written = fs::last_write_time(path, ec);
        }
    for (const fs::path& path : extra) fs::remove_all(path, ec);
    if (!fs::is_symlink(gFolders.pack / "link")) {
        fs::remove_all(gFolders.pack / "link", ec);
        fs::create_directory_symlink(gFolders.outside, gFolders.pack / "link");
    }
}

void WriteDictionary(const char* path)
{
    std::ofstream out(path);
    // libFuzzer's form: one quoted word a line, a backslash and a quote escaped.
    auto word = [&out](const std::string& text) {
        out << '"';
        for (const char c : text) out << (c == '\\' || c == '"' ? "\\" : "") << c;
        out << "\"\n";
    };
    out << "# The script_calls target's words: every registered function and the input's own.\n";
    for (const Function& f : gFunctions) word(f.name + "(");
    for (const char* step : {"Frames(", "Wake(", "SaveLoad(", "Language(", "Remake(", "Rename("}) word(step);
    for (const char* named : kNamedValues) word(named);
    for (const Pool pool : {Pool::Agent, Pool::Scene, Pool::Chore, Pool::Animation, Pool::Sound, Pool::Dialog,
                            Pool::Language, Pool::Property, Pool::Key, Pool::File})
        for (const std::string& name : Names(pool))
            if (!name.empty()) word("\"" + name + "\"");
    for (const char* text : {"$", "@", "nil", "true", "false", "nan", "inf", "-inf", "huge", "{}",
                             "{x = 1, y = 2, z = 3}", "\\0", "\\n", "..", "link/", "-- "})
        word(text);
}

// ---- the mutator: changes that keep an input a sequence of calls ----
//
// Bytes changed at random seldom turn one call into another or one name of a pool
// into the next, and such two-token changes are what reach a joint between two
// subsystems (the figure's remake rather than the hero's, an Unload of what a play
// holds). So the mutator works on the calls: a function swapped for another of the
// registered table or for a step, an argument picked afresh within its pool, moved
// to the next name or form or given a name another call of the sequence has, a call
// or step inserted (half the time a function that takes what the sequence's calls
// take, as system-call fuzzers choose calls on the resources a program holds), a line
// dropped, doubled or moved. A part of its work is left to libFuzzer's own byte changes, which reach
// what no pool holds.

extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

struct StepShape {
    const char* name;
    std::vector<Pool> parameters;
};
const StepShape kSteps[] = {{"Frames", {}},
                            {"Wake", {}},
                            {"SaveLoad", {Pool::File}},
                            {"Language", {Pool::Language}},
                            {"Remake", {Pool::Agent, Pool::Number}},
                            {"Rename", {Pool::Agent, Pool::Agent}}};

// The input's text of a value, as the parser reads it back.
std::string ValueText(const Value& v, const std::string& table)
{
    if (!table.empty()) return table;
    char text[32];
    switch (v.kind) {
    case Value::Nil: return "nil";
    case Value::Boolean: return v.number != 0 ? "true" : "false";
    case Value::Number:
        if (std::isnan(v.number)) return "nan";
        if (std::isinf(v.number)) return v.number > 0 ? "inf" : "-inf";
        std::snprintf(text, sizeof text, "%.17g", v.number);
        return text;
    case Value::Text: {
        std::string out = "\"";
        for (const char c : v.text) {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') {
                std::snprintf(text, sizeof text, "\\%03d", byte);
                out += text;
            } else {
                out += c;
            }
        }
        return out + "\"";
    }
    case Value::Named: return v.text == "$" ? "$" + std::to_string(uint64_t(v.number)) : v.text;
    case Value::Result: return "@" + std::to_string(v.index);
    }
    return "nil";
}

std::string InputText(const std::vector<Call>& calls)
{
    std::string text;
    for (const Call& call : calls) {
        text += call.name + "(";
        for (size_t i = 0; i < call.arguments.size(); ++i)
            text += (i ? ", " : "") + ValueText(call.arguments[i], call.picks[i]);
        text += ")\n";
    }
    return text;
}

const StepShape* StepNamed(const std::string& name)
{
    for (const StepShape& step : kSteps)
        if (name == step.name) return &step;
    return nullptr;
}

const std::vector<Pool>& ParametersOf(const std::string& name)
{
    if (const StepShape* step = StepNamed(name)) return step->parameters;
    return FunctionNamed(name).parameters;
}

class Mutator {
public:
    explicit Mutator(unsigned seed) : mRandom(seed) {}

    size_t Below(size_t n) { return n ? size_t(mRandom() % n) : 0; }

    // A pick of the pool: mostly a name as it is, else any form or a wrong type.
    Value FreshPick(Pool pool)
    {
        size_t plain = 0, all = 0;
        switch (pool) {
        case Pool::Number: plain = std::size(kNumbers), all = plain + 6; break;
        case Pool::Bool: plain = 3, all = 9; break;
        case Pool::Vector: plain = 4, all = 10; break;
        case Pool::Any: plain = 5 * 8, all = 5 * 16; break;
        default:
            plain = std::max<size_t>(1, Names(pool).size());
            all = plain * (kHostileForms + 2);
        }
        Value v = Named("$");
        v.number = double(Below(2) ? Below(plain) : Below(all));
        return v;
    }

    // A name another call of the sequence was given: the same object reached by
    // two calls (a chore played, then unloaded) is where lifetimes meet.
    Value SharedName(const std::vector<Call>& calls, Pool pool)
    {
        std::vector<Value> names;
        for (const Call& call : calls) {
            const std::vector<Pool>& pools = ParametersOf(call.name);
            for (size_t i = 0; i < call.arguments.size(); ++i) {
                const Value& v = call.arguments[i];
                const Value name = v.kind == Value::Named && v.text == "$"
                                       ? Pick(i < pools.size() ? pools[i] : Pool::Any, uint64_t(v.number))
                                       : v;
                if (name.kind == Value::Text) names.push_back(name);
            }
        }
        return names.empty() ? FreshPick(pool) : names[Below(names.size())];
    }

    Value NewArgument(Pool pool, const Value* old, const std::vector<Call>& calls)
    {
        switch (Below(12)) {
        case 10:
        case 11: return SharedName(calls, pool);
        case 0: return Named(kNamedValues[Below(std::size(kNamedValues))]);
        case 1: {
            Value v;
            v.kind = Value::Result;
            v.index = int(Below(4));
            return v;
        }
        case 2: return Below(2) ? Value() : Num(kNumbers[Below(std::size(kNumbers))]);
        case 3:
        case 4:
            // The next name, or the same name in the next form.
            if (old && old->kind == Value::Named && old->text == "$") {
                const double step = Below(2) ? 1 : double(std::max<size_t>(1, Names(pool).size()));
                Value v = *old;
                v.number = Below(2) || v.number < step ? v.number + step : v.number - step;
                return v;
            }
            [[fallthrough]];
        default: return FreshPick(pool);
        }
    }

    // Resource pools, whose names are all files of the game too.
    static bool IsResource(Pool pool)
    {
        switch (pool) {
        case Pool::Scene:
        case Pool::Chore:
        case Pool::Animation:
        case Pool::Sound:
        case Pool::Dialog:
        case Pool::Language:
        case Pool::Property:
        case Pool::File: return true;
        default: return false;
        }
    }
    // Whether a parameter of one pool takes what a parameter of another names: the same
    // pool, or a file and a resource.
    static bool Takes(Pool one, Pool other)
    {
        return one == other || (IsResource(one) && IsResource(other) && (one == Pool::File || other == Pool::File));
    }

    // The functions with a parameter that takes what a parameter of the input's calls
    // takes (names, not numbers or flags).
    const std::vector<size_t>& Related(const std::vector<Call>& calls)
    {
        std::set<Pool> used;
        for (const Call& call : calls)
            for (const Pool pool : ParametersOf(call.name))
                if (IsResource(pool) || pool == Pool::Agent || pool == Pool::Key || pool == Pool::Function)
                    used.insert(pool);
        mRelated.clear();
        for (size_t i = 0; i < gFunctions.size(); ++i)
            for (const Pool pool : gFunctions[i].parameters)
                if (std::any_of(used.begin(), used.end(), [pool](Pool u) { return Takes(pool, u); })) {
                    mRelated.push_back(i);
                    break;
                }
        return mRelated;
    }

    Call NewCall(const std::vector<Call>& calls)
    {
        Call call;
        if (Below(4) == 0) {
            const StepShape& step = kSteps[Below(std::size(kSteps))];
            call.name = step.name;
            if (call.name == "Frames") call.arguments.push_back(Num(double(1 + Below(10))));
            for (const Pool pool : step.parameters)
                call.arguments.push_back(pool == Pool::Number ? Num(double(Below(3))) : FreshPick(pool));
        } else {
            // Half the time a function that takes what the input's calls take: a call
            // on the objects the sequence already holds.
            const std::vector<size_t>& related = Below(2) ? Related(calls) : std::vector<size_t>();
            const Function& f = gFunctions[related.empty() ? Below(gFunctions.size()) : related[Below(related.size())]];
            call.name = f.name;
            for (const Pool pool : f.parameters)
                call.arguments.push_back(Below(4) ? FreshPick(pool) : SharedName(calls, pool));
        }
        call.picks.assign(call.arguments.size(), std::string());
        return call;
    }

    // One change to the calls; false where it found nothing to change.
    bool Change(std::vector<Call>& calls)
    {
        const size_t at = Below(calls.size());
        switch (Below(12)) {
        case 0:
        case 1:
        case 2: {  // another function, its arguments kept where it has them
            if (calls.empty()) return false;
            Call& call = calls[at];
            const Call fresh = NewCall(calls);
            call.name = fresh.name;
            const size_t count = ParametersOf(call.name).size();
            if (call.arguments.size() > count && Below(8)) {
                call.arguments.resize(count);
                call.picks.resize(count);
            }
            for (size_t i = call.arguments.size(); i < count; ++i) {
                call.arguments.push_back(fresh.arguments.size() > i ? fresh.arguments[i] : FreshPick(Pool::Any));
                call.picks.emplace_back();
            }
            return true;
        }
        case 3:
        case 4:
        case 5:
        case 6: {  // one argument changed, or one more given
            if (calls.empty()) return false;
            Call& call = calls[at];
            const std::vector<Pool>& pools = ParametersOf(call.name);
            const size_t i = Below(std::max(pools.size(), call.arguments.size()) + (Below(8) ? 0 : 1));
            const Pool pool = i < pools.size() ? pools[i] : Pool::Any;
            if (i >= call.arguments.size()) {
                call.arguments.resize(i + 1);
                call.picks.resize(i + 1);
            }
            call.arguments[i] = NewArgument(pool, &call.arguments[i], calls);
            call.picks[i].clear();
            return true;
        }
        case 7:
        case 8:  // a call or a step inserted
            if (int(calls.size()) >= kMaxCalls) return false;
            calls.insert(calls.begin() + std::ptrdiff_t(Below(calls.size() + 1)), NewCall(calls));
            return true;
        case 9:  // a line doubled
            if (calls.empty() || int(calls.size()) >= kMaxCalls) return false;
            calls.insert(calls.begin() + std::ptrdiff_t(Below(calls.size() + 1)), calls[at]);
            return true;
        case 10:  // a line dropped
            if (calls.size() < 2) return false;
            calls.erase(calls.begin() + std::ptrdiff_t(at));
            return true;
        default: {  // a line moved
            if (calls.size() < 2) return false;
            Call moved = calls[at];
            calls.erase(calls.begin() + std::ptrdiff_t(at));
            calls.insert(calls.begin() + std::ptrdiff_t(Below(calls.size() + 1)), std::move(moved));
            return true;
        }
        }
    }

private:
    std::minstd_rand mRandom;
    std::vector<size_t> mRelated;
};

std::vector<Call> Calls(const uint8_t* data, size_t size)
{
    return Parser(std::string_view(reinterpret_cast<const char*>(data), size)).Calls();
}

size_t Written(const std::string& text, uint8_t* data, size_t maxSize)
{
    if (text.empty() || text.size() > maxSize || text.size() > kMaxInput) return 0;
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

size_t gInputs = 0;
size_t gHeapBase = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gOut = stderr;
    unsetenv("VQ_DEBUG_OUTPUT");
    SetPlatformBackendOverride(PlatformBackend::Headless);
    SetPlatformExitHook([](int code) { Fail("the engine ended the process with code " + std::to_string(code)); });
    gWorking = fs::current_path();
    gShow = std::getenv("SCRIPT_CALLS_SHOW") != nullptr;
    MakeGame();
    // Execute must find no program to start.
    setenv("PATH", "", 1);
    StartEngine();
    SetScriptReportsShown(true);
    SetConsoleReportWatcher(&Record);
    ReadRegistrations();
    for (const auto& entry : fs::recursive_directory_iterator(gFolders.pack))
        if (entry.is_regular_file() && !entry.is_symlink()) gFileNames.push_back(entry.path().filename().string());
    for (const char* name : kArchived) gFileNames.push_back(name);
    std::sort(gFileNames.begin(), gFileNames.end());
    gFileNames.erase(std::unique(gFileNames.begin(), gFileNames.end()), gFileNames.end());
    if (const char* dict = std::getenv("SCRIPT_CALLS_WRITE_DICT")) {
        WriteDictionary(dict);
        std::exit(0);
    }
    RecordPristine();
    RecordKeptByEngine();
    Reset();
    Frames(2);
    gStart = Count();
    // libFuzzer's own files are relative to the folder it started in.
    fs::current_path(gWorking);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput) return 0;
    const std::vector<Call> calls = Parser(std::string_view(reinterpret_cast<const char*>(data), size)).Calls();

    gReports.clear();
    gSavesLoaded.clear();
    gArchiveNamed = false;
    char* printed = nullptr;
    size_t printedSize = 0;
    FILE* capture = open_memstream(&printed, &printedSize);
    FILE* const original = stderr;
    stderr = capture;
    Play(calls);
    // The run can still end: a quit at the end of the sequence is taken within a few frames.
    if (!gQuitAccepted) {
        CallNamed("EngineQuit", {});
        for (int i = 0; i < kQuitFrames && !gQuitAccepted; ++i) Frames(1);
        if (!gQuitAccepted) Fail("EngineQuit at the end of the sequence was not taken within " +
                                 std::to_string(kQuitFrames) + " frames");
    }
    std::fflush(capture);
    stderr = original;
    const std::string lines(printed, printedSize);
    std::fclose(capture);
    std::free(printed);
    if (gShow) std::fprintf(gOut, "%s", lines.c_str());
    CheckLines(lines);
    gReports.clear();

    CheckAndRestoreFiles();
    Reset();
    const Counts now = Count();
    if (!(now == gStart))
        Fail("after the way back to the start: " + now.Text() + ", at the start " + gStart.Text() + "; the scenes hold" +
             TreeText(AgentTree()));
    gReports.clear();

    // The live heap does not grow from input to input.
    ++gInputs;
    const size_t heap = __sanitizer_get_current_allocated_bytes();
    if (gInputs == 50) gHeapBase = heap;
    if (gInputs > 50 && gInputs % 100 == 0 && heap > gHeapBase + kHeapGrowthLimit)
        Fail("the heap grew from " + std::to_string(gHeapBase >> 20) + " MB to " + std::to_string(heap >> 20) +
             " MB over " + std::to_string(gInputs) + " inputs");
    if (gEarlierInputs.size() == kEarlierInputsKept) gEarlierInputs.erase(gEarlierInputs.begin());
    gEarlierInputs.emplace_back(reinterpret_cast<const char*>(data), size);
    fs::current_path(gWorking);
    return 0;
}

// Two-token changes on the calls (see Mutator), and now and then libFuzzer's own.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed)
{
    Mutator mutator(seed);
    if (LLVMFuzzerMutate && mutator.Below(4) == 0) return LLVMFuzzerMutate(data, size, maxSize);
    std::vector<Call> calls = Calls(data, size);
    bool changed = false;
    for (size_t i = 0, n = 1 + mutator.Below(2); i < n; ++i) changed = mutator.Change(calls) || changed;
    if (const size_t written = changed ? Written(InputText(calls), data, maxSize) : 0) return written;
    return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, maxSize) : size;
}

// The first lines of one input followed by the last of another.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned seed)
{
    Mutator mutator(seed);
    const std::vector<Call> first = Calls(data1, size1), second = Calls(data2, size2);
    std::vector<Call> calls(first.begin(), first.begin() + std::ptrdiff_t(mutator.Below(first.size() + 1)));
    calls.insert(calls.end(), second.begin() + std::ptrdiff_t(mutator.Below(second.size() + 1)), second.end());
    if (int(calls.size()) > kMaxCalls) calls.resize(size_t(kMaxCalls));
    return Written(InputText(calls), out, maxOutSize);
}
