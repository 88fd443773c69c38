#pragma once
// CExport: the export target every save object draws into. Its virtual operations are its
// contract, in this order; each defaults to S_OK and doing nothing, except that circles and
// arcs are tessellated into polylines or polygons. The page geometry is public data: the
// page set-up writes it and the save objects read it.
#include "platform/com/ComTypes.h"
#include "platform/com/HResult.h"

class CExport {
public:
    CExport() = default;
    CExport(const CExport&) = delete;
    CExport& operator=(const CExport&) = delete;

    virtual ~CExport() = default;
    // Keeps target and value; E_FAIL when target is null.
    virtual HRESULT Init(void* target, double originX, double originY, double width,
                         double height, LONG value);
    virtual HRESULT Close() { return S_OK; }
    virtual HRESULT EndPage() { return S_OK; }
    virtual HRESULT SetPageExtents(double /*minX*/, double /*minY*/, double /*maxX*/,
                                   double /*maxY*/) { return S_OK; }
    virtual HRESULT SetColor(BYTE /*red*/, BYTE /*green*/, BYTE /*blue*/) { return S_OK; }
    virtual HRESULT SetLineWeight(double /*weight*/) { return S_OK; }
    virtual HRESULT SetDrawMode(LONG /*mode*/) { return S_OK; }
    virtual HRESULT SetLineStyle(LONG /*style*/) { return S_OK; }
    virtual HRESULT SetParameter(LONG /*value*/) { return S_OK; }
    virtual HRESULT DrawLine(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/) { return S_OK; }
    // points holds x then y for each of count points.
    virtual HRESULT DrawPolyline(const double* /*points*/, LONG /*count*/) { return S_OK; }
    virtual HRESULT DrawPolygon(const double* /*points*/, LONG /*count*/) { return S_OK; }
    // The full-turn arc.
    virtual HRESULT DrawCircle(double cx, double cy, double r, bool filled);
    virtual HRESULT DrawRectangle(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/,
                                  bool /*filled*/) { return S_OK; }
    // Angles in radians; the span may be negative. Never filled.
    virtual HRESULT DrawArc(double cx, double cy, double r, double startAngle, double spanAngle);
    // counts holds polygonCount point counts; points holds all their points one after another.
    virtual HRESULT DrawPolyPolygon(const double* /*points*/, const LONG* /*counts*/,
                                    LONG /*polygonCount*/) { return S_OK; }
    virtual HRESULT DrawPolyPolyline(const double* /*points*/, const LONG* /*counts*/,
                                     LONG /*polygonCount*/) { return S_OK; }
    // dib is a packed device-independent bitmap (header, colour table, bits) of size bytes.
    virtual HRESULT DrawImage(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/,
                              const BYTE* /*dib*/, ULONG /*size*/, LONG /*rasterOperation*/,
                              LONG /*reserved*/) { return S_OK; }
    virtual HRESULT SetFillStyle(LONG /*type*/, LONG /*style*/) { return S_OK; }

    // Host units per target unit; host coordinates are offset, then divided by it.
    double m_scale = 1.0;
    LONG m_offsetX = 0;
    LONG m_offsetY = 0;

protected:
    // Turns the arc into n + 1 points (n chords, at least one) and hands them to
    // DrawPolygon when filled, else to DrawPolyline.
    HRESULT TessellateArc(double cx, double cy, double r, double startAngle, double spanAngle,
                          bool filled);

    void* m_target = nullptr;
    LONG m_initValue = 0;
    LONG m_arcSegments = 90;
};
