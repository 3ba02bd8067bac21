#include "platform/PlatformFile.h"

#include "core/Ascii.h"
#include "platform/FileChangeCount.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool PlatformFile::Open(std::string_view path, Access access) {
    if (path.size() >= 512) return Open(path, PlatformFolder::ToNative(path).c_str(), access);
    // The usual path is converted on the stack, eight bytes a step; the last word is
    // stored whole, within the buffer.
    char native[512 + 8];
    const size_t n = path.size();
    const auto store = [&](uint64_t word, size_t at) {
        word ^= (AsciiMatches(word, '\\') >> 7) * ('\\' ^ '/');
        std::memcpy(native + at, &word, 8);
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) store(AsciiLoadWord(path.data() + i), i);
    if (i < n) store(AsciiLoadTail(path.data(), n, i), i);
    native[n] = '\0';
    return Open(path, native, access);
}

// Functions a found file's open runs through are marked hot, which keeps them together
// in the text: every system call costs the process its address translations, and each
// code page touched after one is a page walk.
[[gnu::hot]] bool PlatformFile::Open(std::string_view path, const char* native, Access access, int folderFd,
                        const char* inFolder) {
    Close();
    // A pipe or a device under a file's name must not hold the open (or a read) for
    // ever: a plain file ignores the flag.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (access) {
    case Access::Read: flags |= O_RDONLY; break;
    case Access::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Access::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case Access::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case Access::AttrOnly: flags |= O_PATH; break;
    }
    auto openNative = [&](const char* at) {
        do {
            mFd = open(at, flags, 0666);
        } while (mFd < 0 && errno == EINTR);
    };
    if (flags & O_CREAT) {
        // An existing file of another letter case is the one to replace.
        openNative(PlatformFolder::Resolve(path).c_str());
    } else {
        if (folderFd >= 0) {
            do {
                mFd = openat(folderFd, inFolder, flags);
            } while (mFd < 0 && errno == EINTR);
        }
        if (mFd < 0) openNative(native);
        if (mFd < 0 && errno == ENOENT) {
            const std::string resolved = PlatformFolder::Resolve(path);
            if (resolved != native) openNative(resolved.c_str());
            else errno = ENOENT;
        }
    }
    // A file made or emptied.
    if (flags & (O_WRONLY | O_RDWR)) CountFileChange();
    if (mFd < 0) {
        PlatformCaptureError();
        return false;
    }
    mWriting = (flags & (O_WRONLY | O_RDWR)) != 0;
    // Opening for writing already fails on a folder (EISDIR). For reading, a folder
    // fails the first read; only an answer that settles nothing (nothing read, as a
    // pipe without a writer answers too) asks for the status. Only a plain file is read.
    int refused = 0;
    if (access == Access::Read) {
        ssize_t n;
        do {
            n = read(mFd, mHead, sizeof mHead);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) mHeadLength = int(n);
        if (n < 0 && errno == EISDIR) refused = EISDIR;
        struct stat st;
        if (n <= 0 && !refused && fstat(mFd, &st) == 0 && !S_ISREG(st.st_mode))
            refused = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    } else if (access == Access::AttrOnly) {
        struct stat st;
        if (fstat(mFd, &st) == 0 && S_ISDIR(st.st_mode)) refused = EISDIR;
    }
    if (refused) {
        Close();
        PlatformSetLastError(refused);
        return false;
    }
    return true;
}

[[gnu::hot]] void PlatformFile::Close() {
    if (mFd >= 0) close(mFd);
    // What was written is whole now.
    if (mWriting) CountFileChange();
    mWriting = false;
    mFd = -1;
    DropHead();
}

[[gnu::hot]] int64_t PlatformFile::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    int64_t done = 0;
    if (mHeadLength > 0) {
        done = std::min<int64_t>(count, mHeadLength - mHeadCursor);
        std::memcpy(buffer, mHead + mHeadCursor, size_t(done));
        mHeadCursor += int(done);
        if (done == count) return done;
        DropHead(); // the descriptor stands right after the head
    }
    while (done < count) {
        ssize_t n = read(mFd, static_cast<char*>(buffer) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            PlatformCaptureError();
            return done ? done : -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t PlatformFile::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    CountFileChange();
    int64_t done = 0;
    while (done < count) {
        ssize_t n = write(mFd, static_cast<const char*>(buffer) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            PlatformCaptureError();
            return done ? done : -1;
        }
        done += n;
    }
    return done;
}

int64_t PlatformFile::Seek(int64_t offset, Origin origin) {
    if (mHeadLength > 0 && origin != Origin::End) {
        const int64_t target = origin == Origin::Begin ? offset : mHeadCursor + offset;
        if (target >= 0 && target <= mHeadLength) {
            mHeadCursor = int(target);
            return target;
        }
        // The descriptor stands after the head, not at the file's position.
        if (origin == Origin::Current) offset -= mHeadLength - mHeadCursor;
    }
    const int whence = origin == Origin::Current ? SEEK_CUR : origin == Origin::End ? SEEK_END
                                                                                    : SEEK_SET;
    off_t pos = lseek(mFd, off_t(offset), whence);
    if (pos < 0) {
        PlatformCaptureError();
        return -1;
    }
    DropHead();
    return int64_t(pos);
}

int64_t PlatformFile::Size() const {
    struct stat st;
    if (fstat(mFd, &st) != 0) {
        PlatformCaptureError();
        return -1;
    }
    return int64_t(st.st_size);
}

bool PlatformFile::Sync() {
    if (fsync(mFd) == 0) return true;
    PlatformCaptureError();
    return false;
}
