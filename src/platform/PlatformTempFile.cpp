#include "platform/PlatformTempFile.h"

#include "platform/NameEncoding.h"

#include "core/Ascii.h"
#include "core/CRC32.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFolder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr std::string_view kSuffix = ".vqtmp";
constexpr int kAttempts = 1000;

std::atomic<unsigned> sNumber{0};

// Digits only, at least one; false on anything else or overflow.
bool Number(std::string_view text, unsigned long long& value)
{
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    return true;
}

// The part of a temporary's name that stands for its target: the target's name, or,
// for a name too long to carry with the rest, its first bytes and a checksum of the
// whole (of its lower-case form, as targets are matched), so that every temporary
// name fits in a file name's 255 bytes whatever the target's length.
constexpr size_t kMaxTargetPart = 200;
std::string TargetPart(std::string_view targetName)
{
    if (targetName.size() <= kMaxTargetPart) return std::string(targetName);
    std::string lower(targetName);
    for (char& c : lower) c = AsciiToLower(c);
    char sum[16];
    std::snprintf(sum, sizeof sum, "~%08x", unsigned(CRC32(0, lower.data(), uint32_t(lower.size()))));
    return std::string(targetName.substr(0, kMaxTargetPart - 9)) + sum;
}

bool ProcessIsGone(long pid)
{
    // EPERM: alive, only not ours to signal.
    return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

std::string PlatformTempFile::Create(std::string_view folder, std::string_view targetName,
                                     const std::function<bool(const std::string& path)>& create)
{
    const long pid = long(getpid());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        char tail[64];
        std::snprintf(tail, sizeof tail, ".%ld.%u", pid, sNumber++);
        std::string path = std::string(folder) + TargetPart(targetName) + tail + std::string(kSuffix);
        if (create(path)) return path;
        if (PlatformGetLastError() != EEXIST) return std::string();
    }
    return std::string();
}

bool PlatformTempFile::IsTemporaryOf(std::string_view entry, std::string_view target, long& pid)
{
    // <target>.<pid>.<number>.vqtmp
    const std::string part = TargetPart(target);
    const std::string_view targetName = part;
    if (entry.size() <= targetName.size() + kSuffix.size() || !AsciiEqualNoCase(entry.substr(0, targetName.size()), targetName))
        return false;
    std::string_view rest = entry.substr(targetName.size());
    if (rest.front() != '.' || !rest.ends_with(kSuffix)) return false;
    rest = rest.substr(1, rest.size() - 1 - kSuffix.size());
    const size_t dot = rest.find('.');
    unsigned long long id, number;
    if (dot == std::string_view::npos || !Number(rest.substr(0, dot), id) || !Number(rest.substr(dot + 1), number))
        return false;
    pid = long(id);
    return true;
}

int PlatformTempFile::RemoveStale(std::string_view folder, std::string_view targetName)
{
    PlatformFolder::ListingRef listing = PlatformFolder::List(folder.empty() ? std::string_view(".") : folder);
    if (!listing) return 0;
    int removed = 0;
    for (size_t i = 0; i < listing->Count(); ++i) {
        const PlatformFolder::Entry& entry = listing->At(i);
        long pid = 0;
        // The temporary of a name beyond ASCII is on disk in UTF-8, the target given in the game's spelling.
        if (entry.isFolder || !IsTemporaryOf(NameFromDisk(entry.name), targetName, pid) || !ProcessIsGone(pid))
            continue;
        const std::string path = std::string(folder) + entry.name;
        if (PlatformFolder::Delete(path)) ++removed;
    }
    return removed;
}
