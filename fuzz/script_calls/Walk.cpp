// The walk of the registration set (SCRIPT_CALLS_WALK=<place>): every registered script
// function, called with each of its argument sets from inside one place where the engine runs a
// game's script in the middle of its own work, on the target's game with the state that
// place walks. A few calls (kBatch) make one input of the target's own form: a function
// of the input's whose body is the calls, the place's setup that makes the engine call
// it, and the frames after; then the checks after an input and the way back to the
// start. An input cut short is walked again a call at a time. The list of functions is
// the registration records' (ReadRegistrations), so a function added later is walked
// without a line here.
//
// The process the test starts plays no call itself: it runs the walk in a child process
// of its own program and, when an input fails (a sanitizer's report, a check), starts
// the walk again with that input's calls one at a time, then from the call after each
// that fails, so that one run names every call that fails. It fails when any did, and
// says in how long it walked.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/GameEngine.h"
#include "core/FrameClock.h"
#include "script/ScriptThreads.h"
#include "script/ScriptManager.h"
#include "ScriptCalls.h"

extern "C" {
#include <lauxlib.h>
}

extern char** environ;

namespace script_calls {

namespace {

// The name of the call walked in a place's input: its function's body is this one line.
constexpr const char* kCallLine = "WalkCall";

// A place: the input that makes the engine run Cb1 (whose body is the walked call) from
// inside its work, the values that input gave the objects the work walks (each
// parameter of the call takes the next of its pool's, where the place has some), and
// whether the work ended (a Lua expression read once the frames have run).
struct Place {
    const char* name;
    const char* input;
    std::map<Pool, std::vector<const char*>> values;
    const char* ended = "walk_done == true";
    // A line played before each walked call (the state each meets), where there is one.
    const char* before = nullptr;
};

// A play has ended and its waiter gone on, or it still plays (a call made it longer).
constexpr const char* kPlayEnded = "walk_done == true or ControllerIsPlaying(walk_c) == true";

// A play of the line of "talk" (its subtitle, sequence, voice), ended once its waiter goes
// on. Game time runs ten times as fast: the line's two seconds pass in 10 frames.
#define WALK_TALK                                                                                         \
    "DoString(\"SetTimeScale(10) walk_c = ChorePlay('talk') ResourceSetLoadingCall('') "                  \
    "ThreadStart(function() ControllerWait(walk_c) walk_done = true end)\")\n"                            \
    "Frames(14)\n"
#define WALK_CALLBACK "function Cb1()\n  WalkCall()\nend\n"
// A function of the input's that only counts its calls: the other children of a set.
#define WALK_SEEN "function Cb2()\n  DoString(\"walk_seen = (walk_seen or 0) + 1\")\nend\n"
// A dialog run to its choices, stopped two frames later.
#define WALK_DIALOG                                                                                       \
    "DoString(\"DialogRun('talk.dlg', 'greeting') "                                                     \
    "ThreadStart(function() Yield() Yield() DialogStopAll() Yield() walk_done = true end)\")\n"            \
    "Frames(6)\n"
// A parent with a parent of its own and a key, three children and a grandchild (under
// the second child): the key's change is handed down to each.
#define WALK_FAMILY                                                                                           \
    "DoString(\"local top = SaveLoadGetRuntimeProperties('walk_top.prop') "                                 \
    "local p = SaveLoadGetRuntimeProperties('walk_parent.prop') PropertyAddGlobal(p, top) "                 \
    "PropertyCreate(p, 'K', 'float') PropertySet(p, 'K', 0) "                                               \
    "for i = 1, 3 do PropertyAddGlobal(SaveLoadGetRuntimeProperties('walk_child' .. i .. '.prop'), p) end " \
    "PropertyAddGlobal(SaveLoadGetRuntimeProperties('walk_grandchild.prop'), "                              \
    "SaveLoadGetRuntimeProperties('walk_child2.prop'))\")\n"

// An agent a rollover and a trigger see: selectable, with a rollover, at the origin.
#define WALK_GUEST                                                                                 \
    "DoString(\"local guest = SaveLoadGetRuntimeProperties('walk_guest.prop') "                     \
    "PropertyAddGlobal(guest, 'module_selectable.prop') PropertyAddGlobal(guest, 'module_rollover.prop') " \
    "AgentCreate('walk_guest', guest, {x = 0, y = 0, z = 0})\")\n"

const std::map<Pool, std::vector<const char*>> kFamily = {
    {Pool::Property, {"walk_child1.prop", "walk_parent.prop", "walk_child2.prop"}},
    {Pool::Key, {"K"}},
    {Pool::Type, {"int"}}};

// Purges every resource of kOwnLoads by name.
#define WALK_PURGE_OWN                                                                                   \
    "for _, n in ipairs({'crossed.prop', 'fresh.prop', 'prefs.prop', 'talk.chore', 'wave.chore', "       \
    "'glow.anm', 'french.langdb', 'talk.dlg', 'other.scene', 'floor.wbox'}) do ResourcePurge(n) end"

// The resources of the own-loads places: none of them held by the game's agents or
// open scenes, so that a loading call may unload or purge them.
const std::map<Pool, std::vector<const char*>> kOwnLoads = {
    {Pool::Property, {"crossed.prop", "fresh.prop", "prefs.prop"}},
    {Pool::Chore, {"talk", "wave"}},
    {Pool::Animation, {"glow.anm"}},
    {Pool::Language, {"french.langdb", "english.langdb"}},
    {Pool::Dialog, {"talk.dlg"}},
    {Pool::Scene, {"other", "other.scene"}},
    {Pool::File, {"floor.wbox", "talk.chore", "talk.dlg", "crossed.prop"}},
    {Pool::Value, {"talk.chore", "crossed.prop"}}};

const Place kPlaces[] = {
    // A play's loads (the chore, its line, its voice) run the loading call.
    {"loading_call", WALK_CALLBACK "ResourceSetLoadingCall(Cb1)\n" WALK_TALK, {{Pool::Chore, {"talk"}}}, kPlayEnded},
    {"subtitles",
     WALK_CALLBACK "SubtitleSetCreateCallback(Cb1)\nSubtitleSetDestroyCallback(Cb1)\n"
                   "SubtitleSetBeginSequenceCallback(Cb1)\nSubtitleSetEndSequenceCallback(Cb1)\n" WALK_TALK,
     {{Pool::Chore, {"talk"}}},
     kPlayEnded},
    // The dialog's callbacks and the enter script of its first branch (OnBranch).
    {"dialog",
     WALK_CALLBACK "DialogUISetDlgBeginCallback(Cb1)\nDialogUISetDlgEndCallback(Cb1)\n"
                   "DialogUISetNewChoiceCallback(Cb1)\nDialogUISetDlgTestCallback(Cb1)\n"
                   "DoString(\"OnBranch = Cb1\")\n" WALK_DIALOG,
     {{Pool::Dialog, {"talk.dlg", "greeting"}}}},
    // A script's set of the parent's key: the first child's callback is the walked call.
    {"key_callback_children",
     WALK_CALLBACK WALK_SEEN WALK_FAMILY "PropertyAddKeyCallback(\"walk_child1.prop\", \"K\", Cb1)\n"
                                         "PropertyAddKeyCallback(\"walk_child2.prop\", \"K\", Cb2)\n"
                                         "PropertyAddKeyCallback(\"walk_child3.prop\", \"K\", Cb2)\n"
                                         "PropertyAddKeyCallback(\"walk_grandchild.prop\", \"K\", Cb2)\n"
                                         "Frames(1)\n"
                                         "DoString(\"PropertySet('walk_parent.prop', 'K', 1) walk_done = true\")\n"
                                         "Frames(2)\n",
     kFamily},
    // The same change through the indexed walk of a set with twenty children.
    {"key_callback_many_children",
     WALK_CALLBACK WALK_SEEN WALK_FAMILY
     "DoString(\"for i = 4, 20 do local c = SaveLoadGetRuntimeProperties('walk_child' .. i .. '.prop') "
     "PropertyAddGlobal(c, 'walk_parent.prop') PropertyAddKeyCallback(c, 'K', 'Cb2') end\")\n"
     "PropertyAddKeyCallback(\"walk_child1.prop\", \"K\", Cb1)\n"
     "PropertyAddKeyCallback(\"walk_child2.prop\", \"K\", Cb2)\n"
     "PropertyAddKeyCallback(\"walk_grandchild.prop\", \"K\", Cb2)\n"
     "Frames(1)\n"
     "DoString(\"PropertySet('walk_parent.prop', 'K', 1) walk_done = true\")\n"
     "Frames(2)\n",
     kFamily},
    // The script of a dialog's item: its first choice ("hello") selected, whose item's
    // enter script calls OnItem.
    {"dialog_item",
     WALK_CALLBACK "DoString(\"OnItem = Cb1 walk_id = DialogRun('talk.dlg', 'greeting') "
                   "ThreadStart(function() Yield() Yield() DialogSelectChoice(walk_id, 1) Yield() Yield() "
                   "DialogStopAll() Yield() walk_done = true end)\")\n"
                   "Frames(8)\n",
     {{Pool::Dialog, {"talk.dlg", "greeting"}}}},
    // A multi-key callback: the first child watches every key of the parent (K and L),
    // both set by one script, so that the dispatch calls it once for each.
    {"multi_key_callback",
     WALK_CALLBACK WALK_SEEN WALK_FAMILY
     "DoString(\"PropertyCreate('walk_parent.prop', 'L', 'float') PropertySet('walk_parent.prop', 'L', 0)\")\n"
     "PropertyAddMultiKeyCallback(\"walk_child1.prop\", \"walk_parent.prop\", Cb1)\n"
     "PropertyAddMultiKeyCallback(\"walk_child2.prop\", \"walk_parent.prop\", Cb2)\n"
     "Frames(1)\n"
     "DoString(\"PropertySet('walk_parent.prop', 'K', 1) PropertySet('walk_parent.prop', 'L', 1) "
     "walk_done = true\")\n"
     "Frames(2)\n",
     kFamily},
    // An animation writes the hero's "Glow" (no script write): the children of the
    // hero's set hear it every frame of the play.
    {"key_callback_animated",
     WALK_CALLBACK WALK_SEEN
     "DoString(\"for i = 1, 2 do PropertyAddGlobal(SaveLoadGetRuntimeProperties('walk_child' .. i .. '.prop'), "
     "AgentGetProperties('hero')) end\")\n"
     "PropertyAddKeyCallback(\"walk_child1.prop\", \"Glow\", Cb1)\n"
     "PropertyAddKeyCallback(\"walk_child2.prop\", \"Glow\", Cb2)\n"
     "DoString(\"SetTimeScale(10) walk_c = ChorePlay('wave') "
     "ThreadStart(function() ControllerWait(walk_c) walk_done = true end)\")\n"
     "Frames(14)\n",
     {{Pool::Property, {"walk_child1.prop", "box.prop"}}, {Pool::Key, {"Glow"}}, {Pool::Chore, {"wave"}}},
     kPlayEnded},
    // The frame's drawing of the cursor, shown and moved onto an agent that is selectable
    // and has a rollover, in front of a camera, then away.
    {"rollover",
     WALK_CALLBACK WALK_GUEST
     "DoString(\"local eye = SaveLoadGetRuntimeProperties('walk_eye.prop') "
     "PropertyAddGlobal(eye, 'module_camera.prop') PropertySet(eye, 'Camera Push', true) "
     "AgentCreate('walk_eye', eye, {x = 0, y = 0, z = -3}) RolloverResetStatus()\")\n"
     "RolloverSetRolledOnCallback(Cb1)\nRolloverSetRolledOffCallback(Cb1)\n"
     "DoString(\"CursorHide(false) CursorSetPos({x = 0.5, y = 0.5})\")\n"
     "Frames(3)\n"
     "DoString(\"CursorSetPos({x = 0.02, y = 0.02}) walk_done = true\")\n"
     "Frames(3)\n",
     {{Pool::Agent, {"walk_guest", "walk_eye"}}, {Pool::Property, {"walk_guest.prop"}}}},
    // The frame's input step: an input mapper maps the key "a" to Cb1, and the player presses it.
    {"input",
     WALK_CALLBACK
     "DoString(\"Create(ResourceGetGameDataHome() .. 'walk_keys.imap') "
     "InputMapperAddEvent('walk_keys.imap', 65, 0, 'Cb1') InputMapperActivate('walk_keys.imap')\")\n"
     "Frames(1)\nPress(65)\nFrames(2)\nDoString(\"walk_done = true\")\n",
     {}},
    // The frame's trigger step: the selectable agent set down inside a trigger, and taken out again.
    {"trigger",
     WALK_CALLBACK WALK_GUEST
     "DoString(\"local door = SaveLoadGetRuntimeProperties('walk_door.prop') "
     "PropertyAddGlobal(door, 'module_trigger.prop') AgentCreate('walk_door', door, {x = 5, y = 0, z = 0}) "
     "AgentSetProperty('walk_door', 'Trigger Entered Callback', 'Cb1') "
     "AgentSetProperty('walk_door', 'Trigger Exited Callback', 'Cb1')\")\n"
     "Frames(1)\n"
     "DoString(\"AgentSetPos('walk_guest', {x = 5, y = 0, z = 0})\")\n"
     "Frames(3)\n"
     "DoString(\"AgentSetPos('walk_guest', {x = 0, y = 0, z = 0}) walk_done = true\")\n"
     "Frames(3)\n",
     {{Pool::Agent, {"walk_guest", "walk_door"}}, {Pool::Property, {"walk_guest.prop", "walk_door.prop"}}}},
    // The frame's move step: a physics move of the hero ends.
    {"physics",
     WALK_CALLBACK "PhysicsSetDoneMovingCallback(Cb1)\n"
                   "DoString(\"PhysicsMoveAgentToByTime('hero', {x = 1, y = 0, z = 0}, 0.1, false, false)\")\n"
                   "Frames(12)\nDoString(\"walk_done = true\")\n",
     {{Pool::Agent, {"hero"}}}},
    // The frame's scene step: a requested scene's entry text. It has run (a call that
    // waits holds the rest of it back).
    {"scene_entry",
     WALK_CALLBACK "DoString(\"SceneOpen('play', 'walk_entered = true Cb1() walk_done = true')\")\nFrames(4)\n",
     {{Pool::Scene, {"play"}}, {Pool::Agent, {"hero"}}},
     "walk_entered == true"},
    // The frame after the scene opens, once an agent: OnSetupAgent.
    {"setup_agent",
     WALK_CALLBACK "DoString(\"function OnSetupAgent() walk_entered = true Cb1() walk_done = true end "
                   "SceneOpen('play', '')\")\nFrames(4)\n",
     {{Pool::Scene, {"play"}}, {Pool::Agent, {"hero"}}},
     "walk_entered == true"},
    // The window's messages: the player closes the game while quitting is refused.
    {"quit_override", WALK_CALLBACK "Close(Cb1)\nDoString(\"walk_done = true\")\nFrames(2)\n", {}},
    // The call's own loads: the loading call unloads whatever is not held, so a
    // function that loads one of its resources after it took another (a set, then the
    // set it reads keys from) must hold the first. The walked call is the script's own,
    // made with nothing loaded that no agent or scene holds.
    {"own_loads",
     "function Cb1()\n  UnloadAll()\nend\n"
     "ResourceSetLoadingCall(Cb1)\nWalkCall()\nResourceSetLoadingCall(\"\")\n"
     "DoString(\"walk_done = true\")\nFrames(2)\n",
     kOwnLoads, "walk_done == true", "UnloadAll()\n"},
    // The same with a loading call that purges the resources the call names, the one
    // being loaded among them: what the call reads of it after its load must be held
    // by the call, since the cache lets go of it.
    {"own_loads_purged",
     "function Cb1()\n  DoString(\"" WALK_PURGE_OWN "\")\nend\n"
     "ResourceSetLoadingCall(Cb1)\nWalkCall()\nResourceSetLoadingCall(\"\")\n"
     "DoString(\"walk_done = true\")\nFrames(2)\n",
     kOwnLoads, "walk_done == true", "ResourceSetLoadingCall(\"\")\nDoString(\"" WALK_PURGE_OWN "\")\nResourceSetLoadingCall(Cb1)\n"},
    // The calls with a raising finalizer kept due (the step Finalizer): the engine steps
    // the collector at each call's call and return in a thread of the game's, in whatever
    // game code a call runs itself and once a frame, and each step's finalizer makes the
    // next one, calls the engine and raises. Disarmed once the frames after have run.
    {"finalizer",
     WALK_CALLBACK "Finalizer(0, \"the walk's finalizer\")\nDoString(\"ThreadStart(Cb1)\")\n"
                   "DoString(\"walk_done = true\")\nFrames(2)\nNoFinalizer()\n",
     {}},
    // The calls made by the finalizer itself, once: inside the engine's collection that
    // first runs it after the arming, on the collector's thread.
    {"finalizer_calls",
     WALK_CALLBACK "function Cb2()\n  DoString(\"if not walk_in then walk_in = true Cb1() end\")\nend\n"
                   "Finalizer(0, \"the walk's finalizer\", Cb2)\nDoString(\"walk_done = true\")\n"
                   "Frames(2)\nNoFinalizer()\n",
     {}},
    // A thread woken by its play's end at the frame's play step.
    {"woken_by_an_end",
     "function Cb1()\n  ChorePlayAndWait(\"wave\")\n  DoString(\"walk_woke = true\")\n  WalkCall()\nend\n"
     "DoString(\"SetTimeScale(10) ThreadStart(Cb1)\")\nFrames(14)\n",
     {{Pool::Chore, {"wave"}}},
     "walk_woke == true"},
    // Threads woken by other ends: a walk's (the figure walked to a place on its floor),
    // a dialog's (stopped by another thread while it waits on its choices), and a
    // controller's that ControllerWait waits on (an animation's play).
    {"woken_by_a_walk",
     "function Cb1()\n  PathAgentToAndWait(\"fig\", {x = 1, y = 0, z = 0})\n  DoString(\"walk_woke = true\")\n"
     "  WalkCall()\nend\n"
     "DoString(\"SetTimeScale(10) ThreadStart(Cb1)\")\nFrames(14)\n",
     {{Pool::Agent, {"fig"}}},
     "walk_woke == true"},
    {"woken_by_a_dialog",
     "function Cb1()\n  DialogRunAndWait(\"talk.dlg\", \"greeting\")\n  DoString(\"walk_woke = true\")\n"
     "  WalkCall()\nend\n"
     "DoString(\"ThreadStart(Cb1) ThreadStart(function() Yield() Yield() DialogStopAll() end)\")\nFrames(6)\n",
     {{Pool::Dialog, {"talk.dlg", "greeting"}}},
     "walk_woke == true"},
    {"woken_by_a_controller",
     "function Cb1()\n  PlayAnimation(hero, \"glow\")\n  ControllerWait(@0)\n  DoString(\"walk_woke = true\")\n"
     "  WalkCall()\nend\n"
     "DoString(\"SetTimeScale(10) ThreadStart(Cb1)\")\nFrames(14)\n",
     {{Pool::Animation, {"glow.anm"}}, {Pool::Agent, {"hero"}}},
     "walk_woke == true"},
    // A thread waiting on a movie, woken inside a load: the loading call starts another
    // movie, which replaces it, while a chore's resource is set. The first waiter (Cb3)
    // is woken at once, at the script step; the second, whose body goes on with the
    // walked call, inside the load of the second round.
    {"woken_inside_a_load",
     "function Cb1()\n  MoviePlayAndChorePlay(\"walk_movie1\", \"talk\")\n  DoString(\"walk_woke = true\")\n"
     "  WalkCall()\nend\n"
     "function Cb2()\n  MoviePlay(\"walk_movie2\")\nend\n"
     "function Cb3()\n  MoviePlayAndChorePlay(\"walk_movie1\", \"talk\")\nend\n"
     "DoString(\"ThreadStart(Cb3)\")\n"
     "ResourceSetLoadingCall(Cb2)\n"
     "ResourcePurge(\"glow.anm\")\n"
     "ChoreSetResourceName(\"wave\", 0, \"glow.anm\")\n"
     "ResourceSetLoadingCall(\"\")\n"
     "Frames(2)\n"
     "DoString(\"ThreadStart(Cb1)\")\n"
     "ResourceSetLoadingCall(Cb2)\n"
     "ResourcePurge(\"glow.anm\")\n"
     "ChoreSetResourceName(\"wave\", 0, \"glow.anm\")\n"
     "ChoreSetResourceName(\"wave\", 1, \"glow.anm\")\n"
     "ResourceSetLoadingCall(\"\")\n"
     "Frames(3)\n",
     {{Pool::Chore, {"wave", "talk"}}, {Pool::Animation, {"glow.anm"}}},
     "walk_woke == true"},
};

// The argument sets of a call: the place's own objects (each parameter the next of its
// pool's, else the pool's first value), once from the first of each pool's and once
// from the second (the parent before a child). Each set is walked where it differs
// from the one before it.
constexpr int kArgumentSets = 2;

// Calls walked in one input, one after another inside the place's work: the way back
// to the start (a new game) is most of a call's time. A batch that fails is walked
// again a call at a time, which names the call.
constexpr size_t kBatch = 4;

std::vector<Value> Arguments(const Place& place, const Function& f, int set)
{
    std::vector<Value> arguments;
    std::map<Pool, size_t> used;
    for (const Pool pool : f.parameters) {
        const auto own = place.values.find(pool);
        if (own != place.values.end()) {
            const std::vector<const char*>& values = own->second;
            arguments.push_back(Text(values[(size_t(set) + used[pool]++) % values.size()]));
        } else {
            arguments.push_back(Pick(pool, 0));
        }
    }
    return arguments;
}

const Place* PlaceNamed(const std::string& name)
{
    for (const Place& place : kPlaces)
        if (name == place.name) return &place;
    return nullptr;
}

std::vector<Call> LinesOf(const char* text)
{
    return text ? Calls(reinterpret_cast<const uint8_t*>(text), std::strlen(text)) : std::vector<Call>();
}

// A call that marks the end of the walked calls reached: a call that raised ends the
// function's body before it.
Call Mark(const char* global)
{
    Call mark;
    mark.name = "DoString";
    mark.arguments = {Text(std::string(global) + " = true")};
    mark.picks = {std::string()};
    return mark;
}

// The input of a batch of calls: the place's, its walked line replaced by the calls
// (each after the place's line before it), then the mark of their end.
std::vector<Call> PlaceInput(const Place& place, const std::vector<Call>& walked)
{
    const std::vector<Call> before = LinesOf(place.before);
    std::vector<Call> calls;
    for (const Call& line : LinesOf(place.input)) {
        if (line.name != kCallLine) {
            calls.push_back(line);
            continue;
        }
        for (const Call& call : walked) {
            calls.insert(calls.end(), before.begin(), before.end());
            calls.push_back(call);
        }
        calls.push_back(Mark("walk_batch_ended"));
    }
    return calls;
}

bool GlobalIsTrue(const char* expression)
{
    lua_State* L = ScriptManager::GetState();
    if (!L) return false;
    const int top = lua_gettop(L);
    const std::string chunk = std::string("return ") + expression;
    const bool yes = luaL_loadstring(L, chunk.c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0 && lua_toboolean(L, -1);
    lua_settop(L, top);
    return yes;
}

// One input: played, the work's end checked (where the call left the script state and
// the game running), then the checks after an input and the way back.
// True when the calls all ran to the mark of their end and the work ended. The end is
// a single call's check: calls together may end the work otherwise (a scene one makes,
// the next opens in place of the one playing), and are then walked again alone.
bool PlayOne(const Place& place, const std::vector<Call>& calls, const std::string& text, bool mustRun,
             bool single)
{
    ForgetReports();
    char* printed = nullptr;
    size_t printedSize = 0;
    FILE* capture = open_memstream(&printed, &printedSize);
    FILE* const original = stderr;
    stderr = capture;
    const uint64_t generation = ScriptManager::GetStateGeneration();
    Play(calls);
    // The work's end is asked where the call left the script state and the game running,
    // game time going and no thread asleep (SetTimeScale(0), ThreadSleepAll: nothing that
    // waits on frames goes on then, as the call asked).
    const bool sameState = generation == ScriptManager::GetStateGeneration() && !gQuitAccepted;
    const bool timeGoes = gTimeScale > 0.0f && !ScriptManager::FirstSleepingThread();
    if (mustRun && !(sameState && timeGoes))
        Fail("the place " + std::string(place.name) + " stops time or the script state by itself:\n" + text);
    const bool ended = !sameState || !timeGoes || GlobalIsTrue(place.ended);
    const bool ran = GlobalIsTrue("walk_ran == true");
    const bool batchEnded = sameState && GlobalIsTrue("walk_batch_ended == true");
    CheckAgentNames();
    ForgetCallbacks();
    std::fflush(capture);
    stderr = original;
    const std::string lines(printed, printedSize);
    std::fclose(capture);
    std::free(printed);
    if (gShow) std::fprintf(gOut, "%s", lines.c_str());
    if (!ended && single)
        Fail("the work of the place " + std::string(place.name) + " did not end (" + place.ended +
             " is not true) after the input\n" + text + "which printed\n" + lines);
    if (mustRun && !ran)
        Fail("the place " + std::string(place.name) + " never called the input's function:\n" + text + "printed\n" +
             lines);
    CheckLines(lines);
    ForgetReports();
    CheckAndRestoreFiles();
    Reset();
    CheckCounts();
    ForgetReports();
    return batchEnded && ended;
}

// The calls of the walk in a place: each registered function with each argument set
// that differs from those before it. SCRIPT_CALLS_WALK_ONLY=<function>: that
// function's calls alone.
std::vector<Call> CallsOfTheWalk(const Place& place)
{
    std::vector<Call> walked;
    const char* only = std::getenv("SCRIPT_CALLS_WALK_ONLY");
    for (const Function& f : gFunctions) {
        if (only && f.name != only) continue;
        std::set<std::string> made;
        for (int set = 0; set < kArgumentSets; ++set) {
            Call call;
            call.name = f.name;
            call.arguments = Arguments(place, f, set);
            call.picks.assign(call.arguments.size(), std::string());
            if (made.insert(InputText({call})).second) walked.push_back(std::move(call));
        }
    }
    return walked;
}

}  // namespace

// A call that may wait ends its batch: the calls after it would run when it ends, not
// inside the place's work.
bool MayWait(const std::string& name)
{
    return name.find("Wait") != std::string::npos || name.find("Sleep") != std::string::npos ||
           name.find("Yield") != std::string::npos;
}

int Walk(const char* placeName, size_t from, size_t singleUntil, const char* progress)
{
    const Place* place = PlaceNamed(placeName);
    if (!place) {
        std::fprintf(gOut, "no place is named %s\n", placeName);
        return 2;
    }
    const std::vector<Call> walked = CallsOfTheWalk(*place);
    const auto start = std::chrono::steady_clock::now();
    std::ofstream log;
    if (progress) log.open(progress, std::ios::app);
    // First the place itself, with a call that only marks that it ran: a place whose
    // setup no longer makes the engine call the function would walk nothing.
    if (from == 0) {
        const std::vector<Call> calls = PlaceInput(*place, {Mark("walk_ran")});
        PlayOne(*place, calls, InputText(calls), true, true);
    }
    // The calls [first, last) as one input, each line of the log naming what is played.
    const auto play = [&](size_t first, size_t last) {
        const std::vector<Call> batch(walked.begin() + ptrdiff_t(first), walked.begin() + ptrdiff_t(last));
        const std::vector<Call> calls = PlaceInput(*place, batch);
        const std::string text = InputText(calls);
        if (log.is_open()) {
            // One line: the calls parted by "; ".
            std::string line = InputText(batch);
            line.pop_back();
            for (size_t at = 0; (at = line.find('\n', at)) != std::string::npos;) line.replace(at, 1, "; ");
            log << first << '\t' << last << '\t' << line << '\n' << std::flush;
        }
        if (gShow) std::fprintf(gOut, "---- %zu to %zu\n%s", first, last, text.c_str());
        return PlayOne(*place, calls, text, false, last - first == 1);
    };
    size_t batches = 0, again = 0;
    for (size_t i = from; i < walked.size();) {
        size_t last = i + 1;
        if (i >= singleUntil)
            while (last < walked.size() && last - i < kBatch && !MayWait(walked[last - 1].name)) ++last;
        ++batches;
        // A batch cut short (a call raised, waited, or began a new script state) is
        // walked again a call at a time: each call is walked to its end once.
        if (!play(i, last) && last - i > 1)
            for (size_t k = i; k < last; ++k, ++again) play(k, k + 1);
        i = last;
    }
    if (log.is_open()) log << walked.size() << '\t' << walked.size() << "\tend\n" << std::flush;
    std::fprintf(gOut, "walked %zu calls from %zu in %zu inputs (%zu calls again alone) in %.0f s\n",
                 walked.size() - std::min(from, walked.size()), from, batches + again, again,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

// The process the test starts: the walk in child processes, from the call after each
// that failed. A batch that failed is walked again a call at a time, naming each call
// that fails alone; where none does, the batch's calls are named together.
int SuperviseWalk(const char* placeName)
{
    const auto start = std::chrono::steady_clock::now();
    char progress[] = "/tmp/vqwalk_progress_XXXXXX";
    const int fd = mkstemp(progress);
    if (fd < 0) return 2;
    close(fd);
    std::vector<std::string> failures;
    size_t from = 0, singleUntil = 0;
    // The batch that failed, until its calls have been walked alone.
    size_t suspectFirst = 0, suspectLast = 0;
    std::string suspectText;
    bool suspectNamed = false;
    const auto settleSuspect = [&](size_t reached) {
        if (suspectLast == 0 || reached < suspectLast) return;
        if (!suspectNamed) failures.push_back(std::string(placeName) + ": together, " + suspectText);
        suspectFirst = suspectLast = 0;
    };
    for (int run = 0; run < 64; ++run) {
        std::ofstream(progress, std::ios::trunc).flush();
        const std::string fromText = std::to_string(from), singleText = std::to_string(singleUntil);
        setenv("SCRIPT_CALLS_WALK_CHILD", progress, 1);
        setenv("SCRIPT_CALLS_WALK_FROM", fromText.c_str(), 1);
        setenv("SCRIPT_CALLS_WALK_SINGLE_UNTIL", singleText.c_str(), 1);
        char* const argv[] = {const_cast<char*>("/proc/self/exe"), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) return 2;
        int status = 0;
        waitpid(child, &status, 0);
        // Each line "first<TAB>last<TAB>calls": the calls [first, last) begun.
        std::ifstream in(progress);
        std::string line, last;
        size_t first = size_t(-1), end = 0;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            last = line;
            const size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
            if (tab == std::string::npos || tab2 == std::string::npos) continue;
            first = std::stoul(line.substr(0, tab));
            end = std::stoul(line.substr(tab + 1, tab2 - tab - 1));
            if (first >= suspectLast) settleSuspect(first);
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && last.find("\tend") != std::string::npos) {
            settleSuspect(size_t(-1));
            break;
        }
        if (first == size_t(-1) || first < from) {
            failures.push_back(std::string(placeName) + ": the place itself, before any call (exit status " +
                               std::to_string(status) + ")");
            break;
        }
        const std::string calls = last.substr(last.find('\t', last.find('\t') + 1) + 1);
        if (end - first > 1) {
            suspectFirst = first;
            suspectLast = end;
            suspectText = calls;
            suspectNamed = false;
            from = first;
            singleUntil = end;
            continue;
        }
        failures.push_back(std::string(placeName) + ": " + calls);
        if (first >= suspectFirst && first < suspectLast) suspectNamed = true;
        from = first + 1;
    }
    std::remove(progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "walk of %s: %zu failing calls, %.0f s\n", placeName, failures.size(), seconds);
    for (const std::string& failure : failures) std::fprintf(stderr, "FAILED %s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}

}  // namespace script_calls
