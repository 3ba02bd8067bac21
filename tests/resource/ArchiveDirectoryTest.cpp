/*
 * Checks that an archive head made by ArchiveDirectory::Write reads back through ReadFromMemory,
 * and that damaged heads are refused. An archive here is a u32 directory size N, N bytes of
 * directory, then the member data. The tests build the same small sample through MakeArchive, then
 * read it as it is, cut it short, or change one field with PatchDirectory. A refused read must
 * leave no members behind.
 */
#include "resource/ArchiveDirectory.h"

#include "core/BlowfishCipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Member = ArchiveDirectory::Member;

// A whole archive: head from the writer, then `data`.
Bytes MakeArchive(const std::vector<std::string_view>& folders, const std::vector<Member>& members,
                  const std::string& data)
{
    Bytes file = ArchiveDirectory::Write(folders, members, uint32_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

uint32_t GetU32(const Bytes& b, size_t at)
{
    // Little-endian, lowest byte first; the caller must keep at + 3 inside the buffer.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Replaces the u32 at `at` of the deciphered directory block and enciphers it again.
void PatchDirectory(Bytes& file, size_t at, uint32_t value)
{
    // `at` counts from the start of the directory, so 4 is added to step over N. Blowfish works on
    // 8-byte blocks, so only N rounded down to a multiple of 8 is ciphered: for N = 70 that is 64
    // bytes. A field such as the data base at 62 straddles that edge, and writing between the two
    // passes handles both halves.
    const uint32_t n = GetU32(file, 0);
    BlowfishCipher c;
    c.Initialize();
    c.Decrypt(file.data() + 4, n & ~7u);
    for (int i = 0; i < 4; ++i) file[4 + at + i] = uint8_t(value >> (8 * i));
    c.Encrypt(file.data() + 4, n & ~7u);
}

const std::string kData = "first member|second";
const std::vector<std::string_view> kFolders = {"", "art\\"};
// The two members tile kData exactly: bytes 0 to 11, then 12 to 18, 19 in all. The field offsets
// and sizes used in the tests below depend on these names and lengths.
const std::vector<Member> kMembers = {{"a.txt", 0, 0, 12}, {"b.bin", 7, 12, 7}};

} // namespace

TEST(ArchiveDirectoryTest, WriterAndReaderAgree)
{
    Bytes file = MakeArchive(kFolders, kMembers, kData);
    // folders: 4 + (4) + (4 + 4); members: 4 + (4 + 5 + 12) * 2; data base and length: 8.
    const uint32_t n = 4 + 4 + 8 + 4 + 42 + 8;
    ASSERT_EQ(GetU32(file, 0), n);
    ASSERT_EQ(file.size(), 4 + n + kData.size());

    ArchiveDirectory dir;
    ASSERT_TRUE(dir.ReadFromMemory(file.data(), file.size())) << dir.Error();
    EXPECT_EQ(dir.Folders(), kFolders);
    ASSERT_EQ(dir.Members().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(dir.Members()[i].name, kMembers[i].name);
        EXPECT_EQ(dir.Members()[i].kept, kMembers[i].kept);
        EXPECT_EQ(dir.Members()[i].offset, kMembers[i].offset);
        EXPECT_EQ(dir.Members()[i].size, kMembers[i].size);
    }
    EXPECT_EQ(dir.DataBase(), 4 + n);
    EXPECT_EQ(dir.DataLength(), kData.size());
    // Member offsets count from the data base, so the second member starts at file byte 74 + 12 =
    // 86.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[dir.DataBase() + 12]), 7), "|second");

    // N = 70: the last 6 bytes (data base and length, in part) are stored plain.
    EXPECT_EQ(GetU32(file, 4 + n - 4), kData.size());
    EXPECT_EQ(file[4 + n - 5], uint8_t((4 + n) >> 24));
    EXPECT_NE(GetU32(file, 4), 2u);  // the folder count is enciphered
}

TEST(ArchiveDirectoryTest, EveryTruncationIsRefused)
{
    const Bytes file = MakeArchive(kFolders, kMembers, kData);
    for (size_t size = 0; size < file.size(); ++size) {
        // An exact-size copy, so the sanitizers catch any read past the end.
        Bytes cut(file.begin(), file.begin() + long(size));
        ArchiveDirectory dir;
        EXPECT_FALSE(dir.ReadFromMemory(cut.data(), cut.size())) << size;
        EXPECT_TRUE(dir.Members().empty() && dir.Folders().empty());
        EXPECT_NE(dir.Error(), nullptr);
    }
}

TEST(ArchiveDirectoryTest, LyingFieldsAreRefusedWhole)
{
    // Offsets in the deciphered block of the sample archive above.
    const size_t folderCount = 0, secondFolderLength = 8, memberCount = 16, firstNameLength = 20,
                 firstOffset = 33, dataBase = 62, dataLength = 66;
    struct Lie {
        const char* what;
        size_t at;
        uint32_t value;
    } lies[] = {
        {"folder count", folderCount, 0xFFFFFFFF},
        {"folder count", folderCount, 3},
        {"folder length", secondFolderLength, 0x7FFFFFF0},
        {"member count", memberCount, 0x10000000},
        {"member count", memberCount, 3},
        {"name length", firstNameLength, 60},
        {"member offset", firstOffset, uint32_t(kData.size())},
        {"member offset", firstOffset, 0xFFFFFFF8},
        {"data base", dataBase, 0xFFFFFFF0},
        {"data base before the directory end", dataBase, 20},
        {"data length", dataLength, uint32_t(kData.size()) + 1},
        {"data length", dataLength, 0xFFFFFFFF},
    };
    for (const Lie& lie : lies) {
        // Built afresh for each case, so one lie is tested at a time.
        Bytes file = MakeArchive(kFolders, kMembers, kData);
        PatchDirectory(file, lie.at, lie.value);
        ArchiveDirectory dir;
        EXPECT_FALSE(dir.ReadFromMemory(file.data(), file.size())) << lie.what << " " << lie.value;
        EXPECT_TRUE(dir.Members().empty());
    }

    Bytes file = MakeArchive(kFolders, kMembers, kData);
    // The top byte of little-endian N, which is stored plain, so no deciphering is needed.
    file[3] = 0x7F;  // N far past the end
    ArchiveDirectory dir;
    EXPECT_FALSE(dir.ReadFromMemory(file.data(), file.size()));
    EXPECT_STREQ(dir.Error(), "the directory runs past the end of the file");
}
