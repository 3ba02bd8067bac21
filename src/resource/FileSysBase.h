#pragma once
// The one file-system root of the process: the mounted locations in lookup order (front
// first), four special folders and the current folder. Every name-based operation asks
// the roots in order and acts through the first that holds the name.
//
// The current folder is the file system's own: lookups that find a name below a root
// move it, and the engine's own writes by a relative name land in it. The process's
// working folder is never moved by it (it is shared by every thread, and the game's
// scripts open their own files relative to it).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/LinkedList.h"
#include "core/Set.h"
#include "core/String.h"
#include "resource/FileSys_Directory.h"

class FileInterface;
class MetaClassDescription;

class FileSysBase {
public:
    // Special folders.
    static constexpr int kProjectFolder = 0;
    static constexpr int kGameDataHome = 2;
    static constexpr int kToolDataHome = 3;
    static constexpr int kSpecialCount = 4;

    // Consecutive attempts of an operation that keeps failing on a missing medium.
    static constexpr int kMediaErrorAttempts = 8;

    FileSysBase();
    virtual ~FileSysBase();
    FileSysBase(const FileSysBase&) = delete;
    FileSysBase& operator=(const FileSysBase&) = delete;

    // The instance, set by the constructor and cleared by the destructor.
    static FileSysBase* Get() { return spInstance; }

    // Roots are not owned: their owner deletes them after removing or forgetting them.
    void AddRoot(FileSys_Directory* root, bool atFront);
    void RemoveRoot(FileSys_Directory* root);
    int GetRootCount() const { return mRoots.mCount; }
    FileSys_Directory* GetFirstRoot() const { return mRoots.mpHead; }

    FileSys_Directory* FindOwner(const String& name);
    bool Exists(const String& name);
    // While one lives, the lookups of its name on its thread are one question with one
    // answer, asked of the disk at the first: an open passes through several locations
    // (each root in turn, then the owner), and a read wants where it found the file.
    // Held for one operation only, so a change another program makes is seen at the
    // next one.
    class OneLookup {
    public:
        explicit OneLookup(const String& name);
        ~OneLookup();
        OneLookup(const OneLookup&) = delete;
        OneLookup& operator=(const OneLookup&) = delete;

    private:
        friend class FileSysBase;
        const String& mName;
        FileSysBase* mpFileSys;
        FileSys_Directory* mpOwner = nullptr;
        bool mLooked = false;
        OneLookup* mpOuter;
    };
    // Which file answers `name` now, and in which state, as a number: 0 when none does;
    // another number once another file answers it (one put in a location looked up
    // before, or the file deleted so that a later location's answers) or the file was
    // written or replaced since. An archive's member changes only with its location.
    // Folders are looked through as they were last checked while FileChangeCount has
    // not moved since: a file another program put in one may count from the next frame.
    // The current folder stays where it is.
    uint64_t FileVersion(const String& name);
    // mode 1 write (the file must already exist somewhere), 2 read. Caller owns the file.
    FileInterface* Open(const String& name, int mode);
    // "r…" opens through the roots; "wb" creates or truncates the path as given
    // (a relative one in the current folder, InCurrentFolder); any other mode gives null.
    FileInterface* FOpen(const char* name, const char* mode);
    // Neither follows a link: a file that is one, and a folder reached through one out
    // of the mounted folders, are left as they are, with a report; so is an archive's
    // member, which is only read.
    void Delete(const String& name);
    // The destination is a file name in the owner's folder.
    void Copy(const String& name, const String& destination);
    // The path of the archive whose member answers `name`, as reports show it; empty
    // when a folder holds the file, or nothing does. Such a file is only read: a
    // script's copy or delete of it is refused where its line can be said.
    String ArchiveHolding(const String& name);
    // The path of the archive the current folder lies in (a folder it holds), as reports
    // show it; empty when the current folder is a folder on disk.
    String CurrentFolderArchive() const;
    int GetAccess(const String& name);
    bool SetWritable(const String& name, bool writable);
    // Names with a folder part before any ';', and absolute paths, count as complete.
    bool CompleteName(String& name);
    // A drive-style name ("x:…") or, on this platform, one starting with '/'.
    static bool IsAbsolutePath(const String& name);
    // True when the path names a parent folder anywhere ("..\\x", "a/../b", "..").
    static bool ClimbsUp(std::string_view path);
    FileSys_Directory* FindDirectory(const String& path);
    // The longest file name the file system takes, in bytes.
    static constexpr size_t kMaxFileNameBytes = 255;
    // Why `name`, a file name or a path ending in one as a script or a file gives it
    // (every byte of it, embedded zeros too), cannot name a file; empty when it can.
    // Refused: the empty name, a NUL or control byte anywhere, a path with no file
    // name, a file name with nothing before its extension ("", ".", "..", ".scene")
    // and one longer than kMaxFileNameBytes.
    static std::string NameRefusal(std::string_view name);
    // The same for the name of a resource, which names a file by its file name alone:
    // a name that climbs out of the game's folders ("..") is refused too. The empty
    // name is no refusal here: it is the empty handle.
    static std::string ResourceNameRefusal(std::string_view name);
    // Whether the folder `path` (an engine path), every link in it followed, is one of
    // the mounted folders or lies below one: a link inside a game's folder must not
    // carry a written file out of it.
    bool IsInsideMountedFolder(const String& path);
    // The same for the mounted folders of the game's data (every root but the project
    // folder): what lies there is the game's, whatever link leads to it.
    bool IsInsideGameData(const String& path);
    // Every root adds the bare names of its files matching the mask, each name once.
    void ListFiles(Set<String>& names, const String& mask);
    // The same for the files of a resource class ("*." followed by its extension).
    void ListFilesByExtension(Set<String>& names, const MetaClassDescription* description);

    bool SetSpecialDirectory(int index, FileSys_Directory* location);
    FileSys_Directory* GetSpecialDirectory(int index) const;
    String GetSpecialDirectoryPath(int index) const;
    bool SelectSpecialDirectory(int index);

    bool SetCurrentDirectory(FileSys_Directory* location);
    bool SetCurrentDirectoryByPath(const String& path);
    FileSys_Directory* GetCurrentDirectory() const { return mpCurrent; }
    String GetCurrentDirectoryPath() const;
    // Where a lookup found a name: it becomes the current folder (just listed, so no
    // check of the disk).
    void NoteFoundIn(FileSys_Directory* location) { mpCurrent = location; }
    // The path the engine's own write of `name` goes to: an absolute name as it is,
    // a relative one in the current folder (as given when there is none).
    String InCurrentFolder(const String& name) const;

    // The current folder's enumerations; empty when there is none or at the end.
    String FindFirstFile(const String& mask);
    String FindNextFile(const String& mask);
    String FindFirstDirectory(const String& mask);
    String FindNextDirectory(const String& mask);

    // The calling thread's last file error means a missing or failing medium.
    static bool IsMediaError();
    // For loops that repeat an operation after a media error: true when `retry` is on,
    // the last error is a media error and fewer than kMediaErrorAttempts were made
    // (`attempts` counts them).
    static bool RetryAfterMediaError(bool retry, int& attempts);

private:
    // The folder holding `name` when a delete or copy may change it; null (reported
    // when it is an archive, or reached through a link out of the game) when not.
    FileSys_Directory* FindChangeableOwner(const String& name);
    FileSys_Directory* LookUpOwner(const String& name);
    bool IsBelowRoot(const String& path, bool dataOnly);
    static FileSysBase* spInstance;

    FileSys_Directory* mpSpecial[kSpecialCount] = {};
    FileSys_Directory* mpCurrent = nullptr;
    LinkedList<FileSys_Directory> mRoots;
};

// FOpen on the instance; null when there is none.
FileInterface* FileFOpen(const char* name, const char* mode);
