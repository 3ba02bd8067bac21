// vqmodules: writes the default agent module files a game's data ships with.
//
//   vqmodules <game data folder>
//
// The engine's own module writers run with the folder as the game data home
// and write "Properties/Modules/module_<name>.prop" below it (the folders made
// when missing), each file replaced whole.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "app/StartupTypes.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "platform/DebugOutput.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjCache.h"

int main(int argc, char** argv) {
    // No folder is named with a leading '-': such an argument is an option this tool lacks.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: vqmodules <game data folder>\n");
        return 2;
    }
    std::error_code error;
    // Absolute from the start: the file system's lookups move the working folder.
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], error);
    if (!error) std::filesystem::create_directories(folder / "Properties" / "Modules", error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fputs("vqmodules: ", stderr);
        WriteEscaped(stderr, (folder.string() + ": " + error.message()).c_str());
        std::fputc('\n', stderr);
        return 1;
    }
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    DescribeStartupTypes();
    ObjCache cache;
    int result = 0;
    {
        FileSysBase files;
        DirectoryWin32 data(String((folder.string() + "/").c_str()), true);
        files.AddRoot(&data, true);
        files.SetSpecialDirectory(FileSysBase::kGameDataHome, &data);
        BuildModulePropertySets();
        // Every module file there, by name: some modules (the dialog choice) have
        // a file but no handle of their own.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "Properties" / "Modules", error))
            if (entry.path().extension() == ".prop") names.insert(entry.path().filename().string());
        for (const std::string& name : names) std::printf("%s\n", name.c_str());
        if (!std::filesystem::exists(folder / "Properties" / "Modules" / "module_scene.prop")) {
            std::fprintf(stderr, "vqmodules: the module files could not be written\n");
            result = 1;
        }
        files.RemoveRoot(&data);
    }
    cache.Shutdown();
    return result;
}
