/*
 * Turns the head of an archive file into folder and member records, and builds such a head from
 * records. Parse deciphers the loaded block in place and walks it with a Cursor; a failed check
 * goes through Fail, which empties the object. The names handed out point into mBlock, so they
 * last only as long as it does. Write lays out the same fields in the same order, so both sides
 * must change together.
 */
#include "resource/ArchiveDirectory.h"

#include "core/BlowfishCipher.h"

#include <cstring>

namespace {

// Walks the deciphered block; every take is checked against what is left.
class Cursor {
public:
    Cursor(const unsigned char* p, size_t n) : mP(p), mLeft(n) {}
    bool U32(uint32_t& v)
    {
        if (mLeft < 4) return false;
        v = uint32_t(mP[0]) | uint32_t(mP[1]) << 8 | uint32_t(mP[2]) << 16 | uint32_t(mP[3]) << 24;
        mP += 4;
        mLeft -= 4;
        return true;
    }
    bool Text(std::string_view& s)
    {
        uint32_t n;
        // The length word is already consumed when this fails, so the walk cannot resume and Parse
        // gives up.
        if (!U32(n) || n > mLeft) return false;
        s = std::string_view(reinterpret_cast<const char*>(mP), n);
        mP += n;
        mLeft -= n;
        return true;
    }
    size_t Left() const { return mLeft; }

private:
    const unsigned char* mP;
    size_t mLeft;
};

void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutText(std::vector<unsigned char>& out, std::string_view s)
{
    PutU32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

} // namespace

// The reset comes first because it clears mError too. Only the pointer is kept, so the text must
// outlive the object, as a literal does.
bool ArchiveDirectory::Fail(const char* why)
{
    *this = ArchiveDirectory();
    mError = why;
    return false;
}

bool ArchiveDirectory::ReadFromMemory(const unsigned char* file, size_t size)
{
    return Read(size, [&](uint64_t offset, unsigned char* buffer, size_t count) {
        // Subtracting, once offset is known to fit, avoids a sum that could wrap: with size 100
        // and offset 90, a count of 10 passes and 11 is refused.
        if (offset > size || count > size - offset) return false;
        if (count) std::memcpy(buffer, file + offset, count);
        return true;
    });
}

bool ArchiveDirectory::Parse(uint64_t fileSize)
{
    BlowfishCipher cipher;
    cipher.Initialize();
    cipher.Decrypt(mBlock.data(), mBlock.size() & ~size_t(7));

    Cursor c(mBlock.data(), mBlock.size());
    uint32_t count;
    // Each record takes at least 4 bytes, so a count larger than that cannot be honest;
    // checking first keeps a lying count from reserving memory.
    if (!c.U32(count) || count > c.Left() / 4) return Fail("the folder count runs past the directory");
    mFolders.resize(count);
    for (std::string_view& folder : mFolders)
        if (!c.Text(folder)) return Fail("a folder record runs past the directory");

    // A member with an empty name still takes four 4-byte words, hence 16.
    if (!c.U32(count) || count > c.Left() / 16) return Fail("the member count runs past the directory");
    mMembers.resize(count);
    for (Member& m : mMembers) {
        if (!c.Text(m.name) || !c.U32(m.kept) || !c.U32(m.offset) || !c.U32(m.size))
            return Fail("a member record runs past the directory");
    }
    if (!c.U32(mDataBase) || !c.U32(mDataLength)) return Fail("the directory ends before its data range");

    const uint64_t directoryEnd = 4 + uint64_t(mBlock.size());
    if (mDataBase < directoryEnd || uint64_t(mDataBase) + mDataLength > fileSize)
        return Fail("the data section lies outside the file");
    // The sum is 64-bit because offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and
    // pass.
    for (const Member& m : mMembers)
        if (uint64_t(m.offset) + m.size > mDataLength) return Fail("a member lies outside the data section");
    return true;
}

std::vector<unsigned char> ArchiveDirectory::Write(const std::vector<std::string_view>& folders,
                                                   const std::vector<Member>& members, uint32_t dataLength)
{
    std::vector<unsigned char> out;
    PutU32(out, 0);  // N, known at the end
    PutU32(out, uint32_t(folders.size()));
    for (std::string_view f : folders) PutText(out, f);
    PutU32(out, uint32_t(members.size()));
    for (const Member& m : members) {
        PutText(out, m.name);
        PutU32(out, m.kept);
        PutU32(out, m.offset);
        PutU32(out, m.size);
    }
    // The 8 stands for the two words still to be pushed. With one folder "ab" and no members, out
    // holds 18 bytes here, so the base is 26 and n is 22: 16 bytes get enciphered and 6 stay
    // plain.
    const uint32_t dataBase = uint32_t(out.size() + 8);
    PutU32(out, dataBase);
    PutU32(out, dataLength);
    const uint32_t n = dataBase - 4;
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(n >> (8 * i));

    BlowfishCipher cipher;
    cipher.Initialize();
    cipher.Encrypt(out.data() + 4, n & ~uint32_t(7));
    return out;
}
