// The stand-in host's raster blocks hand their picture out as a packed DIB in a global
// memory block, read back with the filter's DIB helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/HostNode.h"
#include "filter/GeometryHelpers.h"
#include "platform/gdi/bitmap.h"
#include "platform/win32/global_memory.h"

namespace {

// stride is the row size padded to a multiple of 4 bytes: 3 columns of 8 bits take 3 bytes and
// fill 4, 10 columns of 1 bit take 2 and fill 4, 2 columns of 24 bits take 6 and fill 8. colours
// is the count expected from the DIB, which is 2 at 1 bit even when no table was given.
struct DibRow {
    const char* what;
    LONG columns, rows, bits;
    std::vector<DWORD> table;
    WORD colours;
    size_t stride;
};

TEST(RasterDib, TheBlocksPictureComesAsAPackedDibTheCallerFrees)
{
    const DibRow rows[] = {
        {"8 bits with two colours", 3, 2, 8, {0x0000FF, 0xFFFFFF}, 2, 4},
        {"1 bit without a table", 10, 2, 1, {}, 2, 4},
        {"24 bits", 2, 3, 24, {}, 0, 8},
    };
    for (const DibRow& r : rows) {
        SCOPED_TRACE(r.what);
        engine::CHostNode* block = engine::NewHostNode(TS_RASTER_BLOCK, u"Raster", nullptr);
        ASSERT_NE(block, nullptr);
        VARIANT dib;
        EXPECT_EQ(block->GetDib(&dib), E_FAIL); // no storage yet
        BSTR none = SysAllocString(u"None");
        ASSERT_EQ(block->CreateRasterStorage(r.columns, r.rows, r.bits, 0, 0, none, static_cast<LONG>(r.table.size()),
                                             r.table.empty() ? nullptr : r.table.data()),
                  S_OK);
        SysFreeString(none);
        const LONG bytes = (r.columns * r.bits + 7) / 8;
        for (LONG row = 0; row < r.rows; ++row) {
            // Each row gets a value of its own, 0x10, 0x11 and on, so that a swapped or shifted
            // row shows in the checks on bits below.
            std::vector<BYTE> line(static_cast<size_t>(bytes), static_cast<BYTE>(0x10 + row));
            EXPECT_EQ(block->AddScanline1(0, row, 1, bytes, line.data()), S_OK);
        }
        ASSERT_EQ(block->GetDib(&dib), S_OK);
        ASSERT_EQ(dib.vt, TS_DIB_VARIANT_TYPE);
        auto memory = static_cast<win32::HGLOBAL>(dib.byref);
        const auto* at = static_cast<const BYTE*>(win32::GlobalLock(memory));
        ASSERT_NE(at, nullptr);
        gdi::BITMAPINFOHEADER header;
        std::memcpy(&header, at, sizeof header);
        EXPECT_EQ(header.biWidth, r.columns);
        EXPECT_EQ(header.biHeight, -r.rows); // rows from the top
        EXPECT_EQ(header.biBitCount, r.bits);
        EXPECT_EQ(GetDibColorCount(at), r.colours);
        if (!r.table.empty()) {
            DWORD second;
            // The table follows the 40-byte header with 4 bytes an entry, so this reads entry 1.
            std::memcpy(&second, at + 40 + 4, sizeof second);
            EXPECT_EQ(second, r.table[1]);
        }
        const BYTE* bits = GetDibBitsPointer(at);
        // The size must be exact: the first case has a 40-byte header, 2 entries of 4 bytes and 2
        // rows of 4, which makes 56.
        EXPECT_EQ(win32::GlobalSize(memory), static_cast<size_t>(bits - at) + r.stride * static_cast<size_t>(r.rows));
        EXPECT_EQ(bits[0], 0x10);
        EXPECT_EQ(bits[r.stride * static_cast<size_t>(r.rows - 1)], 0x10 + r.rows - 1);
        // The lock is given back before the free; GlobalFree answers null when it succeeds.
        win32::GlobalUnlock(memory);
        EXPECT_EQ(win32::GlobalFree(memory), nullptr);
        block->Release();
    }
}

} // namespace
