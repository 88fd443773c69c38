// Compressed blocks end to end: what a writer with compression allowed produces, that the
// reader gives back the same objects at any delivery, that an independent inflater reads the
// zlib blocks, and that damaged blocks end reading cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "tests/w2d/compression/coder_helpers.h"
#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/color.h"
#include "w2d/objects/fill.h"
#include "w2d/objects/layer.h"
#include "w2d/objects/polyline.h"
#include "w2d/objects/unknown.h"
#include "w2d/stream/dictionary.h"
#include "w2d/stream/lz_compressor.h"
#include "w2d/stream/zlib_compressor.h"

namespace {

using compression_test::bytes;
using compression_test::hex;

// Colour changes with now and then some user data: varied enough to leave the coder work.
void fill_page(WT_File& file, int colors)
{
    WT_Byte note[40];
    for (int i = 0; i < 40; ++i)
        note[i] = WT_Byte(i * 7);
    for (int i = 0; i < colors; ++i) {
        // Narrowing to WT_Byte wraps the products, so the first component runs through all 256
        // values before repeating, while the third changes every third colour and the fourth
        // cycles through 255 down to 249.
        WT_Color(WT_Byte(i * 37), WT_Byte(i * 11 + 5), WT_Byte(i / 3), WT_Byte(255 - i % 7)).serialize(file);
        if (i % 40 == 0)
            WT_UserData(WT_String(4, "note"), 1 + i % 40, note, true).serialize(file);
    }
}

// Everything but the compression flag is the same for a given target and form, so a compressed and
// a plain page can be compared object by object. The flag is set before the first object, which
// puts the whole page inside one block right after the header.
std::string page(int target, bool compressed, bool binary = true, int colors = 600)
{
    return w2d_test::write_stream(
        [&](WT_File& file) {
            file.heuristics().set_allow_data_compression(compressed);
            fill_page(file, colors);
        },
        binary, target);
}

// The objects a read processed, less the markers that open blocks (object id 8).
std::vector<std::string> content_objects(w2d_test::Read_Log const& log)
{
    std::vector<std::string> objects;
    // The space is part of the prefix, so that ids such as 80 are kept.
    for (std::string const& o : log.objects)
        if (o.compare(0, 2, "8 ") != 0)
            objects.push_back(o);
    return objects;
}

const std::size_t kHeader = 12;
// A marker is a brace, four zero bytes where a size would stand and a two-byte id, low byte first:
// 0x0011 for zlib, 0x0010 for LZ.
const std::size_t kMarker = 7;

struct Framing {
    int target;
    std::string opening;  // what follows the header
};

class BlockFraming : public ::testing::TestWithParam<Framing> {};

TEST_P(BlockFraming, OpensWithTheMarkerOfTheTargetVersion)
{
    std::string const stream = page(GetParam().target, true);
    ASSERT_GT(stream.size(), kHeader + GetParam().opening.size());
    EXPECT_EQ(hex(stream.substr(kHeader, GetParam().opening.size())), hex(GetParam().opening));
    // the trailer stays outside the block
    EXPECT_EQ(stream.substr(stream.size() - 13), "}(EndOfDWF)\r\n");
}

// After the seven marker bytes comes the zlib stream's own header: two bytes whose flags announce
// a preset dictionary, then the four-byte id of that dictionary. LZ data follows its marker
// without such a header, so kLZOpening stops there.
const std::string kZlibOpening = bytes({0x7B, 0, 0, 0, 0, 0x11, 0, 0x78, 0xF9, 0x5C, 0xBC, 0x15, 0xB9});
const std::string kLZOpening = bytes({0x7B, 0, 0, 0, 0, 0x10, 0});

// 39 and 38 sit on both sides of the switch between the coders: from 39 on the writer opens zlib
// blocks, below it LZ blocks.
INSTANTIATE_TEST_SUITE_P(Targets, BlockFraming,
                         ::testing::Values(Framing{600, kZlibOpening}, Framing{39, kZlibOpening},
                                           Framing{38, kLZOpening}, Framing{22, kLZOpening}),
                         [](::testing::TestParamInfo<Framing> const& info) {
                             return "target_" + std::to_string(info.param.target);
                         });

struct Page {
    char const* name;
    int target;
    bool binary;
};

class CompressedPage : public ::testing::TestWithParam<std::tuple<Page, w2d_test::Delivery>> {};

TEST_P(CompressedPage, ReadsAsTheUncompressedPage)
{
    Page const& p = std::get<0>(GetParam());
    w2d_test::Delivery const& delivery = std::get<1>(GetParam());
    std::string const compressed = page(p.target, true, p.binary);
    std::string const plain = page(p.target, false, p.binary);
    // A smaller stream shows that compression took place; without it the comparison below could
    // pass on two plain pages.
    ASSERT_LT(compressed.size(), plain.size());
    w2d_test::Read_Log const expected = w2d_test::read_stream(plain, delivery);
    w2d_test::Read_Log const got = w2d_test::read_stream(compressed, delivery);
    ASSERT_EQ(expected.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(got.end, WT_Result::End_Marker_Reached);
    EXPECT_TRUE(content_objects(got) == expected.objects);
    EXPECT_LT(content_objects(got).size(), got.objects.size()) << "no marker was read";
    if (delivery.chunk == 0)
        w2d_test::write_w2d_seed(std::string("compressed_") + p.name, page(p.target, true, p.binary, 60));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CompressedPage,
    ::testing::Combine(::testing::Values(Page{"zlib_binary", 600, true}, Page{"zlib_ascii", 600, false},
                                         Page{"zlib_oldest", 39, true}, Page{"lz_binary", 38, true},
                                         Page{"lz_ascii", 38, false}, Page{"lz_short_priming", 36, true}),
                       ::testing::ValuesIn(w2d_test::deliveries())),
    [](::testing::TestParamInfo<std::tuple<Page, w2d_test::Delivery>> const& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Inflates a zlib stream with zlib itself, handing it the dictionary when asked. consumed
// reports how many bytes of data the zlib stream took.
// Lines of both point sizes, point lists read as lines or (fill on) polygons, colours and
// layers: the records a compressed read takes whole from the decoded bytes when it can.
void fill_drawing(WT_File& file)
{
    // State changes run at different periods from the shapes: colour every 5 steps, layer every 30
    // and fill every 50. The layer number is 1 + (i / 30) % 4, so 1 to 4 in turn, and fill is off
    // at 0, on at 50, off at 100.
    for (int i = 0; i < 300; ++i) {
        if (i % 5 == 0)
            file.desired_rendition().color() = WT_Color(WT_Byte(i), WT_Byte(i * 3), WT_Byte(i * 7));
        if (i % 30 == 0)
            file.desired_rendition().layer() = WT_Layer(file, 1 + i / 30 % 4, "Layer");
        if (i % 50 == 0)
            file.desired_rendition().fill() = WT_Fill(i % 100 == 50);
        WT_Integer32 const far = i % 7 == 0 ? 100000 : 9; // past 16 bits now and then
        // With far at 100000 the second point lies outside a 16-bit step from the first. Steps
        // with i % 3 of 2 give polygons of 3 or 4 points, the others polylines of 2 or 4: i = 7 is
        // a four-point polyline with far steps, i = 5 a four-point polygon with near ones.
        WT_Logical_Point const p[4] = {{i * 11, i * 3}, {i * 11 + far, i * 3 + 4}, {i * 11 + 2, i * 3 - far}, {i, i}};
        if (i % 3 == 2)
            WT_Polygon(3 + i % 2, p, true).serialize(file);
        else
            WT_Polyline(i % 3 == 0 ? 2 : 4, p, true).serialize(file);
        if (i % 50 == 49) {
            // A list past the one-byte count, in short steps or (now and then) long ones.
            std::vector<WT_Logical_Point> zigzag;
            // Six lists come out, of 300 + i = 349 to 599 points. At i = 49, 149 and 249 the x
            // step is 5; at 99, 199 and 299 it is 40000, which does not fit a signed 16-bit value.
            // Of these, 149 and 299 are polygons, so that form gets both a short-step and a
            // long-step list.
            for (int k = 0; k < 300 + i; ++k)
                zigzag.emplace_back(k * (i % 100 == 49 ? 5 : 40000), (k % 2) * 7 + i);
            if (i % 150 == 149)
                WT_Polygon(static_cast<WT_Integer32>(zigzag.size()), zigzag.data(), true).serialize(file);
            else
                WT_Polyline(static_cast<WT_Integer32>(zigzag.size()), zigzag.data(), true).serialize(file);
        }
    }
}

// The counters are reached through the file passed to the callback, so they are copied there when
// the end object arrives. A stream that ends early leaves the result empty, which the caller
// catches by comparing sizes before it indexes.
std::vector<unsigned> final_counts(std::string const& stream, w2d_test::Delivery const& delivery,
                                   w2d_test::Read_Log& log)
{
    std::vector<unsigned> counts;
    log = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File& file) {
        if (object.object_id() == WT_Object::End_Of_DWF_ID)
            counts.assign(file.opcode_statistics()->m_counts,
                          file.opcode_statistics()->m_counts + WT_Opcode_Statistics::kIndexCount);
    });
    return counts;
}

class CompressedDrawing : public ::testing::TestWithParam<w2d_test::Delivery> {};

TEST_P(CompressedDrawing, ReadsAndCountsAsTheUncompressedDrawing)
{
    auto const write = [](bool compressed) {
        return w2d_test::write_stream([&](WT_File& file) {
            file.heuristics().set_allow_data_compression(compressed);
            fill_drawing(file);
        });
    };
    w2d_test::Read_Log expected, got;
    // The plain drawing is read once as a whole whatever the parameter is, so each delivery of the
    // compressed one is held to the same counts and objects.
    std::vector<unsigned> const plain_counts = final_counts(write(false), w2d_test::Delivery{"all", 0, false}, expected);
    std::vector<unsigned> counts = final_counts(write(true), GetParam(), got);
    ASSERT_EQ(expected.end, WT_Result::End_Marker_Reached);
    EXPECT_EQ(got.end, WT_Result::End_Marker_Reached);
    EXPECT_TRUE(content_objects(got) == expected.objects);
    ASSERT_EQ(counts.size(), plain_counts.size());
    counts[301] -= 1; // the block's marker
    EXPECT_TRUE(counts == plain_counts);
}

INSTANTIATE_TEST_SUITE_P(Deliveries, CompressedDrawing, ::testing::ValuesIn(w2d_test::deliveries()),
                         [](::testing::TestParamInfo<w2d_test::Delivery> const& info) { return info.param.name; });

// What each action sees of the file while reading the compressed drawing with a read
// transform: the object's form, its opcode, where it started and ended, the current point,
// and at the end the bytes counted per opcode. A whole delivery reads most records straight
// from the decoded bytes; byte-by-byte delivery and deferred deletion take the general road.
std::vector<std::string> trace_of(std::string const& stream, w2d_test::Delivery const& delivery, bool deferred)
{
    w2d_test::Memory_Stream memory(stream, delivery.chunk, delivery.pause);
    WT_File file;
    w2d_test::attach(file, memory);
    file.set_file_mode(WT_File::File_Read);
    file.heuristics().set_deferred_delete(deferred);
    file.heuristics().set_apply_transform(true);
    file.heuristics().set_transform(WT_Logical_Transform(5, -3, 2.0, 0.5, 90));
    std::vector<std::string> trace;
    if (file.open() != WT_Result::Ok)
        return trace;
    std::vector<std::unique_ptr<WT_Object>> owned;
    WT_Result result = WT_Result::Ok;
    // The bound stops a reader that makes no progress; the trace then ends in "stopped", not
    // "end", and so differs from a complete one.
    for (std::size_t guard = 0; guard < 8 * stream.size(); ++guard) {
        result = file.process_next_object();
        if (result == WT_Result::Need_More_Data)
            continue;
        WT_Object* object = file.current_object();
        // With deferred deletion the objects are left to the caller. current_object may still be
        // the one taken on the pass before, and a second owner would delete it twice. Taking it
        // before the result is checked also covers an object that is current when reading fails.
        if (deferred && object && (owned.empty() || owned.back().get() != object))
            owned.emplace_back(object);
        if (result != WT_Result::Ok && result != WT_Result::End_Marker_Reached)
            break;
        WT_Opcode const& opcode = file.current_opcode();
        std::string line = std::to_string(object->object_id()) + " " + w2d_test::ascii_form(*object) + " op " +
                           std::to_string(opcode.type()) + ":" + std::to_string(opcode.token()[0]) + " at " +
                           std::to_string(file.opcode_start()) + "-" + std::to_string(file.read_position()) +
                           " point " + std::to_string(file.current_point().m_x) + "," +
                           std::to_string(file.current_point().m_y) + " n " + std::to_string(file.object_count());
        if (object->object_id() != WT_Object::Compression_Marker_ID)
            trace.push_back(line);
        if (result != WT_Result::Ok)
            break;
    }
    // The pointer may be null, in which case the loop adds nothing. Only opcodes with a count get
    // a line, each with its byte total, so bytes charged to the wrong opcode show up as a
    // difference between roads.
    WT_Opcode_Statistics const* statistics = file.opcode_statistics();
    for (int i = 0; statistics && i < WT_Opcode_Statistics::kIndexCount; ++i)
        if (statistics->m_counts[i])
            trace.push_back("opcode " + std::to_string(i) + " x" + std::to_string(statistics->m_counts[i]) + " " +
                            std::to_string(statistics->m_byte_totals[i]) + " bytes");
    trace.push_back(result == WT_Result::End_Marker_Reached ? "end" : "stopped");
    file.close();
    return trace;
}

TEST(CompressedDrawingRoads, ActionsSeeTheSameFileOnEveryRoad)
{
    std::string const stream = w2d_test::write_stream([](WT_File& file) {
        file.heuristics().set_allow_data_compression(true);
        fill_drawing(file);
    });
    // Deferred deletion makes this the reference from the general road. Checking that its last
    // line is "end" matters: two traces that stopped at the same point would compare equal.
    std::vector<std::string> const general = trace_of(stream, w2d_test::Delivery{"all", 0, false}, true);
    ASSERT_FALSE(general.empty());
    EXPECT_EQ(general.back(), "end");
    for (w2d_test::Delivery const& delivery : w2d_test::deliveries())
        EXPECT_TRUE(trace_of(stream, delivery, false) == general) << delivery.name;
}

// Decodes with zlib's own inflate and not the library's reader, so a mistake made alike in writing
// and reading would still show. Only the dictionary comes from the library. result is Z_STREAM_END
// for a whole stream; input that stops short ends the loop with Z_BUF_ERROR.
std::string inflate_independently(std::string const& data, std::size_t& consumed, int& result)
{
    z_stream z{};
    std::string out;
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    unsigned char buffer[4096];
    do {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        // inflate stops here after reading the dictionary id from the header. If the supplied
        // dictionary has that id the call returns Z_OK and the loop goes on; otherwise it returns
        // an error, which ends the loop. No output has been produced at this point, so the append
        // below adds nothing.
        if (result == Z_NEED_DICT)
            result = inflateSetDictionary(&z, WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Zlib_Size);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (result == Z_OK);
    // inflate leaves bytes behind the stream's end unread, so the difference is the exact length
    // of the zlib data and shows where the closing brace should stand.
    consumed = data.size() - z.avail_in;
    inflateEnd(&z);
    return out;
}

TEST(ZlibBlock, IsReadableByAnIndependentInflater)
{
    for (bool binary : {true, false}) {
        std::string const compressed = page(600, true, binary);
        std::string const plain = page(600, false, binary);
        std::size_t consumed = 0;
        int result = 0;
        // The inflated content has to equal the plain page without header and trailer: compression
        // may wrap the bytes between them but not change them. The trailer is whatever remains
        // after the zlib data and its brace, and the plain page must end with the same bytes.
        std::string const content = inflate_independently(compressed.substr(kHeader + kMarker), consumed, result);
        EXPECT_EQ(result, Z_STREAM_END);
        std::string const after = compressed.substr(kHeader + kMarker + consumed);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after[0], '}');
        std::string const trailer = after.substr(1);
        ASSERT_GT(plain.size(), kHeader + trailer.size());
        EXPECT_EQ(plain.substr(plain.size() - trailer.size()), trailer);
        EXPECT_TRUE(content == plain.substr(kHeader, plain.size() - kHeader - trailer.size()))
            << (binary ? "binary" : "ascii") << ": inflated " << content.size() << " bytes";
    }
}

TEST(ZlibBlock, StartedAndStoppedAtOnceIsAnEmptyZlibStream)
{
    std::string const block = compression_test::encode<WT_ZLib_Compressor>(600, "");
    ASSERT_EQ(hex(block.substr(0, kZlibOpening.size())), hex(kZlibOpening));
    std::size_t consumed = 0;
    int result = 0;
    EXPECT_EQ(inflate_independently(block.substr(kMarker), consumed, result), "");
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(block.substr(kMarker + consumed), "}");
}

// The block holds what zlib itself makes of the content with the block's settings, header and
// Adler-32 included, however the content is handed over.
TEST(ZlibBlock, IsZlibsOwnStreamByteForByte)
{
    std::string content;
    // Two of three rounds add 21 bytes and the third adds 2, about 440000 in all, far more than
    // the 32768-byte window, so the coder has to drop old history while it works.
    for (int i = 0; i < 30000; ++i)
        content += char(i * 7 % 251) + std::string(i % 3 ? "(Color 12 200 3 255)" : "p");
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 7, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // The dictionary has to be set after init and before the first deflate call. deflateBound then
    // gives enough room to finish in a single call, which the Z_STREAM_END below relies on.
    ASSERT_EQ(deflateSetDictionary(&z, WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Zlib_Size), Z_OK);
    std::string expected(deflateBound(&z, uLong(content.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(&content[0]);
    z.avail_in = uInt(content.size());
    z.next_out = reinterpret_cast<Bytef*>(&expected[0]);
    z.avail_out = uInt(expected.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    expected.resize(z.total_out);
    deflateEnd(&z);
    for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(9000)}) {
        std::string const block = compression_test::encode<WT_ZLib_Compressor>(600, content, piece);
        // encode returns an empty string on failure, and substr past the end would throw, so the
        // length is checked first.
        ASSERT_GT(block.size(), kMarker) << piece;
        EXPECT_TRUE(block.substr(kMarker) == expected + "}") << "pieces of " << piece;
    }
}

// Compression switched off in the middle of a page: the block ends, raw objects follow and a
// new block with a new marker opens when compression is allowed again.
std::string interrupted_page(int target)
{
    return w2d_test::write_stream(
        [](WT_File& file) {
            file.heuristics().set_allow_data_compression(true);
            fill_page(file, 100);
            file.heuristics().set_allow_data_compression(false);
            WT_Color(1, 2, 3).serialize(file);
            WT_Color(4, 5, 6).serialize(file);
            file.heuristics().set_allow_data_compression(true);
            fill_page(file, 50);
        },
        true, target);
}

TEST(CompressedBlocks, RawBytesBetweenBlocksAreReadAfterEachBlockEnds)
{
    for (int target : {600, 38}) {
        std::string const stream = interrupted_page(target);
        std::string const marker = target >= 39 ? kZlibOpening.substr(0, kMarker) : kLZOpening;
        // The first marker starts exactly at kHeader, so searching from one byte further finds the
        // second.
        std::size_t const second = stream.find(marker, kHeader + 1);
        ASSERT_NE(second, std::string::npos) << "no second block at target " << target;
        // the raw colours stand right after the first block's "}"
        EXPECT_EQ(hex(stream.substr(second - 11, 11)), hex(bytes({'}', 0x03, 1, 2, 3, 255, 0x03, 4, 5, 6, 255})));
        std::string const plain = w2d_test::write_stream(
            [](WT_File& file) {
                fill_page(file, 100);
                WT_Color(1, 2, 3).serialize(file);
                WT_Color(4, 5, 6).serialize(file);
                fill_page(file, 50);
            },
            true, target);
        for (w2d_test::Delivery const& delivery : w2d_test::deliveries()) {
            w2d_test::Read_Log const got = w2d_test::read_stream(stream, delivery);
            EXPECT_EQ(got.end, WT_Result::End_Marker_Reached) << delivery.name;
            EXPECT_TRUE(content_objects(got) == w2d_test::read_stream(plain, delivery).objects) << delivery.name;
            EXPECT_EQ(got.objects.size() - content_objects(got).size(), 2u) << delivery.name;
        }
        w2d_test::write_w2d_seed("two_blocks_" + std::to_string(target), stream);
    }
}

// A whole stream around one block holding content, written by compressor C at version.
template <class C>
std::string stream_with_block(int version, std::string const& content)
{
    // Below 600 the version is put straight after "V00.", so it must have two digits there, as 38
    // does for V00.38.
    std::string const header = version >= 600 ? "(W2D V06.00)" : "(DWF V00." + std::to_string(version) + ")";
    return header + compression_test::encode<C>(version, content) + "(EndOfDWF)\r\n";
}

struct Damage {
    char const* name;
    std::string stream;
    WT_Result end;
};

class DamagedBlock : public ::testing::TestWithParam<std::tuple<Damage, w2d_test::Delivery>> {};

TEST_P(DamagedBlock, EndsReadingCleanly)
{
    Damage const& d = std::get<0>(GetParam());
    w2d_test::Read_Log const log = w2d_test::read_stream(d.stream, std::get<1>(GetParam()));
    EXPECT_EQ(log.end, d.end) << WT_Result(log.end).name();
}

std::string with_byte(std::string s, std::size_t at, int value)
{
    // s is a copy, so calls can be nested to alter two bytes, as old_lz_id does. at must lie
    // inside the string, since it is not checked.
    s[at] = char(value);
    return s;
}

std::vector<Damage> damages()
{
    std::string const zlib = page(600, true, true, 120);
    std::string const lz = page(38, true, true, 120);
    std::size_t const data = kHeader + kMarker;
    std::size_t const zlib_close = zlib.size() - 13;  // the "}" before the trailer
    std::string const inner_marker = kZlibOpening.substr(0, kMarker);
    std::string const dictionary_color = "\x40" + bytes({0x77, 0x1E});
    // Offsets into the zlib page count from data, the first byte after the marker: 0 and 1 are the
    // zlib header, 2 to 5 the dictionary id and 6 the start of the deflate data. The four check
    // bytes stand just before the brace, from zlib_close - 4 to zlib_close - 1. The two control
    // entries show that the source pages read to their end, so the other results come from the
    // changed bytes.
    return {
        {"zlib_control", zlib, WT_Result::End_Marker_Reached},
        {"lz_control", lz, WT_Result::End_Marker_Reached},
        // an id the reader decodes as LZ
        {"old_lz_id", with_byte(with_byte(lz, kHeader + 5, 0x23), kHeader + 6, 0x01), WT_Result::End_Marker_Reached},
        // the first deflate block claims the reserved block type
        {"zlib_bad_block_type", with_byte(zlib, data + 6, 0xFF), WT_Result::Corrupt_Data},
        // the data check at the end of the zlib stream no longer matches
        {"zlib_bad_check", with_byte(zlib, zlib_close - 1, zlib[zlib_close - 1] ^ 0x55), WT_Result::Corrupt_Data},
        // its first byte: with short deliveries the check straddles inputs
        {"zlib_bad_check_first", with_byte(zlib, zlib_close - 4, zlib[zlib_close - 4] ^ 0x01), WT_Result::Corrupt_Data},
        // the header names a dictionary other than ours
        {"zlib_other_dictionary", with_byte(zlib, data + 5, 0x00), WT_Result::Not_Supported},
        {"zlib_truncated", zlib.substr(0, data + (zlib_close - data) / 2), WT_Result::End_Of_Stream},
        {"zlib_truncated_before_close", zlib.substr(0, zlib_close), WT_Result::End_Of_Stream},
        {"zlib_wrong_close", with_byte(zlib, zlib_close, 'X'), WT_Result::Corrupt_Data},
        {"lz_truncated", lz.substr(0, lz.size() / 2), WT_Result::End_Of_Stream},
        {"lz_wrong_close", with_byte(lz, lz.size() - 13, ')'), WT_Result::Corrupt_Data},
        // a block inside a block
        {"zlib_marker_inside", stream_with_block<WT_ZLib_Compressor>(600, inner_marker), WT_Result::Corrupt_Data},
        {"lz_offset_before_history", "(DWF V00.38)" + kLZOpening + bytes({0x10, 0xFF, 0xFF, 0x00, '}'}) + "(EndOfDWF)\r\n",
         WT_Result::Corrupt_Data},
        {"lz_length_past_history", "(DWF V00.38)" + kLZOpening + bytes({0x11, 0x03, 0x00, 0x00, 0x00, '}'}) + "(EndOfDWF)\r\n",
         WT_Result::Corrupt_Data},
    };
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedBlock,
                         ::testing::Combine(::testing::ValuesIn(damages()), ::testing::ValuesIn(w2d_test::deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Damage, w2d_test::Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Kept apart from the parameterised test, so each stream is written once and not once per
// delivery.
TEST(CompressedBlocks, DamagedStreamsSeedTheFuzzer)
{
    for (Damage const& d : damages())
        w2d_test::write_w2d_seed(std::string("block_") + d.name, d.stream);
}

// An unknown opcode inside a block is captured as it is decompressed: there is no going back
// in a block to read its bytes again.
TEST(CompressedBlocks, UnknownOpcodesInsideABlockAreKeptByteForByte)
{
    // The first has nested parentheses and a closing one inside quotes, neither of which may end
    // the opcode. The second holds zero bytes, so its length 11 is passed: brace 1, size 4, id 2,
    // content 3, brace 1. The third is 70011 bytes, more than 65536.
    std::vector<std::string> const unknowns = {"(Future 1 (two) 'x)y')", std::string("{\x06\0\0\0\x0A\0abc}", 11),
                                               "(Future '" + std::string(70000, 'x') + "')"};
    std::string content;
    // Nothing separates the opcodes, so taking one byte too many or too few from one would spoil
    // the next.
    for (std::string const& u : unknowns)
        content += u;
    for (int target : {600, 38}) {
        std::string const stream = target >= 39 ? stream_with_block<WT_ZLib_Compressor>(target, content)
                                                : stream_with_block<WT_LZ_Compressor>(target, content);
        for (w2d_test::Delivery const& delivery : w2d_test::deliveries()) {
            SCOPED_TRACE(std::to_string(target) + " " + delivery.name);
            std::vector<std::string> kept;
            w2d_test::Read_Log const log = w2d_test::read_stream(stream, delivery, [&](WT_Object& o, WT_File&) {
                if (o.object_id() == WT_Object::Unknown_ID) {
                    WT_Unknown const& u = static_cast<WT_Unknown const&>(o);
                    kept.emplace_back(reinterpret_cast<char const*>(u.bytes()), std::size_t(u.length()));
                }
            });
            EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
            EXPECT_TRUE(kept == unknowns);
        }
    }
}

} // namespace

namespace {

// Reads count bytes through WT_File::read, asking again while the stream wants more time.
WT_Result read_fully(WT_File& file, int count, std::string& out)
{
    out.assign(std::size_t(count), '\0');
    WT_Result r = WT_Result::Need_More_Data;
    // Each retry passes the same count and buffer, so read has to carry on from what it had
    // already delivered. If the guard runs out the caller gets Need_More_Data and its assertion
    // fails.
    for (int guard = 0; r == WT_Result::Need_More_Data && guard < 100000; ++guard)
        r = file.read(count, &out[0]);
    return r;
}

class BlockSkip : public ::testing::TestWithParam<w2d_test::Delivery> {};

// A skip inside a block is decompressed, not seeked; reading then continues in the block and
// on into the raw bytes after its "}".
TEST_P(BlockSkip, SkipsInsideTheBlockAndReadsOnPastItsEnd)
{
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += char(i * 7 % 251);
    std::string const block = compression_test::encode<WT_ZLib_Compressor>(600, content);
    // The marker is cut off, and set_compression_kind tells the file what reading it would have:
    // the data that follows is a zlib block, id 0x11. The raw bytes "tail" stand behind the
    // block's brace.
    compression_test::Memory_File m(600, block.substr(kMarker) + "tail", GetParam());
    m.file.set_compression_kind(0x11);
    std::string got;
    ASSERT_EQ(m.file.skip(1000), WT_Result::Ok);
    ASSERT_EQ(read_fully(m.file, 10, got), WT_Result::Ok);
    EXPECT_EQ(hex(got), hex(content.substr(1000, 10)));
    // 1010 bytes are used up by now, and 3000 - 1012 = 1988 more lead to 2998. The read of 5 then
    // takes the block's last 2 bytes, passes the brace without delivering it and continues with 3
    // raw bytes.
    ASSERT_EQ(m.file.skip(int(content.size()) - 1012), WT_Result::Ok);
    ASSERT_EQ(read_fully(m.file, 5, got), WT_Result::Ok);
    EXPECT_EQ(hex(got), hex(content.substr(content.size() - 2) + "tai"));
    EXPECT_EQ(m.file.compression_kind(), 0);
}

INSTANTIATE_TEST_SUITE_P(Deliveries, BlockSkip, ::testing::ValuesIn(w2d_test::deliveries()),
                         [](::testing::TestParamInfo<w2d_test::Delivery> const& info) {
                             return std::string(info.param.name);
                         });

} // namespace
