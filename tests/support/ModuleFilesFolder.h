#pragma once
// A temporary game data home "Pack\\" mounted as the file system's, with or
// without its "Properties\\Modules\\" folder, where the default module files
// are written (BuildModulePropertySets) and read back.
#include <memory>
#include <string>

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "support/TempFolder.h"

struct ModuleFilesFolder {
    explicit ModuleFilesFolder(bool withModules = true) {
        mTemp.MakeFolder(withModules ? "Pack/Properties/Modules" : "Pack");
        mPack = mTemp.EnginePath() + "Pack\\";
        mLocation = std::make_unique<DirectoryWin32>(String(mPack.c_str()), true);
        mFiles.AddRoot(mLocation.get(), true);
        mFiles.SetSpecialDirectory(FileSysBase::kGameDataHome, mLocation.get());
    }
    ~ModuleFilesFolder() { mFiles.RemoveRoot(mLocation.get()); }
    ModuleFilesFolder(const ModuleFilesFolder&) = delete;
    ModuleFilesFolder& operator=(const ModuleFilesFolder&) = delete;

    String Path(const std::string& name) const { return String((mPack + name).c_str()); }
    // Reads the module file `name` into `set`; false when it does not open or read whole.
    bool Read(const char* name, PropertySet& set) const {
        MetaStream stream;
        if (!stream.OpenPath(Path(std::string("Properties\\Modules\\") + name))) return false;
        PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), stream);
        const bool read = !stream.HasFailed();
        stream.Close();
        return read;
    }

    TempFolder mTemp;
    std::string mPack;
    FileSysBase mFiles;
    std::unique_ptr<DirectoryWin32> mLocation;
};
