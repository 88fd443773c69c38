/*
 * Checks the geometry helpers against tables of inputs and expected results: the point-in-polygon
 * test, URL escape decoding, rotated extents and the sizes read from a DIB header. Each test walks
 * its own rows and uses no fixture, so the tests share no state and can run in any order. The DIB
 * test takes its input from dibHeader and derives three results from the same header bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filter/GeometryHelpers.h"
#include "platform/gdi/bitmap.h"

namespace {

TEST(GeometryHelpers, PointInPolygonCountsLowerEdgesInAndUpperEdgesOut)
{
    // Both axes are half-open: 0 is inside and 10 is outside, so (0,5) counts and (10,5) does not.
    const win32::POINT square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Row {
        LONG x, y;
        int32_t inside;
    } rows[] = {
        {5, 5, 1}, {10, 5, 0}, {0, 5, 1}, {5, 10, 0}, {5, 0, 1}, {-1, 5, 0}, {11, 5, 0}, {5, -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        EXPECT_EQ(PointInPolygon(4, square, r.x, r.y), r.inside);
    }
    EXPECT_EQ(PointInPolygon(0, square, 5, 5), 0);
    EXPECT_EQ(PointInPolygon(4, nullptr, 5, 5), 0);
}

TEST(GeometryHelpers, PointInPolygonHoldsForCoordinatesAtTheEndsOfTheRange)
{
    // Differences between these points do not fit 32 bits.
    const win32::POINT huge[] = {{-2147483647, -2147483647}, {2147483647, -2147483647}, {2147483647, 2147483647},
                                 {-2147483647, 2147483647}};
    EXPECT_EQ(PointInPolygon(4, huge, 0, 0), 1);
    // The right edge stays outside even at the largest LONG.
    EXPECT_EQ(PointInPolygon(4, huge, 2147483647, 0), 0);
}

TEST(GeometryHelpers, UrlEscapesDecodeToOneUnitEach)
{
    struct Row {
        const char16_t* source;
        std::u16string decoded;
    } rows[] = {
        {u"%41+b%2", u"A b\x0002"},
        {u"%E9", u"\x00E9"},
        {u"%7B12%7D", u"{12}"},
        {u"a%", u"a"},   // nothing after the escape: 0, which ends the text
        {u"%G1x", u"x"}, // no digit: 0, both units consumed
        {u"%4Gz", u"\x0004z"},
        {u"plain", u"plain"},
    };
    for (const Row& r : rows) {
        WCHAR out[32] = {};
        DecodeUrlEscapes(r.source, out);
        std::u16string got;
        // The whole buffer is scanned and zeros are skipped, because %G1x writes a 0 before the x.
        for (const WCHAR* p = out; p < out + 32; ++p)
            if (*p)
                got += *p;
        EXPECT_EQ(got, r.decoded) << std::string(r.source, r.source + std::char_traits<char16_t>::length(r.source));
    }
    WCHAR untouched[4] = {u'q', 0, 0, 0};
    DecodeUrlEscapes(nullptr, untouched);
    EXPECT_EQ(untouched[0], u'q');
}

TEST(GeometryHelpers, RotatedExtentsSwapAtNinetyDegrees)
{
    // At 45 degrees a 2 by 2 box needs 2 * 0.7071 + 2 * 0.7071 = 2.828 each way.
    struct Row {
        double angle, width, height, wantWidth, wantHeight;
    } rows[] = {{90, 4, 2, 2, 4}, {0, 4, 2, 4, 2}, {180, 4, 2, 4, 2}, {45, 2, 2, 2.8284271, 2.8284271}};
    for (const Row& r : rows) {
        // The extents are passed by reference and overwritten, so the row is copied first.
        double w = r.width, h = r.height;
        EXPECT_TRUE(GetRotatedExtents(r.angle, w, h));
        EXPECT_NEAR(w, r.wantWidth, 1e-6) << r.angle;
        EXPECT_NEAR(h, r.wantHeight, 1e-6) << r.angle;
    }
}

std::vector<BYTE> dibHeader(WORD bits, DWORD used)
{
    gdi::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biBitCount = bits;
    header.biClrUsed = used;
    std::vector<BYTE> dib(sizeof header + 1); // one byte more: the header need not be aligned
    std::memcpy(dib.data() + 1, &header, sizeof header);
    return dib;
}

TEST(GeometryHelpers, DibTablesFollowTheDepthUnlessColoursAreCounted)
{
    // A colour count in the header wins over the depth and is cut to 16 bits: 0x10005 gives 5.
    struct Row {
        WORD bits;
        DWORD used;
        WORD colours;
    } rows[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {24, 0, 0}, {32, 0, 0}, {8, 12, 12}, {24, 3, 3}, {8, 0x10005, 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.bits) + " bits, " + std::to_string(r.used) + " used");
        std::vector<BYTE> dib = dibHeader(r.bits, r.used);
        const void* at = dib.data() + 1;
        EXPECT_EQ(GetDibColorCount(at), r.colours);
        EXPECT_EQ(GetDibPaletteSize(at), r.colours * 4u);
        // For 8 bits with no count the bits start at 40 + 256 * 4 = 1064.
        EXPECT_EQ(GetDibBitsPointer(at), dib.data() + 1 + 40 + r.colours * 4);
    }
}

} // namespace
