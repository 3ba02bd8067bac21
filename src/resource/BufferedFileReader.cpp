/*
 * Reads a file in order through two buffers, one being consumed while the other already holds the
 * bytes that follow. Open fills the prefetch buffer, the first Read swaps it in, and each Swap
 * refills the buffer just released. mFillPosition is where the next fill starts in the file, while
 * mLogicalPosition is where the caller stands, usually behind it. An empty current buffer means
 * the end of the data.
 */
#include "resource/BufferedFileReader.h"

#include "core/String.h"
#include "platform/PlatformError.h"
#include "resource/FileSysBase.h"
#include "resource/FileSystemReport.h"

#include <algorithm>
#include <cstring>

void BufferedFileReader::Open(const char* path, int startOffset, bool retry) {
    Close();
    mRetry = retry;
    mpCurrent = nullptr;
    mCurrentOffset = 0;
    mCurrentCount = 0;
    mCursor = 0;
    mPrefetchCount = 0;
    mpPrefetch = mStorage[0];
    mFileSize = 0;
    int attempts = 0;
    while (!mFile.Open(path ? path : "", PlatformFile::Access::Read)) {
        if (!FileSysBase::RetryAfterMediaError(mRetry, attempts)) {
            FileSystemReportPlain(String(PlatformErrorText().c_str()));
            return;
        }
    }
    const int64_t size = mFile.Size();
    // A size that is negative or zero leaves the reader empty; one beyond 32 bits is capped.
    mFileSize = size > 0 ? static_cast<uint32_t>(std::min<int64_t>(size, UINT32_MAX)) : 0;
    mFillPosition = mLogicalPosition = std::max(startOffset, 0);
    Fill();
}

void BufferedFileReader::Fill() {
    // A position past the end leaves the buffer empty.
    const int64_t left = int64_t(mFileSize) - mFillPosition;
    const int n = static_cast<int>(std::clamp<int64_t>(left, 0, kBufferSize));
    mPrefetchCount = n;
    if (n == 0) return;
    mPrefetchOffset = mFillPosition;
    int attempts = 0;
    for (;;) {
        if (mFile.Seek(mFillPosition, PlatformFile::Origin::Begin) < 0 &&
            FileSysBase::RetryAfterMediaError(mRetry, attempts))
            continue;
        const int64_t got = mFile.Read(mpPrefetch, n);
        if (got > 0) {
            // A file that shrank under us delivers fewer bytes than planned.
            mPrefetchCount = static_cast<int>(got);
            // Advancing by what arrived, not by n, makes the next fill continue right after the
            // last byte delivered.
            mFillPosition += got;
            return;
        }
        if (got < 0 && FileSysBase::RetryAfterMediaError(mRetry, attempts)) continue;
        if (got < 0) FileSystemReportPlain(String(PlatformErrorText().c_str()));
        mPrefetchCount = 0;
        return;
    }
}

void BufferedFileReader::Swap() {
    unsigned char* other = mpPrefetch == mStorage[0] ? mStorage[1] : mStorage[0];
    // The prefetch's count and offset must be taken over before Fill, which overwrites them for
    // the next chunk.
    mpCurrent = mpPrefetch;
    mCurrentCount = mPrefetchCount;
    mCurrentOffset = mPrefetchOffset;
    mCursor = 0;
    mpPrefetch = other;
    Fill();
}

int BufferedFileReader::Read(int count, void* destination) {
    if (!mpCurrent) Swap();
    if (mCurrentCount == 0) return 0;
    auto* out = static_cast<unsigned char*>(destination);
    int wanted = count;
    int total = 0;
    while (wanted > 0 && mCurrentCount != 0) {
        const int n = std::min(wanted, mCurrentCount - mCursor);
        std::memcpy(out + total, mpCurrent + mCursor, size_t(n));
        mCursor += n;
        total += n;
        wanted -= n;
        // Swapping as soon as the buffer is used up keeps the cursor inside it. With 100 bytes
        // left and 150 wanted, 100 are copied, the buffers swap and 50 come from the next.
        if (mCursor >= mCurrentCount) Swap();
    }
    mLogicalPosition += total;
    return total;
}

int BufferedFileReader::Seek(int offset, int origin) {
    int64_t target;
    switch (origin) {
    case 0:
        // A target inside the current buffer only moves the cursor, and the prefetch stays valid:
        // with offset 4096 and count 1024, seeking to 4100 sets the cursor to 4.
        if (mpCurrent && offset >= mCurrentOffset && offset < mCurrentOffset + mCurrentCount) {
            mCursor = static_cast<int>(offset - mCurrentOffset);
            mLogicalPosition = offset;
            return 0;
        }
        target = offset;
        break;
    case 1:
        if (offset == 0) return 0;
        // Counted from the caller's position, since mFillPosition has already run ahead by the
        // buffered bytes.
        target = mLogicalPosition + offset;
        break;
    case 2: target = int64_t(mFileSize) + offset; break;
    default: target = mFillPosition; break;
    }
    mFillPosition = mLogicalPosition = std::max<int64_t>(target, 0);
    // Fill loads the target chunk as prefetch; Swap then makes it current and fetches the one
    // after it.
    Fill();
    Swap();
    return 0;
}

void BufferedFileReader::Close() { mFile.Close(); }
