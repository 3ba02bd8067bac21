/*
 * Checks CRC32 against known check values, its own chaining rule and a bit-by-bit reference worked
 * out in the tests. The first argument is the checksum so far: 0 starts a new one and an earlier
 * result continues it.
 */
#include "core/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(CRC32, KnownValues) {
    EXPECT_EQ(CRC32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32(0, "abc", 3), 0x352441C2u);
    EXPECT_EQ(CRC32(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

TEST(CRC32, NullAndEmpty) {
    // A null pointer gives 0 and drops the checksum so far, whatever the length; a zero length
    // with a real pointer hands it back.
    EXPECT_EQ(CRC32(0x1234u, nullptr, 10), 0u);
    EXPECT_EQ(CRC32(0x1234u, "x", 0), 0x1234u);
}

// Chaining over every split point of a buffer long enough for the wide path,
// compared with a plain bitwise reference.
TEST(CRC32, ChainedPiecesEqualWhole) {
    std::vector<unsigned char> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + 11);
    uint32_t ref = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        ref ^= b;
        for (int k = 0; k < 8; ++k) ref = (ref & 1) ? 0xEDB88320u ^ (ref >> 1) : ref >> 1;
    }
    ref = ~ref;
    ASSERT_EQ(CRC32(0, data.data(), 100), ref);
    for (uint32_t split = 0; split <= 100; ++split) {
        uint32_t c = CRC32(0, data.data(), split);
        EXPECT_EQ(CRC32(c, data.data() + split, 100 - split), ref) << split;
    }
    EXPECT_EQ(CRC32(CRC32(0, "ab", 2), "c", 1), CRC32(0, "abc", 3));
}

// Every length and misalignment around the wide paths' stripe sizes agrees
// with the byte-at-a-time definition.
TEST(CRC32, AllLengthsMatchBitwiseDefinition) {
    std::vector<unsigned char> data(700);
    uint32_t x = 99;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    for (uint32_t offset = 0; offset < 3; ++offset) {
        // Lengths 0 to 200 are all tried, then every 37th: 237, 274 and so on.
        for (uint32_t n = 0; n + offset <= data.size(); n += (n < 200 ? 1 : 37)) {
            // The checksum is the complement of the working register, so the reference starts at
            // ~0x5A5A5A5A = 0xA5A5A5A5 and is complemented again for the comparison.
            uint32_t ref = ~0x5A5A5A5Au;
            for (uint32_t i = 0; i < n; ++i) {
                ref ^= data[offset + i];
                for (int k = 0; k < 8; ++k) ref = (ref & 1) ? 0xEDB88320u ^ (ref >> 1) : ref >> 1;
            }
            ASSERT_EQ(CRC32(0x5A5A5A5Au, data.data() + offset, n), ~ref) << n << " at " << offset;
        }
    }
}
