#pragma once
// The drawing interface's fonts, device contexts and native glyph outlines, in the system's
// record layouts. Fonts are found through the shared face library (private faces first).
#include <cstdint>

#include "platform/com/ComTypes.h"
#include "platform/win32/handles.h"
#include "platform/win32/windef.h"

namespace win32 {

struct LOGFONTW {
    LONG lfHeight;      // < 0: character (em) height; > 0: cell height; 0: the face's em square
    LONG lfWidth;
    LONG lfEscapement;  // tenths of a degree
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[32];
};
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW keeps the platform's layout");

struct HFONT__;
struct HDC__;
struct HWND__;
using HFONT = HFONT__*;
using HDC = HDC__*;
using HWND = HWND__*;
using HGDIOBJ = void*;

constexpr LONG FW_BOLD = 700;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr int MM_TEXT = 1;

// 16.16 fixed point: the fraction, then the signed integer part.
struct FIXED {
    WORD fract;
    int16_t value;
};
struct POINTFX {
    FIXED x;
    FIXED y;
};
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    int16_t gmCellIncX;
    int16_t gmCellIncY;
};

constexpr UINT GGO_NATIVE = 2;
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;

// Native outline: per contour a polygon header, then within its cb bytes curve records of
// 4 + 8 * cpfx bytes each. Points are y up from the glyph origin on the baseline.
constexpr DWORD TT_POLYGON_TYPE = 24;
constexpr WORD TT_PRIM_LINE = 1;
constexpr WORD TT_PRIM_QSPLINE = 2;
struct TTPOLYGONHEADER {
    DWORD cb;
    DWORD dwType;
    POINTFX pfxStart;
};
struct TTPOLYCURVE {
    WORD wType;
    WORD cpfx;
    POINTFX apfx[1];
};
static_assert(sizeof(TTPOLYGONHEADER) == 16 && sizeof(POINTFX) == 8 && sizeof(TTPOLYCURVE) == 12,
              "outline records keep the platform's layout");

// Null for a null description.
HFONT CreateFontIndirectW(const LOGFONTW* font);
HWND GetDesktopWindow();
// A new device context with the stock font selected and MM_TEXT; null for another window.
HDC GetDC(HWND window);
// 1 when released; fonts selected into it stay alive.
int ReleaseDC(HWND window, HDC dc);
// The font selected before, or null when either handle is unknown.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// The previous mode; 0 for an unknown context or a mode other than MM_TEXT.
int SetMapMode(HDC dc, int mode);
// FALSE for an unknown handle or a font still selected into a context; stock objects stay.
BOOL DeleteObject(HGDIOBJ object);

// GGO_NATIVE with the identity matrix only (the rest is refused with GDI_ERROR). With no
// buffer (or size 0) answers the bytes the outline needs; else fills buffer when size is
// enough and answers the bytes written. A glyph without outline answers 0. Metrics are set
// in every successful case. Unhinted, at the em height of the selected font.
DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size, void* buffer,
                       const MAT2* matrix);

} // namespace win32
