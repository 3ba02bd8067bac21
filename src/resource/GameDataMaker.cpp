#include "resource/GameDataMaker.h"

#include <cstdio>
#include <cstring>

#include "core/Console.h"

#include "platform/DebugOutput.h"
#include "resource/DirectoryWin32.h"

namespace {

// The folder InGameData has mounted now, as it was given and as an absolute path (the
// mount changes the working folder); empty outside it.
struct Mounted {
    std::filesystem::path given, absolute;
};
Mounted gMounted;

std::filesystem::path Trimmed(const std::filesystem::path& folder) {
    std::filesystem::path out = folder.lexically_normal();
    if (!out.has_filename() && out.has_parent_path()) out = out.parent_path();  // "a/b/" as "a/b"
    return out;
}

// Whether `folder` names the folder mounted: as it was given, or as its absolute path.
bool IsMounted(const std::filesystem::path& folder) {
    return Trimmed(folder) == gMounted.given || (folder.is_absolute() && Trimmed(folder) == gMounted.absolute);
}

// A relative path that stays inside the folder it is written into.
bool StaysInside(const std::string& name) {
    if (name.empty() || name.back() == '/' || name.back() == '\\') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    const std::filesystem::path path(name);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    for (const std::filesystem::path& part : path)
        if (part == ".." || part == ".") return false;
    return true;
}

// The watcher InGameData replaced, called on as before.
ConsoleReportWatcher gOuterWatcher = nullptr;

// The reports on "GameData" while a folder was mounted: mistakes in the data made.
int gGameDataReports = 0;

// While a maker makes, the mistakes in its data that the engine reports (an image that
// does not import, a file that is missing or cannot be written) reach its standard error
// as its own, and so do the engine's reports of a maker's mistakes ("ScriptError") that
// the console does not show already.
void ShowDataMistakes(int level, const char* channel, const String& text) {
    if (channel && std::strcmp(channel, "GameData") == 0) ++gGameDataReports;
    if (channel && (std::strcmp(channel, "GameData") == 0 || std::strcmp(channel, "MissingFile") == 0 ||
                    (std::strcmp(channel, "ScriptError") == 0 && !IsConsoleReportShown(channel))))
        GameDataMaker::Fail(std::string(text.c_str(), text.size()));
    if (gOuterWatcher) gOuterWatcher(level, channel, text);
}

} // namespace

bool GameDataMaker::WriteTarget(const std::filesystem::path& folder, const std::string& name, String& target) {
    const std::string what = (folder / name).string() + ": not written: ";
    if (gMounted.absolute.empty()) {
        Fail(what + "GameDataMaker::Write is taken only inside GameDataMaker::InGameData");
        return false;
    }
    if (!IsMounted(folder)) {
        Fail(what + "the folder mounted by GameDataMaker::InGameData is " + gMounted.given.string());
        return false;
    }
    if (!StaysInside(name)) {
        Fail(what + "the name is not a file's path inside the folder");
        return false;
    }
    target = FileSysBase::Get()->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + String(name.c_str());
    return true;
}

void GameDataMaker::Fail(const std::string& what) {
    std::fputs(gProgram, stderr);
    std::fputs(": ", stderr);
    // To its length: a NUL byte in a name is shown too, not taken as the end.
    WriteEscaped(stderr, what, true);
    std::fputc('\n', stderr);
}

bool GameDataMaker::InGameData(const std::filesystem::path& folder, const std::function<bool(ObjCache&)>& make) {
    // One mount at a time: the engine has one file system and one cache.
    if (!gMounted.absolute.empty()) {
        Fail(folder.string() + ": not mounted: GameDataMaker::InGameData is running for " +
             gMounted.given.string() + " already");
        return false;
    }
    gMounted = Mounted{Trimmed(folder), Trimmed(std::filesystem::absolute(folder))};
    ObjCache cache;
    FileSysBase files;
    DirectoryWin32 data(String((gMounted.absolute.string() + "/").c_str()), true);
    files.AddRoot(&data, true);
    files.SetSpecialDirectory(FileSysBase::kGameDataHome, &data);
    files.SelectSpecialDirectory(FileSysBase::kGameDataHome);
    gOuterWatcher = SetConsoleReportWatcher(&ShowDataMistakes);
    const bool made = make(cache);
    SetConsoleReportWatcher(gOuterWatcher);
    gOuterWatcher = nullptr;
    cache.Shutdown();
    files.RemoveRoot(&data);
    gMounted = Mounted();
    return made;
}

int GameDataMaker::ExitCode(bool made) {
    const int reports = GetScriptErrorReportCount() + gGameDataReports;
    if (reports > 0)
        Fail(std::to_string(reports) + (reports == 1 ? " report" : " reports") +
             " on ScriptError or GameData: ends with exit code 1");
    return made && reports == 0 ? 0 : 1;
}
