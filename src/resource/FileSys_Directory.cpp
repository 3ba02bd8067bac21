#include "resource/FileSys_Directory.h"

FileSys_Directory::~FileSys_Directory() = default;

void FileSys_Directory::SetRetryOnMediaError(bool on) {
    mFlags = on ? (mFlags | kRetryOnMediaError) : (mFlags & ~kRetryOnMediaError);
}

void FileSys_Directory::SetDisabled(bool disabled, bool) {
    mFlags = disabled ? (mFlags | kDisabled) : (mFlags & ~kDisabled);
}
