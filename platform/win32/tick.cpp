/*
 * Turns the monotonic clock into a millisecond count cut to 32 bits, unaffected by changes to the
 * wall clock.
 */
#include "platform/win32/tick.h"

#include <time.h>

namespace win32 {

std::uint32_t GetTickCount()
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

} // namespace win32
