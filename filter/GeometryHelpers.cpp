/*
 * Stateless helpers for hit testing, URL unescaping, rotated box sizes and locating the parts of a
 * packed DIB. The DIB functions build on one another: the colour count gives the palette size, and
 * that plus the header size gives the position of the pixels.
 */
#include "filter/GeometryHelpers.h"

#include <cmath>
#include <cstring>

#include "platform/com/WideText.h"
#include "platform/gdi/bitmap.h"

int32_t PointInPolygon(int32_t count, const win32::POINT* p, LONG x, LONG y)
{
    if (!p || count <= 0)
        return 0;
    int32_t inside = 0;
    // Differences are taken in double, so far-apart points cannot overflow.
    const double px = x, py = y;
    // j trails i and starts at the last point, so the closing edge is included.
    for (int32_t i = 0, j = count - 1; i < count; j = i++) {
        const double xi = p[i].x, yi = p[i].y, xj = p[j].x, yj = p[j].y;
        // The half-open range counts a shared vertex once: at y 5, an edge from 0 to 5 is skipped
        // and one from 5 to 10 is taken. Cross products avoid a division, and horizontal edges
        // match neither case.
        if (yi <= py && py < yj) {
            if ((xj - xi) * (py - yi) > (yj - yi) * (px - xi))
                inside = !inside;
        } else if (yj <= py && py < yi) {
            if ((yj - yi) * (px - xi) > (xj - xi) * (py - yi))
                inside = !inside;
        }
    }
    return inside;
}

void DecodeUrlEscapes(const WCHAR* source, WCHAR* destination)
{
    if (!source || !destination)
        return;
    while (*source) {
        WCHAR c = *source++;
        if (c == u'+') {
            *destination++ = u' ';
        } else if (c == u'%') {
            // Up to two units are taken; the number is their hexadecimal prefix.
            unsigned value = 0;
            bool digits = true;
            for (int k = 0; k < 2 && *source; ++k) {
                int d = com::HexDigitValue(*source++);
                // A bad digit is still consumed but ends the number: %41 gives 0x41, while %4G
                // gives 4.
                if (d < 0)
                    digits = false;
                if (digits)
                    value = value * 16 + static_cast<unsigned>(d);
            }
            *destination++ = static_cast<WCHAR>(value & 0xFF);
        } else {
            *destination++ = c;
        }
    }
}

bool GetRotatedExtents(double angle, double& width, double& height)
{
    const double a = (360.0 - angle) * 3.141592654 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double corners[4][2] = {{-width / 2, height / 2}, {width / 2, height / 2}, {width / 2, -height / 2},
                                  {-width / 2, -height / 2}};
    double maxX = 0.0, maxY = 0.0;
    // The box is centred on the origin, so the largest absolute coordinate is half the extent: 200
    // by 100 at 90 degrees becomes about 100 by 200.
    for (const auto& corner : corners) {
        const double x = corner[0] * c - corner[1] * s;
        const double y = corner[0] * s + corner[1] * c;
        maxX = std::fmax(maxX, std::fabs(x));
        maxY = std::fmax(maxY, std::fabs(y));
    }
    width = 2 * maxX;
    height = 2 * maxY;
    return true;
}

namespace {

gdi::BITMAPINFOHEADER headerOf(const void* dib)
{
    gdi::BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof header); // the block need not be aligned
    return header;
}

} // namespace

WORD GetDibColorCount(const void* dib)
{
    if (!dib)
        return 0;
    const gdi::BITMAPINFOHEADER header = headerOf(dib);
    // A stated count wins over the one implied by the bit depth; 24-bit images without one have no
    // palette.
    if (header.biClrUsed != 0)
        return static_cast<WORD>(header.biClrUsed & 0xFFFF);
    switch (header.biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

DWORD GetDibPaletteSize(const void* dib) { return static_cast<DWORD>(GetDibColorCount(dib)) * 4; }

const BYTE* GetDibBitsPointer(const void* dib)
{
    if (!dib)
        return nullptr;
    // With a 40-byte header and 256 colours the pixels start at 40 + 1024 = 1064.
    return static_cast<const BYTE*>(dib) + headerOf(dib).biSize + (GetDibPaletteSize(dib) % 65536);
}
