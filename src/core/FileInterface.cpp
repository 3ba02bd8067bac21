#include "core/FileInterface.h"

#include <climits>

namespace {
// size x count without overflow; a product that fits no int asks for as much as can be.
int ByteCount(int size, int count) {
    long long n = static_cast<long long>(size) * count;
    return n <= 0 ? 0 : n > INT_MAX ? INT_MAX : static_cast<int>(n);
}
} // namespace

FileInterface::~FileInterface() = default;

void FileFClose(FileInterface* file) { file->Close(); }
int FileFSeek(FileInterface* file, int offset, int origin) {
    return file->Seek(offset, origin) ? 1 : 0;
}
int FileFTell(FileInterface* file) { return file->Tell(); }
int FileFRead(void* buffer, int size, int count, FileInterface* file) {
    return file->Read(buffer, ByteCount(size, count));
}
int FileFWrite(const void* buffer, int size, int count, FileInterface* file) {
    return file->Write(buffer, ByteCount(size, count));
}

int FileSizeFromStart(FileInterface* file) {
    if (!file->Seek(0, 2)) return -1;
    const int size = file->Tell();
    if (size < 0 || !file->Seek(0, 0)) return -1;
    return size;
}
