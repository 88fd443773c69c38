/*
 * Checks who owns what in BSTR strings and VARIANT values. Strings are copied and interfaces are
 * counted, so each initialized VARIANT can be cleared without harming its copy. Kinds that can't
 * be handled are refused and left as they were.
 */
#include <gtest/gtest.h>

#include "platform/com/Variant.h"

namespace {

// Release never deletes, so the object can live on the stack and its count can be read after every
// step. It starts at 1 for the test's own reference.
class CountingUnknown : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(Bstr, LengthPrefixAndTerminator)
{
    // The length of 4 takes in the zero in the middle, and the terminator at s[4] is not counted.
    const OLECHAR text[] = {u'a', u'b', 0, u'c', 0};
    BSTR s = SysAllocStringLen(text, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(SysStringByteLen(s), 8u);
    EXPECT_EQ(s[2], 0); // embedded zero kept
    EXPECT_EQ(s[4], 0);
    SysFreeString(s);

    BSTR z = SysAllocString(u"xyz");
    EXPECT_EQ(SysStringLen(z), 3u);
    SysFreeString(z);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // Null text with a length still gives a string of that length, to be filled in later.
    BSTR blank = SysAllocStringLen(nullptr, 2);
    EXPECT_EQ(blank[0], 0);
    EXPECT_EQ(SysStringLen(blank), 2u);
    SysFreeString(blank);
    // This many characters would need 4294967296 bytes, one more than a 32-bit byte length can
    // hold, so the request must fail before the text is read.
    EXPECT_EQ(SysAllocStringLen(u"", 0x80000000u), nullptr);
}

TEST(Variant, CopyDuplicatesStringsAndCountsReferences)
{
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(u"value");
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(b.vt, VT_BSTR);
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(SysStringLen(b.bstrVal), 5u);
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(a.vt, VT_EMPTY);

    CountingUnknown unknown;
    a.vt = VT_UNKNOWN;
    a.punkVal = &unknown;
    ASSERT_EQ(VariantCopy(&b, &a), S_OK); // frees b's string first
    EXPECT_EQ(unknown.refs, 2u);
    EXPECT_EQ(VariantClear(&b), S_OK);
    EXPECT_EQ(unknown.refs, 1u);
    // Copying onto itself must not release the reference it is about to copy.
    EXPECT_EQ(VariantCopy(&a, &a), S_OK);
    EXPECT_EQ(unknown.refs, 1u);
}

TEST(Variant, UnknownKindsAndNullArgumentsAreRefused)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DECIMAL;
    v.llVal = 42;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, VT_DECIMAL);
    EXPECT_EQ(v.llVal, 42);
    VARIANT w;
    VariantInit(&w);
    EXPECT_EQ(VariantCopy(&w, &v), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &w), E_INVALIDARG);
    // A by-reference value owns nothing. v still holds 42 where a pointer would be, so clearing
    // must not follow it.
    v.vt = VT_I4 | VT_BYREF;
    EXPECT_EQ(VariantClear(&v), S_OK);
}

} // namespace
