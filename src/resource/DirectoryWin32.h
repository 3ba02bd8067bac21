#pragma once
// A folder on disk as a mounted location. It holds its sub-folders and the archives
// found in it as children, in byte order of their paths; lookups try the folder's own
// files first, then the children in order, depth first. A folder that took its
// sub-folders takes those made later too, as a lookup finds its listing changed.
#include "platform/PlatformFolder.h"
#include "resource/FileSys_Directory.h"

#include <string>
#include <string_view>
#include <vector>

class DirectoryWin32 : public FileSys_Directory {
public:
    DirectoryWin32() = default;
    // `path` ends in '\\'; with `scan` the whole tree of sub-folders below becomes children.
    DirectoryWin32(const String& path, bool scan);
    ~DirectoryWin32() override;

    void SetPath(const String& path, bool scan);
    void ScanSubdirectories();

    String GetPath() const override { return mPath; }
    FileSys_Directory* FindDirectory(const String& path) override;
    FileSys_Directory* FindOwner(const String& name) override;
    bool CompleteName(String& name) override;
    bool Enter() override;
    FileInterface* Open(const String& name, int mode) override;
    void Copy(const String& name, const String& destination) override;
    void Delete(const String& name) override;
    String FindFirstDirectory(const String& mask) override;
    String FindNextDirectory(const String& mask) override;
    String FindFirstFile(const String& mask) override;
    String FindNextFile(const String& mask) override;
    int GetAccess(const String& name) override;
    bool SetWritable(const String& name, bool writable) override;
    void ListFiles(Set<String>& names, const String& mask) override;
    void MountArchives() override;
    void SetRetryOnMediaError(bool on) override;
    void SetDisabled(bool disabled, bool recursive) override;

    // Takes ownership of `child` and puts it before the first child whose path sorts at
    // or after its own (byte order, letter case counts); appends when there is none.
    void InsertChildInOrder(FileSys_Directory* child);
    int GetChildCount() const { return static_cast<int>(mChildren.size()); }
    // Sub-folders made after the scan start disabled (a new language's folder among
    // the disabled ones); otherwise they take this folder's state.
    void SetNewSubfoldersDisabled(bool disabled) { mbNewSubfoldersDisabled = disabled; }
    FileSys_Directory* GetChild(int index) const { return mChildren[size_t(index)]; }

private:
    void ScanSubdirectoriesBelow();
    // Makes children of the sub-folders in `listing` that are not children yet.
    void TakeNewSubfolders(const PlatformFolder::ListingRef& listing);
    // The one place where an archive file found by MountArchives becomes a location
    // (loaded, with this folder's retry setting); null leaves the file unmounted.
    FileSys_Directory* LoadArchive(const String& path);
    // The file-name part of `name` when it names a file in this folder; else empty.
    static String LocalName(const String& name);
    // The folder's own file named by the file-name part of `name` (wildcards allowed),
    // found through the one enumeration of the folder, which the probe ends.
    bool HoldsFile(std::string_view name);
    // The index of the folder's own file matching the file-name part of `name` in its
    // current listing; -1 when none.
    long FindFile(std::string_view name);
    // The index in mpLooked of the file named `part`; -1 when none.
    long FindInLooked(std::string_view part) const;
    // The folder's current listing, kept between lookups; null when it cannot be read.
    // It stays in mpLooked until the next call.
    const PlatformFolder::Listing* CurrentListing();
    PlatformFolder::ListingRef ListFolder(const String& path);
    String BeginEnumeration(const String& pattern, bool folders);
    String ContinueEnumeration(bool folders);
    void EndEnumeration();

    std::vector<FileSys_Directory*> mChildren; // owned
    DirectoryWin32* mpParentFolder = nullptr;  // the folder whose scan made this one
    bool mbTakesSubfolders = false;  // the sub-folders are children
    bool mbLoopsBack = false;  // a link back to a folder above: its sub-folders are not taken
    bool mbNewSubfoldersDisabled = false;
    // The listing whose sub-folders are children: a lookup meeting another takes those
    // made since.
    PlatformFolder::ListingRef mFoldersSeen;
    std::string mNativePath; // mPath with '/' for every separator
    PlatformFolder::HeldListing mHeld;
    PlatformFolder::ListingRef mRetried; // the listing a retry after a media error gave
    const PlatformFolder::Listing* mpLooked = nullptr; // the listing the last lookup used
    // Where the last lookup in mpLooked found its name (-1: not found), the spelling
    // on disk (in mpLooked) and the file-name part looked up: a view into the caller's
    // name, only ever compared by address, so that an open of that same name knows it.
    long mLookedIndex = -1;
    int mLookedFolder = -1; // the folder mHeld keeps open when mpLooked is its listing, else -1
    std::string_view mLookedSpelling;
    std::string_view mLookedPart;

    struct Enumeration {
        PlatformFolder::ListingRef listing; // null when none is running
        size_t next = 0;
        String folderPart; // what results start with
        std::string mask;
    } mEnum;
};
