/*
 * Collects a raster line by line into one packed bottom-up bitmap in memory and hands it to the
 * export target as a single image. CreateRasterStorage must succeed first, since it allocates the
 * buffer and fixes the stride and the bits offset that AddScanline1 writes by. EndObject then
 * draws through Draw, which places the image by the descriptor's transform, and releases the
 * buffer. An empty m_bitmap is the shared sign that there is no storage: lines are then refused
 * and nothing is drawn.
 */
#include "export/SaveRasterData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "filter/GeometryHelpers.h"
#include "platform/gdi/bitmap.h"

namespace {

constexpr size_t kHeaderSize = 40;
constexpr LONG kSourceCopy = 0xCC0020;
// A bitmap's size travels as a signed 32-bit count.
constexpr unsigned long long kMaxBitmapSize = std::numeric_limits<LONG>::max();
// Colour tables of deeper rasters are only a hint for display; more entries than a palette
// can hold mean nothing.
constexpr LONG kMaxExtraColors = 256;
constexpr double kDegreesPerRadian = 180.0 / 3.141592654;

bool validDepth(LONG bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Sets the pixels of a run-coded 1-bit line: (start, end) pairs of Unit values, end exclusive,
// until a start of all ones; pairs are read only within the line's bytes.
template <class Unit>
void decodeRuns(BYTE* row, LONG width, const BYTE* line, size_t bytes)
{
    // Example with 16-bit units: the pair 3, 6 sets pixels 3, 4 and 5, which turns byte 0 into
    // 0x1C because the leftmost pixel is the top bit. The start pixel is set even when end is not
    // beyond it. Pixels at or past width are dropped, which keeps the writes inside the row.
    const Unit endMark = std::numeric_limits<Unit>::max();
    for (size_t at = 0; at + sizeof(Unit) <= bytes; at += 2 * sizeof(Unit)) {
        Unit start;
        // Copied bytewise because the line need not be aligned for Unit.
        std::memcpy(&start, line + at, sizeof start);
        if (start == endMark || at + 2 * sizeof(Unit) > bytes)
            return;
        Unit end;
        std::memcpy(&end, line + at + sizeof(Unit), sizeof end);
        const unsigned long long limit = static_cast<unsigned long long>(width);
        auto set = [&](unsigned long long p) { row[p / 8] |= static_cast<BYTE>(0x80u >> (p % 8)); };
        if (start < limit)
            set(start);
        for (unsigned long long p = static_cast<unsigned long long>(start) + 1; p < end && p < limit; ++p)
            set(p);
    }
}

} // namespace

const com::InterfaceEntry* CTsSaveRasterData::Interfaces(size_t& count)
{
    return TsSaveInterfaces<CTsSaveRasterData, ITsSaveRasterData>(IID_ITsSaveRasterData, count);
}

// A null target or a continuation makes Draw do nothing; a null descriptor makes it place the
// raster at its own pixel size.
void CTsSaveRasterData::Configure(CExport* target, ITsDescriptorNative* descriptor, bool continuation,
                                  bool rasterYUp)
{
    m_target = target;
    TsHold(m_descriptor, descriptor);
    m_continuation = continuation;
    m_rasterYUp = rasterYUp;
}

HRESULT CTsSaveRasterData::CreateRasterStorage(LONG Width, LONG Height, LONG BitsPerPixel, LONG DpiX, LONG DpiY,
                                               BSTR, LONG NoColors, const DWORD* ColorTable)
{
    // Emptied before any check, so a failed call leaves no storage behind instead of the previous
    // raster.
    m_bitmap.clear();
    m_width = Width;
    m_height = Height;
    m_bitsPerPixel = BitsPerPixel;
    m_colorCount = NoColors;
    m_dpiX = DpiX;
    m_dpiY = DpiY;
    if (!validDepth(BitsPerPixel))
        return E_FAIL;
    if (Width < 0 || Height < 0) {
        m_width = m_height = 0;
        return E_INVALIDARG;
    }
    if (BitsPerPixel == 1 && NoColors == 0)
        m_colorCount = 2;

    // Computed wide: width times depth and stride times height overflow 32 bits long before
    // the allocation would fail.
    const unsigned long long stride = (static_cast<unsigned long long>(BitsPerPixel) * Width + 31) / 32 * 4;
    // Up to 8 bits the table has its full size whatever NoColors says, as a biClrUsed of 0
    // implies. For deeper rasters a NoColors of 300 gives 256 entries and a negative one gives
    // none.
    const LONG extraColors = std::clamp<LONG>(m_colorCount, 0, kMaxExtraColors);
    const size_t tableEntries = BitsPerPixel <= 8 ? (size_t{1} << BitsPerPixel) : static_cast<size_t>(extraColors);
    const unsigned long long size = kHeaderSize + tableEntries * 4 + 4 + stride * static_cast<unsigned long long>(Height);
    if (stride * static_cast<unsigned long long>(Height) > kMaxBitmapSize || size > kMaxBitmapSize) {
        m_width = m_height = 0;
        return E_OUTOFMEMORY;
    }
    try {
        m_bitmap.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        m_width = m_height = 0;
        return E_OUTOFMEMORY;
    }
    m_stride = static_cast<size_t>(stride);

    gdi::BITMAPINFOHEADER header{};
    header.biSize = kHeaderSize;
    header.biWidth = Width;
    header.biHeight = Height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(BitsPerPixel);
    // Deeper rasters say how many table entries they carry, so the bits are found behind them.
    if (BitsPerPixel > 8)
        header.biClrUsed = static_cast<DWORD>(tableEntries);
    BYTE* h = m_bitmap.data();
    std::memcpy(h, &header, sizeof header);

    // Entries beyond the table are ignored, and those the caller does not supply stay zero, which
    // is black.
    if (ColorTable && m_colorCount > 0) {
        const size_t copied = std::min(static_cast<size_t>(m_colorCount), tableEntries);
        std::memcpy(h + kHeaderSize, ColorTable, copied * 4);
    }
    // A 1-bit raster shows 0 as white and 1 as black, whatever ColorTable held; the pixels set by
    // decodeRuns thus come out black on white.
    if (BitsPerPixel == 1) {
        BYTE* table = h + kHeaderSize;
        table[0] = table[1] = table[2] = 255;
        table[4] = table[5] = table[6] = 0;
    }
    // Found from the header, so the header must already be in the buffer.
    m_bitsOffset = static_cast<size_t>(GetDibBitsPointer(h) - h);
    return S_OK;
}

BYTE* CTsSaveRasterData::Row(LONG lineFromTop)
{
    const size_t fromBottom = static_cast<size_t>(m_height - lineFromTop - 1);
    return m_bitmap.data() + m_bitsOffset + fromBottom * m_stride;
}

HRESULT CTsSaveRasterData::AddScanline1(LONG DataType, LONG StartLine, LONG NoLines, LONG BytesPerLine,
                                        const BYTE* Scanlines)
{
    if (m_bitmap.empty())
        return E_FAIL;
    if (NoLines <= 0)
        return S_OK;
    if (BytesPerLine < 0)
        return E_INVALIDARG;
    if (!Scanlines)
        return E_POINTER;
    const size_t bytes = static_cast<size_t>(BytesPerLine);
    for (LONG k = 0; k < NoLines; ++k) {
        // Added in 64 bits so that a large StartLine cannot overflow. Lines outside the raster are
        // skipped, but their source bytes still count, so the later lines stay in step.
        const long long line = static_cast<long long>(StartLine) + k;
        if (line < 0 || line >= m_height)
            continue;
        const BYTE* source = Scanlines + static_cast<size_t>(k) * bytes;
        BYTE* row = Row(static_cast<LONG>(line));
        switch (DataType) {
        case TS_RASTER_RGB:
        case TS_RASTER_RGBA:
        case TS_RASTER_INDEX_4:
        // Bytes beyond the stride are cut off; a shorter line leaves the rest of the row as it
        // was.
        case TS_RASTER_INDEX_8: std::memcpy(row, source, std::min(m_stride, bytes)); break;
        case TS_RASTER_RLC_16:
            // decodeRuns only sets bits, so a line sent again would otherwise keep its old pixels.
            std::memset(row, 0, m_stride);
            decodeRuns<uint16_t>(row, m_width, source, bytes);
            break;
        case TS_RASTER_RLC_32:
            std::memset(row, 0, m_stride);
            decodeRuns<uint32_t>(row, m_width, source, bytes);
            break;
        default: break;
        }
    }
    return S_OK;
}

HRESULT CTsSaveRasterData::Draw()
{
    // An empty raster has nothing to show, and its size would divide the placement by zero.
    if (!m_target || m_continuation || m_bitmap.empty() || m_width == 0 || m_height == 0)
        return S_OK;
    const BYTE* dib = m_bitmap.data();
    const ULONG size = static_cast<ULONG>(m_bitmap.size());
    ITsDescriptorNative* descriptor = m_descriptor.Get();
    if (!descriptor)
        return m_target->DrawImage(0, 0, m_width, m_height, dib, size, kSourceCopy, 0);

    auto transform = [descriptor](double x, double y, double& outX, double& outY) {
        descriptor->TransformPoint2D(&x, &y);
        outX = std::trunc(x);
        outY = std::trunc(y);
    };
    double p0x, p0y, p1x, p1y;
    transform(0, 0, p0x, p0y);
    transform(m_width, m_height, p1x, p1y);
    double w = m_width;
    double h = m_height;
    VARIANT_BOOL rotated = VARIANT_FALSE;
    // The flag starts as false, so a descriptor that writes nothing counts as unrotated.
    descriptor->IsRotated(&rotated);
    if (rotated) {
        double q0x, q0y, q1x, q1y;
        transform(0, 0, q0x, q0y);
        transform(m_width, 0, q1x, q1y);
        // The angle is that of the raster's width edge after the transform, in degrees.
        const double angle = std::atan2(q1y - q0y, q1x - q0x) * kDegreesPerRadian;
        if (angle != 0.0)
            GetRotatedExtents(angle, w, h);
    }
    // Written as a negated test so that NaN is caught too, before the divisions below.
    if (!(w > 0.0) || !(h > 0.0))
        return S_OK;
    // Example without rotation: a width of 200 mapped from x 100 to 500 gives sx 2; with a target
    // scale of 2 the image runs from 50 to 250.
    const double sx = std::fabs(p1x - p0x) / w;
    const double sy = std::fabs(p1y - p0y) / h;
    const double s = TsTargetScale(*m_target);
    // With m_rasterYUp the corner is the transformed one as it stands; otherwise the smaller
    // coordinates are taken, so a mirrored axis still starts at its low end.
    const double cornerX = (m_rasterYUp ? p0x : std::min(p0x, p1x)) / s;
    const double cornerY = (m_rasterYUp ? p1y : std::min(p0y, p1y)) / s;
    const double sizeX = m_width * sx / s;
    const double sizeY = m_height * sy / s;
    return m_target->DrawImage(cornerX, cornerY, cornerX + sizeX, cornerY + sizeY, dib, size, kSourceCopy, 0);
}

HRESULT CTsSaveRasterData::EndObject()
{
    HRESULT hr = TsSaveGuard([&] {
        Draw();
        return S_OK;
    });
    // Swapping with an empty vector gives the memory back, which clear would not promise. It
    // happens even when drawing threw, because the guard has already turned that into E_FAIL.
    std::vector<BYTE>().swap(m_bitmap);
    return hr;
}
