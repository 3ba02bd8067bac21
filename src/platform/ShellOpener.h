#pragma once
// Opening a file the way the desktop does: a program is started with the given
// parameters, anything else (a document, a folder, a web address) is handed to
// the desktop's opener, xdg-open. Programs start from their full path with an
// argument vector, never through a shell, and are not waited for: a reaper
// collects each one when it ends, so none is left behind as a zombie.
#include <string>
#include <vector>

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // The starter in force: the system's until a test installs another.
    static ShellOpener& Get();
    // Installs a starter (not owned); null restores the system's.
    static void Set(ShellOpener* opener);

    // Starts `path` with `arguments` (the first is the program's own name) and
    // returns at once. False (with `problem` set) when it could not be started.
    virtual bool Start(const std::string& path, const std::vector<std::string>& arguments, std::string& problem) = 0;
};

// Opens `file` with `verb` (empty or "open", in any letter case; other verbs are
// refused). `file` is a path ('\\' read as '/'), relative to the working folder,
// or a bare program name looked for on PATH, or an address "scheme://..." or
// "mailto:...". An executable file starts with `parameters` as its arguments;
// anything else that exists goes, as an absolute path, to xdg-open (the
// parameters are not used then). False, with `problem` set, when nothing
// could be started.
bool ShellOpen(const std::string& file, const std::vector<std::string>& parameters, const std::string& verb,
               std::string& problem);
