// The work watch's account of pieces of work: a piece past the limit is to be stopped, and
// said once with where its game code was stopped or what it was doing; the piece after it
// is not stopped for it.
#include "core/WorkWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Waits, at most a minute (a loaded machine may hold the watch back), until the watch asks for
// the stop of the piece now running.
bool StopComes() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!WorkWatch::StopDue() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return WorkWatch::StopDue();
}

struct WatchFor {
    explicit WatchFor(double limit) { WorkWatch::Start(limit, 60.0, "LIMIT", true); }
    ~WatchFor() { WorkWatch::Stop(); }
};

TEST(WorkWatchTest, APieceOverTheLimitIsStoppedAndSaidOnceAndTheNextIsNot) {
    WatchFor watch(0.2);
    WorkWatch::Begin("the frame", 7);
    WorkWatch::Doing("the script threads");
    ASSERT_TRUE(StopComes());
    char text[WorkWatch::kStopTextSize];
    WorkWatch::StopText(text);
    EXPECT_STREQ(text,
                 "the frame 7 has run for more than 0.2 s of wall-clock time (the time limit LIMIT); the script is "
                 "stopped here");
    WorkWatch::NoteStopped("_boot.lua:4: ");
    WorkWatch::NoteStopped("_boot.lua:9: ");  // a later stop in the same piece
    // The stop stands for the rest of the piece, and not beyond it.
    EXPECT_TRUE(WorkWatch::StopDue());
    WorkWatch::Begin("the frame", 8);
    EXPECT_FALSE(WorkWatch::StopDue());
    EXPECT_STREQ(WorkWatch::TakeOverrun().c_str(),
                 "The frame 7 ran for more than 0.2 s of wall-clock time (the time limit LIMIT); the game's script "
                 "was stopped at _boot.lua:4");
    EXPECT_STREQ(WorkWatch::TakeOverrun().c_str(), "") << "said once";

    // A piece whose game code was not stopped is said with what it was doing when it overran.
    WorkWatch::Doing("the render");
    ASSERT_TRUE(StopComes());
    WorkWatch::Doing("the animations");
    WorkWatch::Begin("the shutdown");
    EXPECT_STREQ(WorkWatch::TakeOverrun().c_str(),
                 "The frame 8 ran for more than 0.2 s of wall-clock time (the time limit LIMIT), in the render");
}

// A piece given a least of its own (the start-up) runs past the limit up to it, said with it;
// the piece after it has the limit again.
TEST(WorkWatchTest, APieceMayRunItsOwnLeastPastTheLimit) {
    WatchFor watch(0.2);
    WorkWatch::Begin("the start-up", -1, 1.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(WorkWatch::StopDue()) << "stopped at the limit, before its least";
    ASSERT_TRUE(StopComes());
    WorkWatch::Begin("the frame", 1);
    EXPECT_STREQ(WorkWatch::TakeOverrun().c_str(),
                 "The start-up ran for more than 1.5 s of wall-clock time (the time limit LIMIT), in the engine's "
                 "own work");
    EXPECT_FALSE(WorkWatch::StopDue());
    ASSERT_TRUE(StopComes());
    EXPECT_STREQ(WorkWatch::TakeOverrun().c_str(),
                 "The frame 1 ran for more than 0.2 s of wall-clock time (the time limit LIMIT), in the engine's own "
                 "work");
}

TEST(WorkWatchTest, NothingIsStoppedOnceTheWatchHasEnded) {
    {
        WatchFor watch(0.2);
        WorkWatch::Begin("the frame", 1);
        ASSERT_TRUE(StopComes());
    }
    EXPECT_FALSE(WorkWatch::StopDue()) << "a run after this one is not stopped for it";
    EXPECT_STREQ(WorkWatch::TakeOverrun().c_str(), "");
}

}  // namespace
