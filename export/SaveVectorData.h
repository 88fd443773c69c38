/*
 * Maps a host's vector drawing calls onto a CExport target. CTsSaveVectorCore holds the drawing
 * rules and works in doubles, CTsSaveVectorShared answers the calls that need no drawing, and the
 * two classes at the end each combine both behind one COM interface. Configure takes the settings
 * and has to come before the drawing calls, because the target, descriptor, layers and colour
 * options all live in the core. Keep a rule that concerns both variants in the core, so that they
 * cannot drift apart.
 */
#pragma once
// The vector save objects: CTsSaveVectorData takes a vector block's drawing in 32-bit host
// coordinates, CTsSaveVectorDataD in doubles. Both convert to target units, apply the colour
// options and the layer visibility, and draw into the export target; calls the target has no
// use for are accepted and do nothing. An object never given a target draws nothing.
#include <vector>

#include "export/SaveObject.h"

// What the structure object hands a vector save object.
struct TsVectorSettings {
    // This pointer and the two after it are bare, so the struct keeps none of the objects alive;
    // whoever fills it must hold them at least until Configure has run.
    CExport* target = nullptr;
    ITsDescriptorNative* descriptor = nullptr;
    ITsLayers* layers = nullptr;
    bool skip = false;
    bool keepDrawColors = false;
    bool useMonoColor = false;
    LONG monoColor = 0;
    // 32-bit variant only: Y runs down from the page height.
    bool flipY = false;
    double pageHeight = 0.0;
};

// The rules both variants share, on doubles.
class CTsSaveVectorCore {
public:
    // Public while the drawing methods are protected, so the creator can pass the settings in
    // without gaining access to the drawing itself.
    void Configure(const TsVectorSettings& settings);
    bool Skipping() const { return m_skip; }

protected:
    // Construction and destruction are protected because the core exists only as a base. Its
    // destructor is not virtual, so deleting through a core pointer has to stay impossible.
    CTsSaveVectorCore() = default;
    ~CTsSaveVectorCore() = default;

    struct Point {
        double x;
        double y;
    };

    HRESULT Color(LONG red, LONG green, LONG blue);
    HRESULT FillColorBack();
    HRESULT Layer(LONG layerNumber);
    HRESULT LineWidth(double width);
    HRESULT FillStyle(LONG type, LONG style);
    HRESULT Line(double x1, double y1, double x2, double y2);
    HRESULT Rectangle(double x1, double y1, double x2, double y2, LONG filled);
    HRESULT Circle(double cx, double cy, double radius, LONG filled);
    // singlePrecision: angles and steps are kept in floats, as the 32-bit variant does.
    HRESULT Arc(double cx, double cy, double rx, double ry, double start, double span, double rotation,
                bool singlePrecision);
    // points are read through at(i), count of them.
    template <class At>
    HRESULT Polygon(LONG count, At at, LONG filled);
    // All polygons share one flat run of points. With counts of 4 and 3, total is 7, the first
    // polygon is at(0) to at(3) and the second is at(4) to at(6).
    template <class At>
    HRESULT PolyPolygon(LONG polygons, const LONG* counts, LONG total, At at, LONG filled);
    HRESULT Dib(double x1, double y1, double x2, double y2, LONG size, const BYTE* dib, LONG rop);

    // Host to target units; truncateFlip says whether the flipped Y is cut to an integer.
    double ToTargetX(double x) const;
    // Only Y has the flag because only Y can be flipped. A flipped value of 80.7 counts as 80 with
    // truncateFlip set and stays 80.7 without it.
    double ToTargetY(double y, bool truncateFlip) const;
    // Dereferences m_target without a test, so call it only once the target is known not to be
    // null.
    double Scale() const { return TsTargetScale(*m_target); }

private:
    // The count points read through at(i), in target units, x and y in turn.
    template <class At>
    HRESULT ToTargetPoints(LONG count, At at, std::vector<double>& points) const;
    // count is the number of points, not of doubles: three points arrive as six values.
    HRESULT DrawPoints(const std::vector<double>& points, LONG count, bool filled);

    // A bare pointer, unlike the descriptor and layers held in CTsRef. Nothing here keeps the
    // target alive, so its owner has to outlast the drawing calls.
    CExport* m_target = nullptr;
    CTsRef<ITsDescriptorNative> m_descriptor;
    CTsRef<ITsLayers> m_layers;
    bool m_skip = false;
    bool m_keepDrawColors = false;
    bool m_useMonoColor = false;
    LONG m_monoColor = 0;
    bool m_monoPending = true;
    bool m_flipY = false;
    double m_pageHeight = 0.0;
};

// What both vector interfaces answer alike: the interface version, and the calls the target
// has no use for (accepted, nothing drawn).
template <class Interface>
class CTsSaveVectorShared : public com::NoDispatch<Interface> {
public:
    // Sits in the template so that both interfaces report the same number; changing it changes
    // both answers.
    static constexpr LONG kInterfaceVersion = 188;

    HRESULT GetInterfaceVersion(LONG* Version) override
    {
        // A null out pointer is the one case in this template that fails; the other methods here
        // return S_OK whatever they are given.
        if (!Version)
            return E_POINTER;
        *Version = kInterfaceVersion;
        return S_OK;
    }
    // The parameters here and below are unnamed because they are not looked at. Returning S_OK
    // lets a host that checks every result carry on with the rest of its drawing.
    HRESULT PutAttribute(BSTR, VARIANT) override { return S_OK; }
    // Nothing is flushed here, so a drawing call must not leave work waiting for the end of the
    // object.
    HRESULT EndObject() override { return S_OK; }
    HRESULT AppendPen(LONG) override { return S_OK; }
    HRESULT AppendPolyFillMode(LONG) override { return S_OK; }
    HRESULT AppendLineStipple(LONG, LONG) override { return S_OK; }
    HRESULT AppendLineStyle(LONG) override { return S_OK; }
    HRESULT AppendLineWeight(double) override { return S_OK; }
    HRESULT AppendLineAttributes(LONG, LONG) override { return S_OK; }
    HRESULT AppendLineDash(LONG, const double*) override { return S_OK; }
    // The pattern bytes are dropped, so a later AppendFillStyle cannot refer back to a pattern
    // defined here.
    HRESULT DefineFillPattern(LONG, LONG, LONG, const BYTE*) override { return S_OK; }
    HRESULT AppendDrawMode(LONG) override { return S_OK; }
    // No nesting is tracked: shapes sent between this call and AppendSubBlockEnd are handled like
    // those sent outside a sub-block.
    HRESULT AppendSubBlock(BSTR) override { return S_OK; }
    HRESULT AppendSubBlockEnd() override { return S_OK; }
    HRESULT AppendSubBlockAttribute(BSTR, VARIANT) override { return S_OK; }
    HRESULT AppendSubBlockExtraData(LONG, const BYTE*) override { return S_OK; }
    HRESULT AppendMarkupObject(LONG, IUnknown*) override { return S_OK; }
    HRESULT AppendEntity(LONG, LONG) override { return S_OK; }
    HRESULT AppendLogFont(LONG, const void*) override { return S_OK; }
    // No clip state is kept, here or in StartClipRegion and AppendClipRegion of the two classes,
    // so shapes are not cut to a region the host sends.
    HRESULT EndClipRegion() override { return S_OK; }
    // Text reaches the target only as shapes the host appends between start and end, since
    // AppendLogFont and AppendText draw nothing.
    HRESULT AppendVectorTextStart(BSTR) override { return S_OK; }
    HRESULT AppendVectorTextEnd() override { return S_OK; }
    HRESULT AppendTransparency(LONG) override { return S_OK; }

protected:
    ~CTsSaveVectorShared() = default;
};

// The integer front. Widening its LONG coordinates to the core's doubles is exact, because a
// double holds every 32-bit integer without rounding.
class CTsSaveVectorData : public com::ObjectRoot,
                          public CTsSaveVectorShared<ITsSaveVectorData>,
                          public CTsSaveErrorInfo,
                          public CTsSaveVectorCore {
public:
    static constexpr bool kAggregatable = false;
    static const com::InterfaceEntry* Interfaces(size_t& count);

    HRESULT AppendDrawColor1(LONG Red, LONG Green, LONG Blue) override;
    HRESULT AppendDrawColor2(LONG Color) override;
    // Leaves the draw colour as it was, whereas AppendFillColor3 has an implementation of its own;
    // the double variant makes the same split between its two Back calls.
    HRESULT AppendDrawColor3() override { return S_OK; }
    HRESULT AppendFillColor1(LONG Red, LONG Green, LONG Blue) override;
    HRESULT AppendFillColor2(LONG Color) override;
    HRESULT AppendFillColor3() override;
    HRESULT AppendLayer(LONG LayerNumber) override;
    HRESULT AppendLineWidth(LONG LineWidth) override;
    HRESULT AppendPoint(LONG X, LONG Y) override;
    HRESULT AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) override;
    HRESULT AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG Filled) override;
    // The shape is left out, not replaced by a plain rectangle, and the host still gets S_OK.
    HRESULT AppendRoundedRectangle(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return S_OK; }
    HRESULT AppendCircle(LONG CenterX, LONG CenterY, LONG Radius, LONG Filled) override;
    HRESULT AppendEllipse(LONG, LONG, LONG, LONG, float, LONG) override { return S_OK; }
    // Of the three arc forms only AppendArc3 is implemented; this one and AppendArc2 succeed
    // without an arc.
    HRESULT AppendArc1(LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return S_OK; }
    HRESULT AppendArc2(LONG, LONG, LONG, float, float) override { return S_OK; }
    // The angles arrive as floats, good for about seven significant digits; the core's
    // singlePrecision flag exists for this variant.
    HRESULT AppendArc3(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, float StartAngle, float SpanAngle,
                       float Rotation) override;
    HRESULT AppendPolygon(LONG NoPoints, const POINT* Polygon, LONG Filled) override;
    HRESULT AppendPolyPolygon(LONG NoPolygons, const LONG* PointsPerPolygon, LONG TotalPoints, const POINT* Polygons,
                              LONG Filled) override;
    HRESULT AppendBezier(LONG, const POINT*) override { return S_OK; }
    HRESULT StartClipRegion(LONG, const POINT*) override { return S_OK; }
    HRESULT AppendClipRegion(LONG, const POINT*) override { return S_OK; }
    HRESULT AppendTextElement(LONG, LONG, LONG, LONG) override { return S_OK; }
    HRESULT AppendDib(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG BufferSize, const BYTE* DibData, LONG lRop) override;
    HRESULT AppendText(LONG, LONG, BSTR) override { return S_OK; }
    HRESULT AppendFillStyle(LONG Type, LONG Style) override;

protected:
    // Protected, with com::Object as a friend, so that instances are made and destroyed through
    // that wrapper and not directly.
    CTsSaveVectorData() = default;
    ~CTsSaveVectorData() = default;
    friend class com::Object<CTsSaveVectorData>;
};

// The double front. It has a single arc form, which is implemented, and no one-value colour calls.
// Page flipping belongs to the integer variant, so flipY is not meant to be set for this one.
class CTsSaveVectorDataD : public com::ObjectRoot,
                           public CTsSaveVectorShared<ITsSaveVectorDataD>,
                           public CTsSaveErrorInfo,
                           public CTsSaveVectorCore {
public:
    static constexpr bool kAggregatable = false;
    static const com::InterfaceEntry* Interfaces(size_t& count);

    HRESULT AppendDrawColor(LONG Red, LONG Green, LONG Blue) override;
    HRESULT AppendDrawColorBack() override { return S_OK; }
    HRESULT AppendFillColor(LONG Red, LONG Green, LONG Blue) override;
    HRESULT AppendFillColorBack() override;
    HRESULT AppendLayer(LONG LayerNumber) override;
    HRESULT AppendLineWidth(double LineWidth) override;
    HRESULT AppendFillStyle(LONG Type, LONG Style) override;
    HRESULT AppendPoint(double X, double Y) override;
    HRESULT AppendLine(double X1, double Y1, double X2, double Y2) override;
    HRESULT AppendRectangle(double X1, double Y1, double X2, double Y2, LONG Filled) override;
    HRESULT AppendCircle(double CenterX, double CenterY, double Radius, LONG Filled) override;
    HRESULT AppendEllipse(double, double, double, double, double, LONG) override { return S_OK; }
    HRESULT AppendArc(double CenterX, double CenterY, double RadiusX, double RadiusY, double StartAngle,
                      double SpanAngle, double Rotation) override;
    HRESULT AppendPolygon(LONG NoPoints, const POINTD* Polygon, LONG Filled) override;
    HRESULT AppendPolyPolygon(LONG NoPolygons, const LONG* PointsPerPolygon, LONG TotalPoints, const POINTD* Polygons,
                              LONG Filled) override;
    HRESULT AppendBezier(LONG, const POINTD*) override { return S_OK; }
    HRESULT AppendDib(double X1, double Y1, double X2, double Y2, LONG BufferSize, const BYTE* DibData,
                      LONG lRop) override;
    HRESULT AppendText(double, double, BSTR) override { return S_OK; }
    HRESULT AppendMeta(LONG, const BYTE*) override { return S_OK; }
    HRESULT AppendTextElement(double, double, double, double) override { return S_OK; }
    HRESULT StartClipRegion(LONG, const POINTD*) override { return S_OK; }
    HRESULT AppendClipRegion(LONG, const POINTD*) override { return S_OK; }
    HRESULT AppendEntityXDATA(LONG, const BYTE*) override { return S_OK; }

protected:
    CTsSaveVectorDataD() = default;
    ~CTsSaveVectorDataD() = default;
    friend class com::Object<CTsSaveVectorDataD>;
};
