#pragma once
// One open file on the local disk. Paths are engine-form and found case-insensitively
// (PlatformFolder::Resolve). Failures leave their cause in PlatformGetLastError().
#include <cstdint>
#include <string_view>

class PlatformFile {
public:
    enum class Access {
        Read,     // open an existing file for reading; a folder, or a pipe or device that
                  // gives nothing at once, is refused (EISDIR, ENXIO)
        Write,    // create, or truncate an existing file, for writing
        Append,   // open or create for writing at the end
        CreateNew, // create a file for writing; fails (EEXIST) when the name is taken
        AttrOnly, // open an existing file without read or write access
    };
    enum class Origin { Begin, Current, End };

    PlatformFile() = default;
    ~PlatformFile() { Close(); }
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    bool Open(std::string_view path, Access access);
    // The same when the caller has the path's native form already (separators as
    // '/', NUL-terminated): it is opened as it stands. With `folderFd` (a descriptor of
    // the folder the caller has just found the path's folder part leading to), an
    // existing file is opened first as `inFolder` relative to it, sparing the system
    // the walk along the path; when that fails, as without.
    bool Open(std::string_view path, const char* native, Access access, int folderFd = -1,
              const char* inFolder = nullptr);
    void Close();
    bool IsOpen() const { return mFd >= 0; }

    // Whole transfers: short only at the end of the file or on an error.
    int64_t Read(void* buffer, int64_t count);
    int64_t Write(const void* buffer, int64_t count);
    // The new position, or -1 on failure.
    int64_t Seek(int64_t offset, Origin origin);
    // The size in bytes, or -1 on failure.
    int64_t Size() const;
    // Puts what was written on the disk itself; false on failure.
    bool Sync();

private:
    // A file opened for reading has its first bytes read at once: a folder fails that
    // read, which spares a status call to refuse it, and the usual small first reads
    // (a header, a tag) are answered from here. Kept until the descriptor next moves.
    static constexpr int kHeadSize = 512;

    // Drops the head; the descriptor's position becomes the file's position again.
    void DropHead() { mHeadCursor = mHeadLength = 0; }

    int mFd = -1;
    bool mWriting = false; // opened for writing: its close counts a file change
    int mHeadCursor = 0; // the file's position while mHeadLength > 0
    int mHeadLength = 0; // bytes [0, mHeadLength) as read at open; the descriptor stands after them
    unsigned char mHead[kHeadSize];
};
