#include "platform/FileWatch.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "platform/FileChangeCount.h"

namespace {

// Watches held at most: the system's limit is per user, shared with every program.
constexpr int kWatchBudget = 256;

constexpr uint32_t kTouches =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;

std::mutex gMutex;
int gQueue = -2;  // -2: not opened yet; -1: the system offers none
// Per watch number: the events seen, which only ever rise, so that a token taken
// before an event never matches after it, even once the system hands the number out
// again; and whether the system holds the watch.
struct Seen {
    uint64_t events = 0;
    bool live = false;
};
std::unordered_map<int, Seen> gSeen;
int gWatches = 0;
// Rises when the queue overflowed: every token taken before is stale.
uint64_t gEpoch = 0;
uint64_t gReadAt = ~uint64_t(0);  // FileChangeCount when the queue was last read

// File systems whose every change passes through this machine's kernel.
bool Local(const std::string& path) {
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

void ReadQueue() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(gQueue, buffer, sizeof buffer);
        if (got <= 0) return;  // EAGAIN: nothing more
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW) ++gEpoch;
            if (event->wd >= 0) {
                Seen& seen = gSeen[event->wd];
                ++seen.events;
                // The file is gone (or its file system): the system dropped the watch.
                if ((event->mask & IN_IGNORED) && seen.live) {
                    seen.live = false;
                    --gWatches;
                }
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace

FileWatch::Token FileWatch::Watch(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gQueue == -2) gQueue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (gQueue < 0) return Token{};
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !Local(path)) return Token{};
    // What happened before this watch counts as before it.
    ReadQueue();
    if (gWatches >= kWatchBudget) return Token{};
    const int wd = inotify_add_watch(gQueue, path.c_str(), kTouches);
    if (wd < 0) return Token{};
    Seen& seen = gSeen[wd];
    if (!seen.live) {
        seen.live = true;
        ++gWatches;
    }
    return Token{wd, seen.events, gEpoch};
}

bool FileWatch::Untouched(const Token& token) {
    if (!token.Valid()) return false;
    std::lock_guard<std::mutex> lock(gMutex);
    const uint64_t changes = FileChangeCount();
    if (gReadAt != changes) {
        ReadQueue();
        gReadAt = changes;
    }
    auto seen = gSeen.find(token.wd);
    return token.epoch == gEpoch && seen != gSeen.end() && seen->second.live && seen->second.events == token.events;
}

void FileWatch::Forget(const Token& token) {
    if (!token.Valid()) return;
    std::lock_guard<std::mutex> lock(gMutex);
    auto seen = gSeen.find(token.wd);
    if (seen == gSeen.end() || !seen->second.live) return;
    // The system's IN_IGNORED for it moves its events; the budget is freed now.
    inotify_rm_watch(gQueue, token.wd);
    seen->second.live = false;
    --gWatches;
}
