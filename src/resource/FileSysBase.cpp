#include "resource/FileSysBase.h"

#include "core/FileInterface.h"
#include "meta/MetaClassDescription.h"
#include "platform/FileChangeCount.h"
#include "platform/FileWatch.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFolder.h"
#include "resource/FileSys_Directory.h"
#include "resource/FileSystemReport.h"
#include "resource/FileWin32.h"
#include "resource/VQArchive.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

FileSysBase* FileSysBase::spInstance = nullptr;

bool FileSysBase::ClimbsUp(std::string_view path) {
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::string FileSysBase::NameRefusal(std::string_view name) {
    if (name.empty()) return "is empty";
    for (const char c : name) {
        // A NUL is a control byte too: this test only chooses the report's wording.
        if (c == '\0') return "holds a NUL byte";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "holds a control byte";
    }
    const size_t slash = name.find_last_of("\\/");
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (file.empty()) return "has no file name";
    const size_t dot = file.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? file : file.substr(0, dot);
    if (stem.find_first_not_of('.') == std::string_view::npos) return "has no name before its extension";
    if (file.size() > kMaxFileNameBytes)
        return "has a file name of " + std::to_string(file.size()) + " bytes, more than the " +
               std::to_string(kMaxFileNameBytes) + " a file name may have";
    return std::string();
}

std::string FileSysBase::ResourceNameRefusal(std::string_view name) {
    if (name.empty()) return std::string();
    std::string refusal = NameRefusal(name);
    if (refusal.empty() && ClimbsUp(name))
        refusal = "climbs out of the game's folders (\"..\"); a resource is named by its file name alone";
    return refusal;
}

bool FileSysBase::IsInsideMountedFolder(const String& path) { return IsBelowRoot(path, false); }

bool FileSysBase::IsInsideGameData(const String& path) { return IsBelowRoot(path, true); }

bool FileSysBase::IsBelowRoot(const String& path, bool dataOnly) {
    const std::string real = PlatformFolder::RealPath(std::string_view(path.c_str(), path.size()));
    if (real.empty()) return false;
    for (FileSys_Directory* root = mRoots.mpHead; root; root = root->mpNext) {
        // The project folder holds the player's own files (saves, preferences) beside
        // the data's folder; only the roots below it are the game's data.
        if (dataOnly && root == mpSpecial[kProjectFolder]) continue;
        const String rootPath = root->GetPath();
        const std::string rootReal = PlatformFolder::RealPath(std::string_view(rootPath.c_str(), rootPath.size()));
        if (!rootReal.empty() && PlatformFolder::IsFolder(rootReal) && PlatformFolder::IsWithin(real, rootReal))
            return true;
    }
    return false;
}

FileSysBase::FileSysBase() { spInstance = this; }

FileSysBase::~FileSysBase() {
    if (spInstance == this) spInstance = nullptr;
}

// Which file answers a name may change with the locations.
void FileSysBase::AddRoot(FileSys_Directory* root, bool atFront) {
    FileSystemReport(root->GetPath());
    if (atFront)
        mRoots.AddHead(root);
    else
        mRoots.AddTail(root);
    CountFileChange();
}

void FileSysBase::RemoveRoot(FileSys_Directory* root) {
    FileSystemReport(root->GetPath());
    mRoots.Remove(root);
    CountFileChange();
}

// Functions a found file's open runs through are marked hot, which keeps them together
// in the text: every system call costs the process its address translations, and each
// code page touched after one is a page walk.
namespace {
thread_local FileSysBase::OneLookup* tOneLookup = nullptr;
}  // namespace

FileSysBase::OneLookup::OneLookup(const String& name) : mName(name), mpFileSys(spInstance), mpOuter(tOneLookup) {
    // Inside one of the same name, the outer one's answer stands.
    if (mpOuter && mpOuter->mpFileSys == mpFileSys && mpOuter->mName == name) return;
    tOneLookup = this;
}

FileSysBase::OneLookup::~OneLookup() {
    if (tOneLookup == this) tOneLookup = mpOuter;
}

[[gnu::hot]] FileSys_Directory* FileSysBase::FindOwner(const String& name) {
    OneLookup* once = tOneLookup;
    if (!once || once->mpFileSys != this || (&once->mName != &name && once->mName != name)) return LookUpOwner(name);
    if (!once->mLooked) {
        once->mpOwner = LookUpOwner(name);
        once->mLooked = true;
    }
    return once->mpOwner;
}

[[gnu::hot]] FileSys_Directory* FileSysBase::LookUpOwner(const String& name) {
    for (FileSys_Directory* root = mRoots.mpHead; root; root = root->mpNext)
        if (FileSys_Directory* owner = root->FindOwner(name)) return owner;
    return nullptr;
}

bool FileSysBase::Exists(const String& name) { return FindOwner(name) != nullptr; }

namespace {
// Files FileVersion found, watched by the system (FileWatch), by native path: the
// version it gave, under which folder identity and location. An entry goes (and its
// watch) once anything changed; one whose record loaded since stays until then, its
// watch counted against the budget, past which files are asked with a stat.
struct WatchedFile {
    FileWatch::Token token;
    PlatformFolder::Identity folder;
    uint64_t locationVersion = 0;
    uint64_t version = 0;
};
std::mutex gWatchedMutex;
std::unordered_map<std::string, WatchedFile> gWatched;

// The identity of the folder `enginePath` leads to, one stat a folder a FileChangeCount:
// a folder replaced (renamed away, a link led elsewhere) holds other files under the
// same names, and nothing in the old one is touched. Zero when it leads to none.
PlatformFolder::Identity FolderNow(const String& enginePath) {
    struct Asked {
        uint64_t at = 0;
        PlatformFolder::Identity identity;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Asked> asked;
    const uint64_t changes = FileChangeCount();
    const std::string key(enginePath.c_str(), enginePath.size());
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto found = asked.find(key); found != asked.end() && found->second.at == changes)
            return found->second.identity;
    }
    PlatformFolder::Identity identity;
    if (!PlatformFolder::GetIdentity(std::string_view(enginePath.c_str(), enginePath.size()), identity))
        identity = PlatformFolder::Identity{};
    std::lock_guard<std::mutex> lock(mutex);
    asked[key] = Asked{changes, identity};
    return identity;
}
}  // namespace

uint64_t FileSysBase::FileVersion(const String& name) {
    // Asked at every use of a handle whose file would not load, once files may have
    // changed (FileChangeCount): a folder checked since then is not checked again, and
    // the question moves no current folder.
    FileSys_Directory* owner;
    {
        const FileSys_Directory::Inquiry inquiry;
        owner = FindOwner(name);
    }
    if (!owner) return 0;
    // FNV-1a over the location's path and the file's state on disk.
    uint64_t version = 14695981039346656037ull;
    const auto mix = [&version](const void* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            version ^= static_cast<const unsigned char*>(bytes)[i];
            version *= 1099511628211ull;
        }
    };
    const String path = FileSys_Directory::ComparablePath(owner->GetPath());
    mix(path.data(), path.size());
    if (dynamic_cast<VQArchive*>(owner)) return version ? version : 1;
    const String file = owner->GetPath() + name.GetFileName();
    const std::string native = PlatformFolder::ToNative(std::string_view(file.c_str(), file.size()));
    // A file the system watches for us, in the folder the path still leads to, is as
    // it was while the system says nothing touched it: no stat of it.
    const PlatformFolder::Identity folder = FolderNow(owner->GetPath());
    std::lock_guard<std::mutex> lock(gWatchedMutex);
    if (auto known = gWatched.find(native); known != gWatched.end()) {
        const WatchedFile& watched = known->second;
        if (watched.folder.device == folder.device && watched.folder.inode == folder.inode &&
            watched.locationVersion == version && FileWatch::Untouched(watched.token))
            return watched.version;
        FileWatch::Forget(watched.token);
        gWatched.erase(known);
    }
    const FileWatch::Token token = folder.inode ? FileWatch::Watch(native) : FileWatch::Token{};
    const uint64_t location = version;
    PlatformFolder::FileState state;
    if (PlatformFolder::GetFileState(std::string_view(file.c_str(), file.size()), state)) {
        for (const unsigned long long field : {state.device, state.inode, state.size})
            mix(&field, sizeof field);
        for (const long long field : {state.modifiedNs, state.changedNs}) mix(&field, sizeof field);
    }
    version = version ? version : 1;
    if (token.Valid()) gWatched[native] = WatchedFile{token, folder, location, version};
    return version;
}

[[gnu::hot]] FileInterface* FileSysBase::Open(const String& name, int mode) {
    const OneLookup once(name);
    for (FileSys_Directory* root = mRoots.mpHead; root; root = root->mpNext)
        if (FileInterface* file = root->Open(name, mode)) return file;
    return nullptr;
}

FileInterface* FileSysBase::FOpen(const char* name, const char* mode) {
    const char* text = name ? name : "";
    if (mode && mode[0] == 'r') return Open(String(text), FileWin32::kModeRead);
    if (mode && mode[0] == 'w' && mode[1] == 'b') {
        // A created file stays below the folder it is named from.
        if (ClimbsUp(text)) {
            FileSystemReport(String("Refused to create a file outside its folder: ") + text);
            return nullptr;
        }
        return FileWin32::OpenFile(InCurrentFolder(String(text)), FileWin32::kModeWrite);
    }
    return nullptr;
}

// Deletes and copies change the folder holding the file: an archive's members are
// only read, and a folder reached through a link out of the mounted folders is left
// alone.
namespace {
String ArchivePathOf(FileSys_Directory* owner) {
    if (!owner || !dynamic_cast<VQArchive*>(owner)) return String();
    String archive = owner->GetPath();
    archive.resize(archive.size() - 1);  // its path ends in a separator, as a folder's does
    return archive;
}
}  // namespace

String FileSysBase::ArchiveHolding(const String& name) { return ArchivePathOf(FindOwner(name)); }

String FileSysBase::CurrentFolderArchive() const { return ArchivePathOf(mpCurrent); }

FileSys_Directory* FileSysBase::FindChangeableOwner(const String& name) {
    FileSys_Directory* owner = FindOwner(name);
    if (const String archive = ArchivePathOf(owner); !archive.empty()) {
        FileSystemReport("Left \"" + name + "\" as it is: it is a member of the archive \"" + archive +
                         "\", which is only read");
        return nullptr;
    }
    if (owner && !IsInsideMountedFolder(owner->GetPath())) {
        FileSystemReport("Left \"" + name + "\" as it is: its folder \"" + owner->GetPath() +
                         "\" is reached through a link out of the game's folders");
        return nullptr;
    }
    return owner;
}

void FileSysBase::Delete(const String& name) {
    if (FileSys_Directory* owner = FindChangeableOwner(name)) owner->Delete(name);
}

void FileSysBase::Copy(const String& name, const String& destination) {
    if (FileSys_Directory* owner = FindChangeableOwner(name)) owner->Copy(name, destination);
}

int FileSysBase::GetAccess(const String& name) {
    FileSys_Directory* owner = FindOwner(name);
    return owner ? owner->GetAccess(name) : 0;
}

bool FileSysBase::SetWritable(const String& name, bool writable) {
    FileSys_Directory* owner = FindOwner(name);
    return owner ? owner->SetWritable(name, writable) : false;
}

bool FileSysBase::CompleteName(String& name) {
    if (name.empty()) return false;
    String head(name);
    const size_t semicolon = head.find(';');
    if (semicolon != String::npos) head.resize(semicolon);
    if (head.find('\\') != String::npos) return true;
    if (name.size() > 2 && name[1] == ':') return true;
    if (name[0] == '/') return true;
    for (FileSys_Directory* root = mRoots.mpHead; root; root = root->mpNext)
        if (root->CompleteName(name)) return true;
    return false;
}

bool FileSysBase::IsAbsolutePath(const String& name) {
    return (name.size() >= 2 && name[1] == ':') || (!name.empty() && name[0] == '/');
}

FileSys_Directory* FileSysBase::FindDirectory(const String& path) {
    for (FileSys_Directory* root = mRoots.mpHead; root; root = root->mpNext)
        if (FileSys_Directory* hit = root->FindDirectory(path)) return hit;
    return nullptr;
}

void FileSysBase::ListFiles(Set<String>& names, const String& mask) {
    for (FileSys_Directory* root = mRoots.mpHead; root; root = root->mpNext)
        root->ListFiles(names, mask);
}

void FileSysBase::ListFilesByExtension(Set<String>& names,
                                       const MetaClassDescription* description) {
    const char* extension = description ? description->mpExtension : nullptr;
    ListFiles(names, String("*.") + (extension ? extension : ""));
}

bool FileSysBase::SetSpecialDirectory(int index, FileSys_Directory* location) {
    if (index < 0 || index >= kSpecialCount) return false;
    mpSpecial[index] = location;
    return true;
}

FileSys_Directory* FileSysBase::GetSpecialDirectory(int index) const {
    return index >= 0 && index < kSpecialCount ? mpSpecial[index] : nullptr;
}

String FileSysBase::GetSpecialDirectoryPath(int index) const {
    FileSys_Directory* location = GetSpecialDirectory(index);
    return location ? location->GetPath() : String();
}

bool FileSysBase::SelectSpecialDirectory(int index) {
    FileSys_Directory* location = GetSpecialDirectory(index);
    return location ? SetCurrentDirectory(location) : false;
}

bool FileSysBase::SetCurrentDirectory(FileSys_Directory* location) {
    if (!location || !location->Enter()) return false;
    mpCurrent = location;
    return true;
}

bool FileSysBase::SetCurrentDirectoryByPath(const String& path) {
    return SetCurrentDirectory(FindDirectory(String(path)));
}

String FileSysBase::GetCurrentDirectoryPath() const {
    return mpCurrent ? mpCurrent->GetPath() : String();
}

String FileSysBase::InCurrentFolder(const String& name) const {
    return IsAbsolutePath(name) ? name : GetCurrentDirectoryPath() + name;
}

String FileSysBase::FindFirstFile(const String& mask) {
    return mpCurrent ? mpCurrent->FindFirstFile(mask) : String();
}
String FileSysBase::FindNextFile(const String& mask) {
    return mpCurrent ? mpCurrent->FindNextFile(mask) : String();
}
String FileSysBase::FindFirstDirectory(const String& mask) {
    return mpCurrent ? mpCurrent->FindFirstDirectory(mask) : String();
}
String FileSysBase::FindNextDirectory(const String& mask) {
    return mpCurrent ? mpCurrent->FindNextDirectory(mask) : String();
}

bool FileSysBase::IsMediaError() { return PlatformIsMediaError(); }

bool FileSysBase::RetryAfterMediaError(bool retry, int& attempts) {
    return retry && IsMediaError() && ++attempts < kMediaErrorAttempts;
}

FileInterface* FileFOpen(const char* name, const char* mode) {
    FileSysBase* fs = FileSysBase::Get();
    return fs ? fs->FOpen(name, mode) : nullptr;
}
