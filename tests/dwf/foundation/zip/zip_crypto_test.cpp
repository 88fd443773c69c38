/*
 * Checks the zip cipher against outside references and against itself: the CRC table against
 * zlib's, the key setup against fixed starting keys and hand-fed bytes, and deciphering against
 * enciphering. The three keys are running state that changes with every byte, so the tests set
 * them up again from the password before they turn from one direction to the other.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "dwf/foundation/zip/ZipCrypto.h"

namespace {

TEST(ZipCrypto, CrcTableIsTheStandardOne)
{
    const uint32_t* ours = ZipCryptCrcTable();
    const z_crc_t* reference = get_crc_table();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ours[i], reference[i]) << "entry " << i;
    // One step per byte over "123456789" gives the published check value.
    uint32_t crc = 0xFFFFFFFFu;
    // The step function does no inversion of its own: the caller starts with all bits set and
    // inverts the final value.
    for (const char* p = "123456789"; *p; ++p)
        crc = ZipCryptCrc32Step(crc, static_cast<uint8_t>(*p));
    EXPECT_EQ(crc ^ 0xFFFFFFFFu, 0xCBF43926u);
}

TEST(ZipCrypto, EmptyPasswordLeavesTheStartingKeys)
{
    for (const char* password : {static_cast<const char*>(nullptr), ""}) {
        // The keys start with other values, so a setup that returned early without writing them
        // would be noticed.
        uint32_t keys[3] = {1, 2, 3};
        ZipCryptInitKeys(password, keys);
        EXPECT_EQ(keys[0], 0x12345678u);
        EXPECT_EQ(keys[1], 0x23456789u);
        EXPECT_EQ(keys[2], 0x34567890u);
    }
}

TEST(ZipCrypto, PasswordBytesAreFedAsTheyAre)
{
    // A password with bytes above 0x7F must not be sign-extended into the keys.
    uint32_t viaInit[3];
    ZipCryptInitKeys("p\xE9", viaInit);
    uint32_t byHand[3] = {0x12345678u, 0x23456789u, 0x34567890u};
    ZipCryptUpdateKeys('p', byHand);
    ZipCryptUpdateKeys(0xE9, byHand);
    EXPECT_EQ(0, std::memcmp(viaInit, byHand, sizeof byHand));
    uint32_t other[3];
    ZipCryptInitKeys("p", other);
    EXPECT_NE(0, std::memcmp(viaInit, other, sizeof other));
}

TEST(ZipCrypto, DecipheringGivesTheBytesBack)
{
    const char* passwords[] = {"pw", "a much longer pass phrase", "\x01\xFF"};
    for (const char* password : passwords) {
        std::string plain(5000, '\0');
        // The shift term keeps the 256-byte blocks from repeating: byte 0 is 0, but byte 256 is
        // 1792 + 8, which leaves 8.
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<char>(i * 7 + (i >> 5));
        std::string data = plain;
        uint32_t keys[3];
        ZipCryptInitKeys(password, keys);
        ZipCryptEncryptBuffer(&data[0], static_cast<uint32_t>(data.size()), keys);
        EXPECT_NE(data, plain);
        // In two blocks, as the reader deciphers: the keys carry over.
        ZipCryptInitKeys(password, keys);
        ZipCryptDecryptBuffer(&data[0], 1234, keys);
        ZipCryptDecryptBuffer(&data[1234], static_cast<uint32_t>(data.size() - 1234), keys);
        EXPECT_EQ(data, plain) << password;
    }
}

std::string decipheredHeader(uint32_t seed)
{
    uint32_t keys[3];
    ZipCryptInitKeys("pw", keys);
    uint8_t header[ZipCryptHeaderSize];
    ZipCryptMakeHeader(seed, header, keys);
    // Making the header moved the keys on, so deciphering has to begin again from the password.
    ZipCryptInitKeys("pw", keys);
    ZipCryptDecryptBuffer(header, sizeof header, keys);
    return std::string(reinterpret_cast<char*>(header), sizeof header);
}

TEST(ZipCrypto, HeaderEndsWithTheSeedsHighBytes)
{
    const std::string h = decipheredHeader(0xA1B2C3D4u);
    // The last two header bytes are bits 16 to 23 and then bits 24 to 31 of the seed.
    EXPECT_EQ(static_cast<uint8_t>(h[10]), 0xB2);
    EXPECT_EQ(static_cast<uint8_t>(h[11]), 0xA1);
}

TEST(ZipCrypto, HeadersMadeTogetherDoNotShareTheirRandomBytes)
{
    // Reseeding the host's generator must not make two headers alike either.
    std::srand(1);
    // The last two bytes come from the equal seeds and would match anyway, so just the first ten
    // are compared.
    const std::string first = decipheredHeader(0x12340000u).substr(0, 10);
    std::srand(1);
    const std::string second = decipheredHeader(0x12340000u).substr(0, 10);
    EXPECT_NE(first, second);
}

} // namespace
