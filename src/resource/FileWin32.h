#pragma once
// A file on disk behind FileInterface. Made only by OpenFile; Close deletes it.
#include "platform/PlatformFile.h"
#include "resource/FileInterface.h"

class FileWin32 : public FileInterface {
public:
    // Modes: 1 and 4 write (create, or truncate an existing file), 2 read an existing
    // file, anything else opens an existing file without read or write access.
    static constexpr int kModeWrite = 1;
    static constexpr int kModeRead = 2;
    static constexpr int kModeWriteAlso = 4;

    // Opens the name unchanged (a full path, or relative to the working folder). A
    // failed open is tried 10 times, 5 ms apart, then reported; null.
    static FileWin32* OpenFile(String name, int mode);
    // Creates a file for writing that must not exist yet: null (last error EEXIST) when
    // the name is taken. Neither retried nor reported: the caller picks another name.
    static FileWin32* CreateNew(const String& path);

    ~FileWin32() override;
    void Close() override;
    bool Seek(int offset, int origin) override;
    int Tell() override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;

private:
    FileWin32() = default;

    PlatformFile mFile;
    int mPosition = 0;
};
