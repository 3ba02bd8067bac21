#include "resource/VQArchive.h"

#include "core/Console.h"
#include "platform/FileChangeCount.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFile.h"
#include "platform/PlatformFolder.h"
#include "platform/PlatformTempFile.h"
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

enum class Copied { All, ReadShort, WriteFailed };

// Copies exactly `count` bytes, telling which side fell short.
template <class ReadFn>
Copied CopyBytes(ReadFn&& read, PlatformFile& to, uint64_t count, std::vector<unsigned char>& chunk,
                 VQArchive::ProgressCallback progress = nullptr)
{
    const uint64_t total = count;
    while (count > 0) {
        const int64_t n = int64_t(std::min<uint64_t>(count, chunk.size()));
        if (read(chunk.data(), n) != n) return Copied::ReadShort;
        if (to.Write(chunk.data(), n) != n) return Copied::WriteFailed;
        count -= uint64_t(n);
        if (progress) progress(1.0f - float(count) / float(total));
    }
    return Copied::All;
}

// A new temporary, opened for writing, in the folder of `path` and named after it, once
// what killed writers of `path` left there is gone. Its path, or empty.
String CreateTemporaryBeside(const String& path, PlatformFile& out)
{
    const String folder = path.GetPath(), name = path.GetFileName();
    PlatformTempFile::RemoveStale(folder.c_str(), name.c_str());
    return String(PlatformTempFile::Create(folder.c_str(), name.c_str(), [&](const std::string& candidate) {
                      return out.Open(candidate, PlatformFile::Access::CreateNew);
                  }).c_str());
}

// A game's archive that cannot be mounted leaves every file in it missing: said on
// "GameData", which a headless run shows, naming the archive. A directory that does not
// read is what another cipher key makes of it too, so that cause is named beside damage.
void ReportRefused(const String& path, const String& why, bool maybeOtherKey)
{
    String text = path + ": archive refused, " + why;
    if (maybeOtherKey) text.append(": it is damaged, or was made with another cipher key (VQ_CIPHER_KEY)");
    ConsoleReport(0, "GameData", text);
}

String SystemError()
{
    return String(PlatformErrorText().c_str());
}

} // namespace

VQArchive::~VQArchive()
{
    Reset();
}

void VQArchive::Reset()
{
    // The members change: which file answers a name may too.
    CountFileChange();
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
        if (PlatformGetLastError() != ENOENT) ReportRefused(path, "it cannot be opened: " + SystemError(), false);
        return false;
    }
    ArchiveDirectory dir;
    const int64_t size = file.Size();
    // Members are read through int positions: the far ones of a larger file could not be.
    if (size > int64_t(kMaxArchiveBytes)) {
        ReportRefused(path, "it is larger than 2 GiB", false);
        return false;
    }
    const bool read = size >= 0 && dir.Read(uint64_t(size), [&](uint64_t at, unsigned char* buffer, size_t n) {
        return file.Seek(int64_t(at), PlatformFile::Origin::Begin) == int64_t(at) &&
               file.Read(buffer, int64_t(n)) == int64_t(n);
    });
    if (!read) {
        ReportRefused(path, dir.Error() ? dir.Error() : "it cannot be read", true);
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
    // Lookups fold names to lower case, as the writer writes them. A name another
    // writer stored with capitals is folded (and reported); two names that fold to one
    // would leave one member unreachable behind the other, so the archive is refused.
    for (const ArchiveDirectory::Member& m : dir.Members()) {
        const String stored(m.name), name = Lower(stored);
        if (!(name == stored)) FileSystemReport(path + ": member " + stored + " is read as " + name);
        if (!mMembers.emplace(name, FileInfo{m.kept, m.offset, m.size}).second) {
            ReportRefused(path, "two members are named " + name, false);
            Reset();
            return false;
        }
    }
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

void VQArchive::Create(const String& path)
{
    Reset();
    mPath = path;
}

bool VQArchive::BuildFailed(const String& why)
{
    mBuildError = why;
    FileSystemReport(mPath + ": archive not written, " + why);
    return false;
}

bool VQArchive::Build(ProgressCallback progress)
{
    mBuildError.clear();
    FileSysBase* fs = FileSysBase::Get();
    const String home = fs ? fs->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) : String();
    if (PlatformFolder::IsFolder(mPath.c_str())) return BuildFailed(mPath + " is a folder");

    // The sources are measured first, so the directory is known before any byte is
    // written; a source that does not open is left out.
    struct Source {
        const String* path;
        uint64_t size;
    };
    std::vector<Source> sources;
    uint64_t dataLength = mMembers.empty() ? 0 : mDataLength;
    Map<String, FileInfo> members = mMembers;
    Map<String, String> recordOrder = mRecordOrder;
    Set<String> folders = mFolders, folderRecords = mFolderRecords;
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
        folders.insert(ComparablePath(home + record));
        folderRecords.insert(record);

        // One record per lower-cased name: the reader looks names up lower-cased, so a
        // second record of the same name would hide one of the two.
        const String key = Lower(part);
        if (members.count(key)) FileSystemReportPlain(part);
        recordOrder[key] = part;
        FileInfo& info = members[key];
        info.mKept = uint32_t(kept);
        if (kept == 0) {
            const int64_t size = in.Size();
            if (size < 0) return BuildFailed(source + ": " + SystemError());
            if (dataLength + uint64_t(size) > kMaxArchiveBytes)
                return BuildFailed(source + " does not fit: an archive holds at most 2 GiB");
            info.mOffset = uint32_t(dataLength);
            info.mSize = uint32_t(size);
            dataLength += uint64_t(size);
            sources.push_back({&source, uint64_t(size)});
        }
    }

    // Records go in byte order of the names as they were added ("ReadMe.TXT" before
    // "prefs.prop"), each written lower-cased, as the reader looks them up.
    std::map<String, const Map<String, FileInfo>::value_type*> ordered;
    for (const auto& member : members) {
        auto added = recordOrder.find(member.first);
        ordered[added == recordOrder.end() ? member.first : added->second] = &member;
    }
    std::vector<String> names;
    names.reserve(ordered.size());
    std::vector<ArchiveDirectory::Member> records;
    for (const auto& [order, member] : ordered) {
        const FileInfo& info = member->second;
        names.push_back(Lower(member->first));
        records.push_back({names.back(), info.mKept, info.mOffset, info.mSize});
    }
    // Folder records likewise; folders that differ only in letter case give one record.
    Set<String> lowered;
    std::vector<std::string_view> folderViews;
    for (const String& record : folderRecords)
        if (auto [at, fresh] = lowered.insert(Lower(record)); fresh) folderViews.push_back(*at);
    const std::vector<unsigned char> head = ArchiveDirectory::Write(folderViews, records, uint32_t(dataLength));
    if (head.size() + dataLength > kMaxArchiveBytes) return BuildFailed("it would be larger than 2 GiB");

    // The new archive is written whole into a temporary beside it and replaces it only
    // once every byte is written and read back: whatever stops the writer (a full disk,
    // a size limit, a kill), the old archive stays as it was. What killed writers left
    // of this archive goes first.
    PlatformFile out;
    const String tempPath = CreateTemporaryBeside(mPath, out);
    if (tempPath.empty())
        return BuildFailed("cannot create a temporary file beside " + mPath + ": " + SystemError());
    auto fail = [&](const String& why) {
        out.Close();
        PlatformFolder::Delete(tempPath.c_str());
        return BuildFailed(why);
    };
    const String writeError = "writing " + mPath + " failed";
    std::vector<unsigned char> chunk(kChunkBytes);
    if (out.Write(head.data(), int64_t(head.size())) != int64_t(head.size()))
        return fail(writeError + ": " + SystemError());

    // Existing members keep their offsets: the old data section goes first, unchanged.
    uint64_t written = 0;
    if (!mMembers.empty() && mDataLength > 0) {
        if (!mpArchiveFile || !mpArchiveFile->Seek(int(mDataBase), 0)) return fail(mPath + ": its old data cannot be read");
        switch (CopyBytes([&](void* b, int64_t n) { return int64_t(mpArchiveFile->Read(b, int(n))); }, out,
                          mDataLength, chunk)) {
        case Copied::All: break;
        case Copied::ReadShort: return fail(mPath + ": its old data cannot be read");
        case Copied::WriteFailed: return fail(writeError + ": " + SystemError());
        }
        written = mDataLength;
    }
    for (const Source& source : sources) {
        PlatformFile in;
        if (!in.Open(*source.path, PlatformFile::Access::Read)) return fail(*source.path + ": " + SystemError());
        switch (CopyBytes([&](void* b, int64_t n) { return in.Read(b, n); }, out, source.size, chunk)) {
        case Copied::All: break;
        case Copied::ReadShort:
            return fail(*source.path + " cannot be read" +
                        (PlatformGetLastError() ? ": " + SystemError() : String(" whole: it changed while read")));
        case Copied::WriteFailed: return fail(writeError + ": " + SystemError());
        }
        written += source.size;
        if (progress) progress(dataLength ? float(written) / float(dataLength) : 1.0f);
    }
    if (written != dataLength) return fail(writeError + ": the data came out short");
    if (!out.Sync()) return fail(writeError + ": " + SystemError());
    out.Close();

    // Read back: the directory must parse and describe exactly the file written.
    {
        PlatformFile check;
        ArchiveDirectory dir;
        const bool opened = check.Open(tempPath, PlatformFile::Access::Read);
        const int64_t size = opened ? check.Size() : -1;
        const bool good = size == int64_t(head.size() + dataLength) &&
                          dir.Read(uint64_t(size), [&](uint64_t at, unsigned char* buffer, size_t n) {
                              return check.Seek(int64_t(at), PlatformFile::Origin::Begin) == int64_t(at) &&
                                     check.Read(buffer, int64_t(n)) == int64_t(n);
                          }) &&
                          dir.Members().size() == records.size() && dir.DataLength() == dataLength;
        if (!good) return fail(writeError + ": what was written does not read back");
    }

    if (mpArchiveFile) mpArchiveFile->Close();
    mpArchiveFile = nullptr;
    if (!PlatformFolder::Rename(tempPath.c_str(), mPath.c_str())) {
        const String why = "cannot replace " + mPath + ": " + SystemError();
        PlatformFolder::Delete(tempPath.c_str());
        BuildFailed(why);
        Load(mPath);  // the old archive, untouched
        return false;
    }
    // Pick up the new directory: the data base moves when the directory grows.
    return Load(mPath);
}

void VQArchive::WriteListing()
{
    String path = mPath;
    path.SetExtension("txt");
    // Written whole beside the old listing, then put in its place.
    PlatformFile out;
    const String temp = CreateTemporaryBeside(path, out);
    if (temp.empty()) return;
    bool written = true;
    for (const auto& [name, info] : mMembers) {
        const String ext = name.GetExtension();
        char size[16];
        std::snprintf(size, sizeof size, "%d", int(info.mSize));
        const String line = name + "\t" + ext + "\t" + size + "\n";
        written = written && out.Write(line.data(), int64_t(line.size())) == int64_t(line.size());
    }
    written = written && out.Sync();
    out.Close();
    if (!written || !PlatformFolder::Rename(temp.c_str(), path.c_str())) {
        FileSystemReport(path + ": the listing cannot be written");
        PlatformFolder::Delete(temp.c_str());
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
