/*
 * Declares the objects a host writes a drawing into, as abstract interfaces without code.
 * ITsFilterSave::CreateDocument hands out a structure object as IUnknown; its CreateObject gives
 * further save objects, also as IUnknown, which the caller asks for the vector, double vector or
 * raster interface, fills through the Append or scanline calls and ends with EndObject.
 * CloseDocument then finishes the package. The two vector interfaces are unrelated types with
 * different slot orders, so one cannot stand in for the other, and adding or moving a method
 * shifts the slots of those after it.
 */
#pragma once
// The save interfaces the host drives when it saves a drawing through a filter: the structure
// object it walks its model with, the vector objects (32-bit and double coordinates) and the
// raster object, each in slot order after IDispatch's, with the identifiers of the interfaces
// and of the classes that implement them (made by the filter only). Colours are 0x00BBGGRR;
// filled flags are LONG, VARIANT_TRUE (-1) meaning filled where a method says so.
#include "filter/host/TsHost.h"

inline constexpr IID IID_ITsSaveStructure = {0xC3AC2B4C, 0x551C, 0x4C45, {0x8A, 0xEA, 0x3D, 0x3B, 0xCF, 0x68, 0xDF, 0xC7}};
inline constexpr IID IID_ITsSaveVectorData = {0x4A83DDEC, 0x6724, 0x47C0, {0xB3, 0x77, 0xD8, 0x42, 0xB3, 0xCB, 0xF4, 0x86}};
inline constexpr IID IID_ITsSaveVectorDataD = {0x1A794054, 0x0645, 0x4EAD, {0xAA, 0x88, 0xE8, 0x9E, 0xFB, 0xD5, 0x2F, 0x63}};
inline constexpr IID IID_ITsSaveRasterData = {0x7072E0FE, 0xD92C, 0x4DC2, {0x9D, 0x85, 0x7B, 0x59, 0x72, 0x80, 0xF9, 0x42}};
// Class identifiers have the same shape as the interface identifiers above and names that differ
// by little, so a mix-up of the two is easily made and shows only when the request fails at run
// time.
inline constexpr CLSID CLSID_TsSaveStructure = {0x503EDBED, 0x8FB9, 0x471F, {0x8F, 0x92, 0xBB, 0x18, 0x4E, 0x7A, 0xEE, 0x88}};
inline constexpr CLSID CLSID_TsSaveVectorData = {0xD58F1CDD, 0x63BA, 0x4A44, {0x9A, 0x8D, 0x54, 0xE0, 0x04, 0xFD, 0x8E, 0xED}};
inline constexpr CLSID CLSID_TsSaveVectorDataD = {0x0AF4B815, 0x5670, 0x4145, {0xB2, 0xAC, 0xDD, 0x0F, 0x3D, 0xF0, 0xE9, 0x91}};
inline constexpr CLSID CLSID_TsSaveRasterData = {0x86E8C54B, 0x267C, 0x42D0, {0xAF, 0x07, 0x11, 0xC0, 0x43, 0xB3, 0x74, 0x07}};

// Arrays of these cross the interface as a bare pointer and a count, so both sides must agree on
// the layout: x first, then y, two doubles and nothing else.
struct POINTD {
    double x;
    double y;
};

// The values are those of the Windows ALTERNATE and WINDING modes. AppendPolyFillMode takes a
// plain LONG, so 0 or another number gets past the compiler.
enum TS_POLY_FILL_MODE : LONG {
    TS_ALTERNATE = 1,
    TS_WINDING = 2,
};

// Kinds of scanline data handed to ITsSaveRasterData::AddScanline1.
enum TS_RASTER_TYPE : LONG {
    // The digits in the names are not the values: TS_RASTER_INDEX_8 is 5 and TS_RASTER_RLE_8 is 6.
    // The numbers cross the interface as LONG, so a new kind must be added without renumbering
    // these.
    TS_RASTER_BW = 0,
    TS_RASTER_RGB = 1,
    TS_RASTER_RGBA = 2,
    TS_RASTER_INDEX_2 = 3,
    TS_RASTER_INDEX_4 = 4,
    TS_RASTER_INDEX_8 = 5,
    TS_RASTER_RLE_8 = 6,
    TS_RASTER_RLC_16 = 7,
    TS_RASTER_RLC_32 = 8,
    TS_RASTER_WB = 9,
};

struct ITsSaveStructure : IDispatch {
    // There is no Type argument here, unlike the host's own PutAttribute, so the TsPutAttribute
    // helper, which passes three arguments, does not compile against the save interfaces.
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value) = 0;
    // A save object for a node or block of ObjectType, described by Descriptor.
    virtual HRESULT CreateObject(TS_OBJECT_TYPE ObjectType, VARIANT ObjectIndex, ITsDescriptorNative* Descriptor,
                                 IUnknown** SaveObject) = 0;
    virtual HRESULT EndObject() = 0;

protected:
    ~ITsSaveStructure() = default;
};

struct ITsSaveVectorData : IDispatch {
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value) = 0;
    virtual HRESULT EndObject() = 0;
    // A colour comes in three forms: separate components, one packed value, or no value at all.
    // Red 255, Green 128, Blue 0 here is 0x000080FF in AppendDrawColor2.
    virtual HRESULT AppendDrawColor1(LONG Red, LONG Green, LONG Blue) = 0;
    virtual HRESULT AppendDrawColor2(LONG Color) = 0;
    virtual HRESULT AppendDrawColor3() = 0;
    virtual HRESULT AppendFillColor1(LONG Red, LONG Green, LONG Blue) = 0;
    virtual HRESULT AppendFillColor2(LONG Color) = 0;
    virtual HRESULT AppendFillColor3() = 0;
    virtual HRESULT AppendLayer(LONG LayerNumber) = 0;
    virtual HRESULT AppendPen(LONG Pen) = 0;
    virtual HRESULT AppendPolyFillMode(LONG Mode) = 0;
    virtual HRESULT AppendLineStipple(LONG Factor, LONG Pattern) = 0;
    virtual HRESULT AppendLineStyle(LONG Style) = 0;
    virtual HRESULT AppendLineWidth(LONG LineWidth) = 0;
    virtual HRESULT AppendPoint(LONG X, LONG Y) = 0;
    virtual HRESULT AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) = 0;
    virtual HRESULT AppendRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG Filled) = 0;
    virtual HRESULT AppendRoundedRectangle(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG RadiusX, LONG RadiusY,
                                           LONG Filled) = 0;
    virtual HRESULT AppendCircle(LONG CenterX, LONG CenterY, LONG Radius, LONG Filled) = 0;
    virtual HRESULT AppendEllipse(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, float Rotation,
                                  LONG Filled) = 0;
    // Arcs come in three forms: by four points, by a centre with one radius and two angles, or by
    // a centre with two radii, two angles and a rotation.
    virtual HRESULT AppendArc1(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG X3, LONG Y3, LONG X4, LONG Y4) = 0;
    virtual HRESULT AppendArc2(LONG CenterX, LONG CenterY, LONG Radius, float StartAngle, float SpanAngle) = 0;
    // Angles in degrees.
    virtual HRESULT AppendArc3(LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, float StartAngle,
                               float SpanAngle, float Rotation) = 0;
    virtual HRESULT AppendPolygon(LONG NoPoints, const POINT* Polygon, LONG Filled) = 0;
    // PointsPerPolygon holds NoPolygons counts; Polygons holds all TotalPoints points in turn.
    virtual HRESULT AppendPolyPolygon(LONG NoPolygons, const LONG* PointsPerPolygon, LONG TotalPoints,
                                      const POINT* Polygons, LONG Filled) = 0;
    virtual HRESULT AppendBezier(LONG NoPoints, const POINT* Points) = 0;
    virtual HRESULT AppendDrawMode(LONG Mode) = 0;
    // This call carries the first polygon itself, AppendClipRegion brings further ones, and
    // EndClipRegion takes no points.
    virtual HRESULT StartClipRegion(LONG NoPoints, const POINT* Points) = 0;
    virtual HRESULT AppendClipRegion(LONG NoPoints, const POINT* Points) = 0;
    virtual HRESULT EndClipRegion() = 0;
    virtual HRESULT AppendTextElement(LONG MinX, LONG MinY, LONG MaxX, LONG MaxY) = 0;
    // DibData is a packed device-independent bitmap of BufferSize bytes.
    virtual HRESULT AppendDib(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG BufferSize, const BYTE* DibData,
                              LONG lRop) = 0;
    virtual HRESULT AppendLogFont(LONG Size, const void* LogFont) = 0;
    virtual HRESULT AppendText(LONG X, LONG Y, BSTR Text) = 0;
    virtual HRESULT AppendLineWeight(double Weight) = 0;
    virtual HRESULT AppendLineAttributes(LONG Cap, LONG Join) = 0;
    // Dash lengths are doubles even in this 32-bit interface, as is the Weight of
    // AppendLineWeight, while AppendLineWidth takes a LONG.
    virtual HRESULT AppendLineDash(LONG NoDashes, const double* Dashes) = 0;
    virtual HRESULT AppendMarkupObject(LONG Kind, IUnknown* Markup) = 0;
    // Sub-blocks are bracketed by this call and AppendSubBlockEnd. The end call has no name
    // argument, so it cannot say which sub-block it closes.
    virtual HRESULT AppendSubBlock(BSTR Name) = 0;
    virtual HRESULT AppendSubBlockEnd() = 0;
    virtual HRESULT AppendSubBlockAttribute(BSTR Name, VARIANT Value) = 0;
    virtual HRESULT AppendSubBlockExtraData(LONG Size, const BYTE* Data) = 0;
    virtual HRESULT DefineFillPattern(LONG Index, LONG Width, LONG Height, const BYTE* Bits) = 0;
    virtual HRESULT AppendFillStyle(LONG Type, LONG Style) = 0;
    virtual HRESULT AppendEntity(LONG Kind, LONG Id) = 0;
    // Near the end of this interface but third in ITsSaveVectorDataD, so a caller must know which
    // of the two it holds before it can ask for the version.
    virtual HRESULT GetInterfaceVersion(LONG* Version) = 0;
    virtual HRESULT AppendVectorTextStart(BSTR Text) = 0;
    virtual HRESULT AppendVectorTextEnd() = 0;
    virtual HRESULT AppendTransparency(LONG Alpha) = 0;

protected:
    ~ITsSaveVectorData() = default;
};

// Not derived from ITsSaveVectorData. It has no AppendRoundedRectangle, AppendArc1 or AppendArc2,
// and it adds AppendMeta and AppendEntityXDATA. Coordinates, radii and angles are doubles, while
// counts, flags and colour components stay LONG.
struct ITsSaveVectorDataD : IDispatch {
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value) = 0;
    virtual HRESULT EndObject() = 0;
    virtual HRESULT GetInterfaceVersion(LONG* Version) = 0;
    virtual HRESULT AppendMarkupObject(LONG Kind, IUnknown* Markup) = 0;
    virtual HRESULT AppendEntity(LONG Kind, LONG Id) = 0;
    // There is no packed form here, so a 0x00BBGGRR value has to be split first: 0x000080FF gives
    // Red 255, Green 128, Blue 0.
    virtual HRESULT AppendDrawColor(LONG Red, LONG Green, LONG Blue) = 0;
    virtual HRESULT AppendDrawColorBack() = 0;
    virtual HRESULT AppendFillColor(LONG Red, LONG Green, LONG Blue) = 0;
    virtual HRESULT AppendFillColorBack() = 0;
    virtual HRESULT AppendLayer(LONG LayerNumber) = 0;
    virtual HRESULT AppendPen(LONG Pen) = 0;
    virtual HRESULT AppendPolyFillMode(LONG Mode) = 0;
    virtual HRESULT AppendLineStipple(LONG Factor, LONG Pattern) = 0;
    virtual HRESULT AppendLineStyle(LONG Style) = 0;
    // A double here and a LONG in the 32-bit interface, where a width of 2.5 would be cut to 2 by
    // the conversion.
    virtual HRESULT AppendLineWidth(double LineWidth) = 0;
    virtual HRESULT AppendLineWeight(double Weight) = 0;
    virtual HRESULT AppendLineAttributes(LONG Cap, LONG Join) = 0;
    virtual HRESULT AppendLineDash(LONG NoDashes, const double* Dashes) = 0;
    virtual HRESULT DefineFillPattern(LONG Index, LONG Width, LONG Height, const BYTE* Bits) = 0;
    virtual HRESULT AppendFillStyle(LONG Type, LONG Style) = 0;
    virtual HRESULT AppendDrawMode(LONG Mode) = 0;
    virtual HRESULT AppendSubBlock(BSTR Name) = 0;
    virtual HRESULT AppendSubBlockEnd() = 0;
    virtual HRESULT AppendSubBlockAttribute(BSTR Name, VARIANT Value) = 0;
    virtual HRESULT AppendSubBlockExtraData(LONG Size, const BYTE* Data) = 0;
    virtual HRESULT AppendPoint(double X, double Y) = 0;
    virtual HRESULT AppendLine(double X1, double Y1, double X2, double Y2) = 0;
    virtual HRESULT AppendRectangle(double X1, double Y1, double X2, double Y2, LONG Filled) = 0;
    virtual HRESULT AppendCircle(double CenterX, double CenterY, double Radius, LONG Filled) = 0;
    virtual HRESULT AppendEllipse(double CenterX, double CenterY, double RadiusX, double RadiusY,
                                  double Rotation, LONG Filled) = 0;
    // Angles in degrees.
    virtual HRESULT AppendArc(double CenterX, double CenterY, double RadiusX, double RadiusY, double StartAngle,
                              double SpanAngle, double Rotation) = 0;
    virtual HRESULT AppendPolygon(LONG NoPoints, const POINTD* Polygon, LONG Filled) = 0;
    // TotalPoints is the sum of the counts: polygons of 4 and 3 points mean NoPolygons 2 and
    // TotalPoints 7, the second polygon starting at Polygons[4].
    virtual HRESULT AppendPolyPolygon(LONG NoPolygons, const LONG* PointsPerPolygon, LONG TotalPoints,
                                      const POINTD* Polygons, LONG Filled) = 0;
    virtual HRESULT AppendBezier(LONG NoPoints, const POINTD* Points) = 0;
    virtual HRESULT AppendDib(double X1, double Y1, double X2, double Y2, LONG BufferSize, const BYTE* DibData,
                              LONG lRop) = 0;
    virtual HRESULT AppendLogFont(LONG Size, const void* LogFont) = 0;
    virtual HRESULT AppendText(double X, double Y, BSTR Text) = 0;
    virtual HRESULT AppendMeta(LONG Size, const BYTE* Data) = 0;
    virtual HRESULT AppendTextElement(double MinX, double MinY, double MaxX, double MaxY) = 0;
    virtual HRESULT StartClipRegion(LONG NoPoints, const POINTD* Points) = 0;
    virtual HRESULT AppendClipRegion(LONG NoPoints, const POINTD* Points) = 0;
    virtual HRESULT EndClipRegion() = 0;
    virtual HRESULT AppendVectorTextStart(BSTR Text) = 0;
    virtual HRESULT AppendVectorTextEnd() = 0;
    virtual HRESULT AppendTransparency(LONG Alpha) = 0;
    virtual HRESULT AppendEntityXDATA(LONG Size, const BYTE* Data) = 0;

protected:
    ~ITsSaveVectorDataD() = default;
};

// The colour table's byte order is the reverse of the vector colours: red is 0x00FF0000 in
// ColorTable and 0x000000FF in AppendDrawColor2. The scanline calls carry no width or bit depth;
// those are given in CreateRasterStorage.
struct ITsSaveRasterData : IDispatch {
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value) = 0;
    virtual HRESULT EndObject() = 0;
    // ColorTable holds NoColors entries 0x00RRGGBB (blue in the low byte, as a bitmap's table).
    virtual HRESULT CreateRasterStorage(LONG Width, LONG Height, LONG BitsPerPixel, LONG DpiX, LONG DpiY,
                                        BSTR Compression, LONG NoColors, const DWORD* ColorTable) = 0;
    // NoLines lines of BytesPerLine bytes each, the first of them StartLine counted from the top.
    virtual HRESULT AddScanline1(LONG DataType, LONG StartLine, LONG NoLines, LONG BytesPerLine,
                                 const BYTE* Scanlines) = 0;
    // Takes the same arguments as AddScanline1 in a slot of its own. NoLines times BytesPerLine
    // gives the size of the data: 16 lines of 128 bytes are 2,048 bytes.
    virtual HRESULT AddScanline2(LONG DataType, LONG StartLine, LONG NoLines, LONG BytesPerLine,
                                 const BYTE* Scanlines) = 0;
    // Points are whole numbers as in ITsSaveVectorData, but this interface declares no call that
    // ends the region.
    virtual HRESULT StartPolyClipRegion(LONG NoPoints, const POINT* Points) = 0;
    virtual HRESULT AppendPolyClipRegion(LONG NoPoints, const POINT* Points) = 0;

protected:
    ~ITsSaveRasterData() = default;
};
