#include "core/BlowfishCipher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Block = std::array<unsigned char, 8>;

// Expected values come from OpenSSL's BF_ecb_encrypt, each 4-byte half byte-reversed
// into the engine's little-endian half order.
struct Vector {
    const char* keyHex;
    Block plain;
    Block cipher;
};

// Published Blowfish vectors (standard test set and the "BLOWFISH" example).
const Vector kPublished[] = {
    {"FFFFFFFFFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xD5, 0x6F, 0x86, 0x51, 0x8A, 0xCB, 0x5E, 0xB8}},
    {"0123456789ABCDEF", {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}, {0x80, 0xC3, 0xF9, 0x61, 0x96, 0xB0, 0x81, 0x22}},
    {"FEDCBA9876543210", {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89}, {0x0F, 0xAB, 0xCE, 0x0A, 0x8D, 0xA2, 0xA0, 0xC6}},
    {"6162636465666768696a6b6c6d6e6f707172737475767778797a", {0x57, 0x4F, 0x4C, 0x42, 0x48, 0x53, 0x49, 0x46}, {0xFE, 0xD0, 0x4E, 0x32, 0x03, 0xA2, 0x13, 0xF4}},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F", {0x98, 0xBA, 0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76}, {0x87, 0x28, 0x14, 0x93, 0x5C, 0xE1, 0x3B, 0xEE}},
    {"F0", {0x98, 0xBA, 0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76}, {0x7C, 0x59, 0xAD, 0xF9, 0x5E, 0x00, 0xDB, 0x49}},
};

// The compiled-in default key, enciphered by OpenSSL.
const Block kDefaultPlain[] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89}};
const Block kDefaultCipher[] = {{0x72, 0x01, 0x8F, 0x90, 0xFA, 0x84, 0xA0, 0x70},
                                {0x77, 0x86, 0x29, 0x24, 0x1E, 0x2B, 0x13, 0x8C}};

bool KeySettingInEffect() { return std::getenv(BlowfishCipher::kKeySetting) != nullptr; }

// Enciphers under the key `setting` selects; exits 0 when plain and cipher match both ways.
[[noreturn]] void CheckInChild(const char* setting, const Block& plain, const Block& cipher)
{
    setenv(BlowfishCipher::kKeySetting, setting, 1);
    setenv("VQ_DEBUG_OUTPUT", "1", 1);  // the console's reports to standard error
    BlowfishCipher c;
    c.Initialize();
    Block b = plain;
    c.Encrypt(b.data(), b.size());
    bool ok = b == cipher;
    c.Decrypt(b.data(), b.size());
    std::_Exit(ok && b == plain ? 0 : 1);
}

} // namespace

// The key is read once per process, so each key is tried in a fresh one.
TEST(BlowfishCipherTest, PublishedVectorsThroughTheKeySetting)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Vector& v : kPublished)
        EXPECT_EXIT(CheckInChild(v.keyHex, v.plain, v.cipher), testing::ExitedWithCode(0), "") << v.keyHex;
    // A well-formed setting replaces the default key; a malformed one is reported and
    // the default key stays in use.
    EXPECT_EXIT(CheckInChild("F00D", kDefaultPlain[0], kDefaultCipher[0]), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(CheckInChild("F0 0D", kDefaultPlain[0], kDefaultCipher[0]), testing::ExitedWithCode(0),
                "VQ_CIPHER_KEY");
}

TEST(BlowfishCipherTest, DefaultKeyMatchesAnIndependentImplementation)
{
    if (KeySettingInEffect()) GTEST_SKIP() << "VQ_CIPHER_KEY replaces the default key";
    EXPECT_EQ(std::strlen(BlowfishCipher::DefaultKey()), 55u);
    BlowfishCipher c;
    c.Initialize();
    unsigned char buf[16];
    std::memcpy(buf, kDefaultPlain[0].data(), 8);
    std::memcpy(buf + 8, kDefaultPlain[1].data(), 8);
    c.Encrypt(buf, sizeof buf);
    EXPECT_EQ(0, std::memcmp(buf, kDefaultCipher[0].data(), 8));
    EXPECT_EQ(0, std::memcmp(buf + 8, kDefaultCipher[1].data(), 8));

    // The word interface uses the same halves: left = lower address.
    uint32_t l = 0x01234567, r = 0x89ABCDEF;
    c.EncryptBlock(l, r);
    EXPECT_EQ(l, 0x24298677u);
    EXPECT_EQ(r, 0x8C132B1Eu);
    c.DecryptBlock(l, r);
    EXPECT_EQ(l, 0x01234567u);
    EXPECT_EQ(r, 0x89ABCDEFu);

    c.Decrypt(buf, sizeof buf);
    EXPECT_EQ(0, std::memcmp(buf, kDefaultPlain[0].data(), 8));
    EXPECT_EQ(0, std::memcmp(buf + 8, kDefaultPlain[1].data(), 8));
}

TEST(BlowfishCipherTest, LengthsNotAMultipleOfEightAreRefusedWhole)
{
    BlowfishCipher c;
    c.Initialize();
    const std::string plain = "twelve bytes";
    std::string buf = plain;
    c.Encrypt(buf.data(), 12);
    EXPECT_EQ(buf, plain);
    c.Decrypt(buf.data(), 12);
    EXPECT_EQ(buf, plain);
    c.Encrypt(buf.data(), 0);
    EXPECT_EQ(buf, plain);

    // What callers do instead: the first 8 bytes, the tail left plain.
    c.Encrypt(buf.data(), 8);
    EXPECT_NE(buf.substr(0, 8), plain.substr(0, 8));
    EXPECT_EQ(buf.substr(8), plain.substr(8));
    c.Decrypt(buf.data(), 8);
    EXPECT_EQ(buf, plain);
}

TEST(BlowfishCipherTest, BlocksAreEncipheredWithoutChaining)
{
    BlowfishCipher c;
    c.Initialize();
    std::string buf = "samesameotherblksamesame";
    c.Encrypt(buf.data(), buf.size());
    EXPECT_EQ(buf.substr(0, 8), buf.substr(16, 8));
    EXPECT_NE(buf.substr(0, 8), buf.substr(8, 8));
    EXPECT_NE(buf.substr(0, 8), "samesame");
}

// Long buffers are deciphered several blocks at a time: every block, in groups and in
// the tail after them, comes out as the single-block rounds give it.
TEST(BlowfishCipherTest, LongBuffersDecipherAsSingleBlocks)
{
    BlowfishCipher c;
    c.Initialize();
    for (size_t blocks : {1u, 3u, 4u, 5u, 8u, 16u, 19u}) {
        std::string buf(blocks * 8, '\0');
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] = char(i * 37 + blocks);
        std::string expected = buf;
        for (size_t b = 0; b < blocks; ++b) {
            uint32_t l, r;
            std::memcpy(&l, &expected[b * 8], 4);
            std::memcpy(&r, &expected[b * 8 + 4], 4);
            c.DecryptBlock(l, r);
            std::memcpy(&expected[b * 8], &l, 4);
            std::memcpy(&expected[b * 8 + 4], &r, 4);
        }
        c.Decrypt(buf.data(), buf.size());
        EXPECT_EQ(buf, expected) << blocks << " blocks";
        c.Encrypt(buf.data(), buf.size());
        for (size_t i = 0; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], char(i * 37 + blocks)) << blocks << " blocks, byte " << i;
    }
}

TEST(BlowfishCipherTest, EveryUseStartsFromTheDefaultKeyedState)
{
    uint32_t l0 = 1, r0 = 2;
    BlowfishCipher ref;
    ref.Initialize();
    ref.EncryptBlock(l0, r0);

    BlowfishCipher c;
    c.SetKey("");  // empty: the default-keyed state
    uint32_t l = 1, r = 2;
    c.EncryptBlock(l, r);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);

    // Another key on top changes the result; setting it again is not cumulative.
    c.SetKey("other key");
    uint32_t l1 = 1, r1 = 2;
    c.EncryptBlock(l1, r1);
    EXPECT_FALSE(l1 == l0 && r1 == r0);
    c.SetKey("other key");
    uint32_t l2 = 1, r2 = 2;
    c.EncryptBlock(l2, r2);
    EXPECT_EQ(l2, l1);
    EXPECT_EQ(r2, r1);
    c.DecryptBlock(l2, r2);
    EXPECT_EQ(l2, 1u);
    EXPECT_EQ(r2, 2u);

    // Initialize throws the extra key away again.
    c.Initialize();
    l = 1, r = 2;
    c.EncryptBlock(l, r);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(BlowfishCipherTest, KeySettingParsing)
{
    char key[BlowfishCipher::kMaxKeyBytes + 1];
    const std::string longest(2 * BlowfishCipher::kMaxKeyBytes, 'a');
    struct Case {
        std::string text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"aB01", true, "\xAB\x01"},
        {"ff", true, "\xFF"},
        {longest, true, std::string(BlowfishCipher::kMaxKeyBytes, '\xAA')},
        {longest + "aa", false, ""},
        {"", false, ""},
        {"abc", false, ""},
        {"0g", false, ""},
        {"ab00cd", false, ""},  // a zero byte would cut the key short
    };
    for (const Case& k : cases) {
        EXPECT_EQ(BlowfishCipher::ParseKeySetting(k.text.c_str(), key), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(std::string(key), k.bytes) << k.text;
        }
    }
}
