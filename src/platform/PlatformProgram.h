#pragma once
// Other programs the engine starts and waits for (the desktop's file chooser).
// A program is always started from its full path with an argument vector, never
// through a shell, so no text in the arguments is ever read as a command.
#include <string>
#include <vector>

// The full path of the executable file `name` in the first folder of PATH that
// holds one; empty when none does. Only absolute PATH entries are searched: an
// empty or relative entry would make the working folder decide what runs.
std::string FindProgramOnPath(const std::string& name);

// Starts `path` with `arguments` (the first is the program's own name), its
// standard input empty and its standard output collected into `output`, and
// waits for it to end. `exitCode` receives its exit status, or -1 when a signal
// ended it. False (with `problem` set) when it could not be started.
bool RunProgram(const std::string& path, const std::vector<std::string>& arguments, std::string& output,
                int& exitCode, std::string& problem);
