// libFuzzer's entry points: the game made and started once, then each input played,
// checked and undone.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "app/GameEngine.h"
#include "core/Console.h"
#include "platform/PlatformBackend.h"
#include "platform/PlatformProcess.h"
#include "ScriptCalls.h"

namespace script_calls {

FILE* gOut = nullptr;
fs::path gWorking;
bool gShow = false;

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
constexpr size_t kEarlierInputsShown = 6;
constexpr size_t kEarlierInputsKept = 500;
// A ring whose strings take their room once, at the start (an input played is at most
// kMaxInput bytes): libFuzzer plays an input again, and then scans the whole heap for
// leaks, whenever it allocated more blocks than it freed, and a copy kept of every input
// was such a block.
std::vector<std::string> gEarlierInputs;
size_t gEarlierCount = 0, gEarlierNext = 0;

// The i-th of the inputs kept, the oldest first.
const std::string& EarlierInput(size_t i)
{
    return gEarlierInputs[(gEarlierNext + kEarlierInputsKept - gEarlierCount + i) % kEarlierInputsKept];
}

void KeepEarlierInput(const uint8_t* data, size_t size)
{
    gEarlierInputs[gEarlierNext].assign(reinterpret_cast<const char*>(data), size);
    gEarlierNext = (gEarlierNext + 1) % kEarlierInputsKept;
    gEarlierCount = std::min(gEarlierCount + 1, kEarlierInputsKept);
}

[[noreturn]] void Fail(const std::string& what)
{
    // libFuzzer writes the input where it was told, perhaps relative to its folder.
    std::error_code ec;
    if (!gWorking.empty()) fs::current_path(gWorking, ec);
    RemoveGame();
    const size_t shown = std::min(gEarlierCount, kEarlierInputsShown);
    for (size_t i = gEarlierCount - shown; i < gEarlierCount; ++i)
        std::fprintf(gOut ? gOut : stderr, "---- input %zu before the failing one:\n%s\n", gEarlierCount - i,
                     EarlierInput(i).c_str());
    if (const char* folder = std::getenv("SCRIPT_CALLS_EARLIER")) {
        // A folder a process: workers of one run share the setting.
        const fs::path kept = fs::path(folder) / std::to_string(getpid());
        fs::create_directories(kept, ec);
        for (size_t i = 0; i < gEarlierCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "earlier-%04zu", i);
            std::ofstream(kept / name, std::ios::binary) << EarlierInput(i);
        }
    }
    std::fprintf(gOut ? gOut : stderr, "script_calls check failed: %s\n", what.c_str());
    std::fflush(gOut ? gOut : stderr);
    std::abort();
}

}  // namespace script_calls

using namespace script_calls;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gOut = stderr;
    const char* const walk = std::getenv("SCRIPT_CALLS_WALK");
    const char* const walkProgress = std::getenv("SCRIPT_CALLS_WALK_CHILD");
    if (walk && !walkProgress) std::exit(SuperviseWalk(walk));
    unsetenv("VQ_DEBUG_OUTPUT");
    SetPlatformBackendOverride(PlatformBackend::Headless);
    // One rasteriser thread: on a tiny window llvmpipe's thread a core spend more in
    // waking and waiting than in drawing (a setting of the user's stays).
    setenv("LP_NUM_THREADS", "0", 0);
    // The loading call runs at every load, not as the wall clock falls: an input replays alike.
    setenv("VQ_LOADING_CALL_EVERY_LOAD", "1", 0);
    SetPlatformExitHook([](int code) { Fail("the engine ended the process with code " + std::to_string(code)); });
    gWorking = fs::current_path();
    gShow = std::getenv("SCRIPT_CALLS_SHOW") != nullptr;
    gEarlierInputs.resize(kEarlierInputsKept);
    for (std::string& kept : gEarlierInputs) kept.reserve(kMaxInput);
    MakeGame();
    // Execute must find no program to start.
    setenv("PATH", "", 1);
    StartEngine();
    SetScriptReportsShown(true);
    WatchReports();
    ReadRegistrations();
    ListGameFiles();
    if (const char* dict = std::getenv("SCRIPT_CALLS_WRITE_DICT")) {
        WriteDictionary(dict);
        std::exit(0);
    }
    RecordPristine();
    RecordKeptByEngine();
    Reset();
    Frames(2);
    RecordCachedAtStart();
    RecordStartCounts();
    RecordTies();
    if (walk) {
        const char* from = std::getenv("SCRIPT_CALLS_WALK_FROM");
        const char* singleUntil = std::getenv("SCRIPT_CALLS_WALK_SINGLE_UNTIL");
        std::exit(Walk(walk, from ? std::strtoul(from, nullptr, 10) : 0,
                       singleUntil ? std::strtoul(singleUntil, nullptr, 10) : 0, walkProgress));
    }
    if (const char* input = std::getenv("SCRIPT_CALLS_MUTATE")) {
        ShowMutations(input);
        std::exit(0);
    }
    // libFuzzer's own files are relative to the folder it started in.
    fs::current_path(gWorking);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput) return 0;
    const std::vector<Call> calls = Calls(data, size);
    if (const char* literal = std::getenv("SCRIPT_CALLS_LITERAL")) {
        std::ofstream(literal, std::ios::binary) << LiteralText(calls);
        return 0;
    }

    ForgetReports();
    char* printed = nullptr;
    size_t printedSize = 0;
    FILE* capture = open_memstream(&printed, &printedSize);
    FILE* const original = stderr;
    stderr = capture;
    Play(calls);
    CheckAgentNames();
    // The run can still end: a quit at the end of the sequence is taken within a few frames.
    if (!gQuitAccepted) {
        CallNamed("EngineQuit", {});
        for (int i = 0; i < kQuitFrames && !gQuitAccepted; ++i) Frames(1);
        if (!gQuitAccepted) Fail("EngineQuit at the end of the sequence was not taken within " +
                                 std::to_string(kQuitFrames) + " frames");
    }
    // What the input's callbacks say is the input's; from here on they run no more.
    ForgetCallbacks();
    std::fflush(capture);
    stderr = original;
    const std::string lines(printed, printedSize);
    std::fclose(capture);
    std::free(printed);
    if (gShow) std::fprintf(gOut, "%s", lines.c_str());
    CheckLines(lines);
    ForgetReports();

    CheckAndRestoreFiles();
    Reset();
    CheckCounts();
    ForgetReports();
    CheckOrdinaryCall(data, size);
    CheckHeap();
    // What the input gave is let go of before it ends: libFuzzer plays an input again,
    // and scans the heap for leaks, when it left more blocks than it freed, and these
    // were such blocks until the next input cleared them (a sixth of all inputs).
    gSavesLoaded.clear();
    gTextsWithNul.clear();
    gArchiveNamed = false;
    KeepEarlierInput(data, size);
    fs::current_path(gWorking);
    return 0;
}
