#pragma once
// CTsSaveRasterData: gathers a raster block's scanlines into a packed bottom-up device-
// independent bitmap and, when the block ends, hands it to the export target placed through
// the block's descriptor.
#include <vector>

#include "export/SaveObject.h"

class CTsSaveRasterData : public com::ObjectRoot,
                          public com::NoDispatch<ITsSaveRasterData>,
                          public CTsSaveErrorInfo {
public:
    static constexpr bool kAggregatable = false;
    static const com::InterfaceEntry* Interfaces(size_t& count);

    // rasterYUp: the image's corner is taken from the transformed corners as they are.
    void Configure(CExport* target, ITsDescriptorNative* descriptor, bool continuation, bool rasterYUp);

    HRESULT PutAttribute(BSTR, VARIANT) override { return S_OK; }
    HRESULT EndObject() override;
    HRESULT CreateRasterStorage(LONG Width, LONG Height, LONG BitsPerPixel, LONG DpiX, LONG DpiY, BSTR Compression,
                                LONG NoColors, const DWORD* ColorTable) override;
    HRESULT AddScanline1(LONG DataType, LONG StartLine, LONG NoLines, LONG BytesPerLine,
                         const BYTE* Scanlines) override;
    HRESULT AddScanline2(LONG, LONG, LONG, LONG, const BYTE*) override { return S_OK; }
    HRESULT StartPolyClipRegion(LONG, const POINT*) override { return S_OK; }
    HRESULT AppendPolyClipRegion(LONG, const POINT*) override { return S_OK; }

    // The bitmap gathered so far (empty before CreateRasterStorage and after EndObject).
    const std::vector<BYTE>& Bitmap() const { return m_bitmap; }

protected:
    CTsSaveRasterData() = default;
    ~CTsSaveRasterData() = default;
    friend class com::Object<CTsSaveRasterData>;

private:
    HRESULT Draw();
    BYTE* Row(LONG lineFromTop);

    LONG m_width = 0;
    LONG m_height = 0;
    LONG m_bitsPerPixel = 0;
    LONG m_colorCount = 0;
    LONG m_dpiX = 0;
    LONG m_dpiY = 0;
    size_t m_stride = 0;
    size_t m_bitsOffset = 0;
    std::vector<BYTE> m_bitmap;

    CExport* m_target = nullptr;
    CTsRef<ITsDescriptorNative> m_descriptor;
    bool m_continuation = false;
    bool m_rasterYUp = false;
};
