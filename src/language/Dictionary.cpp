/*
 * Keeps an upper-case word list in hashed buckets and answers lookups against it. Load rebuilds
 * the shared table from a file through a small block reader, and both match functions then go
 * through Listed, which picks the bucket with the same BucketOf that Load used to fill it. The
 * writing half produces the record format that Load reads. The table is a plain global without
 * locking, so a load must not overlap a lookup.
 */
#include "language/Dictionary.h"

#include <algorithm>
#include <memory>

#include "core/CRC32.h"
#include "core/FileInterface.h"
#include "platform/AtomicFileWrite.h"
#include "resource/FileSysBase.h"
#include "resource/FileSys_Directory.h"

namespace {

DCArray<Set<String>> gTable;

// Reads a file in blocks, a byte or a run of bytes at a time.
class BlockReader {
public:
    explicit BlockReader(FileInterface& file) : mFile(file) {}
    // The next byte, or -1 at the end.
    int Next() {
        // The buffer is unsigned, so a byte of 255 comes back as 255 and cannot be mistaken for
        // the -1 that marks the end.
        if (mPos == mEnd && !Fill()) return -1;
        return mBuffer[mPos++];
    }
    // Up to `count` bytes into `out`; the number read.
    int Take(uint8_t* out, int count) {
        int taken = 0;
        while (taken < count) {
            if (mPos == mEnd && !Fill()) break;
            const int n = std::min(count - taken, mEnd - mPos);
            std::copy(mBuffer + mPos, mBuffer + mPos + n, out + taken);
            mPos += n;
            taken += n;
        }
        return taken;
    }

private:
    bool Fill() {
        const int n = mFile.Read(mBuffer, int(sizeof mBuffer));
        mPos = 0;
        // A negative read result counts as no bytes, so a failed read looks like the end of the
        // file to both callers.
        mEnd = n > 0 ? n : 0;
        return mEnd > 0;
    }

    FileInterface& mFile;
    uint8_t mBuffer[4096];
    int mPos = 0;
    int mEnd = 0;
};

// Only a plain file name is looked up: the words come from the game's own files,
// never from a path a script makes up.
bool IsPlainFileName(const String& name) {
    if (name == String(".") || name == String("..") || FileSysBase::IsAbsolutePath(name)) return false;
    return name.find('/') == String::npos && name.find('\\') == String::npos;
}

bool Listed(const char* bytes, size_t length) {
    // Before the first load the table has no buckets, and indexing it would run out of range.
    if (gTable.GetSize() != Dictionary::kBucketCount) return false;
    const String word(bytes, length);
    return gTable[Dictionary::BucketOf(word)].count(word) != 0;
}

} // namespace

// Shifting a 32-bit CRC right by 24 leaves 0 to 255, which fits the 256 buckets exactly.
int Dictionary::BucketOf(const String& word) { return int(CRC32(0, word.data(), uint32_t(word.size())) >> 24); }

const DCArray<Set<String>>& Dictionary::GetTable() { return gTable; }

Dictionary::LoadResult Dictionary::Load(const String& name, String* place) {
    // The buckets are recreated before any early return, so after a failed load lookups find empty
    // sets instead of old words.
    gTable.Clear();
    for (int i = 0; i < kBucketCount; ++i) gTable.AddElement();
    FileSysBase* files = FileSysBase::Get();
    if (!files) return LoadResult::NotOpened;
    // This runs ahead of the name check, so even a refused name changes the current folder.
    files->SelectSpecialDirectory(FileSysBase::kGameDataHome);
    if (!IsPlainFileName(name)) return LoadResult::Refused;
    std::unique_ptr<FileInterface> file(files->Open(name, 2));
    if (!file) return LoadResult::NotOpened;
    if (place) {
        FileSys_Directory* owner = files->FindOwner(name);
        *place = owner ? owner->GetPath() + name : name;
    }
    bool any = false;
    BlockReader reader(*file);
    uint8_t header[4];
    reader.Take(header, 4);
    // A length byte cannot exceed 255, so any record fits, including those about to be skipped.
    uint8_t text[255];
    for (int length; (length = reader.Next()) >= 0;) {
        // A cut-short last record keeps what the file still holds.
        const int read = reader.Take(text, length);
        // The record's bytes have already been taken, so skipping here leaves the reader on the
        // next length byte.
        if (length < kMinWordLength || length > kMaxWordLength) continue;
        const int end = int(std::find(text, text + read, uint8_t(0)) - text);
        String word(reinterpret_cast<const char*>(text), size_t(end));
        // MatchSubString upper-cases its text before looking, so the stored words must be upper
        // case too.
        word.ToUpper();
        gTable[BucketOf(word)].insert(word);
        any = true;
    }
    return any ? LoadResult::Loaded : LoadResult::NoWords;
}

bool Dictionary::Match(const String& word) { return Listed(word.data(), word.size()); }

String Dictionary::MatchSubString(const String& text, int minLength) {
    String upper = text;
    upper.ToUpper();
    const int length = int(upper.size());
    // No stored word is longer than kMaxWordLength, so longer candidates cannot match.
    for (int l = std::min(length, kMaxWordLength); l >= std::max(minLength, 1); --l)
        for (int i = 0; i + l <= length; ++i) {
            if (upper[size_t(i)] == ' ') continue;
            // Longer lengths are tried first and starts run from the left, so the first hit is the
            // answer. With CAT and SCAT listed and a minimum of 3, "scats" tries SCATS, then
            // returns SCAT without reaching CAT.
            if (Listed(upper.data() + i, size_t(l))) return String(upper.data() + i, size_t(l));
        }
    return String();
}

std::string Dictionary::WordFileBytes(const std::vector<std::string>& words) {
    std::string bytes(4, '\0');
    for (const std::string& word : words) {
        // The length has to fit in one byte. Words outside 3 to 6 bytes are still written, though
        // Load skips them.
        const size_t length = std::min<size_t>(word.size(), 255);
        bytes += char(length);
        bytes.append(word, 0, length);
    }
    return bytes;
}

bool Dictionary::WriteWordFile(const std::string& path, const std::vector<std::string>& words) {
    const std::string bytes = WordFileBytes(words);
    return PlatformWriteFileAtomic(path, bytes.data(), bytes.size());
}
