#pragma once
// Device-independent bitmaps: the header of a packed DIB (header, colour table of 4-byte
// entries, pixel bits) in the platform's own layout.
#include "platform/com/ComTypes.h"

namespace gdi {

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER keeps the platform's 40-byte layout");

constexpr DWORD BI_RGB = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

} // namespace gdi
