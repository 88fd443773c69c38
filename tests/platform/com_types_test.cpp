/*
 * Pins down the COM base types that code outside this program relies on: result codes, type sizes,
 * the layout of the large integers and GUID comparison. Nothing is shared between the tests; each
 * compares constants or local values with fixed numbers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/Stream.h"

namespace {

// Codes cross the boundary to the host as plain numbers; each must be the exact value.
struct CodeRow {
    const char* name;
    HRESULT code;
    // The expected pattern is written out as a number, so a wrong constant can't confirm itself.
    // failure matches its top bit.
    uint32_t bits;
    bool failure;
};

const CodeRow kCodes[] = {
    {"S_OK", S_OK, 0x00000000u, false},
    {"S_FALSE", S_FALSE, 0x00000001u, false},
    {"E_NOTIMPL", E_NOTIMPL, 0x80004001u, true},
    {"E_NOINTERFACE", E_NOINTERFACE, 0x80004002u, true},
    {"E_POINTER", E_POINTER, 0x80004003u, true},
    {"E_ABORT", E_ABORT, 0x80004004u, true},
    {"E_FAIL", E_FAIL, 0x80004005u, true},
    {"E_UNEXPECTED", E_UNEXPECTED, 0x8000FFFFu, true},
    {"E_ACCESSDENIED", E_ACCESSDENIED, 0x80070005u, true},
    {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000Eu, true},
    {"E_INVALIDARG", E_INVALIDARG, 0x80070057u, true},
};

TEST(ComResultCodes, ExactValuesAndSeverity)
{
    for (const CodeRow& row : kCodes) {
        SCOPED_TRACE(row.name);
        // The cast compares bit patterns, since failure codes are negative as signed numbers.
        EXPECT_EQ(static_cast<uint32_t>(row.code), row.bits);
        EXPECT_EQ(FAILED(row.code), row.failure);
        EXPECT_EQ(SUCCEEDED(row.code), !row.failure);
    }
}

// On 64-bit Linux a plain long has 8 bytes and wchar_t has 4, so these types can't simply be
// defined by those names.
TEST(ComTypes, WidthsMatchTheBinaryInterfaces)
{
    EXPECT_EQ(sizeof(HRESULT), 4u);
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(ULONG), 4u);
    EXPECT_EQ(sizeof(DWORD), 4u);
    EXPECT_EQ(sizeof(WCHAR), 2u);
    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(sizeof(LARGE_INTEGER), 8u);
    EXPECT_EQ(sizeof(ULARGE_INTEGER), 8u);
    EXPECT_EQ(sizeof(FILETIME), 8u);
}

// As 64 bits, -10 is 0xFFFFFFFFFFFFFFF6: the low half is 0xFFFFFFF6 and the high half is all ones,
// which is -1 when signed. The unsigned type reads its high half without a sign.
TEST(ComTypes, LargeIntegerPartsOverlayTheQuadPart)
{
    LARGE_INTEGER li;
    li.QuadPart = -10;
    EXPECT_EQ(li.u.LowPart, 0xFFFFFFF6u);
    EXPECT_EQ(li.u.HighPart, -1);
    ULARGE_INTEGER uli;
    uli.QuadPart = 0x0000000500000007ull;
    EXPECT_EQ(uli.u.LowPart, 7u);
    EXPECT_EQ(uli.u.HighPart, 5u);
}

TEST(ComTypes, GuidEqualityLooksAtEveryByte)
{
    GUID a = IID_IStream;
    EXPECT_TRUE(IsEqualGUID(a, IID_IStream));
    for (int i = 0; i < 16; ++i) {
        GUID b = a;
        // One bit is flipped in one byte per round, so a comparison that skipped a byte would fail
        // at exactly that index.
        reinterpret_cast<unsigned char*>(&b)[i] ^= 1;
        EXPECT_FALSE(IsEqualGUID(a, b)) << "byte " << i;
        EXPECT_TRUE(a != b);
    }
    EXPECT_FALSE(IsEqualIID(IID_IUnknown, IID_IStream));
    EXPECT_FALSE(IsEqualIID(IID_IUnknown, IID_ISequentialStream));
    EXPECT_FALSE(IsEqualIID(IID_IStream, IID_ISequentialStream));
}

} // namespace
