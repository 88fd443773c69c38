// The vector save objects against a recording target: the colour, layer and skip rules,
// coordinate conversion with and without the Y flip, arcs, and the checks on what the host
// passes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/HostObjects.h"
#include "export/SaveVectorData.h"
#include "platform/com/ComRuntime.h"
#include "tests/export/recording_export.h"

namespace export_test {
namespace {

using Strings = std::vector<std::string>;

// Holds the one reference that Create hands out and gives it back in its destructor, so a test may
// leave at any point, such as after a failed ASSERT, without a Release of its own. Configure runs
// in the constructor, so the settings must be complete before a Made is declared, and the target
// they point to must be declared earlier so that it outlives the object.
template <class T>
struct Made {
    com::Object<T>* object = nullptr;
    explicit Made(const TsVectorSettings& settings)
    {
        EXPECT_EQ(com::Object<T>::Create(&object), S_OK);
        object->Configure(settings);
    }
    ~Made() { object->Release(); }
    T* operator->() const { return object; }
};

// googletest builds a new fixture for each test, so the recorded calls start out empty every time.
// The settings hold only the address of the target, which is a member here and therefore lives
// longer than any Made inside a test body.
struct VectorFixture : ::testing::Test {
    RecordingExport target;
    TsVectorSettings settings;
    void SetUp() override { settings.target = &target; }
};

// Colour options: one row per option set and call sequence.
struct ColorCase {
    const char* name;
    bool keep;
    bool mono;
    bool skip;
    // Takes the plain interface pointer, so that one row can hold a whole sequence of calls and so
    // test state carried from one call to the next.
    std::function<void(ITsSaveVectorData*)> calls;
    Strings expected;
};

class ColorRule : public VectorFixture, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorRule, SendsWhatTheOptionsSay)
{
    const ColorCase& c = GetParam();
    settings.keepDrawColors = c.keep;
    settings.useMonoColor = c.mono;
    settings.monoColor = 0x00302010; // red 0x10, green 0x20, blue 0x30
    settings.skip = c.skip;
    // Made only after all four options are set, because its constructor passes the settings on at
    // once.
    Made<CTsSaveVectorData> v(settings);
    c.calls(v.object);
    EXPECT_EQ(target.calls, c.expected);
}

// Without keepDrawColors white turns to black, for pen and fill alike, while other colours pass
// through unchanged. A packed colour is read from its low byte up: 0x00332211 gives 0x11, 0x22,
// 0x33, which is 17 34 51. Separate components are cut to a byte, so 0x101 arrives as 1.
const ColorCase kColorCases[] = {
    {"WhiteBecomesBlack", false, false, false, [](ITsSaveVectorData* v) { v->AppendDrawColor1(255, 255, 255); },
     {"SetColor 0 0 0"}},
    {"WhiteFillBecomesBlack", false, false, false, [](ITsSaveVectorData* v) { v->AppendFillColor2(0xFFFFFF); },
     {"SetColor 0 0 0"}},
    {"KeptWhite", true, false, false, [](ITsSaveVectorData* v) { v->AppendDrawColor2(0xFFFFFF); },
     {"SetColor 255 255 255"}},
    {"ColourBytesLowFirst", false, false, false, [](ITsSaveVectorData* v) { v->AppendDrawColor2(0x00332211); },
     {"SetColor 17 34 51"}},
    {"LowEightBitsOfEachComponent", false, false, false,
     [](ITsSaveVectorData* v) { v->AppendFillColor1(0x101, 0x202, 0x303); }, {"SetColor 1 2 3"}},
    {"SkipSendsNoColour", false, false, true, [](ITsSaveVectorData* v) { v->AppendDrawColor1(1, 2, 3); }, {}},
    {"MonoOnceForTheBlock", false, true, false,
     [](ITsSaveVectorData* v) {
         // Three calls with different colours, one of them white, give a single SetColor: the
         // first sends the mono colour and the others find it already sent.
         v->AppendDrawColor1(1, 2, 3);
         v->AppendFillColor1(4, 5, 6);
         v->AppendDrawColor2(0xFFFFFF);
     },
     {"SetColor 16 32 48"}},
    {"FillColor3SendsWhiteAndRearmsMono", false, true, false,
     [](ITsSaveVectorData* v) {
         // AppendFillColor3 sends white even in mono mode, so the target no longer has the mono
         // colour set. The next colour call must send 16 32 48 again, and the one after it is
         // silent once more.
         v->AppendDrawColor1(1, 2, 3);
         v->AppendFillColor3();
         v->AppendDrawColor1(1, 2, 3);
         v->AppendDrawColor1(1, 2, 3);
     },
     {"SetColor 16 32 48", "SetColor 255 255 255", "SetColor 16 32 48"}},
    {"MonoIgnoresSkip", false, true, true, [](ITsSaveVectorData* v) { v->AppendDrawColor1(1, 2, 3); },
     {"SetColor 16 32 48"}},
    {"FillColor3IgnoresSkip", false, false, true, [](ITsSaveVectorData* v) { v->AppendFillColor3(); },
     {"SetColor 255 255 255"}},
};

// The row's name becomes part of the test's name, so it has to be unique within the table and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Vector, ColorRule, ::testing::ValuesIn(kColorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Drawing calls of the 32-bit variant: scale 2, offsets (10, 20), Y flipped against a page
// 1000.5 high (the flipped Y of lines is cut to an integer, that of polygons is not).
struct DrawCase {
    const char* name;
    std::function<HRESULT(ITsSaveVectorData*)> call;
    Strings expected;
};

class VectorDrawing : public VectorFixture, public ::testing::WithParamInterface<DrawCase> {};

// The expected numbers follow (x + 10) / 2 for X and (1000.5 - y + 20) / 2 for Y. For y = 0 this
// gives 510.25, which polygons keep and lines, rectangles and images show as 510.
TEST_P(VectorDrawing, ConvertsAndDraws)
{
    target.m_scale = 2.0;
    target.m_offsetX = 10;
    target.m_offsetY = 20;
    settings.flipY = true;
    settings.pageHeight = 1000.5;
    Made<CTsSaveVectorData> v(settings);
    EXPECT_EQ(GetParam().call(v.object), S_OK);
    EXPECT_EQ(target.calls, GetParam().expected);
}

// Its three points match both the total of 3 passed to the poly-polygon calls and the sum of the
// two contour counts below.
const POINT kTriangle[] = {{0, 0}, {100, 0}, {0, 100}};
const LONG kTwoCounts[] = {2, 1};
const BYTE kDib[48] = {40};

// The fill flag is read in two ways. A rectangle is filled for any value but zero, here 1, whereas
// a polygon or poly-polygon is filled only for VARIANT_TRUE, which is -1; with 1 the polygon comes
// out as a polyline. A point is a line one input unit long, so at scale 2 it runs from 10 to 10.5.
const DrawCase kDrawCases[] = {
    {"PointIsOneUnitLine", [](ITsSaveVectorData* v) { return v->AppendPoint(10, 20); },
     {"DrawLine 10,500 10.5,500"}},
    {"LineFlipsY", [](ITsSaveVectorData* v) { return v->AppendLine(0, 0, 0, 1000); }, {"DrawLine 5,510 5,10"}},
    {"RectangleFilledWhenNonZero", [](ITsSaveVectorData* v) { return v->AppendRectangle(0, 0, 2, 2, 1); },
     {"DrawRectangle 5,510 6,509 filled"}},
    {"PolygonFilledKeepsFractionalFlip",
     [](ITsSaveVectorData* v) { return v->AppendPolygon(3, kTriangle, VARIANT_TRUE); },
     {"DrawPolygon 3 [5,510.25 55,510.25 5,460.25]"}},
    {"PolygonNotFilledIsPolyline", [](ITsSaveVectorData* v) { return v->AppendPolygon(3, kTriangle, 1); },
     {"DrawPolyline 3 [5,510.25 55,510.25 5,460.25]"}},
    {"PolyPolygonFilled",
     [](ITsSaveVectorData* v) { return v->AppendPolyPolygon(2, kTwoCounts, 3, kTriangle, VARIANT_TRUE); },
     {"DrawPolyPolygon 2 (2 1) 3 [5,510.25 55,510.25 5,460.25]"}},
    {"PolyPolygonOutline", [](ITsSaveVectorData* v) { return v->AppendPolyPolygon(2, kTwoCounts, 3, kTriangle, 0); },
     {"DrawPolyPolyline 2 (2 1) 3 [5,510.25 55,510.25 5,460.25]"}},
    {"NegativeCountDrawsNothing", [](ITsSaveVectorData* v) { return v->AppendPolygon(-3, kTriangle, 0); }, {}},
    {"LineWidthScaledNegativeIsZero",
     [](ITsSaveVectorData* v) {
         // Widths are divided by the scale but take no offset: 30 / 2 is 15. A negative width
         // reaches the target as 0 and is not dropped.
         v->AppendLineWidth(30);
         return v->AppendLineWidth(-4);
     },
     {"SetLineWeight 15", "SetLineWeight 0"}},
    {"FillStylePassesThrough", [](ITsSaveVectorData* v) { return v->AppendFillStyle(2, 4); }, {"SetFillStyle 2 4"}},
    {"DibCornersConverted", [](ITsSaveVectorData* v) { return v->AppendDib(0, 0, 10, 1000, sizeof kDib, kDib, 0xCC0020); },
     {"DrawImage 5,510 10,10 48 CC0020"}},
    {"CallsWithoutEffect",
     [](ITsSaveVectorData* v) {
         // The string belongs to the test, which frees it after the last call. The empty expected
         // list is the point of this row: not one of these calls may reach the target.
         BSTR text = SysAllocString(u"text");
         v->AppendText(1, 2, text);
         v->AppendVectorTextStart(text);
         v->AppendVectorTextEnd();
         v->AppendTextElement(0, 0, 1, 1);
         v->AppendLogFont(0, nullptr);
         v->AppendEllipse(0, 0, 5, 3, 0.0f, VARIANT_TRUE);
         v->AppendBezier(3, kTriangle);
         v->AppendRoundedRectangle(0, 0, 9, 9, 1, 1, 1);
         v->AppendArc1(0, 0, 1, 1, 2, 2, 3, 3);
         v->AppendArc2(0, 0, 5, 0.0f, 90.0f);
         v->AppendDrawMode(9);
         v->AppendLineStyle(3);
         v->AppendPen(2);
         v->StartClipRegion(3, kTriangle);
         v->EndClipRegion();
         SysFreeString(text);
         return S_OK;
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Vector, VectorDrawing, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Circles go through the base tessellation; the case above names them by fill.
class CircleNamingExport : public RecordingExport {
public:
    // Overriding DrawCircle keeps the base class from breaking the circle into chords, so the
    // recording shows the fill flag alone and does not depend on the number of points.
    HRESULT DrawCircle(double, double, double, bool filled) override
    {
        calls.push_back(filled ? "DrawCircleFilled" : "DrawCircleOutline");
        return S_OK;
    }
};

TEST(VectorDrawingCircle, FilledOnlyForTrue)
{
    CircleNamingExport target;
    TsVectorSettings settings;
    settings.target = &target;
    Made<CTsSaveVectorData> v(settings);
    // The value 1 is not VARIANT_TRUE, so this circle counts as an outline, as it does for
    // polygons.
    v->AppendCircle(0, 0, 2, 1);
    v->AppendCircle(0, 0, 2, VARIANT_TRUE);
    EXPECT_EQ(target.calls, (Strings{"DrawCircleOutline", "DrawCircleFilled"}));
}

TEST_F(VectorFixture, DoubleVariantDoesNotFlip)
{
    target.m_scale = 2.0;
    target.m_offsetX = 10;
    target.m_offsetY = 20;
    Made<CTsSaveVectorDataD> v(settings);
    const POINTD square[] = {{0.5, 0.5}, {1.5, 0.5}};
    // The point becomes a line from (10.5 + 10) / 2 = 10.25 to (11.5 + 10) / 2 = 10.75, with Y at
    // (20 + 20) / 2 = 20. The fractions of the input survive, unlike in the lines of the 32-bit
    // variant.
    v->AppendPoint(10.5, 20);
    v->AppendPolygon(2, square, VARIANT_TRUE);
    v->AppendLineWidth(-1.0);
    v->AppendFillColorBack();
    LONG version = 0;
    EXPECT_EQ(v->GetInterfaceVersion(&version), S_OK);
    EXPECT_EQ(version, 188);
    EXPECT_EQ(target.calls, (Strings{"DrawLine 10.25,20 10.75,20", "DrawPolygon 2 [5.25,10.25 5.75,10.25]",
                                     "SetLineWeight 0", "SetColor 255 255 255"}));
}

// Arcs: circular ones go to the target's arc (4-degree chords), elliptical or turned ones are
// walked in 5-degree steps; spans beyond a turn are cut to one turn.
struct ArcCase {
    const char* name;
    LONG rx;
    LONG ry;
    float start;
    float span;
    float rotation;
    // One more than the number of whole steps in the span. A quarter turn in 4-degree steps has 22
    // and so 23 points; in 5-degree steps it has 18 and so 19. A full turn gives 91 or 73.
    LONG points; // 0: nothing drawn
};

class ArcRule : public VectorFixture, public ::testing::WithParamInterface<ArcCase> {};

TEST_P(ArcRule, PointCount)
{
    const ArcCase& c = GetParam();
    Made<CTsSaveVectorData> v(settings);
    EXPECT_EQ(v->AppendArc3(0, 0, c.rx, c.ry, c.start, c.span, c.rotation), S_OK);
    Strings lines = target.only("DrawPolyline ");
    // An arc that is refused must leave no call of any kind, and the test has to stop here because
    // there is no line to index below.
    if (c.points == 0) {
        EXPECT_TRUE(target.calls.empty());
        return;
    }
    ASSERT_EQ(lines.size(), 1u);
    // The prefix "DrawPolyline " is 13 characters long, so the search from there finds the blank
    // behind the count. The comparison covers name and count and leaves the coordinates out.
    EXPECT_EQ(lines[0].substr(0, lines[0].find(' ', 13)), "DrawPolyline " + std::to_string(c.points));
}

// Equal radii alone do not make an arc circular: with a rotation of 30 the circle is walked and
// has 19 points, not 23. The sign of the span does not change the count, and a span shorter than
// one step still gets its two ends.
const ArcCase kArcCases[] = {
    {"CircularQuarter", 100, 100, 0.0f, 90.0f, 0.0f, 23},
    {"EllipticalQuarter", 100, 50, 0.0f, 90.0f, 0.0f, 19},
    {"TurnedCircleIsWalked", 100, 100, 0.0f, 90.0f, 30.0f, 19},
    {"NegativeSpan", 100, 50, 90.0f, -90.0f, 0.0f, 19},
    {"TinySpanStillTwoPoints", 100, 50, 0.0f, 1.0f, 0.0f, 2},
    {"HugeEllipticalSpanCutToATurn", 100, 50, 0.0f, 1e30f, 0.0f, 73},
    {"HugeCircularSpanCutToATurn", 100, 100, 0.0f, -1e30f, 0.0f, 91},
    {"NotFiniteSpanDrawsNothing", 100, 50, 0.0f, std::numeric_limits<float>::infinity(), 0.0f, 0},
};

INSTANTIATE_TEST_SUITE_P(Vector, ArcRule, ::testing::ValuesIn(kArcCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VectorFixture, EllipticalArcEndsAtItsEndAngle)
{
    Made<CTsSaveVectorData> v(settings);
    v->AppendArc3(0, 0, 100, 50, 0.0f, 90.0f, 0.0f);
    ASSERT_EQ(target.calls.size(), 1u);
    const std::string& line = target.calls[0];
    EXPECT_EQ(line.substr(0, 22), "DrawPolyline 19 [100,0") << line;
    // The last blank stands before the last point, and stod stops at the comma, so this reads its
    // X. The cosine of 90 degrees is not exactly zero in floating point, hence the tolerance,
    // while Y can be compared as text.
    const size_t last = line.rfind(' ');
    EXPECT_LT(std::fabs(std::stod(line.substr(last + 1))), 1e-4) << line;
    EXPECT_EQ(line.substr(line.size() - 4), ",50]") << line;
}

// The poly-polygon's counts must describe the points passed: their sum may not pass the
// total and none may be negative; a bad set draws nothing.
TEST_F(VectorFixture, PolyPolygonCountsAreChecked)
{
    Made<CTsSaveVectorData> v(settings);
    const LONG tooMany[] = {2, 2};
    // The sum is 4 - 1 = 3 and equals the total, so a check of the sum alone would let this set
    // pass; each count has to be tested by itself.
    const LONG negative[] = {4, -1};
    EXPECT_EQ(v->AppendPolyPolygon(2, tooMany, 3, kTriangle, VARIANT_TRUE), E_INVALIDARG);
    EXPECT_EQ(v->AppendPolyPolygon(2, negative, 3, kTriangle, VARIANT_TRUE), E_INVALIDARG);
    EXPECT_EQ(v->AppendPolyPolygon(2, nullptr, 3, kTriangle, VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(v->AppendPolygon(3, nullptr, VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(v->AppendDib(0, 0, 1, 1, 40, nullptr, 0), E_POINTER);
    EXPECT_TRUE(target.calls.empty());
    // Counts that add up to less than the total, here 2 of 3 points, are accepted and drawn.
    const LONG fewer[] = {1, 1};
    EXPECT_EQ(v->AppendPolyPolygon(2, fewer, 3, kTriangle, VARIANT_TRUE), S_OK);
    EXPECT_EQ(target.calls.size(), 1u);
}

TEST_F(VectorFixture, ZeroScaleDividesByOne)
{
    // A zero scale is treated as 1, so coordinates and width arrive unchanged instead of as
    // infinities.
    target.m_scale = 0.0;
    Made<CTsSaveVectorData> v(settings);
    v->AppendLine(1, 2, 3, 4);
    v->AppendLineWidth(6);
    EXPECT_EQ(target.calls, (Strings{"DrawLine 1,2 3,4", "SetLineWeight 6"}));
}

TEST(VectorUnconfigured, AnswersWithoutDrawing)
{
    // Made would call Configure, so the object is created and released by hand to keep it without
    // a target. The calls still answer S_OK, which a host that checks results will see as success.
    com::Object<CTsSaveVectorData>* v = nullptr;
    ASSERT_EQ(com::Object<CTsSaveVectorData>::Create(&v), S_OK);
    EXPECT_EQ(v->AppendLine(0, 0, 1, 1), S_OK);
    EXPECT_EQ(v->AppendDrawColor1(1, 2, 3), S_OK);
    EXPECT_EQ(v->AppendFillColor3(), S_OK);
    EXPECT_EQ(v->AppendPolygon(3, kTriangle, VARIANT_TRUE), S_OK);
    EXPECT_EQ(v->AppendLayer(2), S_OK);
    EXPECT_EQ(v->InterfaceSupportsErrorInfo(IID_ITsFilter), S_OK);
    EXPECT_EQ(v->InterfaceSupportsErrorInfo(IID_ITsSaveVectorData), S_FALSE);
    v->Release();
}

// The layer rule: a continuation block draws nothing until its first AppendLayer; a layer the
// table reports hidden stops drawing, visible (VARIANT_TRUE or 1) resumes it.
TEST_F(VectorFixture, LayersLiftAndSetTheSkip)
{
    // The classes must be registered before the ProgID can be looked up and an instance created;
    // they are revoked at the end, after the layer table has been released.
    ASSERT_EQ(engine::RegisterHostClasses(), S_OK);
    ITsLayers* layers = nullptr;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(engine::kProgIdLayers, &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITsLayers, reinterpret_cast<void**>(&layers)),
              S_OK);
    BSTR name = SysAllocString(u"L");
    // The last argument is the visible flag. Layers 0 and 2 use 1 and VARIANT_TRUE for visible,
    // and layer 1 is hidden.
    layers->AddLayer(0, name, 0, 1);
    layers->AddLayer(1, name, 0, 0);
    layers->AddLayer(2, name, 0, VARIANT_TRUE);
    SysFreeString(name);

    settings.skip = true;
    settings.layers = layers;
    {
        // The inner scope releases the save object before the layer table it was configured with.
        // Each line ends at a different X from 1 to 5, so the recording shows which were drawn: 1
        // falls to the preset skip and 3 to the hidden layer.
        Made<CTsSaveVectorData> v(settings);
        v->AppendLine(0, 0, 1, 0);
        v->AppendLayer(0);
        v->AppendLine(0, 0, 2, 0);
        v->AppendLayer(1);
        v->AppendLine(0, 0, 3, 0);
        v->AppendLayer(2);
        v->AppendLine(0, 0, 4, 0);
        v->AppendLayer(7); // unknown to the table: the visible flag stays as preset
        v->AppendLine(0, 0, 5, 0);
    }
    EXPECT_EQ(target.calls, (Strings{"DrawLine 0,0 2,0", "DrawLine 0,0 4,0", "DrawLine 0,0 5,0"}));
    layers->Release();
    engine::RevokeHostClasses();
}

// A target that throws as the toolkits do: the save object answers E_FAIL.
class ThrowingExport : public RecordingExport {
public:
    // An int is thrown, which a handler for std::exception would not catch; only a catch for
    // everything, or for int, turns it into a result.
    HRESULT DrawLine(double, double, double, double) override { throw 5; }
};

// A C++ exception must not cross a COM method into the host, so the failure has to come back as an
// HRESULT.
TEST(VectorThrowingTarget, EndsTheCallWithFail)
{
    ThrowingExport target;
    TsVectorSettings settings;
    settings.target = &target;
    Made<CTsSaveVectorDataD> v(settings);
    EXPECT_EQ(v->AppendLine(0, 0, 1, 1), E_FAIL);
}

} // namespace
} // namespace export_test
