/*
 * Builds a temporary game folder on disk and mounts it as the game data home for as long as the
 * object lives. The file system is handed a raw pointer to a location owned here, so teardown
 * removes the root and destroys the file system before the location.
 */
#include "meta/StreamTestSupport.h"

#include <algorithm>
#include <vector>

#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"

MountedFolder::MountedFolder(std::initializer_list<const char*> folders)
    : mOldWorkingFolder(std::filesystem::current_path())
{
    mTemp.MakeFolder("Pack/Meta");
    for (const char* folder : folders)
        mTemp.MakeFolder(std::string("Pack/") + folder);
    mPack = mTemp.EnginePath() + "Pack\\";
    mFileSys = std::make_unique<FileSysBase>();
    mLocation = std::make_unique<DirectoryWin32>(String(mPack.c_str()), true);
    mFileSys->AddRoot(mLocation.get(), true);
    mFileSys->SetSpecialDirectory(FileSysBase::kGameDataHome, mLocation.get());
    mFileSys->SelectSpecialDirectory(FileSysBase::kGameDataHome);
}

MountedFolder::~MountedFolder()
{
    mFileSys->RemoveRoot(mLocation.get());
    mFileSys.reset();
    mLocation.reset();
    std::filesystem::current_path(mOldWorkingFolder);
}

std::string MountedFolder::Listing() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(mTemp.Path() / "Pack"))
        if (e.path().filename() != "Meta")
            names.push_back(e.path().filename().string());
    // Directory iteration has no specified order, so sorting keeps the result stable: entries "b"
    // and "a" give "a b".
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}
