/*
 * Serves file calls from memory through one shared position, over a caller's vector, an owned copy
 * or a read-only view; only the vector forms can be written.
 */
#include "core/MemoryFile.h"

#include <algorithm>
#include <cstring>

// mpBytes points at this object's own mOwned, so a member-wise copy would still use the source's
// vector.
MemoryFile::MemoryFile(const void* data, int size)
    : mOwned(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (size > 0 ? size : 0)),
      mpBytes(&mOwned) {}

MemoryFile* MemoryFile::Over(const void* data, int size) {
    auto* file = new MemoryFile;
    file->mpView = static_cast<const uint8_t*>(data);
    file->mViewSize = size > 0 ? size_t(size) : 0;
    return file;
}

bool MemoryFile::Seek(int offset, int origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(mPosition) : int64_t(Size());
    const int64_t to = base + offset;
    if (to < 0 || (origin != 0 && origin != 1 && origin != 2)) return false;
    mPosition = size_t(to);
    return true;
}

int MemoryFile::Read(void* buffer, int count) {
    if (count <= 0 || mPosition >= Size()) return 0;
    const size_t n = std::min(size_t(count), Size() - mPosition);
    std::memcpy(buffer, Data() + mPosition, n);
    mPosition += n;
    return int(n);
}

int MemoryFile::Write(const void* buffer, int count) {
    if (count <= 0 || !mpBytes) return 0;
    // The position may lie past the end: with 4 bytes held, writing 2 at 10 grows to 12 and
    // zero-fills 4 to 9.
    if (mpBytes->size() < mPosition + size_t(count)) mpBytes->resize(mPosition + size_t(count));
    std::memcpy(mpBytes->data() + mPosition, buffer, size_t(count));
    mPosition += size_t(count);
    return count;
}
