/*
 * Implements what locations have in common whatever holds their files: two flag bits, the form
 * paths are compared in, and a per-thread mark saying that an Inquiry is alive.
 */
#include "resource/FileSys_Directory.h"

#include "platform/FileChangeCount.h"

namespace {
thread_local bool tInquiry = false;
}  // namespace

FileSys_Directory::~FileSys_Directory() = default;

// The previous value is kept, so a nested Inquiry ending first leaves the mark set for the outer
// one.
FileSys_Directory::Inquiry::Inquiry() : mOuter(tInquiry) { tInquiry = true; }
FileSys_Directory::Inquiry::~Inquiry() { tInquiry = mOuter; }
bool FileSys_Directory::InInquiry() { return tInquiry; }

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
    // Which file answers a name may change with it.
    CountFileChange();
}
