#pragma once
// CTsSaveStructure: the object the host walks its document model with. It makes a nested
// structure object for documents, contents and containers and a save object for each block,
// carries the export state from node to node, decides where pages begin and sets up each
// page's scale, offsets and extents before its first block. An object never given a target
// makes its objects but drives nothing.
#include "export/SaveObject.h"

class CTsSaveStructure : public com::ObjectRoot,
                         public com::NoDispatch<ITsSaveStructure>,
                         public CTsSaveErrorInfo {
public:
    static constexpr bool kAggregatable = false;
    static const com::InterfaceEntry* Interfaces(size_t& count);

    HRESULT PutAttribute(BSTR Name, VARIANT Value) override;
    HRESULT CreateObject(TS_OBJECT_TYPE ObjectType, VARIANT ObjectIndex, ITsDescriptorNative* Descriptor,
                         IUnknown** SaveObject) override;
    HRESULT EndObject() override { return S_OK; }

    // Each stores one value; the pointer setters answer non-zero when given null, SetLayers
    // when the table ends up empty.
    int SetExport(CExport* target);
    int SetDescriptor(ITsDescriptorNative* descriptor);
    void SetUserDPI(double dpi) { m_userDpi = dpi; }
    void SetOriginalScaling(double scaling) { m_originalScaling = scaling; }
    void SetPages(LONG pages) { m_pages = pages; }
    void SetFirstPage(bool pending) { m_firstPagePending = pending; }
    void SetContinuation(bool continuation) { m_continuation = continuation; }
    void SetKeepDrawColors(bool keep) { m_keepDrawColors = keep; }
    void SetMonoColor(LONG color) { m_monoColor = color; }
    void SetUseMonoColor(bool use) { m_useMonoColor = use; }
    int SetLayers(ITsLayers* layers);

protected:
    CTsSaveStructure() = default;
    ~CTsSaveStructure() = default;
    friend class com::Object<CTsSaveStructure>;

private:
    // The target's answer when a page ended, else S_OK.
    HRESULT ApplyPageRule();
    void SetUpPage();
    // A new save object handed out in SaveObject, set up by configure.
    template <class T, class Configure>
    HRESULT MakeObject(IUnknown** SaveObject, Configure configure);

    CExport* m_target = nullptr;
    CTsRef<ITsDescriptorNative> m_descriptor;
    CTsRef<ITsLayers> m_layers;
    LONG m_pages = 1;
    bool m_firstPagePending = false;
    bool m_continuation = false;
    bool m_pageSetUp = false;
    bool m_keepDrawColors = false;
    bool m_useMonoColor = false;
    LONG m_monoColor = 0;
    double m_userDpi = 0.0;
    double m_originalScaling = 1.0;
    double m_lpiX = 0.0;
    double m_lpiY = 0.0;
    double m_translationX = 0.0;
    double m_translationY = 0.0;
    double m_cropMinX = 0.0;
    double m_cropMinY = 0.0;
    double m_cropMaxX = 0.0;
    double m_cropMaxY = 0.0;
    double m_pageHeight = 0.0;
    bool m_flipY = true;
    bool m_rasterYUp = false;
};
