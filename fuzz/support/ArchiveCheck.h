#pragma once
// What both archive targets check of one archive file: the directory reader first in
// memory, then, for what it accepts, the mounted archive reading every member back from
// a file. The reader must agree with the directory: it takes every archive the directory
// takes except one with two member names that fold to one (refused whole), and each
// member reads back as the file holds it.
#include "core/Ascii.h"
#include "core/FileInterface.h"
#include "resource/ArchiveDirectory.h"
#include "resource/VQArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace archive_check {

inline std::string& Folder()
{
    static std::string folder;
    return folder;
}

inline std::string& Path()
{
    static std::string path;
    return path;
}

[[noreturn]] inline void Mismatch(const char* what)
{
    std::fprintf(stderr, "archive check: %s\n", what);
    std::abort();
}

// A folder of its own: lookups list the folders on the path, and a busy shared one would
// be listed again on every run.
inline void Initialize()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_archive_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    Folder() = pattern;
    Path() = Folder() + "/input.vqarch";
    std::atexit([] {
        std::remove(Path().c_str());
        rmdir(Folder().c_str());
    });
}

inline void Check(const uint8_t* data, size_t size)
{
    ArchiveDirectory dir;
    if (!dir.ReadFromMemory(data, size)) return;
    std::set<std::string> folded;
    bool twins = false;
    for (const ArchiveDirectory::Member& m : dir.Members()) {
        std::string name(m.name);
        for (char& c : name) c = AsciiToLower(c);
        twins |= !folded.insert(name).second;
    }

    FILE* f = std::fopen(Path().c_str(), "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    VQArchive archive;
    const bool loaded = archive.Load(String(Path().c_str()));
    if (twins) {
        if (loaded || !archive.GetMembers().empty()) Mismatch("an archive with twin names was taken");
        return;
    }
    if (!loaded) Mismatch("the mounted reader refused what the directory reader took");
    if (archive.GetMembers().size() != dir.Members().size()) Mismatch("members were lost");
    std::vector<char> bytes;
    for (const auto& [name, info] : archive.GetMembers()) {
        // Names are looked up lower-cased: every member is reachable by its name, and by
        // FindOwner too unless the name holds a folder part (it takes the file-name part).
        if (name.GetFileName() == name && archive.FindOwner(name) != &archive)
            Mismatch("a member is not found by its name");
        FileInterface* member = archive.Open(name, 2);
        if (!member) Mismatch("a member found cannot be opened");
        bytes.assign(info.mSize + 1, 0);
        const int got = member->Read(bytes.data(), int(bytes.size()));
        member->Close();
        if (got != int(info.mSize) || std::memcmp(bytes.data(), data + dir.DataBase() + info.mOffset, info.mSize) != 0)
            Mismatch("a member's bytes differ from the file's");
    }
}

} // namespace archive_check
