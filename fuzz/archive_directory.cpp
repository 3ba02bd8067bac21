// The archive directory reader over arbitrary archive files: first in memory, then, for
// what it accepts, the mounted archive reading every member back from a file.
#include "resource/ArchiveDirectory.h"
#include "resource/FileInterface.h"
#include "resource/VQArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string gFolder, gPath;

[[noreturn]] void Mismatch(const char* what)
{
    std::fprintf(stderr, "archive_directory: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A folder of its own: lookups list the folders on the path, and a busy shared one
    // would be listed again on every run.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_archive_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    gFolder = pattern;
    gPath = gFolder + "/input.vqarch";
    std::atexit([] {
        std::remove(gPath.c_str());
        rmdir(gFolder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArchiveDirectory dir;
    if (!dir.ReadFromMemory(data, size)) return 0;

    FILE* f = std::fopen(gPath.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    VQArchive archive;
    if (!archive.Load(String(gPath.c_str()))) Mismatch("the mounted reader refused what the directory reader took");
    std::vector<char> bytes;
    for (const auto& [name, info] : archive.GetMembers()) {
        // Only a lower-case bare name (what the writer makes) can be looked up.
        String key = name.GetFileName();
        key.ToLower();
        if (!(key == name)) continue;
        if (archive.FindOwner(name) != &archive) Mismatch("a member is not found by its name");
        FileInterface* member = archive.Open(name, 2);
        if (!member) Mismatch("a member found cannot be opened");
        bytes.assign(info.mSize + 1, 0);
        const int got = member->Read(bytes.data(), int(bytes.size()));
        member->Close();
        if (got != int(info.mSize) ||
            std::memcmp(bytes.data(), data + dir.DataBase() + info.mOffset, info.mSize) != 0)
            Mismatch("a member's bytes differ from the file's");
    }
    return 0;
}
