/*
 * Checks the glyph outlines GetGlyphOutlineW returns against FreeType's own reading of the same
 * font files, and the rules for device contexts and the fonts selected into them. Selected_Font
 * sets up a context with a font, fetch asks for the size and then the bytes, and walk parses those
 * bytes into a Box whose extremes are compared with FreeType's. Private faces are added before a
 * font is made under their name and removed once the Selected_Font using them has gone out of
 * scope. The DejaVu files must be installed at the paths below, while the Type 1 test skips itself
 * when its file cannot be read.
 */
#include "platform/gdi/private_faces.h"
#include "platform/gdi/wingdi.h"
#include "tests/support/seeds.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace win32;

const char* const kSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kMonoFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// FIXED keeps its fraction before its whole part, so {0, 1} is 1.0 and {0, 0} is 0.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The fraction counts 65536ths upwards from value, for negative numbers too: -1.25 is value -2
// with fract 49152, and -2 + 0.75 gives it back.
double to_double(FIXED f) { return f.value + f.fract / 65536.0; }

LOGFONTW font_of(const char16_t* face, LONG height)
{
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    std::u16string name(face);
    // Copies at most 31 units and no terminator; the zeroed structure supplies the final 0.
    name.copy(font.lfFaceName, 31);
    return font;
}

// A device context with a font selected, put back and released at the end.
class Selected_Font {
public:
    explicit Selected_Font(const LOGFONTW& font)
        : font_(CreateFontIndirectW(&font)), dc_(GetDC(GetDesktopWindow())), old_(SelectObject(dc_, font_))
    {
    }
    ~Selected_Font()
    {
        // The old font has to go back first: a font that is still selected is not deleted, as the
        // Device_Context test shows.
        SelectObject(dc_, old_);
        DeleteObject(font_);
        ReleaseDC(GetDesktopWindow(), dc_);
    }
    HDC dc() const { return dc_; }

private:
    // Members are initialised in this order, and old_ needs both the font and the context to exist
    // already.
    HFONT font_;
    HDC dc_;
    HGDIOBJ old_;
};

// result keeps what the sizing call returned: the byte count, 0 for a glyph without an outline, or
// GDI_ERROR. bytes stays empty in the last two cases.
struct Outline {
    DWORD result = 0;
    GLYPHMETRICS metrics{};
    std::vector<unsigned char> bytes;
};

// Fetches in two calls, as the interface expects: one with no buffer to learn the size, one with a
// buffer of exactly that size. The second must report the same size and the same metrics,
// otherwise the first answer could not be relied on for allocating.
Outline fetch(HDC dc, char16_t c)
{
    Outline out;
    out.result = GetGlyphOutlineW(dc, c, GGO_NATIVE, &out.metrics, 0, nullptr, &kIdentity);
    // GDI_ERROR is a large unsigned number, so without this check it would be taken for a size to
    // allocate.
    if (out.result == 0 || out.result == GDI_ERROR)
        return out;
    // A fill other than zero makes bytes the call leaves unwritten show up as bad records in walk
    // instead of passing for zero coordinates.
    out.bytes.assign(out.result, 0xCD);
    GLYPHMETRICS again{};
    EXPECT_EQ(GetGlyphOutlineW(dc, c, GGO_NATIVE, &again, out.result, out.bytes.data(), &kIdentity), out.result);
    EXPECT_EQ(std::memcmp(&again, &out.metrics, sizeof again), 0);
    return out;
}

struct Box {
    // The limits start inside out, so the first point taken sets all four. With no points they
    // stay that way and fail a comparison with a real box.
    double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
    int spline_records = 0;
    void take(const POINTFX& p)
    {
        min_x = std::min(min_x, to_double(p.x));
        max_x = std::max(max_x, to_double(p.x));
        min_y = std::min(min_y, to_double(p.y));
        max_y = std::max(max_y, to_double(p.y));
    }
};

// Walks the native layout, checking its framing, and boxes every point.
Box walk(const std::vector<unsigned char>& bytes)
{
    Box box;
    size_t at = 0;
    // The bytes hold a run of polygons, one per contour. Each starts with a header whose cb counts
    // the header itself and the curve records behind it, so adding cb leads to the next polygon.
    while (at < bytes.size()) {
        TTPOLYGONHEADER header;
        EXPECT_LE(at + sizeof header, bytes.size());
        // Structures are copied out of the byte buffer rather than read in place, so the walk
        // needs no alignment from the offsets.
        std::memcpy(&header, &bytes[at], sizeof header);
        EXPECT_EQ(header.dwType, TT_POLYGON_TYPE);
        EXPECT_GE(header.cb, sizeof header);
        EXPECT_LE(at + header.cb, bytes.size());
        box.take(header.pfxStart);
        size_t record = at + sizeof header;
        while (record < at + header.cb) {
            // A record opens with two words, its type and its number of points.
            WORD head[2];
            std::memcpy(head, &bytes[record], sizeof head);
            EXPECT_TRUE(head[0] == TT_PRIM_LINE || head[0] == TT_PRIM_QSPLINE);
            EXPECT_GT(head[1], 0);
            if (head[0] == TT_PRIM_QSPLINE)
                ++box.spline_records;
            for (WORD i = 0; i < head[1]; ++i) {
                POINTFX p;
                // The points follow the 4-byte head at 8 bytes apiece, two FIXED values each. A
                // record with 3 points therefore takes 4 + 24 = 28 bytes. Off-curve points are
                // boxed like the others.
                std::memcpy(&p, &bytes[record + 4 + 8 * i], sizeof p);
                box.take(p);
            }
            record += 4 + 8 * size_t{head[1]};
        }
        // The records must fill the polygon exactly; stopping beyond its end means a count and cb
        // disagree.
        EXPECT_EQ(record, at + header.cb);
        // The expectations above report a bad cb but do not stop the walk. A cb of 0 would leave
        // the offset where it is and loop for ever.
        if (header.cb < sizeof header)
            break;
        at += header.cb;
    }
    return box;
}

std::vector<char> file_bytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads each character in FreeType at the size the selected font asks for and compares advance and
// extremes, allowing one unit for rounding.
TEST(Glyph_Outline, DejaVuStringMatchesFreeTypeBoxesAtTheEmHeight)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kSansFile, 0, &face), 0);
    // A width of 0 means the same as the height. 1000 pixels to the em matches the font height of
    // -1000 below, where the minus sign asks for the em height rather than the cell height.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 1000), 0);

    Selected_Font selected(font_of(u"DejaVu Sans", -1000));
    for (char16_t c : std::u16string(u"Hygienic Q&@\u00e9")) {
        SCOPED_TRACE(static_cast<int>(c));
        // Hinting would move points to the pixel grid, and a bitmap would carry no outline to
        // compare.
        ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        const Outline outline = fetch(selected.dc(), c);
        // FreeType gives advances and coordinates in 64ths of a pixel, so an advance of 640 means
        // 10.
        EXPECT_NEAR(outline.metrics.gmCellIncX, face->glyph->advance.x / 64.0, 1.0);
        // A space has nothing to draw: the size is 0, which is not an error, and the metrics still
        // carry its advance.
        if (c == u' ') {
            EXPECT_EQ(outline.result, 0u);
            continue;
        }
        // Checked apart from the size, because GDI_ERROR is also greater than 0.
        ASSERT_NE(outline.result, GDI_ERROR);
        ASSERT_GT(outline.result, 0u);
        FT_BBox expected;
        // The control box takes in off-curve points, just as walk does, so the two can be compared
        // without working out the curves.
        FT_Outline_Get_CBox(&face->glyph->outline, &expected);
        const Box box = walk(outline.bytes);
        EXPECT_NEAR(box.min_x, expected.xMin / 64.0, 1.0);
        EXPECT_NEAR(box.max_x, expected.xMax / 64.0, 1.0);
        EXPECT_NEAR(box.min_y, expected.yMin / 64.0, 1.0);
        EXPECT_NEAR(box.max_y, expected.yMax / 64.0, 1.0);
        // The bowl of the Q is curved, so an outline made of lines alone would be wrong even if
        // its box fitted.
        if (c == u'Q') {
            EXPECT_GT(box.spline_records, 0);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(Glyph_Outline, HeightSignChoosesEmOrCell)
{
    Selected_Font em(font_of(u"DejaVu Sans", -1000));
    Selected_Font cell(font_of(u"DejaVu Sans", 1000));
    const Outline by_em = fetch(em.dc(), u'H');
    const Outline by_cell = fetch(cell.dc(), u'H');
    // The cell holds ascent and descent, so a cell of 1000 is a smaller em.
    EXPECT_LT(by_cell.metrics.gmBlackBoxY, by_em.metrics.gmBlackBoxY);
    // The lower bound catches a cell height scaled down far too much, which the first comparison
    // alone would accept.
    EXPECT_GT(by_cell.metrics.gmBlackBoxY, by_em.metrics.gmBlackBoxY / 2);
}

// Takes a call that works and spoils it in one respect per row, so that a refusal can be put down
// to that argument.
TEST(Glyph_Outline, RefusedCalls)
{
    Selected_Font selected(font_of(u"DejaVu Sans", -1000));
    GLYPHMETRICS metrics{};
    const DWORD size = GetGlyphOutlineW(selected.dc(), u'A', GGO_NATIVE, &metrics, 0, nullptr, &kIdentity);
    // Has to come before the buffer is made: GDI_ERROR minus one would ask for about 4 GB.
    ASSERT_NE(size, GDI_ERROR);
    std::vector<unsigned char> small(size - 1);
    const MAT2 doubled = {{0, 2}, {0, 0}, {0, 0}, {0, 2}};
    struct Case {
        const char* name;
        HDC dc;
        UINT format;
        GLYPHMETRICS* metrics;
        DWORD size;
        void* buffer;
        const MAT2* matrix;
    };
    // The first row offers a buffer one byte short of the size just reported. The unknown_dc row
    // passes the address of a local variable, a value GetDC never handed out.
    const Case cases[] = {
        {"buffer_too_small", selected.dc(), GGO_NATIVE, &metrics, size - 1, small.data(), &kIdentity},
        {"not_identity", selected.dc(), GGO_NATIVE, &metrics, 0, nullptr, &doubled},
        {"no_matrix", selected.dc(), GGO_NATIVE, &metrics, 0, nullptr, nullptr},
        {"no_metrics", selected.dc(), GGO_NATIVE, nullptr, 0, nullptr, &kIdentity},
        {"other_format", selected.dc(), 1, &metrics, 0, nullptr, &kIdentity},
        {"unknown_dc", reinterpret_cast<HDC>(&metrics), GGO_NATIVE, &metrics, 0, nullptr, &kIdentity},
        {"null_dc", nullptr, GGO_NATIVE, &metrics, 0, nullptr, &kIdentity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetGlyphOutlineW(c.dc, u'A', c.format, c.metrics, c.size, c.buffer, c.matrix), GDI_ERROR);
    }
}

TEST(Glyph_Outline, HugeHeightThatDoesNotFitFixedIsRefused)
{
    // The whole part of a FIXED is a signed 16-bit number, at most 32767. With an em of two
    // thousand million units the points of an A lie far beyond that, so the call must fail rather
    // than wrap.
    Selected_Font selected(font_of(u"DejaVu Sans", -2000000000));
    GLYPHMETRICS metrics{};
    EXPECT_EQ(GetGlyphOutlineW(selected.dc(), u'A', GGO_NATIVE, &metrics, 0, nullptr, &kIdentity), GDI_ERROR);
}

TEST(Glyph_Outline, PrivateFaceIsFoundByTheFont)
{
    const std::vector<char> mono = file_bytes(kMonoFile);
    // The fuzz target reads the characters to outline from the last 8 bytes.
    std::string seed(mono.begin(), mono.end());
    // The length is given because the literal holds zeros and would otherwise end after the A. It
    // adds four UTF-16 units, low byte first.
    seed.append("A\0g\0Q\0@\0", 8);
    tsf_test::write_fuzz_seed("glyph_outline", "dejavu_sans_mono", seed);
    const gdi::Private_Face face = gdi::add_private_face(u"Outline Test Face", mono.data(), mono.size());
    ASSERT_NE(face, 0u);
    {
        // The inner scope releases the font and the context before the face is removed.
        Selected_Font selected(font_of(u"Outline Test Face", -1000));
        // Equal advances for i and W show that the monospaced private face was used and not a
        // proportional fallback.
        EXPECT_EQ(fetch(selected.dc(), u'i').metrics.gmCellIncX, fetch(selected.dc(), u'W').metrics.gmCellIncX);
    }
    EXPECT_TRUE(gdi::remove_private_face(face));
}

// Cubic outlines (here a Type 1 face) come out as quadratic pieces that follow the curve.
TEST(Glyph_Outline, CubicOutlinesBecomeQuadraticSplines)
{
    const char* const path = "/usr/share/groff/1.22.4/font/devps/freeeuro.pfa";
    const std::vector<char> cubic = file_bytes(path);
    // file_bytes gives an empty vector for a file it cannot open, which here means the font is not
    // installed.
    if (cubic.empty())
        GTEST_SKIP() << "no Type 1 face at " << path;
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    // FreeType reads from this memory without copying it, so the vector has to outlive the face.
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(cubic.data()),
                                 static_cast<FT_Long>(cubic.size()), 0, &face),
              0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 1000), 0);
    ASSERT_EQ(FT_Load_Char(face, 0x20AC, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_BBox exact;
    // Takes the exact extent of the curve, not the control box: cubic control points lie elsewhere
    // than those of the quadratic pieces, so control boxes would not be comparable.
    FT_Outline_Get_BBox(&face->glyph->outline, &exact);

    const gdi::Private_Face added = gdi::add_private_face(u"Cubic Test Face", cubic.data(), cubic.size());
    ASSERT_NE(added, 0u);
    {
        Selected_Font selected(font_of(u"Cubic Test Face", -1000));
        const Outline outline = fetch(selected.dc(), 0x20AC);
        ASSERT_NE(outline.result, GDI_ERROR);
        ASSERT_GT(outline.result, 0u);
        const Box box = walk(outline.bytes);
        EXPECT_GT(box.spline_records, 0);
        // Control points of the pieces stray a little beyond the curve itself.
        EXPECT_NEAR(box.min_x, exact.xMin / 64.0, 2.0);
        EXPECT_NEAR(box.max_x, exact.xMax / 64.0, 2.0);
        EXPECT_NEAR(box.min_y, exact.yMin / 64.0, 2.0);
        EXPECT_NEAR(box.max_y, exact.yMax / 64.0, 2.0);
    }
    EXPECT_TRUE(gdi::remove_private_face(added));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Follows one font and one context from creation to release, then uses both handles again to see
// them refused.
TEST(Device_Context, HandlesAreCheckedAndSelectedFontsKept)
{
    const LOGFONTW description = font_of(u"DejaVu Sans", -12);
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    HFONT font = CreateFontIndirectW(&description);
    ASSERT_NE(font, nullptr);
    HDC dc = GetDC(GetDesktopWindow());
    ASSERT_NE(dc, nullptr);
    // Success returns the previous mode, which for a fresh context is MM_TEXT; 0 means the call
    // was refused.
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, 8), 0);
    HGDIOBJ stock = SelectObject(dc, font);
    ASSERT_NE(stock, nullptr);
    // A context is a live handle but not an object that can be selected, and the refusal must
    // leave the font in place, as the next two checks rely on.
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(dc)), nullptr);
    EXPECT_EQ(DeleteObject(font), FALSE); // still selected
    EXPECT_EQ(SelectObject(dc, stock), font);
    EXPECT_EQ(DeleteObject(stock), TRUE); // stock objects stay
    EXPECT_EQ(DeleteObject(font), TRUE);
    EXPECT_EQ(DeleteObject(font), FALSE);
    // The handle went stale with the deletion, so it can no longer be selected.
    EXPECT_EQ(SelectObject(dc, font), nullptr);
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), dc), 1);
    // A second release finds nothing to release, and the context no longer takes settings either.
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), dc), 0);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), 0);
}

} // namespace
