#pragma once
// The stream every reflected object is written to and read from: a 4-byte tag, the
// class version list, then the serialised body; everything after the tag is normally
// block-scrambled. Writing collects the body in a temporary file and produces the
// finished file only in Close, so a failed write never touches the old file.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/Ascii.h"
#include "core/BlowfishCipher.h"
#include "core/DCArray.h"
#include "core/String.h"
#include "meta/MetaTypeName.h"

class FileInterface;
class MemoryFile;
class MetaClassDescription;
class SerializedVersionInfo;

class MetaStream {
public:
    enum Mode { eMode_Read = 0, eMode_Write = 1 };

    // Tags of the container format, as stored (little-endian).
    static constexpr uint32_t kTagPlain = 0x4D42494E;     // "NIBM"
    static constexpr uint32_t kTagScrambled = 0x4D424553; // "SEBM"
    static constexpr uint32_t kTagScrambledA = 0x64AFDEFB;
    static constexpr uint32_t kTagScrambledB = 0xEB794091;
    static constexpr uint32_t kTagScrambledC = 0xFB4A1764;

    struct BlockInfo {
        // Writing: position of the block's length word. Reading: position where it ends.
        int32_t mBlockLength = 0;
        static MetaClassDescription* RegisterMetaMembers();
    };

    struct MetaVersionInfo {
        String mTypeName;
        uint32_t mVersionCrc = 0;
        static MetaClassDescription* RegisterMetaMembers();
    };

    MetaStream();
    ~MetaStream();
    MetaStream(const MetaStream&) = delete;
    MetaStream& operator=(const MetaStream&) = delete;

    bool Open(const String& name, int mode, int startOffset = 0, int flag = 1);
    // Writing a file that is the player's own (a save, the user's preferences): as Open
    // for writing, except that when the file is a link, the file it leads to is written
    // (a file of the game's data that is a link is refused).
    bool OpenPlayersFile(const String& name);
    // Writing: bytes that follow the finished container in the same file. At Close
    // the writer gets the file, positioned after the container, and the
    // container's length; the target is replaced only when it answers true, so
    // container and trailer appear together or not at all.
    using TrailerWriter = std::function<bool(FileInterface& file, int32_t containerLength)>;
    void SetTrailerWriter(TrailerWriter writer) { mTrailerWriter = std::move(writer); }
    // Reading the file at `path` itself (a full path), where Open reads the first file
    // of the name that the mounted locations hold.
    bool OpenPath(const String& path);
    // Reading a file's bytes held in memory (copied); `name` names it in reports.
    bool OpenMemory(const void* data, int size, const String& name);
    // The same without the copy: the caller keeps the bytes alive and unchanged until
    // the stream is closed.
    bool OpenMemoryInPlace(const void* data, int size, const String& name);
    // Writing a file into memory: Close puts the finished file's bytes into `out`
    // (emptied when the write fails); nothing touches a disk.
    bool OpenMemoryWrite(const String& name, std::vector<uint8_t>* out);
    bool Close();

    // Answers the bytes delivered (a failed stream delivers nothing).
    int ReadBytes(void* dest, int count) {
        // Bytes already at hand, short of the buffer's end: no bookkeeping to do.
        if (count > 0 && AtHand(count)) {
            std::memcpy(dest, mpReadAt + mBlockFill, size_t(count));
            mBlockFill += count;
            return count;
        }
        return ReadBytesBuffered(dest, count);
    }
    int WriteBytes(const void* src, int count);

    // Reading, the common cases are inline: a well-formed length word at hand, and
    // a block that ends exactly where its reading ended.
    void BeginBlock() {
        Cursor cursor = HandOut();
        if (BeginBlock(cursor))
            Settle(cursor);
        else
            BeginBlockSlow();
    }
    void EndBlock() {
        Cursor cursor = HandOut();
        if (!EndBlock(cursor))
            EndBlockSlow();
    }

    // Reading, for a walk that takes many small values in a row: the bytes at hand,
    // from the position on, as a cursor of the walk's own, which stays in registers
    // where the stream's fields would be read again after every store. Values are
    // taken from it while `left` exceeds their size (the buffer's last byte is the
    // next fetch's business). While a cursor is out the stream is not used; Settle
    // moves the stream's position to the cursor's.
    struct Cursor {
        const uint8_t* at; // null: nothing at hand (nothing buffered, writing, failed)
        int32_t left;
    };
    Cursor HandOut() const {
        if (mBlockFill <= 0 || mReadEnd <= mBlockFill)
            return Cursor{nullptr, 0};
        return Cursor{mpReadAt + mBlockFill, mReadEnd - mBlockFill};
    }
    void Settle(const Cursor& cursor) {
        if (cursor.at)
            mBlockFill = int32_t(cursor.at - mpReadAt);
    }
    static void Pass(Cursor& cursor, int32_t count) {
        cursor.at += count;
        cursor.left -= count;
    }
    // Bytes copied as they lie; the common sizes of a run of numbers without a call.
    static void CopyAsLying(void* dest, const uint8_t* from, int32_t count) {
        if (count == 8)
            std::memcpy(dest, from, 8);
        else if (count == 4)
            std::memcpy(dest, from, 4);
        else
            std::memcpy(dest, from, size_t(count));
    }
    // BeginBlock and EndBlock at the cursor, when their common case holds; false, and
    // nothing moved, otherwise.
    bool BeginBlock(Cursor& cursor) {
        if (cursor.left <= 4)
            return false;
        const uint32_t length = U32At(cursor.at);
        const int64_t end = PositionOf(cursor) + length;
        if (length < 4 || end > InnermostLimit())
            return false;
        Pass(cursor, 4);
        mBlockStack.AddElement()->mBlockLength = int32_t(end);
        return true;
    }
    bool EndBlock(const Cursor& cursor) {
        const int n = mBlockStack.GetSize();
        if (!cursor.at || n == 0 || mBlockStack[n - 1].mBlockLength != PositionOf(cursor))
            return false;
        mBlockStack.Remove(n - 1);
        return true;
    }
    // `count` bytes in a length block that holds them exactly, all at the cursor and
    // ending inside what encloses it, copied as they lie to `dest`: BeginBlock,
    // reading them and EndBlock in one step. False, and nothing moved, otherwise.
    bool TakeBlockedRun(Cursor& cursor, void* dest, int32_t count) {
        const int64_t block = int64_t(count) + 4;
        if (cursor.left <= block || U32At(cursor.at) != block || PositionOf(cursor) + block > InnermostLimit())
            return false;
        CopyAsLying(dest, cursor.at + 4, count);
        Pass(cursor, int32_t(block));
        return true;
    }
    // A String in a length block that holds it exactly, all at the cursor and ending
    // inside what encloses it: what BeginBlock, SerializeString and EndBlock would do,
    // in one step. False, and nothing moved or changed, otherwise (an empty text too).
    bool TakeBlockedText(Cursor& cursor, String& text) {
        if (cursor.left <= 8)
            return false;
        const uint32_t block = U32At(cursor.at);
        const uint32_t length = U32At(cursor.at + 4);
        if (length == 0 || uint64_t(block) != uint64_t(length) + 8 || int64_t(block) >= cursor.left ||
            PositionOf(cursor) + block > InnermostLimit())
            return false;
        text.assign(reinterpret_cast<const char*>(cursor.at + 8), TextBefore(cursor.at + 8, length));
        Pass(cursor, int32_t(block));
        return true;
    }
    void SkipBlock();

    void SerializeString(String& text);
    // One little-endian 32-bit field; a failed read gives 0.
    uint32_t ReadU32() {
        if (AtHand(4)) {
            uint32_t value = PeekU32();
            mBlockFill += 4;
            return value;
        }
        return ReadU32Slow();
    }
    void WriteU32(uint32_t value);
    // Reading, for decoders of a known shape: the buffered bytes from the position on,
    // within the innermost block (or the file); none while nothing is buffered.
    // PassAtHand moves over `count` of them, no more. A full buffer keeps its last
    // byte back: reaching its end is the next fetch's business.
    const uint8_t* BytesAtHand(int32_t& count) const {
        count = 0;
        if (mBlockFill <= 0 || mBlockFill >= mReadEnd)
            return nullptr;
        const int64_t limit = InnermostLimit();
        const int64_t inLimit = limit - (int64_t(mBlockFilePos) + mBlockFill);
        const int32_t buffered = mReadEnd - mBlockFill - (mReadEnd >= kReadBufferSize ? 1 : 0);
        count = int32_t(std::min<int64_t>(buffered, inLimit > 0 ? inLimit : 0));
        return mpReadAt + mBlockFill;
    }
    void PassAtHand(int32_t count) { mBlockFill += count; }

    void AddVersionInfo(const SerializedVersionInfo& info);
    MetaVersionInfo* FindVersionInfo(const char* typeName);
    // The same by the class's type name, remembered per class for the stream's life.
    MetaVersionInfo* FindVersionInfo(const MetaClassDescription* classDescription) {
        const size_t slot = VersionHitSlot(classDescription);
        for (size_t probe = 0; probe < kVersionProbes; ++probe) {
            const VersionHit& hit = mVersionHits[(slot + probe) % kVersionHits];
            if (hit.classDescription == classDescription)
                return hit.index < 0 ? nullptr : &mVersionInfo[hit.index];
            if (!hit.classDescription)
                break;
        }
        return RememberVersionInfo(classDescription);
    }
    void ResetScrambleState();

    // Moves the read position `bytes` forward (skipping data of a member that no longer
    // exists); works the same in scrambled sections.
    void SkipBytes(int bytes);

    // A stream fails on a short read or write, a read past the end of the data, a stored
    // length or count larger than what is left, or a malformed block. A failed stream
    // transfers nothing more; readers of its result must discard what they built.
    bool HasFailed() const { return mbFailed; }
    void SetFailed(const char* why);
    // Reading: the stored bytes the reads so far moved over without taking them (a
    // block left before its end, a skipped block or member). A reader that took every
    // byte the file stores for it leaves this as it was, whatever it made of them.
    int64_t GetBytesPassedOver() const { return mBytesPassedOver; }
    // Reading: bytes between the current position and the end of the file.
    int64_t GetBytesLeft() const {
        if (!mpFile || mMode != eMode_Read)
            return 0;
        int64_t end = mFileEnd;
        if (mBlockStack.GetSize() > 0 && mBlockStack[mBlockStack.GetSize() - 1].mBlockLength < end)
            end = mBlockStack[mBlockStack.GetSize() - 1].mBlockLength;
        int64_t left = end - GetPosition();
        return left > 0 ? left : 0;
    }
    // Reading: true when `count` items of at least `bytesEach` bytes can still be in the
    // stream; otherwise the stream fails. Call before reserving room for a stored count.
    bool CheckCount(uint32_t count, uint32_t bytesEach);

    bool IsOpen() const { return mpFile != nullptr; }
    bool IsReading() const { return mMode == eMode_Read; }
    bool IsWriting() const { return mMode == eMode_Write; }
    bool IsScrambled() const { return mbScrambled; }
    const String& GetFileName() const { return mFileName; }
    const String& GetPathName() const { return mPathName; }
    const DCArray<MetaVersionInfo>& GetVersionInfo() const { return mVersionInfo; }

    // The number the next temporary file of the process takes.
    static int GetTempFileCounter();

    FileInterface* mpFile = nullptr;
    String mPathName;
    String mFileName;
    String mTempFileName;
    int32_t mMode = eMode_Read;
    DCArray<BlockInfo> mBlockStack;
    DCArray<MetaVersionInfo> mVersionInfo;
    String mTargetFolder;
    String mTargetName; // writing: the file replaced at Close (where a player's link leads)
    bool mbScrambled = false;
    BlowfishCipher mCipher;
    uint8_t mBlockBuffer[4096]; // writing: the block being filled
    int32_t mBlockSize = 64;
    int32_t mCipherInterval = 64;
    int32_t mInvertInterval = 100;
    int32_t mBlockFilePos = 0;
    int32_t mBlockIndex = 0;
    int32_t mBlockFill = 0;

private:
    // Reading: `count` bytes buffered, short of the buffer's end.
    bool AtHand(int count) const {
        return mBlockFill > 0 && count < mReadEnd - mBlockFill;
    }
    // Reading: where the innermost open block (else the file) ends.
    int64_t InnermostLimit() const {
        int64_t limit = mFileEnd;
        const int n = mBlockStack.GetSize();
        if (n > 0 && mBlockStack[n - 1].mBlockLength < limit)
            limit = mBlockStack[n - 1].mBlockLength;
        return limit;
    }
    // The text ends at its first zero byte, as SerializeString reads it: its length,
    // of the `length` bytes at `chars`, found eight at a time. The eight bytes before
    // `chars` are at hand too (the lengths of block and text).
    static size_t TextBefore(const uint8_t* chars, uint32_t length) {
        const char* p = reinterpret_cast<const char*>(chars);
        size_t i = 0;
        // The lowest byte flagged is a zero (a false flag is only ever above one).
        const auto zeros = [](uint64_t word) { return AsciiHasUnmasked(word, 0) & kAsciiHigh; };
        for (; i + 8 <= length; i += 8)
            if (const uint64_t z = zeros(AsciiLoadWord(p + i)))
                return i + size_t(std::countr_zero(z)) / 8;
        if (i == length)
            return i;
        // The last bytes, shifted down from the word that ends with them.
        const uint64_t z = zeros(AsciiLoadWord(p + length - 8) >> (8 * (8 - (length - i))) |
                                 ~uint64_t(0) << (8 * (length - i)));
        return z ? i + size_t(std::countr_zero(z)) / 8 : length;
    }
    static uint32_t U32At(const uint8_t* at) {
        return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    }
    uint32_t PeekU32() const { return U32At(mpReadAt + mBlockFill); }
    int64_t PositionOf(const Cursor& cursor) const { return int64_t(mBlockFilePos) + (cursor.at - mpReadAt); }
    void BeginBlockSlow();
    void EndBlockSlow();
    uint32_t ReadU32Slow();
    int ReadBytesBuffered(void* dest, int count);
    void ForgetVersionHits();
    // A stream that is not open starts over in `mode` on the file `name` names.
    bool Begin(const String& name, int mode);
    // Reading the file mpFile holds.
    bool OpenRead(int startOffset);
    bool OpenMemoryFile(MemoryFile* file, const String& name);
    bool OpenWrite(const String& name, bool playersFile);
    void UseWriteScrambling();
    bool FinishWrite();
    void CloseFile();
    bool SetTag(uint32_t tag);
    int32_t GetPosition() const {
        if (mMode == eMode_Write)
            return mWriteFlushed + mWriteFill;
        if (mBlockFill > 0)
            return mBlockFilePos + mBlockFill;
        return FilePosition();
    }
    int32_t FilePosition() const;
    MetaVersionInfo* RememberVersionInfo(const MetaClassDescription* classDescription);
    void SeekTo(int64_t pos);
    // Reading: moves forward to `pos`, counting what is passed over.
    void PassOverTo(int64_t pos);
    bool FetchBlock();
    void TransformBlock(uint8_t* block, int32_t index, bool encode);
    int32_t ReadBlockSize() const;
    void ResetBuffer();
    int WriteRaw(const void* src, int count);
    void FlushWrites();
    void PatchLength(int32_t at, uint32_t length);

    // Writes collect here and reach the file in large pieces.
    static constexpr int kWriteBufferSize = 64 * 1024;
    // Reads take this much (whole scrambled blocks) per call to the file.
    static constexpr int kReadBufferSize = 64 * 1024;
    // Classes already looked up in the version list: a small table by class address.
    static constexpr int kVersionHits = 64;
    // Slots a class may take from its own on: two classes a read alternates
    // between must not keep evicting each other.
    static constexpr size_t kVersionProbes = 4;
    // Class descriptions sit at addresses a fixed stride apart, so their low bits
    // collide; a multiplicative mix spreads them over the slots.
    static size_t VersionHitSlot(const MetaClassDescription* classDescription) {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(classDescription)) * 0x9E3779B97F4A7C15ull) >> 58);
    }
    struct VersionHit {
        const MetaClassDescription* classDescription = nullptr;
        int index = -1; // in mVersionInfo; -1: not in the list
    };

    // The data written while this is set goes out in scrambled blocks (only the final
    // copy in Close); the temporary body stays plain.
    TrailerWriter mTrailerWriter;
    bool mbScrambleWrites = false;
    bool mbFailed = false;
    int32_t mSectionStart = 0; // file position of the first scrambled byte
    int32_t mBlockValid = 0;   // reading: bytes the file delivered for the current block
    // mBlockValid while reading an open stream that has not failed, else 0: the inline
    // reads test this one word.
    int32_t mReadEnd = 0;
    int64_t mFileEnd = 0;      // reading: size of the file
    int64_t mBytesPassedOver = 0; // reading: see GetBytesPassedOver
    String mTempPath;          // writing: full path of the temporary body
    std::vector<uint8_t>* mpMemoryOut = nullptr; // writing into memory: the finished file
    std::vector<uint8_t> mMemoryBody;            // writing into memory: the body
    uint8_t* mpWriteBuffer = nullptr;
    uint8_t* mpReadBuffer = nullptr; // reading: several blocks, or a piece of plain data
    // Reading: where the bytes at hand start, the read buffer or, for plain data held
    // in memory, the data itself (taken where it lies, not copied again).
    const uint8_t* mpReadAt = nullptr;
    MemoryFile* mpMemoryIn = nullptr; // reading from memory: mpFile
    VersionHit mVersionHits[kVersionHits];
    int32_t mWriteFill = 0;    // bytes waiting in the write buffer
    int32_t mWriteFlushed = 0; // file position of the write buffer's first byte
};

template <> struct MetaTypeName<MetaStream::BlockInfo> : MetaNamed<"struct MetaStream::BlockInfo"> {};
template <> struct MetaTypeName<MetaStream::MetaVersionInfo> : MetaNamed<"struct MetaStream::MetaVersionInfo"> {};
