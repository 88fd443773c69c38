// The system's text measurer: faces of the shared face library measured with FreeType in font
// units, so that a font made at its EM-square height reports advances exactly as its outlines
// store them.
#include "platform/gdi/text_measure.h"

#include "platform/gdi/face_library.h"

#include FT_ADVANCES_H

namespace gdi {

// The caller must ensure i < length, as the first unit is read unchecked; length only guards the
// look at a second one.
uint32_t next_code_point(const char16_t* text, int32_t length, int32_t& i)
{
    const uint32_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i < length) {
            const uint32_t low = text[i];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ++i;
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        // Here i has moved past the high surrogate only, so the unit after it is decoded on its
        // own next time.
        return 0xFFFD;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return 0xFFFD;
    return unit;
}

namespace {

class FreeType_Font : public Measuring_Font {
public:
    FreeType_Font(std::shared_ptr<Face> face, int32_t height) : face_(std::move(face)), height_(height) {}
    bool outline_em_square(uint32_t& em_square) const override;
    bool text_extent(const char16_t* text, int32_t length, Text_Extent& extent) const override;

private:
    std::shared_ptr<Face> face_;
    int32_t height_;
};

class FreeType_Measurer : public Text_Measurer {
public:
    std::unique_ptr<Measuring_Font> create_font(const Logical_Font& font) override
    {
        std::lock_guard<std::recursive_mutex> lock(face_mutex());
        std::shared_ptr<Face> face = find_face(font);
        if (!face)
            return nullptr;
        int32_t height = font.height < 0 ? -font.height : font.height;
        // Height 0 takes the em square itself, which makes the scale in text_extent exactly 1.
        if (height == 0)
            height = face->face->units_per_EM;
        return std::make_unique<FreeType_Font>(std::move(face), height);
    }
};

bool FreeType_Font::outline_em_square(uint32_t& em_square) const
{
    em_square = face_->face->units_per_EM;
    return true;
}

bool FreeType_Font::text_extent(const char16_t* text, int32_t length, Text_Extent& extent) const
{
    if (length < 0 || (length > 0 && !text))
        return false;
    // Fonts made from the same Face share its FT_Face and its advance cache, so both are used
    // under the lock.
    std::lock_guard<std::recursive_mutex> lock(face_mutex());
    FT_Face face = face_->face;
    int64_t width = 0;
    for (int32_t i = 0; i < length;) {
        const uint32_t cp = next_code_point(text, length, i);
        // Cached advances are in font units and do not depend on height_, so fonts of different
        // heights can share them.
        auto known = face_->advances.find(cp);
        if (known != face_->advances.end()) {
            width += known->second;
            continue;
        }
        // With FT_LOAD_NO_SCALE FreeType answers whole font units rather than 16.16 pixels, so the
        // narrowing cast below drops no fraction.
        FT_Fixed advance = 0;
        // A character the face lacks is measured as its missing-glyph box (glyph 0).
        if (FT_Get_Advance(face, FT_Get_Char_Index(face, cp), FT_LOAD_NO_SCALE, &advance) != 0)
            return false;
        face_->advances.emplace(cp, static_cast<int32_t>(advance));
        width += advance;
    }
    const int64_t em = face->units_per_EM;
    // The descender is normally negative, so subtracting it adds the depth: 1900 and -500 give a
    // line of 2400.
    const int64_t line = static_cast<int64_t>(face->ascender) - face->descender;
    // Scaling the sum once, and adding half an em before dividing, rounds to nearest without
    // piling up an error per character: 3000 units at height 16 and em 2048 are 23.44, so 23.
    const int64_t cx = (width * height_ + em / 2) / em;
    const int64_t cy = (line * height_ + em / 2) / em;
    // A result beyond 32 bits fails before extent is written, so the caller's values stay as they
    // were.
    if (cx > INT32_MAX || cy > INT32_MAX)
        return false;
    extent.cx = static_cast<int32_t>(cx);
    extent.cy = static_cast<int32_t>(cy);
    return true;
}

Text_Measurer* g_installed = nullptr;

} // namespace

Text_Measurer& system_text_measurer()
{
    // Built on the first call and kept until the program exits, so the returned reference can be
    // held.
    static FreeType_Measurer measurer;
    return measurer;
}

Text_Measurer& text_measurer()
{
    return g_installed ? *g_installed : system_text_measurer();
}

Text_Measurer* set_text_measurer(Text_Measurer* measurer)
{
    Text_Measurer* previous = g_installed;
    g_installed = measurer;
    return previous;
}

} // namespace gdi
