#pragma once
// A .vqarch archive as a read-only mounted location: its members are found and opened by
// bare file name like loose files. The same class writes an archive from a list of loose
// files (the vqarch tool is its user).
#include "core/FileInterface.h"
#include "core/Map.h"
#include "core/Set.h"
#include "resource/FileSys_Directory.h"

#include <cstdint>

class VQArchive : public FileSys_Directory {
public:
    struct FileInfo {
        uint32_t mKept = 0;   // the writer's per-file value; 0: the bytes are in this archive
        uint32_t mOffset = 0; // from the data base
        uint32_t mSize = 0;
    };
    using ProgressCallback = void (*)(float);

    VQArchive() = default;
    ~VQArchive() override;

    // Reads the directory of the archive at `path` (kept as the archive's path). An archive
    // that cannot be opened, or whose directory overruns itself or the file, is refused as
    // a whole with a diagnostic: it stays with no members. False then.
    bool Load(const String& path);

    // Starts a new, empty archive at `path` without reading what is there: Build then
    // writes the build list alone and replaces any archive of that path once done.
    void Create(const String& path);

    // Writer: `source` (a file path) goes into the archive with the kept value `kept`
    // (0 copies its bytes; any other value keeps a member's old place and size).
    void AddBuildEntry(const String& source, int kept);
    // Writes the archive at its path from the build list, keeping the members it was
    // loaded with at their offsets, then reads it back. False when nothing was written.
    // The archive is written into a new temporary beside it and renamed over it only when
    // complete and read back, so a failed or killed build leaves the old archive as it was.
    bool Build(ProgressCallback progress = nullptr);
    // Why the last Build failed: the file and the system's reason; empty after success.
    const String& GetBuildError() const { return mBuildError; }
    // "<name>\t<extension>\t<size>" per member, into the archive's path with extension "txt".
    void WriteListing();

    const Map<String, FileInfo>& GetMembers() const { return mMembers; }

    String GetPath() const override;
    FileSys_Directory* FindDirectory(const String& path) override;
    FileSys_Directory* FindOwner(const String& name) override;
    bool CompleteName(String& name) override;
    bool Enter() override { return true; }
    FileInterface* Open(const String& name, int mode) override;
    void Copy(const String&, const String&) override {}
    void Delete(const String&) override {}
    String FindFirstDirectory(const String&) override { return String(); }
    String FindNextDirectory(const String&) override { return String(); }
    String FindFirstFile(const String& mask) override;
    String FindNextFile(const String& mask) override;
    int GetAccess(const String&) override { return 2; }
    bool SetWritable(const String&, bool) override { return false; }
    void ListFiles(Set<String>& names, const String& mask) override;
    void MountArchives() override {}

private:
    void Reset();
    bool BuildFailed(const String& why);

    Map<String, int> mBuildList;
    String mBuildError;
    uint32_t mDataBase = 0;
    uint32_t mDataLength = 0;
    Set<String> mFolders;       // game data home + record, as ComparablePath gives it
    Set<String> mFolderRecords; // relative to the game data home, as added: their order is the records'
    Map<String, FileInfo> mMembers;
    // Lower-cased member name -> the name it was added under: the records go in
    // byte order of those names, each written lower-cased.
    Map<String, String> mRecordOrder;
    Map<String, FileInfo>::const_iterator mCursor = mMembers.end();
    FileInterface* mpArchiveFile = nullptr;
};

// One member of an archive, read through the archive's shared file. It must not outlive
// its archive.
class VQArchive_File : public FileInterface {
public:
    VQArchive_File(FileInterface* archiveFile, int64_t offset, uint32_t size)
        : mpArchiveFile(archiveFile), mOffset(offset), mSize(size)
    {
    }

    void Close() override { delete this; }
    bool Seek(int offset, int origin) override;
    int Tell() override { return int(mPosition); }
    int Read(void* buffer, int count) override;
    int Write(const void*, int) override { return 0; }

private:
    FileInterface* mpArchiveFile;
    int64_t mOffset;  // of the member's first byte in the archive file
    uint32_t mSize;
    int64_t mPosition = 0;
};
