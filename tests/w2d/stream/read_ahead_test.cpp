// Plain streams read ahead: whatever the delivery, the bytes held ahead of the reader reach it
// in order, and block starts, skips, put-backs, trailer searches and close take them first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/color.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/polytriangle.h"
#include "w2d/objects/text.h"

using namespace w2d_test;

namespace {

// More than the read-ahead ever holds, so a plain stream of it is read ahead at its most.
const int kMostAhead = 16384;

WT_Result refusing_seek(WT_File&, int, int& moved)
{
    moved = 0;
    return WT_Result::End_Of_Stream;
}

// Moves nothing yet answers Ok, as an importer's seek does where it cannot move.
WT_Result unmoving_seek(WT_File&, int, int& moved)
{
    moved = 0;
    return WT_Result::Ok;
}

// Lines that differ from one another, with a colour change every eighth.
void lines(WT_File& file, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        if (i % 8 == 0)
            WT_Color(WT_Byte(i % 251), WT_Byte(i / 251 % 256), 7).serialize(file);
        WT_Logical_Point const p[2] = {{i * 3, i % 977}, {i * 3 + 5, i % 977 + 11}};
        WT_Polyline(2, p, false).serialize(file);
    }
}

// Text, arcs, contours and polytriangles among the lines, as plotted sheets hold them.
void mixed(WT_File& file, int count)
{
    for (int i = 0; i < count; ++i) {
        WT_Integer32 const x = i % 500 * 40, y = i / 500 * 40;
        switch (i % 5) {
        case 0: WT_Text(WT_Logical_Point(x, y), WT_String(i % 2 ? "DETAIL A" : "1200 x 450")).serialize(file); break;
        case 1: WT_Outline_Ellipse(x, y, 30, 12, 0, 16384, 4096).serialize(file); break;
        case 2: {
            WT_Logical_Point const p[8] = {{x, y},          {x + 30, y},      {x + 30, y + 30}, {x, y + 30},
                                           {x + 10, y + 10}, {x + 20, y + 10}, {x + 20, y + 20}, {x + 10, y + 20}};
            WT_Integer32 const counts[2] = {4, 4};
            WT_Contour_Set(file, 2, counts, 8, p, true).serialize(file);
            break;
        }
        case 3: {
            WT_Logical_Point const p[5] = {{x, y}, {x + 9, y}, {x, y + 9}, {x + 9, y + 9}, {x + 4, y + 14}};
            WT_Polytriangle(5, p, true).serialize(file);
            break;
        }
        default: lines(file, i, 1); break;
        }
    }
}

struct Page {
    char const* name;
    std::string bytes;
    bool positions; // every byte read is the reader's: none put back, none compressed
};

// Plain records, and compressed blocks between plain records at both block kinds; a page
// cut inside a record, without its trailer.
std::vector<Page> const& pages()
{
    static std::vector<Page> const all = [] {
        std::vector<Page> p;
        p.push_back({"plain", write_stream([](WT_File& f) { lines(f, 0, 6000); }), true});
        p.push_back({"ascii", write_stream([](WT_File& f) { lines(f, 0, 4000); }, false), false});
        p.push_back({"mixed", write_stream([](WT_File& f) { mixed(f, 2400); }), true});
        for (int target : {600, 38}) {
            std::string blocks = write_stream(
                [](WT_File& f) {
                    lines(f, 0, 1500);
                    f.heuristics().set_allow_data_compression(true);
                    lines(f, 1500, 1000);
                    f.heuristics().set_allow_data_compression(false);
                    lines(f, 2500, 30);
                    f.heuristics().set_allow_data_compression(true);
                    lines(f, 2530, 20);
                    f.heuristics().set_allow_data_compression(false);
                    lines(f, 2550, 1500);
                },
                true, target);
            p.push_back({target == 600 ? "zlib_blocks" : "lz_blocks", blocks, false});
        }
        std::string const plain = p.front().bytes;
        p.push_back({"cut_short", plain.substr(0, plain.size() / 2 + 3), true});
        return p;
    }();
    return all;
}

struct Reading {
    std::vector<std::string> objects;
    WT_Result end = WT_Result::Ok;
    long most_ahead = 0;            // how far the stream stood past the reader at most
    std::size_t exact_until = 0;    // the stream stood where the reader did up to here
    std::size_t closed_at = 0;      // the stream's position after close
    std::size_t reader_stopped = 0; // the reader's position when it stopped
};

// Reads the page object by object through the loop (stopping after at most objects), then
// closes the file.
Reading read_page(std::string const& bytes, Delivery const& delivery, WT_Stream_Seek_Action seek = nullptr,
                  std::size_t objects = ~0u)
{
    Reading got;
    Memory_Stream stream(bytes, delivery.chunk, delivery.pause);
    WT_File file;
    attach(file, stream);
    if (seek)
        file.set_stream_seek_action(seek);
    file.set_file_mode(WT_File::File_Read);
    EXPECT_EQ(file.open(), WT_Result::Ok);
    bool exact = true;
    for (int guard = 0; guard < 2000000 && got.objects.size() < objects; ++guard) {
        got.end = file.process_next_object();
        long const ahead = long(stream.position) - long(file.read_position());
        got.most_ahead = std::max(got.most_ahead, ahead);
        exact = exact && ahead == 0;
        if (exact)
            got.exact_until = stream.position;
        if (got.end == WT_Result::Ok)
            got.objects.push_back(std::to_string(file.current_object()->object_id()) + " " +
                                  ascii_form(*file.current_object()));
        else if (got.end != WT_Result::Need_More_Data)
            break;
    }
    got.reader_stopped = file.read_position();
    file.close();
    got.closed_at = stream.position;
    return got;
}

struct Way {
    Delivery delivery;
    char const* seek_name;
    WT_Stream_Seek_Action seek; // null: the stream's own
};

std::vector<Way> ways()
{
    std::vector<Way> all;
    for (Delivery const& d : deliveries()) {
        all.push_back({d, "", nullptr});
        all.push_back({d, "_no_seek", refusing_seek});
        all.push_back({d, "_unmoving_seek", unmoving_seek});
    }
    return all;
}

class ReadAhead : public ::testing::TestWithParam<std::tuple<std::size_t, Way>> {};

// One byte per call never lets the stream deliver ahead: that reading is the reference.
TEST_P(ReadAhead, GivesTheObjectsOfAnExactRead)
{
    Page const& page = pages()[std::get<0>(GetParam())];
    Way const& way = std::get<1>(GetParam());
    static std::vector<Reading> references(pages().size());
    Reading& reference = references[std::get<0>(GetParam())];
    if (reference.objects.empty())
        reference = read_page(page.bytes, deliveries().front());
    ASSERT_GT(reference.objects.size(), 2000u);

    Reading const got = read_page(page.bytes, way.delivery, way.seek);
    EXPECT_EQ(got.end, reference.end);
    EXPECT_TRUE(got.objects == reference.objects);
    // Where the stream's bytes are the reader's, short streams and the start of long ones
    // are read exactly, and later reads ask for a bounded amount more.
    if (way.delivery.chunk == 0 && page.positions) {
        EXPECT_LE(got.most_ahead, kMostAhead + 64);
        EXPECT_GE(got.exact_until, 4000u);
    }
    if (way.delivery.chunk == 0)
        write_w2d_seed(std::string("read_ahead_") + page.name, page.bytes);
}

INSTANTIATE_TEST_SUITE_P(Pages, ReadAhead, ::testing::Combine(::testing::Range<std::size_t>(0, 6), ::testing::ValuesIn(ways())),
                         [](::testing::TestParamInfo<std::tuple<std::size_t, Way>> const& info) {
                             Way const& w = std::get<1>(info.param);
                             return std::string(pages()[std::get<0>(info.param)].name) + "_" + w.delivery.name +
                                    w.seek_name;
                         });

TEST(ReadAheadClose, LeavesTheStreamWhereTheReaderStopped)
{
    std::string const page = pages().front().bytes + "what follows";
    Delivery const all{"all", 0, false};
    Reading const whole = read_page(page, all);
    EXPECT_EQ(whole.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(whole.closed_at, page.rfind("(EndOfDWF)") + 10); // the trailer's end
    Reading const half = read_page(page, all, nullptr, 3000);
    EXPECT_GT(half.most_ahead, 0);
    EXPECT_EQ(half.closed_at, half.reader_stopped);
}

// Numbered bytes read through the read path until the stream is read ahead.
struct Held_Reader : Memory_Reader {
    explicit Held_Reader(std::size_t size = 40000) : Memory_Reader(numbered(size), Delivery{"all", 0, false})
    {
        std::string got = take(4999);
        got += take(1); // this read may ask for more
        EXPECT_TRUE(got == stream.data.substr(0, 5000));
        EXPECT_GT(stream.position, file.read_position()); // bytes are held
    }
    static std::string numbered(std::size_t size)
    {
        std::string s(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            s[i] = char(i * 7 + i / 251);
        return s;
    }
    std::string take(int count, WT_Result expected = WT_Result::Ok)
    {
        std::string out(static_cast<std::size_t>(count), '\0');
        EXPECT_EQ(file.read(count, &out[0]), expected);
        return out;
    }
    std::string expected(std::size_t from, std::size_t count) const { return stream.data.substr(from, count); }
};

TEST(ReadAheadHeld, PutBackBytesComeBeforeTheHeldOnes)
{
    Held_Reader r;
    std::string const last = r.take(6);
    ASSERT_EQ(r.file.put_back(3, last.data() + 3), WT_Result::Ok); // the bytes just read
    EXPECT_EQ(r.file.read_position(), 5003u);
    EXPECT_TRUE(r.take(3) == last.substr(3));
    ASSERT_EQ(r.file.put_back(3, "xyz"), WT_Result::Ok); // bytes of the caller's own
    EXPECT_EQ(r.file.read_position(), 5003u);
    EXPECT_TRUE(r.take(5) == "xyz" + r.expected(5006, 2));
    EXPECT_TRUE(r.take(20000) == r.expected(5008, 20000));
}

TEST(ReadAheadHeld, SkipsTakeHeldBytesFirstThenTheStream)
{
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "no seek" : "seek");
        Held_Reader r;
        if (refuse)
            r.file.set_stream_seek_action(refusing_seek);
        std::size_t const held = r.stream.position - r.file.read_position();
        ASSERT_GT(held, 10u);
        ASSERT_EQ(r.file.skip(10), WT_Result::Ok); // inside the held bytes: no seek needed
        EXPECT_TRUE(r.take(4) == r.expected(5010, 4));
        ASSERT_EQ(r.file.skip(int(held) + 100), WT_Result::Ok); // past them
        std::size_t const at = 5014 + held + 100;
        if (refuse) {
            r.take(4, WT_Result::End_Of_Stream);
        } else {
            EXPECT_TRUE(r.take(4) == r.expected(at, 4));
            EXPECT_EQ(r.file.read_position(), at + 4);
        }
    }
}

TEST(ReadAheadHeld, TheTrailerSearchFindsTheStreamWhereTheReaderIs)
{
    std::string const trailer = "}\r\n(EndOfDWF)\r\n";
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "no seek" : "seek");
        Held_Reader r;
        r.stream.data.replace(r.stream.data.size() - trailer.size(), trailer.size(), trailer);
        if (refuse)
            r.file.set_stream_seek_action(refusing_seek);
        std::size_t const held = r.stream.position - r.file.read_position();
        WT_Boolean binary = false;
        WT_Integer32 length = 0;
        if (refuse) {
            // The search fails where the stream cannot move back; the held bytes are still
            // read next.
            EXPECT_NE(r.file.find_trailer(binary, length), WT_Result::Ok);
            EXPECT_TRUE(r.take(int(held)) == r.expected(5000, held));
        } else {
            ASSERT_EQ(r.file.find_trailer(binary, length), WT_Result::Ok);
            EXPECT_TRUE(binary);
            EXPECT_EQ(r.stream.position, 5000u);
            EXPECT_TRUE(r.take(3000) == r.expected(5000, 3000));
        }
    }
}

TEST(ReadAheadHeld, PushedBackRawBytesComeFirst)
{
    Held_Reader r;
    ASSERT_EQ(r.file.push_back_raw(4, "abcd"), WT_Result::Ok);
    EXPECT_TRUE(r.take(4) == "abcd");
    EXPECT_TRUE(r.take(3000) == r.expected(5000, 3000));
}

TEST(ReadAheadHeld, TheStreamEndShowsOnceTheHeldBytesAreRead)
{
    Held_Reader r(6000);
    EXPECT_EQ(r.stream.position, 6000u); // all of it is held
    EXPECT_TRUE(r.take(990) == r.expected(5000, 990));
    std::string tail(20, '\0');
    EXPECT_EQ(r.file.read(20, &tail[0]), WT_Result::Need_More_Data); // ten there, ten missing
    EXPECT_EQ(r.file.read(20, &tail[0]), WT_Result::End_Of_Stream);
    EXPECT_EQ(r.file.read_position(), 5990u);
}

} // namespace
