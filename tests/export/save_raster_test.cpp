// The raster save object against a recording target: the bitmap it gathers (header, colour
// table, rows bottom-up, run-coded lines), where it places the image, and the sizes it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/HostObjects.h"
#include "export/SaveRasterData.h"
#include "tests/export/recording_export.h"

namespace export_test {
namespace {

using Strings = std::vector<std::string>;

uint32_t le32(const std::vector<BYTE>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

struct RasterFixture : ::testing::Test {
    RecordingExport target;
    com::Object<CTsSaveRasterData>* raster = nullptr;
    void SetUp() override { ASSERT_EQ(com::Object<CTsSaveRasterData>::Create(&raster), S_OK); }
    void TearDown() override { raster->Release(); }
    void Configure(ITsDescriptorNative* descriptor = nullptr, bool continuation = false, bool yUp = false)
    {
        raster->Configure(&target, descriptor, continuation, yUp);
    }
    // The bitmap row holding line lineFromTop of a raster of height rows.
    const BYTE* Line(LONG lineFromTop, LONG height, size_t bitsOffset, size_t stride) const
    {
        return raster->Bitmap().data() + bitsOffset + static_cast<size_t>(height - lineFromTop - 1) * stride;
    }
};

TEST_F(RasterFixture, OneBitTableIsWhiteThenBlackWhateverTheHostGives)
{
    Configure();
    const DWORD colours[] = {0x00123456, 0x00FFFFFF};
    ASSERT_EQ(raster->CreateRasterStorage(10, 2, 1, 96, 96, nullptr, 2, colours), S_OK);
    const std::vector<BYTE>& b = raster->Bitmap();
    EXPECT_EQ(le32(b, 0), 40u);
    EXPECT_EQ(le32(b, 4), 10u);
    EXPECT_EQ(le32(b, 8), 2u);
    EXPECT_EQ(b[14], 1);
    EXPECT_EQ(le32(b, 40), 0x00FFFFFFu);
    EXPECT_EQ(le32(b, 44), 0x00000000u);
    // Header, two entries, four spare bytes, two rows of four bytes.
    EXPECT_EQ(b.size(), 40u + 8 + 4 + 8);
}

// Run-coded lines: (start, end) pairs, end exclusive, until the end mark; only within the
// line's bytes and the raster's width.
struct RunCase {
    const char* name;
    LONG type;
    std::vector<BYTE> line; // the bytes handed over, exactly BytesPerLine of them
    std::vector<BYTE> row;  // the first two bytes of the bitmap row
};

class RunCoded : public RasterFixture, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunCoded, SetsPixels)
{
    Configure();
    ASSERT_EQ(raster->CreateRasterStorage(12, 1, 1, 0, 0, nullptr, 0, nullptr), S_OK);
    const RunCase& c = GetParam();
    // Exactly the line's bytes on the heap, so a read past them is caught.
    std::vector<BYTE> line(c.line);
    ASSERT_EQ(raster->AddScanline1(c.type, 0, 1, static_cast<LONG>(line.size()), line.data()), S_OK);
    const BYTE* row = Line(0, 1, 48, 4);
    EXPECT_EQ(std::vector<BYTE>(row, row + 2), c.row);
}

const RunCase kRunCases[] = {
    {"ThreeToSix", TS_RASTER_RLC_16, {3, 0, 6, 0, 0xFF, 0xFF}, {0x1C, 0x00}},
    {"StartEqualsEndSetsStart", TS_RASTER_RLC_16, {7, 0, 7, 0, 0xFF, 0xFF}, {0x01, 0x00}},
    {"TwoRuns", TS_RASTER_RLC_16, {0, 0, 2, 0, 8, 0, 10, 0, 0xFF, 0xFF}, {0xC0, 0xC0}},
    {"ThirtyTwoBit", TS_RASTER_RLC_32, {1, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {0x60, 0x00}},
    {"NoEndMarkStopsAtTheLineEnd", TS_RASTER_RLC_16, {0, 0, 1, 0, 4}, {0x80, 0x00}},
    {"PixelsPastTheWidthNotSet", TS_RASTER_RLC_16, {10, 0, 0xFE, 0xFF, 0xFF, 0xFF}, {0x00, 0x30}},
    {"EndBelowStart", TS_RASTER_RLC_16, {5, 0, 1, 0, 0xFF, 0xFF}, {0x04, 0x00}},
    {"UnknownTypeWritesNothing", TS_RASTER_RLE_8, {0xFF, 0xFF}, {0x00, 0x00}},
};

INSTANTIATE_TEST_SUITE_P(Raster, RunCoded, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RasterFixture, LinesCountFromTheTopAndStayInside)
{
    Configure();
    ASSERT_EQ(raster->CreateRasterStorage(4, 3, 8, 0, 0, nullptr, 0, nullptr), S_OK);
    const size_t bits = 40 + 1024;
    const BYTE lines[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
    // Five bytes per line, one more than the row: only the row's four are taken.
    EXPECT_EQ(raster->AddScanline1(TS_RASTER_INDEX_8, 1, 3, 5, lines), S_OK); // the third falls outside
    EXPECT_EQ(raster->AddScanline1(TS_RASTER_INDEX_8, -1, 2, 5, lines + 5), S_OK);
    EXPECT_EQ(std::vector<BYTE>(Line(0, 3, bits, 4), Line(0, 3, bits, 4) + 4), (std::vector<BYTE>{3, 3, 3, 3}));
    EXPECT_EQ(std::vector<BYTE>(Line(1, 3, bits, 4), Line(1, 3, bits, 4) + 4), (std::vector<BYTE>{1, 1, 1, 1}));
    EXPECT_EQ(std::vector<BYTE>(Line(2, 3, bits, 4), Line(2, 3, bits, 4) + 4), (std::vector<BYTE>{2, 2, 2, 2}));
    // Line 0 from the top is the last row in memory.
    EXPECT_EQ(Line(0, 3, bits, 4), raster->Bitmap().data() + bits + 2 * 4);
}

TEST_F(RasterFixture, DeeperRasterTableStaysClearOfTheBits)
{
    Configure();
    const DWORD colours[] = {0x00010203, 0x00040506, 0x00070809};
    ASSERT_EQ(raster->CreateRasterStorage(1, 1, 24, 0, 0, nullptr, 3, colours), S_OK);
    const std::vector<BYTE>& b = raster->Bitmap();
    EXPECT_EQ(le32(b, 32), 3u); // the header says how many entries precede the bits
    const BYTE pixel[] = {0xAA, 0xBB, 0xCC};
    ASSERT_EQ(raster->AddScanline1(TS_RASTER_RGB, 0, 1, 3, pixel), S_OK);
    EXPECT_EQ(le32(b, 40), 0x00010203u);
    EXPECT_EQ(le32(b, 48), 0x00070809u);
    EXPECT_EQ(b[52], 0xAA);
    EXPECT_EQ(b[54], 0xCC);
}

TEST_F(RasterFixture, RefusesWhatItCannotHold)
{
    Configure();
    EXPECT_EQ(raster->AddScanline1(TS_RASTER_RGB, 0, 1, 3, nullptr), E_FAIL); // no storage yet
    EXPECT_EQ(raster->CreateRasterStorage(4, 4, 2, 0, 0, nullptr, 0, nullptr), E_FAIL);
    EXPECT_EQ(raster->CreateRasterStorage(-4, 4, 8, 0, 0, nullptr, 0, nullptr), E_INVALIDARG);
    // Stride times height passes any size a bitmap can have; computed without overflow.
    EXPECT_EQ(raster->CreateRasterStorage(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, nullptr, 0, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(raster->CreateRasterStorage(0x40000000, 16, 32, 0, 0, nullptr, 0, nullptr), E_OUTOFMEMORY);
    EXPECT_TRUE(raster->Bitmap().empty());
    EXPECT_EQ(raster->EndObject(), S_OK);
    EXPECT_TRUE(target.calls.empty());
}

// Placement: without a descriptor the raster covers its own size; through an identity
// descriptor it is divided by the target's scale; a raster of width or height 0, or one in a
// continuation container, is not drawn.
struct PlaceCase {
    const char* name;
    bool descriptor;
    double scaleX;
    double scaleY;
    double targetScale;
    LONG width;
    LONG height;
    bool continuation;
    bool yUp;
    Strings expected;
};

class RasterPlacement : public RasterFixture, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(RasterPlacement, DrawsTheImage)
{
    const PlaceCase& c = GetParam();
    IDispatch* d = engine::NewHostDescriptor();
    ASSERT_NE(d, nullptr);
    ITsDescriptorNative* descriptor = nullptr;
    ASSERT_EQ(d->QueryInterface(IID_ITsDescriptorNative, reinterpret_cast<void**>(&descriptor)), S_OK);
    d->Release();
    descriptor->Scale(TS_REPLACE, c.scaleX, c.scaleY, 1.0);
    target.m_scale = c.targetScale;
    target.m_offsetX = 500; // offsets do not apply to rasters
    Configure(c.descriptor ? descriptor : nullptr, c.continuation, c.yUp);
    descriptor->Release(); // the object keeps its own reference
    ASSERT_EQ(raster->CreateRasterStorage(c.width, c.height, 24, 0, 0, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(raster->EndObject(), S_OK);
    for (std::string& line : target.calls)
        line = line.substr(0, line.rfind(' ', line.rfind(' ') - 1)); // size and operation vary
    EXPECT_EQ(target.calls, c.expected);
    EXPECT_TRUE(raster->Bitmap().empty());
}

const PlaceCase kPlaceCases[] = {
    {"NoDescriptorUnscaled", false, 1, 1, 0.5, 30, 20, false, false, {"DrawImage 0,0 30,20"}},
    {"IdentityDividedByScale", true, 1, 1, 0.096, 960, 480, false, false, {"DrawImage 0,0 10000,5000"}},
    {"ScaledDescriptor", true, 2, 3, 1, 10, 10, false, false, {"DrawImage 0,0 20,30"}},
    {"MirroredTakesTheLowerCorner", true, 1, -1, 1, 10, 10, false, false, {"DrawImage 0,-10 10,0"}},
    {"YUpTakesTheCornersAsTheyAre", true, 1, -1, 1, 10, 10, false, true, {"DrawImage 0,-10 10,0"}},
    {"YUpUnmirrored", true, 1, 1, 1, 10, 10, false, true, {"DrawImage 0,10 10,20"}},
    {"ContinuationNotDrawn", true, 1, 1, 1, 10, 10, true, false, {}},
    {"ZeroWidthNotDrawn", true, 1, 1, 1, 0, 10, false, false, {}},
    {"ZeroHeightNotDrawn", false, 1, 1, 1, 10, 0, false, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Raster, RasterPlacement, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A descriptor that turns a quarter turn: (x, y) becomes (-y, x).
class QuarterTurn : public com::ObjectRoot, public com::NoDispatch<ITsDescriptorNative> {
public:
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        static const com::InterfaceEntry entries[] = {
            com::Entry<QuarterTurn, ITsDescriptorNative>(IID_ITsDescriptorNative)};
        count = 1;
        return entries;
    }
    HRESULT PutAttribute(BSTR, VARIANT, LONG) override { return S_OK; }
    HRESULT IsRotated(VARIANT_BOOL* rotated) override
    {
        *rotated = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Scale(LONG, double, double, double) override { return S_OK; }
    HRESULT Translate(LONG, double, double, double) override { return S_OK; }
    HRESULT TransformPoint2D(double* x, double* y) override
    {
        const double was = *x;
        *x = -*y;
        *y = was;
        return S_OK;
    }
    HRESULT SetClipRect(LONG, const RECTD*) override { return S_OK; }
};

TEST_F(RasterFixture, TurnedDescriptorSwapsTheExtents)
{
    com::Object<QuarterTurn>* turn = nullptr;
    ASSERT_EQ(com::Object<QuarterTurn>::Create(&turn), S_OK);
    Configure(turn);
    turn->Release();
    ASSERT_EQ(raster->CreateRasterStorage(30, 20, 24, 0, 0, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(raster->EndObject(), S_OK);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].substr(0, target.calls[0].rfind(' ', target.calls[0].rfind(' ') - 1)),
              "DrawImage -20,0 10,20");
}

TEST_F(RasterFixture, EndObjectHandsTheWholeBitmapOnce)
{
    Configure();
    ASSERT_EQ(raster->CreateRasterStorage(2, 2, 8, 0, 0, nullptr, 0, nullptr), S_OK);
    const size_t size = raster->Bitmap().size();
    EXPECT_EQ(raster->EndObject(), S_OK);
    EXPECT_EQ(target.image.size(), size);
    EXPECT_EQ(raster->EndObject(), S_OK); // nothing left to hand over
    EXPECT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(raster->AddScanline1(TS_RASTER_INDEX_8, 0, 1, 2, target.image.data()), E_FAIL);
}

} // namespace
} // namespace export_test
