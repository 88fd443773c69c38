#pragma once
// What the glyph outlines need of the device contexts.
#include "platform/gdi/wingdi.h"

namespace gdi {

// The description of the font selected into dc; false for an unknown context.
bool selected_font(win32::HDC dc, win32::LOGFONTW& font);

} // namespace gdi
