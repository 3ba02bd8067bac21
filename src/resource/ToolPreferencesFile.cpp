#include "resource/ToolPreferencesFile.h"

#include <vector>

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/AtomicFileWrite.h"
#include "platform/PlatformFolder.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"

String ToolPreferencesPath(const String& fileName) {
    FileSysBase* files = FileSysBase::Get();
    const String home = files ? files->GetSpecialDirectoryPath(FileSysBase::kToolDataHome) : String();
    const String inHome = "Preferences\\" + fileName;
    return !home.empty() || !files ? home + inHome : files->InCurrentFolder(inHome);
}

bool WriteToolPreferencesFile(const String& fileName, PropertySet& set) {
    FileSysBase* files = FileSysBase::Get();
    if (files) files->SetWritable(fileName, true);
    // The file stream reaches only mounted folders, and the tool home's
    // "Preferences" folder (or the current folder's) rarely is one: the body is
    // made in memory and the file written by its native path, separators made '/'.
    const String path = ToolPreferencesPath(fileName);
    std::vector<uint8_t> bytes;
    bool written = false;
    {
        MetaStream stream;
        if (stream.OpenMemoryWrite(path, &bytes)) {
            PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), stream);
            const bool failed = stream.HasFailed();
            written = stream.Close() && !failed;
        }
    }
    if (written) written = PlatformWriteFileAtomic(std::string_view(path.c_str(), path.size()), bytes.data(), bytes.size());
    if (files) files->SetWritable(fileName, false);
    // Read-only afterwards even where the file system does not know the name,
    // as it mostly does not: the written path itself loses its write bits.
    const std::string_view native(path.c_str(), path.size());
    if (PlatformFolder::GetAccess(native)) PlatformFolder::SetWritable(native, false);
    return written;
}
