/*
 * Checks BufferedFileReader against a 6000-byte file of known content: long reads, seeks from each
 * origin, and behaviour at the end of the file or without one. The fixture writes the file before
 * each test, and each test opens the reader itself. Results are compared with the same bytes held
 * in memory, along with the reader's logical position.
 */
#include "resource/BufferedFileReader.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    // The i / 256 term keeps the pattern from repeating every 256 bytes, so data from the wrong
    // buffer shows: byte 0 is 0, byte 2048 is 8.
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 256) & 0xFF);
    return s;
}

class BufferedRead : public ::testing::Test {
protected:
    void SetUp() override { path = t.Write("stream.ogg", bytes).string(); }
    TempFolder t;
    const std::string bytes = Pattern(6000);
    std::string path;
    BufferedFileReader reader;
};

} // namespace

TEST_F(BufferedRead, ReadsAcrossBothBuffersToTheEnd) {
    reader.Open(path.c_str(), 0, false);
    std::vector<char> out(5000);
    EXPECT_EQ(reader.Read(5000, out.data()), 5000);
    EXPECT_EQ(std::string(out.data(), 5000), bytes.substr(0, 5000));
    EXPECT_EQ(reader.mLogicalPosition, 5000);
    // Only 1000 bytes remain, so the count is short; the next read gives 0 and leaves the position
    // alone.
    EXPECT_EQ(reader.Read(5000, out.data()), 1000);
    EXPECT_EQ(std::string(out.data(), 1000), bytes.substr(5000));
    EXPECT_EQ(reader.Read(5000, out.data()), 0);
    EXPECT_EQ(reader.mLogicalPosition, 6000);
}

TEST_F(BufferedRead, SeeksInsideAndOutsideTheCurrentBuffer) {
    reader.Open(path.c_str(), 100, false);
    char c[16];
    ASSERT_EQ(reader.Read(10, c), 10);
    EXPECT_EQ(std::string(c, 10), bytes.substr(100, 10));

    // Offsets 100..2147 are in the current buffer: only the cursor moves. Each case
    // reads 6 bytes after its seek.
    struct Case {
        int offset, origin;
        int64_t expected;
    } cases[] = {
        {2000, 0, 2000}, {150, 0, 150}, {0, 1, 156}, {1000, 1, 1162}, {4100, 0, 4100},
        {-4000, 1, 106}, {5990, 0, 5990}, {0, 0, 0}, {-6, 2, 5994},
    };
    // The order of cases matters, since origin 1 counts from where the last read ended: 150 + 6 =
    // 156, then 162 + 1000 = 1162. Origin 2 counts from the end: 6000 - 6 = 5994.
    for (const Case& k : cases) {
        EXPECT_EQ(reader.Seek(k.offset, k.origin), 0);
        EXPECT_EQ(reader.mLogicalPosition, k.expected) << k.offset << "," << k.origin;
        const int64_t want = std::min<int64_t>(6, 6000 - k.expected);
        ASSERT_EQ(reader.Read(6, c), want) << k.offset << "," << k.origin;
        EXPECT_EQ(std::string(c, size_t(want)), bytes.substr(size_t(k.expected), size_t(want)));
    }
}

TEST_F(BufferedRead, EndOfFileCases) {
    char c[8];
    reader.Open(path.c_str(), 0, false);
    EXPECT_EQ(reader.Seek(0, 2), 0);
    EXPECT_EQ(reader.Read(8, c), 0);
    EXPECT_EQ(reader.mLogicalPosition, 6000);
    EXPECT_EQ(reader.Seek(7000, 0), 0); // past the end: nothing to read
    EXPECT_EQ(reader.Read(8, c), 0);

    reader.Open(path.c_str(), 6000, false);
    EXPECT_EQ(reader.Read(8, c), 0);

    // A failed open on a reader already in use must not leave the earlier file readable.
    reader.Open((path + ".missing").c_str(), 0, true);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Read(8, c), 0);
    reader.Close();
}
