#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes. Each test makes its own, so tests may run in parallel.
// Lookups move the process into the folder they search, so the folder's end moves
// the process back out of it: later tests in the same process keep a working folder.
//
// A death test's child (started anew, it runs its test from the start) ends without
// running destructors: its folders go inside the folder its parent made last, which
// the parent removes. The variable VQTEST_TEMP_OWNER ("<process id>:<folder>") tells
// a child which that is.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

class TempFolder {
public:
    TempFolder() {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (const char* owner = std::getenv(kOwner)) {
            mOldOwner = owner;
            char* end = nullptr;
            const long pid = std::strtol(owner, &end, 10);
            std::error_code ec;
            if (*end == ':' && pid == long(getppid()) && std::filesystem::is_directory(end + 1, ec)) base = end + 1;
        }
        std::string pattern = (base / "vqtest_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        mPath = pattern;
        setenv(kOwner, (std::to_string(getpid()) + ":" + mPath.string()).c_str(), 1);
        std::error_code ec;
        mOldWorkingFolder = std::filesystem::current_path(ec);
        if (ec) mOldWorkingFolder = std::filesystem::temp_directory_path();
    }
    ~TempFolder() {
        if (mOldOwner) setenv(kOwner, mOldOwner->c_str(), 1);
        else unsetenv(kOwner);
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
    static constexpr const char* kOwner = "VQTEST_TEMP_OWNER";
    std::filesystem::path mPath;
    std::filesystem::path mOldWorkingFolder;
    std::optional<std::string> mOldOwner;
};
