/*
 * Implements the traditional zip stream cipher and the CRC-32 table it is built on. Three 32-bit
 * keys held by the caller are its whole state: the password starts them and each plain byte then
 * moves them on, so bytes must be handled in order and without gaps. Both directions draw a stream
 * byte from the third key and feed the plain byte back into all three. An entry's encryption
 * header runs through the same keys ahead of its data.
 */
#include "dwf/foundation/zip/ZipCrypto.h"

#include <atomic>
#include <chrono>
#include <random>

namespace {

struct CrcTable {
    uint32_t values[256];
    constexpr CrcTable() : values()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            values[n] = c;
        }
    }
};

constexpr CrcTable s_crcTable;

// The header's random bytes come from a generator of our own, seeded once per process: members
// written within the same second must not share them, and the host's rand() is not ours to reseed.
uint64_t startingSeed()
{
    std::random_device device;
    uint64_t seed = (static_cast<uint64_t>(device()) << 32) ^ device();
    seed ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return seed;
}

uint32_t nextRandom()
{
    // Seeded on the first call; the atomic step hands concurrent callers different states without
    // a lock.
    static std::atomic<uint64_t> state{startingSeed()};
    // splitmix64: a step of the state, then a mix of it.
    uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

} // namespace

const uint32_t* ZipCryptCrcTable()
{
    return s_crcTable.values;
}

uint32_t ZipCryptCrc32Step(uint32_t value, uint8_t byte)
{
    // The bare step, without the inversion before and after that a finished CRC-32 has.
    return s_crcTable.values[(value ^ byte) & 0xFF] ^ (value >> 8);
}

void ZipCryptUpdateKeys(uint8_t plain, uint32_t keys[3])
{
    keys[0] = ZipCryptCrc32Step(keys[0], plain);
    // Each key takes in the one updated just before it, so these steps cannot change places.
    keys[1] += keys[0] & 0xFF;
    keys[1] = keys[1] * 134775813u + 1;
    keys[2] = ZipCryptCrc32Step(keys[2], static_cast<uint8_t>(keys[1] >> 24));
}

void ZipCryptInitKeys(const char* password, uint32_t keys[3])
{
    keys[0] = 0x12345678u;
    keys[1] = 0x23456789u;
    keys[2] = 0x34567890u;
    if (!password)
        return;
    for (const char* p = password; *p; ++p)
        ZipCryptUpdateKeys(static_cast<uint8_t>(*p), keys);
}

uint8_t ZipCryptDecryptByte(const uint32_t keys[3])
{
    // Setting bit 1 keeps t at 2 or more. With the low half of the key at 0, t is 2 and the result
    // is (2 * 3) >> 8, which is 0.
    const uint32_t t = (keys[2] & 0xFFFF) | 2;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void ZipCryptDecryptBuffer(void* buffer, uint32_t length, uint32_t keys[3])
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < length; ++i) {
        // The keys advance by the plain byte, which is known only after this XOR.
        p[i] = static_cast<uint8_t>(p[i] ^ ZipCryptDecryptByte(keys));
        ZipCryptUpdateKeys(p[i], keys);
    }
}

uint8_t ZipCryptEncryptByte(uint8_t plain, uint32_t keys[3])
{
    // Drawn before the keys move, since deciphering uses them as they stood ahead of this byte.
    const uint8_t stream = ZipCryptDecryptByte(keys);
    ZipCryptUpdateKeys(plain, keys);
    return static_cast<uint8_t>(plain ^ stream);
}

void ZipCryptEncryptBuffer(void* buffer, uint32_t length, uint32_t keys[3])
{
    uint8_t* p = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < length; ++i)
        p[i] = ZipCryptEncryptByte(p[i], keys);
}

void ZipCryptMakeHeader(uint32_t seed, uint8_t header[ZipCryptHeaderSize], uint32_t keys[3])
{
    for (int i = 0; i < 10; ++i) {
        const uint32_t r = nextRandom();
        uint8_t byte = static_cast<uint8_t>((r >> 6) & 0xFF);
        if (byte == 0)
            byte = static_cast<uint8_t>(r & 0xFF);
        header[i] = ZipCryptEncryptByte(byte, keys);
    }
    header[10] = ZipCryptEncryptByte(static_cast<uint8_t>((seed >> 16) & 0xFF), keys);
    // ZipReaderCheckPassword compares this last byte, so the top byte of seed must be that of the
    // entry's CRC-32 or, when flag bit 3 is set, the high byte of its DOS time.
    header[11] = ZipCryptEncryptByte(static_cast<uint8_t>((seed >> 24) & 0xFF), keys);
}
