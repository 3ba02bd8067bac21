#pragma once
// A written stream again behind the plain tag: the same class list and body,
// unscrambled, so a bench can time a read with and without the cipher.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

inline std::vector<uint8_t> PlainStreamBytes(const std::vector<uint8_t>& scrambled, const char* name) {
    std::vector<uint8_t> plain;
    MetaStream in;
    if (!in.OpenMemory(scrambled.data(), int(scrambled.size()), String(name))) std::abort();
    auto u32 = [&](uint32_t v) {
        for (int b = 0; b < 4; ++b) plain.push_back(uint8_t(v >> (8 * b)));
    };
    u32(MetaStream::kTagPlain);
    u32(uint32_t(in.GetVersionInfo().GetSize()));
    for (const MetaStream::MetaVersionInfo& v : in.GetVersionInfo()) {
        u32(uint32_t(v.mTypeName.size()));
        plain.insert(plain.end(), v.mTypeName.begin(), v.mTypeName.end());
        u32(v.mVersionCrc);
    }
    std::vector<uint8_t> body(size_t(in.GetBytesLeft()));
    in.ReadBytes(body.data(), int(body.size()));
    plain.insert(plain.end(), body.begin(), body.end());
    return plain;
}

// Writes `object` into a stream named `name`: the scrambled bytes a save gives, and the
// same stream behind the plain tag.
template <class T>
void WriteStreamBytes(T& object, const char* name, std::vector<uint8_t>& scrambled, std::vector<uint8_t>& plain) {
    MetaStream out;
    if (!out.OpenMemoryWrite(String(name), &scrambled)) std::abort();
    PerformSerialize(&object, GetMetaClassDescription<T>(), out);
    if (!out.Close()) std::abort();
    plain = PlainStreamBytes(scrambled, name);
}
