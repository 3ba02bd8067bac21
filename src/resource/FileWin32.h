#pragma once
// A file on disk behind FileInterface. Made only by OpenFile; Close deletes it.
#include "core/FileInterface.h"
#include "platform/PlatformFile.h"

#include <cstddef>

class FileWin32 final : public FileInterface {
public:
    // Modes: 1 and 4 write (create, or truncate an existing file), 2 read an existing
    // file, anything else opens an existing file without read or write access.
    static constexpr int kModeWrite = 1;
    static constexpr int kModeRead = 2;
    static constexpr int kModeWriteAlso = 4;

    // Opens the name unchanged (a full path, or relative to the working folder). A
    // failed open is tried 10 times, 5 ms apart, then reported; null.
    static FileWin32* OpenFile(String name, int mode);
    // The same for the file `fileName` (a bare name) in `folder` (a path ending in its
    // separator), whose native form (separators as '/') the caller has: the path
    // is not converted, and a name that fits is kept in the file itself, sparing a
    // text buffer per open. `folderFd`, when not -1, is a descriptor of that folder
    // which the caller has just found the path leading to: the file is opened relative
    // to it (see PlatformFile::Open).
    static FileWin32* OpenFile(std::string_view folder, std::string_view nativeFolder,
                               std::string_view fileName, int mode, int folderFd = -1);
    // Creates a file for writing that must not exist yet: null (last error EEXIST) when
    // the name is taken. Neither retried nor reported: the caller picks another name.
    static FileWin32* CreateNew(const String& path);

    ~FileWin32() override;
    // The memory of the last closed file is kept for the next open: loading opens
    // and closes files one after another, and each would otherwise cost the heap an
    // allocation and a release.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
    void Close() override;
    bool Seek(int offset, int origin) override;
    int Tell() override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    String GetName() override;
    void SetName(const String& name) override;

private:
    static constexpr size_t kOwnNameSize = 192;

    FileWin32() = default;
    // Opens `path` with the retries and the report OpenFile promises.
    // `native`, when given, is its native form.
    bool OpenWithRetries(std::string_view path, const char* native, int mode, int folderFd = -1,
                         const char* inFolder = nullptr);

    PlatformFile mFile;
    int mPosition = 0;
    // The name when it is kept here (mOwnNameLength > 0); mName is then unused.
    size_t mOwnNameLength = 0;
    char mOwnName[kOwnNameSize];
};
