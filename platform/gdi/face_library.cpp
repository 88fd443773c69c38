/*
 * Answers a logical font with a shared FreeType face, loading each font file at most once while it
 * stays cached. find_face reduces the font to a Request, and the single Library object looks it up
 * among earlier answers, then the private faces, then fontconfig's match, then the fixed table.
 * Two maps share the faces: one remembers the answer to a request, the other the face loaded from
 * a file. Both, like the FreeType library itself, are used under face_mutex(). The order of
 * destruction matters, because a Face may outlive the Library.
 */
#include "platform/gdi/face_library.h"

#include "platform/gdi/text_measure.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <tuple>

namespace gdi {

namespace {

// Tried in order when fontconfig is missing or names no loadable file.
const char* const kFallbackFaces[4][3] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans.ttf", nullptr},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf", nullptr},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", "/usr/share/fonts/dejavu/DejaVuSans-Oblique.ttf", nullptr},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf", "/usr/share/fonts/dejavu/DejaVuSans-BoldOblique.ttf", nullptr},
};

// What picks a face: the name, the style and the pitch and family bits.
struct Request {
    std::string family;
    bool bold = false;
    bool italic = false;
    uint8_t pitch_and_family = 0;
    // Every field that affects the choice takes part; leaving one out would let two different
    // requests share one cached answer.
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
    // The high four bits hold the family; the pitch bits below them are masked off.
    switch (pitch_and_family & 0xF0) {
    case 0x10: return "serif";
    case 0x20: return "sans-serif";
    case 0x30: return "monospace";
    case 0x40: return "cursive";
    case 0x50: return "fantasy";
    default: return nullptr;
    }
}

// A plain bool needs no destructor, so a Face destroyed late in program exit can still read it.
bool g_library_alive = false;

// Only outline faces have an EM square to measure and outlines to give.
bool usable(FT_Face face) { return FT_IS_SCALABLE(face) && face->units_per_EM != 0; }

// A loaded face taken over, or freed when it is not usable.
std::shared_ptr<Face> adopt(FT_Face ft)
{
    // The FT_Face belongs to this function from here on: it is closed at once or handed to the
    // Face, whose destructor closes it.
    if (!usable(ft)) {
        FT_Done_Face(ft);
        return nullptr;
    }
    auto face = std::make_shared<Face>();
    face->face = ft;
    return face;
}

class Library {
public:
    Library()
    {
        face_mutex(); // made first, so that it outlives the library
        // Without FreeType, find answers null for everything. Without a fontconfig configuration
        // only the fixed table is left.
        if (FT_Init_FreeType(&ft_) != 0)
            ft_ = nullptr;
        config_ = FcInitLoadConfigAndFonts();
        g_library_alive = ft_ != nullptr;
    }
    ~Library()
    {
        // The caches go first, while g_library_alive is still true, so that their faces are closed
        // properly before FreeType shuts down. Faces still held elsewhere then see false and leave
        // the closing to FT_Done_FreeType.
        by_request_.clear();
        files_.clear();
        if (config_)
            FcConfigDestroy(config_);
        g_library_alive = false;
        if (ft_)
            FT_Done_FreeType(ft_);
    }

    FT_Library ft() const { return ft_; }
    void forget_requests() { by_request_.clear(); }

    std::shared_ptr<Face> find(const Request& request)
    {
        if (!ft_)
            return nullptr;
        auto known = by_request_.find(request);
        if (known != by_request_.end())
            return known->second;
        // A private face wins over an installed one of the same name. It is looked for only when
        // the request is new, which is why a change of private faces must clear the remembered
        // answers.
        std::shared_ptr<Face> face = find_private_face(request.family, request.bold, request.italic);
        if (!face)
            face = find_installed(request);
        // A null answer is remembered as well, so a request that failed is not searched again
        // until forget_requests.
        by_request_[request] = face;
        return face;
    }

private:
    std::shared_ptr<Face> load(const std::string& path, int index)
    {
        // Different requests often end at the same file; keyed by path and index, they share one
        // Face and its advances. A failed load is not stored.
        const auto key = std::make_pair(path, index);
        auto it = files_.find(key);
        if (it != files_.end())
            return it->second;
        FT_Face ft = nullptr;
        if (FT_New_Face(ft_, path.c_str(), index, &ft) != 0)
            return nullptr;
        std::shared_ptr<Face> face = adopt(ft);
        if (face)
            files_[key] = face;
        return face;
    }

    std::shared_ptr<Face> find_installed(const Request& request)
    {
        const bool bold = request.bold;
        const bool italic = request.italic;
        if (config_) {
            FcPattern* pattern = FcPatternCreate();
            if (pattern) {
                // With no name the generic family, the style and fontconfig's defaults decide.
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
                // fontconfig expects both substitutions, in this order, before FcFontMatch.
                FcConfigSubstitute(config_, pattern, FcMatchPattern);
                FcDefaultSubstitute(pattern);
                FcResult result = FcResultNoMatch;
                FcPattern* match = FcFontMatch(config_, pattern, &result);
                std::shared_ptr<Face> face;
                if (match) {
                    // file points into match, so the face has to be loaded before match is
                    // destroyed. The index stays 0 when the pattern has none.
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
        // Gives the row of kFallbackFaces: bold is 1, italic 2, and both together 3. Bold italic
        // tries row 3 and then the regular row 0.
        const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
        for (int s : {style, 0}) {
            for (const char* const* path = kFallbackFaces[s]; *path; ++path) {
                if (auto face = load(*path, 0))
                    return face;
            }
        }
        return nullptr;
    }

    FT_Library ft_ = nullptr;
    FcConfig* config_ = nullptr;
    std::map<std::pair<std::string, int>, std::shared_ptr<Face>> files_;
    std::map<Request, std::shared_ptr<Face>> by_request_;
};

Library& library()
{
    static Library instance;
    return instance;
}

} // namespace

// Takes the lock itself, because the last reference may be dropped anywhere. The bytes member is
// released after this body, so a memory face is closed while its data still exists.
Face::~Face()
{
    // FT_Done_FreeType has already released the faces of a library that is gone.
    std::lock_guard<std::recursive_mutex> lock(face_mutex());
    if (face && g_library_alive)
        FT_Done_Face(face);
}

// Recursive, since a caller of find_face already holds it when a Face is destroyed on the same
// thread.
std::recursive_mutex& face_mutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::string face_name_utf8(const char16_t* text)
{
    int32_t length = 0;
    // A name that fills its array may lack a terminator within reach, so reading stops at 31
    // units.
    while (length < 31 && text[length] != 0)
        ++length;
    std::string out;
    for (int32_t i = 0; i < length;) {
        // next_code_point moves i past what it read, one unit or a surrogate pair.
        uint32_t cp = next_code_point(text, length, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, giving C3, and the low six bits 0x29 give A9.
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

FT_Library freetype_library() { return library().ft(); }

// Only the answers are dropped. Faces loaded from files stay cached and are not opened again.
void forget_face_requests() { library().forget_requests(); }

std::shared_ptr<Face> load_memory_face(std::shared_ptr<const std::vector<unsigned char>> bytes)
{
    FT_Library ft = freetype_library();
    if (!ft || !bytes || bytes->empty())
        return nullptr;
    FT_Face loaded = nullptr;
    // FreeType does not copy the bytes, so they must stay in place as long as the face is open.
    if (FT_New_Memory_Face(ft, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &loaded) != 0)
        return nullptr;
    std::shared_ptr<Face> face = adopt(loaded);
    if (face)
        face->bytes = std::move(bytes); // the face reads from them while it lives
    return face;
}

std::shared_ptr<Face> find_face(const Logical_Font& font)
{
    Request request;
    request.family = face_name_utf8(font.face_name);
    request.bold = font.weight >= 700;
    request.italic = font.italic != 0;
    // Keeps the two pitch bits and the family bits. Other bits would not change the choice but
    // would split the cache: 0x26 and 0x22 both become 0x22.
    request.pitch_and_family = font.pitch_and_family & 0xF3;
    return library().find(request);
}

} // namespace gdi
