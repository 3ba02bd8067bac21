#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes. Each test makes its own, so tests may run in parallel.
// Lookups move the process into the folder they search, so the folder's end moves
// the process back out of it: later tests in the same process keep a working folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vqtest_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        mPath = pattern;
        std::error_code ec;
        mOldWorkingFolder = std::filesystem::current_path(ec);
        if (ec) mOldWorkingFolder = std::filesystem::temp_directory_path();
    }
    ~TempFolder() {
        std::error_code ec;
        const std::string cwd = std::filesystem::current_path(ec).string();
        if (ec || cwd.rfind(mPath.string(), 0) == 0) std::filesystem::current_path(mOldWorkingFolder, ec);
        std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    // The folder as the engine names it: native text with a trailing '\\'.
    std::string EnginePath() const { return mPath.string() + "\\"; }

    // Writes `bytes` to `relative` (made with '/' separators), creating folders on the way.
    std::filesystem::path Write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path p = mPath / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::filesystem::path MakeFolder(const std::string& relative) const {
        std::filesystem::path p = mPath / relative;
        std::filesystem::create_directories(p);
        return p;
    }
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path mPath;
    std::filesystem::path mOldWorkingFolder;
};
