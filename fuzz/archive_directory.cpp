// The archive directory reader over arbitrary archive files.
#include "resource/ArchiveDirectory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArchiveDirectory dir;
    if (!dir.ReadFromMemory(data, size)) return 0;
    // Whatever is accepted must describe bytes inside the input.
    size_t sum = 0;
    for (auto folder : dir.Folders())
        for (char c : folder) sum += uint8_t(c);
    for (const auto& m : dir.Members()) {
        for (char c : m.name) sum += uint8_t(c);
        const uint8_t* member = data + dir.DataBase() + m.offset;
        if (m.size) sum += member[0] + member[m.size - 1];
    }
    return sum == size_t(-1);
}
