#pragma once
// The outside checkers: second readers of the engine's files, written in Python from
// the byte tables alone, that print what they read as "key value" lines.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// The "key value" lines a shell command prints, by key; empty when it fails.
inline std::map<std::string, std::string> RunKeyValueCommand(const std::string& command) {
    std::map<std::string, std::string> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        const size_t space = s.find(' ');
        if (space != std::string::npos) out[s.substr(0, space)] = s.substr(space + 1);
    }
    if (pclose(pipe) != 0) out.clear();
    return out;
}

// The lines `script` (a path below the source tree the tests' environment names,
// ENGINE_TEST_SOURCE) prints for `arguments`, by key; empty when it fails.
inline std::map<std::string, std::string> RunOutsideChecker(const std::string& script, const std::string& arguments) {
    const char* source = std::getenv("ENGINE_TEST_SOURCE");
    return RunKeyValueCommand("python3 '" + std::string(source ? source : ".") + "/" + script + "' " + arguments);
}
