/*
 * Declares the abstract interfaces through which the filter reaches its host, with no code of
 * their own. Input and output go through the data object's Storage, asked for IStream; content
 * goes into a tree of children, got with GetChild or CreateChild as IDispatch and then queried for
 * the vector, raster or other interface needed. Declaration order is the calling contract:
 * inserting, removing or moving a virtual method shifts those after it, and calls would land in
 * the wrong function. The same method name can sit in different slots, so pointers are converted
 * by QueryInterface, not by a cast.
 */
#pragma once
// The host engine's interfaces as the filter calls them: those of the type library and the
// ones it does not describe, each with the operations the filter uses, in slot order after
// IDispatch's. Attributes go by name with VARIANT values; a null Type or Descriptor argument
// means "none". Children are IDispatch objects asked for the interface the caller needs.
#include "filter/host/TsTypes.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Stream.h"

// An identifier stands for one slot layout. QueryInterface with it must be paired with a pointer
// to the struct of the same name, since the cast to void** hides a mismatch from the compiler.
inline constexpr IID IID_ITsDataObject = {0x1D198F9F, 0x8687, 0x48AE, {0x9B, 0x69, 0x32, 0xC6, 0xD6, 0x5A, 0xEF, 0x12}};
inline constexpr IID IID_ITsDocument = {0x3854DD32, 0xFF44, 0x4F50, {0xAE, 0xCE, 0xD3, 0x61, 0x61, 0x7B, 0x54, 0xF1}};
inline constexpr IID IID_ITsFilters = {0xAE0BEBA6, 0x2DF8, 0x4ABE, {0x9B, 0xA5, 0x50, 0xFB, 0x8D, 0xD7, 0x08, 0x50}};
inline constexpr IID IID_ITsDescriptorNative = {0x8F916669, 0xAB05, 0x4AD1, {0x9A, 0x4E, 0xFC, 0x88, 0x2C, 0xBF, 0xFA, 0x43}};
inline constexpr IID IID_ITsContents = {0x88FBE95C, 0x1CF0, 0x435B, {0x91, 0xC7, 0xB8, 0x4F, 0xB1, 0x1A, 0x5C, 0x07}};
inline constexpr IID IID_ITsChildren = {0xF44BC130, 0x8740, 0x4A3B, {0x9D, 0xC2, 0xF3, 0x7A, 0x7B, 0x82, 0xEB, 0xFC}};
inline constexpr IID IID_ITsContainer = {0xDDE9235E, 0xBFA1, 0x46A1, {0xA5, 0xA1, 0x89, 0x9A, 0x3C, 0xC7, 0xAB, 0x86}};
inline constexpr IID IID_ITsAttributes = {0xEEE465CF, 0x5342, 0x40F4, {0x8F, 0xE1, 0x4A, 0x33, 0xD3, 0x5B, 0x28, 0xFF}};
inline constexpr IID IID_ITsVectorBlock = {0x961E4DE5, 0x6212, 0x4669, {0xA5, 0x75, 0x37, 0xEE, 0xD3, 0x9E, 0x01, 0xD8}};
inline constexpr IID IID_ITsRasterBlock = {0xB803CE15, 0x9CC0, 0x4C7A, {0xA0, 0xD6, 0x28, 0x29, 0x64, 0xED, 0x2C, 0x97}};
inline constexpr IID IID_ITsDescriptorAttributes = {0xF621D212, 0x4678, 0x411D, {0xA2, 0xB8, 0x47, 0xF1, 0xC7, 0xB5, 0xF2, 0xD5}};
inline constexpr IID IID_ITsLayers = {0x84BA2B90, 0x7F75, 0x477A, {0xBA, 0x46, 0xBB, 0x6F, 0x98, 0x2A, 0xB9, 0x4D}};
inline constexpr IID IID_ITsPenTable = {0x8E04C38D, 0x7F1F, 0x4502, {0x87, 0xDC, 0x5A, 0x4B, 0x96, 0xD6, 0xDD, 0x32}};
inline constexpr IID IID_ITsBlockRefs = {0x17B77943, 0x6607, 0x4DA5, {0xA8, 0xAF, 0xDC, 0x81, 0xAB, 0xD3, 0x53, 0x85}};
inline constexpr IID IID_ITsHyperLink = {0x9C73E277, 0xEE0C, 0x4428, {0xAA, 0x65, 0x2C, 0x52, 0xE9, 0x93, 0x31, 0x0A}};
inline constexpr IID IID_ITsNamedViews = {0xD333716A, 0xBF06, 0x40C6, {0xAD, 0x20, 0xD1, 0xEA, 0x69, 0xCE, 0xB0, 0x09}};

// How ITsRasterBlock::GetDib hands its memory block over.
inline constexpr VARTYPE TS_DIB_VARIANT_TYPE = VT_BYREF | VT_UI1;

// Declares no operations of its own: it serves as a typed pointer, received in
// ITsFilter::OpenDocument and accepted by ITsDocument::Open.
struct ITsFilters : IDispatch {
protected:
    // Protected so that deleting through an interface pointer does not compile; Release ends the
    // caller's use instead. It adds no slot to the table. The other interfaces here do the same.
    ~ITsFilters() = default;
};

struct ITsDataObject : IDispatch {
    // The input or output: an object that answers IStream.
    virtual HRESULT Storage(IUnknown** Storage) = 0;
    // By the COM rule for returned strings, the caller frees Name with SysFreeString.
    virtual HRESULT StorageName(BSTR* Name) = 0;

protected:
    ~ITsDataObject() = default;
};

// CreateChild is fourth here, second in ITsContents and ITsChildren and fifth in ITsContainer,
// with the same signature each time. A pointer of the wrong one of these types would compile at
// the call and reach another method.
struct ITsDocument : IDispatch {
    virtual HRESULT GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) = 0;
    // Value is a shallow copy: the caller still owns a string or object in it and clears it after
    // the call.
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value, LONG Type) = 0;
    virtual HRESULT GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) = 0;
    virtual HRESULT CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor,
                                IDispatch** Child) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Open(VARIANT Source, ITsFilters* Filters) = 0;

protected:
    ~ITsDocument() = default;
};

struct ITsContents : IDispatch {
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value, LONG Type) = 0;
    virtual HRESULT CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor,
                                IDispatch** Child) = 0;
    virtual HRESULT GetNode(VARIANT Index, VARIANT_BOOL Load, IDispatch** Node) = 0;

protected:
    ~ITsContents() = default;
};

// CreateNodeContainer works through this interface: GetChild first, then, when that yields no
// child, CreateChild with a VT_I4 object type and Protected set to VARIANT_TRUE.
struct ITsChildren : IDispatch {
    virtual HRESULT GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) = 0;
    virtual HRESULT CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor,
                                IDispatch** Child) = 0;

protected:
    ~ITsChildren() = default;
};

struct ITsContainer : IDispatch {
    virtual HRESULT GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) = 0;
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value, LONG Type) = 0;
    virtual HRESULT GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) = 0;
    // Unlike CreateChild, this takes a child that already exists and has no out parameter for one.
    virtual HRESULT AddChild(VARIANT Index, IDispatch* Child, VARIANT_BOOL Protected, VARIANT* Descriptor) = 0;
    virtual HRESULT CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor,
                                IDispatch** Child) = 0;

protected:
    ~ITsContainer() = default;
};

// Read access alone, for callers that need no more of a child: CreateNodeContainer uses it to read
// "Loaded".
struct ITsAttributes : IDispatch {
    virtual HRESULT GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) = 0;

protected:
    ~ITsAttributes() = default;
};

struct ITsVectorBlock : IDispatch {
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value, LONG Type) = 0;
    virtual HRESULT EndObject() = 0;
    // Colours are 0x00BBGGRR; filled flags are -1 (filled) or 0.
    virtual HRESULT AppendDrawColor2(LONG Color) = 0;
    virtual HRESULT AppendFillColor2(LONG Color) = 0;
    virtual HRESULT AppendPen(LONG Pen) = 0;
    virtual HRESULT AppendLineWidth(LONG Width) = 0;
    virtual HRESULT AppendDrawMode(LONG Mode) = 0;
    virtual HRESULT AppendLayer(LONG Layer) = 0;
    virtual HRESULT AppendLine(LONG X1, LONG Y1, LONG X2, LONG Y2) = 0;
    // Filled is a LONG, so pass -1 or 0 rather than a C++ true, which would arrive as 1.
    virtual HRESULT AppendPolygon(LONG Count, const POINT* Points, LONG Filled) = 0;
    // Points holds the contours one after another: Counts of 4 and 3 go with Contours 2 and Total
    // 7, the second contour starting at Points[4].
    virtual HRESULT AppendPolyPolygon(LONG Contours, const LONG* Counts, LONG Total, const POINT* Points,
                                      LONG Filled) = 0;
    virtual HRESULT AppendEllipse(LONG X, LONG Y, LONG Major, LONG Minor, float Tilt, LONG Filled) = 0;
    virtual HRESULT AppendArc3(LONG X, LONG Y, LONG Major, LONG Minor, float Start, float Span, float Tilt) = 0;
    virtual HRESULT AppendCircle(LONG X, LONG Y, LONG Radius, LONG Filled) = 0;
    virtual HRESULT AppendText(LONG X, LONG Y, BSTR Text) = 0;
    virtual HRESULT AppendVectorTextStart(BSTR Text) = 0;
    virtual HRESULT AppendVectorTextEnd() = 0;
    // A searchable text over its box: angle in degrees, height in stream units.
    virtual HRESULT AppendTextElement(LONG MinX, LONG MinY, LONG MaxX, LONG MaxY, double Angle, LONG Height,
                                      LONG Alignment, BSTR Text) = 0;
    // A font record of Size bytes as the system's font description.
    virtual HRESULT AppendLogFont(LONG Size, const void* LogFont) = 0;
    virtual HRESULT AppendDib(LONG MinX, LONG MinY, LONG MaxX, LONG MaxY, LONG Size, const void* Bits,
                              DWORD RasterOperation) = 0;
    // There is no call here to add a further polygon, unlike AppendClipRegion in the save
    // interfaces, so a region is given as one list of points.
    virtual HRESULT StartClipRegion(LONG Count, const POINT* Points) = 0;
    virtual HRESULT EndClipRegion() = 0;

protected:
    ~ITsVectorBlock() = default;
};

struct ITsRasterBlock : IDispatch {
    virtual HRESULT GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) = 0;
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value, LONG Type) = 0;
    virtual HRESULT EndObject() = 0;
    // ColorTable is a bare pointer, so ColorCount must match the entries behind it.
    virtual HRESULT CreateRasterStorage(LONG Columns, LONG Rows, LONG BitsPerPixel, LONG XResolution,
                                        LONG YResolution, BSTR Compression, LONG ColorCount,
                                        const DWORD* ColorTable) = 0;
    virtual HRESULT AddScanline1(LONG RasterType, LONG Row, LONG Count, LONG Bytes, const BYTE* Data) = 0;
    // The block's picture as a packed device-independent bitmap (header, colour table, bits)
    // in a movable global memory block that the caller frees: Dib->vt is
    // TS_DIB_VARIANT_TYPE and Dib->byref the block's HGLOBAL.
    virtual HRESULT GetDib(VARIANT* Dib) = 0;

protected:
    ~ITsRasterBlock() = default;
};

// Has PutAttribute but no method to read an attribute, so readOptions asks the same object for
// ITsDescriptorAttributes before it looks an option up.
struct ITsDescriptorNative : IDispatch {
    virtual HRESULT PutAttribute(BSTR Name, VARIANT Value, LONG Type) = 0;
    virtual HRESULT IsRotated(VARIANT_BOOL* Rotated) = 0;
    virtual HRESULT Scale(LONG Operation, double X, double Y, double Z) = 0;
    virtual HRESULT Translate(LONG Operation, double X, double Y, double Z) = 0;
    // X and Y are both input and output: the point is replaced in place.
    virtual HRESULT TransformPoint2D(double* X, double* Y) = 0;
    virtual HRESULT SetClipRect(LONG RectType, const RECTD* Rect) = 0;

protected:
    ~ITsDescriptorNative() = default;
};

struct ITsDescriptorAttributes : IDispatch {
    virtual HRESULT GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) = 0;

protected:
    ~ITsDescriptorAttributes() = default;
};

struct ITsLayers : IDispatch {
    // Name comes back as a BSTR that the caller frees, while the one given to AddLayer stays the
    // caller's.
    virtual HRESULT GetLayer(LONG Index, BSTR* Name, LONG* Flags, SHORT* Visible) = 0;
    virtual HRESULT AddLayer(LONG Index, BSTR Name, LONG Flags, SHORT Visible) = 0;

protected:
    ~ITsLayers() = default;
};

struct ITsPenTable : IDispatch {
    virtual HRESULT SetPen(LONG Index, DWORD Style, double Width, LONG Color) = 0;

protected:
    ~ITsPenTable() = default;
};

struct ITsBlockRefs : IDispatch {
    // Takes the base interface, so a vector or raster block pointer converts to it without a
    // QueryInterface.
    virtual HRESULT AddBlock(IDispatch* Block) = 0;

protected:
    ~ITsBlockRefs() = default;
};

struct ITsHyperLink : IDispatch {
    virtual HRESULT AddLinkArea(BSTR Address, BSTR Target, LONG Page, double MinX, double MinY, double MaxX,
                                double MaxY) = 0;
    // X1, Y1, X2 and Y2 go with TargetPage; Page and the Min and Max values describe the link's
    // own area, as in AddLinkArea.
    virtual HRESULT AddPageLinkArea(LONG TargetPage, double X1, double Y1, double X2, double Y2, LONG Page,
                                    double MinX, double MinY, double MaxX, double MaxY) = 0;

protected:
    ~ITsHyperLink() = default;
};

struct ITsNamedViews : IDispatch {
    virtual HRESULT AddView(BSTR Name, double MinX, double MinY, double MaxX, double MaxY) = 0;
    virtual HRESULT Commit() = 0;

protected:
    ~ITsNamedViews() = default;
};
