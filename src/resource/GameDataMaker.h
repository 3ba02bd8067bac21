#pragma once
// What a program that makes game data needs around the engine's writers: its failure
// message, the write of one object into the game data home, and a folder mounted as
// the game data home (with an object cache of its own) while it makes.
#include <filesystem>
#include <functional>
#include <string>

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"

namespace GameDataMaker {

// The program's name, which its messages start with; each main sets it.
inline const char* gProgram = "maker";

// "<program>: <what>" on standard error, control bytes escaped.
void Fail(const std::string& what);

// The path `object` is written to as `name`: true when Write may go on. Write must be
// called inside InGameData(folder, ...), with that folder, and `name` must stay in it
// (a relative path without "..", control bytes or a trailing "/"); any other call
// is refused (reported, false) and writes nothing.
bool WriteTarget(const std::filesystem::path& folder, const std::string& name, String& target);

// `object` written as `name` into the game data home, which is `folder`; only inside
// InGameData(folder, ...) (see WriteTarget). The file is replaced whole or not at all;
// false when it could not be written, which the write says on "GameData" (the file and
// why), shown by InGameData.
template <class T>
bool Write(T& object, const std::filesystem::path& folder, const std::string& name) {
    String target;
    if (!WriteTarget(folder, name, target)) return false;
    MetaStream out;
    if (!out.Open(target, MetaStream::eMode_Write)) return false;
    PerformSerialize(&object, GetMetaClassDescription<T>(), out);
    const bool failed = out.HasFailed();
    return out.Close() && !failed;
}

// Runs `make` with `folder` mounted as the game data home and a cache of its
// own, both let go afterwards; what `make` answers. The engine writes only into
// folders that exist when the data is mounted. Write is taken only inside `make`. One
// call at a time: a call inside `make` is refused (reported, false).
bool InGameData(const std::filesystem::path& folder, const std::function<bool(ObjCache&)>& make);

// The exit code a maker's main returns: 0 when it `made` everything and nothing was
// reported on "ScriptError" in this process nor on "GameData" inside InGameData (a file
// not written, an image that did not import, a chore of a dialog that was not made ...),
// else 1, as a headless run of the engine ends with 1 after a report on "ScriptError". A
// 1 the reports caused is said: "<program>: 2 reports on ScriptError or GameData: ends
// with exit code 1".
int ExitCode(bool made);

} // namespace GameDataMaker
