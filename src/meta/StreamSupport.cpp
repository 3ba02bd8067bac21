/*
 * Forwards the serialiser's file requests to the engine's file layer. Calls that take a name or a
 * folder index go through the mounted file system and, when there is none, answer with null,
 * false, 0 or an empty string. Calls that take a path go straight to FileWin32 or PlatformFolder.
 */
#include "meta/StreamSupport.h"

#include <unistd.h>

#include <cstdio>

#include "platform/PlatformFolder.h"
#include "resource/FileSysBase.h"
#include "resource/FileWin32.h"

namespace {

FileSysBase* FileSys()
{
    return FileSysBase::Get();
}

} // namespace

FileInterface* StreamOpenForRead(const String& name)
{
    FileSysBase* fs = FileSys();
    return fs ? fs->FOpen(name.c_str(), "rb") : nullptr;
}

String StreamCurrentFolder()
{
    FileSysBase* fs = FileSys();
    return fs ? fs->GetCurrentDirectoryPath() : String();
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
    // Bit 0 alone decides: 1 sets the file writable, 2 clears that.
    return fs && fs->SetWritable(name, (flags & 1) != 0);
}

FileInterface* StreamCreateFile(const String& path)
{
    return FileWin32::OpenFile(path, FileWin32::kModeWrite);
}

FileInterface* StreamOpenPath(const String& path)
{
    return FileWin32::OpenFile(path, FileWin32::kModeRead);
}

void StreamDeletePath(const String& path)
{
    if (PlatformFolder::IsFile(path.c_str()))
        PlatformFolder::Delete(path.c_str());
}

// No separator is added, so the folder must end in one. For "a.vers", process 4321 and counter 7
// the name is "a.vers.4321.7.tmp". A taken name moves on to the next counter value; after 100
// taken names the result is null and `path` is untouched.
FileInterface* StreamCreateUniqueFile(const String& folder, const String& fileName, String& path)
{
    // The process id keeps other processes out; the counter keeps this one's streams apart.
    static unsigned sCounter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof(suffix), ".%ld.%u.tmp", long(getpid()), sCounter++);
        String candidate = folder + fileName + suffix;
        if (PlatformFolder::IsFile(candidate.c_str()) || PlatformFolder::IsFolder(candidate.c_str()))
            continue;
        // Set before the open, so `path` is filled even if the open then fails.
        path = candidate;
        return FileWin32::OpenFile(candidate, FileWin32::kModeWrite);
    }
    return nullptr;
}

bool StreamReplaceFile(const String& from, const String& to)
{
    // rename takes native paths, so both are resolved first. It replaces an existing target in one
    // step, but fails across file systems.
    std::string source = PlatformFolder::Resolve(from.c_str());
    std::string target = PlatformFolder::Resolve(to.c_str());
    return std::rename(source.c_str(), target.c_str()) == 0;
}
