#include "meta/MetaStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/FileInterface.h"
#include "core/MemoryFile.h"
#include "meta/MetaClassDescription.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/StreamSupport.h"
#include "platform/PlatformFolder.h"

namespace {

int sTempFileCounter = 0;

struct TagInfo {
    uint32_t tag;
    bool scrambled;
    int32_t blockSize;
    int32_t cipherInterval;
    int32_t invertInterval;
};

constexpr TagInfo kTagTable[] = {
    {MetaStream::kTagPlain, false, 64, 64, 100},
    {MetaStream::kTagScrambled, true, 64, 64, 100},
    {MetaStream::kTagScrambledA, true, 128, 32, 80},
    {MetaStream::kTagScrambledB, true, 128, 32, 80},
    {MetaStream::kTagScrambledC, true, 128, 32, 80},
};

uint32_t GetU32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void PutU32(uint8_t* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// The engine keeps paths with backslashes; an absolute name starts with a drive letter
// or, on this platform, with '/'.
bool IsAbsoluteName(const String& name)
{
    return (name.size() >= 2 && name[1] == ':') || (!name.empty() && name[0] == '/');
}

// Every writer of game data ends here: a file it cannot write is said once, on
// "GameData", which a headless run and a maker show, with the file and why.
void ReportNotWritten(const String& file, const std::string& why)
{
    ConsoleReport(0, "GameData", String("Could not write \"") + file + "\": " + why.c_str());
}

// Why no file can be written into `folder`, which is no mounted folder.
std::string FolderProblem(const String& folder)
{
    if (folder.empty())
        return "the name has no folder";
    const std::string_view path(folder.c_str(), folder.size());
    if (!PlatformFolder::IsFolder(path))
        return "there is no folder \"" + std::string(path) + "\" (the engine makes no folder: make it first)";
    return "the folder \"" + std::string(path) + "\" is not inside the game's mounted folders";
}

// The system's reason for the last failed call, for a report.
std::string SystemReason(const char* what)
{
    const int error = errno;
    return error ? std::string(what) + ": " + std::strerror(error) : std::string(what);
}

} // namespace

MetaStream::MetaStream()
{
    mBlockStack.Resize(64);
    std::memset(mBlockBuffer, 0, sizeof(mBlockBuffer));
}

MetaStream::~MetaStream()
{
    Close();
    if (mpWriteBuffer)
        EngineFree(mpWriteBuffer);
    if (mpReadBuffer)
        EngineFree(mpReadBuffer);
}

int MetaStream::GetTempFileCounter()
{
    return sTempFileCounter;
}

bool MetaStream::Begin(const String& name, int mode)
{
    if (mpFile)
        return false;
    mVersionInfo.Clear();
    ForgetVersionHits();
    mBlockStack.Clear();
    mMode = mode;
    mFileName = name.GetFileName();
    mbFailed = false;
    mReadEnd = 0;
    mBytesPassedOver = 0;
    return true;
}

bool MetaStream::Open(const String& name, int mode, int startOffset, int /*flag*/)
{
    if (!Begin(name, mode))
        return false;
    if (mode == eMode_Read) {
        // Reports name the file read: the location that holds it, which need not
        // be the current folder.
        mpFile = StreamOpenForRead(mFileName, &mPathName);
        return OpenRead(startOffset);
    }
    if (mode == eMode_Write)
        return OpenWrite(name, false);
    return false;
}

bool MetaStream::OpenPlayersFile(const String& name)
{
    return Begin(name, eMode_Write) && OpenWrite(name, true);
}

bool MetaStream::SetTag(uint32_t tag)
{
    for (const TagInfo& t : kTagTable) {
        if (t.tag == tag) {
            mbScrambled = t.scrambled;
            mBlockSize = t.blockSize;
            mCipherInterval = t.cipherInterval;
            mInvertInterval = t.invertInterval;
            return true;
        }
    }
    return false;
}

bool MetaStream::OpenPath(const String& path)
{
    if (!Begin(path, eMode_Read))
        return false;
    mpFile = StreamOpenPath(path);
    mPathName = path;
    return OpenRead(0);
}

bool MetaStream::OpenRead(int startOffset)
{
    if (!mpFile) {
        ConsoleReportf(0, "FileSystem", "MetaStream: could not open \"%s\"", mFileName.c_str());
        return false;
    }

    mpFile->Seek(0, 2);
    mFileEnd = mpFile->Tell();
    int32_t start = startOffset > 0 ? startOffset : 0;
    if (start > mFileEnd) {
        ConsoleReportf(0, "FileSystem", "MetaStream: start offset past the end of \"%s\"", mPathName.c_str());
        CloseFile();
        return false;
    }
    mpFile->Seek(start, 0);
    if (!mpReadBuffer)
        mpReadBuffer = static_cast<uint8_t*>(EngineAlloc(kReadBufferSize));
    if (!mpReadBuffer) {
        ConsoleReportf(0, "FileSystem", "MetaStream: no memory to read \"%s\"", mPathName.c_str());
        CloseFile();
        return false;
    }

    // An empty file reads as a plain stream with no classes.
    uint32_t tag = kTagPlain;
    uint8_t raw[4];
    int got = mpFile->Read(raw, 4);
    if (got == 4)
        tag = GetU32(raw);
    else if (got != 0)
        tag = 0;
    if (!SetTag(tag)) {
        ConsoleReportf(0, "FileSystem", "MetaStream: \"%s\" is not a stream file", mPathName.c_str());
        CloseFile();
        return false;
    }
    mSectionStart = mpFile->Tell();
    if (mbScrambled)
        ResetScrambleState();
    else
        ResetBuffer();

    int32_t count = 0;
    if (GetBytesLeft() > 0)
        count = int32_t(ReadU32());
    if (count > 0 && CheckCount(uint32_t(count), 8)) {
        mVersionInfo.Resize(count);
        for (int32_t i = 0; i < count && !mbFailed; ++i) {
            MetaVersionInfo& info = *mVersionInfo.AddElement();
            SerializeString(info.mTypeName);
            info.mVersionCrc = ReadU32();
        }
    }
    ForgetVersionHits();
    if (mbFailed) {
        ConsoleReportf(0, "FileSystem", "MetaStream: bad header in \"%s\"", mPathName.c_str());
        CloseFile();
        return false;
    }
    return true;
}

void MetaStream::UseWriteScrambling()
{
    // Every file the engine writes is scrambled.
    mbScrambled = true;
    mBlockSize = 128;
    mCipherInterval = 32;
    mInvertInterval = 80;
}

bool MetaStream::OpenMemory(const void* data, int size, const String& name)
{
    if (mpFile)
        return false;
    return OpenMemoryFile(new MemoryFile(data, size), name);
}

bool MetaStream::OpenMemoryInPlace(const void* data, int size, const String& name)
{
    if (mpFile)
        return false;
    return OpenMemoryFile(MemoryFile::Over(data, size), name);
}

bool MetaStream::OpenMemoryFile(MemoryFile* file, const String& name)
{
    if (!Begin(name, eMode_Read)) {
        file->Close();
        return false;
    }
    mpFile = file;
    mpMemoryIn = file;
    mPathName = name;
    return OpenRead(0);
}

bool MetaStream::OpenMemoryWrite(const String& name, std::vector<uint8_t>* out)
{
    if (!out || !Begin(name, eMode_Write))
        return false;
    mPathName = name;
    UseWriteScrambling();
    mpMemoryOut = out;
    mpMemoryOut->clear();
    mMemoryBody.clear();
    mpFile = new MemoryFile(&mMemoryBody);
    ResetBuffer();
    return true;
}

bool MetaStream::OpenWrite(const String& name, bool playersFile)
{
    if (!StreamSetCurrentFolder(name.GetPath())) {
        ReportNotWritten(name, FolderProblem(name.GetPath()));
        return false;
    }
    mPathName = StreamCurrentFolder() + mFileName;
    UseWriteScrambling();

    if (!IsAbsoluteName(name))
        StreamSelectSpecialFolder(2);

    ++sTempFileCounter;

    // The folder part is the current folder's path as the folder stores it, so it is
    // used as it is: on this platform an absolute path keeps its native '/' separators.
    if (!StreamSetCurrentFolder(mPathName.GetPath()))
        StreamSelectSpecialFolder(2);
    // A folder the game's data has only in an archive: the archive is only read, and a
    // loose folder of that name, there as the game starts, is found first and takes the file.
    if (const String archive = StreamCurrentFolderArchive(); !archive.empty()) {
        const String folder = name.GetPath().empty() ? mPathName.GetPath() : name.GetPath();
        ReportNotWritten(name, "the folder \"" + std::string(folder.c_str()) + "\" is there only in the archive \"" +
                                   archive.c_str() + "\", which is only read: make the folder \"" + folder.c_str() +
                                   "\" in the game's data before the game starts, and the file is written there");
        return false;
    }
    mTargetFolder = StreamCurrentFolder();
    mTargetName = mFileName;
    // Reports name the file as it was asked for, also when a link sends the bytes on.
    mPathName = mTargetFolder + mFileName;
    // Checked here, once the folder is known, so that no writer of any kind puts a
    // file under a name with a control byte in it or through a link out of the game.
    // The player's own file that is a link is written where the link leads.
    const String refusal = StreamWriteRefusal(mTargetFolder, mTargetName, playersFile);
    if (!refusal.empty()) {
        ReportNotWritten(mPathName, refusal.c_str());
        return false;
    }

    // The body goes to a temporary of its own, made exclusively under a name that
    // carries the target and this process: another engine saving into the same folder
    // never shares it, and what a killed save left of this target is removed now.
    // It is kept by its full path, so it is found again whatever the lookups do to the
    // current folder meanwhile.
    String tempFolder = StreamSpecialFolderPath(3);
    if (tempFolder.empty())
        tempFolder = mTargetFolder;
    StreamRemoveStaleTemporaries(tempFolder, mTargetName);
    if (!(tempFolder == mTargetFolder))
        StreamRemoveStaleTemporaries(mTargetFolder, mTargetName);
    errno = 0;
    mpFile = StreamCreateTemporary(tempFolder, mTargetName, mTempPath);
    mTempFileName = mTempPath.GetFileName();
    ResetBuffer();
    if (!mpFile) {
        ReportNotWritten(mPathName,
                         SystemReason((std::string("no file can be made in \"") + tempFolder.c_str() + "\"").c_str()));
        return false;
    }
    return true;
}

void MetaStream::CloseFile()
{
    if (mpFile) {
        mpFile->Close();
        mpFile = nullptr;
    }
    mpMemoryIn = nullptr;
    mReadEnd = 0;
}

bool MetaStream::Close()
{
    if (!mpFile)
        return true;
    if (mMode != eMode_Write) {
        CloseFile();
        return true;
    }
    return FinishWrite();
}

bool MetaStream::FinishWrite()
{
    FlushWrites();
    CloseFile();
    // A failed write was said where it failed (SetFailed).
    bool ok = !mbFailed;

    // The body comes back whole from the temporary file.
    uint8_t* body = nullptr;
    int32_t bodyLength = 0;
    if (ok && mpMemoryOut) {
        bodyLength = int32_t(mMemoryBody.size());
        if (bodyLength > 0) {
            body = static_cast<uint8_t*>(EngineAlloc(size_t(bodyLength)));
            ok = body != nullptr;
            if (ok)
                std::memcpy(body, mMemoryBody.data(), size_t(bodyLength));
        }
    } else if (ok) {
        FileInterface* in = StreamOpenPath(mTempPath);
        if (!in) {
            ReportNotWritten(mPathName,
                             SystemReason((std::string("its temporary \"") + mTempPath.c_str() + "\" cannot be read").c_str()));
            ok = false;
        } else {
            in->Seek(0, 2);
            bodyLength = in->Tell();
            in->Seek(0, 0);
            if (bodyLength > 0) {
                body = static_cast<uint8_t*>(EngineAlloc(size_t(bodyLength)));
                ok = in->Read(body, bodyLength) == bodyLength;
            }
            in->Close();
        }
    }

    // The finished file goes to a fresh temporary beside the target and replaces the
    // target only once every byte is written.
    if (ok) {
        String target = mTargetFolder + mTargetName;
        String outPath;
        errno = 0;
        mpFile = mpMemoryOut ? new MemoryFile(mpMemoryOut) : StreamCreateTemporary(mTargetFolder, mTargetName, outPath);
        if (!mpFile) {
            ReportNotWritten(mPathName, SystemReason((std::string("no file can be made in \"") + mTargetFolder.c_str() + "\"").c_str()));
            ok = false;
        } else {
            uint32_t tag = kTagPlain;
            if (mbScrambled) {
                float r = float(EngineRand()) * (1.0f / 32767.0f);
                if (r <= 0.3f)
                    tag = kTagScrambledC;
                else if (r <= 0.6f)
                    tag = kTagScrambledB;
                else
                    tag = kTagScrambledA;
            }
            ResetBuffer();
            mbScrambleWrites = false;
            WriteU32(tag);
            if (mbScrambled)
                ResetScrambleState();
            mbScrambleWrites = mbScrambled;
            WriteU32(uint32_t(mVersionInfo.GetSize()));
            for (int i = 0; i < mVersionInfo.GetSize(); ++i) {
                SerializeString(mVersionInfo[i].mTypeName);
                WriteU32(mVersionInfo[i].mVersionCrc);
            }
            WriteBytes(body, bodyLength);
            mbScrambleWrites = false;
            if (mBlockFill > 0)
                WriteBytes(mBlockBuffer, mBlockFill);
            FlushWrites();
            ok = !mbFailed;
            if (ok && mTrailerWriter) {
                const int32_t containerLength = mWriteFlushed;
                ok = mTrailerWriter(*mpFile, containerLength);
                if (!ok)
                    ReportNotWritten(mPathName, "what follows the stream could not be written");
            }
            CloseFile();
            errno = 0;
            if (ok && !mpMemoryOut && !StreamReplaceFile(outPath, target)) {
                ReportNotWritten(mPathName, SystemReason("the finished file could not take its place"));
                ok = false;
            }
            if (!ok && mpMemoryOut)
                mpMemoryOut->clear();
            else if (!ok)
                StreamDeletePath(outPath);
        }
    }
    if (body)
        EngineFree(body);
    if (mpWriteBuffer) {
        EngineFree(mpWriteBuffer);
        mpWriteBuffer = nullptr;
    }
    if (mpMemoryOut) {
        mpMemoryOut = nullptr;
        mMemoryBody.clear();
        mMemoryBody.shrink_to_fit();
    } else {
        StreamDeletePath(mTempPath);
    }
    mBlockStack.Clear();
    mTrailerWriter = nullptr;
    return ok;
}

void MetaStream::SetFailed(const char* why)
{
    if (!mbFailed && mMode == eMode_Write && !mpMemoryOut)
        ReportNotWritten(mPathName, why);
    else if (!mbFailed)
        ConsoleReportf(0, "FileSystem", "MetaStream: %s in \"%s\"", why, mPathName.c_str());
    mbFailed = true;
    mReadEnd = 0;
}

int32_t MetaStream::FilePosition() const
{
    return mpFile ? mpFile->Tell() : 0;
}

int32_t MetaStream::ReadBlockSize() const
{
    // Reading takes several blocks (or a piece of plain data) per call to the file.
    return kReadBufferSize;
}

void MetaStream::ResetBuffer()
{
    mBlockIndex = 0;
    mBlockFill = 0;
    mBlockValid = 0;
    mReadEnd = 0;
    mWriteFlushed = mpFile ? mpFile->Tell() : 0;
    mWriteFill = 0;
}

int MetaStream::WriteRaw(const void* src, int count)
{
    if (!mpWriteBuffer)
        mpWriteBuffer = static_cast<uint8_t*>(EngineAlloc(kWriteBufferSize));
    const uint8_t* in = static_cast<const uint8_t*>(src);
    int done = 0;
    while (done < count && !mbFailed) {
        if (mWriteFill == kWriteBufferSize)
            FlushWrites();
        int take = std::min(count - done, kWriteBufferSize - mWriteFill);
        std::memcpy(mpWriteBuffer + mWriteFill, in + done, size_t(take));
        mWriteFill += take;
        done += take;
    }
    return mbFailed ? 0 : count;
}

void MetaStream::FlushWrites()
{
    if (mWriteFill == 0 || !mpFile || mbFailed)
        return;
    errno = 0;
    if (mpFile->Write(mpWriteBuffer, mWriteFill) != mWriteFill)
        SetFailed(SystemReason("a write failed").c_str());
    mWriteFlushed += mWriteFill;
    mWriteFill = 0;
}

bool MetaStream::CheckCount(uint32_t count, uint32_t bytesEach)
{
    if (mMode != eMode_Read)
        return !mbFailed;
    if (mbFailed)
        return false;
    if (uint64_t(count) * bytesEach > uint64_t(GetBytesLeft())) {
        SetFailed("stored count larger than the data");
        return false;
    }
    return true;
}

void MetaStream::ResetScrambleState()
{
    mCipher.Initialize();
    std::memset(mBlockBuffer, 0, size_t(mBlockSize));
    mBlockIndex = 0;
    mBlockFill = 0;
    mBlockValid = 0;
    mReadEnd = 0;
}

void MetaStream::TransformBlock(uint8_t* block, int32_t index, bool encode)
{
    if (index % mCipherInterval == 0) {
        if (encode)
            mCipher.Encrypt(block, size_t(mBlockSize));
        else
            mCipher.Decrypt(block, size_t(mBlockSize));
    } else if (index % mInvertInterval != 0) {
        // The size in a local: stores through `block` cannot change it, so the loop
        // runs on whole words.
        const int32_t size = mBlockSize;
        for (int32_t i = 0; i < size; ++i)
            block[i] = uint8_t(~block[i]);
    }
}

bool MetaStream::FetchBlock()
{
    mBlockFilePos = mpFile->Tell();
    int got = 0;
    if (mpMemoryIn && !mbScrambled) {
        // Plain bytes in memory are read where they lie, in the same pieces.
        const size_t size = mpMemoryIn->Size();
        const size_t pos = size_t(mBlockFilePos);
        got = pos < size ? int(std::min(size - pos, size_t(ReadBlockSize()))) : 0;
        mpMemoryIn->Seek(got, 1);
        mpReadAt = got > 0 ? mpMemoryIn->Data() + pos : mpReadBuffer;
    } else {
        got = mpFile->Read(mpReadBuffer, ReadBlockSize());
        mpReadAt = mpReadBuffer;
    }
    mBlockValid = got > 0 ? got : 0;
    mReadEnd = mMode == eMode_Read && !mbFailed ? mBlockValid : 0;
    if (mbScrambled) {
        // Several whole blocks at a time; a shorter last block is the plain tail.
        for (int32_t at = 0; at + mBlockSize <= mBlockValid; at += mBlockSize)
            TransformBlock(mpReadBuffer + at, mBlockIndex++, false);
    }
    return got > 0;
}

int MetaStream::ReadBytesBuffered(void* dest, int count)
{
    if (count <= 0 || !mpFile || mbFailed)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(dest);
    const int blockSize = ReadBlockSize();
    int done = 0;
    while (done < count) {
        if (mBlockFill == 0 && !mbScrambled && count - done >= blockSize) {
            // Large plain reads go straight to the destination.
            int got = mpFile->Read(out + done, count - done);
            done += got > 0 ? got : 0;
            if (done < count)
                SetFailed("read past the end");
            break;
        }
        if (mBlockFill == 0) {
            if (!FetchBlock()) {
                SetFailed("read past the end");
                break;
            }
        } else if (mBlockFill >= mBlockValid) {
            SetFailed("read past the end");
            break;
        }
        int take = std::min(count - done, mBlockValid - mBlockFill);
        std::memcpy(out + done, mpReadAt + mBlockFill, size_t(take));
        done += take;
        mBlockFill += take;
        if (mBlockFill == blockSize)
            mBlockFill = 0;
    }
    return done;
}

int MetaStream::WriteBytes(const void* src, int count)
{
    if (count <= 0 || !mpFile || mbFailed)
        return 0;
    if (!mbScrambleWrites)
        return WriteRaw(src, count);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    int done = 0;
    while (done < count) {
        int take = std::min(count - done, mBlockSize - mBlockFill);
        std::memcpy(mBlockBuffer + mBlockFill, in + done, size_t(take));
        done += take;
        mBlockFill += take;
        if (mBlockFill == mBlockSize) {
            TransformBlock(mBlockBuffer, mBlockIndex, true);
            mBlockFilePos = GetPosition();
            if (WriteRaw(mBlockBuffer, mBlockSize) != mBlockSize)
                return done;
            ++mBlockIndex;
            mBlockFill = 0;
        }
    }
    return count;
}

uint32_t MetaStream::ReadU32Slow()
{
    uint8_t raw[4] = {0, 0, 0, 0};
    if (ReadBytes(raw, 4) != 4)
        return 0;
    return GetU32(raw);
}

void MetaStream::WriteU32(uint32_t value)
{
    uint8_t raw[4];
    PutU32(raw, value);
    WriteBytes(raw, 4);
}

void MetaStream::SeekTo(int64_t pos)
{
    if (mbFailed || !mpFile)
        return;
    if (pos < mSectionStart || pos > mFileEnd) {
        SetFailed("position outside the data");
        return;
    }
    if (pos == GetPosition())
        return;
    // Inside the block already at hand only the fill moves.
    int64_t inBlock = pos - mBlockFilePos;
    if (mBlockFill > 0 && inBlock > 0 && inBlock <= mBlockValid && inBlock < ReadBlockSize()) {
        mBlockFill = int32_t(inBlock);
        return;
    }
    if (!mbScrambled) {
        mBlockFill = 0;
        mBlockValid = 0;
        mReadEnd = 0;
        if (!mpFile->Seek(int32_t(pos), 0))
            SetFailed("seek failed");
        return;
    }
    int64_t rel = pos - mSectionStart;
    int32_t index = int32_t(rel / mBlockSize);
    int32_t within = int32_t(rel % mBlockSize);
    if (!mpFile->Seek(mSectionStart + index * mBlockSize, 0)) {
        SetFailed("seek failed");
        return;
    }
    mBlockIndex = index;
    mBlockFill = 0;
    mBlockValid = 0;
    mReadEnd = 0;
    if (within > 0) {
        if (!FetchBlock() || within > mBlockValid) {
            SetFailed("position outside the data");
            return;
        }
        mBlockFill = within;
    }
}

void MetaStream::SkipBytes(int bytes)
{
    if (mMode != eMode_Read || mbFailed || !mpFile)
        return;
    if (bytes < 0 || bytes > GetBytesLeft()) {
        SetFailed("skip past the end");
        return;
    }
    PassOverTo(int64_t(GetPosition()) + bytes);
}

void MetaStream::BeginBlockSlow()
{
    if (!mpFile)
        return;
    int32_t pos = GetPosition();
    if (mMode == eMode_Write) {
        mBlockStack.AddElement()->mBlockLength = pos;
        WriteU32(uint32_t(pos));
        return;
    }
    // The end of a block must lie inside what encloses it, and a block holds at least
    // its own length word.
    int64_t limit = int64_t(pos) + GetBytesLeft();
    uint32_t length = ReadU32();
    int64_t end = int64_t(pos) + length;
    if (!mbFailed && (length < 4 || end > limit)) {
        SetFailed("malformed length block");
        end = pos;
    }
    mBlockStack.AddElement()->mBlockLength = int32_t(end);
}

void MetaStream::EndBlockSlow()
{
    if (!mpFile || mBlockStack.GetSize() == 0)
        return;
    int last = mBlockStack.GetSize() - 1;
    int32_t kept = mBlockStack[last].mBlockLength;
    mBlockStack.Remove(last);
    if (mbFailed)
        return;
    if (mMode == eMode_Write) {
        PatchLength(kept, uint32_t(GetPosition() - kept));
        return;
    }
    int32_t pos = GetPosition();
    if (pos > kept)
        SetFailed("read past the end of a length block");
    else if (pos != kept)
        PassOverTo(kept);
}

void MetaStream::PatchLength(int32_t at, uint32_t length)
{
    uint8_t raw[4];
    PutU32(raw, length);
    if (at >= mWriteFlushed) {
        std::memcpy(mpWriteBuffer + (at - mWriteFlushed), raw, 4);
        return;
    }
    FlushWrites();
    if (mbFailed)
        return;
    errno = 0;
    if (!mpFile->Seek(at, 0) || mpFile->Write(raw, 4) != 4 || !mpFile->Seek(mWriteFlushed, 0))
        SetFailed(SystemReason("a write failed").c_str());
}

void MetaStream::SkipBlock()
{
    if (!mpFile || mBlockStack.GetSize() == 0 || mbFailed)
        return;
    int32_t kept = mBlockStack[mBlockStack.GetSize() - 1].mBlockLength;
    if (mMode == eMode_Write) {
        FlushWrites();
        mpFile->Seek(kept, 0);
        mWriteFlushed = kept;
    } else {
        PassOverTo(kept);
    }
}

void MetaStream::PassOverTo(int64_t pos)
{
    const int64_t from = GetPosition();
    SeekTo(pos);
    if (!mbFailed && pos > from)
        mBytesPassedOver += pos - from;
}

void MetaStream::SerializeString(String& text)
{
    if (mMode == eMode_Write) {
        // A stored string ends at its first zero byte (see the read below): what
        // follows one is not written, so the file reads back as it was written.
        // Files that hold such bytes (older saves) still read: the read takes the
        // stored length whole.
        const void* zero = text.size() ? std::memchr(text.data(), 0, text.size()) : nullptr;
        uint32_t length = uint32_t(zero ? static_cast<const char*>(zero) - text.data() : text.size());
        WriteU32(length);
        if (length)
            WriteBytes(text.data(), int(length));
        return;
    }
    uint32_t length = ReadU32();
    if (length == 0 || mbFailed)
        return;
    // The text ends at its first zero byte, as a C text would. Taken in place when
    // the buffer holds it whole and it ends inside the enclosing block.
    if (AtHand(int(std::min<uint32_t>(length, kReadBufferSize)))) {
        const int64_t limit = InnermostLimit();
        if (int64_t(mBlockFilePos) + mBlockFill + length <= limit) {
            const char* at = reinterpret_cast<const char*>(mpReadAt + mBlockFill);
            const void* zero = std::memchr(at, 0, length);
            text.assign(at, zero ? size_t(static_cast<const char*>(zero) - at) : size_t(length));
            mBlockFill += int32_t(length);
            return;
        }
    }
    if (int64_t(length) > GetBytesLeft()) {
        SetFailed("string length larger than the data");
        return;
    }
    char local[256];
    char* buffer = length < sizeof(local) ? local : static_cast<char*>(EngineAlloc(size_t(length) + 1));
    int got = ReadBytes(buffer, int(length));
    buffer[got] = 0;
    if (got == int(length))
        text = buffer;
    if (buffer != local)
        EngineFree(buffer);
}

void MetaStream::AddVersionInfo(const SerializedVersionInfo& info)
{
    for (int i = 0; i < mVersionInfo.GetSize(); ++i)
        if (mVersionInfo[i].mTypeName == info.mTypeName)
            return;
    ForgetVersionHits();
    MetaVersionInfo* entry = mVersionInfo.AddElement();
    entry->mTypeName = info.mTypeName;
    entry->mVersionCrc = info.mVersionCrc;
}

void MetaStream::ForgetVersionHits()
{
    for (VersionHit& hit : mVersionHits)
        hit = VersionHit{};
}

MetaStream::MetaVersionInfo* MetaStream::RememberVersionInfo(const MetaClassDescription* classDescription)
{
    const size_t slot = VersionHitSlot(classDescription);
    // The first free slot of its probes, or its own when they are all taken.
    VersionHit* hit = &mVersionHits[slot];
    for (size_t probe = 0; probe < kVersionProbes; ++probe)
        if (!mVersionHits[(slot + probe) % kVersionHits].classDescription) {
            hit = &mVersionHits[(slot + probe) % kVersionHits];
            break;
        }
    MetaVersionInfo* found = FindVersionInfo(classDescription->mpTypeName);
    hit->classDescription = classDescription;
    hit->index = found ? int(found - &mVersionInfo[0]) : -1;
    return found;
}

MetaStream::MetaVersionInfo* MetaStream::FindVersionInfo(const char* typeName)
{
    for (int i = 0; i < mVersionInfo.GetSize(); ++i)
        if (mVersionInfo[i].mTypeName == typeName)
            return &mVersionInfo[i];
    return nullptr;
}
