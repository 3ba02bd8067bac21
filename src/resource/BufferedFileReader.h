#pragma once
// A read-only disk file read through two alternating 2048-byte buffers: while one is
// consumed the other already holds the bytes that follow. Reads and seeks inside the
// current buffer touch no file; nothing is allocated while reading.
#include "platform/PlatformFile.h"

#include <cstdint>

class BufferedFileReader {
public:
    static constexpr int kBufferSize = 2048;

    BufferedFileReader() = default;
    ~BufferedFileReader() { Close(); }
    BufferedFileReader(const BufferedFileReader&) = delete;
    BufferedFileReader& operator=(const BufferedFileReader&) = delete;

    // Closes any open file, opens `path` and places the stream at `startOffset`. With
    // `retry`, failures on a missing medium are tried again. A file that does not open
    // is reported; reads then give 0.
    void Open(const char* path, int startOffset, bool retry);
    // Copies up to `count` bytes; the number copied, 0 at the end of the file.
    int Read(int count, void* destination);
    // origin 0 from the start, 1 from the logical position, 2 from the end. Returns 0.
    int Seek(int offset, int origin);
    void Close();

    bool IsOpen() const { return mFile.IsOpen(); }
    uint32_t GetFileSize() const { return mFileSize; }
    // The stream position handed to the owner.
    int64_t mLogicalPosition = 0;

private:
    void Fill();
    void Swap();

    PlatformFile mFile;
    uint32_t mFileSize = 0;
    unsigned char* mpCurrent = nullptr; // null until the first read after opening
    int64_t mCurrentOffset = 0;
    int mCurrentCount = 0;
    int mCursor = 0;
    unsigned char* mpPrefetch = mStorage[0];
    int mPrefetchCount = 0;
    int64_t mPrefetchOffset = 0;
    int64_t mFillPosition = 0;
    unsigned char mStorage[2][kBufferSize] = {};
    bool mRetry = false;
};
