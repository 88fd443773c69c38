/*
 * Drives the import context's stream actions directly on temporary files and compares the bytes
 * they hand over with the bytes written. The input is opened on the context first, then the
 * context is attached to a WT_File, and after that the actions find the context through the file.
 * Reads and seeks share one buffer and the running count m_bytesRead, which follows the bytes
 * handed over and not the bytes buffered. Later tests read a whole toolkit stream, and check the
 * palette, the colour calls that reach the host, the markup mapping and the starting values of the
 * context.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/temp_names.h"
#include "tests/filter/filter_fixture.h"
#include "w2d/objects/polyline.h"
#include "w2d/stream/plot_info.h"

namespace {

// Owns a file on disk for the length of a test: the constructor creates and fills it, the
// destructor removes it. Built without bytes it serves as an empty place to write to by path.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        path_ = win32::UserTempFolder() + "/tsf_import_XXXXXX";
        int fd = mkstemp(&path_[0]);
        // The stream takes over the descriptor, so the fclose below closes both.
        FILE* f = fdopen(fd, "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    TempFile() : TempFile("") {}
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Makes bytes whose value depends on more than the offset modulo 256. The term i * 7 alone repeats
// after 256 bytes, and so also after a 1024-byte refill; i / 251 shifts each repeat. Byte 0 is 0
// while byte 256 is 1, so data taken from the wrong refill shows up as a mismatch.
std::string numberedBytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

class ImportStream : public tsf_test::FilterFixture {
protected:
    CTsImportContext& context() { return *filter_; }
    // Follows the order the actions depend on, and calls the open action by hand because these
    // tests do not call file.open(). A failed ASSERT leaves this helper but not the calling test.
    void Prepare(WT_File& file, const std::string& path)
    {
        ASSERT_TRUE(context().ImportOpenW2DFile(path.c_str()));
        context().ImportPrepareFile(file, TS_IMPORT_BARE_W2D);
        ASSERT_EQ(CTsImportContext::ImportStreamOpenAction(file), WT_Result::Ok);
    }
    std::string Read(WT_File& file, int count, WT_Result* result = nullptr)
    {
        std::string out(static_cast<size_t>(count), '\0');
        // Starts at -1 so that an action which leaves the count unset is noticed: the resize below
        // would then throw.
        int got = -1;
        WT_Result r = CTsImportContext::ImportStreamReadAction(file, count, got, &out[0]);
        if (result)
            *result = r;
        out.resize(static_cast<size_t>(got));
        return out;
    }
};

TEST_F(ImportStream, ReadsThroughTheBufferAndCountsTheBytesHandedOver)
{
    const std::string bytes = numberedBytes(2500);
    TempFile input(bytes);
    WT_File file;
    Prepare(file, input.path());

    // Fed in pieces of 1, a prime and the rest, as the reader asks.
    std::string got;
    // The pieces add up to 2500. The last one starts at byte 1008 and runs over the refills at
    // 1024 and 2048 within a single call.
    for (int piece : {1, 7, 1000, 1492}) {
        WT_Result r;
        got += Read(file, piece, &r);
        EXPECT_EQ(r, WT_Result::Ok);
    }
    EXPECT_EQ(got, bytes.substr(0, 2500));
    EXPECT_EQ(context().m_bytesRead, 2500u);
    EXPECT_EQ(context().m_bufferFill, 452); // three refills: 1024, 1024, 452

    WT_Result r;
    // End_Of_Stream comes when nothing at all is left; a read that gets at least some bytes
    // reports Ok, as the next test shows.
    EXPECT_EQ(Read(file, 10, &r), "");
    EXPECT_EQ(r, WT_Result::End_Of_Stream);
    EXPECT_EQ(context().m_bytesRead, 2500u);
}

TEST_F(ImportStream, AShortReadAtTheEndHandsOverWhatRemains)
{
    TempFile input(numberedBytes(10));
    WT_File file;
    Prepare(file, input.path());
    WT_Result r;
    EXPECT_EQ(Read(file, 64, &r).size(), 10u);
    EXPECT_EQ(r, WT_Result::Ok);
    EXPECT_EQ(context().m_bytesRead, 10u);
}

// One seek: how many bytes are read first, how far to move from there, and the file offset where
// the next read must begin. landsOn equals readBefore + distance.
struct SeekRow {
    const char* what;
    int readBefore;
    int distance;
    size_t landsOn;
};

// The rows lie on both sides of the buffer's edges. After 1030 bytes the second refill is in use
// and starts at offset 1024, so going back 5 reaches 1025 and stays inside, while going back 10
// reaches 1020, which the buffer no longer holds.
const SeekRow kSeeks[] = {
    {"forward inside the buffer", 1, 10, 11},
    {"backward inside the buffer", 1030, -5, 1025},
    {"backward out of the buffer", 1030, -10, 1020},
    {"forward past the buffer", 5, 2000, 2005},
    {"to the very start", 1500, -1500, 0},
};

TEST_F(ImportStream, SeeksMoveRelativeToTheNextUnreadByte)
{
    const std::string bytes = numberedBytes(2500);
    TempFile input(bytes);
    for (const SeekRow& row : kSeeks) {
        SCOPED_TRACE(row.what);
        WT_File file;
        Prepare(file, input.path());
        // All rows share one context, so the count is set back before each of them, and the input
        // is closed at the end of the row before the next one opens it.
        context().m_bytesRead = 0;
        Read(file, row.readBefore);
        int moved = -1;
        EXPECT_EQ(CTsImportContext::ImportStreamSeekAction(file, row.distance, moved), WT_Result::Ok);
        EXPECT_EQ(moved, row.distance);
        // The count moves with the seek in both directions, so it stays equal to the position of
        // the next unread byte.
        EXPECT_EQ(context().m_bytesRead, static_cast<uint32_t>(row.readBefore + row.distance));
        EXPECT_EQ(Read(file, 3), bytes.substr(row.landsOn, 3));
        context().ImportCloseW2DFile();
    }
}

TEST_F(ImportStream, AFailedSeekMovesNothingAndKeepsTheBufferedBytes)
{
    const std::string bytes = numberedBytes(100);
    TempFile input(bytes);
    WT_File file;
    Prepare(file, input.path());
    Read(file, 20);
    int moved = -1;
    // The target would be 20 - 1000, before the start of the file. The action still answers Ok, so
    // a caller learns of the failure from moved being 0.
    EXPECT_EQ(CTsImportContext::ImportStreamSeekAction(file, -1000, moved), WT_Result::Ok);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(context().m_bytesRead, 20u);
    EXPECT_EQ(Read(file, 5), bytes.substr(20, 5));
}

TEST_F(ImportStream, OpeningTheStreamEmptiesTheBuffer)
{
    TempFile input(numberedBytes(50));
    WT_File file;
    Prepare(file, input.path());
    Read(file, 5);
    // The first read left buffered bytes behind. A second open must drop them, or the next read
    // would hand over data from the earlier position.
    EXPECT_EQ(CTsImportContext::ImportStreamOpenAction(file), WT_Result::Ok);
    EXPECT_EQ(context().m_bufferPosition, 0);
    EXPECT_EQ(context().m_bufferFill, 0);
    EXPECT_EQ(CTsImportContext::ImportStreamCloseAction(file), WT_Result::Ok);
    EXPECT_FALSE(context().ImportOpenW2DFile("/nonexistent/page.w2d"));
}

// A W2D stream written by the toolkit, read back through the filter's stream actions: the
// reader sees the whole stream and every byte is counted.
std::string writeStream(const std::string& path)
{
    WT_File out;
    out.set_filename(path.c_str());
    out.set_file_mode(WT_File::File_Write);
    // EXPECT is used throughout because ASSERT needs a function that returns void.
    EXPECT_EQ(out.open(), WT_Result::Ok);
    const WT_Logical_Point points[3] = {WT_Logical_Point(0, 0), WT_Logical_Point(100, 0), WT_Logical_Point(100, 50)};
    // The first two colours are equal, so three lines make two colour changes. The first packs to
    // 332211 and takes pen 32, the first entry after the 32 defaults; white is found at entry 7.
    struct Colour {
        WT_Byte r, g, b;
    } colours[] = {{0x11, 0x22, 0x33}, {0x11, 0x22, 0x33}, {255, 255, 255}};
    for (const Colour& c : colours) {
        out.desired_rendition().color() = WT_Color(WT_RGBA32(c.r, c.g, c.b, 255));
        WT_Polyline line(3, points, WD_True);
        EXPECT_EQ(line.serialize(out), WT_Result::Ok);
        EXPECT_EQ(out.flush_delayed_drawable(), WT_Result::Ok);
    }
    EXPECT_EQ(out.close(), WT_Result::Ok);
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// Does the colour lookup alone, so the block records colour and pen calls without any line
// geometry.
WT_Result lookupOnPolyline(WT_Polyline&, WT_File& file)
{
    return CTsImportContext::ImportLookupColor(*CTsImportContext::ImportContextOf(file), file);
}

TEST_F(ImportStream, AWholeStreamIsReadAndItsColoursReachTheHost)
{
    TempFile output;
    const std::string bytes = writeStream(output.path());
    ASSERT_GT(bytes.size(), 12u);

    engine::CHostNode* block = engine::NewHostNode(TS_VECTOR_BLOCK, u"Main", nullptr);
    ASSERT_EQ(block->QueryInterface(IID_ITsVectorBlock, reinterpret_cast<void**>(&context().m_vectorBlock)), S_OK);
    // Forgets the last colour sent, so the first line counts as a change.
    context().ResetImportColorState();

    WT_File file;
    ASSERT_TRUE(context().ImportOpenW2DFile(output.path().c_str()));
    context().ImportPrepareFile(file, TS_IMPORT_BARE_W2D);
    file.set_polyline_action(&lookupOnPolyline);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    WT_Result result;
    int objects = 0;
    while ((result = file.process_next_object()) == WT_Result::Ok)
        ++objects;
    file.close();
    context().ImportCloseW2DFile();
    EXPECT_GE(objects, 4);
    // The reader stops at the trailer; what follows it is not asked for.
    size_t trailer = bytes.find("(EndOfDWF)");
    ASSERT_NE(trailer, std::string::npos);
    EXPECT_EQ(context().m_bytesRead, trailer + 10);

    // The colour goes once per change, red in the low byte; white is pen 7.
    EXPECT_EQ(engine::CallsOf(static_cast<ITsDocument*>(block)),
              (std::vector<std::string>{"AppendDrawColor2 332211", "AppendFillColor2 332211", "AppendPen 32",
                                        "AppendDrawColor2 FFFFFF", "AppendFillColor2 FFFFFF", "AppendPen 7"}));
    // Two references are held: the one QueryInterface put in the context and the one from
    // NewHostNode. The pointer is cleared so that the context does not keep using a released
    // block.
    context().m_vectorBlock->Release();
    context().m_vectorBlock = nullptr;
    block->Release();
}

TEST_F(ImportStream, ThePaletteFindsTheFirstMatchAndStopsWhenFull)
{
    EXPECT_EQ(context().m_paletteCount, 32);
    EXPECT_EQ(context().ImportAddPaletteColor(255, 255, 255), 7); // entry 9 is white as well
    EXPECT_EQ(context().ImportAddPaletteColor(255, 0, 0), 1);
    EXPECT_EQ(context().ImportAddPaletteColor(1, 2, 3), 32);
    EXPECT_EQ(context().ImportAddPaletteColor(1, 2, 3), 32);
    // The low and high bytes of i, with blue fixed at 200, give a new colour each time, so the
    // returned index must rise by one.
    for (int i = 33; i < TS_MAX_PALETTE; ++i)
        ASSERT_EQ(context().ImportAddPaletteColor(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 200), i);
    EXPECT_EQ(context().m_paletteCount, TS_MAX_PALETTE);
    EXPECT_EQ(context().ImportAddPaletteColor(9, 9, 9), -1);
    EXPECT_EQ(context().ImportAddPaletteColor(9, 9, 9), -1); // asked again in a row
    EXPECT_EQ(context().ImportAddPaletteColor(1, 2, 3), 32); // still found
    EXPECT_EQ(context().ImportAddPaletteColor(255, 255, 255), 7);
    // Asked again in any order, every colour keeps its entry.
    for (int i = TS_MAX_PALETTE - 1; i >= 33; --i)
        ASSERT_EQ(context().ImportAddPaletteColor(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 200), i);
    EXPECT_EQ(context().ImportAddPaletteColor(9, 9, 9), -1);
}

TEST_F(ImportStream, AFullPaletteSendsPenMinusOneOnce)
{
    // The colour is built from the current count, so each pass adds a new entry and the loop comes
    // to an end.
    while (context().m_paletteCount < TS_MAX_PALETTE)
        context().ImportAddPaletteColor(static_cast<uint8_t>(context().m_paletteCount), 77,
                                        static_cast<uint8_t>(context().m_paletteCount >> 8));
    engine::CHostNode* block = engine::NewHostNode(TS_VECTOR_BLOCK, u"Main", nullptr);
    block->QueryInterface(IID_ITsVectorBlock, reinterpret_cast<void**>(&context().m_vectorBlock));
    WT_File file;
    file.set_stream_handle(&context());
    // 255 gives yellow, which sits at entry 2 and moves the pen off its starting value of -1. The
    // colours (5,5,1) and (6,6,1) find no room, so the pen changes to -1 once and is not sent
    // again for the second.
    for (WT_Byte grey : {255, 5, 6}) {
        file.rendition().color() = WT_Color(WT_RGBA32(grey, grey, grey == 255 ? 0 : 1, 255));
        CTsImportContext::ImportLookupColor(context(), file);
    }
    EXPECT_EQ(engine::CallsOf(static_cast<ITsDocument*>(block)),
              (std::vector<std::string>{"AppendDrawColor2 00FFFF", "AppendFillColor2 00FFFF", "AppendPen 2",
                                        "AppendDrawColor2 010505", "AppendFillColor2 010505", "AppendPen -1",
                                        "AppendDrawColor2 010606", "AppendFillColor2 010606"}));
    context().m_vectorBlock->Release();
    context().m_vectorBlock = nullptr;
    block->Release();
}

TEST_F(ImportStream, ColoursArePackedRedInTheLowByte)
{
    // 0x12 red, 0x34 green and 0x56 blue become 0x563412; the alpha 0x78 is dropped.
    EXPECT_EQ(CTsImportContext::ImportPackColor(WT_RGBA32(0x12, 0x34, 0x56, 0x78)), 0x00563412);
    EXPECT_EQ(CTsImportContext::ImportPackColor(WT_RGBA32(255, 255, 255, 255)), 0x00FFFFFF);
}

TEST_F(ImportStream, TheMarkupMappingScalesAndShifts)
{
    WT_File file;
    file.set_stream_handle(&context());
    WT_Plot_Info main;
    main.transform()(0, 0) = 0.5;
    main.transform()(1, 1) = 0.25;
    main.transform()(2, 0) = 10.0;
    main.transform()(2, 1) = 20.0;
    context().m_markupBlock = 0;
    // The main graphic comes first because the markup is measured against it. The scale is 1 / 0.5
    // = 2, and the origin is 10 / 0.5 = 20 and 20 / 0.25 = 80.
    CTsImportContext::ImportSetPageTransform(main, file);
    EXPECT_DOUBLE_EQ(context().m_unitScale, 2.0);
    EXPECT_DOUBLE_EQ(context().m_pageOriginX, 20.0);
    EXPECT_DOUBLE_EQ(context().m_pageOriginY, 80.0);
    POINT p = context().ImportMapPoint(WT_Logical_Point(301, 401));
    EXPECT_EQ(p.x, 301); // the main graphic is not mapped
    EXPECT_EQ(p.y, 401);

    WT_Plot_Info markup;
    markup.transform()(0, 0) = 0.25;
    context().m_markupBlock = 1;
    CTsImportContext::ImportSetPageTransform(markup, file);
    // The markup's 0.25 times the unit scale 2 gives 0.5. It has no shift of its own, so the
    // offsets are the main origin negated.
    EXPECT_DOUBLE_EQ(context().m_markupScale, 0.5);
    EXPECT_EQ(context().m_markupOffsetX, -20);
    EXPECT_EQ(context().m_markupOffsetY, -80);

    context().m_markupOffsetX = -100;
    context().m_markupOffsetY = -200;
    // 301 * 0.5 - 100 = 50.5 becomes 50, and 401 * 0.5 - 200 = 0.5 becomes 0. A length is scaled
    // without the offset, so 7 gives 3.5 and then 3.
    p = context().ImportMapPoint(WT_Logical_Point(301, 401));
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(context().ImportMapLength(7), 3);
    // -150.5 - 100 = -250.5 becomes -250; rounding down would give -251.
    p = context().ImportMapPoint(WT_Logical_Point(-301, 0));
    EXPECT_EQ(p.x, -250); // truncated toward zero
}

TEST_F(ImportStream, TheContextStartsWithItsDefaults)
{
    EXPECT_EQ(std::u16string(context().m_faceName), u"Arial");
    EXPECT_EQ(context().m_fontHeight, 1000);
    EXPECT_EQ(context().m_visible, 1);
    EXPECT_EQ(context().m_lastPen, -1);
    EXPECT_EQ(context().m_linkPage, -1);
    EXPECT_EQ(context().m_bytesRead, 0u);
    EXPECT_EQ(context().m_palette[9].red, 255);
    EXPECT_EQ(context().m_palette[31].green, 191);
}

} // namespace
