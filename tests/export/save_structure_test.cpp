// The save structure against a recording target: the page rule over a walk of containers, the
// page set-up from the node's attributes, the objects it makes, and what it does with values
// of the wrong kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/HostObjects.h"
#include "export/SaveStructure.h"
#include "filter/TsHostCalls.h"
#include "platform/com/ComRuntime.h"
#include "tests/export/recording_export.h"

namespace export_test {
namespace {

using Strings = std::vector<std::string>;

// A structure object made by the test, released when it goes.
struct Node {
    ITsSaveStructure* p = nullptr;
    Node() = default;
    explicit Node(ITsSaveStructure* s) : p(s) {}
    // Taking the pointer and nulling the source keeps one Release for each reference. Declaring
    // this move also removes the implicit copy, which would release the same object twice.
    Node(Node&& o) noexcept : p(o.p) { o.p = nullptr; }
    ~Node()
    {
        if (p)
            p->Release();
    }
    ITsSaveStructure* operator->() const { return p; }

    template <class I>
    I* Create(TS_OBJECT_TYPE type, REFIID iid, ITsDescriptorNative* descriptor = nullptr)
    {
        VARIANT index;
        VariantInit(&index);
        // Has to start as null: a refused CreateObject leaves the out pointer as it was, and the
        // test for null below depends on that.
        IUnknown* made = nullptr;
        EXPECT_EQ(p->CreateObject(type, index, descriptor, &made), S_OK);
        if (!made)
            return nullptr;
        I* out = nullptr;
        EXPECT_EQ(made->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
        // QueryInterface took its own reference for out, so the one from CreateObject is given
        // back here and the caller is left with exactly one.
        made->Release();
        return out;
    }
    Node Child(TS_OBJECT_TYPE type) { return Node(Create<ITsSaveStructure>(type, IID_ITsSaveStructure)); }
    // The name is allocated for the call and freed straight after it. The value is passed as it
    // stands and not cleared, so whoever built it still owns any string or object inside.
    void Put(const char16_t* name, VARIANT value)
    {
        BSTR n = SysAllocString(name);
        EXPECT_EQ(p->PutAttribute(n, value), S_OK);
        SysFreeString(n);
    }
    // A vector block that draws one line.
    void DrawLine(LONG x)
    {
        ITsSaveVectorData* v = Create<ITsSaveVectorData>(TS_VECTOR_BLOCK, IID_ITsSaveVectorData);
        ASSERT_NE(v, nullptr);
        // The line has no length and lies at y 0. Its x tells the tests which line was drawn, and
        // its y shows whether the page was flipped.
        v->AppendLine(x, 0, x, 0);
        v->Release();
    }
};

struct StructureFixture : ::testing::Test {
    RecordingExport target;
    // Builds a configured top node and passes its one reference to the Node. Target, page count
    // and resolution are set here before any child exists; the tests do not configure the
    // children, yet these still draw to the same target. The target is a fixture member, so it
    // outlives the nodes held as locals in a test body.
    Node Root(LONG pages, double userDpi = 0.0)
    {
        com::Object<CTsSaveStructure>* s = nullptr;
        EXPECT_EQ(com::Object<CTsSaveStructure>::Create(&s), S_OK);
        s->SetFirstPage(true);
        s->SetExport(&target);
        s->SetPages(pages);
        // Zero stands for a resolution that was not given, so the setter is skipped and the object
        // keeps its initial state.
        if (userDpi != 0.0)
            s->SetUserDPI(userDpi);
        return Node(s);
    }
    long Count(const std::string& prefix) const { return static_cast<long>(target.only(prefix).size()); }
};

// Document, contents and five containers, each with one block that draws a line.
struct PageCase {
    LONG pages;
    // The first of the five containers has no page before it, so four ends are expected. With a
    // page count of 1 the later containers continue the same page and none is ended.
    long endPages;
    // One for each container that starts a page: five, or just one when the page count is 1.
    long setUps;
    // Two blocks with one line each give 5 * 2 = 10. With a page count of 1 the four continuation
    // containers draw nothing, which leaves the 2 lines of the first.
    long lines;
};

class PageRule : public StructureFixture, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageRule, EndsPagesAtContainers)
{
    Node root = Root(GetParam().pages);
    Node document = root.Child(TS_DOCUMENT);
    Node contents = document.Child(TS_CONTENTS);
    for (LONG i = 0; i < 5; ++i) {
        // This node is released at the end of each pass, before the next container is made. The
        // page is ended by making the next container, not by releasing the old one; otherwise five
        // ends would be counted.
        Node container = contents.Child(TS_CONTAINER);
        container.DrawLine(i);
        container.DrawLine(i); // a second block of the node sets up nothing more
    }
    EXPECT_EQ(Count("EndPage"), GetParam().endPages);
    EXPECT_EQ(Count("SetPageExtents"), GetParam().setUps);
    EXPECT_EQ(Count("DrawLine"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Structure, PageRule,
                         ::testing::Values(PageCase{3, 4, 5, 10}, PageCase{2, 4, 5, 10}, PageCase{0, 4, 5, 10},
                                           PageCase{1, 0, 1, 2}),
                         [](const auto& info) { return "Pages" + std::to_string(info.param.pages); });

// A page that fails to end fails the container that ended it; the walk can go on.
TEST_F(StructureFixture, FailedPageEndFailsTheContainer)
{
    Node root = Root(3);
    Node contents = root.Child(TS_CONTENTS);
    Node first = contents.Child(TS_CONTAINER);
    target.endPageResult = E_FAIL;
    VARIANT index;
    VariantInit(&index);
    // A marker that is compared but not called through. It shows that a failed call leaves the
    // caller's pointer alone, which a null start value could not tell apart from a pointer set to
    // null.
    IUnknown* made = reinterpret_cast<IUnknown*>(&target);
    EXPECT_EQ(contents->CreateObject(TS_CONTAINER, index, nullptr, &made), E_FAIL);
    EXPECT_EQ(made, reinterpret_cast<IUnknown*>(&target)) << "no object is handed out";
    target.endPageResult = S_OK;
    Node third = contents.Child(TS_CONTAINER);
    // The failed attempt was recorded too: one call for the second container and one for the
    // third.
    EXPECT_EQ(Count("EndPage"), 2);
}

TEST_F(StructureFixture, SecondContentsStillBeginsWithoutEndingAPage)
{
    Node root = Root(3);
    Node document = root.Child(TS_DOCUMENT);
    {
        // The inner scope releases the first contents node and both its containers before the
        // second contents node is made. Container b accounts for the single page end.
        Node contents = document.Child(TS_CONTENTS);
        Node a = contents.Child(TS_CONTAINER);
        Node b = contents.Child(TS_CONTAINER);
    }
    EXPECT_EQ(Count("EndPage"), 1);
    Node contents = document.Child(TS_CONTENTS);
    // The first container under a new contents node ends no page, even though pages were already
    // drawn under the earlier one. Only d, the second here, raises the count to 2.
    Node c = contents.Child(TS_CONTAINER);
    EXPECT_EQ(Count("EndPage"), 1);
    Node d = contents.Child(TS_CONTAINER);
    EXPECT_EQ(Count("EndPage"), 2);
}

TEST_F(StructureFixture, ContinuationBlockDrawsAfterItsFirstLayer)
{
    Node root = Root(1);
    Node contents = root.Child(TS_CONTENTS);
    Node first = contents.Child(TS_CONTAINER);
    // With a page count of 1, the second container is a continuation of the first.
    Node second = contents.Child(TS_CONTAINER);
    ITsSaveVectorData* v = second.Create<ITsSaveVectorData>(TS_VECTOR_BLOCK, IID_ITsSaveVectorData);
    // Dropped, because no layer has been appended to this block yet. The line at x 2 follows
    // AppendLayer and is the one that gets drawn.
    v->AppendLine(1, 0, 1, 0);
    v->AppendLayer(0);
    v->AppendLine(2, 0, 2, 0);
    v->Release();
    EXPECT_EQ(target.only("DrawLine").size(), 1u);
    // The first container never received a block and a continuation sets up no page, so making
    // containers does not by itself set the extents.
    EXPECT_EQ(Count("SetPageExtents"), 0);
}

// Page set-up from the container's attributes: offsets, scale and extents.
struct SetUpCase {
    const char* name;
    std::vector<std::pair<const char16_t*, VARIANT>> attributes;
    double userDpi;
    double scale;
    LONG offsetX;
    LONG offsetY;
    // Left, top, right and bottom as the recording target prints them, rounded to six significant
    // digits.
    std::string extents;
};

class PageSetUp : public StructureFixture, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(PageSetUp, SetsScaleOffsetsAndExtents)
{
    const SetUpCase& c = GetParam();
    Node root = Root(3, c.userDpi);
    Node container = root.Child(TS_CONTAINER);
    // Attributes go in before the first block, since the page is set up once for a node and later
    // blocks do not repeat it.
    for (const auto& a : c.attributes)
        container.Put(a.first, a.second);
    container.DrawLine(0);
    EXPECT_DOUBLE_EQ(target.m_scale, c.scale);
    EXPECT_EQ(target.m_offsetX, c.offsetX);
    EXPECT_EQ(target.m_offsetY, c.offsetY);
    ASSERT_EQ(target.only("SetPageExtents").size(), 1u);
    EXPECT_EQ(target.only("SetPageExtents")[0], "SetPageExtents " + c.extents);
}

// The text looks like a number on purpose: it shows that a string is not converted but treated as
// a missing attribute.
VARIANT notANumber()
{
    // Every copy of the returned variant shares this one string, so none of them may be cleared.
    static BSTR kept = SysAllocString(u"999"); // lives as long as the test program
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = kept;
    return x;
}

// Scale is LpiX / 1000, or user resolution * OriginalScaling / 1000 when that product is not zero:
// 96 * 2 / 1000 = 0.192, with LpiX 50 ignored. A given maximum grows by one before the division,
// so 999 at 0.096 gives 1000 / 0.096 = 10416.7, while a missing one stays 0. CropMinX shifts the
// box by its negative whatever its sign; CropMinY does so only below zero, so -5 to 9 becomes 0 to
// 15. An offset too large for a LONG stops at 2147483647.
const SetUpCase kSetUpCases[] = {
    {"LpiScale", {{u"CropMaxX", TsVariantR8(999)}, {u"CropMaxY", TsVariantR8(499)}, {u"LpiX", TsVariantR8(96)}}, 0, 0.096, 0, 0,
     "0 0 10416.7 5208.33"},
    {"NoScaleGiven", {{u"CropMaxX", TsVariantR8(999)}}, 0, 1.0, 0, 0, "0 0 1000 0"},
    {"UserDpiTimesOriginalScaling", {{u"CropMaxX", TsVariantR8(191)}, {u"OriginalScaling", TsVariantR8(2)}, {u"LpiX", TsVariantR8(50)}}, 96,
     0.192, 0, 0, "0 0 1000 0"},
    {"ZeroScalingFallsBackToLpi", {{u"CropMaxX", TsVariantR8(95)}, {u"OriginalScaling", TsVariantR8(0)}, {u"LpiX", TsVariantR8(96)}}, 96, 0.096,
     0, 0, "0 0 1000 0"},
    {"PositiveMinYNoOffset", {{u"CropMinY", TsVariantR8(5)}, {u"CropMaxY", TsVariantR8(9)}}, 0, 1.0, 0, 0, "0 5 0 10"},
    {"NegativeMinYOffset", {{u"CropMinY", TsVariantR8(-5)}, {u"CropMaxY", TsVariantR8(9)}}, 0, 1.0, 0, 5, "0 0 0 15"},
    {"MinXMovesTheBox", {{u"CropMinX", TsVariantR8(5)}, {u"CropMaxX", TsVariantR8(999)}}, 0, 1.0, -5, 0, "0 0 995 0"},
    {"NamesMatchExactly", {{u"cropminx", TsVariantR8(5)}, {u"CROPMAXX", TsVariantR8(999)}}, 0, 1.0, 0, 0, "0 0 0 0"},
    {"IntegerValuesConverted", {{u"CropMaxX", TsVariantI4(999)}, {u"LpiX", TsVariantI4(96)}}, 0, 0.096, 0, 0, "0 0 10416.7 0"},
    {"TextValueIsAbsent", {{u"CropMaxX", notANumber()}}, 0, 1.0, 0, 0, "0 0 0 0"},
    {"HugeMinXSaturates", {{u"CropMinX", TsVariantR8(-1e300)}}, 0, 1.0, 2147483647, 0, "-1e+300 0 2.14748e+09 0"},
};

INSTANTIATE_TEST_SUITE_P(Structure, PageSetUp, ::testing::ValuesIn(kSetUpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// DirectionY: VARIANT_FALSE flips vector Y against the page height (as does no value at all),
// any other value leaves it.
TEST_F(StructureFixture, DirectionYDecidesTheFlip)
{
    Node root = Root(3);
    // All rows draw the point (1, 0) on a page with CropMaxY 100. Flipped, y becomes 100 - 0 =
    // 100; otherwise it stays 0. The last row shows that a value of another type counts as not
    // false.
    const std::pair<const char*, std::function<void(Node&)>> rows[] = {
        {"DrawLine 1,100 1,100", [](Node&) {}},
        {"DrawLine 1,100 1,100", [](Node& n) { n.Put(u"DirectionY", TsVariantBool(false)); }},
        {"DrawLine 1,0 1,0", [](Node& n) { n.Put(u"DirectionY", TsVariantBool(true)); }},
        {"DrawLine 1,0 1,0", [](Node& n) { n.Put(u"DirectionY", TsVariantI4(1)); }},
    };
    for (const auto& row : rows) {
        // The recorder is shared by all rows, so the lines of the row before must go first.
        target.calls.clear();
        Node container = root.Child(TS_CONTAINER);
        container.Put(u"CropMaxY", TsVariantR8(100));
        row.second(container);
        container.DrawLine(1);
        EXPECT_EQ(target.only("DrawLine"), Strings{row.first});
    }
}

TEST_F(StructureFixture, LayersMustBeAnObject)
{
    ASSERT_EQ(engine::RegisterHostClasses(), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(engine::kProgIdLayers, &clsid), S_OK);
    IDispatch* layers = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&layers)),
              S_OK);
    Node root = Root(3);
    Node container = root.Child(TS_CONTAINER);
    // A number where the table belongs counts as no table; it is never used as a pointer.
    container.Put(u"Layers", TsVariantI4(0x1234));
    VARIANT table;
    VariantInit(&table);
    table.vt = VT_DISPATCH;
    // The variant borrows the pointer without adding a reference. It is not cleared later, and the
    // test gives up its own reference once, at the end.
    table.punkVal = layers;
    container.Put(u"lAYERS", table); // matched in any case
    container.Put(u"Layers", table); // the same table again changes nothing
    ITsSaveVectorData* v = container.Create<ITsSaveVectorData>(TS_VECTOR_BLOCK, IID_ITsSaveVectorData);
    v->AppendLayer(3);
    v->Release();
    EXPECT_EQ(engine::CallsOf(layers), Strings{"GetLayer 3"});
    // Nested structures carry the table on.
    Node inner = container.Child(TS_CONTAINER);
    // The inner container was given no table itself, so the lookup of layer 4 can only come
    // through its parent.
    ITsSaveVectorDataD* d = inner.Create<ITsSaveVectorDataD>(TS_VECTOR_BLOCKD, IID_ITsSaveVectorDataD);
    d->AppendLayer(4);
    d->Release();
    EXPECT_EQ(engine::CallsOf(layers), (Strings{"GetLayer 3", "GetLayer 4"}));
    // Released after the last CallsOf, which still needs the object, and before the classes are
    // revoked.
    layers->Release();
    engine::RevokeHostClasses();
}

TEST_F(StructureFixture, MakesObjectsByType)
{
    Node root = Root(3);
    const std::pair<TS_OBJECT_TYPE, const IID*> made[] = {
        {TS_DOCUMENT, &IID_ITsSaveStructure},    {TS_CONTENTS, &IID_ITsSaveStructure},
        {TS_CONTAINER, &IID_ITsSaveStructure},   {TS_VECTOR_BLOCK, &IID_ITsSaveVectorData},
        {TS_VECTOR_BLOCKD, &IID_ITsSaveVectorDataD}, {TS_RASTER_BLOCK, &IID_ITsSaveRasterData},
    };
    for (const auto& m : made) {
        // The pointer has the type named by the IID and is merely viewed as IUnknown, which works
        // because every COM interface begins with those methods.
        IUnknown* object = root.Create<IUnknown>(m.first, *m.second);
        ASSERT_NE(object, nullptr) << m.first;
        object->Release();
    }
    VARIANT index;
    VariantInit(&index);
    for (TS_OBJECT_TYPE refused : {TS_TEXT_BLOCK, TS_TABLE_BLOCK, TS_META_BLOCK, TS_VECTOR_BLOCK_3D, TS_LAYERS}) {
        // Again a marker address, used for comparison alone: a refused type must not write to the
        // out pointer.
        IUnknown* untouched = reinterpret_cast<IUnknown*>(&index);
        EXPECT_EQ(root->CreateObject(refused, index, nullptr, &untouched), E_INVALIDARG);
        EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(&index));
    }
    // The type itself is one that can be made, so the error comes from the missing out pointer.
    EXPECT_EQ(root->CreateObject(TS_DOCUMENT, index, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(root->EndObject(), S_OK);
}

TEST(StructureUnconfigured, MakesObjectsThatDrawNothing)
{
    com::Object<CTsSaveStructure>* s = nullptr;
    ASSERT_EQ(com::Object<CTsSaveStructure>::Create(&s), S_OK);
    // The Node takes over the reference from Create, while s stays usable as a plain pointer for
    // the calls at the end.
    Node root(s);
    Node container = root.Child(TS_CONTAINER);
    // A second container is the case that would end a page, here with no target to end it on.
    Node next = root.Child(TS_CONTAINER);
    next.DrawLine(1);
    ITsSaveRasterData* r = next.Create<ITsSaveRasterData>(TS_RASTER_BLOCK, IID_ITsSaveRasterData);
    EXPECT_EQ(r->CreateRasterStorage(2, 2, 8, 0, 0, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(r->EndObject(), S_OK);
    r->Release();
    EXPECT_EQ(s->InterfaceSupportsErrorInfo(IID_ITsFilter), S_OK);
    EXPECT_EQ(s->SetExport(nullptr), 1);
    EXPECT_EQ(s->SetDescriptor(nullptr), 1);
    EXPECT_EQ(s->SetLayers(nullptr), 1);
}

} // namespace
} // namespace export_test
