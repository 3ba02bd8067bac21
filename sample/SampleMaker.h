#pragma once
// What the sample's maker programs share: their failure message, the write of
// one object into the game data home, and the game data folder mounted as the
// engine's game data home (with an object cache) while they make.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/DebugOutput.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"

namespace SampleMaker {

// The program's name, which its messages start with; each main sets it.
inline const char* gProgram = "sample maker";

inline void Fail(const std::string& what) {
    std::fputs(gProgram, stderr);
    std::fputs(": ", stderr);
    WriteEscaped(stderr, what.c_str());
    std::fputc('\n', stderr);
}

// `object` written as `name` into the game data home, which is `folder`;
// false (reported) when it could not be.
template <class T>
bool Write(T& object, const std::filesystem::path& folder, const std::string& name) {
    MetaStream out;
    if (!out.Open(FileSysBase::Get()->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + String(name.c_str()),
                  MetaStream::eMode_Write)) {
        Fail((folder / name).string() + ": cannot be opened for writing");
        return false;
    }
    PerformSerialize(&object, GetMetaClassDescription<T>(), out);
    if (!out.Close() || out.HasFailed()) {
        Fail((folder / name).string() + ": not written");
        return false;
    }
    return true;
}

// Runs `make` with `folder` mounted as the game data home and a cache of its
// own, both let go afterwards; what `make` answers.
inline bool InGameData(const std::filesystem::path& folder, const std::function<bool(ObjCache&)>& make) {
    ObjCache cache;
    FileSysBase files;
    DirectoryWin32 data(String((std::filesystem::absolute(folder).string() + "/").c_str()), true);
    files.AddRoot(&data, true);
    files.SetSpecialDirectory(FileSysBase::kGameDataHome, &data);
    files.SelectSpecialDirectory(FileSysBase::kGameDataHome);
    const bool made = make(cache);
    cache.Shutdown();
    files.RemoveRoot(&data);
    return made;
}

}  // namespace SampleMaker
