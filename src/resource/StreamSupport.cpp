/*
 * Carries the stream layer's file requests to the mounted file system or straight to the platform.
 * Requests by name ask the current FileSysBase and fall back to a null, empty, zero or false
 * result, or the name itself, when there is none. Requests by path skip that lookup. To replace a
 * file, StreamWriteRefusal vets and may redirect the target, StreamCreateTemporary makes the new
 * file, and StreamReplaceFile renames it into place.
 */
#include "meta/StreamSupport.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/PlatformError.h"
#include "platform/PlatformFolder.h"
#include "platform/PlatformTempFile.h"
#include "resource/FileSysBase.h"
#include "resource/FileSys_Directory.h"
#include "resource/FileWin32.h"

namespace {

FileSysBase* FileSys()
{
    return FileSysBase::Get();
}

} // namespace

FileInterface* StreamOpenForRead(const String& name, String* foundPath)
{
    FileSysBase* fs = FileSys();
    if (!fs)
        return nullptr;
    // Lives until the function returns, so it spans both the open and the second lookup in
    // StreamFoundPath.
    const FileSysBase::OneLookup once(name);
    FileInterface* file = fs->FOpen(name.c_str(), "rb");
    if (file && foundPath)
        *foundPath = StreamFoundPath(name);
    return file;
}

String StreamCurrentFolder()
{
    FileSysBase* fs = FileSys();
    return fs ? fs->GetCurrentDirectoryPath() : String();
}

String StreamFoundPath(const String& name)
{
    FileSysBase* fs = FileSys();
    FileSys_Directory* owner = fs ? fs->FindOwner(name) : nullptr;
    // An archive's path ends in a backslash, so "x.prop" owned by archive "pack" gives
    // "pack\x.prop"; a name without an owner comes back unchanged.
    return owner ? owner->GetPath() + name.GetFileName() : name;
}

bool StreamSetCurrentFolder(const String& path)
{
    FileSysBase* fs = FileSys();
    return fs && fs->SetCurrentDirectoryByPath(path);
}

bool StreamSelectSpecialFolder(int index)
{
    FileSysBase* fs = FileSys();
    return fs && fs->SelectSpecialDirectory(index);
}

String StreamSpecialFolderPath(int index)
{
    FileSysBase* fs = FileSys();
    return fs ? fs->GetSpecialDirectoryPath(index) : String();
}

bool StreamCompleteName(String& name)
{
    FileSysBase* fs = FileSys();
    return fs && fs->CompleteName(name);
}

int StreamGetAccess(const String& name)
{
    FileSysBase* fs = FileSys();
    return fs ? fs->GetAccess(name) : 0;
}

bool StreamSetWritable(const String& name, int flags)
{
    FileSysBase* fs = FileSys();
    // Only bit 0 counts: flags 3 asks for writable, 2 for read-only.
    return fs && fs->SetWritable(name, (flags & 1) != 0);
}

FileInterface* StreamOpenPath(const String& path)
{
    return FileWin32::OpenFile(path, FileWin32::kModeRead);
}

void StreamDeletePath(const String& path)
{
    // A folder or a missing path is left alone.
    if (PlatformFolder::IsFile(path.c_str()))
        PlatformFolder::Delete(path.c_str());
}

FileInterface* StreamCreateTemporary(const String& folder, const String& fileName, String& path)
{
    FileInterface* made = nullptr;
    // The callback keeps the open file in `made`, so the path and the handle returned belong to
    // the same candidate.
    const std::string created = PlatformTempFile::Create(folder.c_str(), fileName.c_str(), [&](const std::string& candidate) {
        made = FileWin32::CreateNew(String(candidate.c_str()));
        return made != nullptr;
    });
    path = String(created.c_str());
    return made;
}

void StreamRemoveStaleTemporaries(const String& folder, const String& fileName)
{
    PlatformTempFile::RemoveStale(folder.c_str(), fileName.c_str());
}

// An empty result means the write may go ahead, with `folder` and `fileName` possibly changed to a
// link's target; on refusal both stay as passed.
String StreamWriteRefusal(String& folder, String& fileName, bool playersFile)
{
    const std::string refusal = FileSysBase::NameRefusal(std::string_view(fileName.c_str(), fileName.size()));
    if (!refusal.empty())
        return String(("the name " + refusal).c_str());
    FileSysBase* fs = FileSys();
    // An empty folder stands for the current one, so it is tested as ".".
    if (!fs || !fs->IsInsideMountedFolder(folder.empty() ? String(".") : folder))
        return String("the folder is not inside a mounted folder");
    std::string leadsTo;
    const String path = folder + fileName;
    if (!PlatformFolder::MayChange(std::string_view(path.c_str(), path.size()),
                                   playersFile ? PlatformFolder::Owner::Player : PlatformFolder::Owner::Game,
                                   &leadsTo)) {
        // The error code is read right after MayChange, before another call can overwrite it.
        if (!playersFile && PlatformGetLastError() == ELOOP)
            return String("the file there is a link, which is left as it is");
        return String("the file there is a link that leads to no file that can be written");
    }
    if (!leadsTo.empty()) {
        // "/data/saves/x.prop" has its last slash at 11, giving "/data/saves/" and "x.prop".
        // Without a slash, npos + 1 wraps to 0: the folder is empty and the name whole.
        const size_t slash = leadsTo.rfind('/');
        const String targetFolder(leadsTo.substr(0, slash + 1).c_str());
        // The player's link stops at the game's data: written there, it would replace
        // a file the game reads (an archive, a property set) with the player's.
        if (fs->IsInsideGameData(targetFolder))
            return String(("the file there is a link into the game's data (\"" + leadsTo +
                           "\"), which is left as it is").c_str());
        folder = targetFolder;
        fileName = String(leadsTo.substr(slash + 1).c_str());
    }
    return String();
}

String StreamCurrentFolderArchive()
{
    FileSysBase* fs = FileSys();
    return fs ? fs->CurrentFolderArchive() : String();
}

bool StreamReplaceFile(const String& from, const String& to)
{
    return PlatformFolder::Rename(from.c_str(), to.c_str());
}
