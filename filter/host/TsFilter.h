#pragma once
// The filter as its host calls it: the interfaces the filter class implements (ITsFilter for
// reading, ITsFilterSave for saving, whose save objects are those of TsSave.h), the outgoing
// events it fires (_ITsFilterEvents), its class and library identifiers and the ProgIDs the
// registry finds it by.
#include "filter/host/TsHost.h"
#include "filter/host/TsSave.h"

inline constexpr CLSID CLSID_TsFilterDWF6 = {0x43004A45, 0x679B, 0x41EC, {0x94, 0x4B, 0xC8, 0x4D, 0x8E, 0x26, 0xF6, 0x34}};
inline constexpr GUID LIBID_TSFILTER_DWF6Lib = {0xCA298B76, 0xC157, 0x42C7, {0xA6, 0xA5, 0xAE, 0x3A, 0xEE, 0x36, 0x41, 0xE7}};
inline constexpr IID IID_ITsFilter = {0x74245F7B, 0x0521, 0x4E28, {0x8A, 0xA0, 0x8C, 0x9C, 0x8E, 0xA3, 0xAC, 0x79}};
inline constexpr IID IID_ITsFilterSave = {0x63B59215, 0x4329, 0x49F2, {0xA0, 0xFB, 0xDE, 0xB0, 0xA1, 0xFC, 0x43, 0x16}};
inline constexpr IID DIID__ITsFilterEvents = {0xB339BA00, 0xAA10, 0x4C87, {0xA1, 0x9F, 0x38, 0xE6, 0x9C, 0x67, 0x26, 0x43}};

// The ProgIDs the host finds the filter by.
inline constexpr const char16_t* kTsFilterProgId = u"TsFilter_DWF6.TsFilterDWF6";
inline constexpr const char16_t* kTsFilterVersionedProgId = u"TsFilter_DWF6.TsFilterDWF6.1";

struct ITsFilter : IDispatch {
    virtual HRESULT OpenDocument(ITsDataObject* DataObject, ITsDocument* Document, ITsFilters* Filters) = 0;
    virtual HRESULT GetNode(VARIANT NodeSelector, VARIANT_BOOL Load, IDispatch** NodeObject) = 0;

protected:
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
    virtual HRESULT Progress(LONG Progress, VARIANT_BOOL* Abort) = 0;
    virtual HRESULT FontPath(BSTR* FontPath, LONG* Action) = 0;
    virtual HRESULT XrefPath(BSTR* XrefPath, LONG* Action) = 0;
    virtual HRESULT XrefPathEx(BSTR* XrefPath, BSTR XrefOriginalPath, LONG* Action) = 0;
    virtual HRESULT Password(BSTR* Password) = 0;

protected:
    ~_ITsFilterEvents() = default;
};
