#include "core/CRC32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Sixteen tables for slicing-by-16: table 0 is the classic byte table; table k
// gives the effect of a byte followed by k zero bytes. Built at compile time.
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr CrcTables MakeTables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t k = 1; k < t.size(); ++k) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    return t;
}

constexpr CrcTables kTables = MakeTables();

inline uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

}  // namespace

namespace {

// Runs the bare register (not complemented) over the bytes, 16 at a time.
uint32_t UpdateTable(uint32_t c, const unsigned char* p, size_t length) {
    const auto& t = kTables;
    while (length >= 16) {
        uint32_t a = Load32(p) ^ c;
        uint32_t b = Load32(p + 4);
        uint32_t d = Load32(p + 8);
        uint32_t e = Load32(p + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
            t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
        p += 16;
        length -= 16;
    }
    // A short tail (names, most often) by 8 and 4 bytes before the last few.
    if (length >= 8) {
        uint32_t a = Load32(p) ^ c;
        uint32_t b = Load32(p + 4);
        c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
            t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
        p += 8;
        length -= 8;
    }
    if (length >= 4) {
        uint32_t a = Load32(p) ^ c;
        c = t[3][a & 0xFF] ^ t[2][(a >> 8) & 0xFF] ^ t[1][(a >> 16) & 0xFF] ^ t[0][a >> 24];
        p += 4;
        length -= 4;
    }
    while (length--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__)
// Carry-less multiplication folds 64-byte stripes into four 128-bit lanes,
// then into one; the last 16 bytes of the fold and the tail go through the
// tables. Fold constants are x^k mod P for the fold distances, bit-reflected.
#define CRC_CLMUL_TARGET __attribute__((target("pclmul,sse4.1"), always_inline)) inline
CRC_CLMUL_TARGET __m128i Fold128(__m128i x, __m128i k, __m128i data) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), data);
}
CRC_CLMUL_TARGET __m128i Load128(const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

__attribute__((target("pclmul,sse4.1"))) uint32_t UpdateFolded(uint32_t c, const unsigned char* p, size_t length) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);  // 512-bit distance
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);  // 128-bit distance

    __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(int(c)));
    __m128i x1 = Load128(p + 16), x2 = Load128(p + 32), x3 = Load128(p + 48);
    p += 64;
    length -= 64;
    while (length >= 64) {
        x0 = Fold128(x0, k1k2, Load128(p));
        x1 = Fold128(x1, k1k2, Load128(p + 16));
        x2 = Fold128(x2, k1k2, Load128(p + 32));
        x3 = Fold128(x3, k1k2, Load128(p + 48));
        p += 64;
        length -= 64;
    }
    __m128i x = Fold128(Fold128(Fold128(x0, k3k4, x1), k3k4, x2), k3k4, x3);
    while (length >= 16) {
        x = Fold128(x, k3k4, Load128(p));
        p += 16;
        length -= 16;
    }
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return UpdateTable(UpdateTable(0, rest, 16), p, length);
}

const bool kHaveClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

}  // namespace

uint32_t CRC32(uint32_t crc, const void* bytes, uint32_t length) {
    if (!bytes) return 0;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
#if defined(__x86_64__)
    if (length >= 64 && kHaveClmul) return ~UpdateFolded(~crc, p, length);
#endif
    return ~UpdateTable(~crc, p, length);
}
