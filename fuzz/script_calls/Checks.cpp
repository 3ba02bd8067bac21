// What is checked after each input (and, for files a call wrote, after the call):
// files, reports, agents' second lives, counts and the heap.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>

#include <sanitizer/allocator_interface.h>

#include "anim/PlaybackController.h"
#include "core/Console.h"
#include "platform/DebugOutput.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCache.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"
#include "ScriptCalls.h"
// docs/program.md's table of which reports fail the run, with a call for each row.
#include "../../tests/support/ReportSortingTable.h"

extern "C" {
#include <lauxlib.h>
}

namespace script_calls {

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

// A call given a name with a NUL made or wrote no file under the part before the NUL:
// a C string would have cut the name short. A file as the game's own functions left it
// inside the call (`byGame`: a loading call's `Save`) is the game's write.
void CheckNotCutShort(const std::string& function, const std::vector<std::string>& cut,
                      const std::map<fs::path, FileStamp>& before, const std::map<fs::path, FileStamp>& byGame)
{
    for (const auto& [path, stamp] : GameFiles()) {
        const auto was = before.find(path);
        if (was != before.end() && was->second == stamp) continue;
        const auto game = byGame.find(path);
        if (game != byGame.end() && game->second == stamp) continue;
        const std::string file = Lower(path.filename().string());
        for (const std::string& part : cut) {
            const size_t slash = part.find_last_of("\\/");
            if (Lower(slash == std::string::npos ? part : part.substr(slash + 1)) == file)
                Fail(function + ", given a name with a NUL, wrote a file under the part before it: " + path.string() +
                     " (\"" + Quoted(part) + "\" and what followed the NUL)");
        }
    }
}

// Every agent of the open scenes, by scene and name, with the agent it is attached
// to ("?" for a node no agent has). With `removalsDone`, as the next scene update
// leaves it once it has carried out the removals queued: what hangs under an agent
// on its way out hangs under that agent's parent then, or under nothing.
Tree AgentTree(bool removalsDone)
{
    std::map<const Node*, std::string> owners;
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        for (Scene::AgentInfo* info = scene->mAgentList.mpHead; info; info = LinkedList<Scene::AgentInfo>::Next(info))
            if (info->mpAgent) owners[info->mpAgent->GetNode().Get()] = info->mpAgent->GetName().c_str();
    std::set<const Node*> leaving;
    if (removalsDone)
        for (Agent* agent = Agent::GetFirst(); agent; agent = Agent::GetNext(agent))
            if (agent->mRemovalSlot >= 0 && agent->GetNode()) leaving.insert(agent->GetNode().Get());
    Tree tree;
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        for (Scene::AgentInfo* info = scene->mAgentList.mpHead; info; info = LinkedList<Scene::AgentInfo>::Next(info)) {
            // An agent on its way out is no longer the scene's (the game's state makes
            // one, "fuzz_gone", whenever a script state begins).
            if (!info->mpAgent || info->mpAgent->mRemovalSlot >= 0) continue;
            const Node* node = info->mpAgent->GetNode().Get();
            const Node* parent = node ? node->GetParent() : nullptr;
            while (parent && leaving.count(parent)) parent = parent->GetParent();
            const auto owner = owners.find(parent);
            tree[{scene->GetName().c_str(), info->mpAgent->GetName().c_str()}] =
                !parent ? "" : owner == owners.end() ? "?" : owner->second;
        }
    return tree;
}

// Every agent the game has, but one on its way out, is an agent of its scene: one
// the scene lists, so that AgentFind finds it by its name, a save keeps it and a
// scene's close takes it. An agent that stays alive outside the lists (a figure's
// old shadow kept after a script gave its name to an agent of its own) is seen by
// AgentGetChildren and moves with a walk, and no script can name it.
void CheckAgentsOfScenes(const std::string& after)
{
    for (Agent* agent = Agent::GetFirst(); agent; agent = Agent::GetNext(agent)) {
        if (agent->mRemovalSlot >= 0) continue;
        Scene* scene = agent->GetScene().Get();
        if (scene && scene->FindAgentInfoOf(agent)) continue;
        const Node* node = agent->GetNode().Get();
        const Node* parent = node ? node->GetParent() : nullptr;
        std::string on;
        for (Agent* other = Agent::GetFirst(); other; other = Agent::GetNext(other))
            if (parent && other->GetNode().Get() == parent) on = " attached to \"" + Quoted(other->GetName().c_str()) + "\"";
        Fail("after " + after + ": the agent \"" + Quoted(agent->GetName().c_str()) + "\"" + on +
             " is alive and not on its way out, but " +
             (scene ? "its scene \"" + Quoted(scene->GetName().c_str()) + "\" does not list it" : "it has no scene") +
             "; the scenes hold" + TreeText(AgentTree()));
    }
}

// A scene file is open once at most: a second copy beside the first has each of its
// agents twice under one name, and a script that names the scene finds only one.
void CheckScenesOpenOnce(const std::string& after)
{
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        for (Scene* other = Scene::GetNextOpenScene(scene); other; other = Scene::GetNextOpenScene(other))
            if (other->IsReadFrom(scene->GetFileName()))
                Fail("after " + after + ": the scene \"" + Quoted(scene->GetFileName().c_str()) +
                     "\" is open twice; the scenes hold" + TreeText(AgentTree()));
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
// Lua's panic: an error that reached no protected call, said on ScriptError as the engine's
// last report before Lua ends the process (libFuzzer takes that end as a crash too, but
// without the why). A script's own error is said after where it arose, never first.
constexpr std::string_view kPanicReport = "The script engine met an error where nothing could catch it";

void Record(int, const char* channel, const String& text)
{
    if (channel && std::strcmp(channel, "ScriptError") == 0 &&
        std::string_view(text.c_str(), text.size()).starts_with(kPanicReport))
        Fail("Lua's panic: \"" + Quoted(std::string(text.c_str(), text.size())) + "\"");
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
    // is a player's game lost. The headless platform's message boxes are no reports: one
    // line each, headed "MessageBox".
    std::erase_if(lines, [](const std::string& line) {
        if (line.rfind("MessageBox: ", 0) == 0) return true;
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

// The files: what lies outside the game and the archive unchanged byte for byte,
// then everything as made again. Loose files of the game (property sets, voices,
// saves, preferences) are the game's to write and delete: they are put back, not
// checked, as is anything new inside the game's folder.
bool NamedByInput(const fs::path& path) { return gArchiveNamed && path.extension() == ".vqarch"; }

// A file the game wrote holds no text the input gave whole past its NUL: a stored text
// ends at its first NUL, as every read takes it, so what followed is written for no
// reader (a save holding it was once refused by its own load). Looked for in the
// file's own bytes, not through the engine's reader, which cuts the text either way:
// as given, and with every bit flipped, as most blocks of a written stream hold it.
void CheckNoTextPastItsNul(const fs::path& path, const std::string& bytes)
{
    for (const std::string& text : gTextsWithNul) {
        std::string flipped = text;
        for (char& c : flipped) c = char(~c);
        if (bytes.find(text) != std::string::npos || bytes.find(flipped) != std::string::npos)
            Fail("the file " + path.string() + " the game wrote holds the text \"" + Quoted(text) +
                 "\" whole, past its NUL: a text is stored up to its NUL, as a read takes it");
    }
}

void CheckAndRestoreFiles()
{
    // Most inputs write nothing: no walk of the files then.
    if (!FilesMayHaveChanged()) return;
    std::set<fs::path> seen;
    std::vector<fs::path> extra;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(gFolders.root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->is_symlink()) {
            if (it->path() != gFolders.pack / "link" && it->path() != gFolders.fileLink) extra.push_back(it->path());
            continue;
        }
        if (!it->is_regular_file()) continue;
        const auto found = gPristine.find(it->path());
        if (found == gPristine.end()) {
            if (it->path().string().rfind(gFolders.game.string(), 0) != 0)
                Fail("a file was made outside the game: " + it->path().string());
            extra.push_back(it->path());
            if (gShow) std::fprintf(gOut, "(made %s)\n", Quoted(it->path().string()).c_str());
            if (!gTextsWithNul.empty()) CheckNoTextPastItsNul(it->path(), ReadFile(it->path()));
            continue;
        }
        seen.insert(it->path());
        if (it->last_write_time(ec) == found->second.written && it->file_size(ec) == found->second.bytes.size())
            continue;
        const std::string bytes = ReadFile(it->path());
        if (bytes == found->second.bytes) continue;
        if (gShow) std::fprintf(gOut, "(changed %s)\n", it->path().string().c_str());
        if (!gTextsWithNul.empty()) CheckNoTextPastItsNul(it->path(), bytes);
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
    // A file of the game that is a link is left as it is: not replaced, not deleted.
    for (const fs::path& link : {gFolders.pack / "link", gFolders.fileLink})
        if (!fs::is_symlink(link)) Fail("a link of the game was replaced or deleted: " + link.string());
    RestoreFolderTimes();
    // What the restore changed is its own: forgotten, and a folder it made is watched.
    WatchFolders();
    FilesMayHaveChanged();
}

void WatchReports() { SetConsoleReportWatcher(&Record); }
void ForgetReports() { gReports.clear(); }

void RecordStartCounts() { gStart = Count(); }

void CheckCounts()
{
    const Counts now = Count();
    if (!(now == gStart))
        Fail("after the way back to the start: " + now.Text() + ", at the start " + gStart.Text() + "; the scenes hold" +
             TreeText(AgentTree()));
}

// Names are printable and not empty: a name with a control byte cannot be typed to
// find the agent, nor shown or saved as it is (whether a script or a file gave it).
void CheckAgentNames()
{
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        for (Scene::AgentInfo* info = scene->mAgentList.mpHead; info; info = LinkedList<Scene::AgentInfo>::Next(info)) {
            if (!info->mpAgent) continue;
            const String& name = info->mpAgent->GetName();
            // The bytes themselves, not the engine's rule: a rule taken out must not
            // blind the check that looks for what it keeps out.
            const char* fault = name.empty() ? "is empty" : nullptr;
            for (char c : name)
                if (!fault && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f))
                    fault = c ? "holds a control byte" : "holds a NUL byte";
            if (fault)
                Fail("an agent of the scene \"" + Quoted(scene->GetName().c_str()) + "\" is named \"" +
                     Quoted(std::string(name.c_str(), name.size())) + "\", which " + fault);
        }
}

// A play that ended holds its chore no longer, even while a script still holds its
// controller: the chore can be unloaded, changed or deleted at once (one that
// ControllerStop stopped may play on, and keeps it). Called with every play ended,
// the scenes closed and nothing collected yet.
void CheckEndedPlaysHoldNoChore()
{
    Set<String> cached;
    gpObjCache->CollectNames(cached);
    for (const String& name : cached) {
        const std::string text(name.c_str(), name.size());
        if (text.size() < 6 || Lower(text.substr(text.size() - 6)) != ".chore") continue;
        if (const HandleObjectInfo* record = gpObjCache->Find(name).mpHandleObjectInfo; record && record->mLockCount > 0)
            Fail("the chore \"" + Quoted(text) + "\" is held (" + std::to_string(record->mLockCount) +
                 " locks) with every play ended and every scene closed");
    }
}

// The controller each call's thread waits on, held until the line after the wait,
// with its count of stops as the wait began.
struct Wait {
    Ptr<PlaybackController> controller;
    uint32_t stops = 0;
};
std::map<ScriptObject*, Wait> gWaits;

void WatchWait(ScriptObject* thread)
{
    if (!thread) return;
    gWaits.erase(thread);
    if (thread->mState == ScriptObject::eStateSleeping && thread->mpController)
        gWaits[thread] = {Ptr<PlaybackController>(thread->mpController), thread->mpController->GetStopCount()};
}

// An entry under the address of a thread that has not slept yet is one a thread
// gone before left (a scene's change ends its threads, and the address is reused).
bool gStartingWait = false;
void StartingWait(bool starting) { gStartingWait = starting; }

void ForgetWaits() { gWaits.clear(); }

// Run by a call's thread on the line after its function returned: a wait that its
// play's end ended sees the play ended (a game goes on from such a line to unload,
// change or play again what the play held). A thread woken otherwise (Wake) is
// still the controller's waiter; a play paused on its last time completes without
// stopping; one stopped since the wait began may have been played again (by a
// thread resumed before this one).
int AfterWait(lua_State*)
{
    ScriptObject* thread = ScriptManager::gpCurrentThread;
    const auto found = gWaits.find(thread);
    if (found == gWaits.end()) return 0;
    if (gStartingWait) {
        gWaits.erase(found);
        return 0;
    }
    const Wait wait = found->second;
    gWaits.erase(found);
    const PlaybackController* controller = wait.controller.Get();
    if (!thread || thread->mpController || !controller || controller->GetStopCount() != wait.stops) return 0;
    if (controller->HasFlags(PlaybackController::ePlaying) && controller->IsPlaying() &&
        !controller->HasFlags(PlaybackController::ePaused) && !controller->IsRootPaused())
        Fail("a thread that waited on a play went on while the play was still playing (\"" +
             Quoted(controller->GetObjectName().c_str()) + "\")");
    return 0;
}

size_t gInputs = 0;
size_t gHeapBase = 0;

// The live heap does not grow from input to input.
void CheckHeap()
{
    ++gInputs;
    const size_t heap = __sanitizer_get_current_allocated_bytes();
    if (gInputs == 50) gHeapBase = heap;
    if (gInputs > 50 && gInputs % 100 == 0 && heap > gHeapBase + kHeapGrowthLimit)
        Fail("the heap grew from " + std::to_string(gHeapBase >> 20) + " MB to " + std::to_string(heap >> 20) +
             " MB over " + std::to_string(gInputs) + " inputs");
}

// The calls of the rows that docs/program.md's table sorts as states a sound game
// meets: their run does not fail.
std::vector<const SortedCall*> OrdinaryCalls()
{
    std::vector<const SortedCall*> calls;
    for (const SortedRow& row : kSortedRows)
        for (const SortedCall& call : row.calls)
            if (call.script && !call.failsRun) calls.push_back(&call);
    return calls;
}

const SortedRow& RowOf(const SortedCall* call)
{
    for (const SortedRow& row : kSortedRows)
        for (const SortedCall& own : row.calls)
            if (&own == call) return row;
    return kSortedRows[0];
}

// A state a sound game meets makes no report on ScriptError, on the game as the way back
// left it: one of the table's calls for such a state, chosen by the input (so that an
// input replays alike), runs as a script of the game, then the game is brought back
// again. What an input leaves behind that the way back does not undo (a property set
// changed in memory, a module's set purged, a language) is what it can meet.
void PlayOrdinaryCall(const SortedCall* call)
{
    char* printed = nullptr;
    size_t printedSize = 0;
    FILE* capture = open_memstream(&printed, &printedSize);
    FILE* const original = stderr;
    stderr = capture;
    ForgetReports();
    PrepareState();
    if (lua_State* L = ScriptManager::GetState()) {
        lua_settop(L, 0);
        bool raise = false; // nothing runs on L here to raise in
        if (luaL_loadbuffer(L, call->script, std::strlen(call->script), "=calls.lua") == 0)
            ScriptManager::StartThread(L, 1, raise);
        else
            Fail(std::string("a call of the table of reports does not compile: ") + call->script);
        lua_settop(L, 0);
    }
    KeepWorkingFolder();
    Frames(kOrdinaryCallFrames);
    std::fflush(capture);
    stderr = original;
    if (gShow) std::fprintf(gOut, "(the table's call for \"%s\":\n%s\n)\n%.*s", RowOf(call).situation, call->script,
                            int(printedSize), printed);
    std::fclose(capture);
    std::free(printed);
    for (const Report& report : gReports)
        if (report.channel == "ScriptError")
            Fail(std::string("a state a sound game meets (docs/program.md: ") + RowOf(call).situation +
                 ") made a report on ScriptError after the input: \"" + Quoted(report.text) + "\"; the call:\n" +
                 call->script);
    ForgetReports();
    CheckAndRestoreFiles();
    Reset();
    ForgetReports();
}

// The row an input's line "-- ordinary: <a part of the row's situation, as the
// table writes it>" names (the first ordinary row holding that text): a seed kept
// for a row reaches it whatever the rows around it. Null when the input names none
// (a byte mutated in a seed's line is such an input; it is chosen by its hash).
const SortedRow* NamedRow(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view mark(kOrdinaryLine);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(mark)) continue;
        line.remove_prefix(mark.size());
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;
        for (const SortedRow& row : kSortedRows)
            if (std::string_view(row.situation).find(line) != std::string_view::npos)
                for (const SortedCall& call : row.calls)
                    if (call.script && !call.failsRun) return &row;
        if (gShow) std::fprintf(gOut, "(no ordinary row of the table of reports holds \"%s\")\n",
                                Quoted(std::string(line)).c_str());
    }
    return nullptr;
}

void CheckOrdinaryCall(const uint8_t* data, size_t size)
{
    if (const SortedRow* row = NamedRow(data, size)) {
        for (const SortedCall& call : row->calls)
            if (call.script && !call.failsRun) PlayOrdinaryCall(&call);
        return;
    }
    static const std::vector<const SortedCall*> calls = OrdinaryCalls();
    if (calls.empty()) return;
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    PlayOrdinaryCall(calls[hash % calls.size()]);
}

}  // namespace script_calls
