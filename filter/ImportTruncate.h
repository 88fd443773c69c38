#pragma once
// The truncation the import and the export share for stream and host coordinates, without
// the rest of the import context.
#include <cmath>

#include "platform/com/ComTypes.h"

// Truncates toward zero to 32 bits; values beyond the range stop at its ends, NaN gives 0.
inline LONG ImportTruncate32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<LONG>(v);
}
