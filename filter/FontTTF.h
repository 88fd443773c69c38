#pragma once
// The outline text renderer: CFontTTF fetches each glyph's native outline, walks it into
// contours (splines subdivided) and hands them to its sinks; CTTF places them by the text's
// origin, rotation and scales and sends them to the vector block.
#include <cstdint>

#include "filter/host/TsHost.h"
#include "platform/gdi/wingdi.h"

class CTsImportContext;

// Fixed room for one glyph; a glyph beyond it is drawn up to the last contour that fits.
constexpr int32_t TS_GLYPH_POINTS = 4000;
constexpr int32_t TS_GLYPH_CONTOURS = 1000;
// Outlines are asked at this em height so that their units are thousandths of the text height.
constexpr double TS_OUTLINE_EM_HEIGHT = -1000.0;

class CFontTTF {
public:
    CFontTTF();
    virtual ~CFontTTF();
    CFontTTF(const CFontTTF&) = delete;
    CFontTTF& operator=(const CFontTTF&) = delete;

    // The sinks: a whole glyph, or (per-contour) one contour at a time. Points may be rewritten.
    virtual void DrawPolyPolygon(win32::POINT* points, const LONG* counts, int32_t contours);
    virtual void DrawPolygon(win32::POINT* points, int32_t count);

    bool SetFaceName(const WCHAR* faceName);
    void SetStyle(int32_t italic, int32_t bold, int32_t perContour, int32_t pitchAndFamily, int32_t characterSet);
    void SetSplineSteps(int32_t steps);

    // The sum of the glyphs' horizontal cell increments; GetGlyphOutlines also draws them.
    LONG GetTextAdvance(const WCHAR* text, double emHeight);
    LONG GetGlyphOutlines(const WCHAR* text, double emHeight);

    // Walks one glyph's native outline of size bytes, shifted right by xAdvance.
    void DrawGlyphOutline(win32::HDC dc, const BYTE* buffer, DWORD size, LONG xAdvance);
    // Appends one spline piece as points to out (room points at most); the number added, or
    // 0 when it does not fit.
    int32_t DrawSpline(win32::POINT* out, int32_t room, win32::POINTFX start, win32::POINTFX control,
                       win32::POINTFX end);

    static win32::MAT2 IdentityMatrix();
    static win32::FIXED ToFixed(double value);
    static LONG FixedToInt(win32::FIXED value);
    static win32::FIXED MidPoint(win32::FIXED a, win32::FIXED b);
    static win32::POINTFX MidPointFixed(win32::POINTFX a, win32::POINTFX b);

protected:
    win32::POINT m_points[TS_GLYPH_POINTS];
    win32::LOGFONTW m_logFont;
    int32_t m_italic = 0;
    int32_t m_bold = 0;
    int32_t m_perContour = 0;
    int32_t m_pitchAndFamily = 0;
    int32_t m_characterSet = 0;
    int32_t m_splineSteps = 0;
    WCHAR m_faceName[32];
    LONG m_contourCounts[TS_GLYPH_CONTOURS];

private:
    LONG WalkGlyphs(const WCHAR* text, double emHeight, bool draw);
    void SubdivideSpline(win32::POINTFX p0, win32::POINTFX p1, win32::POINTFX p2, int32_t depth);

    win32::POINT* m_splineOut = nullptr;
    int32_t m_splineCount = 0;
};

class CTTF : public CFontTTF {
public:
    CTTF();
    ~CTTF() override;

    void DrawOutlineText(CTsImportContext* context, double x, double y, double height, double angle, double xScale,
                         double yScale, const WCHAR* text, ITsVectorBlock* block, int32_t outlineOnly);

    void DrawPolyPolygon(win32::POINT* points, const LONG* counts, int32_t contours) override;
    void DrawPolygon(win32::POINT* points, int32_t count) override;

    // The box of every point sent by the last DrawOutlineText.
    LONG m_boxMinX = 2147483647;
    LONG m_boxMinY = 2147483647;
    LONG m_boxMaxX = -2147483647 - 1;
    LONG m_boxMaxY = -2147483647 - 1;

private:
    // Places a point by origin, rotation and scales; false when clamp is off and it overflows.
    bool Place(win32::POINT& point, bool clamp) const;
    void Widen(const win32::POINT& point);

    double m_scale = 1.0;
    CTsImportContext* m_context = nullptr;
    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_height = 0.0;
    double m_angle = 0.0;
    double m_cos = 1.0;
    double m_sin = 0.0;
    double m_xScale = 1.0;
    double m_yScale = 1.0;
};
