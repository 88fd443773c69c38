#pragma once
// Stand-in for the RPC runtime's identifier call. Identifiers are random (version 4) from
// the system's random source.
#include <cstdint>

#include "platform/com/ComTypes.h"

namespace win32 {

using RPC_STATUS = std::int32_t;
using UUID = GUID;

constexpr RPC_STATUS RPC_S_OK = 0;
// No network address to build a universally unique identifier from; nothing is made.
constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;

// RPC_S_OK with a new identifier; RPC_S_UUID_NO_ADDRESS when the random source cannot be
// read (or the test hook says so), the identifier then left as it was.
RPC_STATUS UuidCreate(UUID* uuid);

// Test hook: while on, UuidCreate answers RPC_S_UUID_NO_ADDRESS.
void SetUuidCreateNoAddress(bool on);

} // namespace win32
