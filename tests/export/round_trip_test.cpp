// A drawing imported into the stand-in host, saved back through the filter and imported once
// more gives the host the same calls for what the save objects carry; what they do not carry
// (ellipses, the vector-text calls) is gone, and text keeps its glyph outlines.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "engine/HostEngine.h"
#include "engine/HostSaveWalker.h"
#include "filter/TsFilterDWF6.h"
#include "filter/TsHostCalls.h"
#include "tests/export/export_support.h"
#include "tests/support/seeds.h"
#include "tests/w2d/support/stream_helpers.h"
#include "tools/sample_drawing.h"
#include "w2d/objects/color.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/image.h"
#include "w2d/objects/line_weight.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/text.h"

namespace export_test {
namespace {

using Strings = std::vector<std::string>;

// The drawing calls of every vector block below node, in order, without the block's own
// bookkeeping.
void drawingCalls(engine::CHostNode* node, Strings& out)
{
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        engine::CHostNode* child = node->Child(i);
        if (child->ObjectType() == TS_VECTOR_BLOCK)
            for (const std::string& call : engine::CallsOf(static_cast<ITsContainer*>(child)))
                if (call.rfind("PutAttribute", 0) != 0 && call.rfind("EndObject", 0) != 0)
                    out.push_back(call);
        if (child->ObjectType() == TS_RASTER_BLOCK) {
            for (const std::string& call : engine::CallsOf(static_cast<ITsContainer*>(child)))
                if (call.rfind("CreateRasterStorage", 0) == 0 || call.rfind("AddScanline1", 0) == 0)
                    out.push_back(call);
        }
        drawingCalls(child, out);
    }
}

// Where each image below node stands: the destination rectangle the import gave its
// descriptor, as min x, min y, max x, max y.
void imagePlaces(engine::CHostNode* node, std::vector<std::array<double, 4>>& out)
{
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        if (node->Child(i)->ObjectType() == TS_RASTER_BLOCK)
            for (const std::string& call : engine::CallsOf(node->ChildDescriptor(i))) {
                std::array<double, 4> r{};
                if (std::sscanf(call.c_str(), "SetClipRect 1 %lf,%lf %lf,%lf", &r[0], &r[1], &r[2], &r[3]) == 4)
                    out.push_back(r);
            }
        imagePlaces(node->Child(i), out);
    }
}

Strings only(const Strings& calls, const std::string& prefix)
{
    Strings out;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

class RoundTrip : public ::testing::Test {
protected:
    // Imports bytes into a new host document and keeps it in document_.
    Strings Import(const std::string& bytes)
    {
        if (document_)
            document_->Release();
        document_ = engine::CHostEngine::NewDocument();
        com::Object<CTsFilterDWF6>* filter = nullptr;
        EXPECT_EQ(com::Object<CTsFilterDWF6>::Create(&filter), S_OK);
        // The import works on the file the data object names.
        const std::string path = folder_.file("drawing.dwf");
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ITsDataObject* input = engine::NewDataObject(path);
        LONG pages = 0;
        EXPECT_EQ(engine::ImportEveryNode(filter, input, document_, &pages), S_OK);
        input->Release();
        filter->Release();
        std::remove(path.c_str());
        Strings calls;
        drawingCalls(document_, calls);
        return calls;
    }
    // Saves document_ through a filter object, pages pages at most: the package's bytes.
    std::string Export(LONG pages = 1)
    {
        com::Object<CTsFilterDWF6>* filter = nullptr;
        EXPECT_EQ(com::Object<CTsFilterDWF6>::Create(&filter), S_OK);
        ITsDataObject* output = engine::NewMemoryDataObject("", u"saved.dwf");
        IDispatch* d = engine::NewHostDescriptor();
        ITsDescriptorNative* descriptor = nullptr;
        d->QueryInterface(IID_ITsDescriptorNative, reinterpret_cast<void**>(&descriptor));
        d->Release();
        TsPutAttribute(descriptor, u"KeepDrawColors", TsVariantBool(true), 0);
        TsPutAttribute(descriptor, u"Pages", TsVariantI4(pages), 0);
        IUnknown* save = nullptr;
        EXPECT_EQ(filter->CreateDocument(output, descriptor, &save), S_OK);
        ITsSaveStructure* root = nullptr;
        save->QueryInterface(IID_ITsSaveStructure, reinterpret_cast<void**>(&root));
        save->Release();
        EXPECT_EQ(engine::SaveHostDocument(document_, root), S_OK);
        root->Release();
        EXPECT_EQ(filter->CloseDocument(), S_OK);
        const std::string bytes = engine::DataObjectBytes(output);
        output->Release();
        descriptor->Release();
        filter->Release();
        return bytes;
    }
    void TearDown() override
    {
        if (document_)
            document_->Release();
    }

    engine::CHostEngine host_;
    TempFolder folder_;
    engine::CHostNode* document_ = nullptr;
};

// The same drawing, two trips: the first makes the package road's calls out of a bare
// stream, the second must give them back unchanged.
struct TripCase {
    const char* name;
    std::function<void(WT_File&)> draw;
    Strings gone;       // kinds of call the save objects do not carry
    Strings survivors;  // kinds that must come back call for call (all of them when gone is empty)
};

class Trip : public RoundTrip, public ::testing::WithParamInterface<TripCase> {};

TEST_P(Trip, HostCallsSurvive)
{
    const TripCase& c = GetParam();
    const Strings read = Import(w2d_test::write_stream(c.draw));
    const std::string first = Export();
    const Strings before = Import(first);
    ASSERT_FALSE(before.empty());
    const std::string second = Export();
    tsf_test::write_fuzz_seed("package_reader", std::string("round_trip_") + c.name + ".dwf", second);
    const Strings after = Import(second);
    if (c.gone.empty()) {
        EXPECT_EQ(after, before);
        return;
    }
    for (const std::string& kind : c.gone) {
        EXPECT_FALSE(only(read, kind).empty()) << kind;
        EXPECT_TRUE(only(after, kind).empty()) << kind;
    }
    for (const std::string& kind : c.survivors) {
        EXPECT_EQ(only(before, kind), only(read, kind)) << kind;
        EXPECT_EQ(only(after, kind), only(read, kind)) << kind;
    }
}

void polyline(WT_File& f, std::initializer_list<WT_Logical_Point> points)
{
    std::vector<WT_Logical_Point> p(points);
    WT_Polyline(static_cast<WT_Integer32>(p.size()), p.data(), true).serialize(f);
}

void polygon(WT_File& f, std::initializer_list<WT_Logical_Point> points)
{
    std::vector<WT_Logical_Point> p(points);
    WT_Polygon(static_cast<WT_Integer32>(p.size()), p.data(), true).serialize(f);
}

const TripCase kTrips[] = {
    {"Polylines",
     [](WT_File& f) {
         polyline(f, {{100, 100}, {900, 100}, {900, 900}});
         polyline(f, {{0, 0}, {50, 75}});
     },
     {}, {}},
    {"ColoursAndWeights",
     [](WT_File& f) {
         f.desired_rendition().color() = WT_Color(200, 30, 30);
         f.desired_rendition().line_weight() = WT_Line_Weight(40);
         polyline(f, {{100, 100}, {900, 100}});
         f.desired_rendition().color() = WT_Color(10, 20, 250);
         f.desired_rendition().line_weight() = WT_Line_Weight(5);
         polyline(f, {{100, 300}, {900, 300}});
     },
     {}, {}},
    {"FilledPolygons",
     [](WT_File& f) {
         f.desired_rendition().color() = WT_Color(40, 160, 60);
         polygon(f, {{100, 100}, {900, 100}, {500, 800}});
     },
     {}, {}},
    {"Circles",
     [](WT_File& f) {
         WT_Outline_Ellipse(500, 500, 200, 200).serialize(f);
         WT_Filled_Ellipse(1500, 500, 300, 300).serialize(f);
     },
     {}, {}},
    {"ContourSets",
     [](WT_File& f) {
         const WT_Logical_Point p[] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000},
                                       {200, 200}, {800, 200}, {800, 800}, {200, 800}};
         const WT_Integer32 counts[] = {4, 4};
         WT_Contour_Set(f, 2, counts, 8, p, true).serialize(f);
     },
     {}, {}},
    {"Images",
     [](WT_File& f) {
         std::vector<WT_Byte> rgb(4 * 3 * 3);
         for (size_t i = 0; i < rgb.size(); ++i)
             rgb[i] = static_cast<WT_Byte>(i * 20);
         WT_Image(3, 4, WT_Image::RGB, 1, nullptr, static_cast<WT_Integer32>(rgb.size()), rgb.data(),
                  WT_Logical_Point(100, 100), WT_Logical_Point(499, 399), true)
             .serialize(f);
         std::vector<WT_Byte> indices(8 * 2);
         for (size_t i = 0; i < indices.size(); ++i)
             indices[i] = static_cast<WT_Byte>(i);
         WT_Color_Map map(38);
         WT_Image(2, 8, WT_Image::Mapped, 2, &map, static_cast<WT_Integer32>(indices.size()), indices.data(),
                  WT_Logical_Point(600, 100), WT_Logical_Point(1399, 299), true)
             .serialize(f);
     },
     {}, {}},
    {"EllipsesAreNotCarried",
     [](WT_File& f) {
         polyline(f, {{100, 100}, {900, 100}});
         WT_Outline_Ellipse(500, 500, 300, 100).serialize(f);
     },
     {"AppendEllipse"}, {"AppendPolygon"}},
    {"TextKeepsItsOutlines",
     [](WT_File& f) {
         polyline(f, {{100, 100}, {900, 100}});
         WT_Text(WT_Logical_Point(100, 500), WT_String("Ab")).serialize(f);
     },
     {"AppendVectorTextStart", "AppendVectorTextEnd"}, {"AppendPolygon", "AppendPolyPolygon"}},
};

INSTANTIATE_TEST_SUITE_P(Export, Trip, ::testing::ValuesIn(kTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// An image keeps its pixels (above) and its place, except that each trip may widen it by one
// unit to the right and downward: the import counts an image's maximum corner in, the save
// hands on the corner just past it.
TEST_F(RoundTrip, ImagesKeepTheirPlaceWithinAUnit)
{
    Import(w2d_test::write_stream([](WT_File& f) {
        const WT_Byte rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        WT_Image(2, 2, WT_Image::RGB, 1, nullptr, sizeof rgb, rgb, WT_Logical_Point(100, 100),
                 WT_Logical_Point(499, 399), true)
            .serialize(f);
    }));
    std::vector<std::array<double, 4>> places;
    imagePlaces(document_, places);
    for (int trip = 0; trip < 2; ++trip) {
        Import(Export());
        imagePlaces(document_, places);
    }
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0], (std::array<double, 4>{100, 100, 499, 399}));
    for (size_t i = 1; i < places.size(); ++i) {
        EXPECT_EQ(places[i][0], places[i - 1][0]);
        EXPECT_EQ(places[i][3], places[i - 1][3]);
        EXPECT_GE(places[i][1], places[i - 1][1] - 1);
        EXPECT_LE(places[i][2], places[i - 1][2] + 1);
    }
}

TEST_F(RoundTrip, OutlinePolyPolygonsAreNotCarried)
{
    // A host whose block holds a contour set it does not fill: the package has nothing of it.
    engine::CHostNode* document = engine::CHostEngine::NewDocument();
    document_ = document;
    VARIANT index, type;
    VariantInit(&index);
    VariantInit(&type);
    type.vt = VT_I4;
    index.vt = VT_BSTR;
    index.bstrVal = SysAllocString(u"Contents");
    type.lVal = TS_CONTENTS;
    IDispatch* contents = nullptr;
    document->CreateChild(index, type, VARIANT_TRUE, nullptr, &contents);
    VariantClear(&index);
    index.vt = VT_I4;
    index.lVal = 0;
    type.lVal = TS_CONTAINER;
    IDispatch* container = nullptr;
    static_cast<engine::CHostNode*>(static_cast<ITsDocument*>(contents))->CreateChild(index, type, VARIANT_TRUE, nullptr,
                                                                                      &container);
    type.lVal = TS_VECTOR_BLOCK;
    IDispatch* block = nullptr;
    auto* node = static_cast<engine::CHostNode*>(static_cast<ITsDocument*>(container));
    TsPutAttribute(static_cast<ITsContainer*>(node), u"DirectionY", TsVariantBool(true), 0);
    node->CreateChild(index, type, VARIANT_FALSE, nullptr, &block);
    auto* vector = static_cast<engine::CHostNode*>(static_cast<ITsDocument*>(block));
    const POINT p[] = {{0, 0}, {100, 0}, {100, 100}, {0, 0}, {1000, 1000}, {2000, 1000}};
    const LONG counts[] = {4, 2};
    vector->AppendPolyPolygon(2, counts, 6, p, 0);
    vector->AppendLine(0, 0, 3000, 3000);
    block->Release();
    container->Release();
    contents->Release();
    const Strings after = Import(Export());
    EXPECT_TRUE(only(after, "AppendPolyPolygon").empty());
    EXPECT_EQ(only(after, "AppendPolygon"), Strings{"AppendPolygon 2 [0,0 3000,3000] 0"});
}

// A page as the host has it: its paper in the units of its media box, which "OriginalScaling"
// counts to the millimetre, and how many calls of each kind its blocks got.
struct PageSummary {
    double width = 0, height = 0;
    std::map<std::string, int> kinds;
};

double numberAt(const engine::CHostNode& node, const char16_t* name)
{
    const VARIANT* v = node.Attribute(name);
    return v && v->vt == VT_R8 ? v->dblVal : 0.0;
}

std::vector<PageSummary> pagesOf(engine::CHostNode* document)
{
    std::vector<PageSummary> pages;
    engine::CHostNode* contents = document->FindChild(std::u16string(u"Contents"));
    for (size_t i = 0; contents && i < contents->ChildCount(); ++i) {
        engine::CHostNode* page = contents->Child(i);
        if (page->ObjectType() != TS_CONTAINER)
            continue;
        PageSummary summary;
        const double perMillimetre = numberAt(*page, u"OriginalScaling");
        summary.width = numberAt(*page, u"MediaMaxX") / perMillimetre;
        summary.height = numberAt(*page, u"MediaMaxY") / perMillimetre;
        Strings calls;
        drawingCalls(page, calls);
        for (const std::string& call : calls)
            ++summary.kinds[call.substr(0, call.find(' '))];
        pages.push_back(summary);
    }
    return pages;
}

// The driver's sample keeps 100 stream units to the millimetre; saved, its pages are in
// 1/1000 inch, on the same paper, with the same drawing. The save carries no layers.
TEST_F(RoundTrip, PagesKeepTheirPaperAndDrawingInOtherUnits)
{
    const std::string path = folder_.file("sample.dwf");
    ASSERT_TRUE(tsf_sample::WriteSamplePackage(path));
    std::string sample;
    {
        std::ifstream in(path, std::ios::binary);
        sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Import(sample);
    std::vector<PageSummary> before = pagesOf(document_);
    ASSERT_EQ(before.size(), 2u);
    for (PageSummary& page : before) {
        EXPECT_NEAR(page.width, 210.0, 1e-9);
        EXPECT_NEAR(page.height, 297.0, 1e-9);
        EXPECT_GT(page.kinds["AppendPolygon"], 0);
        EXPECT_GT(page.kinds.erase("AppendLayer"), 0u);
    }
    Import(Export(static_cast<LONG>(before.size())));
    const std::vector<PageSummary> after = pagesOf(document_);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].width, before[i].width, 0.01) << "page " << i + 1;
        EXPECT_NEAR(after[i].height, before[i].height, 0.01) << "page " << i + 1;
        EXPECT_EQ(after[i].kinds, before[i].kinds) << "page " << i + 1;
    }
}

} // namespace
} // namespace export_test
