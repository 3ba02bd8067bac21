#pragma once
// A file's class list spelled by hand: each class's name and its serialised members
// (name and declared type) written out as text, and the version CRC computed here from
// them, apart from the engine's class descriptions. A file carrying such a list is what
// another writer of the format makes; the engine must read it as its own.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "meta/StreamTestSupport.h"

struct SpelledMember {
    const char* name;
    const char* declaredType;
};

struct SpelledClass {
    const char* name;
    bool blocked;                        // the class is not marked "no length block"
    std::vector<SpelledMember> members;  // the serialised ones, in member order
};

// CRC-32 (reflected, polynomial 0xEDB88320) continued from `crc`, bit by bit.
inline uint32_t SpelledCrc(uint32_t crc, const std::string& bytes) {
    crc = ~crc;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The blocked word, then every member's name and declared type.
inline uint32_t VersionCrcOf(const SpelledClass& c) {
    uint32_t crc = SpelledCrc(0, U32(c.blocked ? 0xFFFFu : 0u));
    for (const SpelledMember& m : c.members) crc = SpelledCrc(SpelledCrc(crc, m.name), m.declaredType);
    return crc;
}

// Class name to version CRC.
using ClassList = std::map<std::string, uint32_t>;

inline ClassList ClassListOf(const std::vector<SpelledClass>& classes) {
    ClassList list;
    for (const SpelledClass& c : classes) list[c.name] = VersionCrcOf(c);
    return list;
}

// The class list a written file carries; `bodyAt` receives where its body starts in
// the file's plain section.
inline ClassList ClassListIn(const std::string& file, size_t* bodyAt = nullptr) {
    const std::string section = SectionOf(file);
    ClassList list;
    size_t at = 4;
    for (uint32_t n = ReadU32At(section, 0); n > 0; --n) {
        const uint32_t length = ReadU32At(section, at);
        list[section.substr(at + 4, length)] = ReadU32At(section, at + 4 + length);
        at += 4 + length + 4;
    }
    if (bodyAt) *bodyAt = at;
    return list;
}

// A plain file: the hand-spelled class list, in the order given, then the body of `file`.
inline std::string WithSpelledClassList(const std::string& file, const std::vector<SpelledClass>& classes) {
    size_t bodyAt = 0;
    ClassListIn(file, &bodyAt);
    std::string section = U32(uint32_t(classes.size()));
    for (const SpelledClass& c : classes)
        section += U32(uint32_t(std::string(c.name).size())) + c.name + U32(VersionCrcOf(c));
    return MakeFile(MetaStream::kTagPlain, section + SectionOf(file).substr(bodyAt), kLargeBlocks);
}

// A texture, alone in a ".d3dtx" file or as a page of a font.
inline const SpelledClass kSpelledD3DTexture{
    "class D3DTexture",
    true,
    {{"mName", "class String"},
     {"mImportName", "class String"},
     {"mbHasTextureData", "bool"},
     {"mbIsMipMapped", "bool"},
     {"mbIsWrapU", "bool"},
     {"mbIsWrapV", "bool"},
     {"mbIsFiltered", "bool"},
     {"mNumMipLevels", "unsigned int"},
     {"mD3DFormat", "unsigned int"},
     {"mWidth", "unsigned int"},
     {"mHeight", "unsigned int"},
     {"mType", "int"},
     {"mbAlphaHDR", "bool"},
     {"mbEncrypted", "bool"},
     {"mbUsedAsBumpmap", "bool"},
     {"mbUsedAsDetailMap", "bool"},
     {"mDetailMapBrightness", "float"}}};
