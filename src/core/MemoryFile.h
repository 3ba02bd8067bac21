#pragma once
// A file held in memory: the bytes of a resource file read or written without
// touching a disk (a save's picture, a texture file made for embedding).
#include <cstdint>
#include <vector>

#include "core/FileInterface.h"

class MemoryFile : public FileInterface {
public:
    // Reads and writes `bytes`, which the caller keeps.
    explicit MemoryFile(std::vector<uint8_t>* bytes) : mpBytes(bytes) {}
    // Holds a copy of `size` bytes.
    MemoryFile(const void* data, int size);

    void Close() override { delete this; }
    bool Seek(int offset, int origin) override;
    int Tell() override { return int(mPosition); }
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;

private:
    std::vector<uint8_t> mOwned;
    std::vector<uint8_t>* mpBytes;
    size_t mPosition = 0;
};
