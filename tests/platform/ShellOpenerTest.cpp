/*
 * Starts a real program through the system's ShellOpener and checks that it runs, that its process
 * is collected, and that a missing program is reported. The start does not wait for the child, so
 * results are polled through WaitFor, with ZombieChildren reading process states from /proc.
 */
#include "platform/PlatformProgram.h"
#include "platform/ShellOpener.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The children of this process that have ended and not been collected.
int ZombieChildren() {
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // Entries of /proc that are not processes have no readable stat file, so getline fails and
        // they are skipped.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold blanks, so read after its ')'.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        // For "12 (a) b) Z 34" the scan starts after the last ')' and reads state Z and parent 34.
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() &&
            state == 'Z')
            ++zombies;
    }
    return zombies;
}

template <class Condition> bool WaitFor(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // 500 waits of 10 ms give about five seconds; this last check covers the final sleep.
    return condition();
}

TEST(ShellOpener, SystemStarterRunsWithoutWaitingAndLeavesNoZombie) {
    const std::string touch = FindProgramOnPath("touch");
    ASSERT_FALSE(touch.empty());
    TempFolder temp;
    const std::filesystem::path marker = temp.Path() / "started";
    std::string problem;
    ASSERT_TRUE(ShellOpener::Get().Start(touch, {"touch", marker.string()}, problem)) << problem;
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(marker); }));
    // The count covers the whole process, so an uncollected child from elsewhere in it would also
    // keep this from reaching zero.
    EXPECT_TRUE(WaitFor([] { return ZombieChildren() == 0; }));

    EXPECT_FALSE(ShellOpener::Get().Start((temp.Path() / "missing").string(), {"missing"}, problem));
    EXPECT_NE(problem.find("missing"), std::string::npos) << problem;
}

}  // namespace
