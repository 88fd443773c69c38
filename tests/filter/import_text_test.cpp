// Font and text callbacks and the outline text renderer: fonts and texts written with the
// toolkit and read through the installed callbacks into the recording host, and hand-made
// native outlines walked by the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/HostObjects.h"
#include "filter/FontTTF.h"
#include "tests/filter/import_fixture.h"
#include "tests/support/seeds.h"
#include "w2d/objects/font.h"
#include "w2d/objects/text.h"

namespace {

using Calls = std::vector<std::string>;
using Writer = tsf_test::PageWriter;
using tsf_test::PageFile;

// The fields most tests define. A field outside the mask counts as undefined, whatever value was
// set on it.
constexpr WT_Unsigned_Integer16 kNameAndHeight = WT_Font::FONT_NAME_BIT | WT_Font::HEIGHT_BIT;

// Returns a step that writes one font when the page is built. The name is captured as a pointer,
// so the string must outlive the writer; the callers here pass literals. The optional function can
// set further fields, whose bits must also be in the mask.
Writer FontWriter(const char* name, WT_Integer32 height, WT_Unsigned_Integer16 mask = kNameAndHeight,
                  const std::function<void(WT_Font&)>& more = nullptr)
{
    return [=](WT_File& f) {
        WT_Font font;
        font.font_name().set(WT_String(name));
        font.height().set(height);
        if (more)
            more(font);
        // Set after all the values, so that the mask alone decides which fields are defined.
        font.set_fields_defined(mask);
        EXPECT_EQ(font.serialize(f), WT_Result::Ok);
    };
}

// Returns a step that writes one text. The bounds are captured as a pointer to the caller's four
// corners, so that array must still exist when the page is written. Without bounds the text keeps
// its own width.
Writer TextWriter(WT_Integer32 x, WT_Integer32 y, const WT_String& string, const WT_Logical_Point* bounds = nullptr)
{
    return [=](WT_File& f) {
        WT_Text text(WT_Logical_Point(x, y), string, bounds, 0, nullptr, 0, nullptr);
        EXPECT_EQ(text.serialize(f), WT_Result::Ok);
    };
}

// A bounding box that starts inside out, with its minimum at 2^40 and its maximum at -2^40, so the
// first point taken sets all four sides. 32-bit coordinates lie well within these limits.
struct Box {
    long long minX = 1LL << 40, minY = 1LL << 40, maxX = -(1LL << 40), maxY = -(1LL << 40);
    void Take(long long x, long long y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // The other box must hold at least one point. An empty one would pass on its starting values
    // and stretch this box to 2^40.
    void Take(const Box& b)
    {
        Take(b.minX, b.minY);
        Take(b.maxX, b.maxY);
    }
};

// With 0 as the last position, rfind can match at the start of the string and nowhere else. A
// longer call name with the same beginning matches too, so the prefixes need care.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The box of the points of an "AppendPolyPolygon c (counts) total [x,y ...] filled" record.
Box PolyPolygonBox(const std::string& call)
{
    Box box;
    // The contour counts stand before the bracket, so cutting the text out between the brackets
    // keeps them from being taken for coordinates.
    const size_t open = call.find('['), close = call.find(']');
    std::istringstream in(call.substr(open + 1, close - open - 1));
    long long x, y;
    char comma;
    // Extraction skips the blanks between points and stops at the end of the text. "[0,0 10,5]"
    // gives the box 0,0 to 10,5.
    while (in >> x >> comma >> y)
        box.Take(x, y);
    return box;
}

// A record without arguments has no blank; find then gives npos and substr returns the whole
// record.
std::string Name(const std::string& call) { return call.substr(0, call.find(' ')); }

Calls Names(const Calls& calls)
{
    Calls out;
    for (const std::string& c : calls)
        out.push_back(Name(c));
    return out;
}

// Turns a list of writers into a page, reads it through the installed callbacks and returns what
// the host recorded. The helpers below it pick the text calls or the glyph boxes out of that list.
class ImportTextFixture : public tsf_test::ImportFixture {
protected:

    // What the vector block (and, prefixed "link ", the hyperlinks) got while the page was read.
    Calls Read(const std::vector<Writer>& writers)
    {
        PageFile page(writers);
        // Every page read is also handed over as a fuzz seed. The counter in its name keeps
        // several pages of the same test apart.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        tsf_test::write_fuzz_seed("filter_callbacks",
                                  std::string("text_") + test->name() + "_" + std::to_string(++pagesRead_), page.bytes());
        // The host's record keeps growing over a test, so the lengths are noted before the page is
        // read and just the calls added since are returned. Tests that read several pages depend
        // on this.
        const size_t blockStart = engine::CallsOf(static_cast<ITsDocument*>(block_)).size();
        const size_t linkStart = engine::CallsOf(context().m_hyperLink).size();
        ReadObjects(page, TS_IMPORT_PACKAGE, [](WT_File&) {});
        const Calls all = engine::CallsOf(static_cast<ITsDocument*>(block_));
        Calls out(all.begin() + static_cast<long>(blockStart), all.end());
        // Link calls are put after all block calls, so the result does not show how the two were
        // interleaved.
        const Calls links = engine::CallsOf(context().m_hyperLink);
        for (size_t i = linkStart; i < links.size(); ++i)
            out.push_back("link " + links[i]);
        return out;
    }
    // Only the calls the text itself makes, without the colour lookup.
    static Calls TextCalls(const Calls& calls)
    {
        Calls out;
        for (const std::string& c : calls) {
            if (!StartsWith(c, "AppendDrawColor2") && !StartsWith(c, "AppendFillColor2") && !StartsWith(c, "AppendPen"))
                out.push_back(c);
        }
        return out;
    }
    // Gives one box per polygon call, in the order drawn, so for "Hi" the first box is the H and
    // the second the i.
    static std::vector<Box> Glyphs(const Calls& calls)
    {
        std::vector<Box> out;
        for (const std::string& c : calls) {
            if (StartsWith(c, "AppendPolyPolygon"))
                out.push_back(PolyPolygonBox(c));
        }
        return out;
    }

    int pagesRead_ = 0;
};

TEST_F(ImportTextFixture, UnstretchedTextIsBracketedVectorTextThenATextElementOverItsGlyphs)
{
    // A weight other than 0 makes the restore visible: outlines are drawn with line width 0 and
    // the weight of 7 is set again afterwards.
    context().m_lineWeight = 7;
    const Calls calls = TextCalls(Read({FontWriter("DejaVu Sans", 1000), TextWriter(100, 200, WT_String("Hi"))}));
    const Calls expectedNames = {"AppendLineWidth",   "AppendVectorTextStart", "AppendLogFont",
                                 "AppendText",        "AppendPolyPolygon",     "AppendPolyPolygon",
                                 "AppendVectorTextEnd", "AppendTextElement",   "AppendLineWidth"};
    ASSERT_EQ(Names(calls), expectedNames);
    EXPECT_EQ(calls[0], "AppendLineWidth 0");
    EXPECT_EQ(calls[1], "AppendVectorTextStart \"Hi\"");
    // The height is passed as a negative number and the angle, here 0, follows it.
    EXPECT_EQ(calls[2], "AppendLogFont 92 -1000 0 \"DejaVu Sans\"");
    // Anchored 0.9 (in single precision, a hair less) of the height above the origin.
    EXPECT_EQ(calls[3], "AppendText 100,1099 \"Hi\"");
    EXPECT_EQ(calls[8], "AppendLineWidth 7");
    EXPECT_TRUE(StartsWith(calls[4], "AppendPolyPolygon 1 ")) << calls[4]; // H: one contour
    EXPECT_TRUE(StartsWith(calls[5], "AppendPolyPolygon 2 ")) << calls[5]; // i: stem and dot

    Box all;
    for (const Box& b : Glyphs(calls))
        all.Take(b);
    EXPECT_GE(all.minX, 100);
    EXPECT_EQ(all.minY, 200); // the glyphs sit on the baseline
    EXPECT_LT(all.maxX, 100 + 1000);
    std::ostringstream element;
    // The element must carry exactly the union of the glyph boxes sent before it, followed by the
    // angle and the height.
    element << "AppendTextElement " << all.minX << "," << all.minY << " " << all.maxX << "," << all.maxY
            << " 0 1000 0 \"Hi\"";
    EXPECT_EQ(calls[7], element.str());
    EXPECT_EQ(context().m_textPresent, 1);
}

TEST_F(ImportTextFixture, StretchedTextSendsOnlyGlyphsAndTheElement)
{
    // Bounds twice as wide as the string's own advance.
    const WT_Logical_Point bounds[4] = {{0, 0}, {2 * 1270, 0}, {2 * 1270, 1000}, {0, 1000}};
    const Calls calls = TextCalls(Read({FontWriter("DejaVu Sans", 1000), TextWriter(0, 0, WT_String("Hi"), bounds)}));
    // Compared with the unstretched case, the vector text bracket, the font and the plain text
    // call are gone; the outlines and the element remain.
    const Calls expectedNames = {"AppendLineWidth", "AppendPolyPolygon", "AppendPolyPolygon", "AppendTextElement",
                                 "AppendLineWidth"};
    ASSERT_EQ(Names(calls), expectedNames);
    const std::vector<Box> glyphs = Glyphs(calls);
    // At its own width the string would end by 1270. The i ending between 2140 and 2540 shows that
    // the factor of 2 reaches the glyph positions.
    EXPECT_GT(glyphs[1].maxX, 2 * 1270 - 400);
    EXPECT_LE(glyphs[1].maxX, 2 * 1270);
}

TEST_F(ImportTextFixture, VerticalBaselineIsDrawnAtNinetyDegreesWhateverTheRotation)
{
    // The first two corners share x = 5000 and differ in y, so the baseline runs straight up. Its
    // length of 1270 is the string's own advance, which leaves the width unscaled.
    const WT_Logical_Point bounds[4] = {{5000, 1000}, {5000, 2270}, {4000, 2270}, {4000, 1000}};
    // A font rotation of 1000 is about 5.5 degrees; the recorded angle must be 90 all the same,
    // taken from the bounds.
    const Calls calls = TextCalls(Read({FontWriter("DejaVu Sans", 1000, kNameAndHeight | WT_Font::ROTATION_BIT,
                                                   [](WT_Font& f) { f.rotation().set(1000); }),
                                        TextWriter(5000, 1000, WT_String("Hi"), bounds)}));
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_NE(calls[3].find(" 90 1000 0 \"Hi\""), std::string::npos) << calls[3];
    // Turned a quarter to the left: the string runs up, its height to the left of the baseline.
    const std::vector<Box> glyphs = Glyphs(calls);
    ASSERT_EQ(glyphs.size(), 2u);
    // Reading upwards, the H stays left of the baseline at x = 5000 and the i begins above the top
    // of the H.
    EXPECT_LE(glyphs[0].maxX, 5000);
    EXPECT_GT(glyphs[1].minY, glyphs[0].maxY);
}

TEST_F(ImportTextFixture, TextsThatDrawNothing)
{
    // The cases stop at different points. A negative position is noticed after the line width was
    // set to 0, so the width is still put back; zero height and invisible text end before any call
    // is made.
    struct Case {
        const char* name;
        std::vector<Writer> page;
        int32_t visible;
        Calls expected;
    };
    const Case cases[] = {
        {"negative_position", {FontWriter("DejaVu Sans", 1000), TextWriter(-1, 5, WT_String("Hi"))}, 1,
         {"AppendLineWidth 0", "AppendLineWidth 7"}},
        {"zero_height", {FontWriter("DejaVu Sans", 0), TextWriter(10, 5, WT_String("Hi"))}, 1, {}},
        {"invisible", {FontWriter("DejaVu Sans", 1000), TextWriter(10, 5, WT_String("Hi"))}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The context is shared by the cases, so both fields are set again for each one.
        context().m_lineWeight = 7;
        context().m_visible = c.visible;
        EXPECT_EQ(TextCalls(Read(c.page)), c.expected);
        EXPECT_EQ(context().m_textPresent, 0);
    }
}

TEST_F(ImportTextFixture, EightBitTextIsWidenedByteByByte)
{
    // The length of 1 leaves out the closing zero. 0xE9 becomes U+00E9, which the record shows in
    // UTF-8 as C3 A9. No code page is involved here, unlike for a font name.
    const WT_Byte bytes[] = {0xE9, 0};
    const Calls calls = TextCalls(Read({FontWriter("DejaVu Sans", 1000), TextWriter(10, 10, WT_String(1, bytes))}));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], "AppendVectorTextStart \"\xC3\xA9\"");
    EXPECT_EQ(Glyphs(calls).size(), 1u);
}

TEST_F(ImportTextFixture, MarkupMapsTheOriginAndHeight)
{
    context().m_markupBlock = 1;
    context().m_markupScale = 0.5;
    context().m_markupOffsetX = -100;
    context().m_markupOffsetY = -200;
    // The height becomes 1000 * 0.5 = 500. The origin is 301 * 0.5 - 100 = 50.5 across, cut to 50,
    // and 401 * 0.5 - 200 = 0.5 up; nine tenths of 500 added to that gives 450.
    const Calls calls = TextCalls(Read({FontWriter("DejaVu Sans", 1000), TextWriter(301, 401, WT_String("Hi"))}));
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[2], "AppendLogFont 92 -500 0 \"DejaVu Sans\"");
    EXPECT_EQ(calls[3], "AppendText 50,450 \"Hi\"");
}

TEST_F(ImportTextFixture, EachGlyphInALinkAddsOneLinkAreaWithItsBox)
{
    context().m_linkActive = 1;
    context().m_linkPage = -1;
    std::u16string address = u"http://example.com/";
    // copy writes no closing zero, so the address relies on the rest of the array being zero
    // already.
    address.copy(context().m_linkAddress, address.size());
    const Calls calls = Read({FontWriter("DejaVu Sans", 1000), TextWriter(100, 200, WT_String("Hi"))});
    const std::vector<Box> glyphs = Glyphs(calls);
    ASSERT_EQ(glyphs.size(), 2u);
    Calls links;
    for (const std::string& c : calls) {
        if (StartsWith(c, "link "))
            links.push_back(c);
    }
    ASSERT_EQ(links.size(), 2u);
    // The link boxes must equal the glyph boxes in the same order, which ties each area to the
    // outline it covers. A link page of -1 is recorded as page 0.
    for (size_t i = 0; i < 2; ++i) {
        std::ostringstream expected;
        expected << "link AddLinkArea \"http://example.com/\" \"\" page 0 " << glyphs[i].minX << "," << glyphs[i].minY
                 << " " << glyphs[i].maxX << "," << glyphs[i].maxY;
        EXPECT_EQ(links[i], expected.str());
    }
}

TEST_F(ImportTextFixture, GlyphOutsideTheClipBoxIsNotSentOneTouchingItIs)
{
    const std::vector<Writer> page = {FontWriter("DejaVu Sans", 1000), TextWriter(1000, 1000, WT_String("I"))};
    // The first read has no clip box and measures the glyph, so the limits below follow from the
    // real outline and not from numbers tied to the font.
    const std::vector<Box> free = Glyphs(Read(page));
    ASSERT_EQ(free.size(), 1u);
    CTsImportContext& c = context();
    c.m_clipPointCount = 4;
    c.m_clipMinY = 0;
    c.m_clipMaxY = 5000;
    c.m_clipMaxX = 9000;
    // The clip box begins exactly at the glyph's right edge. Sharing that one coordinate still
    // counts as touching, so the glyph is sent; one unit further right it is left out.
    c.m_clipMinX = static_cast<int32_t>(free[0].maxX);
    EXPECT_EQ(Glyphs(Read(page)).size(), 1u);
    c.m_clipMinX = static_cast<int32_t>(free[0].maxX) + 1;
    EXPECT_EQ(Glyphs(Read(page)).size(), 0u);
    // The text element is still handed over, for search.
    EXPECT_EQ(Names(TextCalls(Read(page))).back(), "AppendLineWidth");
}

TEST_F(ImportTextFixture, PointBeyondTheLargestCoordinateIsSentAsIt)
{
    // The origin is 647 units below the largest 32-bit value, and the W is wider than that. Its
    // right side would wrap to a negative number if it were not held at 2147483647.
    const Calls calls =
        TextCalls(Read({FontWriter("DejaVu Sans", 1000), TextWriter(2147483000, 10, WT_String("W"))}));
    const std::vector<Box> glyphs = Glyphs(calls);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].maxX, 2147483647);
    for (const std::string& c : calls) {
        if (StartsWith(c, "AppendPolyPolygon")) {
            EXPECT_NE(c.find(" 2147483647,"), std::string::npos) << c;
        }
    }
    // The text element takes its box from the limited points too, so it ends at the same largest
    // coordinate. It is the last call but one, before the line width is restored.
    EXPECT_TRUE(StartsWith(calls[calls.size() - 2], "AppendTextElement 2147483033,10 2147483647,"));
}

TEST_F(ImportTextFixture, StringWithoutAdvanceKeepsItsScaleInsteadOfAnInfiniteOne)
{
    const WT_Logical_Point bounds[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    // A combining accent has no advance of its own. Dividing the bounds' width of 1000 by it would
    // give an infinite scale, so the glyph must stay near its origin at 500.
    const char16_t combining[] = {0x0301, 0};
    const Calls calls = TextCalls(Read({FontWriter("DejaVu Sans", 1000), TextWriter(500, 500, WT_String(combining), bounds)}));
    for (const Box& b : Glyphs(calls)) {
        EXPECT_LT(b.maxX, 2000);
        EXPECT_GT(b.minX, -1000);
    }
}

// The font callback's state, from fonts handed to it directly.
TEST_F(ImportTextFixture, FontCallbackKeepsTheFontState)
{
    WT_File file;
    context().ImportPrepareFile(file, TS_IMPORT_PACKAGE);
    CTsImportContext& c = context();

    WT_Font font;
    // A full turn is 65535 steps, so 16384 gives 16384 * 360 / 65535 = 90.00137 degrees and not
    // exactly 90. The width scale counts in 1024ths: 512 is 0.5.
    font.rotation().set(16384);
    font.width_scale().set(512);
    font.charset().set(186);
    font.style().set_bold(true);
    font.family().set(0x20);
    font.pitch().set(2);
    font.set_fields_defined(WT_Font::ROTATION_BIT | WT_Font::WIDTH_SCALE_BIT | WT_Font::CHARSET_BIT |
                            WT_Font::STYLE_BIT | WT_Font::FAMILY_BIT | WT_Font::PITCH_BIT);
    // Starts with other bits in both halves. The result 0x22 shows that family 0x20 and pitch 2
    // replace the old value and are not merged into it.
    c.m_pitchAndFamily = 0x11;
    EXPECT_EQ(CTsImportContext::ImportFontAction(font, file), WT_Result::Ok);
    EXPECT_NEAR(c.m_rotation, 90.00137, 1e-5);
    EXPECT_EQ(c.m_widthScale, 0.5);
    EXPECT_EQ(c.m_characterSet, 186);
    EXPECT_EQ(c.m_bold, 1);
    EXPECT_EQ(c.m_italic, 0);
    EXPECT_EQ(c.m_pitchAndFamily, 0x22);
    EXPECT_EQ(c.m_fontHeight, 1000); // not defined, so kept

    struct Name_Case {
        const char* what;
        WT_String name;
        std::u16string expected;
    };
    // The last two bytes lie outside ASCII, and 0x80 becomes the euro sign U+20AC. Plain widening,
    // as used for text, would have given U+0080.
    const WT_Byte cafe[] = {'C', 'a', 'f', 0xE9, 0x80, 0};
    const Name_Case names[] = {
        {"eight_bit_through_the_code_page", WT_String(5, cafe), u"Caf\u00E9\u20AC"},
        {"utf16_as_is", WT_String(u"\u0416ir"), u"\u0416ir"},
        {"long_name_cut", WT_String("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"), u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
        {"empty_is_arial", WT_String(), u"Arial"},
    };
    // All names go into the same m_faceName. Short names follow longer ones, so a missing
    // terminator would leave the tail of the earlier name in the comparison.
    for (const Name_Case& n : names) {
        SCOPED_TRACE(n.what);
        WT_Font named;
        named.font_name().set(n.name);
        named.set_fields_defined(WT_Font::FONT_NAME_BIT);
        EXPECT_EQ(CTsImportContext::ImportFontAction(named, file), WT_Result::Ok);
        EXPECT_EQ(std::u16string(c.m_faceName), n.expected);
        // A name of 36 letters is cut to 31, so the last unit stays free for the closing zero.
        EXPECT_EQ(c.m_faceName[TS_FACE_NAME_UNITS - 1], 0);
    }
}

// A renderer whose sink keeps what it was handed.
class Recording_Font : public CFontTTF {
public:
    // Copies the contour counts and as many points as they add up to, since the points lie one
    // contour after another in a single array. A later call replaces the earlier one; if no call
    // comes, both lists stay empty, which the tests of bad outlines rely on.
    void DrawPolyPolygon(win32::POINT* points, const LONG* counts, int32_t contours) override
    {
        this->counts.assign(counts, counts + contours);
        LONG total = 0;
        for (LONG n : this->counts)
            total += n;
        this->points.assign(points, points + total);
    }
    std::vector<LONG> counts;
    std::vector<win32::POINT> points;
    // Opens the inherited font description to the tests, which otherwise could not see it.
    const win32::LOGFONTW& LogFont() const { return m_logFont; }
};

// The font the outlines are asked in, as the text callback sets it up.
TEST_F(ImportTextFixture, TextFontTakesTheContextsFaceAndStyle)
{
    struct Case {
        const char16_t* face;
        int32_t characterSet;
        BYTE expected;
    };
    // Two symbol faces get character set 2 whatever the context says, and their names match in
    // either case. The whole name has to match: "Wingdings 2" takes the context's set, as any
    // ordinary face here does.
    const Case cases[] = {{u"wingdings", 0, 2}, {u"AIGDT", 186, 2}, {u"aigdt", 0, 2},
                          {u"Wingdings 2", 0, 0}, {u"DejaVu Sans", 186, 186}, {u"DejaVu Sans", 0, 0}};
    CTsImportContext& c = context();
    c.m_bold = 1;
    c.m_italic = 1;
    c.m_pitchAndFamily = 0x22;
    for (const Case& row : cases) {
        SCOPED_TRACE(engine::Utf8(row.face));
        // copy adds no closing zero, so the array is cleared first and its last unit is left
        // untouched. Otherwise a short name would keep the end of the one before it.
        std::memset(c.m_faceName, 0, sizeof c.m_faceName);
        std::u16string(row.face).copy(c.m_faceName, TS_FACE_NAME_UNITS - 1);
        c.m_characterSet = row.characterSet;
        Recording_Font font;
        c.ImportSetTextFont(font);
        // The description is looked at after a measurement, so the checks see the font as it was
        // asked for.
        font.GetTextAdvance(u"A", TS_OUTLINE_EM_HEIGHT);
        const win32::LOGFONTW& asked = font.LogFont();
        EXPECT_EQ(asked.lfCharSet, row.expected);
        EXPECT_EQ(std::u16string(asked.lfFaceName), std::u16string(row.face));
        EXPECT_EQ(asked.lfHeight, -1000);
        EXPECT_EQ(asked.lfWeight, 700);
        EXPECT_EQ(asked.lfItalic, 1);
        EXPECT_EQ(asked.lfPitchAndFamily, 0x22);
        EXPECT_EQ(asked.lfOutPrecision, 7);
    }
}

// Native outline bytes, one contour after another.
class Outline_Bytes {
public:
    // Begins a new contour: a header with the start point, to which the following records belong.
    // It must be called before Record, because Close writes the size at the current header.
    Outline_Bytes& Contour(int16_t x, int16_t y)
    {
        // Kept as an offset because the vector may move its bytes when it grows.
        header_ = bytes_.size();
        win32::TTPOLYGONHEADER h{};
        h.dwType = win32::TT_POLYGON_TYPE;
        h.pfxStart = {{0, x}, {0, y}};
        Append(&h, sizeof h);
        Close();
        return *this;
    }
    // Adds a record of type, point count and points. With two 2-byte words in front and 8 bytes
    // per point, a record of one point takes 12 bytes; the tests of bad outlines compute their
    // offsets from this.
    Outline_Bytes& Record(WORD type, const std::vector<std::pair<int16_t, int16_t>>& points)
    {
        const WORD head[2] = {type, static_cast<WORD>(points.size())};
        Append(head, sizeof head);
        for (auto [x, y] : points) {
            const win32::POINTFX p = {{0, x}, {0, y}};
            Append(&p, sizeof p);
        }
        Close();
        return *this;
    }
    std::vector<BYTE>& bytes() { return bytes_; }

private:
    void Append(const void* p, size_t n)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // Writes the size of the contour so far into the first field of its header. It runs after the
    // header and after each record, so the size is right at whatever point building stops.
    void Close()
    {
        const DWORD cb = static_cast<DWORD>(bytes_.size() - header_);
        std::memcpy(&bytes_[header_], &cb, sizeof cb);
    }
    std::vector<BYTE> bytes_;
    size_t header_ = 0;
};

TEST(Outline_Renderer, RecordsBecomeContourPoints)
{
    struct Case {
        const char* name;
        Outline_Bytes outline;
        std::vector<LONG> counts;
    };
    Outline_Bytes lines;
    lines.Contour(0, 0).Record(win32::TT_PRIM_LINE, {{10, 0}, {10, 10}, {0, 10}, {5, 5}});
    Outline_Bytes spline;
    spline.Contour(0, 0).Record(win32::TT_PRIM_QSPLINE, {{50, 100}, {100, 0}});
    Outline_Bytes two_pieces; // the implied on-curve point between two controls
    two_pieces.Contour(0, 0).Record(win32::TT_PRIM_QSPLINE, {{0, 100}, {100, 100}, {100, 0}});
    Outline_Bytes lone_spline_point;
    lone_spline_point.Contour(0, 0).Record(win32::TT_PRIM_QSPLINE, {{7, 7}});
    Outline_Bytes two_contours;
    two_contours.Contour(0, 0).Record(win32::TT_PRIM_LINE, {{1, 1}}).Contour(5, 5).Record(win32::TT_PRIM_LINE, {{6, 6}});
    // Each contour gains two points: after the recorded ones come its start point and its first
    // recorded point again, so four line points give 6. A spline piece at 4 steps gives 16 points,
    // being 8 short lines with two ends each. Three spline points make two pieces that meet at
    // (50,100), halfway between the controls.
    const Case cases[] = {
        {"line_record_of_four", lines, {6}},
        {"spline_piece_gives_sixteen", spline, {16 + 2}},
        {"two_spline_pieces", two_pieces, {32 + 2}},
        {"lone_spline_point_is_reached", lone_spline_point, {1 + 2}},
        {"two_contours", two_contours, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording_Font font;
        font.SetSplineSteps(4);
        // Copied because the case is const and the renderer is given writable bytes.
        Outline_Bytes outline = c.outline;
        std::string seed(outline.bytes().begin(), outline.bytes().end());
        tsf_test::write_fuzz_seed("glyph_outline", std::string("outline_") + c.name, seed + std::string(8, 'A'));
        font.DrawGlyphOutline(nullptr, outline.bytes().data(), static_cast<DWORD>(outline.bytes().size()), 1000);
        EXPECT_EQ(font.counts, c.counts);
    }

    Recording_Font font;
    font.DrawGlyphOutline(nullptr, lines.bytes().data(), static_cast<DWORD>(lines.bytes().size()), 1000);
    // The last argument, 1000, moves the glyph to the right: each x grows by 1000 and y stays as
    // it was.
    const std::vector<std::pair<LONG, LONG>> expected = {{1010, 0}, {1010, 10}, {1000, 10}, {1005, 5}, {1000, 0}, {1010, 0}};
    ASSERT_EQ(font.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::make_pair(font.points[i].x, font.points[i].y), expected[i]) << i;
}

TEST(Outline_Renderer, SplineSubdivisionEndsAtItsSteps)
{
    Recording_Font font;
    win32::POINT out[TS_GLYPH_POINTS];
    // The fraction comes before the whole part, so the curve runs from (0,0) to (100,0) with its
    // control at (50,100).
    const win32::POINTFX a = {{0, 0}, {0, 0}}, b = {{0, 50}, {0, 100}}, c = {{0, 100}, {0, 0}};
    font.SetSplineSteps(4);
    ASSERT_EQ(font.DrawSpline(out, TS_GLYPH_POINTS, a, b, c), 16);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[15].x, 100);
    EXPECT_EQ(out[1].x, out[2].x); // inner ends appear twice
    // The curve needs 16 places. With 15 it is refused as a whole and not cut short.
    EXPECT_EQ(font.DrawSpline(out, 15, a, b, c), 0) << "no room, nothing written";
    font.SetSplineSteps(0); // as constructed: one piece, not an endless descent
    EXPECT_EQ(font.DrawSpline(out, TS_GLYPH_POINTS, a, b, c), 2);
}

TEST(Outline_Renderer, FixedPointHelpers)
{
    // Rounds to the nearest whole number, with halves going up. The fraction is added to the whole
    // part even below zero, so {0x8000, -1} means -0.5 and gives 0.
    EXPECT_EQ(CFontTTF::FixedToInt({0x7FFF, 3}), 3);
    EXPECT_EQ(CFontTTF::FixedToInt({0x8000, 3}), 4);
    EXPECT_EQ(CFontTTF::FixedToInt({0x8000, -1}), 0);
    // -0.5 is stored as -1 plus a half, because the fraction has no sign.
    const win32::FIXED half = CFontTTF::ToFixed(-0.5);
    EXPECT_EQ(half.value, -1);
    EXPECT_EQ(half.fract, 0x8000);
    const win32::FIXED mid = CFontTTF::MidPoint({0, 3}, {0, -4}); // -0.5, toward zero
    EXPECT_EQ(CFontTTF::MidPoint({0, 3}, {0, 4}).value, 3);
    EXPECT_EQ(mid.value, -1);
    EXPECT_EQ(mid.fract, 0x8000);
    // Both points lie at the limits of the 16.16 format. Their sum does not fit in 32 bits, so the
    // midpoint comes out right only if it is formed without that overflow.
    const win32::POINTFX big = CFontTTF::MidPointFixed({{0xFFFF, 32767}, {0, -32768}}, {{0xFFFF, 32767}, {0, -32768}});
    EXPECT_EQ(big.x.value, 32767);
    EXPECT_EQ(big.y.value, -32768);
    const win32::MAT2 identity = CFontTTF::IdentityMatrix();
    EXPECT_EQ(identity.eM11.value, 1);
    EXPECT_EQ(identity.eM12.value, 0);
    EXPECT_EQ(identity.eM22.value, 1);
}

TEST(Outline_Renderer, BadOutlinesStayWithinTheBufferAndTheFixedRoom)
{
    struct Case {
        const char* name;
        std::function<std::vector<BYTE>()> make;
        std::vector<LONG> counts;
    };
    // Builds equal contours of one line record each, to run past the room for points or the list
    // of contours.
    auto many = [](int contours, int pointsEach) {
        Outline_Bytes o;
        std::vector<std::pair<int16_t, int16_t>> points(static_cast<size_t>(pointsEach), {1, 1});
        for (int i = 0; i < contours; ++i)
            o.Contour(0, 0).Record(win32::TT_PRIM_LINE, points);
        return o.bytes();
    };
    // In the last two rows the limits are the renderer's own. Contours of 1500 points take 1502
    // places each; two fit, the third does not, and the first two are still drawn. Contours past
    // TS_GLYPH_CONTOURS are dropped and the earlier ones kept.
    const Case cases[] = {
        {"header_size_beyond_buffer",
         [] {
             Outline_Bytes o;
             o.Contour(0, 0).Record(win32::TT_PRIM_LINE, {{1, 1}});
             std::vector<BYTE> b = o.bytes();
             // The header still gives the full size, now 4 bytes more than the buffer holds, so
             // nothing is drawn.
             b.resize(b.size() - 4);
             return b;
         },
         {}},
        {"record_beyond_its_contour",
         [] {
             Outline_Bytes o;
             o.Contour(0, 0).Record(win32::TT_PRIM_LINE, {{1, 1}}).Record(win32::TT_PRIM_LINE, {{2, 2}});
             std::vector<BYTE> b = o.bytes();
             // Past the header and the 12-byte first record, the count follows the 2-byte type.
             // 200 points would run beyond the contour, so that record is ignored and the first
             // one gives 1 + 2 points.
             b[sizeof(win32::TTPOLYGONHEADER) + 12 + 2] = 200; // second record claims 200 points
             return b;
         },
         {3}},
        {"other_header_type_ends_the_walk",
         [] {
             Outline_Bytes o;
             o.Contour(0, 0).Record(win32::TT_PRIM_LINE, {{1, 1}}).Contour(0, 0).Record(win32::TT_PRIM_LINE, {{1, 1}});
             std::vector<BYTE> b = o.bytes();
             // Skips the first contour and the 4-byte size of the second header to reach its type.
             // The walk stops there and the first contour is still drawn.
             b[sizeof(win32::TTPOLYGONHEADER) + 12 + 4] = 25;
             return b;
         },
         {3}},
        {"tiny_buffer", [] { return std::vector<BYTE>(3, 0); }, {}},
        {"points_beyond_the_room_end_the_glyph", [&] { return many(3, 1500); }, {1502, 1502}},
        {"contours_beyond_the_list_are_left_out", [&] { return many(TS_GLYPH_CONTOURS + 5, 1); },
         std::vector<LONG>(TS_GLYPH_CONTOURS, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording_Font font;
        std::vector<BYTE> bytes = c.make();
        tsf_test::write_fuzz_seed("glyph_outline", std::string("outline_") + c.name, bytes.data(), bytes.size());
        font.DrawGlyphOutline(nullptr, bytes.data(), static_cast<DWORD>(bytes.size()), 0);
        EXPECT_EQ(font.counts, c.counts);
    }
}

// Driving the renderer directly, as the text callback does.
TEST_F(ImportTextFixture, AngleWithinASnapOfAFullTurnIsNone)
{
    CTTF renderer;
    renderer.SetFaceName(u"DejaVu Sans");
    const size_t start = engine::CallsOf(static_cast<ITsDocument*>(block_)).size();
    // An angle this close to 360 must be treated as 0, so the text keeps the upright font and
    // anchor.
    renderer.DrawOutlineText(&context(), 100, 100, 1000, 359.99999999, 1.0, 1.0, u"l", context().m_vectorBlock, 0);
    renderer.DrawOutlineText(&context(), 100, 100, 1000, 90.0, 1.0, 1.0, u"l", context().m_vectorBlock, 0);
    const Calls all = engine::CallsOf(static_cast<ITsDocument*>(block_));
    const Calls calls(all.begin() + static_cast<long>(start), all.end());
    // Each drawing makes five calls: start, font, text, one glyph and end. The line width and the
    // text element are not among them, so the second drawing begins at index 5.
    ASSERT_EQ(calls.size(), 10u);
    // The recorded angle is in tenths of a degree: 0 here, 900 for the quarter turn.
    EXPECT_EQ(calls[1], "AppendLogFont 92 -1000 0 \"DejaVu Sans\"");
    EXPECT_EQ(calls[2], "AppendText 100,999 \"l\"");
    EXPECT_EQ(calls[6], "AppendLogFont 92 -1000 900 \"DejaVu Sans\"");
    // The anchor offset turns with the text and points left instead of up: 100 minus a hair less
    // than 900 is cut toward zero to -799.
    EXPECT_EQ(calls[7], "AppendText -799,99 \"l\"");
}

} // namespace
