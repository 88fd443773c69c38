/*
 * Fixes the binary contract between the host and the filter: the identifiers both sides compare
 * and the abstract interfaces whose declaration order is their call table. The host reaches
 * ITsFilter to open a document and get its nodes, and ITsFilterSave to create and close one. Calls
 * in the other direction go through _ITsFilterEvents, where the host answers through pointer
 * arguments. Reordering, inserting or retyping a method breaks callers already built against the
 * old layout.
 */
#pragma once
// The filter's own interfaces, class and library identifiers: what the host calls
// (ITsFilter, ITsFilterSave) and the outgoing events it can receive (_ITsFilterEvents).
#include "filter/host/TsHost.h"

// The registry script in the module spells this value and the library id below as text, so a
// change here has to be made there too.
inline constexpr CLSID CLSID_TsFilterDWF6 = {0x43004A45, 0x679B, 0x41EC, {0x94, 0x4B, 0xC8, 0x4D, 0x8E, 0x26, 0xF6, 0x34}};
inline constexpr GUID LIBID_TSFILTER_DWF6Lib = {0xCA298B76, 0xC157, 0x42C7, {0xA6, 0xA5, 0xAE, 0x3A, 0xEE, 0x36, 0x41, 0xE7}};
inline constexpr IID IID_ITsFilter = {0x74245F7B, 0x0521, 0x4E28, {0x8A, 0xA0, 0x8C, 0x9C, 0x8E, 0xA3, 0xAC, 0x79}};
inline constexpr IID IID_ITsFilterSave = {0x63B59215, 0x4329, 0x49F2, {0xA0, 0xFB, 0xDE, 0xB0, 0xA1, 0xFC, 0x43, 0x16}};
inline constexpr IID DIID__ITsFilterEvents = {0xB339BA00, 0xAA10, 0x4C87, {0xA1, 0x9F, 0x38, 0xE6, 0x9C, 0x67, 0x26, 0x43}};
inline constexpr IID IID_ITsSaveStructure = {0xC3AC2B4C, 0x551C, 0x4C45, {0x8A, 0xEA, 0x3D, 0x3B, 0xCF, 0x68, 0xDF, 0xC7}};
inline constexpr IID IID_ITsSaveVectorData = {0x4A83DDEC, 0x6724, 0x47C0, {0xB3, 0x77, 0xD8, 0x42, 0xB3, 0xCB, 0xF4, 0x86}};
inline constexpr IID IID_ITsSaveVectorDataD = {0x1A794054, 0x0645, 0x4EAD, {0xAA, 0x88, 0xE8, 0x9E, 0xFB, 0xD5, 0x2F, 0x63}};
inline constexpr IID IID_ITsSaveRasterData = {0x7072E0FE, 0xD92C, 0x4DC2, {0x9D, 0x85, 0x7B, 0x59, 0x72, 0x80, 0xF9, 0x42}};
inline constexpr CLSID CLSID_TsSaveStructure = {0x503EDBED, 0x8FB9, 0x471F, {0x8F, 0x92, 0xBB, 0x18, 0x4E, 0x7A, 0xEE, 0x88}};
inline constexpr CLSID CLSID_TsSaveVectorData = {0xD58F1CDD, 0x63BA, 0x4A44, {0x9A, 0x8D, 0x54, 0xE0, 0x04, 0xFD, 0x8E, 0xED}};
inline constexpr CLSID CLSID_TsSaveVectorDataD = {0x0AF4B815, 0x5670, 0x4145, {0xB2, 0xAC, 0xDD, 0x0F, 0x3D, 0xF0, 0xE9, 0x91}};
inline constexpr CLSID CLSID_TsSaveRasterData = {0x86E8C54B, 0x267C, 0x42D0, {0xAF, 0x07, 0x11, 0xC0, 0x43, 0xB3, 0x74, 0x07}};

// The ProgIDs the host finds the filter by.
inline constexpr const char16_t* kTsFilterProgId = u"TsFilter_DWF6.TsFilterDWF6";
inline constexpr const char16_t* kTsFilterVersionedProgId = u"TsFilter_DWF6.TsFilterDWF6.1";

// IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so OpenDocument is slot 7 and GetNode slot 8.
struct ITsFilter : IDispatch {
    virtual HRESULT OpenDocument(ITsDataObject* DataObject, ITsDocument* Document, ITsFilters* Filters) = 0;
    virtual HRESULT GetNode(VARIANT NodeSelector, VARIANT_BOOL Load, IDispatch** NodeObject) = 0;

protected:
    // Protected and not virtual: deleting through the interface does not compile, which leaves
    // Release as the way to let go, and no destructor entry shifts the slots.
    ~ITsFilter() = default;
};

struct ITsFilterSave : IDispatch {
    virtual HRESULT CreateDocument(ITsDataObject* DataObject, ITsDescriptorNative* Descriptor,
                                   IUnknown** SaveObject) = 0;
    virtual HRESULT CloseDocument() = 0;

protected:
    ~ITsFilterSave() = default;
};

// Outgoing events; derived from IUnknown, called by slot.
struct _ITsFilterEvents : IUnknown {
    // Abort is the host's way to stop a load: the page import passes its own flag here and leaves
    // its read loop once the flag is no longer VARIANT_FALSE.
    virtual HRESULT Progress(LONG Progress, VARIANT_BOOL* Abort) = 0;
    virtual HRESULT FontPath(BSTR* FontPath, LONG* Action) = 0;
    virtual HRESULT XrefPath(BSTR* XrefPath, LONG* Action) = 0;
    virtual HRESULT XrefPathEx(BSTR* XrefPath, BSTR XrefOriginalPath, LONG* Action) = 0;
    virtual HRESULT Password(BSTR* Password) = 0;

protected:
    ~_ITsFilterEvents() = default;
};
