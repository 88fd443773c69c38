// Font bytes as a private face (the way embedded fonts arrive), then the native outlines of a
// few characters walked by the outline text renderer. The last 8 bytes name the characters;
// the bytes themselves are also walked as an outline buffer.
#include <cstddef>
#include <cstdint>

#include "filter/FontTTF.h"
#include "platform/gdi/private_faces.h"

namespace {

// Counts what it is handed, so the walk is not optimised away.
class Counting_Font : public CFontTTF {
public:
    void DrawPolyPolygon(win32::POINT* points, const LONG* counts, int32_t contours) override
    {
        for (int32_t i = 0; i < contours; ++i)
            total += counts[i];
        if (total > 0)
            sum += points[0].x;
    }
    int64_t total = 0;
    int64_t sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace win32;
    if (size < 8 || size > (4u << 20))
        return 0;
    Counting_Font walker;
    walker.SetSplineSteps(4);
    walker.DrawGlyphOutline(nullptr, data, static_cast<DWORD>(size), 0);

    const gdi::Private_Face face = gdi::add_private_face(u"Fuzzed Face", data, size - 8);
    if (!face)
        return 0;
    LOGFONTW description{};
    description.lfHeight = -1000;
    const char16_t name[] = u"Fuzzed Face";
    for (size_t i = 0; name[i]; ++i)
        description.lfFaceName[i] = name[i];
    HFONT font = CreateFontIndirectW(&description);
    HDC dc = GetDC(GetDesktopWindow());
    HGDIOBJ old = SelectObject(dc, font);
    const MAT2 identity = CFontTTF::IdentityMatrix();
    static BYTE buffer[1 << 20];
    for (size_t i = size - 8; i < size; i += 2) {
        const UINT character = data[i] | (data[i + 1] << 8);
        GLYPHMETRICS metrics;
        const DWORD needed = GetGlyphOutlineW(dc, character, GGO_NATIVE, &metrics, 0, nullptr, &identity);
        if (needed == 0 || needed == GDI_ERROR || needed > sizeof buffer)
            continue;
        if (GetGlyphOutlineW(dc, character, GGO_NATIVE, &metrics, needed, buffer, &identity) != needed)
            __builtin_trap(); // the size asked and the outline fetched must agree
        walker.DrawGlyphOutline(dc, buffer, needed, metrics.gmCellIncX);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(GetDesktopWindow(), dc);
    gdi::remove_private_face(face);
    return 0;
}
