#pragma once
// An open file, wherever it lives (a disk file, an archive member). Whoever opened a
// file owns it and ends it with Close, which also deletes the object.
#include "core/String.h"

#include <cstdint>

class FileInterface {
public:
    FileInterface() = default;
    virtual ~FileInterface();
    FileInterface(const FileInterface&) = delete;
    FileInterface& operator=(const FileInterface&) = delete;

    virtual void Close() = 0;
    // origin 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    virtual String GetName() { return mName; }
    virtual void SetName(const String& name) { mName = name; }
    // Bit 0 of the flags: archive members carry their archive's retry setting in it.
    virtual void SetFlag(bool on) { mFlags = on ? (mFlags | 1u) : (mFlags & ~1u); }
    virtual bool GetFlag() { return (mFlags & 1u) != 0; }

protected:
    uint32_t mFlags = 0;
    String mName;
};

// The C standard I/O shapes over FileInterface; sizes are in bytes, not elements.
void FileFClose(FileInterface* file);
int FileFSeek(FileInterface* file, int offset, int origin); // 1 on success, else 0
int FileFTell(FileInterface* file);
int FileFRead(void* buffer, int size, int count, FileInterface* file);
int FileFWrite(const void* buffer, int size, int count, FileInterface* file);

// The file's size in bytes, read by seeking to its end, with the file back at
// its start; -1 when it cannot be told.
int FileSizeFromStart(FileInterface* file);
