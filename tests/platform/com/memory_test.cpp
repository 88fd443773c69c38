/*
 * Checks three kinds of memory that callers share by handle: global blocks, the IStream laid over
 * such a block, and one-dimensional safe arrays. The stream tests reach the block beneath the
 * stream, so they check its bytes and size as well as what the stream reports. Much of what is
 * checked is ownership: who frees a block, an array or a string, and what a lock holds back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/MemoryStream.h"
#include "platform/com/SafeArray.h"

using namespace win32;

namespace {

LARGE_INTEGER offset(LONGLONG v)
{
    LARGE_INTEGER l;
    l.QuadPart = v;
    return l;
}

TEST(GlobalMemory, BlocksGrowLockAndFree)
{
    // GHND asks for a movable block filled with zeros, which is why the last byte can be checked
    // before anything is written.
    HGLOBAL block = GlobalAlloc(GHND, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 4u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[3], 0);
    bytes[0] = 7;
    // Locks are counted. This second lock makes two, so the first unlock returns true (one left),
    // the second false (none left), and a further one false again.
    EXPECT_TRUE(GlobalLock(block));
    EXPECT_TRUE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    // The handle must stay the same, but the data may move, so the pointer is fetched again by a
    // new lock. Byte 0 is kept and the added bytes 4 to 7 are zero.
    ASSERT_EQ(GlobalReAlloc(block, 8, GMEM_ZEROINIT), block);
    bytes = static_cast<unsigned char*>(GlobalLock(block));
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[7], 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
}

TEST(MemoryStream, ReadsWritesSeeksAndStats)
{
    IStream* s = nullptr;
    // Without a block the stream allocates its own, and the 1 makes the last release delete it.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &s), S_OK);
    ULONG n = 0;
    ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
    EXPECT_EQ(n, 11u);
    ULARGE_INTEGER pos{};
    ASSERT_EQ(s->Seek(offset(-5), STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 6u);
    char buf[16] = {};
    ASSERT_EQ(s->Read(buf, 16, &n), S_OK); // a short read is not a failure
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buf, "world");
    ASSERT_EQ(s->Read(buf, 16, &n), S_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s->Seek(offset(-1), STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(offset(0), 9, &pos), STG_E_INVALIDFUNCTION);

    // Writing beyond the end fills the gap with zeros.
    ASSERT_EQ(s->Seek(offset(13), STREAM_SEEK_SET, nullptr), S_OK);
    // The stream held 11 bytes and stands at 13, so bytes 11 and 12 become zeros and the size 14.
    ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);
    for (DWORD flags : {STATFLAG_DEFAULT, STATFLAG_NONAME}) {
        STATSTG stat;
        // Filled with a pattern so that a field Stat leaves unset cannot pass for null or zero by
        // chance.
        std::memset(&stat, 0xCC, sizeof stat);
        ASSERT_EQ(s->Stat(&stat, flags), S_OK);
        EXPECT_EQ(stat.cbSize.QuadPart, 14u);
        EXPECT_EQ(stat.type, STGTY_STREAM);
        EXPECT_EQ(stat.pwcsName, nullptr);
    }
    STATSTG stat;
    EXPECT_EQ(s->Stat(&stat, 5), STG_E_INVALIDFLAG);
    EXPECT_EQ(s->Stat(nullptr, STATFLAG_NONAME), STG_E_INVALIDPOINTER);

    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s, &block), S_OK);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    // Both strings are given their length of 14, since the zeros in the gap would otherwise end
    // them early.
    EXPECT_EQ(std::string(bytes, 14), std::string("hello world\0\0!", 14));
    GlobalUnlock(block);

    ASSERT_EQ(s->SetSize(ULARGE_INTEGER{{5, 0}}), S_OK);
    // The block belongs to the stream, so its handle is good only until the Release below.
    EXPECT_EQ(GlobalSize(block), 5u);
    EXPECT_EQ(s->Release(), 0u); // deletes the block: ASan reports a leak otherwise
}

TEST(MemoryStream, ClonesShareTheBlockWithPositionsOfTheirOwn)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    IStream* s = nullptr;
    // The 0 leaves the block with the caller: it must outlive both streams and be freed by hand at
    // the end.
    ASSERT_EQ(CreateStreamOnHGlobal(block, 0, &s), S_OK);
    s->Write("abcdef", 6, nullptr);
    IStream* clone = nullptr;
    ASSERT_EQ(s->Clone(&clone), S_OK);
    char c = 0;
    clone->Seek(offset(1), STREAM_SEEK_SET, nullptr);
    clone->Read(&c, 1, nullptr);
    EXPECT_EQ(c, 'b');
    s->Seek(offset(0), STREAM_SEEK_SET, nullptr);
    s->Read(&c, 1, nullptr);
    EXPECT_EQ(c, 'a');
    s->Release();
    clone->Release();
    // Not deleted on release: the caller still owns the block.
    EXPECT_EQ(GlobalSize(block), 6u);
    GlobalFree(block);
}

TEST(MemoryStream, CopyToMovesTheRemainingBytes)
{
    IStream* from = nullptr;
    IStream* to = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &from), S_OK);
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &to), S_OK);
    from->Write("0123456789", 10, nullptr);
    from->Seek(offset(4), STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER count, read, written;
    count.QuadPart = 100;
    // Position 4 of 10 leaves 6 bytes; asking for 100 copies those and is no failure.
    ASSERT_EQ(from->CopyTo(to, count, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 6u);
    EXPECT_EQ(written.QuadPart, 6u);
    STATSTG stat;
    to->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize.QuadPart, 6u);
    from->Release();
    to->Release();
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, 1, nullptr), E_INVALIDARG);
}

TEST(SafeArray, OneDimensionalArraysOfFixedSizeElements)
{
    struct Row {
        VARTYPE vt;
        UINT size;
    } rows[] = {{VT_I2, 2}, {VT_I4, 4}, {VT_R4, 4}, {VT_R8, 8}, {VT_UI1, 1}, {VT_BOOL, 2}, {VT_BSTR, sizeof(BSTR)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.vt);
        SAFEARRAY* a = SafeArrayCreateVector(row.vt, 0, 3);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(SafeArrayGetElemsize(a), row.size);
        EXPECT_EQ(SafeArrayGetDim(a), 1u);
        LONG lb = -1, ub = -1;
        EXPECT_EQ(SafeArrayGetLBound(a, 1, &lb), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(a, 1, &ub), S_OK);
        EXPECT_EQ(lb, 0);
        EXPECT_EQ(ub, 2);
        // Dimensions are numbered from 1, so 2 is past the end of a vector.
        EXPECT_EQ(SafeArrayGetUBound(a, 2, &ub), DISP_E_BADINDEX);
        VARTYPE vt = 0;
        SafeArrayGetVartype(a, &vt);
        EXPECT_EQ(vt, row.vt);
        EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    }
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 3), nullptr);
    SAFEARRAYBOUND two[2] = {{1, 0}, {1, 0}};
    // Arrays of more than one dimension are refused with null, as is an element type without a
    // size.
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two), nullptr);
}

TEST(SafeArray, LockedArraysStayAndOwnedElementsAreFreed)
{
    // Lower bound 5 with two elements makes 5 and 6 the valid indices; data[1] below is therefore
    // index 6, while 4 and 7 are refused.
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 5, 2);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    static_cast<LONG*>(data)[1] = 99;
    // The refusal must leave the array whole: it is still unlocked, read and destroyed below.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
    LONG index = 6, value = 0;
    EXPECT_EQ(SafeArrayGetElement(a, &index, &value), S_OK);
    EXPECT_EQ(value, 99);
    index = 7;
    EXPECT_EQ(SafeArrayGetElement(a, &index, &value), DISP_E_BADINDEX);
    index = 4;
    EXPECT_EQ(SafeArrayPutElement(a, &index, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);

    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    BSTR hello = SysAllocString(u"hello");
    index = 0;
    // The array stores a copy of the string, so the caller still frees its own, and
    // SafeArrayGetElement hands out another copy to free.
    EXPECT_EQ(SafeArrayPutElement(texts, &index, hello), S_OK);
    EXPECT_EQ(SafeArrayPutElement(texts, &index, hello), S_OK); // replaces, freeing the first copy
    SysFreeString(hello);
    BSTR back = nullptr;
    EXPECT_EQ(SafeArrayGetElement(texts, &index, &back), S_OK);
    EXPECT_EQ(std::u16string(back), u"hello");
    SysFreeString(back);
    EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

} // namespace
