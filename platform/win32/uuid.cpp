/*
 * Makes identifiers from 16 random bytes, gathered in a local buffer so that the caller's record
 * is written only after the random read has succeeded. A process-wide switch makes the call fail
 * before it reads anything.
 */
#include "platform/win32/uuid.h"

#include <cerrno>
#include <sys/random.h>

namespace win32 {

namespace {
bool g_noAddress = false;

bool fillRandom(std::uint8_t* bytes, size_t n)
{
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from what it has.
    while (got < n) {
        ssize_t r = getrandom(bytes + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}
} // namespace

void SetUuidCreateNoAddress(bool on) { g_noAddress = on; }

RPC_STATUS UuidCreate(UUID* uuid)
{
    if (!uuid || g_noAddress)
        return RPC_S_UUID_NO_ADDRESS;
    std::uint8_t b[16];
    if (!fillRandom(b, sizeof b))
        return RPC_S_UUID_NO_ADDRESS;
    // For example 0xAB becomes 0x4B here.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80); // variant 10
    uuid->Data1 = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                  static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    uuid->Data2 = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
    uuid->Data3 = static_cast<std::uint16_t>(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i)
        uuid->Data4[i] = b[8 + i];
    return RPC_S_OK;
}

} // namespace win32
