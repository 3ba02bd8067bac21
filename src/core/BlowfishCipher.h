#pragma once
// The one block cipher of the engine's enciphered data (archive directories, scripts,
// scrambled resource blocks, texture heads, voice packets): Blowfish, each 8-byte block
// read as two little-endian words (lower address = left half), no chaining.
#include <cstddef>
#include <cstdint>

class BlowfishCipher {
public:
    // The key schedule consumes at most 18 words of key.
    static constexpr size_t kMaxKeyBytes = 72;
    // The environment variable that replaces the compiled-in default key, as hex digits.
    static constexpr const char* kKeySetting = "VQ_CIPHER_KEY";

    BlowfishCipher() {}
    ~BlowfishCipher() {}

    // Loads the default-keyed state. Returns 0; callers ignore it.
    int Initialize();
    // Initialize, then schedules `key` on top of the default-keyed state (empty: no change).
    void SetKey(const char* key);
    // Standard Blowfish key expansion over the zero-terminated key; empty changes nothing.
    void KeySchedule(const char* key);

    // In place, block by block. A length that is not a multiple of 8 is refused whole.
    void Encrypt(void* buffer, size_t length) const;
    void Decrypt(void* buffer, size_t length) const;
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    // The zero-terminated key every use starts from: the VQ_CIPHER_KEY setting when it is
    // set and well formed, else the compiled-in default. Read once per process.
    static const char* DefaultKey();
    // Reads a key setting: two hex digits per byte, 1 to kMaxKeyBytes bytes, none of them
    // zero (the key is zero-terminated). `key` must hold kMaxKeyBytes + 1 bytes.
    static bool ParseKeySetting(const char* text, char* key);

private:
    static const BlowfishCipher& DefaultKeyedState();

    uint32_t F(uint32_t x) const
    {
        return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xFF]) ^ mS[2][(x >> 8) & 0xFF]) + mS[3][x & 0xFF];
    }

    uint32_t mP[18];
    uint32_t mS[4][256];
};
