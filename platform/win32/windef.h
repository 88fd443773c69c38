#pragma once
// Plain geometry records of the system's drawing interfaces.
#include "platform/com/ComTypes.h"

namespace win32 {

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

} // namespace win32
