#pragma once
// A mounted temporary game folder for stream tests, and an independent model of the
// block scrambling that written files are compared against.
#include <cstdint>
#include <cstring>
#include <string>

#include <filesystem>
#include <initializer_list>
#include <memory>

#include "core/BlowfishCipher.h"
#include "meta/MetaStream.h"
#include "support/TempFolder.h"

class FileSysBase;
class DirectoryWin32;

struct ScrambleParams {
    int blockSize;
    int cipherInterval;
    int invertInterval;
};

constexpr ScrambleParams kSmallBlocks{64, 64, 100};
constexpr ScrambleParams kLargeBlocks{128, 32, 80};

// Applies (or undoes) the block transform to a whole scrambled section.
inline std::string ScrambleSection(std::string bytes, ScrambleParams p, bool encode)
{
    BlowfishCipher cipher;
    cipher.Initialize();
    size_t blocks = bytes.size() / size_t(p.blockSize);
    for (size_t k = 0; k < blocks; ++k) {
        char* b = &bytes[k * size_t(p.blockSize)];
        if (k % size_t(p.cipherInterval) == 0) {
            if (encode)
                cipher.Encrypt(b, size_t(p.blockSize));
            else
                cipher.Decrypt(b, size_t(p.blockSize));
        } else if (k % size_t(p.invertInterval) != 0) {
            for (int i = 0; i < p.blockSize; ++i)
                b[i] = char(~b[i]);
        }
    }
    return bytes;
}

inline std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(v >> (8 * i));
    return s;
}

inline uint32_t ReadU32At(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

// The plain section (class list and body) of a file with the given tag.
inline std::string MakeFile(uint32_t tag, const std::string& section, ScrambleParams p)
{
    if (tag == MetaStream::kTagPlain)
        return U32(tag) + section;
    return U32(tag) + ScrambleSection(section, p, true);
}

// Undoes the scrambling of a file the writer produced; empty when the tag is unknown.
inline std::string SectionOf(const std::string& file)
{
    uint32_t tag = ReadU32At(file, 0);
    std::string rest = file.substr(4);
    if (tag == MetaStream::kTagPlain)
        return rest;
    if (tag == MetaStream::kTagScrambled)
        return ScrambleSection(rest, kSmallBlocks, false);
    if (tag == MetaStream::kTagScrambledA || tag == MetaStream::kTagScrambledB || tag == MetaStream::kTagScrambledC)
        return ScrambleSection(rest, kLargeBlocks, false);
    return std::string();
}

// A game data folder "Pack\\" mounted as the only location, with its "Meta\\" folder.
class MountedFolder {
public:
    // `folders` are made inside the data folder before it is mounted (the writers find
    // only folders that are there then).
    explicit MountedFolder(std::initializer_list<const char*> folders = {});
    ~MountedFolder();

    // The engine path of a file in the data folder.
    String Path(const std::string& name) const { return String((mPack + name).c_str()); }
    std::filesystem::path Native(const std::string& name) const { return mTemp.Path() / "Pack" / name; }
    std::string ReadFile(const std::string& name) const { return TempFolder::Read(Native(name)); }
    void WriteFile(const std::string& name, const std::string& bytes) const { mTemp.Write("Pack/" + name, bytes); }
    // Names of the files left in the data folder.
    std::string Listing() const;

private:
    TempFolder mTemp;
    std::string mPack;
    std::filesystem::path mOldWorkingFolder;
    std::unique_ptr<FileSysBase> mFileSys;
    std::unique_ptr<DirectoryWin32> mLocation;
};
