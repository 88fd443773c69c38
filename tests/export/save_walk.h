/*
 * Drives the DWF filter from start to finish with calls picked by a CallSource. saveWalk creates a
 * document on a memory object, walk nests structures and blocks below its root, the draw functions
 * fill the blocks, and CloseDocument finishes the package. Every choice goes through the virtual
 * Between, so a RecordingSource can write a walk down as bytes and a ByteSource can play it back.
 * Adding, removing or reordering a choice therefore changes what existing recorded bytes mean.
 */
#pragma once
// A random walk through the save objects: nodes and blocks in any order, every drawing call
// with any coordinates and sizes (counts always matching the arrays passed). The choices come
// from a source: a seeded generator in the tests, the input bytes in the fuzz target.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/DataObject.h"
#include "engine/HostObjects.h"
#include "filter/TsFilterDWF6.h"
#include "filter/TsHostCalls.h"
#include "filter/host/TsSave.h"

namespace export_test {

// Where the walk's choices come from: a value from lo to hi at each call.
class CallSource {
public:
    virtual ~CallSource() = default;
    // Both ends are included and lo must not exceed hi. The other helpers draw only through this
    // function, so a new source needs to override nothing else.
    virtual LONG Between(LONG lo, LONG hi) = 0;
    // Between gives one of 100 values, so 0 is never true and 100 always is; 70 is true for 0 to
    // 69.
    bool Chance(int percent) { return Between(0, 99) < percent; }
    // Mostly page-sized values, sometimes the ends of the range.
    LONG Coordinate()
    {
        switch (Between(0, 9)) {
        case 0: return std::numeric_limits<LONG>::max();
        case 1: return std::numeric_limits<LONG>::min();
        case 2: return Between(-100000000, 100000000);
        default: return Between(-2000, 12000);
        }
    }
    double Real()
    {
        // Three of the ten cases leave the page far behind or are not finite. NaN makes every
        // ordered comparison false, so it slips past range checks that only ask whether a value is
        // too large or too small.
        switch (Between(0, 9)) {
        case 0: return 1e300;
        case 1: return -1e300;
        case 2: return std::numeric_limits<double>::quiet_NaN();
        case 3: return std::numeric_limits<double>::infinity();
        default: return Between(-2000, 12000) + Between(0, 999) / 1000.0;
        }
    }
    // 1e30f is finite but far beyond a turn, so it reaches the code that limits spans; the other
    // values stay within two turns either way.
    float Angle() { return Chance(10) ? 1e30f : static_cast<float>(Between(-720, 720)); }
    // n must not be negative, since the cast to size_t would turn it into a huge length.
    std::vector<POINT> Points(LONG n)
    {
        std::vector<POINT> p(static_cast<size_t>(n));
        for (POINT& q : p)
            q = {Coordinate(), Coordinate()};
        return p;
    }
    std::vector<POINTD> PointsD(LONG n)
    {
        std::vector<POINTD> p(static_cast<size_t>(n));
        for (POINTD& q : p)
            q = {Real(), Real()};
        return p;
    }
    // Contour counts that add up to at most total.
    std::vector<LONG> Counts(LONG total)
    {
        std::vector<LONG> counts;
        // Each count is taken from what is left, so the sum cannot pass the total: from 10, draws
        // of 4 and 6 give {4, 6} and end the loop. Zero counts may occur, and the limit of 8 can
        // leave points that no contour uses.
        while (total > 0 && counts.size() < 8) {
            const LONG n = Between(0, total);
            counts.push_back(n);
            total -= n;
        }
        // With a total of 0 the loop never runs; one zero entry keeps the array from being empty.
        if (counts.empty())
            counts.push_back(0);
        return counts;
    }
    std::vector<BYTE> Bytes(size_t n)
    {
        std::vector<BYTE> b(n);
        for (BYTE& x : b)
            x = static_cast<BYTE>(Between(0, 255));
        return b;
    }
};

// Returns a reference that the caller must release, or null if the object could not be created or
// lacks the interface. QueryInterface adds its own reference, so the one from CreateObject can be
// released straight away.
template <class I>
inline I* make(ITsSaveStructure* parent, TS_OBJECT_TYPE type, REFIID iid)
{
    VARIANT index;
    VariantInit(&index);
    IUnknown* object = nullptr;
    if (FAILED(parent->CreateObject(type, index, nullptr, &object)) || !object)
        return nullptr;
    I* out = nullptr;
    object->QueryInterface(iid, reinterpret_cast<void**>(&out));
    object->Release();
    return out;
}

// The name string is freed here, and the result is dropped so that the walk goes on whatever the
// object answers to values such as NaN.
inline void putNumber(ITsSaveStructure* s, const char16_t* name, double value)
{
    BSTR n = SysAllocString(name);
    s->PutAttribute(n, TsVariantR8(value));
    SysFreeString(n);
}

inline void drawVector(ITsSaveVectorData* v, CallSource& r)
{
    for (int call = r.Between(0, 40); call > 0; --call) {
        // Drawn for each call, even by cases that do not use it, so it always takes its place in
        // the recorded bytes.
        const LONG n = r.Between(0, 40);
        switch (r.Between(0, 13)) {
        case 0: v->AppendDrawColor2(r.Coordinate()); break;
        // The range runs past both ends of a colour byte, below 0 and above 255.
        case 1: v->AppendFillColor1(r.Between(-5, 300), r.Between(-5, 300), r.Between(-5, 300)); break;
        case 2: v->AppendFillColor3(); break;
        case 3: v->AppendLineWidth(r.Coordinate()); break;
        case 4: v->AppendLine(r.Coordinate(), r.Coordinate(), r.Coordinate(), r.Coordinate()); break;
        // The fill flag takes -1, 0 and 1, which covers VARIANT_TRUE as well as the plain 1 that
        // some calls treat differently.
        case 5: v->AppendRectangle(r.Coordinate(), r.Coordinate(), r.Coordinate(), r.Coordinate(), r.Between(-1, 1)); break;
        case 6: v->AppendCircle(r.Coordinate(), r.Coordinate(), r.Coordinate(), r.Between(-1, 1)); break;
        case 7:
            v->AppendArc3(r.Coordinate(), r.Coordinate(), r.Between(0, 5000), r.Between(0, 5000), r.Angle(), r.Angle(),
                          r.Angle());
            break;
        case 8: {
            const std::vector<POINT> p = r.Points(n);
            v->AppendPolygon(n, p.data(), r.Chance(50) ? VARIANT_TRUE : 0);
            break;
        }
        case 9: {
            const std::vector<POINT> p = r.Points(n);
            const std::vector<LONG> counts = r.Counts(n);
            v->AppendPolyPolygon(static_cast<LONG>(counts.size()), counts.data(), n, p.data(),
                                 r.Chance(70) ? VARIANT_TRUE : 0);
            break;
        }
        case 10: v->AppendFillStyle(r.Between(-1, 5), r.Between(-1, 6)); break;
        case 11: v->AppendLayer(r.Between(-1, 3)); break;
        case 12: v->AppendPoint(r.Coordinate(), r.Coordinate()); break;
        default: {
            // A small bitmap of its own making, header and all.
            const LONG w = r.Between(0, 9), h = r.Between(0, 9);
            const LONG bits = r.Chance(50) ? 24 : 8;
            // An 8-bit bitmap carries 256 palette entries of 4 bytes each; a 24-bit one has none.
            const size_t table = bits == 8 ? 1024 : 0;
            // Rows are padded to 4 bytes: for w = 3 at 24 bits, (72 + 31) / 32 * 4 is 12 bytes.
            // The buffer holds at least the 40 header bytes even when w or h is 0, so the writes
            // below stay inside it.
            std::vector<BYTE> dib = r.Bytes(40 + table + static_cast<size_t>((w * bits + 31) / 32 * 4 * h));
            const uint32_t fields[] = {40, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
            std::memcpy(dib.data(), fields, sizeof fields);
            // Planes and bit depth are 16-bit fields, written low byte first. The remaining 24
            // header bytes are then cleared, because random values there would announce a
            // compression or palette size that does not fit the buffer.
            dib[12] = 1;
            dib[13] = 0;
            dib[14] = static_cast<BYTE>(bits);
            dib[15] = 0;
            std::memset(dib.data() + 16, 0, 24);
            v->AppendDib(r.Coordinate(), r.Coordinate(), r.Coordinate(), r.Coordinate(),
                         static_cast<LONG>(dib.size()), dib.data(), 0xCC0020);
            break;
        }
        }
    }
}

inline void drawVectorD(ITsSaveVectorDataD* v, CallSource& r)
{
    for (int call = r.Between(0, 30); call > 0; --call) {
        const LONG n = r.Between(0, 30);
        switch (r.Between(0, 6)) {
        case 0: v->AppendDrawColor(r.Between(0, 255), r.Between(0, 255), r.Between(0, 255)); break;
        case 1: v->AppendLineWidth(r.Real()); break;
        case 2: v->AppendLine(r.Real(), r.Real(), r.Real(), r.Real()); break;
        case 3: v->AppendArc(r.Real(), r.Real(), r.Real(), r.Real(), r.Real(), r.Real(), r.Real()); break;
        case 4: {
            const std::vector<POINTD> p = r.PointsD(n);
            v->AppendPolygon(n, p.data(), r.Chance(50) ? VARIANT_TRUE : 0);
            break;
        }
        case 5: {
            const std::vector<POINTD> p = r.PointsD(n);
            const std::vector<LONG> counts = r.Counts(n);
            v->AppendPolyPolygon(static_cast<LONG>(counts.size()), counts.data(), n, p.data(), VARIANT_TRUE);
            break;
        }
        default: v->AppendCircle(r.Real(), r.Real(), r.Real(), VARIANT_TRUE); break;
        }
    }
}

inline void drawRaster(ITsSaveRasterData* raster, CallSource& r)
{
    // The last entry, 2, is not one of the usual bitmap depths, so the storage is sometimes asked
    // for a format it may have to refuse.
    const LONG depths[] = {1, 4, 8, 16, 24, 32, 2};
    const LONG w = r.Between(0, 40), h = r.Between(0, 40);
    // Goes up to 300, more than the 256 entries an 8-bit pixel can address. The table below has 4
    // bytes per colour, which matches the DWORDs it is read as.
    const LONG colours = r.Between(0, 300);
    const std::vector<BYTE> table = r.Bytes(static_cast<size_t>(colours) * 4);
    raster->CreateRasterStorage(w, h, depths[r.Between(0, 6)], 96, 96, nullptr, colours,
                                reinterpret_cast<const DWORD*>(table.data()));
    for (int call = r.Between(0, 10); call > 0; --call) {
        const LONG lines = r.Between(0, 5);
        // Chosen without regard to width and depth, so a row may be shorter or longer than the
        // storage needs, while the buffer always holds exactly lines * perLine bytes.
        const LONG perLine = r.Between(0, 200);
        const std::vector<BYTE> data = r.Bytes(static_cast<size_t>(lines * perLine));
        raster->AddScanline1(r.Between(0, 10), r.Between(-5, 45), lines, perLine, data.empty() ? nullptr : data.data());
    }
    raster->EndObject();
}

inline void walk(ITsSaveStructure* s, CallSource& r, int depth)
{
    // The number of children falls from at most 5 to at most 2 from depth 3 on, and structures
    // made at depth 4 are not walked, so the recursion ends whatever the source answers.
    for (int child = r.Between(0, depth < 3 ? 5 : 2); child > 0; --child) {
        switch (r.Between(0, 5)) {
        case 0:
        case 1: {
            const TS_OBJECT_TYPE kinds[] = {TS_DOCUMENT, TS_CONTENTS, TS_CONTAINER};
            if (ITsSaveStructure* nested = make<ITsSaveStructure>(s, kinds[r.Between(0, 2)], IID_ITsSaveStructure)) {
                // The crop values are set before any child exists and are drawn independently, so
                // a minimum may exceed its maximum or be NaN.
                putNumber(nested, u"CropMinX", r.Real());
                putNumber(nested, u"CropMinY", r.Real());
                putNumber(nested, u"CropMaxX", r.Real());
                putNumber(nested, u"CropMaxY", r.Real());
                // Zero gets a chance of its own, as Real would hardly ever produce it.
                putNumber(nested, r.Chance(50) ? u"LpiX" : u"OriginalScaling", r.Chance(20) ? 0.0 : r.Real());
                if (depth < 4)
                    walk(nested, r, depth + 1);
                // Ended only after its children have been made and released, and before its own
                // reference goes.
                nested->EndObject();
                nested->Release();
            }
            break;
        }
        case 2:
        case 3:
            if (ITsSaveVectorData* v = make<ITsSaveVectorData>(s, TS_VECTOR_BLOCK, IID_ITsSaveVectorData)) {
                drawVector(v, r);
                v->Release();
            }
            break;
        case 4:
            if (ITsSaveVectorDataD* v = make<ITsSaveVectorDataD>(s, TS_VECTOR_BLOCKD, IID_ITsSaveVectorDataD)) {
                drawVectorD(v, r);
                v->Release();
            }
            break;
        default:
            if (ITsSaveRasterData* raster = make<ITsSaveRasterData>(s, TS_RASTER_BLOCK, IID_ITsSaveRasterData)) {
                drawRaster(raster, r);
                raster->Release();
            }
            break;
        }
    }
}

// A choice from lo to hi takes as many bytes as its span needs, highest first.
inline size_t choiceBytes(LONG lo, LONG hi)
{
    const unsigned long long span = static_cast<unsigned long long>(static_cast<long long>(hi) - lo) + 1;
    size_t n = 0;
    for (unsigned long long reach = 1; reach < span; reach <<= 8)
        ++n;
    return n;
}

// Choices read from bytes; the lowest value once they run out.
class ByteSource : public CallSource {
public:
    // Keeps the pointer without copying, so the bytes must outlive the source.
    ByteSource(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    LONG Between(LONG lo, LONG hi) override
    {
        const unsigned long long span = static_cast<unsigned long long>(static_cast<long long>(hi) - lo) + 1;
        unsigned long long value = 0;
        // Stops early when the bytes run out and uses what it has; with none left the value is 0
        // and the answer is lo. The loops of the walk take their counts from 0 upwards, so they
        // then end at once.
        for (size_t n = choiceBytes(lo, hi); n > 0 && m_at < m_size; --n)
            value = (value << 8) | m_data[m_at++];
        // The remainder brings any bytes into range: 0xFFFF for -2000 to 12000 is 65535 % 14001 =
        // 9531, giving 7531. Recorded offsets are already below the span and come back unchanged.
        return static_cast<LONG>(lo + static_cast<long long>(value % span));
    }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Passes another source's choices on and keeps them as the bytes a ByteSource reads back.
class RecordingSource : public CallSource {
public:
    explicit RecordingSource(CallSource& inner) : m_inner(inner) {}
    LONG Between(LONG lo, LONG hi) override
    {
        const LONG v = m_inner.Between(lo, hi);
        // The distance from lo is stored, not the value: 10345 from -2000 to 12000 has the offset
        // 12345, or 0x3039, and becomes the bytes 0x30 and 0x39. The count must come from
        // choiceBytes here too, or the reader would lose its place.
        const unsigned long long offset = static_cast<unsigned long long>(static_cast<long long>(v) - lo);
        for (size_t n = choiceBytes(lo, hi); n > 0; --n)
            bytes.push_back(static_cast<char>((offset >> (8 * (n - 1))) & 0xFF));
        return v;
    }
    std::string bytes;

private:
    CallSource& m_inner;
};

// One document saved through a new filter object along the walk: CloseDocument's result, the
// package in package.
inline HRESULT saveWalk(CallSource& r, std::string& package)
{
    com::Object<CTsFilterDWF6>* filter = nullptr;
    HRESULT hr = com::Object<CTsFilterDWF6>::Create(&filter);
    if (FAILED(hr))
        return hr;
    ITsDataObject* output = engine::NewMemoryDataObject("", u"out.dwf");
    IDispatch* d = engine::NewHostDescriptor();
    ITsDescriptorNative* descriptor = nullptr;
    if (d) {
        d->QueryInterface(IID_ITsDescriptorNative, reinterpret_cast<void**>(&descriptor));
        d->Release();
    }
    // The descriptor is optional; without one the document is created with a null pointer and this
    // choice is not drawn.
    if (descriptor)
        TsPutAttribute(descriptor, u"Pages", TsVariantI4(r.Between(-2, 4)), 0);
    IUnknown* save = nullptr;
    hr = output ? filter->CreateDocument(output, descriptor, &save) : E_OUTOFMEMORY;
    if (save) {
        ITsSaveStructure* root = nullptr;
        save->QueryInterface(IID_ITsSaveStructure, reinterpret_cast<void**>(&root));
        save->Release();
        if (root) {
            // The walk releases what it creates, and the root follows, so the walk holds no save
            // object by the time CloseDocument runs.
            walk(root, r, 0);
            root->Release();
        }
    }
    if (SUCCEEDED(hr))
        hr = filter->CloseDocument();
    // Read after CloseDocument, and also after a failure, so package then holds whatever had been
    // written. The bytes must be taken before the object is released.
    if (output) {
        package = engine::DataObjectBytes(output);
        output->Release();
    }
    if (descriptor)
        descriptor->Release();
    filter->Release();
    return hr;
}

} // namespace export_test
