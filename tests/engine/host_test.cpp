/*
 * Calls the host's COM-style objects as a client would and checks the result codes, the values
 * handed back and the calls they record. Document nodes are tested for attributes, children and
 * lookup, then objects created by ProgID, data objects over memory or a file, and vector blocks
 * that record or only count. Most checks read an object's state back through CallsOf, TreeOf,
 * CallCounts or a getter after a fixed series of calls. Interfaces obtained here are released by
 * the test, and strings it allocates or receives are freed by it, so a new early exit must keep
 * those pairs together.
 */
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "engine/HostEngine.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/WideText.h"
#include "platform/win32/temp_names.h"
#include "tests/support/ResidentMemory.h"

namespace {

// Sets only the type; the caller must fill the union member that belongs to it.
VARIANT ofType(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// The variant borrows the string and makes no copy. Do not pass the result to VariantClear, which
// would free a string that the tests free themselves with SysFreeString.
VARIANT text(BSTR b)
{
    VARIANT v = ofType(VT_BSTR);
    v.bstrVal = b;
    return v;
}

TEST(HostDocument, KeepsAttributesAndChildrenInOrderAndAnswersByKind)
{
    engine::CHostNode* doc = engine::CHostEngine::NewDocument();
    BSTR name = SysAllocString(u"Name");
    BSTR first = SysAllocString(u"first");
    BSTR second = SysAllocString(u"second");
    doc->PutAttribute(name, text(first), 2);
    doc->PutAttribute(name, text(second), 0); // replaces value and type
    VARIANT got, type;
    VariantInit(&got);
    VariantInit(&type);
    ASSERT_EQ(doc->GetAttribute(name, &type, &got), S_OK);
    EXPECT_EQ(engine::VariantText(got), "\"second\"");
    EXPECT_EQ(type.lVal, 0);
    // Frees the string GetAttribute handed out, before the same variant is offered to the next
    // call.
    VariantClear(&got);
    BSTR missing = SysAllocString(u"Missing");
    EXPECT_EQ(doc->GetAttribute(missing, nullptr, &got), E_FAIL);

    VARIANT kind;
    VariantInit(&kind);
    kind.vt = VT_I2;
    kind.iVal = TS_CONTAINER;
    VARIANT descriptor;
    IDispatch* child = nullptr;
    ASSERT_EQ(doc->CreateChild(text(first), kind, VARIANT_FALSE, &descriptor, &child), S_OK);
    EXPECT_EQ(descriptor.vt, VT_DISPATCH);
    ITsDescriptorNative* native = nullptr;
    // The variant is typed VT_DISPATCH but read through punkVal. Both are pointers in one union,
    // and IDispatch derives from IUnknown, so QueryInterface can be called through either.
    ASSERT_EQ(descriptor.punkVal->QueryInterface(IID_ITsDescriptorNative, reinterpret_cast<void**>(&native)), S_OK);
    // A post-multiplied transform applies before what is there, a pre-multiplied one after it.
    native->Scale(TS_PRE_MULTIPLY, 2.0, -1.0, 1.0);
    native->Translate(TS_POST_MULTIPLY, 10.0, 20.0, 0.0);
    native->Translate(TS_PRE_MULTIPLY, 0.5, 0.0, 0.0);
    // Traced for the point (1, 1): the post-multiplied move gives (11, 21), the scale by 2 and -1
    // gives (22, -21), and the pre-multiplied move by 0.5 comes last, giving (22.5, -21).
    double x = 1.0, y = 1.0;
    native->TransformPoint2D(&x, &y);
    EXPECT_DOUBLE_EQ(x, 22.5);
    EXPECT_DOUBLE_EQ(y, -21.0);
    // Starts as true, so a call that writes nothing would fail the check. The negative y scale
    // mirrors the drawing and does not count as a rotation.
    VARIANT_BOOL rotated = VARIANT_TRUE;
    native->IsRotated(&rotated);
    EXPECT_EQ(rotated, VARIANT_FALSE);
    native->Release();
    // Drops the variant's own reference to the descriptor; the one gained through QueryInterface
    // was released separately above.
    VariantClear(&descriptor);

    ITsContents* contents = nullptr;
    // The kind given to CreateChild decides which interfaces the node admits to: a container
    // refuses ITsContents and leaves nothing to release.
    EXPECT_EQ(child->QueryInterface(IID_ITsContents, reinterpret_cast<void**>(&contents)), E_NOINTERFACE);
    ITsContainer* container = nullptr;
    EXPECT_EQ(child->QueryInterface(IID_ITsContainer, reinterpret_cast<void**>(&container)), S_OK);
    container->Release();
    child->Release();
    IDispatch* again = nullptr;
    ASSERT_EQ(doc->GetChild(text(first), nullptr, nullptr, &again), S_OK);
    again->Release();
    // The text "second" exists in this document only as an attribute value, so it must not be
    // found as a child.
    EXPECT_EQ(doc->GetChild(text(second), nullptr, nullptr, &again), E_FAIL);
    // FindChild and Child return plain pointers that are not released here, unlike GetChild, which
    // hands out a reference.
    EXPECT_EQ(doc->FindChild(u"first"), doc->Child(0));
    EXPECT_EQ(doc->FindChild(u"second"), nullptr);
    EXPECT_EQ(engine::TreeOf(static_cast<ITsDocument*>(doc)), "1100 Document\n  @Name = \"second\" (0)\n  1102 first\n");
    for (BSTR b : {name, first, second, missing})
        SysFreeString(b);
    doc->Release();
}

// Stores n in the member that matches the width, since the reader will look only at the member
// named by vt.
VARIANT number(VARTYPE vt, LONG n)
{
    VARIANT v = ofType(vt);
    if (vt == VT_I2)
        v.iVal = static_cast<SHORT>(n);
    else if (vt == VT_UI1)
        v.bVal = static_cast<BYTE>(n);
    else
        v.lVal = n;
    return v;
}

// Children are found by the index they were added under, the first of a repeated one; a
// number matches in any of its widths and never the name of its digits; the children keep
// the order they came in.
TEST(HostDocument, FindsTheFirstChildUnderAnIndexAndKeepsTheirOrder)
{
    // The names include the digit 7 as text, to be told apart from the number 7, and plan in lower
    // case, which must not match Plan.
    BSTR names[] = {SysAllocString(u"Plan"), SysAllocString(u"7"), SysAllocString(u"plan")};
    BSTR plan = names[0];
    BSTR seven = names[1];
    engine::CHostNode* doc = engine::CHostEngine::NewDocument();
    const VARIANT kind = number(VT_I2, TS_CONTAINER);
    // Positions 0 to 4 in the document. The last two repeat the indexes of positions 0 and 1, so a
    // lookup by index does not reach them, but they still count as children and can be fetched by
    // position.
    const VARIANT added[] = {text(plan), number(VT_I4, 7), text(seven), text(plan), number(VT_I2, 7)};
    for (const VARIANT& index : added) {
        IDispatch* child = nullptr;
        ASSERT_EQ(doc->CreateChild(index, kind, VARIANT_FALSE, nullptr, &child), S_OK);
        // The document holds its own reference to the child, so this one can go at once and Child
        // still returns the node later.
        child->Release();
    }
    ASSERT_EQ(doc->ChildCount(), 5u);
    struct Row {
        VARIANT index;
        int child; // -1: none
    } rows[] = {
        {text(plan), 0},          {number(VT_I4, 7), 1}, {number(VT_I2, 7), 1}, {number(VT_UI1, 7), 1},
        {text(seven), 2},         {number(VT_I4, 8), -1}, {number(VT_R8, 7), -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(doc->FindChild(r.index), r.child < 0 ? nullptr : doc->Child(static_cast<size_t>(r.child)));
    EXPECT_EQ(doc->FindChild(text(names[2])), nullptr);
    EXPECT_EQ(doc->FindChild(u"Plan"), doc->Child(0));
    // A text lookup skips the child at position 1, whose index is the number 7, and finds the one
    // added under the string.
    EXPECT_EQ(doc->FindChild(u"7"), doc->Child(2));
    for (LONG i = 0; i < 5; ++i) {
        IDispatch* node = nullptr;
        ASSERT_EQ(doc->GetNode(number(VT_I4, i), VARIANT_FALSE, &node), S_OK);
        // The casts choose the IDispatch that lies under ITsDocument. An object with several
        // interfaces can hold more than one IDispatch base at different addresses, so the
        // comparison holds only along the path GetNode uses.
        EXPECT_EQ(node, static_cast<IDispatch*>(static_cast<ITsDocument*>(doc->Child(static_cast<size_t>(i)))));
        node->Release();
    }
    for (BSTR b : names)
        SysFreeString(b);
    doc->Release();
}

TEST(HostEngine, ProgIdObjectsExistWhileTheEngineDoes)
{
    const char16_t* progIds[] = {engine::kProgIdDocument, engine::kProgIdRasterBlock, engine::kProgIdLayers,
                                 engine::kProgIdPenTable, engine::kProgIdBlockRefs, engine::kProgIdNamedViews,
                                 engine::kProgIdHyperLink};
    {
        // The ProgIDs resolve only while this object lives; the inner scope ends it before the
        // final lookup.
        engine::CHostEngine host;
        ASSERT_EQ(host.Status(), S_OK);
        for (const char16_t* progId : progIds) {
            CLSID clsid{};
            ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
            IDispatch* object = nullptr;
            ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&object)),
                      S_OK);
            // A record exists only for objects the host knows, so this tells that the class was
            // created by the engine.
            EXPECT_NE(engine::RecordOf(object), nullptr);
            object->Release();
        }
        CLSID clsid{};
        CLSIDFromProgID(engine::kProgIdLayers, &clsid);
        ITsLayers* layers = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITsLayers, reinterpret_cast<void**>(&layers)), S_OK);
        BSTR name = SysAllocString(u"Walls");
        layers->AddLayer(1, name, 0, 1);
        BSTR back = nullptr;
        SHORT visible = 0;
        // The name is an out string that the test must free, and a null pointer is accepted for
        // the value it does not want.
        EXPECT_EQ(layers->GetLayer(1, &back, nullptr, &visible), S_OK);
        EXPECT_EQ(std::u16string(back), u"Walls");
        EXPECT_EQ(visible, 1);
        // Calls are logged in order with their input arguments. GetLayer shows just the index,
        // because its other parameters are outputs.
        EXPECT_EQ(engine::CallsOf(layers), (std::vector<std::string>{"AddLayer 1 \"Walls\" 0 1", "GetLayer 1"}));
        SysFreeString(back);
        SysFreeString(name);
        layers->Release();
    }
    CLSID clsid{};
    // The same ProgID resolved a moment ago; with the engine gone the lookup must report an
    // unknown class string.
    EXPECT_EQ(CLSIDFromProgID(engine::kProgIdLayers, &clsid), CO_E_CLASSSTRING);
}

// The pen table writes its lines when asked for them, as "SetPen %d %08X %.9g %06X" would.
TEST(HostEngine, PenTableLinesReadAsFormatted)
{
    struct Pen {
        LONG index;
        DWORD style;
        double width;
        LONG color;
        const char* line;
    };
    // The rows sit on the edges of the format. Six digits is a minimum for the colour, so
    // 0x12345678 and -1 print eight; negative zero keeps its sign; nine significant digits hold
    // 999999999, while 1e9 needs a tenth and turns to exponent form.
    const Pen pens[] = {
        {0, 0xFFFFFFFFu, -1.0, 0x0000FF, "SetPen 0 FFFFFFFF -1 0000FF"},
        {255, 0, 0.0, 0xFFFFFF, "SetPen 255 00000000 0 FFFFFF"},
        {-3, 0x1A, -0.0, 0, "SetPen -3 0000001A -0 000000"},
        {7, 2, 0.25, 0x12345678, "SetPen 7 00000002 0.25 12345678"},
        {8, 2, 999999999.0, -1, "SetPen 8 00000002 999999999 FFFFFFFF"},
        {9, 2, 1e9, 1, "SetPen 9 00000002 1e+09 000001"},
        {10, 2, -123456.0, 0xABC, "SetPen 10 00000002 -123456 000ABC"},
        {11, 2, 1.0 / 3, 0xABC, "SetPen 11 00000002 0.333333333 000ABC"},
    };
    engine::CHostEngine host;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(engine::kProgIdPenTable, &clsid), S_OK);
    ITsPenTable* table = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITsPenTable, reinterpret_cast<void**>(&table)), S_OK);
    std::vector<std::string> expected;
    for (const Pen& p : pens) {
        EXPECT_EQ(table->SetPen(p.index, p.style, p.width, p.color), S_OK);
        expected.push_back(p.line);
    }
    EXPECT_EQ(engine::CallsOf(table), expected);
    // Lines asked for twice, and pens set after the first ask, keep their order.
    EXPECT_EQ(table->SetPen(1, 3, 2.0, 4), S_OK);
    expected.push_back("SetPen 1 00000003 2 000004");
    EXPECT_EQ(engine::CallsOf(table), expected);
    // The tree text starts with the same first line, ended by a newline; comparing one character
    // more than the line checks that ending too.
    EXPECT_EQ(engine::TreeOf(table).substr(0, expected[0].size() + 1), expected[0] + "\n");
    table->Release();
}

TEST(HostDataObject, FileAndFailingKinds)
{
    // The bytes come from memory, and the path is only the name to report; no such file has to
    // exist.
    ITsDataObject* data = engine::NewMemoryDataObject("abc", u"/drawings/a.dwf");
    IUnknown* storage = nullptr;
    ASSERT_EQ(data->Storage(&storage), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(storage->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
    char buf[4] = {};
    // Four bytes are asked for and three exist, so the count n, not a terminator, sets the length
    // of the text.
    ULONG n = 0;
    stream->Read(buf, 4, &n);
    EXPECT_EQ(std::string(buf, n), "abc");
    stream->Release();
    storage->Release();
    BSTR name = nullptr;
    ASSERT_EQ(data->StorageName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), u"/drawings/a.dwf");
    SysFreeString(name);
    data->Release();

    struct Row {
        engine::DataObjectKind kind;
        HRESULT storage;
        HRESULT name;
    } rows[] = {{engine::DataObjectKind::NoStorage, E_FAIL, S_OK},
                {engine::DataObjectKind::NotAStream, S_OK, S_OK},
                {engine::DataObjectKind::NoName, E_FAIL, E_FAIL}}; // the missing file fails too
    for (const Row& row : rows) {
        data = engine::NewDataObject("/nonexistent/file.dwf", row.kind);
        EXPECT_EQ(data->Storage(&storage), row.storage);
        if (storage) {
            EXPECT_EQ(storage->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), E_NOINTERFACE);
            storage->Release();
            // Cleared so that a later row whose Storage call fails is not taken for having
            // returned the object just released.
            storage = nullptr;
        }
        EXPECT_EQ(data->StorageName(&name), row.name);
        // Freeing a null string is allowed, which covers the row where no name is returned.
        SysFreeString(name);
        name = nullptr;
        data->Release();
    }
}

// Over a file, the storage is a stream over the file itself, handed from its start on every
// call: a large input costs the host none of its size in memory.
TEST(HostDataObject, AFileIsHandedAsAStreamOverItNotAsACopy)
{
    const std::string path = win32::CreateTempFile("host-data-", ".w2d");
    ASSERT_FALSE(path.empty());
    const uint64_t size = 64u << 20;
    // The stream is a temporary, closed at the end of this statement, so the header is on file
    // before truncate extends it to 64 MiB of zeros.
    std::ofstream(path, std::ios::binary) << "(W2D V06.00)";
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0); // sparse: no disk, no time
    // Returns heap freed by earlier tests to the system first. Otherwise those pages would be
    // counted in the baseline, and new growth could hide inside them. The peak is reset only after
    // the baseline is read.
    malloc_trim(0);
    const uint64_t before = tsf_test::residentBytes();
    tsf_test::resetPeakResident();

    ITsDataObject* data = engine::NewDataObject(path);
    ASSERT_NE(data, nullptr);
    // The first pass leaves its stream 12 bytes in. The second must read the header again, which
    // fails if the two calls share a position.
    for (int call = 0; call < 2; ++call) {
        IUnknown* storage = nullptr;
        ASSERT_EQ(data->Storage(&storage), S_OK);
        IStream* stream = nullptr;
        ASSERT_EQ(storage->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
        // Exactly the 12 characters of the header with no room for a terminator, so the text is
        // built from the count n.
        char header[12] = {};
        ULONG n = 0;
        ASSERT_EQ(stream->Read(header, sizeof header, &n), S_OK);
        EXPECT_EQ(std::string(header, n), "(W2D V06.00)");
        STATSTG stat;
        // The default flag asks for the name as well, which Stat allocates and the caller must
        // free with CoTaskMemFree.
        ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
        EXPECT_EQ(stat.cbSize.QuadPart, size);
        EXPECT_EQ(com::Utf8FromWide(com::WideView(stat.pwcsName)), path);
        CoTaskMemFree(stat.pwcsName);
        stream->Release();
        storage->Release();
    }
    const uint64_t peak = tsf_test::peakResidentBytes();
    // Unsigned values would wrap if the peak fell below the baseline, so that case counts as no
    // growth. The 4 MiB allowance covers small allocations, while a copy of the 64 MiB input would
    // exceed it sixteen times.
    EXPECT_LT(peak > before ? peak - before : 0, uint64_t{4} << 20) << "the host holds a copy of the input";
    data->Release();
    std::remove(path.c_str());
}

} // namespace

namespace {

// The same calls on a block that records them and on one that only counts them: the counts
// agree, and the counting block keeps no text and no drawing.
TEST(HostVectorBlock, CountingKeepsTheCountsOfRecordingAndNothingElse)
{
    const POINT square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Two contours of two points each, which together use the four points passed with them.
    const LONG contours[] = {2, 2};
    BSTR text = SysAllocString(u"label");
    // One lambda drives both blocks, so any difference in their counts comes from the rules and
    // not from the calls.
    auto drive = [&](engine::CHostNode* block) {
        block->AppendDrawColor2(0x102030);
        for (int i = 0; i < 3; ++i)
            block->AppendPolygon(4, square, -1);
        block->AppendLayer(2);
        block->AppendPolygon(4, square, 1);
        block->AppendPolyPolygon(2, contours, 4, square, 1);
        block->AppendText(1, 2, text);
        block->AppendLine(0, 0, 5, 5);
        block->StartClipRegion(4, square);
        block->EndClipRegion();
        block->EndObject();
    };
    engine::HostRules counting;
    counting.countCallsOnly = true;
    // Without rules the block records its calls in full; the other gets the counting rules and is
    // otherwise created alike.
    engine::CHostNode* recorder = engine::NewHostNode(TS_VECTOR_BLOCK, u"Main", nullptr);
    engine::CHostNode* counter = engine::NewHostNode(TS_VECTOR_BLOCK, u"Main", &counting);
    drive(recorder);
    drive(counter);
    // Counts are listed by name in byte order, not in call order, which puts AppendPolyPolygon
    // before AppendPolygon. The four polygons are the three from the loop and the one after the
    // layer change.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"AppendDrawColor2", 1}, {"AppendLayer", 1}, {"AppendLine", 1},      {"AppendPolyPolygon", 1},
        {"AppendPolygon", 4},    {"AppendText", 1},  {"EndClipRegion", 1}, {"EndObject", 1},
        {"StartClipRegion", 1}};
    EXPECT_EQ(recorder->CallCounts(), expected);
    EXPECT_EQ(counter->CallCounts(), expected);
    // The counts above add up to 12 calls under nine names, and the recorder must keep a line for
    // each call.
    EXPECT_EQ(recorder->Calls().size(), 12u);
    EXPECT_TRUE(counter->Calls().empty());
    EXPECT_TRUE(counter->Drawing().empty());
    SysFreeString(text);
    recorder->Release();
    counter->Release();
}

} // namespace
