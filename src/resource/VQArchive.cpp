#include "resource/VQArchive.h"

#include "platform/PlatformError.h"
#include "platform/PlatformFile.h"
#include "platform/PlatformFolder.h"
#include "resource/ArchiveDirectory.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"
#include "resource/FileWin32.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

namespace {

// Members are reached through FileInterface's int positions, so an archive must stay
// addressable by them.
constexpr uint64_t kMaxArchiveBytes = INT_MAX;
constexpr size_t kChunkBytes = 64 * 1024;

String Lower(String s)
{
    s.ToLower();
    return s;
}

// Copies exactly `count` bytes; false when either side falls short.
template <class ReadFn>
bool CopyBytes(ReadFn&& read, PlatformFile& to, uint64_t count, std::vector<unsigned char>& chunk,
               VQArchive::ProgressCallback progress = nullptr)
{
    const uint64_t total = count;
    while (count > 0) {
        const int64_t n = int64_t(std::min<uint64_t>(count, chunk.size()));
        if (read(chunk.data(), n) != n || to.Write(chunk.data(), n) != n) return false;
        count -= uint64_t(n);
        if (progress) progress(1.0f - float(count) / float(total));
    }
    return true;
}

} // namespace

VQArchive::~VQArchive()
{
    Reset();
}

void VQArchive::Reset()
{
    if (mpArchiveFile) mpArchiveFile->Close();
    mpArchiveFile = nullptr;
    mMembers.clear();
    mCursor = mMembers.end();
    mFolders.clear();
    mFolderRecords.clear();
    mRecordOrder.clear();
    mDataBase = mDataLength = 0;
}

bool VQArchive::Load(const String& path)
{
    Reset();
    mPath = path;

    PlatformFile file;
    for (int attempts = 0; !file.Open(path, PlatformFile::Access::Read);) {
        if (FileSysBase::RetryAfterMediaError(GetRetryOnMediaError(), attempts)) continue;
        // A missing file is a new archive about to be built, not a fault.
        if (PlatformGetLastError() != ENOENT) FileSystemReport(path + ": the archive cannot be opened");
        return false;
    }
    ArchiveDirectory dir;
    const int64_t size = file.Size();
    const bool read = size >= 0 && dir.Read(uint64_t(size), [&](uint64_t at, unsigned char* buffer, size_t n) {
        return file.Seek(int64_t(at), PlatformFile::Origin::Begin) == int64_t(at) &&
               file.Read(buffer, int64_t(n)) == int64_t(n);
    });
    if (!read) {
        FileSystemReport(path + ": archive refused, " + (dir.Error() ? dir.Error() : "it cannot be read"));
        return false;
    }
    file.Close();

    FileSysBase* fs = FileSysBase::Get();
    const String home = fs ? fs->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) : String();
    for (std::string_view record : dir.Folders()) {
        // Written back lower-cased, like the records the writer adds.
        mFolderRecords.insert(Lower(String(record)));
        mFolders.insert(ComparablePath(home + String(record)));
    }
    for (const ArchiveDirectory::Member& m : dir.Members())
        mMembers[String(m.name)] = FileInfo{m.kept, m.offset, m.size};
    mCursor = mMembers.end();
    mDataBase = dir.DataBase();
    mDataLength = dir.DataLength();

    mpArchiveFile = FileWin32::OpenFile(path, FileWin32::kModeRead);
    if (!mpArchiveFile) {
        Reset();
        return false;
    }
    return true;
}

String VQArchive::GetPath() const
{
    return mPath + "\\";
}

FileSys_Directory* VQArchive::FindDirectory(const String& path)
{
    const String key = ComparablePath(path);
    if (key == ComparablePath(GetPath()) || mFolders.count(key)) return this;
    return nullptr;
}

FileSys_Directory* VQArchive::FindOwner(const String& name)
{
    return mMembers.count(Lower(name.GetFileName())) ? this : nullptr;
}

bool VQArchive::CompleteName(String& name)
{
    const String pattern = Lower(name);
    for (const auto& member : mMembers) {
        if (pattern.WildcardMatch(member.first)) {
            name = GetPath() + member.first;
            return true;
        }
    }
    return false;
}

FileInterface* VQArchive::Open(const String& name, int mode)
{
    if (mode != FileWin32::kModeRead || !mpArchiveFile) return nullptr;
    auto it = mMembers.find(Lower(name));
    if (it == mMembers.end()) return nullptr;
    auto* file = new VQArchive_File(mpArchiveFile, int64_t(mDataBase) + it->second.mOffset, it->second.mSize);
    file->SetFlag(GetRetryOnMediaError());
    file->SetName(name);
    return file;
}

String VQArchive::FindFirstFile(const String& mask)
{
    mCursor = mMembers.begin();
    return FindNextFile(mask);
}

String VQArchive::FindNextFile(const String& mask)
{
    const String pattern = Lower(mask);
    while (mCursor != mMembers.end()) {
        auto it = mCursor++;
        if (pattern.WildcardMatch(it->first)) return it->first;
    }
    return String();
}

void VQArchive::ListFiles(Set<String>& names, const String& mask)
{
    const String pattern = Lower(mask);
    for (const auto& member : mMembers)
        if (pattern.WildcardMatch(member.first)) names.insert(member.first);
}

void VQArchive::AddBuildEntry(const String& source, int kept)
{
    mBuildList[source] = kept;
}

bool VQArchive::Build(ProgressCallback progress)
{
    FileSysBase* fs = FileSysBase::Get();
    const String home = fs ? fs->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) : String();
    if (fs) fs->SelectSpecialDirectory(FileSysBase::kGameDataHome);
    const String tempPath = home + "vqarchive.temp";

    PlatformFile temp;
    if (!temp.Open(tempPath, PlatformFile::Access::Write)) {
        FileSystemReport(tempPath + ": cannot create the archive writer's temporary file");
        return false;
    }
    auto fail = [&](const String& why) {
        FileSystemReport(mPath + ": archive not written, " + why);
        temp.Close();
        PlatformFolder::Delete(tempPath);
        return false;
    };
    std::vector<unsigned char> chunk(kChunkBytes);

    // Existing members keep their offsets: the old data section goes first, unchanged.
    uint64_t dataLength = 0;
    if (!mMembers.empty()) {
        const bool copied = mpArchiveFile && mpArchiveFile->Seek(int(mDataBase), 0) &&
                            CopyBytes([&](void* b, int64_t n) { return int64_t(mpArchiveFile->Read(b, int(n))); },
                                      temp, mDataLength, chunk);
        if (!copied) return fail("its old data cannot be read");
        dataLength = mDataLength;
    }

    size_t k = 0;
    for (const auto& [source, kept] : mBuildList) {
        ++k;
        if (progress) progress(float(k) / float(mBuildList.size()));
        PlatformFile in;
        if (!in.Open(source, PlatformFile::Access::Read)) continue;

        const String part = source.GetFileName();
        String record = part;
        if (fs && fs->CompleteName(record)) {
            // Relative to the game data home, with '\\' between folders, however the
            // location that completed the name was mounted.
            record = record.GetPath();
            const size_t at = home.empty() ? String::npos : ComparablePath(record).find(ComparablePath(home));
            if (at != String::npos) record.erase(at, home.size()).ToBackslashes();
        } else {
            record.clear();
        }
        mFolders.insert(ComparablePath(home + record));
        mFolderRecords.insert(record);

        // One record per lower-cased name: the reader looks names up lower-cased, so a
        // second record of the same name would hide one of the two.
        const String key = Lower(part);
        if (mMembers.count(key)) FileSystemReportPlain(part);
        mRecordOrder[key] = part;
        FileInfo& info = mMembers[key];
        info.mKept = uint32_t(kept);
        if (kept == 0) {
            const int64_t size = in.Size();
            if (size < 0 || dataLength + uint64_t(size) > kMaxArchiveBytes) return fail(source + " is too large");
            if (!CopyBytes([&](void* b, int64_t n) { return in.Read(b, n); }, temp, uint64_t(size), chunk))
                return fail(source + " cannot be read");
            info.mOffset = uint32_t(dataLength);
            info.mSize = uint32_t(size);
            dataLength += uint64_t(size);
        }
    }
    temp.Close();

    // Records go in byte order of the names as they were added ("ReadMe.TXT" before
    // "prefs.prop"), each written lower-cased, as the reader looks them up.
    std::map<String, const Map<String, FileInfo>::value_type*> ordered;
    for (const auto& member : mMembers) {
        auto added = mRecordOrder.find(member.first);
        ordered[added == mRecordOrder.end() ? member.first : added->second] = &member;
    }
    std::vector<String> names;
    names.reserve(ordered.size());
    std::vector<ArchiveDirectory::Member> members;
    for (const auto& [order, member] : ordered) {
        const FileInfo& info = member->second;
        names.push_back(Lower(member->first));
        members.push_back({names.back(), info.mKept, info.mOffset, info.mSize});
    }
    // Folder records likewise; folders that differ only in letter case give one record.
    Set<String> lowered;
    std::vector<std::string_view> folders;
    for (const String& record : mFolderRecords)
        if (auto [at, fresh] = lowered.insert(Lower(record)); fresh) folders.push_back(*at);
    const std::vector<unsigned char> head = ArchiveDirectory::Write(folders, members, uint32_t(dataLength));
    if (head.size() + dataLength > kMaxArchiveBytes) return fail("it would be too large");

    // The old archive is rewritten in place: stop reading it first.
    if (mpArchiveFile) mpArchiveFile->Close();
    mpArchiveFile = nullptr;
    PlatformFile out;
    if (!out.Open(mPath, PlatformFile::Access::Write)) return fail("it cannot be created");
    bool written = out.Write(head.data(), int64_t(head.size())) == int64_t(head.size());
    if (written && !temp.Open(tempPath, PlatformFile::Access::Read)) written = false;
    written = written && CopyBytes([&](void* b, int64_t n) { return temp.Read(b, n); }, out, dataLength, chunk,
                                   progress);
    out.Close();
    if (!written) {
        Reset();
        return fail("writing it failed");
    }
    temp.Close();
    PlatformFolder::Delete(tempPath);
    // Pick up the new directory: the data base moves when the directory grows.
    return Load(mPath);
}

void VQArchive::WriteListing()
{
    String path = mPath;
    path.SetExtension("txt");
    PlatformFile out;
    if (!out.Open(path, PlatformFile::Access::Write)) return;
    for (const auto& [name, info] : mMembers) {
        const String ext = name.GetExtension();
        char size[16];
        std::snprintf(size, sizeof size, "%d", int(info.mSize));
        const String line = name + "\t" + ext + "\t" + size + "\n";
        out.Write(line.data(), int64_t(line.size()));
    }
}

bool VQArchive_File::Seek(int offset, int origin)
{
    if (!mpArchiveFile) return false;
    int64_t target;
    switch (origin) {
    case 0: target = offset; break;
    case 1: target = mPosition + offset; break;
    case 2: target = int64_t(mSize) + offset; break;
    default: return true;
    }
    // Past the end is allowed (reads then give nothing); before the start is not.
    if (target < 0 || target > INT_MAX) return false;
    mPosition = target;
    return true;
}

int VQArchive_File::Read(void* buffer, int count)
{
    if (!mpArchiveFile || count <= 0 || mPosition >= int64_t(mSize)) return 0;
    const int64_t n = std::min<int64_t>(count, int64_t(mSize) - mPosition);
    const int64_t at = mOffset + mPosition;
    if (at > INT_MAX || !mpArchiveFile->Seek(int(at), 0)) return 0;
    const int got = mpArchiveFile->Read(buffer, int(n));
    if (got <= 0) return 0;
    mPosition += got;
    return got;
}
