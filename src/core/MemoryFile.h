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
    // Reads `size` bytes in place, which the caller keeps alive and unchanged while
    // the file is open; writes fail.
    static MemoryFile* Over(const void* data, int size);

    void Close() override { delete this; }
    bool Seek(int offset, int origin) override;
    int Tell() override { return int(mPosition); }
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;

    // The bytes read from, for readers that take them where they lie.
    const uint8_t* Data() const { return mpBytes ? mpBytes->data() : mpView; }
    size_t Size() const { return mpBytes ? mpBytes->size() : mViewSize; }

private:
    MemoryFile() : mpBytes(nullptr) {}

    std::vector<uint8_t> mOwned;
    std::vector<uint8_t>* mpBytes; // null over bytes read in place
    const uint8_t* mpView = nullptr;
    size_t mViewSize = 0;
    size_t mPosition = 0;
};
