// The import's action callbacks: W2D pages written with the toolkit, read through the installed
// callbacks into the recording host, and single objects handed to a callback directly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filter/TsHostCalls.h"
#include "tests/filter/import_fixture.h"
#include "tests/support/seeds.h"
#include "w2d/objects/color.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/embed.h"
#include "w2d/objects/embedded_font.h"
#include "w2d/objects/fill.h"
#include "w2d/objects/gouraud_shapes.h"
#include "w2d/objects/image.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/line_weight.h"
#include "w2d/objects/merge_control.h"
#include "w2d/objects/named_view.h"
#include "w2d/objects/object_node.h"
#include "w2d/objects/origin.h"
#include "w2d/objects/page_attributes.h"
#include "w2d/objects/png_group4_image.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/polytriangle.h"
#include "w2d/objects/unknown.h"
#include "w2d/objects/url.h"
#include "w2d/objects/viewport.h"
#include "w2d/objects/visibility.h"

namespace {

using Calls = std::vector<std::string>;
using Writer = tsf_test::PageWriter;
using tsf_test::PageFile;

// The object kinds the page table names; others (colours, fill, visibility, the header) only
// shape what the named ones draw.
const char* kindName(WT_Object::WT_ID id)
{
    // A null result is an answer, not a failure: ReadPage takes it to mean that the object must
    // not have made the host do anything by itself.
    switch (id) {
    case WT_Object::Polyline_ID: return "Polyline";
    case WT_Object::Polygon_ID: return "Polygon";
    case WT_Object::Polytriangle_ID: return "Polytriangle";
    case WT_Object::Gouraud_Polyline_ID: return "GouraudPolyline";
    case WT_Object::Gouraud_Polytriangle_ID: return "GouraudPolytriangle";
    case WT_Object::Outline_Ellipse_ID: return "OutlineEllipse";
    case WT_Object::Filled_Ellipse_ID: return "FilledEllipse";
    case WT_Object::Contour_Set_ID: return "ContourSet";
    case WT_Object::Layer_ID: return "Layer";
    case WT_Object::Line_Weight_ID: return "LineWeight";
    case WT_Object::Merge_Control_ID: return "MergeControl";
    case WT_Object::Named_View_ID: return "NamedView";
    case WT_Object::Viewport_ID: return "Viewport";
    case WT_Object::URL_ID: return "URL";
    case WT_Object::Image_ID: return "Image";
    case WT_Object::PNG_Group4_Image_ID: return "PNGGroup4Image";
    case WT_Object::Embed_ID: return "Embed";
    case WT_Object::View_ID: return "View";
    case WT_Object::Embedded_Font_ID: return "EmbeddedFont";
    case WT_Object::Object_Node_ID: return "Node";
    case WT_Object::UserData_ID: return "UserData";
    case WT_Object::Group_Begin_ID: return "GroupBegin";
    default: return nullptr;
    }
}

// One row of a page table: the name of the object read, and the host calls recorded between the
// object before it and this one, in the order NewCalls lists them.
struct Drawn {
    std::string kind;
    Calls calls;
};

// The calls are compared as a sequence, so the same calls in another order do not match.
bool operator==(const Drawn& a, const Drawn& b) { return a.kind == b.kind && a.calls == b.calls; }

// GoogleTest finds this operator when an expectation on a Drawn fails, and prints one call to a
// line, so that two long lists can be compared by eye.
std::ostream& operator<<(std::ostream& out, const Drawn& d)
{
    out << d.kind << " {";
    for (const std::string& c : d.calls)
        out << "\n    \"" << c << "\"";
    return out << "}";
}

// Adds to the import context a recording container node and a named view collection, and remembers
// how much of each recorder has already been reported. Tests either read a whole page with
// ReadPage or hand one object to one callback with Call; both get their result from NewCalls.
class ImportCallbacks : public tsf_test::ImportFixture {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be asked for here before the context is used.
        ImportFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The rules are shared by the whole process, not held by the fixture. They are put back to
        // their defaults before and after each test, so a rule set by one test, such as openFails,
        // does not reach the next.
        engine::NestedImageRules() = {};
        node_ = engine::NewHostNode(TS_CONTAINER, u"Default", nullptr);
        ASSERT_NE(node_, nullptr);
        CTsImportContext& c = context();
        // The context gets a reference of its own through QueryInterface. The one NewHostNode
        // returned stays with node_ and is released in TearDown.
        node_->QueryInterface(IID_ITsContainer, reinterpret_cast<void**>(&c.m_node));
        ASSERT_EQ(TsCreateHostObject(engine::kProgIdNamedViews, IID_ITsNamedViews,
                                     reinterpret_cast<void**>(&c.m_namedViews)),
                  S_OK);
    }
    void TearDown() override
    {
        // The base goes first, so the node is still held by this fixture while the rest is taken
        // down. The null test below covers a SetUp that returned before the node was made.
        ImportFixture::TearDown();
        engine::NestedImageRules() = {};
        if (node_)
            node_->Release();
    }

    // Everything the host was asked to do since the last call, one sink after another: the
    // vector block, each raster added to the node with its descriptor, the hyperlinks, the
    // named views.
    Calls NewCalls()
    {
        // The list is ordered by sink, not by time. A nested image therefore shows its raster and
        // descriptor calls, then the node's AddChild, then the document calls, whatever order the
        // import made them in. Expected lists have to be written in this same order.
        Calls out;
        // The counter is taken by reference and moved to the end of the list, so a call is
        // reported once and the next NewCalls starts after it.
        auto take = [&out](const Calls& all, size_t& seen, const char* prefix) {
            for (; seen < all.size(); ++seen)
                out.push_back(prefix + all[seen]);
        };
        take(engine::CallsOf(static_cast<ITsDocument*>(block_)), blockSeen_, "");
        const Calls nodeCalls = engine::CallsOf(static_cast<ITsDocument*>(node_));
        // A child is read from its first call when it is first seen, which is why its two counters
        // are local and start at zero. Calls made on a child after that are not collected, as
        // childrenSeen_ has already passed it.
        for (; childrenSeen_ < node_->ChildCount(); ++childrenSeen_) {
            size_t none = 0, noDescriptor = 0;
            take(engine::CallsOf(static_cast<ITsDocument*>(node_->Child(childrenSeen_))), none, "raster ");
            take(engine::CallsOf(node_->ChildDescriptor(childrenSeen_)), noDescriptor, "descriptor ");
        }
        take(nodeCalls, nodeSeen_, "node ");
        take(engine::NestedImageRules().documentCalls, documentsSeen_, "document ");
        take(engine::CallsOf(context().m_hyperLink), linksSeen_, "link ");
        take(engine::CallsOf(context().m_namedViews), viewsSeen_, "views ");
        return out;
    }

    // Reads a page through the road's callbacks: what each named object gave the host.
    std::vector<Drawn> ReadPage(const PageFile& page, TS_IMPORT_ROAD road)
    {
        // The first lambda runs with the object just read as the file's current object; the second
        // throws away what has been recorded up to the moment it runs, so set-up calls are not
        // charged to an object of the page.
        std::vector<Drawn> out;
        ReadObjects(
            page, road,
            [&](WT_File& file) {
                // The calls are fetched for every object, also for kinds without a name. Otherwise
                // the calls of an unnamed kind would turn up under the next named one and the
                // expectation below could not catch them.
                Calls calls = NewCalls();
                const char* kind = kindName(file.current_object()->object_id());
                if (kind)
                    out.push_back({kind, calls});
                else
                    EXPECT_EQ(calls, Calls{}) << "object " << file.current_object()->object_id();
            },
            [this] { NewCalls(); });
        return out;
    }

    // Hands an object in memory to a callback, the colour and pen already sent: what the
    // host was asked to do.
    template <class Object>
    Calls Call(WT_Result (*action)(Object&, WT_File&), Object& object, WT_Result want = WT_Result::Ok)
    {
        // A new file has no connection to the import; the callback finds its context through the
        // stream handle, so the handle has to be set before anything is called.
        WT_File file;
        file.set_stream_handle(&context());
        // Sends the colour and pen now, and the NewCalls after it discards them. Without this step
        // the first drawable in each test would start with AppendDrawColor2, AppendFillColor2 and
        // AppendPen, and the expected lists would depend on which object came first.
        CTsImportContext::ImportLookupColor(context(), file);
        NewCalls();
        // Objects that are dropped or left out are expected to return Ok as well, as no test here
        // passes another result: an unusable object must not stop the reading of the page.
        EXPECT_EQ(action(object, file), want);
        return NewCalls();
    }
    // Turns the context into one for a markup graphic. A coordinate v is then sent as v * scale +
    // offset; the markup page test below traces the numbers.
    void Markup(double scale, int32_t offsetX, int32_t offsetY)
    {
        context().m_markupBlock = 1;
        context().m_markupScale = scale;
        context().m_markupOffsetX = offsetX;
        context().m_markupOffsetY = offsetY;
    }

    // Holds the fixture's own reference, separate from the one in the context.
    engine::CHostNode* node_ = nullptr;
    // How many entries of each recorder NewCalls has already given out. They only grow, as the
    // recorders are not emptied between calls.
    size_t blockSeen_ = 0, childrenSeen_ = 0, nodeSeen_ = 0, documentsSeen_ = 0, linksSeen_ = 0, viewsSeen_ = 0;
};

} // namespace

namespace {

WT_Logical_Point P(int x, int y) { return WT_Logical_Point(x, y); }

// The points are copied into the lambda because the writer runs after this function has returned,
// possibly after a local array of the caller is gone.
template <class Shape, size_t N>
Writer Points(const WT_Logical_Point (&points)[N])
{
    std::vector<WT_Logical_Point> copy(points, points + N);
    return [copy](WT_File& f) { EXPECT_EQ(Shape(static_cast<int>(copy.size()), copy.data(), true).serialize(f), WT_Result::Ok); };
}

// Only the number of points is passed to the shape, so colors has to hold as many entries as
// points.
template <class Shape>
Writer Gouraud(std::vector<WT_Logical_Point> points, std::vector<WT_RGBA32> colors)
{
    return [points, colors](WT_File& f) {
        EXPECT_EQ(Shape(static_cast<int>(points.size()), points.data(), colors.data(), true).serialize(f), WT_Result::Ok);
    };
}

// The object is captured by value and is const inside the lambda, so this serves kinds that can be
// copied and serialized as const. Kinds that need the file to be built, such as a layer or a
// contour set, get a writer of their own that builds them inside the lambda.
template <class Object>
Writer Write(Object object)
{
    return [object](WT_File& f) { EXPECT_EQ(object.serialize(f), WT_Result::Ok); };
}

// Only the pointer is kept, so the address must outlive the writer. String literals do.
Writer Url(const char16_t* address)
{
    return [address](WT_File& f) { EXPECT_EQ(WT_URL(0, address, u"").serialize(f), WT_Result::Ok); };
}

// As with Url, the name is kept as a pointer and has to stay valid until the page is written.
Writer Layer(int number, const char* name)
{
    return [number, name](WT_File& f) { EXPECT_EQ(WT_Layer(f, number, name).serialize(f), WT_Result::Ok); };
}

Writer Viewport(std::vector<WT_Logical_Point> contour)
{
    return [contour](WT_File& f) {
        EXPECT_EQ(WT_Viewport(f, "v", static_cast<int>(contour.size()), contour.data()).serialize(f), WT_Result::Ok);
    };
}

// Builds an uncompressed image with fixed corners 10,20 and 19,29, an area of 10 by 10 units. The
// scale a test expects therefore follows from rows and columns alone.
Writer Image(int format, int rows, int columns, std::vector<WT_Byte> data, std::vector<WT_RGBA32> map = {})
{
    return [=](WT_File& f) {
        // The map needs the file, so it is built here even when there are no colours. An empty one
        // is not passed on: the image then gets a null map.
        WT_Color_Map colors(static_cast<int>(map.size()), map.data(), f);
        // The corners are inclusive, which gives the scales in the expected calls. One row of two
        // columns covers 10 by 10 units, so a pixel is 10/2 = 5 wide and 10/1 = 10 high; two rows
        // of ten columns give 1 and 5. The picture is flipped by the scale 1 -1 and so is moved to
        // 10,29, the left edge and the largest y.
        WT_Image image(static_cast<WT_Unsigned_Integer16>(rows), static_cast<WT_Unsigned_Integer16>(columns),
                       static_cast<WT_Byte>(format), 1, map.empty() ? nullptr : &colors,
                       static_cast<int>(data.size()), data.data(), P(10, 20), P(19, 29), true);
        EXPECT_EQ(image.serialize(f), WT_Result::Ok);
    };
}

// Four rows of eight columns on the corners 0,0 and 7,3 make one unit per pixel, so the expected
// scale is 1 1. The bytes go through a std::string, which takes a literal up to its first zero
// byte.
Writer Compressed(int format, std::string bytes)
{
    return [=](WT_File& f) {
        WT_PNG_Group4_Image image(4, 8, static_cast<WT_Byte>(format), 2, nullptr, static_cast<int>(bytes.size()),
                                  reinterpret_cast<const WT_Byte*>(bytes.data()), P(0, 0), P(7, 3), true);
        EXPECT_EQ(image.serialize(f), WT_Result::Ok);
    };
}

// JPEG travels in a plain WT_Image and so reaches the image callback, not the PNG and Group 4 one.
// Two by two pixels on 0,0 to 1,1 again give a scale of 1.
Writer Jpeg(std::string bytes)
{
    return [=](WT_File& f) {
        WT_Image image(2, 2, WT_Image::JPEG, 3, nullptr, static_cast<int>(bytes.size()),
                       reinterpret_cast<const WT_Byte*>(bytes.data()), P(0, 0), P(1, 1), true);
        EXPECT_EQ(image.serialize(f), WT_Result::Ok);
    };
}

// A line of two points is the shortest list used on the page.
const WT_Logical_Point kTwo[] = {P(0, 0), P(10, 0)};
// Used as polyline, polygon and strip alike, so that the calls differ by kind and state and not by
// shape.
const WT_Logical_Point kThree[] = {P(0, 0), P(10, 0), P(10, 10)};
// As a strip, five points give three triangles: points 0 1 2, 1 2 3 and 2 3 4. Each is sent as
// four points, the first one repeated at the end.
const WT_Logical_Point kFive[] = {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 20)};
// Starts left of the 0 to 10 square and ends right of it, so clipping must shorten it on both
// sides, to 0,5 10,5.
const WT_Logical_Point kCrossing[] = {P(-5, 5), P(15, 5)};

// One object of each kind, in an order where each one's effect on the next shows.
std::vector<Writer> PageWriters()
{
    // The fifth point repeats the first. The callback clips polylines against a contour of five
    // points but not one of four, as a later test shows, so the closing point matters.
    const std::vector<WT_Logical_Point> square = {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)};
    // PackageRoadCalls has one row for each entry here, in the same order, except the two
    // WT_Visibility objects, which have no row. A new or moved entry needs the same change there.
    // The same three points come as polyline, polygon and polyline, so a fill left on after the
    // polygon would show as -1 instead of 0 in the third.
    return {
        Layer(3, "Walls"),
        Write(WT_Line_Weight(35)),
        Write(WT_Merge_Control(WT_Merge_Control::Merge)),
        Points<WT_Polyline>(kTwo),
        Points<WT_Polyline>(kThree),
        Points<WT_Polygon>(kThree),
        Points<WT_Polyline>(kThree),
        Points<WT_Polytriangle>(kFive),
        Gouraud<WT_Gouraud_Polyline>({P(0, 0), P(5, 5)}, {WT_RGBA32(255, 0, 0, 255), WT_RGBA32(0, 0, 255, 255)}),
        Gouraud<WT_Gouraud_Polytriangle>({P(0, 0), P(5, 0), P(5, 5)},
                                         {WT_RGBA32(255, 0, 0, 255), WT_RGBA32(0, 0, 255, 255), WT_RGBA32(0, 0, 255, 255)}),
        Write(WT_Outline_Ellipse(100, 200, 30, 30)),
        Write(WT_Filled_Ellipse(100, 200, 40, 20)),
        Write(WT_Outline_Ellipse(100, 200, 40, 20, 16384, 32768, 0)),
        [](WT_File& f) {
            // Seven points in one flat list: the first four are a square, the last three a
            // triangle inside it.
            const WT_Logical_Point p[] = {P(0, 0), P(9, 0), P(9, 9), P(0, 9), P(2, 2), P(4, 2), P(3, 4)};
            // The counts must add up to the seven points given below; they reach the host as (4
            // 3).
            const WT_Integer32 counts[] = {4, 3};
            EXPECT_EQ(WT_Contour_Set(f, 2, counts, 7, p, true).serialize(f), WT_Result::Ok);
        },
        Write(WT_Named_View(WT_Logical_Box(1, 2, 30, 40), "Plan")),
        Url(u"http://example.com/a"),
        Points<WT_Polytriangle>(kThree),
        Url(u"X?DocType=ePlot&Page=%7B12%7D"),
        Points<WT_Polygon>(kThree),
        Points<WT_Polytriangle>(kThree),
        Url(u""),
        Points<WT_Polytriangle>(kThree),
        Viewport(square),
        Points<WT_Polyline>(kCrossing),
        [](WT_File& f) { EXPECT_EQ(WT_Viewport().serialize(f), WT_Result::Ok); },
        Image(WT_Image::RGB, 1, 2, {1, 2, 3, 4, 5, 6}),
        Image(WT_Image::Mapped, 1, 2, {0, 1}, {WT_RGBA32(255, 0, 0, 255), WT_RGBA32(0, 0, 255, 255)}),
        Image(WT_Image::Bitonal_Mapped, 2, 10, {0xFF, 0xC0, 0x00, 0x00}, {WT_RGBA32(0, 0, 0, 255), WT_RGBA32(255, 255, 255, 255)}),
        Compressed(WT_PNG_Group4_Image::PNG, "\x89PNG\r\n\x1a\n"),
        Jpeg("\xFF\xD8\xFF\xE0"),
        [](WT_File& f) {
            // Built inside the lambda because setting the MIME type takes the file.
            WT_Embed embed;
            embed.set_whole_mime_type("image/png", f);
            EXPECT_EQ(embed.serialize(f), WT_Result::Ok);
        },
        Write(WT_View(WT_Logical_Box(0, 0, 100, 100))),
        [](WT_File& f) {
            const WT_Byte data[] = {1, 2, 3};
            const WT_Byte face[] = {'A'};
            EXPECT_EQ(WT_Embedded_Font(1, 2, 1, 3, data, 1, face, 1, face).serialize(f), WT_Result::Ok);
        },
        [](WT_File& f) { EXPECT_EQ(WT_Object_Node(f, 6, "Six").serialize(f), WT_Result::Ok); },
        [](WT_File& f) {
            // Two bytes of application data under the name "note". The import is expected to pass
            // over them without a call.
            WT_Byte data[] = {9, 8};
            EXPECT_EQ(WT_UserData(WT_String("note"), 2, data, true).serialize(f), WT_Result::Ok);
        },
        [](WT_File& f) {
            // Groups are written only for older targets; a reader takes them in any stream.
            EXPECT_EQ(f.prepare_object_write(), WT_Result::Ok);
            EXPECT_EQ(f.write("(GroupBegin g)"), WT_Result::Ok);
        },
        Write(WT_Visibility(false)),
        Points<WT_Polyline>(kThree),
        Write(WT_Merge_Control(WT_Merge_Control::Opaque)),
        Write(WT_Visibility(true)),
    };
}

// What each object of the page gives the host on the package road, in order.
std::vector<Drawn> PackageRoadCalls()
{
    // Colour and pen are sent just when they differ from the last ones sent, so the first polyline
    // has all three calls and the second none. The last number of a polygon, circle or ellipse is
    // -1 for filled and 0 for outlined. Gouraud shapes come in one flat colour: red and blue give
    // 255/2 = 127, so 7F007F. The three-point strip with one red and two blue corners also gives
    // 7F007F, not the mean of all three, which would be 5500AA. The polyline near the end follows
    // WT_Visibility(false) and so sends nothing.
    return {
        {"Layer", {"AppendLayer 0"}},
        {"LineWeight", {"AppendLineWidth 35"}},
        {"MergeControl", {"AppendDrawMode 9"}},
        {"Polyline", {"AppendDrawColor2 FFFFFF", "AppendFillColor2 FFFFFF", "AppendPen 7", "AppendPolygon 2 [0,0 10,0] 0"}},
        {"Polyline", {"AppendPolygon 3 [0,0 10,0 10,10] 0"}},
        {"Polygon", {"AppendPolygon 3 [0,0 10,0 10,10] -1"}},
        {"Polyline", {"AppendPolygon 3 [0,0 10,0 10,10] 0"}},
        {"Polytriangle", {"AppendPolygon 4 [0,0 10,0 10,10 0,0] -1", "AppendPolygon 4 [10,0 10,10 0,10 10,0] -1", "AppendPolygon 4 [10,10 0,10 0,20 10,10] -1"}},
        {"GouraudPolyline", {"AppendDrawColor2 7F007F", "AppendFillColor2 7F007F", "AppendPen 32", "AppendPolygon 2 [0,0 5,5] 0"}},
        {"GouraudPolytriangle", {"AppendDrawColor2 FFFFFF", "AppendFillColor2 FFFFFF", "AppendPen 7", "AppendDrawColor2 7F007F", "AppendFillColor2 7F007F", "AppendPolygon 4 [0,0 5,0 5,5 0,0] -1"}},
        {"OutlineEllipse", {"AppendDrawColor2 FFFFFF", "AppendFillColor2 FFFFFF", "AppendCircle 100,200 30 0"}},
        {"FilledEllipse", {"AppendEllipse 100,200 40 20 0 -1"}},
        {"OutlineEllipse", {"AppendArc3 100,200 40 20 90 90 0"}},
        {"ContourSet", {"AppendPolyPolygon 2 (4 3) 7 [0,0 9,0 9,9 0,9 2,2 4,2 3,4] 1"}},
        {"NamedView", {"views AddView \"Plan\" 1,2 30,40"}},
        {"URL", {}},
        {"Polytriangle", {"AppendPolygon 4 [0,0 10,0 10,10 0,0] -1", "link AddLinkArea \"http://example.com/a\" \"\" page 0 0,0 10,10"}},
        {"URL", {}},
        {"Polygon", {"AppendPolygon 3 [0,0 10,0 10,10] -1", "link AddPageLinkArea 2 0,0 0,0 page 0 0,0 10,10"}},
        {"Polytriangle", {"AppendPolygon 4 [0,0 10,0 10,10 0,0] -1", "link AddPageLinkArea 2 0,0 0,0 page 0 0,0 10,10"}},
        {"URL", {}},
        {"Polytriangle", {"AppendPolygon 4 [0,0 10,0 10,10 0,0] -1"}},
        {"Viewport", {"StartClipRegion 5 [0,0 10,0 10,10 0,10 0,0]"}},
        {"Polyline", {"AppendLine 0,5 10,5"}},
        {"Viewport", {"EndClipRegion"}},
        {"Image", {"raster CreateRasterStorage 2x1 24 bpp 0,0 \"None\" colours 0", "raster AddScanline1 1 row 0 1 6 030201060504", "raster PutAttribute LayerIndex = I4 0 (2)", "raster EndObject", "descriptor SetClipRect 0 0,0 1,0", "descriptor SetClipRect 1 10,20 19,29", "descriptor Scale 0 1 -1 1", "descriptor Scale 0 5 10 1", "descriptor Translate 0 10 29 0", "node AddChild I4 0"}},
        {"Image", {"raster CreateRasterStorage 2x1 8 bpp 0,0 \"None\" colours 2 FF0000 0000FF", "raster AddScanline1 5 row 0 1 2 0001", "raster PutAttribute LayerIndex = I4 0 (2)", "raster EndObject", "descriptor SetClipRect 0 0,0 1,0", "descriptor SetClipRect 1 10,20 19,29", "descriptor Scale 0 1 -1 1", "descriptor Scale 0 5 10 1", "descriptor Translate 0 10 29 0", "node AddChild I4 1"}},
        {"Image", {"raster CreateRasterStorage 10x2 1 bpp 0,0 \"Group 3\" colours 0", "raster AddScanline1 0 row 0 1 2 FFC0", "raster AddScanline1 0 row 1 1 2 0000", "raster PutAttribute LayerIndex = I4 0 (2)", "raster EndObject", "descriptor PutAttribute TransparentColor = I4 16777215 (2)", "descriptor SetClipRect 0 0,0 9,1", "descriptor SetClipRect 1 10,20 19,29", "descriptor Scale 0 1 -1 1", "descriptor Scale 0 1 5 1", "descriptor Translate 0 10 29 0", "node AddChild I4 2"}},
        {"PNGGroup4Image", {"raster GetDib", "raster PutAttribute LayerIndex = I4 0 (2)", "raster GetAttribute BitsPerPixel", "raster EndObject", "descriptor SetClipRect 0 0,0 7,3", "descriptor SetClipRect 1 0,0 7,3", "descriptor Scale 0 1 -1 1", "descriptor Scale 0 1 1 1", "descriptor Translate 0 0 3 0", "node AddChild I4 3", "document PutAttribute TestExtension = \"PNG\" (2)", "document Open stream 8 bytes 89504E470D0A1A0A", "document GetChild \"Contents\""}},
        {"Image", {"raster PutAttribute LayerIndex = I4 0 (2)", "raster GetAttribute BitsPerPixel", "raster EndObject", "descriptor SetClipRect 0 0,0 1,1", "descriptor SetClipRect 1 0,0 1,1", "descriptor Scale 0 1 -1 1", "descriptor Scale 0 1 1 1", "descriptor Translate 0 0 1 0", "node AddChild I4 4", "document PutAttribute TestExtension = \"JPEG\" (2)", "document Open stream 4 bytes FFD8FFE0", "document GetChild \"Contents\""}},
        {"Embed", {}},
        {"View", {}},
        {"EmbeddedFont", {}},
        {"Node", {}},
        {"UserData", {}},
        {"GroupBegin", {}},
        {"Polyline", {}},
        {"MergeControl", {}},
    };
}

TEST_F(ImportCallbacks, APageOfEveryKindReachesTheHost)
{
    // Building the page runs the writers, so a serialize that fails is reported here, before
    // anything is read.
    PageFile page(PageWriters());
    // The same bytes are also kept as a fuzz seed, so a change to PageWriters changes the seed
    // too.
    tsf_test::write_fuzz_seed("filter_callbacks", "every_kind", page.bytes());
    // The page address on the page asks for %7B12%7D, which decodes to {12}. That is the second
    // name, and links count pages from one, so the expected call is AddPageLinkArea 2.
    context().m_pageNames = {u"One", u"{12}"};
    EXPECT_EQ(ReadPage(page, TS_IMPORT_PACKAGE), PackageRoadCalls());
    EXPECT_EQ(context().m_rasterDrawn, 1);
    // Three raw images, one PNG and one JPEG. The counter also gives each child its key, so the
    // AddChild calls run from 0 to 4.
    EXPECT_EQ(context().m_imageCounter, 5);
}

// The bare road leaves Gouraud polytriangles, views, group beginnings and fills to the
// toolkit: the polytriangle draws nothing, so the circle after it finds the pen changed;
// polygons keep their own callback, which adds no link area.
TEST_F(ImportCallbacks, TheBareRoadLeavesFourKindsToTheToolkit)
{
    PageFile page(PageWriters());
    context().m_pageNames = {u"One", u"{12}"};
    // The expectation is the package road's table with the differences applied, so a change there
    // carries over to this test.
    std::vector<Drawn> expected = PackageRoadCalls();
    for (Drawn& d : expected) {
        if (d.kind == "GouraudPolytriangle")
            d.calls.clear();
        // back() needs a row with at least one call, which holds for every Polygon row of the
        // table. The comparison of the first five characters leaves polygons without a link area
        // as they are.
        if (d.kind == "Polygon" && d.calls.back().compare(0, 5, "link ") == 0)
            d.calls.pop_back();
        // The Gouraud polyline before it has left pen 32. On the package road the strip in between
        // puts back pen 7; here it sends nothing, so the circle has to do it. The colour calls are
        // in the row already, as the last colour sent is 7F007F on both roads. The pen goes in one
        // place before the end, between the colours and the circle.
        if (d.kind == "OutlineEllipse" && d.calls.back() == "AppendCircle 100,200 30 0")
            d.calls.insert(d.calls.end() - 1, "AppendPen 7");
    }
    EXPECT_EQ(ReadPage(page, TS_IMPORT_BARE_W2D), expected);
    // The toolkit handles the fill object itself on this road, so the context's own flag is
    // expected to stay off even though the page holds polygons.
    EXPECT_EQ(context().m_fill, 0);
}

// Point lists read as polygons while the stream's fill is on: the package road gives them the
// polyline's range test, link area and viewport clipping, filled; the bare road the polygon
// callback.
struct FilledCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    TS_IMPORT_ROAD road;
    // What the page is expected to give on this road, one row for each named object.
    std::vector<Drawn> drawn;
};

class FilledPointLists : public ImportCallbacks, public ::testing::WithParamInterface<FilledCase> {};

// Both roads read the same page, so a difference in the results comes from the callbacks installed
// and not from the stream.
TEST_P(FilledPointLists, TakeTheirRoadsCallbacks)
{
    // One x far below the limit that the polyline test finds at -128000. The package road drops
    // the whole polygon, yet the colour and pen have already been sent; the bare road has no such
    // test and draws it.
    const WT_Logical_Point far[] = {P(-200000, 0), P(10, 0), P(10, 10)};
    // The first segment is the one that shows: it is cut to 0,5 10,5, and the second lies to the
    // right of the square. The edge from the last point back to the first would pass through the
    // square's upper left corner, but no line is expected for it, so clipping follows the listed
    // points without closing them. The link area still takes the whole box, -5,5 to 15,20.
    const WT_Logical_Point crossing[] = {P(-5, 5), P(15, 5), P(15, 20)};
    PageFile page({Url(u"http://a/"), Points<WT_Polygon>(far), Points<WT_Polygon>(kThree),
                   Viewport({P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)}), Points<WT_Polygon>(crossing)});
    EXPECT_EQ(ReadPage(page, GetParam().road), GetParam().drawn);
}

// What the first drawable of a page sends before its own shape: white for drawing and filling,
// then the pen.
const char* const kColour[] = {"AppendDrawColor2 FFFFFF", "AppendFillColor2 FFFFFF", "AppendPen 7"};
const Drawn kLink = {"URL", {}};
const Drawn kSquare = {"Viewport", {"StartClipRegion 5 [0,0 10,0 10,10 0,10 0,0]"}};

// Makes one test for each road; the lambda at the end takes the test's name from the case instead
// of a number.
INSTANTIATE_TEST_SUITE_P(
    Roads, FilledPointLists,
    ::testing::Values(
        FilledCase{"Package",
                   TS_IMPORT_PACKAGE,
                   {kLink,
                    {"Polygon", {kColour[0], kColour[1], kColour[2]}},
                    {"Polygon", {"AppendPolygon 3 [0,0 10,0 10,10] -1", "link AddLinkArea \"http://a/\" \"\" page 0 0,0 10,10"}},
                    kSquare,
                    {"Polygon", {"AppendLine 0,5 10,5", "link AddLinkArea \"http://a/\" \"\" page 0 -5,5 15,20"}}}},
        FilledCase{"Bare",
                   TS_IMPORT_BARE_W2D,
                   {kLink,
                    {"Polygon", {kColour[0], kColour[1], kColour[2], "AppendPolygon 3 [-200000,0 10,0 10,10] -1"}},
                    {"Polygon", {"AppendPolygon 3 [0,0 10,0 10,10] -1"}},
                    kSquare,
                    {"Polygon", {"AppendPolygon 3 [-5,5 15,5 15,20] -1"}}}}),
    [](const ::testing::TestParamInfo<FilledCase>& info) { return info.param.name; });

} // namespace

namespace {

using PointList = std::vector<WT_Logical_Point>;

TEST_F(ImportCallbacks, PolylinesFarBelowTheOriginAreDroppedAndFillNeedsThreePoints)
{
    // Each row is one polyline with the fill flag to set before it and what it should send. One
    // point beyond the limit drops the whole line, whichever place it has. For x, -128001 is too
    // far; for y the limit is ten times as wide, so -1000000 passes and -1280001 does not.
    struct Row {
        const char* what;
        PointList points;
        int32_t fill;
        Calls calls;
    } rows[] = {
        {"x below the limit", {P(0, 0), P(-128001, 0)}, 0, {}},
        {"y within ten times the limit", {P(-50000, -1000000), P(0, 0)}, 0, {"AppendPolygon 2 [-50000,-1000000 0,0] 0"}},
        {"y below ten times the limit", {P(0, -1280001), P(0, 0)}, 0, {}},
        {"two points with fill", {P(0, 0), P(1, 1)}, 1, {"AppendPolygon 2 [0,0 1,1] 0"}},
        {"three points with fill", {P(0, 0), P(1, 1), P(2, 0)}, 1, {"AppendPolygon 3 [0,0 1,1 2,0] -1"}},
        {"three points without fill", {P(0, 0), P(1, 1), P(2, 0)}, 0, {"AppendPolygon 3 [0,0 1,1 2,0] 0"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Set straight on the context, as no fill object is read here. With two points the flag
        // has no effect and the polygon goes out with 0; from three points on it turns into -1.
        context().m_fill = r.fill;
        WT_Polyline line(static_cast<int>(r.points.size()), r.points.data(), true);
        EXPECT_EQ(Call(&CTsImportContext::ImportPolylineAction, line), r.calls);
    }
}

TEST_F(ImportCallbacks, LinkedDrawablesAddTheirBoxAsALinkArea)
{
    // Puts the context in the state a URL object would leave behind: link active, no page found,
    // address stored. With linkPage at -1 the area is added with the address.
    context().m_linkActive = 1;
    context().m_linkPage = -1;
    // Ten units are the nine characters of the address and its terminating zero.
    std::memcpy(context().m_linkAddress, u"http://a/", 10 * sizeof(WCHAR));
    context().m_currentPageIndex = 2;
    context().m_fill = 1;
    // No point holds both extremes, so the box has to be gathered over all of them: x from -3 to 5
    // and y from 1 to 9.
    const PointList tri = {P(5, 1), P(-3, 7), P(4, 9)};
    WT_Polyline line(3, tri.data(), true);
    EXPECT_EQ(Call(&CTsImportContext::ImportPolylineAction, line),
              (Calls{"AppendPolygon 3 [5,1 -3,7 4,9] -1", "link AddLinkArea \"http://a/\" \"\" page 2 -3,1 5,9"}));
    // Unfilled polylines are no link areas; invisible ones still are, drawing nothing.
    context().m_fill = 0;
    EXPECT_EQ(Call(&CTsImportContext::ImportPolylineAction, line), (Calls{"AppendPolygon 3 [5,1 -3,7 4,9] 0"}));
    // Visibility stays off from here to the end of the test, so the strip below also adds its link
    // area without sending a polygon.
    context().m_visible = 0;
    context().m_fill = 1;
    EXPECT_EQ(Call(&CTsImportContext::ImportPolylineAction, line), (Calls{"link AddLinkArea \"http://a/\" \"\" page 2 -3,1 5,9"}));
    // A page number above -1 takes precedence over the address, which is still stored: the call
    // changes from AddLinkArea to AddPageLinkArea 3.
    context().m_linkPage = 3;
    WT_Polytriangle strip(3, tri.data(), true);
    EXPECT_EQ(Call(&CTsImportContext::ImportPolytriangleAction, strip),
              (Calls{"link AddPageLinkArea 3 0,0 0,0 page 2 -3,1 5,9"}));
    // A strip of fewer than three points has no box to link.
    WT_Polytriangle two(2, tri.data(), true);
    EXPECT_EQ(Call(&CTsImportContext::ImportPolytriangleAction, two), Calls{});
}

// A closed square of five points as the viewport contour.
void clipToSquare(CTsImportContext& c, int points = 5)
{
    // Sets the contour directly, so no StartClipRegion is recorded. The point count is a separate
    // field and must agree with the size of the contour. With points at 4 the closing point is
    // dropped.
    c.m_clipContour = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    c.m_clipContour.resize(static_cast<size_t>(points));
    c.m_clipPointCount = points;
}

TEST_F(ImportCallbacks, PolylinesAreClippedSegmentBySegmentToTheViewportContour)
{
    // Each segment that touches the square gives one AppendLine of its own, in place of one
    // AppendPolygon for the whole list. In the last row 5,5 to 5,20 becomes 5,5 to 5,10, while the
    // segment before it is cut at x = 0.
    struct Row {
        const char* what;
        PointList points;
        Calls calls;
    } rows[] = {
        {"crossing", {P(-5, 5), P(15, 5)}, {"AppendLine 0,5 10,5"}},
        {"entering", {P(-5, 5), P(5, 5)}, {"AppendLine 0,5 5,5"}},
        {"inside", {P(2, 2), P(8, 3)}, {"AppendLine 2,2 8,3"}},
        {"outside", {P(20, 20), P(30, 25)}, {}},
        {"vertical, sorted by y", {P(5, 15), P(5, -5)}, {"AppendLine 5,0 5,10"}},
        {"two segments", {P(-5, 5), P(5, 5), P(5, 20)}, {"AppendLine 0,5 5,5", "AppendLine 5,5 5,10"}},
    };
    // Set once for all the rows, as drawing a polyline does not change the contour.
    clipToSquare(context());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        WT_Polyline line(static_cast<int>(r.points.size()), r.points.data(), true);
        EXPECT_EQ(Call(&CTsImportContext::ImportPolylineAction, line), r.calls);
    }
    // Four points do not clip: the polyline goes as it is.
    clipToSquare(context(), 4);
    const PointList crossing = {P(-5, 5), P(15, 5)};
    WT_Polyline line(2, crossing.data(), true);
    EXPECT_EQ(Call(&CTsImportContext::ImportPolylineAction, line), (Calls{"AppendPolygon 2 [-5,5 15,5] 0"}));
}

TEST_F(ImportCallbacks, AContourOfSixtyFiveThousandPointsClipsInPieces)
{
    // A comb whose teeth the segment y = 50 crosses twice each: 65,535 points.
    std::vector<POINT>& comb = context().m_clipContour;
    comb.clear();
    // Each turn adds one tooth of four points: up at x = 4i, across, and down at 4i + 2. The last
    // turn starts with 65,532 points and leaves 65,536.
    for (int i = 0; comb.size() + 2 <= 65534; ++i) {
        comb.push_back({i * 4, 0});
        comb.push_back({i * 4, 100});
        comb.push_back({i * 4 + 2, 100});
        comb.push_back({i * 4 + 2, 0});
    }
    // Cuts one point, so the last tooth has lost its way down. It is not counted below: the 16,383
    // whole teeth, 65,532 / 4, give one line each.
    comb.resize(65535, comb.back());
    context().m_clipPointCount = 65535;
    // Ends the segment to the right of the last tooth, as it starts to the left of the first, so
    // that it crosses every whole tooth from side to side.
    const LONG right = comb.back().x + 10;
    const PointList across = {P(-1, 50), P(right, 50)};
    WT_Polyline line(2, across.data(), true);
    const Calls calls = Call(&CTsImportContext::ImportPolylineAction, line);
    // Fatal, because front() and back() below need a list that is not empty.
    ASSERT_EQ(calls.size(), 65532u / 4);
    EXPECT_EQ(calls.front(), "AppendLine 0,50 2,50");
    // Point 65,531 is the last one of the last whole tooth, at x = 65530, so the final line runs
    // from 65528 to 65530.
    EXPECT_EQ(calls.back(), "AppendLine " + std::to_string(comb[65531].x - 2) + ",50 " + std::to_string(comb[65531].x) + ",50");
}

TEST_F(ImportCallbacks, EllipsesArcsAndCircles)
{
    // Angles and tilt are in parts of 65536 to the full turn, so 16384 is 90 degrees. AppendArc3
    // takes the start and the sweep, not the end: 16384 to 32768 becomes 90 90. From 49152 to
    // 16384 the end lies before the start, so a full turn is added: 90 - 270 + 360 = 180. Equal
    // radii with a full turn make a circle.
    struct Row {
        const char* what;
        int major, minor;
        WT_Unsigned_Integer16 start, end, tilt;
        bool filled;
        Calls calls;
    } rows[] = {
        {"outline circle", 7, 7, 0, 0, 0, false, {"AppendCircle 50,60 7 0"}},
        {"filled circle", 7, 7, 0, 0, 0, true, {"AppendCircle 50,60 7 -1"}},
        {"tilted ellipse", 9, 4, 0, 0, 16384, true, {"AppendEllipse 50,60 9 4 90 -1"}},
        {"quarter arc", 9, 4, 16384, 32768, 0, false, {"AppendArc3 50,60 9 4 90 90 0"}},
        // The angles come as single-precision radians.
        {"arc across zero", 9, 4, 49152, 16384, 0, false, {"AppendArc3 50,60 9 4 270 180.000015 0"}},
        {"filled partial ellipse arrives as its arc", 9, 4, 0, 32768, 0, true, {"AppendArc3 50,60 9 4 0 180 0"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Filled and outline ellipses are different classes with different callbacks, so the flag
        // chooses both the object and the action.
        if (r.filled) {
            WT_Filled_Ellipse e(50, 60, r.major, r.minor, r.start, r.end, r.tilt);
            EXPECT_EQ(Call(&CTsImportContext::ImportFilledEllipseAction, e), r.calls);
        } else {
            WT_Outline_Ellipse e(50, 60, r.major, r.minor, r.start, r.end, r.tilt);
            EXPECT_EQ(Call(&CTsImportContext::ImportOutlineEllipseAction, e), r.calls);
        }
    }
}

TEST_F(ImportCallbacks, ContourSetsWithAPointBelowZeroOrCountsBeyondThePointsSendNothing)
{
    // Needed just to construct the sets; Call hands the callback a file of its own.
    WT_File file;
    // A single coordinate below zero, the x of the third point, keeps the whole set from being
    // sent.
    const WT_Logical_Point p[] = {P(0, 0), P(9, 0), P(-1, 9)};
    const WT_Integer32 three[] = {3};
    WT_Contour_Set negative(file, 1, three, 3, p, true);
    EXPECT_EQ(Call(&CTsImportContext::ImportContourSetAction, negative), Calls{});
    // The same set with 1 in place of -1, which shows that this coordinate alone made the
    // difference.
    const WT_Logical_Point q[] = {P(0, 0), P(9, 0), P(1, 9)};
    WT_Contour_Set good(file, 1, three, 3, q, true);
    EXPECT_EQ(Call(&CTsImportContext::ImportContourSetAction, good), (Calls{"AppendPolyPolygon 1 (3) 3 [0,0 9,0 1,9] 1"}));
}

TEST_F(ImportCallbacks, LayersAreRecordedOnceByNameAndSelectedByNumberWhenUnnamed)
{
    WT_File file;
    // The rows build on one table, so their order matters. A usable name is looked up by name and
    // the number is ignored: 9 with "Walls" finds entry 0. An empty name is looked up by number: 2
    // finds "Doors". If nothing is found, the entry is named after its number, such as "Layer 7".
    // A name that starts with a space or holds non-ASCII bytes is expected to end the same way.
    struct Row {
        int number;
        std::string name;
        LONG selected;
        const char* recordedAs;
    } rows[] = {
        {1, "Walls", 0, "Walls"}, {2, "Doors", 1, "Doors"}, {9, "Walls", 0, "Walls"},  {2, "", 1, "Doors"},
        {7, "", 2, "Layer 7"},    {8, " x", 3, "Layer 8"},  {5, "\xC3\xA9t\xC3\xA9", 4, "Layer 5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WT_Layer layer(file, r.number, r.name.c_str());
        // The host is given the position in the table and not the layer's number from the stream.
        EXPECT_EQ(Call(&CTsImportContext::ImportLayerAction, layer), (Calls{"AppendLayer " + std::to_string(r.selected)}));
        EXPECT_EQ(context().m_currentLayerIndex, r.selected);
        EXPECT_STREQ(context().m_layers[static_cast<size_t>(r.selected)].name, r.recordedAs);
    }
    // Seven layers were read but two of them, 9 "Walls" and the unnamed 2, found an entry that was
    // there, which leaves five.
    EXPECT_EQ(context().m_layerCount, 5);
    EXPECT_EQ(context().m_layers[2].number, 7);
}

TEST_F(ImportCallbacks, LayerNamesAreCutToTheEntryAndTheTableStopsAtItsEnd)
{
    WT_File file;
    // The table keeps 255 of the 300 characters. The second call below passes the full name again,
    // so the lookup must cut the name in the same way before it compares, or the layer would be
    // added twice.
    WT_Layer long_name(file, 1, std::string(300, 'n').c_str());
    Call(&CTsImportContext::ImportLayerAction, long_name);
    EXPECT_EQ(std::string(context().m_layers[0].name), std::string(255, 'n'));
    // The same long name finds the entry again.
    EXPECT_EQ(Call(&CTsImportContext::ImportLayerAction, long_name), (Calls{"AppendLayer 0"}));

    // Starts at 1 because the long name already holds entry 0. Layer i thus gets entry i, the name
    // "L" and i, and the number 100 + i.
    for (int i = 1; i < TS_MAX_LAYERS; ++i) {
        WT_Layer layer(file, 100 + i, ("L" + std::to_string(i)).c_str());
        Call(&CTsImportContext::ImportLayerAction, layer);
    }
    ASSERT_EQ(context().m_layerCount, TS_MAX_LAYERS);
    // One layer for each way to meet a full table: a name it holds, a number it holds without a
    // name, and a layer it does not know. Number 102 is entry 2.
    WT_Layer known(file, 101, "L1"), unnamed(file, 102, ""), extra(file, 999, "More");
    EXPECT_EQ(Call(&CTsImportContext::ImportLayerAction, known), Calls{}); // a full table selects no name
    EXPECT_EQ(Call(&CTsImportContext::ImportLayerAction, unnamed), (Calls{"AppendLayer 2"}));
    EXPECT_EQ(Call(&CTsImportContext::ImportLayerAction, extra), Calls{});
    EXPECT_EQ(context().m_layerCount, TS_MAX_LAYERS);
    // Still the entry chosen by number: the unknown layer after it has not moved the selection.
    EXPECT_EQ(context().m_currentLayerIndex, 2);
}

TEST_F(ImportCallbacks, MergeModesLineWeightsAndTheMarkupScale)
{
    // The merge mode is translated into the host's draw mode, and nothing is sent while drawing is
    // invisible.
    struct Row {
        WT_Integer32 mode;
        int32_t visible;
        Calls calls;
    } rows[] = {{310, 1, {"AppendDrawMode 9"}}, {311, 1, {"AppendDrawMode 7"}}, {309, 1, {"AppendDrawMode 13"}},
                {310, 0, {}}};
    for (const Row& r : rows) {
        // Assigned for every row. The last row leaves it at 0, so the line weights below are sent
        // while nothing is visible: unlike the merge mode, they do not depend on it.
        context().m_visible = r.visible;
        WT_Merge_Control merge(r.mode);
        EXPECT_EQ(Call(&CTsImportContext::ImportMergeControlAction, merge), r.calls) << r.mode;
    }
    WT_Line_Weight weight(35);
    EXPECT_EQ(Call(&CTsImportContext::ImportLineWeightAction, weight), (Calls{"AppendLineWidth 35"}));
    // 35 * 0.5 is 17.5, and the fraction is dropped, not rounded up. The context keeps the scaled
    // weight of 17 as well, not the 35 of the stream.
    Markup(0.5, 0, 0);
    EXPECT_EQ(Call(&CTsImportContext::ImportLineWeightAction, weight), (Calls{"AppendLineWidth 17"}));
    EXPECT_EQ(context().m_lineWeight, 17);
}

TEST_F(ImportCallbacks, ViewportsClipWithTheirFirstContourAndKeepTheirUnits)
{
    WT_File file;
    // Two contours in one list, five points and then four. Just the first five reach the host and
    // the context, and the largest x and y, 8 and 6, are taken from them.
    const WT_Logical_Point p[] = {P(0, 0), P(8, 0), P(8, 6), P(0, 6), P(0, 0), P(1, 1), P(2, 1), P(2, 2), P(1, 1)};
    const WT_Integer32 counts[] = {5, 4};
    WT_Contour_Set two(file, 2, counts, 9, p, true);
    WT_Viewport viewport(file, WT_String("v"), two);
    EXPECT_EQ(Call(&CTsImportContext::ImportViewportAction, viewport), (Calls{"StartClipRegion 5 [0,0 8,0 8,6 0,6 0,0]"}));
    EXPECT_EQ(context().m_clipPointCount, 5);
    EXPECT_EQ(context().m_clipMaxX, 8);
    EXPECT_EQ(context().m_clipMaxY, 6);
    EXPECT_DOUBLE_EQ(context().m_viewportUnitsScale, 1.0);

    // The next viewport ends the region first; one with no contour leaves none.
    WT_Viewport empty;
    // The region opened above is still active, so it has to be closed even though nothing replaces
    // it. The second empty viewport finds none open and sends nothing; a second EndClipRegion
    // would have no start to match.
    EXPECT_EQ(Call(&CTsImportContext::ImportViewportAction, empty), (Calls{"EndClipRegion"}));
    EXPECT_TRUE(context().m_clipContour.empty());
    EXPECT_EQ(Call(&CTsImportContext::ImportViewportAction, empty), Calls{});

    // Ignored viewports only keep their units.
    context().m_ignoreViewports = 1;
    EXPECT_EQ(Call(&CTsImportContext::ImportViewportAction, viewport), Calls{});
    EXPECT_EQ(context().m_clipPointCount, 0);
}

TEST_F(ImportCallbacks, NamedViewsGoInDrawingUnits)
{
    WT_Named_View view(WT_Logical_Box(10, 20, 30, 40), "North");
    // Box coordinates are divided by the unit scale: 10,20 and 30,40 become 5,10 and 15,20.
    context().m_unitScale = 2.0;
    EXPECT_EQ(Call(&CTsImportContext::ImportNamedViewAction, view), (Calls{"views AddView \"North\" 5,10 15,20"}));
    // A unit scale of zero leaves the box in stream units.
    context().m_unitScale = 0.0;
    EXPECT_EQ(Call(&CTsImportContext::ImportNamedViewAction, view), (Calls{"views AddView \"North\" 10,20 30,40"}));
}

struct UrlRow {
    const char* what;
    std::u16string address;
    // The page counted from one, or -1 when the address does not lead to a page of the document.
    int32_t page;
    int32_t active;
};

TEST_F(ImportCallbacks, UrlsSetTheLinkStateAndFindPageLinks)
{
    context().m_pageNames = {u"One", u"{12}"};
    // All rows run on the same context, so each also checks that the state of the one before is
    // replaced: the plain address must bring the page back to -1. The page marker is matched
    // without regard to case, and braces may come percent-encoded. A marker with an unknown page
    // name is kept as an ordinary address, still active.
    const UrlRow rows[] = {
        {"page link in other case", u"x?DOCTYPE=EPLOT&PAGE=%7B12%7D", 2, 1},
        {"plain address after a page link", u"http://b/", -1, 1},
        {"marker after other text, unknown page", u"http://c/view?doctype=eplot&page=Three", -1, 1},
        {"first page by plain name", u"?doctype=eplot&page=One", 1, 1},
        {"empty address ends the link", u"", -1, 0},
    };
    for (const UrlRow& r : rows) {
        SCOPED_TRACE(r.what);
        WT_URL url(0, r.address.c_str(), u"");
        // A URL sends nothing to the host by itself; it only sets the state that later drawables
        // use for their link areas.
        EXPECT_EQ(Call(&CTsImportContext::ImportURLAction, url), Calls{});
        EXPECT_EQ(context().m_linkPage, r.page);
        EXPECT_EQ(context().m_linkActive, r.active);
        // The address is stored as it came, case and percent signs included, even when a page was
        // found for it.
        EXPECT_EQ(std::u16string(context().m_linkAddress), r.active ? r.address : u"");
    }
}

TEST_F(ImportCallbacks, LongUrlsAreCutAndNoHyperlinkObjectKeepsTheLinkState)
{
    const std::u16string longAddress(3000, u'a');
    WT_URL url(0, longAddress.c_str(), u"");
    Call(&CTsImportContext::ImportURLAction, url);
    // One unit of the buffer is kept for the terminating zero, without which reading the address
    // back as a string would run past the end.
    EXPECT_EQ(std::u16string(context().m_linkAddress), longAddress.substr(0, TS_LINK_ADDRESS_UNITS - 1));
    EXPECT_EQ(context().m_linkActive, 1);

    // The pointer is cleared along with the release, so nothing can release or use the object a
    // second time.
    context().m_hyperLink->Release();
    context().m_hyperLink = nullptr;
    WT_URL other(0, u"http://other/", u"");
    Call(&CTsImportContext::ImportURLAction, other);
    // The address still begins with the a of the long one and not the h of the new: without a
    // hyperlink object the callback leaves the link state alone.
    EXPECT_EQ(context().m_linkAddress[0], u'a');
}

} // namespace

namespace {

// One raw image with its corners as the stream gives them, in either vertical order, and the calls
// expected when it is placed.
struct RawImageRow {
    const char* what;
    int format, rows, columns;
    std::vector<WT_Byte> data;
    WT_Logical_Point min, max;
    Calls calls; // empty: the image is left out
};

TEST_F(ImportCallbacks, RawImagesArePlacedRowByRowOrLeftOut)
{
    // Two rows of fifty columns at one byte for each pixel.
    const std::vector<WT_Byte> fifty(50 * 2, 7);
    // In the third row the corners come with the larger y first and are put in order: the
    // inclusive size is 100 by 101 units, so the scale is 100/50 = 2 and 101/2 = 50.5. That image
    // has no map of its own and gets the 256 colours in effect. The short image needs 2 * 2 * 3 =
    // 12 bytes and has 11, so it is left out whole instead of being drawn in part.
    const RawImageRow rows[] = {
        {"rgb turned to bgr", WT_Image::RGB, 1, 2, {1, 2, 3, 4, 5, 6}, P(0, 0), P(1, 0),
         {"raster CreateRasterStorage 2x1 24 bpp 0,0 \"None\" colours 0", "raster AddScanline1 1 row 0 1 6 030201060504",
          "raster PutAttribute LayerIndex = I4 3 (2)", "raster EndObject", "descriptor SetClipRect 0 0,0 1,0",
          "descriptor SetClipRect 1 0,0 1,0", "descriptor Scale 0 1 -1 1", "descriptor Scale 0 1 1 1",
          "descriptor Translate 0 0 0 0", "node AddChild I4 0"}},
        {"bitonal rows of two bytes", WT_Image::Bitonal_Mapped, 1, 10, {0xAA, 0x80}, P(0, 0), P(9, 0),
         {"raster CreateRasterStorage 10x1 1 bpp 0,0 \"None\" colours 0", "raster AddScanline1 0 row 0 1 2 AA80",
          "raster PutAttribute LayerIndex = I4 3 (2)", "raster EndObject",
          "descriptor PutAttribute TransparentColor = I4 16777215 (2)", "descriptor SetClipRect 0 0,0 9,0",
          "descriptor SetClipRect 1 0,0 9,0", "descriptor Scale 0 1 -1 1", "descriptor Scale 0 1 1 1",
          "descriptor Translate 0 0 0 0", "node AddChild I4 1"}},
        {"corners upside down, the map in effect", WT_Image::Indexed, 2, 50, fifty, P(0, 100), P(99, 0),
         {"raster CreateRasterStorage 50x2 8 bpp 0,0 \"None\" colours 256 000000 800000 008000 808000 ...",
          "raster AddScanline1 5 row 0 1 50 07070707070707070707070707070707...",
          "raster AddScanline1 5 row 1 1 50 07070707070707070707070707070707...", "raster PutAttribute LayerIndex = I4 3 (2)",
          "raster EndObject", "descriptor SetClipRect 0 0,0 49,1", "descriptor SetClipRect 1 0,0 99,100",
          "descriptor Scale 0 1 -1 1", "descriptor Scale 0 2 50.5 1", "descriptor Translate 0 0 100 0", "node AddChild I4 2"}},
        {"rgba", WT_Image::RGBA, 1, 1, {1, 2, 3, 4}, P(0, 0), P(1, 1), {}},
        {"format 10", 10, 1, 1, {1, 2, 3, 4}, P(0, 0), P(1, 1), {}},
        {"fewer bytes than the rows need", WT_Image::RGB, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, P(0, 0), P(1, 1), {}},
        {"no rows", WT_Image::Mapped, 0, 2, {1, 2}, P(0, 0), P(1, 1), {}},
        {"no columns", WT_Image::Bitonal_Mapped, 2, 0, {1, 2}, P(0, 0), P(1, 1), {}},
    };
    // Appears in the calls as LayerIndex = I4 3, which shows that a raster takes the current
    // layer's index.
    context().m_currentLayerIndex = 3;
    for (const RawImageRow& r : rows) {
        SCOPED_TRACE(r.what);
        const int counter = context().m_imageCounter;
        WT_Image image(static_cast<WT_Unsigned_Integer16>(r.rows), static_cast<WT_Unsigned_Integer16>(r.columns),
                       static_cast<WT_Byte>(r.format), 1, nullptr, static_cast<int>(r.data.size()), r.data.data(), r.min,
                       r.max, true);
        // The raster block is the first of the calls when the image is placed.
        Calls calls = Call(&CTsImportContext::ImportImageAction, image);
        EXPECT_EQ(calls, r.calls);
        // An image that is left out must not use up a number, as the counter is the key of the
        // next child: the placed images get 0, 1 and 2.
        EXPECT_EQ(context().m_imageCounter, counter + (r.calls.empty() ? 0 : 1));
    }
    EXPECT_EQ(context().m_rasterDrawn, 1);
    context().m_visible = 0;
    // The same picture as the first row, which was placed, so only the visibility can be the
    // reason for its absence.
    WT_Image hidden(1, 2, WT_Image::RGB, 1, nullptr, 6, rows[0].data.data(), P(0, 0), P(1, 0), true);
    EXPECT_EQ(Call(&CTsImportContext::ImportImageAction, hidden), Calls{});
}

struct NestedRow {
    const char* what;
    // Changes the host's behaviour for this row; left empty, the defaults set in the loop apply.
    std::function<void(engine::HostImageRules&)> host;
    int format;
    std::vector<WT_RGBA32> map;
    Calls calls;
};

// The two differ in alpha as well as in colour: the white one is given 0.
const WT_RGBA32 kBlack(0, 0, 0, 255), kWhite(255, 255, 255, 0);

TEST_F(ImportCallbacks, CompressedImagesOpenInANestedDocument)
{
    // The calls for a raster of 8 by 4 pixels on an area of 8 by 4 units, one unit per pixel. Rows
    // that need extra descriptor calls in the middle spell out the whole list instead.
    const Calls placed = {"raster PutAttribute LayerIndex = I4 0 (2)", "raster GetAttribute BitsPerPixel", "raster EndObject",
                          "descriptor SetClipRect 0 0,0 7,3", "descriptor SetClipRect 1 0,0 7,3", "descriptor Scale 0 1 -1 1",
                          "descriptor Scale 0 1 1 1", "descriptor Translate 0 0 3 0"};
    // Takes the first list by value, so the shared lists are left unchanged and can be joined
    // again in other rows.
    auto with = [](Calls a, const Calls& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Calls opened = {"document Open stream 3 bytes 010203", "document GetChild \"Contents\""};
    // Three outcomes are covered. A document that opens leaves a raster child on the node and
    // stays open. A picture that supplies a DIB is drawn into the vector block, and the document
    // is closed with no child left. A failure to open or a missing raster block also ends in
    // Close, with nothing drawn. For Group 4X the order of the two map colours decides whether
    // InvertImage is set.
    const NestedRow rows[] = {
        {"group 4X, white then black", nullptr, WT_PNG_Group4_Image::Group4X_Mapped, {kWhite, kBlack},
         with(with({"raster GetDib"}, placed), with({"node AddChild I4 0", "document PutAttribute TestExtension = \"TIF\" (2)"}, opened))},
        {"group 4X, black then white, a 1-bit picture", [](engine::HostImageRules& h) { h.bitsPerPixel = 1; },
         WT_PNG_Group4_Image::Group4X_Mapped, {kBlack, kWhite},
         {"raster GetDib", "raster PutAttribute LayerIndex = I4 0 (2)", "raster GetAttribute BitsPerPixel", "raster EndObject",
          "descriptor PutAttribute TransparentColor = I4 16777215 (2)", "descriptor PutAttribute RasterScaling = I4 1 (2)",
          "descriptor SetClipRect 0 0,0 7,3", "descriptor SetClipRect 1 0,0 7,3", "descriptor Scale 0 1 -1 1",
          "descriptor Scale 0 1 1 1", "descriptor Translate 0 0 3 0", "node AddChild I4 1",
          "document PutAttribute TestExtension = \"TIF\" (2)", "document PutAttribute InvertImage = BOOL true (2)",
          "document Open stream 3 bytes 010203", "document GetChild \"Contents\""}},
        {"png drawn from the picture's DIB", [](engine::HostImageRules& h) { h.supplyDib = true; },
         WT_PNG_Group4_Image::PNG, {},
         with({"AppendDib 0,0 7,3 44 bytes CC0020", "document PutAttribute TestExtension = \"PNG\" (2)"},
              with(opened, {"document Close"}))},
        {"a document that does not open", [](engine::HostImageRules& h) { h.openFails = true; },
         WT_PNG_Group4_Image::Group4, {},
         {"document PutAttribute TestExtension = \"TIF\" (2)", "document Open stream 3 bytes 010203", "document Close"}},
        {"no raster block", [](engine::HostImageRules& h) { h.noRasterBlock = true; }, WT_PNG_Group4_Image::PNG, {},
         with({"document PutAttribute TestExtension = \"PNG\" (2)"}, with(opened, {"document Close"}))},
        {"format 10", nullptr, 10, {}, {}},
    };
    WT_File file;
    const WT_Byte bytes[] = {1, 2, 3};
    for (const NestedRow& r : rows) {
        SCOPED_TRACE(r.what);
        // SetUp resets the rules once for each test, not for each row, so they are put back here
        // before the row changes them.
        engine::NestedImageRules().openFails = false;
        engine::NestedImageRules().noRasterBlock = false;
        engine::NestedImageRules().supplyDib = false;
        engine::NestedImageRules().bitsPerPixel = 24;
        if (r.host)
            r.host(engine::NestedImageRules());
        WT_Color_Map map(static_cast<int>(r.map.size()), r.map.data(), file);
        context().m_rasterDrawn = 0;
        // The corners are given with the larger y first, yet the clip rectangle is expected as 0,0
        // 7,3.
        WT_PNG_Group4_Image image(4, 8, static_cast<WT_Byte>(r.format), 2, r.map.empty() ? nullptr : &map, 3, bytes,
                                  P(0, 3), P(7, 0), true);
        EXPECT_EQ(Call(&CTsImportContext::ImportPNGGroup4ImageAction, image), r.calls);
        // The flag is set when the picture reached the host as a raster or a DIB. The call count
        // tells the cases apart: the shortest list with a picture has five calls, the longest
        // without one has four.
        EXPECT_EQ(context().m_rasterDrawn, r.calls.size() > 4 ? 1 : 0);
    }
    // The two Group 4X rows. The others added no child, so the DIB and failure cases have left
    // nothing behind on the node.
    EXPECT_EQ(node_->ChildCount(), 2u);

    // JPEG goes the same road, but leaves the raster-drawn flag and takes its corners as they are.
    Markup(2.0, 5, 5);
    context().m_rasterDrawn = 0;
    WT_Image jpeg(4, 8, WT_Image::JPEG, 3, nullptr, 3, bytes, P(0, 0), P(7, 3), true);
    Calls calls = Call(&CTsImportContext::ImportImageAction, jpeg);
    // With the markup applied, the corner 0,0 would have become 5,5. The list is one shorter at
    // the front than for a PNG, as no GetDib is asked for, so the second clip rectangle is at 4.
    EXPECT_EQ(calls.at(4), "descriptor SetClipRect 1 0,0 7,3");
    EXPECT_EQ(calls.at(9), "document PutAttribute TestExtension = \"JPEG\" (2)");
    EXPECT_EQ(context().m_rasterDrawn, 0);
}

// A markup graphic: points, centres, radii and weights are mapped, contours and viewports not.
TEST_F(ImportCallbacks, AMarkupPageIsMappedOntoTheMainGraphic)
{
    // Odd coordinates, so that halving leaves a fraction and the rounding shows.
    const WT_Logical_Point line[] = {P(301, 401), P(401, 201)};
    PageFile page({
        Write(WT_Line_Weight(35)),
        Points<WT_Polyline>(line),
        Write(WT_Outline_Ellipse(300, 400, 40, 20)),
        [](WT_File& f) {
            const WT_Logical_Point p[] = {P(0, 0), P(9, 0), P(9, 9)};
            const WT_Integer32 counts[] = {3};
            EXPECT_EQ(WT_Contour_Set(f, 1, counts, 3, p, true).serialize(f), WT_Result::Ok);
        },
        Viewport({P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)}),
        Compressed(WT_PNG_Group4_Image::PNG, "\x89PNG"),
    });
    tsf_test::write_fuzz_seed("filter_callbacks", "markup", page.bytes());
    // Set before the page is read, as the callbacks map each object at the moment it arrives.
    Markup(0.5, -100, -200);
    const std::vector<Drawn> got = ReadPage(page, TS_IMPORT_PACKAGE);
    // Fatal, since the lines below index the list.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], (Drawn{"LineWeight", {"AppendLineWidth 17"}}));
    // back() skips the colour and pen calls that come before the first shape. 301 * 0.5 - 100 =
    // 50.5 gives 50, and 201 * 0.5 - 200 = -99.5 gives -99: the fraction is cut towards zero after
    // the offset is added. Cutting before the offset would give 100 - 200 = -100.
    EXPECT_EQ(got[1].calls.back(), "AppendPolygon 2 [50,0 100,-99] 0");
    // The centre gets scale and offset, 300 * 0.5 - 100 = 50 and 400 * 0.5 - 200 = 0, while the
    // radii are only scaled, from 40 and 20 to 20 and 10.
    EXPECT_EQ(got[2].calls.back(), "AppendEllipse 50,0 20 10 0 0");
    EXPECT_EQ(got[3].calls.back(), "AppendPolyPolygon 1 (3) 3 [0,0 9,0 9,9] 1");
    EXPECT_EQ(got[4], (Drawn{"Viewport", {"StartClipRegion 5 [0,0 10,0 10,10 0,10 0,0]"}}));
    // The image's corners are mapped like points: 7 * 0.5 - 100 = -96.5 gives -96 and 3 * 0.5 -
    // 200 = -198.5 gives -198. This differs from the JPEG case above, where the corners stay as
    // they are.
    EXPECT_EQ(got[5].calls.at(5), "descriptor SetClipRect 1 -100,-200 -96,-198");
}

} // namespace
