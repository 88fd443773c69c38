// Font and text callbacks: the font state of the import context, and W2D text drawn on the
// host as filled glyph outlines plus a searchable text element.
#include "filter/ImportContext.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "filter/FontTTF.h"
#include "platform/win32/codepage.h"
#include "w2d/objects/font.h"
#include "w2d/objects/text.h"

namespace {

constexpr double kVerticalAngle = 90.0;
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;
constexpr BYTE kSymbolCharacterSet = 2;

// Faces whose glyphs sit in the symbol character set.
bool IsSymbolFace(const WCHAR* face)
{
    // ASCII letters match in either case, and the whole name must match: "wingdings" does,
    // "Wingdings 2" does not. A face that ends early stops the loop, as its 0 differs from a
    // letter.
    for (const char* symbol : {"AIGDT", "Wingdings"}) {
        size_t i = 0;
        auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        while (symbol[i] && lower(face[i]) == lower(static_cast<unsigned char>(symbol[i])))
            ++i;
        if (!symbol[i] && !face[i])
            return true;
    }
    return false;
}

// The face name of a font option, cut to what the context holds.
void CopyFaceName(const WT_String& name, WCHAR (&face)[TS_FACE_NAME_UNITS])
{
    // Cleared first because the copies of a given name write no terminator; one unit is kept back,
    // so the last is 0 even for a cut name. An empty or unusable name becomes Arial.
    std::memset(face, 0, sizeof face);
    const int32_t room = TS_FACE_NAME_UNITS - 1;
    const int32_t length = name.length() < room ? name.length() : room;
    if (name.is_ascii() && name.ascii() && length > 0) {
        win32::MultiByteToWideChar(win32::CP_THREAD_ACP, 0, name.ascii(), length, face, length);
    } else if (name.form() == WT_String::Unicode && name.unicode() && length > 0) {
        std::memcpy(face, name.unicode(), sizeof(WCHAR) * static_cast<size_t>(length));
    } else {
        std::memcpy(face, u"Arial", sizeof u"Arial");
    }
}

} // namespace

WT_Result CTsImportContext::ImportFontAction(WT_Font& font, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c)
        return WT_Result::Ok;
    // Fields the font does not define keep their earlier values, so the state builds up over
    // several calls. It is updated while the context is invisible too.
    const WT_Unsigned_Integer16 fields = font.fields_defined();
    if (fields & WT_Font::HEIGHT_BIT)
        c->m_fontHeight = font.height().value();
    // 1024 is a width scale of 1.0, so 512 gives 0.5.
    if (fields & WT_Font::WIDTH_SCALE_BIT)
        c->m_widthScale = font.width_scale().value() / 1024.0;
    if (fields & WT_Font::CHARSET_BIT)
        c->m_characterSet = font.charset().value();
    if (fields & WT_Font::ROTATION_BIT)
        c->m_rotation = font.rotation().value() * 360.0 / 65535.0;
    if (fields & WT_Font::FONT_NAME_BIT)
        CopyFaceName(font.font_name().string(), c->m_faceName);
    if (fields & WT_Font::STYLE_BIT) {
        c->m_bold = font.style().bold() ? 1 : 0;
        c->m_italic = font.style().italic() ? 1 : 0;
    }
    // Family and pitch share one value: clearing bits 4 to 7 leaves the pitch in place, clearing
    // bits 0 and 1 the family. From 0x12, family 0x20 gives 0x22, and pitch 1 then gives 0x21.
    if (fields & WT_Font::FAMILY_BIT)
        c->m_pitchAndFamily = (c->m_pitchAndFamily & 0xFF0F) | font.family().value();
    if (fields & WT_Font::PITCH_BIT)
        c->m_pitchAndFamily = (c->m_pitchAndFamily & 0xFFFC) | font.pitch().value();
    return WT_Result::Ok;
}

void CTsImportContext::ImportSetTextFont(CFontTTF& renderer) const
{
    renderer.SetFaceName(m_faceName);
    // A symbol face overrides the character set for this renderer; m_characterSet stays as the
    // font callback left it.
    const int32_t characterSet = IsSymbolFace(m_faceName) ? kSymbolCharacterSet : m_characterSet;
    renderer.SetStyle(m_italic, m_bold, 0, m_pitchAndFamily, characterSet);
}

WT_Result CTsImportContext::ImportTextAction(WT_Text& text, WT_File& file)
{
    CTsImportContext* c = ImportContextOf(file);
    if (!c || c->m_visible == 0 || c->m_fontHeight == 0)
        return WT_Result::Ok;
    ImportLookupColor(*c, file);

    const WT_String& string = text.string();
    const int32_t n = string.length();
    if (n <= 0)
        return WT_Result::Ok;
    std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[static_cast<size_t>(n) + 1]);
    if (!copy)
        return WT_Result::No_Memory;
    if (string.is_ascii() && string.ascii()) {
        // Read as unsigned, so that bytes from 0x80 up widen to 0x0080 to 0x00FF and are not
        // sign-extended.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(string.ascii());
        for (int32_t i = 0; i < n; ++i)
            copy[i] = bytes[i];
    } else if (string.unicode()) {
        std::memcpy(copy.get(), string.unicode(), sizeof(WCHAR) * static_cast<size_t>(n));
    } else {
        return WT_Result::Ok;
    }
    copy[n] = 0;

    std::unique_ptr<CTTF> renderer(new (std::nothrow) CTTF);
    if (!renderer)
        return WT_Result::No_Memory;
    // The font must be set before GetTextAdvance, which measures with it.
    c->ImportSetTextFont(*renderer);

    double angle = c->m_rotation;
    double xScale = c->m_widthScale;
    double yScale = 1.0;
    // When there are bounds, their corners replace the rotation and the width scale: corner 0 to 1
    // is the length of the text, and the third or fourth corner gives its height. With a font
    // height of 200, horizontal bounds 300 high give yScale = 300 / 200 = 1.5.
    if (const WT_Logical_Point* p = text.bounds().bounds()) {
        const double h = c->m_fontHeight / 1000.0;
        const double across = static_cast<double>(renderer->GetTextAdvance(copy.get(), TS_OUTLINE_EM_HEIGHT)) * h;
        // A string without advance cannot be stretched to its bounds: it keeps the width scale.
        auto stretch = [&](double length) { return across != 0.0 ? length / across : xScale; };
        // Converted before subtracting, so corners far apart cannot overflow an integer.
        auto d = [](WT_Integer32 a, WT_Integer32 b) { return static_cast<double>(a) - static_cast<double>(b); };
        if (p[1].m_x == p[0].m_x) {
            angle = kVerticalAngle;
            xScale = stretch(d(p[1].m_y, p[0].m_y));
            yScale = d(p[0].m_x, p[3].m_x) / (h * 1000.0);
        } else if (p[1].m_y == p[0].m_y) {
            angle = 0.0;
            xScale = stretch(d(p[1].m_x, p[0].m_x));
            yScale = d(p[2].m_y, p[0].m_y) / (h * 1000.0);
            // Unequal scales would change the slant of italic glyphs, so both take the smaller
            // one.
            if (c->m_italic == 1 && xScale != yScale)
                xScale = yScale = xScale < yScale ? xScale : yScale;
        } else {
            // For dx = 300 and dy = 400 the length is 500 and the angle about 53.13 degrees.
            const double dx = d(p[1].m_x, p[0].m_x);
            const double dy = d(p[1].m_y, p[0].m_y);
            angle = std::atan2(dy, dx) * kRadiansToDegrees;
            xScale = stretch(std::sqrt(dx * dx + dy * dy));
            const double ux = d(p[3].m_x, p[0].m_x);
            const double uy = d(p[3].m_y, p[0].m_y);
            yScale = std::sqrt(ux * ux + uy * uy) / (h * 1000.0);
        }
    }
    const int32_t outlineOnly = xScale == 1.0 && yScale == 1.0 ? 0 : 1;

    ITsVectorBlock* block = c->m_vectorBlock;
    // The glyph outlines are drawn with width 0. Each way out from here has to send m_lineWeight
    // again, or later lines would keep the zero width.
    if (block)
        block->AppendLineWidth(0);
    const WT_Logical_Point& position = text.position();
    if (position.m_x < 0 || position.m_y < 0) {
        if (block)
            block->AppendLineWidth(c->m_lineWeight);
        return WT_Result::Ok;
    }
    double originX = position.m_x;
    double originY = position.m_y;
    double height = c->m_fontHeight;
    if (c->m_markupBlock == 1) {
        originX = position.m_x * c->m_markupScale + c->m_markupOffsetX;
        originY = position.m_y * c->m_markupScale + c->m_markupOffsetY;
        height = ImportTruncate32(c->m_fontHeight * c->m_markupScale);
    }
    renderer->DrawOutlineText(c, originX, originY, height, angle, xScale, yScale, copy.get(), block, outlineOnly);

    if (block) {
        // The element's box is read from the renderer after DrawOutlineText has drawn the glyphs,
        // so the two steps cannot be swapped.
        BSTR element = SysAllocString(copy.get());
        block->AppendTextElement(renderer->m_boxMinX, renderer->m_boxMinY, renderer->m_boxMaxX, renderer->m_boxMaxY,
                                 angle, c->m_fontHeight, 0, element);
        SysFreeString(element);
    }
    c->m_textPresent = 1;
    if (block)
        block->AppendLineWidth(c->m_lineWeight);
    return WT_Result::Ok;
}
