// The game the inputs play: made once with the engine's own writers in a temporary
// folder, and brought back to its start after each input.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "anim/PlaybackController.h"
#include "app/Cursor.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "app/GameWindow_GameMode.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogDialog.h"
#include "language/LanguageDatabase.h"
#include "media/AudioData.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/FileChangeCount.h"
#include "platform/PlatformClock.h"
#include "platform/WindowSystem.h"
#include "render/device/DeviceCreation.h"
#include "resource/FileSys_Directory.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "resource/VQArchive.h"
#include "scene/Agent.h"
#include "scene/RuntimeProperties.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "script/ScriptThreads.h"
#include "ScriptCalls.h"
// The small game's pieces, shared with the tests that make such games.
#include "../../tests/support/SilentVoice.h"
#include "../../tests/support/SmallGameData.h"

extern "C" {
#include <lauxlib.h>
}

namespace script_calls {

Folders gFolders;

void RemoveGame()
{
    std::error_code ec;
    if (!gFolders.root.empty()) fs::remove_all(gFolders.root, ec);
}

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
// second scene "other", the scenes "play" (a hero), "twin" (a hero and a guard) and
// "hall" (referencing "other" and "twin"), a language database "lines" (for the table
// of reports' calls, see CheckOrdinaryCall), a figure's set whose handles name resources of another class,
// an animation raising hero's "Glow", a chore playing it, a
// language database in english and french whose line 1 is voiced in each language
// ("Localized/<language>/1.vox") and spoken in the chore "talk", a dialog waiting on
// two choices, walk boxes, a tone when sox and oggenc are at hand, and the game
// script that opens the scene. The window is small and stays a window (the user's
// preferences, "game_prefs.prop", which the engine writes to the game's "prefs.prop"
// as it shuts down): drawing it is not what is fuzzed here, and a big one would take
// most of the time.
const Vector2 kWindowSize(64, 48);
constexpr const char* kMakerScript = R"(
    local home = ResourceGetGameDataHome()
    PropertyCreate("game_prefs.prop", "Window Size", "class Vector2")
    PropertySet("game_prefs.prop", "Window Size", {x = 64, y = 48})
    PropertyCreate("game_prefs.prop", "Windowed", "bool") PropertySet("game_prefs.prop", "Windowed", true)
    Create(home .. "box.prop") PropertyCreate("box.prop", "Glow", "float") PropertySet("box.prop", "Glow", 0)
    Save("box.prop")
    Create(home .. "shade.prop") Save("shade.prop")
    Create(home .. "figure.prop") PropertyAddGlobal("figure.prop", "module_walk_animator.prop")
    PropertyAddGlobal("figure.prop", "module_path_to.prop")
    PropertySet("figure.prop", "Shadow Properties", "shade.prop")
    PropertySet("figure.prop", "Walk Animator - Walk Boxes", "floor.wbox")
    Save("figure.prop")
    Create(home .. "crossed.prop") PropertyAddGlobal("crossed.prop", "module_walk_animator.prop")
    PropertyAddGlobal("crossed.prop", "module_path_to.prop")
    PropertySet("crossed.prop", "Shadow Properties", "shade.prop")
    PropertySet("crossed.prop", "Walk Animator - Walk Boxes", "floor.wbox")
    Save("crossed.prop")
    SceneCreate(home .. "fuzz.scene") SceneAddAgent("fuzz", "hero", "box.prop")
    SceneAddAgent("fuzz", "fig", "figure.prop") Save("fuzz.scene")
    SceneCreate(home .. "other.scene") SceneAddAgent("other", "hero", "box.prop") Save("other.scene")
    SceneCreate(home .. "play.scene") SceneAddAgent("play", "hero", "box.prop") Save("play.scene")
    SceneCreate(home .. "twin.scene") SceneAddAgent("twin", "hero", "box.prop") SceneAddAgent("twin", "guard", "box.prop")
    Save("twin.scene")
    LanguageCreateDatabase("lines") LanguageDatabaseAdd("lines.langdb", "Hello there", nil, nil) Save("lines.langdb")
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
    // Its first branch, and the item of its first choice, run a game's function when
    // entered, where the input defines one.
    if (DialogBranch* start = dialogs.mResDialogs.begin()->second->GetStartBranch())
        start->mEnterScript = "if OnBranch then OnBranch() end";
    for (auto& [id, item] : dialogs.mResItems)
        if (item->mName == "hello") item->mEnterScript = "if OnItem then OnItem() end";
    WriteObject(dialogs, "talk.dlg");
}

// A scene that references "other" and "twin", which both have a "hero": no script
// function makes one.
void WriteHall()
{
    Scene hall;
    hall.SetName(String("hall.scene"));
    hall.AddAgentInfoDefault(String("hall.scene"), Handle<PropertySet>(String("module_scene.prop")));
    for (const char* referenced : {"other.scene", "twin.scene"})
        hall.mReferencedScenes.Push(HandleLock<Scene>(Handle<Scene>(String(referenced))));
    WriteObject(hall, "hall.scene");
}

void WriteWalkBoxes()
{
    WalkBoxes floor;
    FillSquareFloor(floor, 3.0f);
    WriteObject(floor, "floor.wbox");
}

// "crossed.prop", a walking figure's set whose handles name resources of the other's
// class: its walk boxes a property set, its shadow's properties walk boxes. A script
// cannot write it (a name cached as another class gives no handle), a data file can:
// the two names, of one length, change places in the file's bytes (where the writer
// stores a text as it is or with its bits flipped).
void CrossHandles()
{
    fs::path path;
    for (const auto& entry : fs::recursive_directory_iterator(gFolders.pack))
        if (entry.path().filename() == "crossed.prop") path = entry.path();
    std::string bytes = ReadFile(path);
    const auto flipped = [](std::string text) {
        for (char& c : text) c = char(~static_cast<unsigned char>(c));
        return text;
    };
    // Where a name is, and in which form.
    const auto find = [&](const std::string& name, bool& isFlipped) {
        size_t at = bytes.find(name);
        isFlipped = at == std::string::npos;
        if (isFlipped) at = bytes.find(flipped(name));
        return at;
    };
    const std::string one = "floor.wbox", other = "shade.prop";
    bool oneFlipped = false, otherFlipped = false;
    const size_t at = find(one, oneFlipped), at2 = find(other, otherFlipped);
    if (at == std::string::npos || at2 == std::string::npos)
        Fail("crossed.prop does not name floor.wbox and shade.prop");
    bytes.replace(at, one.size(), oneFlipped ? flipped(other) : other);
    bytes.replace(at2, other.size(), otherFlipped ? flipped(one) : one);
    WriteFile(path, bytes);
}

// "linked.prop", a file of the game that is a link to a file beside it (a property
// set, so that a load reads it, and another than box.prop, so that a copy of that
// written through the link changes it): the game's to read, no script's to write
// through.
void LinkFileOutside()
{
    gFolders.fileLink = gFolders.pack / "linked.prop";
    WriteFile(gFolders.outside / "linked.prop", ReadFile(gFolders.pack / "shade.prop"));
    fs::create_symlink(gFolders.outside / "linked.prop", gFolders.fileLink);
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
    // The engine names its folders by their real path: a temporary folder given through
    // ".." or a link would not be the folder it writes into.
    gFolders.root = fs::canonical(pattern);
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
    WriteHall();
    CrossHandles();
    WriteTone();
    LinkFileOutside();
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

void ListGameFiles()
{
    for (const auto& entry : fs::recursive_directory_iterator(gFolders.pack))
        if (entry.is_regular_file() && !entry.is_symlink()) gFileNames.push_back(entry.path().filename().string());
    for (const char* name : kArchived) gFileNames.push_back(name);
    gFileNames.push_back(gFolders.fileLink.filename().string());
    std::sort(gFileNames.begin(), gFileNames.end());
    gFileNames.erase(std::unique(gFileNames.begin(), gFileNames.end()), gFileNames.end());
}

// The folders below the root as made, with their times.
std::map<fs::path, fs::file_time_type> gFolderTimes;

void RecordPristine()
{
    gPristine.clear();
    gFolderTimes.clear();
    gFolderTimes[gFolders.root] = fs::last_write_time(gFolders.root);
    for (const auto& entry : fs::recursive_directory_iterator(gFolders.root))
        if (entry.is_directory() && !entry.is_symlink()) {
            gFolderTimes[entry.path()] = entry.last_write_time();
        } else if (entry.is_regular_file() && !entry.is_symlink()) {
            FileState& state = gPristine[entry.path()];
            state.bytes = ReadFile(entry.path());
            state.written = entry.last_write_time();
            state.kept = entry.path().extension() == ".vqarch" ||
                         entry.path().string().rfind(gFolders.outside.string(), 0) == 0;
        }
    WatchFolders();
}

void RestoreFolderTimes()
{
    std::error_code ec;
    for (const auto& [folder, time] : gFolderTimes)
        if (fs::last_write_time(folder, ec) != time && !ec) fs::last_write_time(folder, time, ec);
}

// ---- what changed below the root: the system's watch on its folders

int gWatch = -1;
bool gWatchWhole = false;  // every folder below the root is watched

void WatchFolders()
{
    if (gWatch < 0) gWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    gWatchWhole = gWatch >= 0;
    if (!gWatchWhole) return;
    // Links are not followed: what lies beside the game is below the root too.
    constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
    const auto watch = [&](const fs::path& folder) {
        if (inotify_add_watch(gWatch, folder.c_str(), kChanges) < 0) gWatchWhole = false;
    };
    watch(gFolders.root);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(gFolders.root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) {
            gWatchWhole = false;
            break;
        }
        if (it->is_directory(ec) && !it->is_symlink(ec)) watch(it->path());
    }
}

bool FilesMayHaveChanged()
{
    bool changed = !gWatchWhole;
    if (gWatch < 0) return changed;
    // Any event is a change, a lost queue too; the events themselves are not needed.
    alignas(inotify_event) char events[4096];
    while (read(gWatch, events, sizeof events) > 0) changed = true;
    return changed;
}

// The resources the engine itself made non-purgeable by the start, and of them the
// runtime property sets (the game logic, the dialogs' logic), which its own handles
// hold.
std::set<std::string> gKeptByEngine;
std::set<std::string> gRuntimeSetsAtStart;

bool IsRuntimeSet(const HandleObjectInfo& record)
{
    return record.mpClassDescription == GetMetaClassDescription<PropertySet>() && record.mpObject &&
           (uint32_t(static_cast<PropertySet*>(record.mpObject)->mPropertyFlags.mFlags) &
            PropertySet::eRuntimeProperties) != 0;
}

void RecordKeptByEngine()
{
    Set<String> cached;
    gpObjCache->CollectNames(cached);
    for (const String& name : cached)
        if (const HandleObjectInfo* record = gpObjCache->Find(name).mpHandleObjectInfo;
            record && record->HasFlags(HandleObjectInfo::eNotPurgeable)) {
            gKeptByEngine.insert(std::string(name.c_str(), name.size()));
            if (IsRuntimeSet(*record)) gRuntimeSetsAtStart.insert(std::string(name.c_str(), name.size()));
        }
}

bool IsGameFileName(std::string name)
{
    // The cache finds a name whatever its letters' case.
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (const std::string& file : gFileNames) all.insert(Lower(file));
        return all;
    }();
    return names.count(Lower(std::move(name))) != 0;
}

// What an input left of the runtime property sets that the way back would not take
// back, put as the game had it:
// - a set a script asked for under the name of one of the game's files of another class
//   ("wave.chore"): it took the name, so the file could not be read under it. Left to
//   the cache's unload it would lose its object and keep the name, where a new game's
//   clear does not look (it passes over a set not in memory). It is taken out of the
//   cache, whoever holds it (a purge by its handle: one by name leaves a set made in
//   memory), and the file is read again as its own.
// - a set a script reverted (`Revert` reads a file it has not): its object is gone, yet
//   its entry stays, and a new game's clear passes over a set not in memory. One
//   of the input's is taken out (the next ask of its name makes a new one, as in a new
//   process); one of the engine's own is made present again in its entry, where the
//   engine's handles find it: its dereference fails, after which the engine puts a new
//   set in the entry.
void TakeBackRuntimeSets()
{
    const MetaClassDescription* setClass = GetMetaClassDescription<PropertySet>();
    std::vector<String> taken, restored;
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    for (Ptr<HandleObjectInfo> record = gpObjCache->IterateFirst(); record.Get() != end;
         record = gpObjCache->IterateNext()) {
        const String& name = record->mObjectName;
        const std::string text(name.c_str(), name.size());
        if (IsGameFileName(text)) {
            const MetaClassDescription* own = MetaClassDescription::FindByExtension(name.GetExtension().c_str());
            if (own && record->mpClassDescription && record->mpClassDescription != own) taken.push_back(name);
        } else if (record->mpClassDescription == setClass && !record->mpObject &&
                   record->HasFlags(HandleObjectInfo::eNotPurgeable)) {
            (gRuntimeSetsAtStart.count(text) ? restored : taken).push_back(name);
        }
    }
    for (const String& name : taken) {
        if (gShow) std::fprintf(gOut, "(taken out of the cache: %s)\n", Quoted(name.c_str()).c_str());
        const HandleBase held(gpObjCache->Find(name));
        gpObjCache->PurgeHandle(held);
    }
    for (const String& name : restored) {
        if (gShow) std::fprintf(gOut, "(made present again: %s)\n", Quoted(name.c_str()).c_str());
        PropertySet::Resolve(gpObjCache->Find(name));
        if (!PropertySet::Resolve(GetRuntimeProperties(name)))
            Fail("the engine's runtime property set " + Quoted(name.c_str()) + " could not be made present again");
    }
}

// The names the cache held once the game had started (lower case: the cache finds a
// name whatever its letters' case). A name an input made it hold beyond those (a file
// read, a name asked for that names nothing) stays after the cache's unload, and
// changes what a later input meets: a runtime property set asked for under the name
// of a file read before is refused, where it takes the name in a new process.
std::set<std::string> gCachedAtStart;
bool gCachedAtStartRecorded = false;
std::vector<std::string> gLoadedAtStart;

// The parents each set in memory had once the game had started, by name.
std::map<std::string, std::set<std::string>> gParentsAtStart;

std::set<std::string> ParentNames(PropertySet& set)
{
    Set<Handle<PropertySet>> parents;
    set.GetParents(parents, false);
    std::set<std::string> names;
    for (const Handle<PropertySet>& parent : parents) names.insert(parent.GetObjectName().c_str());
    return names;
}

void RecordCachedAtStart()
{
    Set<String> cached;
    gpObjCache->CollectNames(cached);
    for (const String& name : cached) {
        gCachedAtStart.insert(Lower(std::string(name.c_str(), name.size())));
        const HandleObjectInfo* record = gpObjCache->Find(name).mpHandleObjectInfo;
        if (record && record->mpObject) gLoadedAtStart.emplace_back(name.c_str(), name.size());
        if (record && record->mpObject && record->mpClassDescription == GetMetaClassDescription<PropertySet>())
            gParentsAtStart[name.c_str()] = ParentNames(*static_cast<PropertySet*>(record->mpObject));
    }
    gCachedAtStartRecorded = true;
    if (gShow)
        for (const std::string& name : gLoadedAtStart) std::fprintf(gOut, "(loaded: %s)\n", Quoted(name).c_str());
}

const std::vector<std::string>& LoadedAtStart() { return gLoadedAtStart; }

// Such a name is taken out again once the new game has started, where nothing but the
// cache holds it and it holds nothing: nothing is lost, and no holder is left with a
// record the cache no longer finds.
void ForgetNamesCachedSinceStart()
{
    if (!gCachedAtStartRecorded) return;
    Set<String> cached;
    gpObjCache->CollectNames(cached);
    for (const String& name : cached) {
        if (gCachedAtStart.count(Lower(std::string(name.c_str(), name.size())))) continue;
        const HandleObjectInfo* record = gpObjCache->Find(name).mpHandleObjectInfo;
        if (record && !record->mpObject && record->mHandleCount <= 1 &&
            !record->HasFlags(HandleObjectInfo::eNotPurgeable)) {
            if (gShow) std::fprintf(gOut, "(forgotten by the cache: %s)\n", Quoted(name.c_str()).c_str());
            gpObjCache->Purge(name);
        }
    }
}

// A set takes a lock on each of its parents, so a file of the game an input made the
// parent of a set the unload leaves (a runtime set, one the engine keeps) would stay
// loaded through it with what the input changed in it (a new game keeps both), and the
// new game would make its agents from that. Each such set lets go of the game's files
// it did not have as parents at the start; the new game reads them afresh.
void TakeBackParentsOfKeptSets()
{
    if (!gCachedAtStartRecorded) return;
    const MetaClassDescription* setClass = GetMetaClassDescription<PropertySet>();
    std::vector<std::pair<Handle<PropertySet>, Handle<PropertySet>>> added;
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    for (Ptr<HandleObjectInfo> record = gpObjCache->IterateFirst(); record.Get() != end;
         record = gpObjCache->IterateNext()) {
        if (record->mpClassDescription != setClass || !record->mpObject) continue;
        const std::string name(record->mObjectName.c_str(), record->mObjectName.size());
        if (IsGameFileName(name) && !gKeptByEngine.count(name)) continue;  // the unload reads it afresh
        Set<Handle<PropertySet>> parents;
        static_cast<PropertySet*>(record->mpObject)->GetParents(parents, false);
        // A set made since the start had none (looked up, not added: an entry for every
        // set an input made would stay, and grow the map input after input).
        const auto before = gParentsAtStart.find(name);
        for (const Handle<PropertySet>& parent : parents) {
            const std::string parentName = parent.GetObjectName().c_str();
            if (IsGameFileName(parentName) &&
                (before == gParentsAtStart.end() || !before->second.count(parentName)))
                added.emplace_back(Handle<PropertySet>(record.Get()), parent);
        }
    }
    for (const auto& [child, parent] : added) {
        if (gShow)
            std::fprintf(gOut, "(parent taken back: %s from %s)\n", Quoted(parent.GetObjectName().c_str()).c_str(),
                         Quoted(child.GetObjectName().c_str()).c_str());
        if (PropertySet* set = PropertySet::Resolve(child)) set->RemoveParent(parent, 1);
    }
}

// Back to the start: the game's files as made, no scene open, nothing playing or
// waiting, the object cache empty of what scripts changed, and a new game.
void Reset()
{
    // The files' restore just before wrote behind the platform layer's back.
    CountFileChange();
    ForgetWaits();
    ScriptManager::UnlinkAllThreads();
    Seams::DialogManagerClearAll();
    // What a real restart ends and the new game would otherwise find: the input's
    // mappers still active (a scene reset deactivates them, a plain close does not),
    // and a movie whose end waits for a drawn frame (at time scale 0 none comes), with
    // the chore it plays held to that end.
    Seams::InputMapperDeactivateAll();
    if (GameWindow_GameMode* mode = GameEngine::Get()->GetGameWindow().GetGameMode())
        mode->SetSubMode(GameWindow_GameMode::eSubMode_Play);
    while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
    PlaybackController::StopAll();
    CheckEndedPlaysHoldNoChore();
    PlaybackController::CollectUnreferenced();
    GameEngine::SetTimeScale(1.0f);
    // Drawing on again and due: a movie ends only in a drawn frame, and its wait
    // with it (RenderDelay may have put drawing off for billions of frames).
    gbRenderEnabled = true;
    gCameraChangedLevel = 0;
    if (!Seams::RendererIsWindowed()) Seams::ToggleFullScreen();
    // The window as made: one an input sized would be drawn for every input after.
    if (!(GetDeviceSettings().windowSize == kWindowSize)) Seams::SetWindowSize(kWindowSize);
    // The cursor as made, as a restart makes it: a set an input made the cursor's is
    // locked by it, so the unload below would leave it loaded with what the input
    // changed in it (a new game keeps the cursor), and the new game would make its
    // agents from that (a figure whose "Shadow Properties" the input emptied, without
    // its shadow).
    ReleaseCursorResources();
    // A quit still queued is taken, and forgotten with the one taken.
    GameEngine::PumpMessages();
    GameEngine::Get()->mMessageLoop.mbQuitAccepted = false;
    gQuitAccepted = false;
    const GameWindow* window = GameWindow::Get();
    if (!window || !window->HasWindow()) Fail("the game's window is gone after the input");
    TakeBackRuntimeSets();
    TakeBackParentsOfKeptSets();
    // The language database let go of as at the start, so that the new game's choice of
    // it is a change again, which keeps it in the cache: set once more it would stay
    // as the unload below leaves it, purgeable, for every input after the first.
    // Asked as an inquiry: the release asks the disk where each resource still loaded
    // lies, a look at every folder for each (a sixth of an input), and nothing but the
    // files' restore before the way back changed them (counted above as a change). It
    // puts the current folder back itself.
    {
        const FileSys_Directory::Inquiry inquiry;
        ReleaseCurrentLanguageDatabase();
    }
    // A file of the game an input made non-purgeable (a scene it changed, say) is
    // unloaded too: the new game reads it afresh. What has no file (the runtime
    // property sets, whose only copy is in memory) and what the engine kept from
    // its start stay as they are: the new game clears the runtime sets.
    for (const std::string& name : gFileNames)
        if (HandleObjectInfo* record = gpObjCache->Find(String(name.c_str())).mpHandleObjectInfo;
            record && !gKeptByEngine.count(name))
        {
            if (gShow && record->HasFlags(HandleObjectInfo::eNotPurgeable))
                std::fprintf(gOut, "(purgeable again: %s)\n", Quoted(name.c_str()).c_str());
            record->ClearFlags(HandleObjectInfo::eNotPurgeable);
        }
    // The game logic as a start makes it (an input may have made an agent's set the
    // game logic, or changed the default's parent), and no loaded save's entries left
    // to place: a new process has neither.
    Seams::ReleaseGameLogicProperties();
    Seams::ForgetLoadedSaveGame();
    gpObjCache->UnloadAll();
    Seams::InitGameLogicProperties();
    ScriptManager::SetPendingScript(String("fuzz.lua"), true);
    // The new game's frames until its scene is open are not drawn: nothing looks at
    // them, and the frame after is. What a camera change leaves undrawn counts down
    // as in a drawn frame.
    gbRenderEnabled = false;
    for (int i = 0; i < 20 && !Scene::FindOpenScene(String("fuzz.scene")); ++i) {
        Frame();
        if (gCameraChangedLevel > 0) --gCameraChangedLevel;
    }
    gbRenderEnabled = true;
    if (!Scene::FindOpenScene(String("fuzz.scene"))) Fail("a new game did not open the game's scene");
    ForgetNamesCachedSinceStart();
    PrepareState();
    Frame();
}

// ---- what the game as made ties to a name ----

std::map<std::string, std::vector<Tie>> gTies;
std::map<std::string, std::vector<HeldKey>> gHeldKeys;

const std::vector<Tie>& TiesOf(const std::string& name)
{
    static const std::vector<Tie> none;
    const auto found = gTies.find(name);
    return found == gTies.end() ? none : found->second;
}

const std::vector<HeldKey>& KeysOf(const std::string& name)
{
    static const std::vector<HeldKey> none;
    const auto found = gHeldKeys.find(name);
    return found == gHeldKeys.end() ? none : found->second;
}

// Read once from the game at its start: each agent of the open scenes with the agent it
// hangs under and the property sets it was made from, both ways, and the keys those
// sets hold.
void RecordTies()
{
    gTies.clear();
    gHeldKeys.clear();
    const auto tie = [](const std::string& one, Pool onePool, const std::string& other, Pool otherPool) {
        if (one.empty() || other.empty() || one == other) return;
        gTies[one].push_back({other, otherPool, {}, {}});
        gTies[other].push_back({one, onePool, {}, {}});
    };
    for (const auto& [agent, owner] : AgentTree())
        if (owner != "?") tie(agent.second, Pool::Agent, owner, Pool::Agent);
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        for (Scene::AgentInfo* info = scene->mAgentList.mpHead; info; info = LinkedList<Scene::AgentInfo>::Next(info)) {
            if (!info->mpAgent) continue;
            const std::string agent = info->mpAgent->GetName().c_str();
            Set<Handle<PropertySet>> parents;
            info->mAgentSceneProps.GetParents(parents, false);
            for (const Handle<PropertySet>& parent : parents) {
                const std::string set = parent.GetObjectName().c_str();
                tie(agent, Pool::Agent, set, Pool::Property);
                PropertySet* held = PropertySet::Resolve(parent);
                if (!held || gHeldKeys.count(set)) continue;
                Set<String> keys;
                held->GetKeyNames(keys, false);
                for (const String& key : keys) {
                    String text;
                    if (!held->KeyValueToString(key, text, false)) continue;
                    char* end = nullptr;
                    const double number = std::strtod(text.c_str(), &end);
                    const Value value = !text.empty() && end && !*end ? Num(number) : Text(text.c_str());
                    gHeldKeys[set].push_back({key.c_str(), value});
                }
            }
        }
    for (const auto& [name, ties] : gTies)
        for (const Tie& t : ties)
            if (t.pool == Pool::Property && gHeldKeys.count(t.name) && !gHeldKeys.count(name))
                gHeldKeys[name] = gHeldKeys[t.name];
    // An agent tied to another by a key of the other's set that names its own set.
    for (auto& [name, ties] : gTies) {
        std::set<std::string> sets;
        for (const Tie& t : ties)
            if (t.pool == Pool::Property) sets.insert(t.name);
        for (Tie& t : ties)
            if (t.pool == Pool::Agent)
                for (const HeldKey& k : KeysOf(t.name))
                    if (k.value.kind == Value::Text && sets.count(k.value.text)) {
                        t.key = k.key;
                        t.value = k.value;
                    }
    }
    if (gShow) {
        for (const auto& [name, ties] : gTies)
            for (const Tie& t : ties)
                std::fprintf(gOut, "(tied: %s and %s%s%s)\n", name.c_str(), t.name.c_str(),
                             t.key.empty() ? "" : " by its key ", t.key.c_str());
        for (const auto& [name, keys] : gHeldKeys)
            for (const HeldKey& k : keys)
                std::fprintf(gOut, "(%s holds \"%s\" = %s)\n", name.c_str(), k.key.c_str(),
                             ValueText(k.value, std::string()).c_str());
    }
}

}  // namespace script_calls
