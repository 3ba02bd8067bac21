/*
 * Decides what opening a name means and starts at most one child process for it. ShellOpen checks
 * the verb, then sorts the name into an address, an existing path or a program to look up.
 * Addresses, folders and files that cannot be executed pass through HandToOpener to xdg-open,
 * while executables start directly. Both routes end in Start of the object ShellOpener::Get
 * returns, so a starter installed with Set receives them all.
 */
#include "platform/ShellOpener.h"

#include "platform/PlatformProgram.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

class SystemShellOpener final : public ShellOpener {
public:
    bool Start(const std::string& path, const std::vector<std::string>& arguments, std::string& problem) override {
        // The pointers borrow the strings in `arguments`, which outlive the spawn call; the array
        // must end in a null pointer.
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input reads as end of file at once, so the child cannot take input meant for
        // the game's terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own session: the game's terminal signals do not reach what it opened.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        // posix_spawn returns the error number itself, which is why strerror gets `spawned` and
        // not errno.
        const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            problem = "cannot start " + path + ": " + std::strerror(spawned);
            return false;
        }
        // The game does not wait; the reaper does, so the ended child leaves nothing behind.
        std::thread([pid] {
            // `pid` is captured by value because Start has usually returned by now. A signal can
            // interrupt the wait, so EINTR tries again; any other error ends the thread.
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    }
};

ShellOpener* gOpener = nullptr;

bool IsAddress(const std::string& file) {
    // Tested apart because a mail address has no "//" for the search below to find.
    if (file.compare(0, 7, "mailto:") == 0) return true;
    const size_t colon = file.find("://");
    // Two letters at least, so a drive letter ("c://") is no scheme.
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = file[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

bool IsOpenVerb(const std::string& verb) {
    if (verb.empty()) return true;
    if (verb.size() != 4) return false;
    static const char kOpen[] = "open";
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'O' (0x4F) becomes 'o'
    // (0x6F).
    for (size_t i = 0; i < 4; ++i)
        if ((verb[i] | 0x20) != kOpen[i]) return false;
    return true;
}

// Follows symbolic links too. On failure the result is empty and errno still holds realpath's
// reason, which ShellOpen reports.
std::string AbsolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool HandToOpener(const std::string& target, std::string& problem) {
    const std::string opener = FindProgramOnPath("xdg-open");
    if (opener.empty()) {
        problem = "no desktop opener (xdg-open) on PATH to open " + target;
        return false;
    }
    return ShellOpener::Get().Start(opener, {"xdg-open", target}, problem);
}

}  // namespace

ShellOpener& ShellOpener::Get() {
    static SystemShellOpener system;
    return gOpener ? *gOpener : system;
}

void ShellOpener::Set(ShellOpener* opener) { gOpener = opener; }

bool ShellOpen(const std::string& file, const std::vector<std::string>& parameters, const std::string& verb,
               std::string& problem) {
    problem.clear();
    if (!IsOpenVerb(verb)) {
        problem = "the verb \"" + verb + "\" is not supported";
        return false;
    }
    if (file.empty()) {
        problem = "no file to open";
        return false;
    }
    if (IsAddress(file)) return HandToOpener(file, problem);

    std::string path = file;
    for (char& c : path)
        if (c == '\\') c = '/';
    std::string program;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        const std::string absolute = AbsolutePath(path);
        if (absolute.empty()) {
            problem = "cannot resolve " + path + ": " + std::strerror(errno);
            return false;
        }
        // Folders usually carry execute permission as well, so access alone would take them for
        // programs.
        if (!S_ISREG(info.st_mode) || access(absolute.c_str(), X_OK) != 0) return HandToOpener(absolute, problem);
        program = absolute;
    } else {
        program = FindProgramOnPath(path);  // only a bare name can be found there
        if (program.empty()) {
            problem = "cannot find " + path;
            return false;
        }
    }
    // The program's own name is what follows the last '/': "/usr/bin/foo" gives "foo". With no
    // '/', npos + 1 wraps to 0 and the whole string is kept.
    std::vector<std::string> arguments{program.substr(program.rfind('/') + 1)};
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    return ShellOpener::Get().Start(program, arguments, problem);
}
