#pragma once
// A mounted location: a folder on disk, an archive, anything that can find, open and
// list files by name. Locations form trees (a folder holds its sub-folders and the
// archives found in it); FileSysBase keeps the mounted roots in lookup order.
//
// The ListNode links put a location in FileSysBase's root list; it is in at most one.
// A new kind of location derives from this class, answers every operation below and
// is put into a folder's children (DirectoryWin32::InsertChildInOrder) or mounted as a
// root (FileSysBase::AddRoot).
#include "core/LinkedList.h"
#include "core/Set.h"
#include "core/String.h"

#include <cstdint>

class FileInterface;

class FileSys_Directory : public ListNode<FileSys_Directory> {
public:
    static constexpr uint32_t kRetryOnMediaError = 0x1;
    static constexpr uint32_t kDisabled = 0x2;

    FileSys_Directory() = default;
    virtual ~FileSys_Directory();
    FileSys_Directory(const FileSys_Directory&) = delete;
    FileSys_Directory& operator=(const FileSys_Directory&) = delete;

    // A folder's path ends in '\\'.
    virtual String GetPath() const = 0;
    // This location or one below it whose path equals `path` (letter case ignored,
    // '/' taken as '\\').
    virtual FileSys_Directory* FindDirectory(const String& path) = 0;
    // The location (this one or one below) holding the file named by the file-name
    // part of `name`; null when none.
    virtual FileSys_Directory* FindOwner(const String& name) = 0;
    // Turns a name held below this location into the owner's path followed by the
    // file-name part.
    virtual bool CompleteName(String& name) = 0;
    // Makes this location the place where relative file names land.
    virtual bool Enter() = 0;
    // mode: 1 write, 2 read (FileWin32's modes). The caller owns the file.
    virtual FileInterface* Open(const String& name, int mode) = 0;
    virtual void Copy(const String& name, const String& destination) = 0;
    virtual void Delete(const String& name) = 0;
    // One enumeration per location, shared by all four; empty text at the end.
    virtual String FindFirstDirectory(const String& mask) = 0;
    virtual String FindNextDirectory(const String& mask) = 0;
    virtual String FindFirstFile(const String& mask) = 0;
    virtual String FindNextFile(const String& mask) = 0;
    // Bits: 1 writable, 2 readable.
    virtual int GetAccess(const String& name) = 0;
    virtual bool SetWritable(const String& name, bool writable) = 0;
    // Adds the bare names of the files matching `mask`, this location's and those below.
    virtual void ListFiles(Set<String>& names, const String& mask) = 0;
    virtual void MountArchives() = 0;

    virtual void SetRetryOnMediaError(bool on);
    virtual bool GetRetryOnMediaError() const { return (mFlags & kRetryOnMediaError) != 0; }
    // The base ignores `recursive`.
    virtual void SetDisabled(bool disabled, bool recursive);
    virtual bool IsDisabled() const { return (mFlags & kDisabled) != 0; }

    // The form in which mounted paths are compared: lower case, '/' folded to '\\'.
    static String ComparablePath(String path);

    // While one lives, lookups on its thread are a question asked at every use of
    // something, whose answer may follow another program's change a frame late: a
    // folder listing checked since FileChangeCount last moved is taken as it is,
    // without checking the folder again (PlatformFolder::HeldListing), and a name
    // found below a root leaves the current folder where it is.
    class Inquiry {
    public:
        Inquiry();
        ~Inquiry();
        Inquiry(const Inquiry&) = delete;
        Inquiry& operator=(const Inquiry&) = delete;

    private:
        bool mOuter;
    };
    static bool InInquiry();

protected:
    uint32_t mFlags = 0;
    String mPath;
};
