/*
 * Looks up one named value in the section of an ini file that belongs to a given executable. Read
 * loads the whole file, builds the section name from kKeyPrefix and the executable's name, and has
 * FindValue scan the text line by line. Nothing is cached, so each Read opens the file again.
 * Every failure comes back as an empty String, just as a value that is present but empty does.
 */
#include "app/InstallInfo.h"

#include "core/Ascii.h"
#include "platform/PlatformFile.h"
#include "resource/FileSysBase.h"

namespace InstallInfo {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The project folder's "install.ini", whole; false when there is none.
bool ReadFile(std::string& text) {
    FileSysBase* files = FileSysBase::Get();
    if (!files) return false;
    const String folder = files->GetSpecialDirectoryPath(FileSysBase::kProjectFolder);
    if (folder.empty()) return false;
    PlatformFile file;
    if (!file.Open(std::string(folder.c_str()) + kFileName, PlatformFile::Access::Read)) return false;
    const int64_t size = file.Size();
    if (size < 0) return false;
    text.resize(size_t(size));
    const int64_t got = file.Read(text.data(), size);
    if (got < 0) return false;
    // A read may deliver fewer bytes than Size reported; the cut keeps the zero-filled tail out of
    // the parse.
    text.resize(size_t(got));
    return true;
}

}  // namespace

bool FindValue(std::string_view text, std::string_view key, std::string_view valueName, std::string& value) {
    bool inKey = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string_view trimmed = TrimBlanks(line);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
        if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
            // Each header sets the flag anew, so sections repeating the name are searched too, and
            // the first match wins.
            inKey = AsciiEqualNoCase(trimmed.substr(1, trimmed.size() - 2), key);
            continue;
        }
        if (!inKey) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (!AsciiEqualNoCase(TrimBlanks(line.substr(0, equals)), valueName)) continue;
        // Taken from the untrimmed line after its first '=': "a = b=c" gives " b=c", leading blank
        // kept.
        value.assign(line.substr(equals + 1));
        return true;
    }
    return false;
}

String Read(const String& exeName, const char* valueName) {
    std::string text;
    if (!ReadFile(text)) return String();
    std::string key(kKeyPrefix);
    key += exeName.c_str();
    std::string value;
    // A null name is looked up as "", which matches a line such as "=x".
    if (!FindValue(text, key, valueName ? valueName : "", value)) return String();
    // The size the registry would report counts the terminator.
    if (value.size() + 1 >= kValueBufferSize) return String();
    return String(value.c_str());
}

}  // namespace InstallInfo
