#include "resource/DirectoryWin32.h"

#include "core/Ascii.h"
#include "platform/FileChangeCount.h"
#include "platform/NameEncoding.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFolder.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"
#include "resource/FileWin32.h"
#include "resource/VQArchive.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

namespace {

String ToString(std::string_view text) { return String(text.data(), text.size()); }

// Every lookup and open scans its name, eight bytes at a time.
// The positions of the last '\\' and the last '/' in `name` (npos when none).
void LastSeparators(std::string_view name, size_t& backslash, size_t& slash) {
    backslash = slash = std::string_view::npos;
    const auto note = [&](uint64_t word, size_t at) {
        const uint64_t b = AsciiMatches(word, '\\'), s = AsciiMatches(word, '/');
        if ((b | s) == 0) return;
        if (b) backslash = at + size_t(63 - std::countl_zero(b)) / 8;
        if (s) slash = at + size_t(63 - std::countl_zero(s)) / 8;
    };
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) note(AsciiLoadWord(name.data() + i), i);
    if (i < name.size()) note(AsciiLoadTail(name.data(), name.size(), i), i);
}

bool IsBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    size_t backslash, slash;
    LastSeparators(name, backslash, slash);
    return backslash == std::string_view::npos && slash == std::string_view::npos;
}

// The file-name part (what String::GetFileName gives: what follows the last '\\', or
// when there is none the last '/') when it is a bare file name (IsBareFileName), else
// empty: one scan.
std::string_view BareFileNamePart(std::string_view name) {
    size_t backslash, slash;
    LastSeparators(name, backslash, slash);
    std::string_view part = name;
    if (backslash != std::string_view::npos) {
        // A '/' after the last '\\' stays in the part.
        if (slash != std::string_view::npos && slash > backslash) return {};
        part = name.substr(backslash + 1);
    } else if (slash != std::string_view::npos) {
        part = name.substr(slash + 1);
    }
    return part.empty() || part == "." || part == ".." ? std::string_view() : part;
}

} // namespace

DirectoryWin32::DirectoryWin32(const String& path, bool scan) { SetPath(path, scan); }

DirectoryWin32::~DirectoryWin32() {
    EndEnumeration();
    for (FileSys_Directory* child : mChildren) delete child;
}

// Which file answers a name may change with the folder's path and its children.
void DirectoryWin32::SetPath(const String& path, bool scan) {
    mPath = path;
    mNativePath = PlatformFolder::ToNative(mPath);
    mFoldersSeen.reset();
    CountFileChange();
    if (scan) ScanSubdirectories();
}

namespace {
// Folders being scanned on the way down to the one scanned now: a link back to one of
// them would make the tree endless.
std::vector<PlatformFolder::Identity>& Scanning() {
    static thread_local std::vector<PlatformFolder::Identity> scanning;
    return scanning;
}
} // namespace

void DirectoryWin32::ScanSubdirectories() {
    mbTakesSubfolders = true;
    std::vector<PlatformFolder::Identity>& scanning = Scanning();
    PlatformFolder::Identity self;
    if (PlatformFolder::GetIdentity(mPath, self)) {
        mbLoopsBack = std::find(scanning.begin(), scanning.end(), self) != scanning.end();
        if (mbLoopsBack) return;
        scanning.push_back(self);
    } else {
        scanning.push_back(PlatformFolder::Identity{});
    }
    ScanSubdirectoriesBelow();
    scanning.pop_back();
}

void DirectoryWin32::ScanSubdirectoriesBelow() {
    std::vector<String> paths;
    for (String p = FindFirstDirectory("*.*"); !p.empty(); p = FindNextDirectory("*.*"))
        paths.push_back(p);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const String& p : paths) {
        auto* child = new DirectoryWin32(p, true);
        child->mpParentFolder = this;
        child->SetRetryOnMediaError(GetRetryOnMediaError());
        mChildren.push_back(child);
    }
    CountFileChange();
}

// Taken as lookups meet them, so that a file another program (or the game's script)
// puts in a new folder is found, at any depth: each new folder changes its parent's
// listing, and the new folder's own tree is scanned as it is taken.
void DirectoryWin32::TakeNewSubfolders(const PlatformFolder::ListingRef& listing) {
    mFoldersSeen = listing;
    if (!listing || mbLoopsBack) return;
    std::set<String> known;
    for (FileSys_Directory* child : mChildren) known.insert(child->GetPath());
    std::vector<String> fresh;
    for (long i = listing->NextEngineMatch("*.*", 0, PlatformFolder::Kind::Folder); i >= 0;
         i = listing->NextEngineMatch("*.*", size_t(i) + 1, PlatformFolder::Kind::Folder)) {
        const PlatformFolder::Entry& e = listing->At(size_t(i));
        if (e.hidden) continue;
        // Spelled as the scan spells a sub-folder's path.
        String path = mPath + ToString(e.name) + "\\";
        if (!known.count(path)) fresh.push_back(std::move(path));
    }
    if (fresh.empty()) return;
    // The folders above this one, as a scan from the top would have them.
    std::vector<PlatformFolder::Identity>& scanning = Scanning();
    const size_t depth = scanning.size();
    std::vector<PlatformFolder::Identity> above;
    for (DirectoryWin32* folder = this; folder; folder = folder->mpParentFolder) {
        PlatformFolder::Identity identity;
        above.push_back(PlatformFolder::GetIdentity(folder->mPath, identity) ? identity : PlatformFolder::Identity{});
    }
    scanning.insert(scanning.end(), above.rbegin(), above.rend());
    for (const String& path : fresh) {
        auto* child = new DirectoryWin32(path, true);
        child->mpParentFolder = this;
        child->SetRetryOnMediaError(GetRetryOnMediaError());
        if (IsDisabled() || mbNewSubfoldersDisabled) child->SetDisabled(true, true);
        InsertChildInOrder(child);
    }
    scanning.resize(depth);
}

FileSys_Directory* DirectoryWin32::FindDirectory(const String& path) {
    if (ComparablePath(path) == ComparablePath(mPath)) return this;
    for (FileSys_Directory* child : mChildren)
        if (FileSys_Directory* hit = child->FindDirectory(path)) return hit;
    return nullptr;
}

// Functions a found file's open runs through are marked hot, which keeps them together
// in the text: every system call costs the process its address translations, and each
// code page touched after one is a page walk.
[[gnu::hot]] FileSys_Directory* DirectoryWin32::FindOwner(const String& name) {
    if (IsDisabled()) return nullptr;
    if (HoldsFile(name)) return this;
    for (FileSys_Directory* child : mChildren) {
        if (FileSys_Directory* hit = child->FindOwner(name)) {
            if (FileSysBase* fs = FileSysBase::Get(); fs && !InInquiry()) fs->NoteFoundIn(hit);
            return hit;
        }
    }
    return nullptr;
}

bool DirectoryWin32::CompleteName(String& name) {
    if (IsDisabled()) return false;
    FileSys_Directory* owner = FindOwner(name);
    if (!owner) return false;
    // The owner holds the file-name part; a folder part of the name must not lead
    // anywhere else.
    name = owner->GetPath() + name.GetFileName();
    return true;
}

// The folder becomes the file system's current one, never the process's working folder.
bool DirectoryWin32::Enter() { return !IsDisabled() && PlatformFolder::IsFolder(mPath); }

[[gnu::hot]] FileInterface* DirectoryWin32::Open(const String& name, int mode) {
    if (IsDisabled()) return nullptr;
    FileSysBase* fs = FileSysBase::Get();
    FileSys_Directory* owner = fs ? fs->FindOwner(name) : FindOwner(name);
    if (!owner) return nullptr;
    if (owner != this) return owner->Open(name, mode);
    // Opening by the spelling on disk spares the system a failed exact-case attempt.
    // The lookup that just named this folder the owner found the name's file-name part
    // in its listing: a bare file name without wildcards.
    std::string_view onDisk;
    const std::string_view whole = name;
    int folderFd = -1;
    if (mLookedIndex >= 0 && mLookedPart.data() + mLookedPart.size() == whole.data() + whole.size()) {
        onDisk = mLookedSpelling;
        // That lookup's stat found the path leading to the folder held open.
        folderFd = mLookedFolder;
    } else {
        onDisk = BareFileNamePart(name);
        if (onDisk.empty()) return nullptr;
        if (!PlatformFolder::HasWildcards(onDisk))
            if (const long i = FindInLooked(onDisk); i >= 0) onDisk = mpLooked->At(size_t(i)).name;
    }
    return FileWin32::OpenFile(mPath, mNativePath, onDisk, mode, folderFd);
}

// A file of the game that is a link is left alone (PlatformFolder::MayChange); the
// report says so.
void DirectoryWin32::Copy(const String& name, const String& destination) {
    const String local = LocalName(name);
    if (local.empty() || !IsBareFileName(destination)) {
        FileSystemReport(name);
    } else if (!PlatformFolder::Copy(mPath + local, mPath + destination)) {
        if (PlatformGetLastError() == ELOOP)
            FileSystemReport("Left \"" + mPath + destination +
                             "\" as it is: it is a link, and a copy is not written through one");
        else
            FileSystemReport(name);
    }
}

void DirectoryWin32::Delete(const String& name) {
    const String local = LocalName(name);
    if (local.empty()) {
        FileSystemReport(mPath + local);
    } else if (!PlatformFolder::Delete(mPath + local)) {
        if (PlatformGetLastError() == ELOOP)
            FileSystemReport("Left \"" + mPath + local + "\" as it is: it is a link, and a file is not deleted through one");
        else
            FileSystemReport(mPath + local);
    }
}

int DirectoryWin32::GetAccess(const String& name) {
    const String local = LocalName(name);
    return local.empty() ? 0 : PlatformFolder::GetAccess(mPath + local);
}

bool DirectoryWin32::SetWritable(const String& name, bool writable) {
    const String local = LocalName(name);
    if (!local.empty() && !PlatformFolder::SetWritable(mPath + local, writable) && PlatformGetLastError() == ELOOP)
        FileSystemReport("Left \"" + mPath + local +
                         "\" as it is: it is a link, and a file's permissions are not changed through one");
    return true;
}

String DirectoryWin32::FindFirstDirectory(const String& mask) {
    if (IsDisabled()) return String();
    return BeginEnumeration(mPath + mask, true);
}

String DirectoryWin32::FindNextDirectory(const String&) {
    if (IsDisabled()) return String();
    return ContinueEnumeration(true);
}

String DirectoryWin32::FindFirstFile(const String& mask) {
    if (IsDisabled()) return String();
    return BeginEnumeration(mask.HasPathSeparator() ? mask : mPath + mask, false);
}

String DirectoryWin32::FindNextFile(const String&) {
    if (IsDisabled()) return String();
    return ContinueEnumeration(false);
}

void DirectoryWin32::ListFiles(Set<String>& names, const String& mask) {
    if (IsDisabled()) return;
    for (String p = FindFirstFile(mask); !p.empty(); p = FindNextFile(mask))
        names.insert(p.GetFileName());
    for (FileSys_Directory* child : mChildren) child->ListFiles(names, mask);
}

void DirectoryWin32::MountArchives() {
    for (FileSys_Directory* child : mChildren) child->MountArchives();
    std::vector<String> archives;
    for (String p = FindFirstFile("*.vqarch"); !p.empty(); p = FindNextFile("*.vqarch"))
        archives.push_back(p);
    for (const String& p : archives)
        if (FileSys_Directory* archive = LoadArchive(p)) InsertChildInOrder(archive);
}

void DirectoryWin32::SetRetryOnMediaError(bool on) {
    FileSys_Directory::SetRetryOnMediaError(on);
    for (FileSys_Directory* child : mChildren) child->SetRetryOnMediaError(on);
}

void DirectoryWin32::SetDisabled(bool disabled, bool recursive) {
    FileSys_Directory::SetDisabled(disabled, recursive);
    if (recursive)
        for (FileSys_Directory* child : mChildren) child->SetDisabled(disabled, recursive);
}

void DirectoryWin32::InsertChildInOrder(FileSys_Directory* child) {
    const String path = child->GetPath();
    auto at = std::find_if(mChildren.begin(), mChildren.end(),
                           [&](FileSys_Directory* c) { return c->GetPath() >= path; });
    mChildren.insert(at, child);
    CountFileChange();
}

FileSys_Directory* DirectoryWin32::LoadArchive(const String& path) {
    auto* archive = new VQArchive();
    archive->SetRetryOnMediaError(GetRetryOnMediaError());
    archive->Load(path);
    return archive;
}

String DirectoryWin32::LocalName(const String& name) { return ToString(BareFileNamePart(name)); }

[[gnu::hot]] bool DirectoryWin32::HoldsFile(std::string_view name) {
    EndEnumeration();
    return FindFile(name) >= 0;
}

[[gnu::hot]] long DirectoryWin32::FindFile(std::string_view name) {
    mLookedIndex = -1;
    const PlatformFolder::LookupName key(name, PlatformFolder::LookupName::FileNamePart{});
    const std::string_view part = key.Name();
    if (part.empty()) return -1;
    if (key.HasWildcards()) {
        const PlatformFolder::Listing* listing = CurrentListing();
        return listing ? listing->NextEngineMatch(part, 0, PlatformFolder::Kind::File) : -1;
    }
    // The listing is most likely the one the last lookup used: its index slot is
    // fetched while the folder's stamps are checked, and so are the paths an open
    // composes its own from.
    if (mpLooked) mpLooked->Prefetch(key);
    __builtin_prefetch(mPath.data());
    __builtin_prefetch(mNativePath.data());
    const PlatformFolder::Listing* listing = CurrentListing();
    if (!listing) return -1;
    // A name beyond ASCII is in the game's code page, and is on disk in the same bytes
    // (as files were once named) or in UTF-8.
    const long i = HasNonAscii(part) ? listing->FindEngineName(part, PlatformFolder::Kind::File, &mLookedSpelling)
                                     : listing->Find(key, PlatformFolder::Kind::File, &mLookedSpelling);
    mLookedPart = part;
    mLookedIndex = i;
    return i;
}

long DirectoryWin32::FindInLooked(std::string_view part) const {
    return mpLooked && !part.empty() ? mpLooked->FindEngineName(part, PlatformFolder::Kind::File) : -1;
}

[[gnu::hot]] const PlatformFolder::Listing* DirectoryWin32::CurrentListing() {
    mLookedIndex = -1;
    mRetried.reset();
    const bool recent = InInquiry();
    mpLooked = mHeld.Get(mPath.empty() ? std::string_view(".") : mPath, recent);
    // An open relies on the folder the lookup's own stat found; a recent listing had none.
    mLookedFolder = recent ? -1 : mHeld.Folder();
    if (!mpLooked) {
        // Not readable: the retry rule of every other listing applies.
        mRetried = ListFolder(mPath);
        mpLooked = mRetried.get();
    }
    // The folder changed since its sub-folders were looked at: one may be new.
    if (mbTakesSubfolders && mpLooked && mpLooked != mFoldersSeen.get())
        TakeNewSubfolders(mRetried ? mRetried : mHeld.Shared());
    return mpLooked;
}

PlatformFolder::ListingRef DirectoryWin32::ListFolder(const String& path) {
    PlatformFolder::ListingRef listing;
    int attempts = 0;
    while (!(listing = PlatformFolder::List(path.empty() ? std::string_view(".") : path)) &&
           FileSysBase::RetryAfterMediaError(GetRetryOnMediaError(), attempts)) {
    }
    return listing;
}

String DirectoryWin32::BeginEnumeration(const String& pattern, bool folders) {
    EndEnumeration();
    const std::string_view text = pattern;
    const size_t cut = text.find_last_of("\\/");
    const std::string_view folder = cut == std::string_view::npos ? "" : text.substr(0, cut + 1);
    mEnum.listing = ListFolder(ToString(folder));
    if (!mEnum.listing) return String();
    mEnum.folderPart = ToString(folder);
    mEnum.mask = std::string(text.substr(folder.size()));
    mEnum.next = 0;
    return ContinueEnumeration(folders);
}

String DirectoryWin32::ContinueEnumeration(bool folders) {
    while (mEnum.listing) {
        const long i = mEnum.listing->NextEngineMatch(
            mEnum.mask, mEnum.next, folders ? PlatformFolder::Kind::Folder : PlatformFolder::Kind::File);
        if (i < 0) break;
        mEnum.next = size_t(i) + 1;
        const PlatformFolder::Entry& e = mEnum.listing->At(size_t(i));
        if (folders && e.hidden) continue;
        // A file's name as the game's texts spell it, which finds it again; a folder
        // keeps the system's spelling, the path that leads there.
        String result = mEnum.folderPart + (folders ? ToString(e.name) : ToString(NameFromDisk(e.name)));
        if (folders) result += '\\';
        return result;
    }
    EndEnumeration();
    return String();
}

void DirectoryWin32::EndEnumeration() {
    mEnum.listing.reset();
    mEnum.next = 0;
}
