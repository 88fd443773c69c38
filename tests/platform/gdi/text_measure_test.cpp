/*
 * Checks text measuring: the rules that the system measurer and the fake one share, how the system
 * measurer picks a face, and the UTF-16 decoding. Measurer_Contract runs its tests once per
 * measurer, so the fake cannot drift from the real one in what they cover. Those tests mostly
 * measure at the height of the em square, which em_font learns from a first font before it makes
 * the second. The System_Measurer tests tell faces apart by comparing widths of text.
 */
#include "platform/gdi/text_measure.h"
#include "tests/platform/gdi/fake_text_measurer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using gdi::Logical_Font;
using gdi::Measuring_Font;
using gdi::Text_Extent;
using gdi::Text_Measurer;

Logical_Font logical_font(const char16_t* face, int32_t height, bool bold = false, bool italic = false)
{
    Logical_Font font;
    font.height = height;
    // 700 is the usual weight for bold, and 0 leaves the weight to the font mapper.
    font.weight = bold ? 700 : 0;
    font.italic = italic ? 1 : 0;
    // A Windows logical font has room for 31 units of face name and a terminator, so longer names
    // are cut.
    for (int i = 0; face[i] && i < 31; ++i)
        font.face_name[i] = face[i];
    return font;
}

// Expects success, so a refused call has to be tested through text_extent directly, as
// NegativeLengthIsRefused does.
int32_t width(const Measuring_Font& font, const std::u16string& text)
{
    Text_Extent extent;
    EXPECT_TRUE(font.text_extent(text.data(), static_cast<int32_t>(text.size()), extent));
    return extent.cx;
}

// What the text bounds rely on, whichever measurer stands behind them.
class Measurer_Contract : public ::testing::TestWithParam<const char*> {
protected:
    Text_Measurer& measurer()
    {
        // Wrapped in a string so that the text is compared and not the pointer.
        if (std::string(GetParam()) == "fake")
            return fake_;
        return gdi::system_text_measurer();
    }
    // The font at its EM-square height, as the bounds measure it.
    std::unique_ptr<Measuring_Font> em_font(uint32_t& em)
    {
        // The em size belongs to the face and is unknown until a font exists, so a probe of
        // arbitrary height is made just to ask for it. A failure returns null, which the callers
        // assert on before measuring.
        auto probe = measurer().create_font(logical_font(u"DejaVu Sans", 2048));
        EXPECT_TRUE(probe);
        em = 0;
        if (!probe || !probe->outline_em_square(em))
            return nullptr;
        return measurer().create_font(logical_font(u"DejaVu Sans", static_cast<int32_t>(em)));
    }
    // Belongs to the fixture, so each test starts with a new fake.
    tsf_test::Fake_Text_Measurer fake_;
};

TEST_P(Measurer_Contract, ExtentAddsUpCharacterAdvancesAtTheEmSquare)
{
    uint32_t em = 0;
    auto font = em_font(em);
    ASSERT_TRUE(font);
    EXPECT_GT(em, 0u);
    EXPECT_EQ(width(*font, u""), 0);
    const int32_t one = width(*font, u"A");
    EXPECT_GT(one, 0);
    // At the em height one logical unit is one design unit, so advances add up with no rounding
    // between them.
    EXPECT_EQ(width(*font, u"AAA"), 3 * one);
    Text_Extent extent;
    ASSERT_TRUE(font->text_extent(u"A", 1, extent));
    EXPECT_GT(extent.cy, 0);
}

TEST_P(Measurer_Contract, ExtentScalesWithTheHeight)
{
    uint32_t em = 0;
    auto font = em_font(em);
    ASSERT_TRUE(font);
    auto twice = measurer().create_font(logical_font(u"DejaVu Sans", static_cast<int32_t>(2 * em)));
    ASSERT_TRUE(twice);
    const int32_t at_em = width(*font, u"Hello");
    // The allowance of one covers rounding to whole units at the doubled height.
    EXPECT_NEAR(width(*twice, u"Hello"), 2 * at_em, 1);
    // The sign of a logical-font height does not change the size measured.
    auto negative = measurer().create_font(logical_font(u"DejaVu Sans", -static_cast<int32_t>(em)));
    ASSERT_TRUE(negative);
    EXPECT_EQ(width(*negative, u"Hello"), at_em);
}

TEST_P(Measurer_Contract, SurrogatePairIsOneCharacterAndLoneSurrogatesAreReplaced)
{
    uint32_t em = 0;
    auto font = em_font(em);
    ASSERT_TRUE(font);
    // The pair decodes as 0x10000 + 0 * 0x400 + 0x300 = 0x10300.
    const std::u16string pair = {0xD800, 0xDF00};  // U+10300
    const std::u16string lone = {0xD800, 0x0041};
    const std::u16string replaced = {0xFFFD, 0x0041};
    // Two replacement characters would be the width if each half were measured by itself.
    EXPECT_NE(width(*font, pair), 2 * width(*font, u"\uFFFD"));
    EXPECT_EQ(width(*font, lone), width(*font, replaced));
    EXPECT_EQ(width(*font, std::u16string{0xDF00}), width(*font, u"\uFFFD"));
    // Only the units within the length count: a high surrogate at the end stands alone.
    Text_Extent cut;
    // With a length of 1 the low half is out of bounds, though it is there in memory, and must not
    // be read to complete the pair.
    ASSERT_TRUE(font->text_extent(pair.data(), 1, cut));
    EXPECT_EQ(cut.cx, width(*font, u"\uFFFD"));
}

TEST_P(Measurer_Contract, NegativeLengthIsRefused)
{
    uint32_t em = 0;
    auto font = em_font(em);
    ASSERT_TRUE(font);
    Text_Extent extent;
    EXPECT_FALSE(font->text_extent(u"A", -1, extent));
}

// The names are the ones measurer() looks at; anything but "fake" selects the system measurer.
INSTANTIATE_TEST_SUITE_P(Measurers, Measurer_Contract, ::testing::Values("system", "fake"));

TEST(System_Measurer, FaceNameAndStyleChooseTheFace)
{
    Text_Measurer& system = gdi::system_text_measurer();
    auto mono = system.create_font(logical_font(u"DejaVu Sans Mono", 2048));
    auto sans = system.create_font(logical_font(u"DejaVu Sans", 2048));
    auto bold = system.create_font(logical_font(u"DejaVu Sans", 2048, true));
    ASSERT_TRUE(mono && sans && bold);
    // The name alone must lead to the monospaced face, and the weight to a broader one.
    EXPECT_EQ(width(*mono, u"iiii"), width(*mono, u"WWWW"));
    EXPECT_LT(width(*sans, u"iiii"), width(*sans, u"WWWW"));
    EXPECT_GT(width(*bold, u"Hello"), width(*sans, u"Hello"));
}

TEST(System_Measurer, UnknownOrEmptyFaceFallsBackToAFace)
{
    Text_Measurer& system = gdi::system_text_measurer();
    for (const char16_t* face : {u"No Such Face Anywhere", u""}) {
        auto font = system.create_font(logical_font(face, 2048));
        ASSERT_TRUE(font);
        uint32_t em = 0;
        EXPECT_TRUE(font->outline_em_square(em));
        EXPECT_GT(width(*font, u"x"), 0);
    }
}

// When no face has the wanted name, the pitch and family bits decide whether the substitute is
// monospaced.
TEST(System_Measurer, PitchAndFamilyStandInForAMissingFace)
{
    Text_Measurer& system = gdi::system_text_measurer();
    struct Case {
        const char* name;
        uint8_t pitch_and_family;
        bool fixed;
    };
    // The low two bits give the pitch, 1 fixed and 2 variable, and the high four bits the family.
    // So 0x22 is the swiss family 0x20 with variable pitch 2, and 0x30 is the modern family with
    // no pitch stated.
    const Case cases[] = {{"fixed_pitch", 0x01, true}, {"modern_family", 0x30, true}, {"swiss_variable", 0x22, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Logical_Font wanted = logical_font(u"No Such Face Anywhere", 2048);
        wanted.pitch_and_family = c.pitch_and_family;
        auto font = system.create_font(wanted);
        ASSERT_TRUE(font);
        EXPECT_EQ(width(*font, u"iiii") == width(*font, u"WWWW"), c.fixed);
    }
    // An installed face keeps its own shape whatever the bits say.
    Logical_Font sans = logical_font(u"DejaVu Sans", 2048);
    // 0x31 asks for modern and fixed pitch, against the real shape of DejaVu Sans.
    sans.pitch_and_family = 0x31;
    auto font = system.create_font(sans);
    ASSERT_TRUE(font);
    EXPECT_LT(width(*font, u"iiii"), width(*font, u"WWWW"));
}

TEST(System_Measurer, InstalledMeasurerIsInEffectForItsScope)
{
    tsf_test::Fake_Text_Measurer fake;
    {
        // The fake must outlive the scope object, whose end puts the system measurer back.
        tsf_test::Scoped_Text_Measurer scope(fake);
        EXPECT_EQ(&gdi::text_measurer(), &fake);
    }
    EXPECT_EQ(&gdi::text_measurer(), &gdi::system_text_measurer());
}

struct Decode_Case {
    std::u16string text;
    std::vector<uint32_t> code_points;
};

TEST(Next_Code_Point, DecodesUtf16)
{
    // A pair gives 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00). For D83D DE00 that is
    // 0x10000 + 0xF400 + 0x200 = 0x1F600. In the row with two high surrogates the first must use
    // up one unit and no more, or the pair behind it would be lost.
    const Decode_Case cases[] = {
        {u"Ab", {0x41, 0x62}},
        {{0xD83D, 0xDE00}, {0x1F600}},
        {{0xDBFF, 0xDFFF}, {0x10FFFF}},
        {{0xD800}, {0xFFFD}},                  // high surrogate at the end
        {{0xD800, 0xD800, 0xDC00}, {0xFFFD, 0x10000}},
        {{0xDC00, 0x41}, {0xFFFD, 0x41}},      // low surrogate first
        {{0xFFFF, 0xE000}, {0xFFFF, 0xE000}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> got;
        // The loop has no step of its own: next_code_point moves i past the one or two units it
        // read.
        for (int32_t i = 0; i < static_cast<int32_t>(c.text.size());)
            got.push_back(gdi::next_code_point(c.text.data(), static_cast<int32_t>(c.text.size()), i));
        EXPECT_EQ(got, c.code_points);
    }
}

} // namespace
