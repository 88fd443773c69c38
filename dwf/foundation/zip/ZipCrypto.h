#pragma once
// Traditional zip encryption: a stream cipher over three 32-bit keys owned by the caller.
#include <cstdint>

// Size of the header that precedes an encrypted entry's data.
constexpr uint32_t ZipCryptHeaderSize = 12;

// The standard CRC-32 table (reflected polynomial 0xEDB88320), 256 entries.
const uint32_t* ZipCryptCrcTable();

uint32_t ZipCryptCrc32Step(uint32_t value, uint8_t byte);

// Starts the keys from a 0-terminated password (null counts as empty).
void ZipCryptInitKeys(const char* password, uint32_t keys[3]);
void ZipCryptUpdateKeys(uint8_t plain, uint32_t keys[3]);

uint8_t ZipCryptDecryptByte(const uint32_t keys[3]);
void ZipCryptDecryptBuffer(void* buffer, uint32_t length, uint32_t keys[3]);

uint8_t ZipCryptEncryptByte(uint8_t plain, uint32_t keys[3]);
void ZipCryptEncryptBuffer(void* buffer, uint32_t length, uint32_t keys[3]);

// Fills header with the enciphered 12-byte encryption header: ten random bytes, then bits 16-23
// and 24-31 of seed. The keys must already be started from the password; they go on into the
// entry's data.
void ZipCryptMakeHeader(uint32_t seed, uint8_t header[ZipCryptHeaderSize], uint32_t keys[3]);
