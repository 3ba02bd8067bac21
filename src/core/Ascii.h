#pragma once
// ASCII-only case folding: names and paths compare the same whatever the process
// locale, and bytes from 0x80 up are never changed.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr char AsciiToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal texts when ASCII letter case is ignored.
constexpr bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    return true;
}

// --- Eight bytes at a time (names and paths are scanned on every file lookup) ---
// A "word" holds eight consecutive bytes of a text, the first in its lowest byte.
static_assert(std::endian::native == std::endian::little, "words hold a text's first byte lowest");

constexpr uint64_t kAsciiOnes = 0x0101010101010101ULL;
constexpr uint64_t kAsciiHigh = 0x8080808080808080ULL;

// The eight bytes at `p`.
inline uint64_t AsciiLoadWord(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Bytes [at, length) of `text`, one to seven, with zeros above them.
inline uint64_t AsciiLoadTail(const char* text, size_t length, size_t at) {
    if (length >= 8) return AsciiLoadWord(text + length - 8) >> (8 * (8 - (length - at)));
    uint64_t word = 0;
    for (size_t i = length; i-- > at;) word = word << 8 | static_cast<unsigned char>(text[i]);
    return word;
}

// 0x80 in each byte of `word` equal to `c`, 0 in the others (no borrow between bytes).
constexpr uint64_t AsciiMatches(uint64_t word, unsigned char c) {
    const uint64_t x = word ^ (kAsciiOnes * c);
    return ~(((x & ~kAsciiHigh) + ~kAsciiHigh) | x | ~kAsciiHigh);
}

// Nonzero in some 0x80 bit (mask with kAsciiHigh) when a byte of `word` equals `c`;
// unlike AsciiMatches it does not tell which byte, and it is cheaper.
constexpr uint64_t AsciiHasUnmasked(uint64_t word, unsigned char c) {
    const uint64_t x = word ^ (kAsciiOnes * c);
    return (x - kAsciiOnes) & ~x;
}

// AsciiToLower of each byte of `word`.
constexpr uint64_t AsciiLowerWord(uint64_t word) {
    const uint64_t low7 = word & ~kAsciiHigh; // a byte's own 0x80 bit is kept out of the sums
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kAsciiOnes;
    const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kAsciiOnes;
    return word | (((atLeastA ^ pastZ) & ~word & kAsciiHigh) >> 2);
}
