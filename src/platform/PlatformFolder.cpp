#include "platform/PlatformFolder.h"
#include "core/Ascii.h"

#include "platform/AtomicFileWrite.h"
#include "platform/FileChangeCount.h"
#include "platform/NameEncoding.h"
#include "platform/PlatformError.h"
#if ENGINE_TEST_SWITCHES
#include "platform/PlatformFolderTestSwitches.h"
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Lower-cases `n` bytes from `in` to `out` (which may be `in`).
void LowerInto(const char* in, char* out, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t word = AsciiLowerWord(AsciiLoadWord(in + i));
        std::memcpy(out + i, &word, 8);
    }
    for (; i < n; ++i) out[i] = AsciiToLower(in[i]);
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    LowerInto(out.data(), out.data(), out.size());
    return out;
}

// Whether an entry of the kind asked for is this one (see Kind).
bool Fits(PlatformFolder::Kind kind, bool isFolder, bool special) {
    switch (kind) {
    case PlatformFolder::Kind::Any: return true;
    case PlatformFolder::Kind::File: return !isFolder && !special;
    case PlatformFolder::Kind::Folder: return isFolder;
    }
    return false;
}

// std::string_view compares through char_traits<char>, which orders as unsigned char.
bool ByteLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

bool SameStamp(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t Nanos(const timespec& t) { return int64_t(t.tv_sec) * 1000000000LL + t.tv_nsec; }

int64_t NowNanos() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanos(now);
}

struct CachedListing {
    PlatformFolder::ListingRef listing;
    timespec mtime{};
    timespec ctime{};
    int64_t takenNs = 0;
};

// A listing read shortly after the folder last changed cannot prove that a later change
// within the same time-stamp tick would move the stamp, so it is trusted only once the
// modification stamp is older than the file system's granularity (whole seconds on some).
// Any later change of the entries then moves it.
bool Settled(int64_t modifiedNs, int64_t takenNs, long modifiedSubsecond);

bool StampsSettled(const CachedListing& c) { return Settled(Nanos(c.mtime), c.takenNs, c.mtime.tv_nsec); }

struct ListingCache {
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, CachedListing> byFolder;
};

ListingCache& Cache() {
    static ListingCache* cache = new ListingCache; // outlives static destruction
    return *cache;
}

constexpr size_t kMaxCachedFolders = 4096;

PlatformFolder::ListingRef ReadListing(const std::string& native) {
    int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        PlatformCaptureError();
        return nullptr;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        PlatformCaptureError();
        close(fd);
        return nullptr;
    }
    std::vector<PlatformFolder::Entry> entries;
    while (dirent* d = readdir(dir)) {
        std::string_view name(d->d_name);
        if (name == "." || name == "..") continue;
        PlatformFolder::Entry e;
        e.name.assign(name);
        e.lower = LowerAscii(name);
        e.hidden = name[0] == '.';
        if (d->d_type == DT_DIR) {
            e.isFolder = true;
        } else if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
            // A link that leads nowhere stays a file: it may be written through.
            struct stat st;
            if (fstatat(dirfd(dir), d->d_name, &st, 0) == 0) {
                e.isFolder = S_ISDIR(st.st_mode);
                e.special = !e.isFolder && !S_ISREG(st.st_mode);
            }
        } else if (d->d_type != DT_REG) {
            e.special = true;
        }
        entries.push_back(std::move(e));
    }
    closedir(dir);
    return std::make_shared<PlatformFolder::Listing>(std::move(entries));
}

void Describe(const CachedListing& c, dev_t device, ino_t inode, PlatformFolder::Stamp* stamp) {
    if (!stamp) return;
    stamp->device = device;
    stamp->inode = inode;
    stamp->modifiedNs = Nanos(c.mtime);
    stamp->changedNs = Nanos(c.ctime);
    stamp->takenNs = c.takenNs;
}

bool Settled(int64_t modifiedNs, int64_t takenNs, long modifiedSubsecond) {
    const int64_t margin = modifiedSubsecond == 0 ? 2000000000LL : 100000000LL;
    return modifiedNs < takenNs - margin;
}

PlatformFolder::ListingRef ListNative(const std::string& native, PlatformFolder::Stamp* stamp = nullptr) {
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        PlatformCaptureError();
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        PlatformSetLastError(ENOTDIR);
        return nullptr;
    }
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    ListingCache& cache = Cache();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        auto it = cache.byFolder.find(key);
        if (it != cache.byFolder.end() && SameStamp(it->second.mtime, st.st_mtim) &&
            SameStamp(it->second.ctime, st.st_ctim) && StampsSettled(it->second)) {
            Describe(it->second, st.st_dev, st.st_ino, stamp);
            return it->second.listing;
        }
    }
    CachedListing fresh;
    fresh.takenNs = NowNanos();
    fresh.mtime = st.st_mtim;
    fresh.ctime = st.st_ctim;
    fresh.listing = ReadListing(native);
    if (!fresh.listing) return nullptr;
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.byFolder.size() >= kMaxCachedFolders) cache.byFolder.clear();
    cache.byFolder[key] = fresh;
    Describe(fresh, st.st_dev, st.st_ino, stamp);
    return fresh.listing;
}

// The longest existing prefix is kept as it is (one stat each step up), and only the
// components after it are matched against their folder's listing.
std::string ResolveNative(const std::string& p, PlatformFolder::Kind kind) {
    struct stat st;
    if (p.empty() || lstat(p.c_str(), &st) == 0) return p;
    size_t end = p.size();
    while (end > 1 && p[end - 1] == '/') --end;
    const std::string trail = p.substr(end);
    const size_t cut = p.rfind('/', end - 1);
    const size_t begin = cut == std::string::npos ? 0 : cut + 1;
    const std::string comp = p.substr(begin, end - begin);
    if (comp.empty() || comp == "." || comp == "..") return p;
    const std::string parent =
        begin == 0 ? std::string() : ResolveNative(p.substr(0, begin), PlatformFolder::Kind::Folder);
    PlatformFolder::ListingRef listing = ListNative(parent.empty() ? std::string(1, '.') : parent);
    const long k =
        listing ? listing->FindEngineName(comp, trail.empty() ? kind : PlatformFolder::Kind::Folder) : -1;
    // A name that is not there yet is made as the system spells names.
    return parent + (k >= 0 ? listing->At(size_t(k)).name : NameToDisk(comp)) + trail;
}

bool GlobNoCase(std::string_view m, std::string_view n) {
    size_t mi = 0, ni = 0, starM = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (mi < m.size() && m[mi] == '*') {
            starM = mi++;
            starN = ni;
        } else if (mi < m.size() && (m[mi] == '?' || AsciiToLower(m[mi]) == AsciiToLower(n[ni]))) {
            ++mi;
            ++ni;
        } else if (starM != std::string_view::npos) {
            mi = starM + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*') ++mi;
    return mi == m.size();
}

} // namespace

namespace {
// Eight bytes a step, each mixed by a multiply; the end avalanches every bit into
// the low ones, which pick the slot. Kept in memory only: no stored hash depends on it.
constexpr uint64_t kHashMix = 0xbf58476d1ce4e5b9ULL;

uint64_t HashStart(size_t length) { return 0x9e3779b97f4a7c15ULL ^ length; }

uint64_t HashStep(uint64_t h, uint64_t word) {
    h = (h ^ word) * kHashMix;
    return h ^ (h >> 31);
}

unsigned HashEnd(uint64_t h) {
    h ^= h >> 29;
    h *= 0x94d049bb133111ebULL;
    return unsigned(h ^ (h >> 32));
}

// The name at `p`, zeros after it up to a whole word, lower-cased equals `lower`;
// compared eight bytes at a time (names are short: a call would cost more).
bool SameLowered(const char* p, std::string_view lower) {
    const size_t n = lower.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (AsciiLowerWord(AsciiLoadWord(p + i)) != AsciiLoadWord(lower.data() + i)) return false;
    return i == n || AsciiLowerWord(AsciiLoadWord(p + i)) == AsciiLoadTail(lower.data(), n, i);
}

// A name's last bytes are taken as one word with zeros above them.
unsigned HashName(std::string_view lower) {
    uint64_t h = HashStart(lower.size());
    size_t i = 0;
    for (; i + 8 <= lower.size(); i += 8) h = HashStep(h, AsciiLoadWord(lower.data() + i));
    if (i < lower.size()) h = HashStep(h, AsciiLoadTail(lower.data(), lower.size(), i));
    return HashEnd(h);
}

// A large folder's index arrays are probed at random: on large pages most probes skip
// an address translation miss. Only the whole 2 MB pieces inside an array are marked,
// before they are first touched; the memory stays the engine heap's, counted as before.
void HugePages(const void* data, size_t bytes) {
    constexpr uintptr_t kHuge = 2u << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

PlatformFolder::LookupName::LookupName(std::string_view name) { Take(name, false); }

// Functions a found file's open runs through are marked hot, which keeps them together
// in the text: every system call costs the process its address translations, and each
// code page touched after one is a page walk.
[[gnu::hot]] PlatformFolder::LookupName::LookupName(std::string_view path, FileNamePart) {
    // Lookups nearly always name a bare file: the one pass that lowers and hashes the
    // path also looks for separators, and only a path that holds one is taken again.
    if (!Take(path, true)) return;
    size_t cut = path.rfind('\\');
    if (cut == std::string_view::npos) cut = path.rfind('/');
    Take(path.substr(cut + 1), false);
}

[[gnu::hot]] bool PlatformFolder::LookupName::Take(std::string_view name, bool splits) {
    mName = name;
    if (name.size() + 8 > sizeof mShort) {
        if (splits && name.find_first_of("\\/") != std::string_view::npos) return true;
        mLong = LowerAscii(name);
        mLower = mLong;
        mHash = HashName(mLower);
        mWild = PlatformFolder::HasWildcards(name);
        return false;
    }
    // Lowered and hashed in one pass, hashed as HashName hashes the lowered name; the
    // last word is stored whole (zeros past the name), which the buffer's spare room
    // takes. The same pass notes whether any byte is a wildcard or a separator; only
    // a name that holds one (rare) is looked at again to tell which.
    const size_t n = name.size();
    uint64_t h = HashStart(n), special = 0;
    const auto take = [&](uint64_t word, size_t at) {
        word = AsciiLowerWord(word);
        std::memcpy(mShort + at, &word, 8);
        h = HashStep(h, word);
        special |= AsciiHasUnmasked(word, '*') | AsciiHasUnmasked(word, '?') |
                   AsciiHasUnmasked(word, '\\') | AsciiHasUnmasked(word, '/');
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) take(AsciiLoadWord(name.data() + i), i);
    if (i < n) take(AsciiLoadTail(name.data(), n, i), i);
    mLower = std::string_view(mShort, n);
    mHash = HashEnd(h);
    mWild = false;
    if ((special & kAsciiHigh) == 0) return false;
    mWild = PlatformFolder::HasWildcards(name);
    return splits && name.find_first_of("\\/") != std::string_view::npos;
}

PlatformFolder::Listing::Listing(std::vector<Entry> entries) : mEntries(std::move(entries)) {
    std::sort(mEntries.begin(), mEntries.end(),
              [](const Entry& a, const Entry& b) { return ByteLess(a.name, b.name); });
    mByLower.resize(mEntries.size());
    for (unsigned i = 0; i < mByLower.size(); ++i) mByLower[i] = i;
    // Entries are already in name order, so a stable sort keeps it within equal keys.
    std::stable_sort(mByLower.begin(), mByLower.end(), [this](unsigned a, unsigned b) {
        return ByteLess(mEntries[a].lower, mEntries[b].lower);
    });
    // Each distinct lower-cased name leads to its Key; at most half the slots are used.
    size_t slots = 8;
    while (slots < 2 * mEntries.size()) slots *= 2;
    mHeads.reserve(slots);
    HugePages(mHeads.data(), slots * sizeof(Head));
    mHeads.assign(slots, Head{0, 0});
    // Records are placed from a cache-line boundary of mKeys: one that would cross a
    // line it could fit in starts on the next line instead.
    constexpr size_t kLineUnits = 64 / sizeof(Key);
    const auto units = [](size_t length) { return 1 + (length + sizeof(Key) - 1) / sizeof(Key); };
    const auto place = [](size_t at, size_t n) {
        const bool crosses = n <= kLineUnits && at % kLineUnits + n > kLineUnits;
        return crosses ? (at + kLineUnits - 1) / kLineUnits * kLineUnits : at;
    };
    size_t keyUnits = 0;
    for (unsigned pos = 0; pos < mByLower.size(); ++pos) {
        const std::string& lower = mEntries[mByLower[pos]].lower;
        if (pos > 0 && mEntries[mByLower[pos - 1]].lower == lower) continue;
        keyUnits = place(keyUnits, units(lower.size())) + units(lower.size());
    }
    mKeys.reserve(keyUnits + kLineUnits - 1);
    HugePages(mKeys.data(), (keyUnits + kLineUnits - 1) * sizeof(Key));
    const size_t origin = (64 - reinterpret_cast<uintptr_t>(mKeys.data()) % 64) % 64 / sizeof(Key);
    mKeys.assign(origin + keyUnits, Key{0, 0});
    size_t next = 0;
    const size_t mask = slots - 1;
    for (unsigned pos = 0; pos < mByLower.size(); ++pos) {
        const std::string& lower = mEntries[mByLower[pos]].lower;
        if (pos > 0 && mEntries[mByLower[pos - 1]].lower == lower) continue;
        const bool single = pos + 1 == mByLower.size() || mEntries[mByLower[pos + 1]].lower != lower;
        const Entry& first = mEntries[mByLower[pos]];
        next = place(next, units(lower.size()));
        const size_t at = origin + next;
        next += units(lower.size());
        mKeys[at] = Key{single ? mByLower[pos] : pos,
                        unsigned(lower.size()) << Key::kLengthShift | (single ? Key::kSingle : 0u) |
                            (first.isFolder ? Key::kFolder : 0u) | (first.special ? Key::kSpecial : 0u)};
        if (!lower.empty()) std::memcpy(&mKeys[at + 1], first.name.data(), first.name.size());
        const unsigned hash = HashName(lower);
        size_t i = hash & mask;
        while (mHeads[i].key) i = (i + 1) & mask;
        mHeads[i] = Head{hash, unsigned(at + 1)};
    }
}

long PlatformFolder::Listing::Find(std::string_view name, Kind kind) const { return Find(LookupName(name), kind); }

// The bytes as given first, as a path is opened or replaced when it exists as given:
// where a file of the older naming and one in UTF-8 are both there, every reader and
// writer takes the same one.
long PlatformFolder::Listing::FindEngineName(std::string_view name, Kind kind, std::string_view* spelling) const {
    if (const long i = Find(LookupName(name), kind, spelling); i >= 0 || !HasNonAscii(name)) return i;
    const std::string disk = NameToDisk(name);
    return disk == name ? -1 : Find(LookupName(disk), kind, spelling);
}

long PlatformFolder::Listing::Find(const LookupName& name, Kind kind) const { return Find(name, kind, nullptr); }

[[gnu::hot]] void PlatformFolder::Listing::Prefetch(const LookupName& name) const {
    __builtin_prefetch(&mHeads[name.Hash() & (mHeads.size() - 1)]);
}

[[gnu::hot]] long PlatformFolder::Listing::Find(const LookupName& name, Kind kind, std::string_view* spelling) const {
    const std::string_view lower = name.Lower();
    const unsigned hash = name.Hash();
    const unsigned bits = unsigned(lower.size()) << Key::kLengthShift;
    const size_t mask = mHeads.size() - 1;
    const Key* key = nullptr;
    for (size_t i = hash & mask; mHeads[i].key; i = (i + 1) & mask) {
        const Head& head = mHeads[i];
        if (head.hash != hash) continue;
        const Key* k = &mKeys[head.key - 1];
        if ((k->bits & ~(Key::kSingle | Key::kFolder | Key::kSpecial)) == bits &&
            SameLowered(reinterpret_cast<const char*>(k + 1), lower)) {
            key = k;
            break;
        }
    }
    if (!key) return -1;
    // The only entry of its name is the answer whatever its spelling.
    if (key->bits & Key::kSingle) {
        if (!Fits(kind, (key->bits & Key::kFolder) != 0, (key->bits & Key::kSpecial) != 0)) return -1;
        if (spelling) *spelling = std::string_view(reinterpret_cast<const char*>(key + 1), lower.size());
        return long(key->index);
    }
    long fallback = -1;
    for (auto it = mByLower.begin() + key->index; it != mByLower.end() && mEntries[*it].lower == lower; ++it) {
        const Entry& e = mEntries[*it];
        if (!Fits(kind, e.isFolder, e.special)) continue;
        if (e.name == name.Name()) {
            fallback = long(*it);
            break;
        }
        if (fallback < 0) fallback = long(*it);
    }
    if (spelling && fallback >= 0) *spelling = mEntries[size_t(fallback)].name;
    return fallback;
}

long PlatformFolder::Listing::NextMatch(std::string_view mask, size_t from, Kind kind) const {
    for (size_t i = from; i < mEntries.size(); ++i) {
        const Entry& e = mEntries[i];
        if (!Fits(kind, e.isFolder, e.special)) continue;
        if (MaskMatch(mask, e.name)) return long(i);
    }
    return -1;
}

long PlatformFolder::Listing::NextEngineMatch(std::string_view mask, size_t from, Kind kind) const {
    if (!HasNonAscii(mask)) return NextMatch(mask, from, kind);
    for (size_t i = from; i < mEntries.size(); ++i) {
        const Entry& e = mEntries[i];
        if (!Fits(kind, e.isFolder, e.special)) continue;
        if (MaskMatch(mask, e.name) || MaskMatch(mask, NameFromDisk(e.name))) return long(i);
    }
    return -1;
}

std::string PlatformFolder::ToNative(std::string_view enginePath) {
    std::string p(enginePath);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

std::string PlatformFolder::Resolve(std::string_view enginePath) {
    return ResolveNative(ToNative(enginePath), Kind::Any);
}

PlatformFolder::ListingRef PlatformFolder::List(std::string_view enginePath, Stamp* stamp) {
    const std::string native = enginePath.empty() ? std::string(1, '.') : ToNative(enginePath);
    if (ListingRef listing = ListNative(native, stamp)) return listing;
    if (PlatformGetLastError() != ENOENT) return nullptr;
    // Only a spelling that differs in letter case is worth a second look.
    std::string resolved = Resolve(enginePath);
    return resolved == native ? nullptr : ListNative(resolved, stamp);
}

[[gnu::hot]] const PlatformFolder::Listing* PlatformFolder::HeldListing::Get(std::string_view enginePath,
                                                                           bool recent) {
    const uint64_t changes = FileChangeCount();
    if (enginePath != mEnginePath || !mListing) {
        mEnginePath.assign(enginePath);
        mNative = enginePath.empty() ? std::string(1, '.') : ToNative(enginePath);
        mListing.reset();
    } else {
        if (recent && mCheckedAt == changes) return mListing.get();
        // The shared cache's own test, without its lock and map.
        struct stat st;
        if (stat(mNative.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == mStamp.device &&
            st.st_ino == mStamp.inode && Nanos(st.st_mtim) == mStamp.modifiedNs &&
            Nanos(st.st_ctim) == mStamp.changedNs &&
            Settled(mStamp.modifiedNs, mStamp.takenNs, st.st_mtim.tv_nsec)) {
            mCheckedAt = changes;
            return mListing.get();
        }
    }
    // A folder reached only through another spelling is found again each time, as
    // the shared cache does: its stamps are of the folder the spelling resolved to.
    Stamp stamp;
    mListing = List(enginePath, &stamp);
    mStamp = stamp;
    mCheckedAt = changes;
    bool ownPath = mListing != nullptr;
    if (mListing) {
        struct stat st;
        if (stat(mNative.c_str(), &st) != 0 || st.st_dev != stamp.device || st.st_ino != stamp.inode) {
            mStamp = Stamp{};
            ownPath = false;
        }
    }
    if (ownPath) HoldFolder();
    else DropFolder();
    return mListing.get();
}

namespace {
// Folder descriptors held by listings, against a share of the process's limit on open
// descriptors, so that many mounted folders never starve the files the game opens.
std::atomic<long> gHeldFolders{0};

long HeldFolderBudget() {
    static const long budget = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256L;
        return long(std::min<rlim_t>(limit.rlim_cur / 4, 4096));
    }();
    return budget;
}
} // namespace

void PlatformFolder::HeldListing::HoldFolder() {
    // While it is held, no other folder can take its device and inode: the same
    // identity is the same folder.
    if (mFolderFd >= 0 && mFolderDevice == mStamp.device && mFolderInode == mStamp.inode) return;
    DropFolder();
    if (gHeldFolders.fetch_add(1, std::memory_order_relaxed) >= HeldFolderBudget()) {
        gHeldFolders.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    const int saved = errno;
    const int fd = open(mNative.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == mStamp.device && st.st_ino == mStamp.inode) {
        mFolderFd = fd;
        mFolderDevice = st.st_dev;
        mFolderInode = st.st_ino;
    } else {
        if (fd >= 0) close(fd);
        gHeldFolders.fetch_sub(1, std::memory_order_relaxed);
    }
    errno = saved;
}

void PlatformFolder::HeldListing::DropFolder() {
    if (mFolderFd < 0) return;
    close(mFolderFd);
    mFolderFd = -1;
    gHeldFolders.fetch_sub(1, std::memory_order_relaxed);
}

bool PlatformFolder::MaskMatch(std::string_view mask, std::string_view name) {
    if (GlobNoCase(mask, name)) return true;
    // "name.*" also names the file without an extension, and "*.*" every file.
    return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
           GlobNoCase(mask.substr(0, mask.size() - 2), name);
}

bool PlatformFolder::HasWildcards(std::string_view name) {
    const auto wild = [](uint64_t word) { return (AsciiMatches(word, '*') | AsciiMatches(word, '?')) != 0; };
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8)
        if (wild(AsciiLoadWord(name.data() + i))) return true;
    return i < name.size() && wild(AsciiLoadTail(name.data(), name.size(), i));
}

bool PlatformFolder::Enter(std::string_view path) {
    if (chdir(Resolve(path).c_str()) == 0) return true;
    PlatformCaptureError();
    return false;
}

int PlatformFolder::GetAccess(std::string_view path) {
    const std::string native = Resolve(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        PlatformCaptureError();
        return 0;
    }
    int bits = 0;
    // The permission bits stand for the read-only attribute; the superuser's exemption
    // from them must not make a read-only file look writable.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) && access(native.c_str(), W_OK) == 0)
        bits |= 1;
    if (access(native.c_str(), R_OK) == 0) bits |= 2;
    return bits;
}

bool PlatformFolder::SetWritable(std::string_view path, bool writable) {
    if (!MayChange(path, Owner::Game)) return false;
    const std::string native = Resolve(path);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        PlatformCaptureError();
        return false;
    }
    mode_t mode = st.st_mode & 07777;
    mode = writable ? (mode | S_IWUSR) : (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
    const bool done = chmod(native.c_str(), mode) == 0;
    CountFileChange();
    if (done) return true;
    PlatformCaptureError();
    return false;
}

namespace {
bool CopyFile(std::string_view from, std::string_view to, bool replace);
}

bool PlatformFolder::Copy(std::string_view from, std::string_view to) { return CopyFile(from, to, true); }
bool PlatformFolder::CopyNew(std::string_view from, std::string_view to) { return CopyFile(from, to, false); }

bool PlatformFolder::CreateFolder(std::string_view path) {
    const bool done = mkdir(Resolve(path).c_str(), 0777) == 0;
    CountFileChange();
    if (done) return true;
    PlatformCaptureError();
    return false;
}

namespace {
// Copies what is left of `in` to `out`.
bool CopyBytes(int in, int out) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return true;
        if (n < 0) break;
        if (!PlatformWriteAll(out, buf, size_t(n))) return false;
    }
    PlatformCaptureError();
    return false;
}

bool CopyFile(std::string_view from, std::string_view to, bool replace) {
    // Resolving matches the destination's existing spelling, so O_EXCL refuses it
    // in any letter case.
    const std::string src = PlatformFolder::Resolve(from), dst = PlatformFolder::Resolve(to);
    if (!PlatformFolder::MayChange(to, PlatformFolder::Owner::Game)) return false;
    struct stat dstSt;
    // A pipe under the name must not hold the copy: only a plain file is copied.
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        PlatformCaptureError();
        return false;
    }
    struct stat srcSt;
    if (fstat(in, &srcSt) != 0 || !S_ISREG(srcSt.st_mode)) {
        PlatformSetLastError(EISDIR);
        close(in);
        return false;
    }
    // Replacing the destination would destroy the source when both are one file.
    if (stat(dst.c_str(), &dstSt) == 0 && dstSt.st_dev == srcSt.st_dev && dstSt.st_ino == srcSt.st_ino) {
        close(in);
        PlatformSetLastError(EINVAL);
        return false;
    }
    bool ok;
    if (replace) {
        // A reader of the destination sees the old file or the whole copy.
        ok = PlatformWriteFileAtomicWith(dst, int(srcSt.st_mode & 07777), [in](int out) { return CopyBytes(in, out); });
    } else {
        // O_EXCL also refuses a link of that name, whatever it leads to.
        int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, srcSt.st_mode & 0777);
        if (out < 0) {
            PlatformCaptureError();
            close(in);
            return false;
        }
        ok = CopyBytes(in, out);
        if (ok) fchmod(out, srcSt.st_mode & 07777);
        close(out);
        // A file this call made and could not fill would look like a finished copy.
        if (!ok) unlink(dst.c_str());
    }
    close(in);
    CountFileChange();
    return ok;
}
}  // namespace

bool PlatformFolder::Delete(std::string_view path) {
    if (!MayChange(path, Owner::Game)) return false;
    const bool done = unlink(Resolve(path).c_str()) == 0;
    CountFileChange();
    if (done) return true;
    PlatformCaptureError();
    return false;
}

bool PlatformFolder::Rename(std::string_view from, std::string_view to) {
    const bool done = std::rename(Resolve(from).c_str(), Resolve(to).c_str()) == 0;
    CountFileChange();
    if (done) return true;
    PlatformCaptureError();
    return false;
}

bool PlatformFolder::IsFolder(std::string_view path) {
    struct stat st;
    return stat(Resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PlatformFolder::GetIdentity(std::string_view path, Identity& out) {
    FileState state;
    if (!GetFileState(path, state)) return false;
    out.device = state.device;
    out.inode = state.inode;
    return true;
}

bool PlatformFolder::GetFileState(std::string_view path, FileState& out) {
    // The path as given is tried first, one system call in the usual case (a file that
    // would not load is asked after every frame); its spelling on disk is looked for
    // only when it leads nowhere.
#if ENGINE_TEST_SWITCHES
    PlatformFolderTestSwitches::CountFileState();
#endif
    struct stat st;
    if (stat(ToNative(path).c_str(), &st) != 0 && stat(Resolve(path).c_str(), &st) != 0) {
        PlatformCaptureError();
        return false;
    }
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.size = static_cast<unsigned long long>(st.st_size);
    out.modifiedNs = Nanos(st.st_mtim);
    out.changedNs = Nanos(st.st_ctim);
    return true;
}

std::string PlatformFolder::RealPath(std::string_view path) {
    char* real = realpath(Resolve(path).c_str(), nullptr);
    if (!real) {
        PlatformCaptureError();
        return std::string();
    }
    std::string result(real);
    std::free(real);
    return result;
}

bool PlatformFolder::IsWithin(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

bool PlatformFolder::IsFile(std::string_view path) {
    struct stat st;
    return stat(Resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PlatformFolder::MayChange(std::string_view path, Owner owner, std::string* leadsTo) {
    if (leadsTo) leadsTo->clear();
    const std::string start = Resolve(path);
    std::string at = start;
    // As many links as the system follows in one path.
    constexpr int kMaxLinks = 40;
    for (int links = 0;; ++links) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (owner == Owner::Game || links == kMaxLinks) {
            PlatformSetLastError(ELOOP);
            return false;
        }
        std::string next(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(at.c_str(), next.data(), next.size());
        if (n < 0) {
            PlatformCaptureError();
            return false;
        }
        if (size_t(n) >= next.size() || n == 0) {
            // Changed while read, or empty: no target to trust.
            PlatformSetLastError(ELOOP);
            return false;
        }
        next.resize(size_t(n));
        // A relative link leads on from the folder that holds it.
        if (next[0] != '/') next = at.substr(0, at.rfind('/') + 1) + next;
        at = std::move(next);
    }
    if (at == start) return true;
    // The engine takes a '\\' in a path for a separator: such a target cannot be named.
    if (at.find('\\') != std::string::npos) {
        PlatformSetLastError(EINVAL);
        return false;
    }
    if (leadsTo) *leadsTo = std::move(at);
    return true;
}
