#include "core/WorkWatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace WorkWatch {

namespace {

using Detail::gDoing;
using Detail::gOverran;
using Detail::gPiece;

constexpr auto kRelaxed = std::memory_order_relaxed;

// What names the piece now running (static text, and its number or -1).
std::atomic<const char*> gPieceName{nullptr};
std::atomic<int> gPieceNumber{-1};
// The least the piece now running may take, in seconds, past the watch's limit (Begin).
std::atomic<double> gPieceLeast{0.0};
// The same, and what it did, as the watch found them when the piece overran: stored before
// gOverran, so whoever reads gOverran with acquire sees them.
std::atomic<const char*> gOverranName{nullptr};
std::atomic<int> gOverranNumber{-1};
std::atomic<const char*> gOverranDoing{nullptr};
std::atomic<double> gOverranLimit{0.0};

// The overrun's notice and its context, set and called under the mutex: a context dropped is
// never used after.
std::mutex gNoticeMutex;
void (*gNotice)(void*) = nullptr;
void* gNoticeContext = nullptr;

// Set by Start before the watch's thread begins.
double gLimitSeconds = 0.0;
double gGraceSeconds = 0.0;
const char* gSetting = "";
bool gShown = true;

// The engine thread's own: the last overrun it reported, and where the game's code was first
// stopped in the piece gStoppedIn.
int64_t gReported = -1;
int64_t gStoppedIn = -1;
char gStoppedAt[256] = "";
// The call the last stop was raised in, and its place; the place of one caught, as answered.
unsigned long long gLastStopCall = 0;
char gLastStopAt[256] = "";
char gCaughtAt[256] = "";

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t Nanoseconds(double seconds) { return int64_t(seconds * 1e9); }

// "the frame 57" (or "The frame 57"), into `out`.
void PieceText(char* out, size_t size, const char* name, int number, bool capital) {
    if (!name) name = "the engine's work";
    if (number >= 0)
        std::snprintf(out, size, "%s %d", name, number);
    else
        std::snprintf(out, size, "%s", name);
    if (capital && out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 'a' + 'A');
}

String OverranPiece(bool capital) {
    char piece[128];
    PieceText(piece, sizeof piece, gOverranName.load(kRelaxed), gOverranNumber.load(kRelaxed), capital);
    return String(piece);
}

// "more than 60 s of wall-clock time (the time limit VQ_HEADLESS_FRAME_LIMIT)"
String LimitText() {
    char text[160];
    std::snprintf(text, sizeof text, "more than %g s of wall-clock time (the time limit %s)", gOverranLimit.load(kRelaxed),
                  gSetting);
    return String(text);
}

// Nothing in the piece could be stopped: said, the standard streams flushed, the process
// ended at once. C library calls only: the engine's thread may hold anything of its own.
[[noreturn]] void EndProcess() {
    if (gShown) {
        char piece[128];
        PieceText(piece, sizeof piece, gOverranName.load(kRelaxed), gOverranNumber.load(kRelaxed), true);
        // What the piece does as it ends, else what it did as it overran.
        const char* doing = gDoing.load(kRelaxed);
        if (!doing) doing = gOverranDoing.load(kRelaxed);
        std::fprintf(stderr,
                     "ScriptError: %s has run for more than %g s of wall-clock time (the time limit %s) in %s, "
                     "which cannot be stopped: the process ends %g s after the limit, without its shutdown (the "
                     "preferences are not written back): the headless run ends with exit code 1\n",
                     piece, gOverranLimit.load(kRelaxed), gSetting, doing ? doing : "the engine's own work",
                     gGraceSeconds);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

struct Watch {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};
Watch* gWatch = nullptr;

// The watch's thread: sleeps until the piece now running would reach its limit, or its
// grace once it overran, and looks again (a new piece moves the time on).
void Run(Watch* watch) {
    const int64_t grace = Nanoseconds(gGraceSeconds);
    std::unique_lock<std::mutex> lock(watch->mutex);
    while (!watch->stop) {
        int64_t wait = Nanoseconds(gLimitSeconds);
        if (const int64_t piece = gPiece.load(std::memory_order_acquire); piece != 0) {
            const double seconds = std::max(gLimitSeconds, gPieceLeast.load(kRelaxed));
            const int64_t limit = Nanoseconds(seconds);
            const int64_t ran = Now() - piece;
            if (ran >= limit && gOverran.load(kRelaxed) != piece) {
                gOverranLimit.store(seconds, kRelaxed);
                gOverranName.store(gPieceName.load(kRelaxed), kRelaxed);
                gOverranNumber.store(gPieceNumber.load(kRelaxed), kRelaxed);
                gOverranDoing.store(gDoing.load(kRelaxed), kRelaxed);
                gOverran.store(piece, std::memory_order_release);
                std::lock_guard<std::mutex> noticeLock(gNoticeMutex);
                if (gNotice) gNotice(gNoticeContext);
            }
            if (gOverran.load(kRelaxed) != piece) {
                // A piece that begins meanwhile is not seen without a look: no later than the
                // limit, which is at most its own.
                wait = std::min(limit - ran, Nanoseconds(gLimitSeconds));
            } else {
                if (ran >= limit + grace) EndProcess();
                // A piece that begins meanwhile is not seen without a look: no later than the limit.
                wait = std::min(limit + grace - ran, Nanoseconds(gLimitSeconds));
            }
        }
        // At least a millisecond: the clock's reading and the piece's may be a hair apart.
        watch->wake.wait_for(lock, std::chrono::nanoseconds(std::max<int64_t>(wait, 1000000)));
    }
}

}  // namespace

void Start(double limitSeconds, double graceSeconds, const char* setting, bool shown) {
    Stop();
    gLimitSeconds = limitSeconds;
    gGraceSeconds = graceSeconds;
    gSetting = setting ? setting : "";
    gShown = shown;
    gReported = gStoppedIn = -1;
    gLastStopCall = 0;
    auto* watch = new Watch;
    try {
        watch->thread = std::thread(Run, watch);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s: the watch could not start (%s); the work is not watched\n", gSetting, error.what());
        delete watch;
        return;
    }
    gWatch = watch;
}

void Stop() {
    Watch* watch = gWatch;
    if (!watch) return;
    {
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->stop = true;
    }
    watch->wake.notify_all();
    watch->thread.join();
    delete watch;
    gWatch = nullptr;
    // No later work, watched or not, is stopped for this run's overrun.
    gOverran.store(-1, kRelaxed);
}

void Begin(const char* what, int number, double leastSeconds) {
    gPieceName.store(what, kRelaxed);
    gPieceNumber.store(number, kRelaxed);
    gPieceLeast.store(leastSeconds, kRelaxed);
    gDoing.store(nullptr, kRelaxed);
    // Strictly later than the piece before: a piece is known by its start.
    int64_t now = Now();
    if (const int64_t last = gPiece.load(kRelaxed); now <= last) now = last + 1;
    gPiece.store(now, std::memory_order_release);
}

void SetOverrunNotice(void (*notice)(void*), void* context) {
    std::lock_guard<std::mutex> lock(gNoticeMutex);
    gNotice = notice;
    gNoticeContext = notice ? context : nullptr;
}

void DropOverrunNotice(void* context) {
    std::lock_guard<std::mutex> lock(gNoticeMutex);
    if (gNoticeContext != context) return;
    gNotice = nullptr;
    gNoticeContext = nullptr;
}

void StopText(char (&out)[kStopTextSize], const char* caughtAt) {
    char piece[128];
    PieceText(piece, sizeof piece, gOverranName.load(kRelaxed), gOverranNumber.load(kRelaxed), false);
    if (caughtAt)
        std::snprintf(out, sizeof out,
                      "%s has run for %s; the stop at %s was caught by the game's code, and the script is stopped "
                      "here",
                      piece, LimitText().c_str(), caughtAt);
    else
        std::snprintf(out, sizeof out, "%s has run for %s; the script is stopped here", piece, LimitText().c_str());
}

const char* NoteStopped(const char* place, unsigned long long call) {
    if (!place) return nullptr;
    // "_boot.lua:4: " as Lua writes a place: without its separator.
    char trimmed[sizeof gStoppedAt];
    size_t n = std::min(std::strlen(place), sizeof trimmed - 1);
    while (n > 0 && (place[n - 1] == ' ' || place[n - 1] == ':')) --n;
    std::memcpy(trimmed, place, n);
    trimmed[n] = '\0';
    if (const int64_t piece = gPiece.load(kRelaxed); gStoppedIn != piece) {
        gStoppedIn = piece;
        std::memcpy(gStoppedAt, trimmed, n + 1);
    }
    // Raised again in the call the last stop was raised in: that one was caught.
    const bool caught = call != 0 && call == gLastStopCall && std::strcmp(trimmed, gLastStopAt) != 0;
    if (caught) std::memcpy(gCaughtAt, gLastStopAt, sizeof gCaughtAt);
    gLastStopCall = call;
    std::memcpy(gLastStopAt, trimmed, n + 1);
    return caught ? gCaughtAt : nullptr;
}

String TakeOverrun() {
    const int64_t overran = gOverran.load(std::memory_order_acquire);
    if (overran == -1 || overran == gReported) return String();
    gReported = overran;
    String text = OverranPiece(true).append(" ran for ").append(LimitText());
    if (gStoppedIn == overran && gStoppedAt[0]) {
        text.append("; the game's script was stopped at ").append(gStoppedAt);
    } else {
        const char* doing = gOverranDoing.load(kRelaxed);
        text.append(", in ").append(doing ? doing : "the engine's own work");
    }
    return text;
}

}  // namespace WorkWatch
