#include "resource/FileSys_Directory.h"

FileSys_Directory::~FileSys_Directory() = default;

String FileSys_Directory::ComparablePath(String path) {
    path.ToLower();
    path.ToBackslashes();
    return path;
}

void FileSys_Directory::SetRetryOnMediaError(bool on) {
    mFlags = on ? (mFlags | kRetryOnMediaError) : (mFlags & ~kRetryOnMediaError);
}

void FileSys_Directory::SetDisabled(bool disabled, bool) {
    mFlags = disabled ? (mFlags | kDisabled) : (mFlags & ~kDisabled);
}
