/*
 * Checks the static helpers of CTsFilterSupport on hand-made VARIANTs and host nodes: reading a
 * selector or an index, finding or making a node's container, and packing values into a SAFEARRAY.
 * In the table tests the outputs start with marker values, which shows what a failing call does to
 * them. The two parsers leave their outputs untouched on failure, while CreateNodeContainer sets
 * the node to null.
 */
#include <gtest/gtest.h>

#include "engine/HostEngine.h"
#include "filter/TsFilterSupport.h"
#include "platform/com/SafeArray.h"

namespace {

// Callers that set no value count on a zero payload: a VT_BOOL then reads as false and a VT_BSTR
// as a null string.
VARIANT make(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

TEST(FilterSupport, NodeSelectorsByType)
{
    struct Row {
        VARIANT selector;
        HRESULT result;
        LONG kind;
        std::u16string name;
    };
    // This one BSTR is shared by text and its copy in rows. Neither is cleared, so the single
    // SysFreeString at the end is the only free.
    BSTR page = SysAllocString(u"2");
    VARIANT text = make(VT_BSTR);
    text.bstrVal = page;
    VARIANT yes = make(VT_BOOL);
    yes.boolVal = VARIANT_TRUE;
    // 5 is not VARIANT_TRUE, yet it gives the same kind 2: the test is for nonzero.
    VARIANT odd = make(VT_BOOL);
    odd.boolVal = 5;
    VARIANT no = make(VT_BOOL);
    VARIANT number = make(VT_I4);
    number.lVal = 3;
    // Text gives kind 0 and the name, empty or false gives kind 1, true gives kind 2. Numbers are
    // refused here.
    Row rows[] = {{make(VT_EMPTY), S_OK, 1, u""}, {text, S_OK, 0, u"2"}, {yes, S_OK, 2, u""},
                  {odd, S_OK, 2, u""},            {no, S_OK, 1, u""},   {number, E_FAIL, 99, u"kept"},
                  {make(VT_R8), E_FAIL, 99, u"kept"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector.vt);
        LONG kind = 99;
        std::u16string name = u"kept";
        EXPECT_EQ(CTsFilterSupport::ParseNodeSelector(row.selector, &kind, &name), row.result);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(name, row.name);
    }
    VARIANT nullText = make(VT_BSTR);
    LONG kind = 0;
    std::u16string name = u"x";
    EXPECT_EQ(CTsFilterSupport::ParseNodeSelector(nullText, &kind, &name), S_OK); // a null BSTR is empty
    EXPECT_EQ(name, u"");
    SysFreeString(page);
}

TEST(FilterSupport, NodeIndexesByType)
{
    struct Row {
        VARIANT selector;
        HRESULT result;
        LONG kind;
        LONG number;
    };
    VARIANT i2 = make(VT_I2);
    i2.iVal = -4;
    VARIANT i4 = make(VT_I4);
    i4.lVal = 70000;
    VARIANT ui1 = make(VT_UI1);
    ui1.bVal = 200;
    VARIANT yes = make(VT_BOOL);
    yes.boolVal = VARIANT_TRUE;
    // The kinds match those of ParseNodeSelector, but here numbers are accepted and text is
    // refused. The number is -1 where the selector holds none. 200 in an unsigned byte stays 200
    // and does not turn into -56, and -4 passes through unchanged.
    Row rows[] = {{make(VT_EMPTY), S_OK, 1, -1}, {i2, S_OK, 0, -4},          {i4, S_OK, 0, 70000},
                  {ui1, S_OK, 0, 200},           {yes, S_OK, 2, -1},         {make(VT_BOOL), S_OK, 1, -1},
                  {make(VT_BSTR), E_FAIL, 9, 9}, {make(VT_R4), E_FAIL, 9, 9}};
    for (const Row& row : rows) {
        LONG kind = 9, n = 9;
        EXPECT_EQ(CTsFilterSupport::ParseNodeIndex(row.selector, &kind, &n), row.result);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(n, row.number);
    }
}

TEST(FilterSupport, NodeContainersAreMadeOnceAndReportLoaded)
{
    engine::CHostNode* contents = engine::NewHostNode(TS_CONTENTS, u"Contents", nullptr);
    BSTR name = SysAllocString(u"Default");
    VARIANT index = make(VT_BSTR);
    index.bstrVal = name;
    // Each flag starts as the opposite of what the first call must report.
    bool created = false, loaded = true;
    IDispatch* node = nullptr;
    ASSERT_EQ(CTsFilterSupport::CreateNodeContainer(static_cast<ITsContents*>(contents), index, TS_CONTAINER,
                                                    &created, &loaded, &node),
              S_OK);
    EXPECT_TRUE(created);
    EXPECT_FALSE(loaded);
    ITsContainer* container = nullptr;
    ASSERT_EQ(node->QueryInterface(IID_ITsContainer, reinterpret_cast<void**>(&container)), S_OK);
    // This attribute on the container is what makes the second call report loaded.
    BSTR loadedName = SysAllocString(u"Loaded");
    VARIANT value = make(VT_BOOL);
    value.boolVal = VARIANT_TRUE;
    container->PutAttribute(loadedName, value, 2);
    container->Release();
    node->Release();

    ASSERT_EQ(CTsFilterSupport::CreateNodeContainer(static_cast<ITsContents*>(contents), index, TS_CONTAINER,
                                                    &created, &loaded, &node),
              S_OK);
    EXPECT_FALSE(created);
    EXPECT_TRUE(loaded);
    node->Release();
    // One Default after two calls: the second found the first one's container by its name.
    EXPECT_EQ(engine::TreeOf(static_cast<ITsDocument*>(contents)),
              "1101 Contents\n  1102 Default protected\n    @Loaded = BOOL true (2)\n");

    // Contents without the children interface, or a failing CreateChild.
    engine::CHostNode* container2 = engine::NewHostNode(TS_CONTAINER, u"NoChildren", nullptr);
    // node is still non-null from the call before, so the null checked below must come from this
    // one.
    EXPECT_EQ(CTsFilterSupport::CreateNodeContainer(static_cast<ITsDocument*>(container2), index, TS_CONTAINER,
                                                    &created, &loaded, &node),
              E_FAIL);
    EXPECT_EQ(node, nullptr);
    container2->Release();
    engine::HostRules rules;
    rules.failingTypes.push_back(TS_CONTAINER);
    engine::CHostNode* failing = engine::NewHostNode(TS_CONTENTS, u"Contents", &rules);
    EXPECT_EQ(CTsFilterSupport::CreateNodeContainer(static_cast<ITsContents*>(failing), index, TS_CONTAINER,
                                                    &created, &loaded, &node),
              E_FAIL);
    EXPECT_FALSE(created);
    failing->Release();
    SysFreeString(loadedName);
    SysFreeString(name);
    contents->Release();
}

TEST(FilterSupport, PackSafeArrayCopiesTheElements)
{
    const double values[3] = {1.5, -2.0, 3.25};
    VARIANT out = make(VT_EMPTY);
    ASSERT_EQ(CTsFilterSupport::PackSafeArray(values, 3, VT_R8, &out), S_OK);
    EXPECT_EQ(out.vt, VT_ARRAY | VT_R8);
    LONG ub = 0;
    // The upper bound is inclusive and counting starts at 0, so 3 elements end at 2, the index
    // read next.
    SafeArrayGetUBound(out.parray, 1, &ub);
    EXPECT_EQ(ub, 2);
    LONG i = 2;
    double got = 0;
    SafeArrayGetElement(out.parray, &i, &got);
    EXPECT_EQ(got, 3.25);
    VARIANT copy = make(VT_EMPTY);
    // VariantCopy duplicates the array, so clearing copy leaves out intact for the next packing.
    ASSERT_EQ(VariantCopy(&copy, &out), S_OK);
    EXPECT_NE(copy.parray, out.parray);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    // Packing again clears what out held.
    const SHORT shorts[1] = {7};
    ASSERT_EQ(CTsFilterSupport::PackSafeArray(shorts, 1, VT_I2, &out), S_OK);
    EXPECT_EQ(out.vt, VT_ARRAY | VT_I2);
    EXPECT_EQ(VariantClear(&out), S_OK);

    // Three refusals: an element type that is not packed, a null source and a count of zero. out
    // was emptied just above and must still be empty after them.
    EXPECT_EQ(CTsFilterSupport::PackSafeArray(values, 3, VT_BSTR, &out), E_FAIL);
    EXPECT_EQ(CTsFilterSupport::PackSafeArray(nullptr, 3, VT_R8, &out), E_FAIL);
    EXPECT_EQ(CTsFilterSupport::PackSafeArray(values, 0, VT_R8, &out), E_FAIL);
    EXPECT_EQ(out.vt, VT_EMPTY);
}

} // namespace
