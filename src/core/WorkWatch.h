#pragma once
// The wall-clock watch over a headless run's work. The engine's thread splits its work into
// pieces (the start-up, each frame, the shutdown: Begin) and says what a piece is doing
// (Doing); a thread of the watch's own sees a piece that has not ended after the limit. Then:
//
// 1. The game's Lua code still running in that piece is to be stopped (StopDue, read by the
//    interpreter's step point, which the overrun raises, at the game's next call or return,
//    or within a thousand-odd instructions), and so is
//    every script the piece runs after it: a stop the game's own pcall caught comes again.
// 2. When the piece ends all the same, the engine takes the note (TakeOverrun) and ends the
//    run with its report.
// 3. Where nothing can be stopped (the game's own debug hook function, which Lua runs with
//    its hooks off, C++ that never returns), the watch ends the process a grace later,
//    said on standard error, the standard streams flushed, exit code 1, without shutdown.
//
// The engine's thread only stores atomics for the watch; the watch touches nothing else of
// the engine's (no console, no String, no Lua state), and ends the process through the C
// library alone.
#include "core/String.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace WorkWatch {

// Starts the watch: a piece of work may run `limitSeconds` (above 0) of wall-clock time,
// and the process ends `graceSeconds` after that when the piece still runs. `setting` names
// the limit in the reports (static text); `shown`: the process's end is said on standard
// error. A watch already running is stopped first.
void Start(double limitSeconds, double graceSeconds, const char* setting, bool shown);
// Ends the watch and waits for its thread (nothing when none runs).
void Stop();

// A new piece of work begins now, ending the one before: `what` names it in the reports
// ("the frame", "the shutdown": static text), with `number` after it unless it is below 0. It
// may run the watch's limit, or `leastSeconds` where that is longer.
void Begin(const char* what, int number = -1, double leastSeconds = 0.0);

namespace Detail {
// The piece of work now running: its start on the watch's clock, in nanoseconds (0: none yet).
inline std::atomic<int64_t> gPiece{0};
// The last piece that overran the limit (-1: none).
inline std::atomic<int64_t> gOverran{-1};
// What the piece now does (static text; null: the piece's own work).
inline std::atomic<const char*> gDoing{nullptr};
}  // namespace Detail

// What the work now does, for the report of a piece that cannot be stopped (static text, or
// null for the piece's own work); answers what it did before, for the caller to put back.
// Only the engine's thread writes it: a load and a store, no exchange.
inline const char* Doing() { return Detail::gDoing.load(std::memory_order_relaxed); }
inline const char* Doing(const char* what) {
    const char* was = Doing();
    Detail::gDoing.store(what, std::memory_order_relaxed);
    return was;
}

// `notice` is called on the watch's own thread as a piece overruns, given `context` (null: no
// notice): it may only raise a flag for the engine's thread (the script layer's: the step point
// of its Lua state, the context).
void SetOverrunNotice(void (*notice)(void*), void* context);
// Drops the notice given `context`, if it is the one set: once this returns, the watch's thread
// no longer calls it (the context may go).
void DropOverrunNotice(void* context);

// Whether the game's code running now is to be stopped: the piece now running overran.
inline bool StopDue() {
    return Detail::gOverran.load(std::memory_order_relaxed) == Detail::gPiece.load(std::memory_order_relaxed);
}
// The error a stopped script raises, after its place: "the frame 57 has run for more than
// 60 s of wall-clock time (the time limit VQ_HEADLESS_FRAME_LIMIT); the script is stopped here".
// A stop again after one the game's code caught (its pcall) names that one's place
// (`caughtAt`): "...; the stop at _boot.lua:2 was caught by the game's code, and the script is
// stopped here".
constexpr size_t kStopTextSize = 640;
void StopText(char (&out)[kStopTextSize], const char* caughtAt = nullptr);
// Notes the place ("_boot.lua:4:") where the game's code is stopped, in the script layer's
// protected call `call` (its number among the run's, 0 for none), the piece's first kept. A stop
// raised in the call the last one was, at another place, follows one the game's code caught
// (its pcall): the answer is that one's place ("_boot.lua:2"), else null.
const char* NoteStopped(const char* place, unsigned long long call = 0);

// The report of a piece that overran since the last call, without the run's end ("The frame
// 57 ran for more than 60 s of wall-clock time (...); the game's script was stopped at
// _boot.lua:4"); empty when none did.
String TakeOverrun();

}  // namespace WorkWatch
