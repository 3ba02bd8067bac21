// vqarch: makes, lists and unpacks .vqarch archives with the engine's own reader and
// writer.
//
//   vqarch create <archive> <folder>                 every file below the folder
//   vqarch list <archive>                            name, extension and size per member
//   vqarch extract <archive> <out-folder> [member...] all members, or the named ones
#include "platform/PlatformError.h"
#include "platform/PlatformFile.h"
#include "platform/PlatformFolder.h"
#include "platform/PlatformTempFile.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/VQArchive.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: vqarch create <archive> <folder>\n"
                 "       vqarch list <archive>\n"
                 "       vqarch extract <archive> <out-folder> [member...]\n");
    return 2;
}

// Names come from archives and folders that may hold any bytes: control and other
// non-printable bytes are shown escaped, so nothing printed can move the cursor, fake a
// line or hide a character.
std::string Escape(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

int Fail(const std::string& text)
{
    std::fprintf(stderr, "vqarch: %s\n", Escape(text).c_str());
    return 1;
}

std::string SystemError(int code) { return std::strerror(code); }

String ToString(const std::string& s) { return String(s.data(), s.size()); }

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool IsHidden(const fs::path& p) { return p.filename().string().starts_with('.'); }

// A member name becomes a file in the output folder only when it cannot name another
// place: no separators, no drive or stream colon, not "." or "..", nothing unprintable.
bool IsSafeFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

bool LoadArchive(VQArchive& archive, const std::string& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        Fail(path + ": no such archive");
        return false;
    }
    if (!archive.Load(ToString(path))) {
        Fail(path + ": not a valid archive");
        return false;
    }
    return true;
}

int Create(const std::string& archivePath, const std::string& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return Fail(folder + ": no such folder");
    const fs::path root = fs::canonical(folder);
    const fs::path target = fs::absolute(archivePath).lexically_normal();
    // A folder in the archive's place is never replaced, even an empty one.
    if (fs::is_directory(target, ec)) return Fail(target.string() + ": is a folder, not an archive");
    const std::string targetName = target.filename().string();

    // Member names are bare file names, so two files of one name (in any letter case)
    // in different folders cannot both go in.
    std::map<std::string, fs::path> byName;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        if (IsHidden(p)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        if (fs::equivalent(p, target, ec)) continue;
        // The archive's own temporaries, when it is made inside the folder.
        long pid;
        if (p.parent_path() == target.parent_path() &&
            PlatformTempFile::IsTemporaryOf(p.filename().string(), targetName, pid))
            continue;
        auto [at, added] = byName.emplace(Lower(p.filename().string()), p);
        if (!added) return Fail("two files named " + p.filename().string() + ": " + at->second.string() + " and " + p.string());
    }
    if (ec) return Fail(folder + ": " + ec.message());
    // Every file must be readable before anything is written.
    for (const auto& entry : byName) {
        std::ifstream in(entry.second, std::ios::binary);
        if (!in) return Fail(entry.second.string() + ": " + SystemError(errno));
    }

    FileSysBase files;
    auto* home = new DirectoryWin32(ToString(root.string() + "\\"), true);
    files.AddRoot(home, true);
    files.SetSpecialDirectory(FileSysBase::kGameDataHome, home);
    int result = 0;
    {
        // A new archive from the folder alone; the old one is replaced only once the new
        // one is complete.
        VQArchive archive;
        archive.Create(ToString(target.string()));
        for (const auto& entry : byName) archive.AddBuildEntry(ToString(entry.second.string()), 0);
        if (!archive.Build())
            result = Fail(target.string() + ": not written: " + archive.GetBuildError().c_str());
        else if (archive.GetMembers().size() != byName.size())
            result = Fail(target.string() + ": written without the files that could no longer be read");
        else
            std::printf("%s: %zu members\n", Escape(target.string()).c_str(), archive.GetMembers().size());
    }
    files.RemoveRoot(home);
    delete home;
    return result;
}

int List(const std::string& archivePath)
{
    VQArchive archive;
    if (!LoadArchive(archive, archivePath)) return 1;
    for (const auto& [name, info] : archive.GetMembers()) {
        const String extension = name.GetExtension();
        std::printf("%s\t%s\t%u\n", Escape(std::string_view(name.data(), name.size())).c_str(),
                    Escape(std::string_view(extension.data(), extension.size())).c_str(), info.mSize);
    }
    return 0;
}

// Writes one member to `out` through a new temporary beside it, renamed over `out` only
// when every byte of the member is written.
bool ExtractMember(FileInterface* in, uint32_t size, const fs::path& out, std::vector<char>& buffer, std::string& why)
{
    PlatformFile file;
    const std::string folder = out.parent_path().string() + "/";
    const std::string temp = PlatformTempFile::Create(folder, out.filename().string(), [&](const std::string& path) {
        return file.Open(path, PlatformFile::Access::CreateNew);
    });
    if (temp.empty()) {
        why = "cannot write into " + folder + ": " + PlatformErrorText();
        return false;
    }
    uint64_t written = 0;
    bool ok = true;
    for (int n; ok && (n = in->Read(buffer.data(), int(buffer.size()))) > 0;) {
        ok = file.Write(buffer.data(), n) == n;
        written += uint64_t(n);
    }
    if (!ok) {
        why = "cannot write it: " + PlatformErrorText();
    } else if (written != size) {
        why = "the archive gave " + std::to_string(written) + " of its " + std::to_string(size) + " bytes";
        ok = false;
    } else if (!file.Sync() || !PlatformFolder::Rename(temp, out.string())) {
        why = "cannot write it: " + PlatformErrorText();
        ok = false;
    }
    file.Close();
    if (!ok) PlatformFolder::Delete(temp);
    return ok;
}

int Extract(const std::string& archivePath, const std::string& outFolder, std::vector<std::string> names)
{
    VQArchive archive;
    if (!LoadArchive(archive, archivePath)) return 1;
    const auto& members = archive.GetMembers();
    if (names.empty())
        for (const auto& member : members) names.emplace_back(member.first.c_str(), member.first.size());

    std::error_code ec;
    fs::create_directories(outFolder, ec);
    if (!fs::is_directory(outFolder, ec)) return Fail(outFolder + ": cannot make the folder");
    int result = 0;
    std::vector<char> buffer(64 * 1024);
    for (const std::string& name : names) {
        if (!IsSafeFileName(name)) {
            result = Fail(archivePath + ": member name '" + name + "' is not a plain file name; left out");
            continue;
        }
        // Each member is read through its own record.
        auto member = members.find(ToString(Lower(name)));
        FileInterface* in = member == members.end() ? nullptr : archive.Open(member->first, 2);
        if (!in) {
            result = Fail(archivePath + ": no member named " + name);
            continue;
        }
        const fs::path out = fs::path(outFolder) / name;
        std::string why;
        if (!ExtractMember(in, member->second.mSize, out, buffer, why)) result = Fail(out.string() + ": " + why);
        in->Close();
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    // Past a file-size limit a write fails and is reported, rather than killing the
    // tool halfway through.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string command = argv[1];
    // The engine's own diagnostics (why an archive was refused) go to standard error;
    // mounting a folder to create from would only add noise.
    if (command != "create") setenv("VQ_DEBUG_OUTPUT", "1", 0);
    if (command == "create" && argc == 4) return Create(argv[2], argv[3]);
    if (command == "list" && argc == 3) return List(argv[2]);
    if (command == "extract" && argc >= 4) return Extract(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    return Usage();
}
