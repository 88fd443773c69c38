#pragma once
// Text measuring of the platform's font services: a font built from logical-font fields,
// the EM square of its outlines and the extent of a UTF-16 string in it.
// The W2D text bounds use it through text_measurer(); tests install a fake.
#include <cstdint>
#include <memory>

namespace gdi {

// The fields of a logical font that the measuring uses. Face name: UTF-16, NUL-terminated.
struct Logical_Font {
    int32_t height = 0;            // em height in device units (the sign is ignored)
    int32_t width = 0;
    int32_t weight = 0;            // 700 and above is bold
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike_out = 0;
    uint8_t charset = 0;
    uint8_t out_precision = 0;
    uint8_t clip_precision = 0;
    uint8_t quality = 0;
    uint8_t pitch_and_family = 0;  // pitch in bits 0-1, family in bits 4-6
    char16_t face_name[32] = {};
};

struct Text_Extent {
    int32_t cx = 0;
    int32_t cy = 0;
};

// A font created from a Logical_Font, in effect while it lives.
class Measuring_Font {
public:
    virtual ~Measuring_Font() = default;
    // The EM square of the font's outlines; false when the font has no outline metrics.
    virtual bool outline_em_square(uint32_t& em_square) const = 0;
    // Width and height of the first length units of text in this font; surrogate pairs
    // count as one character. False when the extent cannot be taken.
    virtual bool text_extent(const char16_t* text, int32_t length, Text_Extent& extent) const = 0;
};

class Text_Measurer {
public:
    virtual ~Text_Measurer() = default;
    // Null when no font can be made from the fields.
    virtual std::unique_ptr<Measuring_Font> create_font(const Logical_Font& font) = 0;
};

// The measurer in effect: the one installed, else the system's (FreeType over fontconfig).
Text_Measurer& text_measurer();
// Installs a measurer (not owned) and returns the previous one; null restores the system's.
Text_Measurer* set_text_measurer(Text_Measurer* measurer);

// The system's measurer, whatever is installed.
Text_Measurer& system_text_measurer();

// Decodes the UTF-16 unit at text[i] (and its low surrogate); a lone surrogate is U+FFFD.
// Returns the code point and advances i past the units used.
uint32_t next_code_point(const char16_t* text, int32_t length, int32_t& i);

} // namespace gdi
