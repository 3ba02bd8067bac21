#pragma once
// Word from the system that a file was touched, so that a file looked at after every
// frame (one that would not load) need not be asked with a stat each time: one read of
// the system's queue a FileChangeCount tells whether any watched file was written, had
// its state, rights or links changed, was renamed or deleted since it was watched.
//
// Only a plain file (not a link) on a local file system is watched: on a network file
// system the system hears nothing of another machine's writes, and a link may be led
// elsewhere without its target being touched. The watches are few (a fixed budget, the
// system's own limit is shared by every program of the user); past that, or where the
// system offers none, Watch fails and the caller asks the disk as before.
#include <cstdint>
#include <string>

class FileWatch {
public:
    struct Token {
        int wd = -1;
        uint64_t events = 0, epoch = 0;
        bool Valid() const { return wd >= 0; }
    };
    // Starts watching the file at the native path `path` (or goes on: one file watched
    // twice is one watch). Taken before the file's state is read, so that nothing
    // done after that read is missed. An invalid token when it cannot be watched.
    static Token Watch(const std::string& path);
    // Whether nothing touched the watched file since Watch gave `token`, as far as
    // the queue read under the current FileChangeCount tells: what another program
    // does is seen once the count moves, as a stat would see it.
    static bool Untouched(const Token& token);
    // Stops the watch the token is of: its file is asked with a stat again. A token
    // of the same file taken by another caller is then stale, never wrongly untouched.
    static void Forget(const Token& token);
};
