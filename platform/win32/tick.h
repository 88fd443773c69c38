#pragma once
// Stand-in for the system's millisecond tick count.
#include <cstdint>

namespace win32 {

// Milliseconds since the system started, wrapping at 2^32 (about 49.7 days).
std::uint32_t GetTickCount();

} // namespace win32
