/*
 * Checks the table of texture formats and the size arithmetic built on it. The first test pins the
 * numbers and the lookup from number to entry, the second the row pitch and the bytes of one
 * level, the third the length of mip chains and the size of each level. Unknown formats give a
 * null entry and zero sizes.
 */
#include "platform/d3d8/D3DFormatTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(D3DFormatTable, NumbersNamesAndUniqueness) {
    // The numbers stored in texture files.
    EXPECT_EQ(D3DFMT_R8G8B8, 20u);
    EXPECT_EQ(D3DFMT_A8R8G8B8, 21u);
    EXPECT_EQ(D3DFMT_X8R8G8B8, 22u);
    EXPECT_EQ(D3DFMT_A8, 28u);
    EXPECT_EQ(D3DFMT_L8, 50u);
    EXPECT_EQ(D3DFMT_A8L8, 51u);
    EXPECT_EQ(D3DFMT_INDEX16, 101u);
    EXPECT_EQ(D3DFMT_INDEX32, 102u);
    // The compressed formats are numbered by their four characters, the first in the lowest byte:
    // 0x44 'D', 0x58 'X', 0x54 'T', 0x31 '1'.
    EXPECT_EQ(D3DFMT_DXT1, 0x31545844u);

    std::set<uint32_t> numbers;
    std::set<std::string> names;
    for (const D3DFormatInfo& info : D3DFormatTable()) {
        numbers.insert(info.format);
        names.insert(info.name);
        // Comparing addresses also catches a repeated number, because the lookup could return only
        // one of the two entries.
        EXPECT_EQ(D3DFormatInfoOf(info.format), &info);
    }
    // Sets drop duplicates, so a size of 41 proves both the number of entries and that none
    // repeats.
    EXPECT_EQ(numbers.size(), 41u);
    EXPECT_EQ(names.size(), 41u);
    EXPECT_STREQ(D3DFormatInfoOf(D3DFMT_DXT3)->name, "D3DFMT_DXT3");
    EXPECT_EQ(D3DFormatInfoOf(D3DFORMAT(12345)), nullptr);
}

TEST(D3DFormatTable, PitchesAndLevelSizes) {
    struct Case {
        D3DFORMAT format;
        uint32_t width, height;
        uint64_t pitch, bytes;
    };
    const Case cases[] = {
        {D3DFMT_A4R4G4B4, 3, 1, 8, 8},     // 6 bytes rounded to a DWORD
        {D3DFMT_A8R8G8B8, 5, 3, 20, 60},
        {D3DFMT_R8G8B8, 3, 2, 12, 24},     // 9 bytes rounded up
        {D3DFMT_L8, 1, 1, 4, 4},
        {D3DFMT_DXT1, 5, 3, 16, 16},       // two blocks across, one block row
        {D3DFMT_DXT5, 8, 8, 32, 64},
        {D3DFMT_DXT1, 1, 1, 8, 8},
        {D3DFMT_UYVY, 3, 2, 8, 16},
        {D3DFMT_A8R8G8B8, 0, 4, 0, 0},
        {D3DFORMAT(999), 4, 4, 0, 0},
    };
    // Pitch and bytes are checked apart because block formats count rows of blocks: DXT5 at 8x8
    // has a pitch of 32 and two block rows, so 64 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(D3DFormatRowPitch(c.format, c.width), c.pitch);
        EXPECT_EQ(D3DFormatLevelBytes(c.format, c.width, c.height), c.bytes);
    }
    // No overflow at the largest sizes.
    EXPECT_EQ(D3DFormatLevelBytes(D3DFMT_A8R8G8B8, 0xFFFFFFFFu, 0xFFFFFFFFu),
              uint64_t(0xFFFFFFFFu) * 4 * 0xFFFFFFFFu);
}

TEST(D3DFormatTable, MipChains) {
    EXPECT_EQ(D3DFullChainLevels(64, 64), 7u);
    // The chain is 5x3, 2x1, 1x1: each side is halved and rounded down, but never below 1.
    EXPECT_EQ(D3DFullChainLevels(5, 3), 3u);
    EXPECT_EQ(D3DFullChainLevels(1, 1), 1u);
    // The longer side alone sets the length: 4096 is 2 to the 12th, so 12 halvings and the top
    // level.
    EXPECT_EQ(D3DFullChainLevels(4096, 1), 13u);
    EXPECT_EQ(D3DLevelDimension(5, 1), 2u);
    EXPECT_EQ(D3DLevelDimension(3, 1), 1u);
    EXPECT_EQ(D3DLevelDimension(3, 5), 1u);
    // A level of 40 is more than the width of a 32-bit value, where a plain shift is undefined in
    // C++; the answer must still be 1.
    EXPECT_EQ(D3DLevelDimension(7, 40), 1u);
}
