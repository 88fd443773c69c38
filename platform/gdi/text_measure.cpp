// The system's text measurer: faces found through fontconfig (or a fixed table of files when
// fontconfig finds nothing) and measured with FreeType in font units, so that a font made at
// its EM-square height reports advances exactly as its outlines store them.
#include "platform/gdi/text_measure.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

namespace gdi {

uint32_t next_code_point(const char16_t* text, int32_t length, int32_t& i)
{
    const uint32_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i < length) {
            const uint32_t low = text[i];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                ++i;
                return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        return 0xFFFD;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return 0xFFFD;
    return unit;
}

namespace {

// Tried in order when fontconfig is missing or names no loadable file.
const char* const kFallbackFaces[4][3] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans.ttf", nullptr},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf", nullptr},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", "/usr/share/fonts/dejavu/DejaVuSans-Oblique.ttf", nullptr},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf", "/usr/share/fonts/dejavu/DejaVuSans-BoldOblique.ttf", nullptr},
};

std::string to_utf8(const char16_t* text)
{
    int32_t length = 0;
    while (length < 31 && text[length] != 0)
        ++length;
    std::string out;
    for (int32_t i = 0; i < length;) {
        uint32_t cp = next_code_point(text, length, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// One loaded face with the advances asked of it so far (font units).
struct Face {
    FT_Face face = nullptr;
    std::unordered_map<uint32_t, int32_t> advances;
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
    }
};

// What picks a face: the name, the style and the pitch and family bits.
struct Request {
    std::string family;
    bool bold = false;
    bool italic = false;
    uint8_t pitch_and_family = 0;
    bool operator<(const Request& other) const
    {
        return std::tie(family, bold, italic, pitch_and_family) <
               std::tie(other.family, other.bold, other.italic, other.pitch_and_family);
    }
};

const uint8_t kFixedPitch = 1;

// The generic family of the family bits, or null for "don't care".
const char* generic_family(uint8_t pitch_and_family)
{
    switch (pitch_and_family & 0xF0) {
    case 0x10: return "serif";
    case 0x20: return "sans-serif";
    case 0x30: return "monospace";
    case 0x40: return "cursive";
    case 0x50: return "fantasy";
    default: return nullptr;
    }
}

class FreeType_Measurer;

class FreeType_Font : public Measuring_Font {
public:
    FreeType_Font(FreeType_Measurer& owner, Face& face, int32_t height) : owner_(owner), face_(face), height_(height) {}
    bool outline_em_square(uint32_t& em_square) const override;
    bool text_extent(const char16_t* text, int32_t length, Text_Extent& extent) const override;

private:
    FreeType_Measurer& owner_;
    Face& face_;
    int32_t height_;
};

class FreeType_Measurer : public Text_Measurer {
public:
    FreeType_Measurer()
    {
        if (FT_Init_FreeType(&library_) != 0)
            library_ = nullptr;
        config_ = FcInitLoadConfigAndFonts();
    }
    ~FreeType_Measurer() override
    {
        faces_.clear();
        by_request_.clear();
        if (config_)
            FcConfigDestroy(config_);
        if (library_)
            FT_Done_FreeType(library_);
    }

    std::unique_ptr<Measuring_Font> create_font(const Logical_Font& font) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!library_)
            return nullptr;
        Request request;
        request.family = to_utf8(font.face_name);
        request.bold = font.weight >= 700;
        request.italic = font.italic != 0;
        request.pitch_and_family = font.pitch_and_family & 0xF3;
        Face* face = nullptr;
        auto known = by_request_.find(request);
        if (known != by_request_.end()) {
            face = known->second;
        } else {
            face = find_face(request);
            by_request_[request] = face;
        }
        if (!face)
            return nullptr;
        int32_t height = font.height < 0 ? -font.height : font.height;
        if (height == 0)
            height = face->face->units_per_EM;
        return std::make_unique<FreeType_Font>(*this, *face, height);
    }

    std::mutex& mutex() { return mutex_; }

private:
    Face* load(const std::string& path, int index)
    {
        const auto key = std::make_pair(path, index);
        auto it = faces_.find(key);
        if (it != faces_.end())
            return it->second.get();
        FT_Face ft = nullptr;
        if (FT_New_Face(library_, path.c_str(), index, &ft) != 0)
            return nullptr;
        // Only outline faces have an EM square to measure in.
        if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
            FT_Done_Face(ft);
            return nullptr;
        }
        auto face = std::make_unique<Face>();
        face->face = ft;
        Face* result = face.get();
        faces_[key] = std::move(face);
        return result;
    }

    Face* find_face(const Request& request)
    {
        const bool bold = request.bold;
        const bool italic = request.italic;
        if (config_) {
            FcPattern* pattern = FcPatternCreate();
            if (pattern) {
                if (!request.family.empty())
                    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
                // A face that is not installed is stood in for by one of its kind.
                if (const char* generic = generic_family(request.pitch_and_family))
                    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
                if ((request.pitch_and_family & 3) == kFixedPitch)
                    FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
                FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
                FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
                FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
                FcConfigSubstitute(config_, pattern, FcMatchPattern);
                FcDefaultSubstitute(pattern);
                FcResult result = FcResultNoMatch;
                FcPattern* match = FcFontMatch(config_, pattern, &result);
                Face* face = nullptr;
                if (match) {
                    FcChar8* file = nullptr;
                    int index = 0;
                    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                        FcPatternGetInteger(match, FC_INDEX, 0, &index);
                        face = load(reinterpret_cast<const char*>(file), index);
                    }
                    FcPatternDestroy(match);
                }
                FcPatternDestroy(pattern);
                if (face)
                    return face;
            }
        }
        const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
        for (int s : {style, 0}) {
            for (const char* const* path = kFallbackFaces[s]; *path; ++path) {
                if (Face* face = load(*path, 0))
                    return face;
            }
        }
        return nullptr;
    }

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    FcConfig* config_ = nullptr;
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces_;
    std::map<Request, Face*> by_request_;
};

bool FreeType_Font::outline_em_square(uint32_t& em_square) const
{
    em_square = face_.face->units_per_EM;
    return true;
}

bool FreeType_Font::text_extent(const char16_t* text, int32_t length, Text_Extent& extent) const
{
    if (length < 0 || (length > 0 && !text))
        return false;
    std::lock_guard<std::mutex> lock(owner_.mutex());
    FT_Face face = face_.face;
    int64_t width = 0;
    for (int32_t i = 0; i < length;) {
        const uint32_t cp = next_code_point(text, length, i);
        auto known = face_.advances.find(cp);
        if (known != face_.advances.end()) {
            width += known->second;
            continue;
        }
        FT_Fixed advance = 0;
        // A character the face lacks is measured as its missing-glyph box (glyph 0).
        if (FT_Get_Advance(face, FT_Get_Char_Index(face, cp), FT_LOAD_NO_SCALE, &advance) != 0)
            return false;
        face_.advances.emplace(cp, static_cast<int32_t>(advance));
        width += advance;
    }
    const int64_t em = face->units_per_EM;
    const int64_t line = static_cast<int64_t>(face->ascender) - face->descender;
    const int64_t cx = (width * height_ + em / 2) / em;
    const int64_t cy = (line * height_ + em / 2) / em;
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
