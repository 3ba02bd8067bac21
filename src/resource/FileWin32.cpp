#include "resource/FileWin32.h"

#include "platform/PlatformError.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr int kOpenAttempts = 10;
constexpr unsigned kOpenRetryDelayMs = 5;
constexpr int kSeekAttempts = 8;

PlatformFile::Access AccessForMode(int mode) {
    switch (mode) {
    case FileWin32::kModeWrite:
    case FileWin32::kModeWriteAlso: return PlatformFile::Access::Write;
    case FileWin32::kModeRead: return PlatformFile::Access::Read;
    default: return PlatformFile::Access::AttrOnly;
    }
}

// Only an interrupted call or a failing medium can go away by asking again; a bad
// offset or handle never does.
bool SeekErrorMayPass() {
    const int code = PlatformGetLastError();
    return code == EINTR || code == EAGAIN || FileSysBase::IsMediaError();
}

} // namespace

FileWin32* FileWin32::OpenFile(String name, int mode) {
    FileWin32* file = new FileWin32;
    if (!file->OpenWithRetries(name, nullptr, mode)) {
        delete file;
        return nullptr;
    }
    file->mName = std::move(name);
    return file;
}

// Functions a found file's open runs through are marked hot, which keeps them together
// in the text: every system call costs the process its address translations, and each
// code page touched after one is a page walk.
[[gnu::hot]] FileWin32* FileWin32::OpenFile(std::string_view folder, std::string_view nativeFolder,
                               std::string_view fileName, int mode, int folderFd) {
    const size_t length = folder.size() + fileName.size();
    if (length == 0 || length > kOwnNameSize || nativeFolder.size() + fileName.size() > kOwnNameSize) {
        String name(length, '\0');
        std::memcpy(name.data(), folder.data(), folder.size());
        std::memcpy(name.data() + folder.size(), fileName.data(), fileName.size());
        return OpenFile(std::move(name), mode);
    }
    FileWin32* file = new FileWin32;
    std::memcpy(file->mOwnName, folder.data(), folder.size());
    std::memcpy(file->mOwnName + folder.size(), fileName.data(), fileName.size());
    char native[kOwnNameSize + 1];
    std::memcpy(native, nativeFolder.data(), nativeFolder.size());
    std::memcpy(native + nativeFolder.size(), fileName.data(), fileName.size());
    native[nativeFolder.size() + fileName.size()] = '\0';
    if (!file->OpenWithRetries(std::string_view(file->mOwnName, length), native, mode, folderFd,
                               native + nativeFolder.size())) {
        delete file;
        return nullptr;
    }
    file->mOwnNameLength = length;
    return file;
}

[[gnu::hot]] bool FileWin32::OpenWithRetries(std::string_view path, const char* native, int mode, int folderFd,
                                const char* inFolder) {
    const PlatformFile::Access access = AccessForMode(mode);
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // The folder was checked just before the first attempt only.
        if (native ? mFile.Open(path, native, access, attempt == 0 ? folderFd : -1, inFolder)
                   : mFile.Open(path, access))
            return true;
        PlatformSleepMs(kOpenRetryDelayMs);
    }
    FileSystemReportPlain(String(PlatformErrorText().c_str()));
    FileSystemReport("Unable to open file " + String(path));
    return false;
}

FileWin32* FileWin32::CreateNew(const String& path) {
    FileWin32* file = new FileWin32;
    if (file->mFile.Open(path, PlatformFile::Access::CreateNew)) {
        file->SetName(path);
        return file;
    }
    delete file;
    return nullptr;
}

FileWin32::~FileWin32() = default;

namespace {
// Under the sanitizers every file has its own block, so that a use after Close is caught.
#ifndef ENGINE_SANITIZE
std::atomic<void*> gSpareFile{nullptr};
#endif
} // namespace

[[gnu::hot]] void* FileWin32::operator new(size_t size) {
#ifndef ENGINE_SANITIZE
    if (size == sizeof(FileWin32))
        if (void* spare = gSpareFile.exchange(nullptr, std::memory_order_acquire)) return spare;
#endif
    return ::operator new(size);
}

[[gnu::hot]] void FileWin32::operator delete(void* p, [[maybe_unused]] size_t size) {
#ifndef ENGINE_SANITIZE
    void* none = nullptr;
    if (size == sizeof(FileWin32) && gSpareFile.compare_exchange_strong(none, p, std::memory_order_release))
        return;
#endif
    // The unsized form: clang declares the sized one only with -fsized-deallocation.
    ::operator delete(p);
}

String FileWin32::GetName() {
    return mOwnNameLength ? String(mOwnName, mOwnNameLength) : mName;
}

void FileWin32::SetName(const String& name) {
    mOwnNameLength = 0;
    mName = name;
}

[[gnu::hot]] void FileWin32::Close() {
    mFile.Close();
    delete this;
}

bool FileWin32::Seek(int offset, int origin) {
    if (!mFile.IsOpen()) return false;
    // Sequential readers seek before every read; staying put costs nothing.
    if (origin == 0 && offset == mPosition) return true;
    const PlatformFile::Origin from = origin == 1   ? PlatformFile::Origin::Current
                                      : origin == 2 ? PlatformFile::Origin::End
                                                    : PlatformFile::Origin::Begin;
    for (int attempt = 1;; ++attempt) {
        const int64_t pos = mFile.Seek(offset, from);
        if (pos > INT_MAX) {
            // Beyond what the tracked position can hold: go back to where we were.
            mFile.Seek(mPosition, PlatformFile::Origin::Begin);
            PlatformSetLastError(EOVERFLOW);
            return false;
        }
        if (pos >= 0) {
            mPosition = static_cast<int>(pos);
            return true;
        }
        if (attempt >= kSeekAttempts || !SeekErrorMayPass()) return false;
    }
}

int FileWin32::Tell() { return mPosition; }

[[gnu::hot]] int FileWin32::Read(void* buffer, int count) {
    if (!mFile.IsOpen() || count <= 0) return 0;
    const int64_t n = mFile.Read(buffer, count);
    if (n <= 0) return 0;
    mPosition += static_cast<int>(n);
    return static_cast<int>(n);
}

int FileWin32::Write(const void* buffer, int count) {
    if (!mFile.IsOpen() || count <= 0) return 0;
    const int64_t n = mFile.Write(buffer, count);
    if (n <= 0) return 0;
    mPosition += static_cast<int>(n);
    return static_cast<int>(n);
}
