// vqarch: makes, lists and unpacks .vqarch archives with the engine's own reader and
// writer.
//
//   vqarch create <archive> <folder>                 every file below the folder
//   vqarch list <archive>                            name, extension and size per member
//   vqarch extract <archive> <out-folder> [member...] all members, or the named ones
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/VQArchive.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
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

int Fail(const std::string& text)
{
    std::fprintf(stderr, "vqarch: %s\n", text.c_str());
    return 1;
}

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
        if (!it->is_regular_file() || p.filename() == "vqarchive.temp") continue;
        if (fs::equivalent(p, target, ec)) continue;
        auto [at, added] = byName.emplace(Lower(p.filename().string()), p);
        if (!added) return Fail("two files named " + p.filename().string() + ": " + at->second.string() + " and " + p.string());
    }
    if (ec) return Fail(folder + ": " + ec.message());

    if (fs::exists(target, ec) && !fs::remove(target, ec)) return Fail(target.string() + ": cannot replace it");

    FileSysBase files;
    auto* home = new DirectoryWin32(ToString(root.string() + "\\"), true);
    files.AddRoot(home, true);
    files.SetSpecialDirectory(FileSysBase::kGameDataHome, home);
    int result = 0;
    {
        VQArchive archive;
        archive.Load(ToString(target.string()));
        for (const auto& entry : byName) archive.AddBuildEntry(ToString(entry.second.string()), 0);
        if (!archive.Build())
            result = Fail(target.string() + ": the archive could not be written (VQ_DEBUG_OUTPUT=1 tells why)");
        else if (archive.GetMembers().size() != byName.size())
            result = Fail(target.string() + ": some files could not be read");
        else
            std::printf("%s: %zu members\n", target.c_str(), archive.GetMembers().size());
    }
    files.RemoveRoot(home);
    delete home;
    return result;
}

int List(const std::string& archivePath)
{
    VQArchive archive;
    if (!LoadArchive(archive, archivePath)) return 1;
    for (const auto& [name, info] : archive.GetMembers())
        std::printf("%s\t%s\t%u\n", name.c_str(), name.GetExtension().c_str(), info.mSize);
    return 0;
}

int Extract(const std::string& archivePath, const std::string& outFolder, std::vector<std::string> names)
{
    VQArchive archive;
    if (!LoadArchive(archive, archivePath)) return 1;
    if (names.empty())
        for (const auto& member : archive.GetMembers()) names.emplace_back(member.first.c_str(), member.first.size());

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
        FileInterface* in = archive.Open(ToString(Lower(name)), 2);
        if (!in) {
            result = Fail(archivePath + ": no member named " + name);
            continue;
        }
        const fs::path out = fs::path(outFolder) / name;
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        for (int n; file && (n = in->Read(buffer.data(), int(buffer.size()))) > 0;) file.write(buffer.data(), n);
        in->Close();
        if (!file.good()) result = Fail(out.string() + ": cannot write it");
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    // The engine's own diagnostics (why an archive was refused) go to standard error;
    // mounting a folder to create from would only add noise.
    if (command != "create") setenv("VQ_DEBUG_OUTPUT", "1", 0);
    if (command == "create" && argc == 4) return Create(argv[2], argv[3]);
    if (command == "list" && argc == 3) return List(argv[2]);
    if (command == "extract" && argc >= 4) return Extract(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    return Usage();
}
