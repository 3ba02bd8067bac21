#include "resource/GameDataMaker.h"

#include <cstdio>

#include "platform/DebugOutput.h"
#include "resource/DirectoryWin32.h"

void GameDataMaker::Fail(const std::string& what) {
    std::fputs(gProgram, stderr);
    std::fputs(": ", stderr);
    WriteEscaped(stderr, what.c_str());
    std::fputc('\n', stderr);
}

bool GameDataMaker::InGameData(const std::filesystem::path& folder, const std::function<bool(ObjCache&)>& make) {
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
