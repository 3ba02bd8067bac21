/*
 * Checks the low-level file class against real files: positions, opening modes and the wait before
 * a missing file is given up. It also covers two helpers, the reader that hands a memory block to
 * Lua and the bounded retry after a media error. Files are opened by full path, so no mounted
 * folder takes part.
 */
#include "platform/PlatformError.h"
#include "resource/FileSysBase.h"
#include "resource/FileWin32.h"
#include "resource/LuaMemoryReader.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

namespace {
String S(const std::string& text) { return String(text.c_str()); }
} // namespace

TEST(FileWin32, MeasuresWithSeekTellAndTracksPosition) {
    TempFolder t;
    const std::string path = t.Write("data.bin", "0123456789AB").string();
    FileWin32* f = FileWin32::OpenFile(S(path), FileWin32::kModeRead);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetName(), S(path));
    EXPECT_TRUE(f->Seek(0, 2));
    EXPECT_EQ(f->Tell(), 12);
    EXPECT_TRUE(f->Seek(0, 0));
    EXPECT_EQ(f->Tell(), 0);

    int values[3] = {};
    EXPECT_EQ(FileFRead(values, 4, 3, f), 12); // bytes, not elements
    EXPECT_EQ(FileFTell(f), 12);
    // From position 12 back to 8, so the read of 10 bytes that follows gets the 4 that are left.
    EXPECT_EQ(FileFSeek(f, -4, 1), 1);
    char tail[4];
    EXPECT_EQ(f->Read(tail, 10), 4);
    EXPECT_EQ(std::string(tail, 4), "89AB");
    EXPECT_EQ(f->Write("x", 1), 0); // read-only

    // A target before the start is a permanent error: no endless retry, position kept.
    EXPECT_FALSE(f->Seek(-100, 0));
    EXPECT_EQ(f->Tell(), 12);
    FileFClose(f);
}

TEST(FileWin32, ModesTruncateOrOpenWithoutAccess) {
    TempFolder t;
    // Both modes empty the file at opening, as the size shows before anything is written.
    for (int mode : {1, 4}) {
        const std::string path = t.Write("w" + std::to_string(mode), "old contents").string();
        FileWin32* f = FileWin32::OpenFile(S(path), mode);
        ASSERT_NE(f, nullptr) << mode;
        EXPECT_EQ(std::filesystem::file_size(path), 0u) << mode;
        EXPECT_EQ(f->Write("abc", 3), 3);
        EXPECT_EQ(f->Tell(), 3);
        f->Close();
        EXPECT_EQ(TempFolder::Read(path), "abc");
    }
    const std::string path = t.Write("attr", "bytes").string();
    // These modes give an object that can be closed but neither read nor written, and the contents
    // survive.
    for (int mode : {0, 3}) {
        FileWin32* f = FileWin32::OpenFile(S(path), mode);
        ASSERT_NE(f, nullptr) << mode;
        char c;
        EXPECT_EQ(f->Read(&c, 1), 0);
        EXPECT_EQ(f->Write("z", 1), 0);
        EXPECT_FALSE(f->Seek(0, 2)); // not an open stream: gives up at once
        f->Close();
    }
    EXPECT_EQ(TempFolder::Read(path), "bytes");
}

TEST(FileWin32, MissingFileFailsAfterSpacedAttempts) {
    TempFolder t;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FileWin32::OpenFile(S(t.EnginePath() + "missing.bin"), 2), nullptr);
    // A lower bound alone, so a slow machine cannot fail the test; a failure without pauses
    // between the attempts would come too early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

TEST(LuaMemoryReader, HandsOutTheBlockOnce) {
    const char text[] = "return 1";
    LuaMemoryReaderData block{text, sizeof text - 1, 0};
    // Starts at a value that neither call should leave, so the zero at the end must have been
    // written by the reader.
    size_t size = 99;
    EXPECT_EQ(LuaMemoryReader(nullptr, &block, &size), text);
    EXPECT_EQ(size, sizeof text - 1);
    EXPECT_EQ(LuaMemoryReader(nullptr, &block, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(FileSysBase, MediaErrorRetriesAreBounded) {
    // The first attempt is not a retry, so the number of retries is one less than the allowed
    // attempts. Errors of other kinds get none, even when retrying is permitted.
    struct Case {
        int error;
        bool retry;
        int expectedRetries;
    } cases[] = {
        {EIO, true, FileSysBase::kMediaErrorAttempts - 1},
        {ENOMEDIUM, true, FileSysBase::kMediaErrorAttempts - 1},
        {EIO, false, 0},
        {ENOENT, true, 0},
        {EACCES, true, 0},
    };
    for (const Case& c : cases) {
        PlatformSetLastError(c.error);
        // The count of attempts lives with the caller and is passed along on each round, which is
        // what ends the loop.
        int attempts = 0, retries = 0;
        while (FileSysBase::RetryAfterMediaError(c.retry, attempts)) ++retries;
        EXPECT_EQ(retries, c.expectedRetries) << c.error;
    }
    // Resets the last error, so a later test does not start with the one left by the final case.
    PlatformSetLastError(0);
}
