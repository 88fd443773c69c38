// Fonts and device contexts as handles that are checked before use, so that a stale or
// foreign handle is refused rather than followed.
#include "platform/gdi/device_context.h"

#include <mutex>
#include <new>
#include <set>

// A handle is the address of one of these records. selections counts the contexts that have the
// font selected and is what DeleteObject checks. stock marks the font embedded in Objects, which
// was never allocated with new and so must never be deleted.
struct win32::HFONT__ {
    win32::LOGFONTW font;
    int selections;
    bool stock;
};

// font is never null: GetDC starts with the stock font and SelectObject only swaps in fonts it has
// found in the set.
struct win32::HDC__ {
    win32::HFONT font;
    int map_mode;
};

struct win32::HWND__ {
    int unused;
};

namespace {

using namespace win32;

// The mutex guards both sets and the fields of the records they point to. Handles are looked up by
// address, so a pointer that is not in a set is never read.
struct Objects {
    std::mutex mutex;
    std::set<HFONT> fonts;
    std::set<HDC> contexts;
    HFONT__ stock_font{};
    HWND__ desktop{};
    Objects()
    {
        stock_font.stock = true;
        fonts.insert(&stock_font);
    }
    ~Objects()
    {
        // Contexts and fonts the program never gave back are freed here, apart from the stock
        // font, which is a member.
        for (HDC dc : contexts)
            delete dc;
        for (HFONT font : fonts) {
            if (!font->stock)
                delete font;
        }
    }
};

Objects& objects()
{
    static Objects instance;
    return instance;
}

} // namespace

namespace win32 {

HFONT CreateFontIndirectW(const LOGFONTW* font)
{
    if (!font)
        return nullptr;
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    HFONT made = new (std::nothrow) HFONT__{*font, 0, false};
    if (!made)
        return nullptr;
    // The caller's face name may fill all 32 units, so the last one is forced to the terminator.
    made->font.lfFaceName[31] = 0;
    try {
        all.fonts.insert(made);
    } catch (const std::bad_alloc&) {
        delete made;
        return nullptr;
    }
    return made;
}

HWND GetDesktopWindow() { return &objects().desktop; }

HDC GetDC(HWND window)
{
    Objects& all = objects();
    // A null window stands for the desktop; any other window has no context to give.
    if (window && window != &all.desktop)
        return nullptr;
    std::lock_guard<std::mutex> lock(all.mutex);
    HDC dc = new (std::nothrow) HDC__{&all.stock_font, MM_TEXT};
    if (!dc)
        return nullptr;
    try {
        all.contexts.insert(dc);
    } catch (const std::bad_alloc&) {
        delete dc;
        return nullptr;
    }
    // Counted only once the context is registered, so the failure paths above leave the count
    // right. ReleaseDC takes it back.
    ++all.stock_font.selections;
    return dc;
}

int ReleaseDC(HWND, HDC dc)
{
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    // erase compares addresses only, so an unknown or already released dc answers 0 before
    // anything is read through it.
    if (all.contexts.erase(dc) == 0)
        return 0;
    --dc->font->selections;
    delete dc;
    return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    HFONT font = static_cast<HFONT>(object);
    if (all.contexts.count(dc) == 0 || all.fonts.count(font) == 0)
        return nullptr;
    HFONT previous = dc->font;
    // Selecting the font that is already selected takes one off and adds one back, which leaves
    // its count unchanged.
    --previous->selections;
    ++font->selections;
    dc->font = font;
    return previous;
}

int SetMapMode(HDC dc, int mode)
{
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    // MM_TEXT is the only mode accepted, so the mode returned is MM_TEXT too; 0 means failure.
    if (all.contexts.count(dc) == 0 || mode != MM_TEXT)
        return 0;
    const int previous = dc->map_mode;
    dc->map_mode = mode;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    HFONT font = static_cast<HFONT>(object);
    auto it = all.fonts.find(font);
    if (it == all.fonts.end())
        return FALSE;
    if (font->stock)
        return TRUE;
    // A context still points at this font. Another font has to be selected, or the context
    // released, before it can go.
    if (font->selections > 0)
        return FALSE;
    all.fonts.erase(it);
    delete font;
    return TRUE;
}

} // namespace win32

namespace gdi {

bool selected_font(win32::HDC dc, win32::LOGFONTW& font)
{
    Objects& all = objects();
    std::lock_guard<std::mutex> lock(all.mutex);
    if (all.contexts.count(dc) == 0)
        return false;
    // Copied out under the lock, so the caller keeps a valid description even if the font is
    // deleted afterwards.
    font = dc->font->font;
    return true;
}

} // namespace gdi
