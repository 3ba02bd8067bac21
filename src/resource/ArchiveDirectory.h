#pragma once
// The directory block of a .vqarch archive in memory: reading it from an archive's head
// with every count, length and offset checked against the archive file's real size, and
// writing it, enciphered, for the archive writer.
//
// File: u32 N, then N directory bytes (the first N rounded down to 8 enciphered, the rest
// plain), then the data section. Directory: u32 folder count, {u32 length, bytes} folders,
// u32 member count, {u32 length, name bytes, u32 kept, u32 offset, u32 size} members,
// u32 data base (= 4 + N), u32 data length. Little-endian throughout.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class ArchiveDirectory {
public:
    struct Member {
        std::string_view name;
        uint32_t kept = 0;
        uint32_t offset = 0;  // from the data base
        uint32_t size = 0;
    };

    ArchiveDirectory() = default;
    // The records are views into the object's own block: copies would dangle.
    ArchiveDirectory(const ArchiveDirectory&) = delete;
    ArchiveDirectory& operator=(const ArchiveDirectory&) = delete;
    ArchiveDirectory(ArchiveDirectory&&) = default;
    ArchiveDirectory& operator=(ArchiveDirectory&&) = default;

    // Reads the directory of an archive of `fileSize` bytes. `readAt(offset, buffer, count)`
    // must deliver exactly `count` bytes of the file or return false. On failure the object
    // is left empty and `Error()` says why.
    template <class ReadAt>
    bool Read(uint64_t fileSize, ReadAt&& readAt);
    // The same over an archive held whole in memory.
    bool ReadFromMemory(const unsigned char* file, size_t size);

    // Folder records and member records as read (views into the deciphered block).
    const std::vector<std::string_view>& Folders() const { return mFolders; }
    const std::vector<Member>& Members() const { return mMembers; }
    uint32_t DataBase() const { return mDataBase; }
    uint32_t DataLength() const { return mDataLength; }
    const char* Error() const { return mError; }

    // The writer's side: the file head (u32 N and the N-byte directory block, enciphered)
    // for the given records and data length. Names and folders are written as given.
    static std::vector<unsigned char> Write(const std::vector<std::string_view>& folders,
                                            const std::vector<Member>& members, uint32_t dataLength);

private:
    bool Fail(const char* why);
    bool Parse(uint64_t fileSize);

    std::vector<unsigned char> mBlock;
    std::vector<std::string_view> mFolders;
    std::vector<Member> mMembers;
    uint32_t mDataBase = 0;
    uint32_t mDataLength = 0;
    const char* mError = nullptr;
};

template <class ReadAt>
bool ArchiveDirectory::Read(uint64_t fileSize, ReadAt&& readAt)
{
    *this = ArchiveDirectory();
    unsigned char word[4];
    if (fileSize < 4 || !readAt(0, word, 4)) return Fail("the file is too short for a directory");
    uint32_t n = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
    if (n > fileSize - 4) return Fail("the directory runs past the end of the file");
    mBlock.resize(n);
    if (n && !readAt(4, mBlock.data(), n)) return Fail("the directory cannot be read");
    return Parse(fileSize);
}
