#include "platform/AtomicFileWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileChangeCount.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFolder.h"

namespace {
constexpr size_t kMaxTempStem = 200;
} // namespace

bool PlatformWriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            PlatformCaptureError();
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool PlatformWriteFileAtomic(std::string_view path, const void* data, size_t size) {
    return PlatformWriteFileAtomicWith(path, -1, [&](int fd) { return PlatformWriteAll(fd, data, size); });
}

bool PlatformWriteFileAtomicWith(std::string_view path, int mode, const std::function<bool(int fd)>& fill) {
    const std::string target = PlatformFolder::Resolve(path);
    // The temporary's name is cut short where the target's would take it past the 255
    // bytes a file name may have.
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string temp = target.substr(0, nameStart + std::min<size_t>(target.size() - nameStart, kMaxTempStem)) +
                       ".tmpXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        PlatformCaptureError();
        return false;
    }
    // mkstemp makes the file private; the result gets the mode asked, else the old
    // file's mode, or what a plain create would give.
    struct stat old;
    if (mode < 0) {
        if (stat(target.c_str(), &old) == 0) {
            mode = int(old.st_mode & 07777);
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = int(0666 & ~mask);
        }
    }
    fchmod(fd, mode_t(mode));
    bool ok = fill(fd);
    if (ok && fsync(fd) != 0) {
        PlatformCaptureError();
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        PlatformCaptureError();
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        PlatformCaptureError();
        ok = false;
    }
    if (!ok) unlink(temp.c_str());
    CountFileChange();
    return ok;
}
