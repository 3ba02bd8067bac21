/*
 * Looks up an executable through PATH, and runs a program to its end while gathering what it
 * prints. RunProgram gives the child a pipe as standard output, reads until that closes, then
 * collects the exit status; standard error stays the parent's.
 */
#include "platform/PlatformProgram.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string FindProgramOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // For "/bin" the end is 4 and start becomes 5, past the size, which ends the loop.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        std::string candidate = folder;
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

bool RunProgram(const std::string& path, const std::vector<std::string>& arguments, std::string& output,
                int& exitCode, std::string& problem) {
    output.clear();
    exitCode = -1;
    problem.clear();
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the started program; the copy made at
    // descriptor 1 stays open there.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        problem = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the reading, or read would never see the end of the
    // output.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        problem = "cannot start " + path + ": " + std::strerror(spawned);
        return false;
    }

    char buffer[4096];
    // Output is drained before waitpid, since a child that fills the pipe would block while the
    // parent waited for it.
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(fds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            problem = std::string("cannot wait for ") + path + ": " + std::strerror(errno);
            return false;
        }
    }
    // A child that calls exit(3) gives 3; one killed by a signal gives -1, and the call still
    // returns true.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}
