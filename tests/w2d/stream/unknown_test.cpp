// Unknown opcodes kept byte for byte, and user data in both forms.
#include <cstdint>

#include <gtest/gtest.h>

#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/unknown.h"

using namespace w2d_test;

namespace {

// opcode is placed between a header and the trailer; end is the result that stops the read loop,
// where End_Marker_Reached means it got past the opcode to the trailer.
struct Unknown_Case {
    char const* name;
    std::string opcode;
    WT_Result::Enum end;
};

std::vector<Unknown_Case> const& unknowns()
{
    // A size or count is four bytes, low byte first, and counts bytes that follow it. In binary, 6
    // is the two bytes 0A 00, abc and '}'; in ascii_with_binary_block, 5 is "()}" and the bytes 1
    // and 2, after which " z)" is plain text again. Size 1 cannot hold the two-byte opcode. Size
    // 0x7FFFFFF0 runs out of stream, but 0x7FFFFFFF is refused as corrupt. In ascii_unclosed the
    // trailer's ')' closes only the trailer's own '(', so the stream ends inside the opcode.
    static const std::vector<Unknown_Case> all = {
        {"ascii_nested_and_quoted", "(Future 1 (a (b)) 'q)' x)", WT_Result::End_Marker_Reached},
        {"ascii_escaped_quote", "(Future 'it\\'s )' )", WT_Result::End_Marker_Reached},
        {"ascii_with_binary_block", std::string("(Future {\x05\0\0\0()}\x01\x02 z)", 21), WT_Result::End_Marker_Reached},
        {"binary", std::string("{\x06\0\0\0\x0A\0abc}", 11), WT_Result::End_Marker_Reached},
        {"binary_size_zero", std::string("{\0\0\0\0\x0A\0", 7), WT_Result::Unknown_Format},
        {"binary_size_one", std::string("{\x01\0\0\0\x0A\0", 7), WT_Result::Corrupt_Data},
        {"binary_huge_size_truncated", std::string("{\xF0\xFF\xFF\x7F\x0A\0abc", 10), WT_Result::End_Of_Stream},
        {"binary_size_at_the_limit", std::string("{\xFF\xFF\xFF\x7F\x0A\0", 7), WT_Result::Corrupt_Data},
        {"ascii_unclosed", "(Future 1 2", WT_Result::End_Of_Stream},
        {"ascii_block_of_zero", std::string("(Future {\0\0\0\0)", 14), WT_Result::Corrupt_Data},
        {"bezier_byte_cannot_be_read", "B", WT_Result::Wrong_Opcode_Kind},
        // Longer than 16 bits can count: kept whole.
        {"ascii_over_64k", "(Future '" + std::string(70000, 'x') + "')", WT_Result::End_Marker_Reached},
    };
    return all;
}

class UnknownOpcode : public ::testing::TestWithParam<std::tuple<Unknown_Case, Delivery>> {};

TEST_P(UnknownOpcode, IsKeptByteForByte)
{
    Unknown_Case const& c = std::get<0>(GetParam());
    // One byte per delivery with a pause after each would mean some 140,000 answers from the
    // stream for the 70,000-character case.
    if (c.opcode.size() > 1000 && std::get<1>(GetParam()).chunk == 1)
        return; // the long case runs at the larger deliveries
    std::string stream = "(W2D V06.00)" + c.opcode + "(EndOfDWF)";
    std::string kept;
    Read_Log log = read_stream(stream, std::get<1>(GetParam()), [&](WT_Object& o, WT_File&) {
        if (o.object_id() == WT_Object::Unknown_ID) {
            WT_Unknown& u = static_cast<WT_Unknown&>(o);
            // Taken with the explicit length, because kept opcodes may contain zero bytes.
            kept.assign(reinterpret_cast<char const*>(u.bytes()), static_cast<std::size_t>(u.length()));
        }
    });
    EXPECT_EQ(log.end, c.end);
    if (c.end == WT_Result::End_Marker_Reached) {
        EXPECT_EQ(kept, c.opcode);
        // Written back unchanged.
        EXPECT_EQ(write_bytes([&](WT_File& f) {
                      // A second, separate capture: the opcode is fed without header or trailer,
                      // begun by read_next and then handed to materialize, which goes on from
                      // where read_next stopped.
                      Memory_Reader reader(c.opcode, Delivery{"all", 0, false});
                      WT_Opcode opcode;
                      ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
                      WT_Unknown u;
                      ASSERT_EQ(u.materialize(opcode, reader.file), WT_Result::Ok);
                      ASSERT_EQ(u.serialize(f), WT_Result::Ok);
                  }),
                  c.opcode);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnknownOpcode,
                         ::testing::Combine(::testing::ValuesIn(unknowns()), ::testing::ValuesIn(deliveries())),
                         [](::testing::TestParamInfo<std::tuple<Unknown_Case, Delivery>> const& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST(UnknownOpcode, SeedsTheCorpus)
{
    for (Unknown_Case const& c : unknowns())
        if (c.opcode.size() < 1000)
            write_w2d_seed(std::string("unknown_") + c.name, "(W2D V06.00)" + c.opcode + "(EndOfDWF)");
}

// Stream actions that read ahead into a buffer of their own (as an importer's do) cannot be
// seeked back over what they delivered: the capture must not depend on seeking.
WT_Result refusing_seek(WT_File&, int, int& moved)
{
    moved = 0;
    return WT_Result::End_Of_Stream;
}

TEST(UnknownOpcode, CaptureNeedsNoSeekingBack)
{
    std::string opcode = "(Future 1 (two) 'x)y')";
    // Three bytes per read with pauses spread the 22-byte opcode over several deliveries, so its
    // start has already left the stream when its end arrives.
    Memory_Stream stream("(W2D V06.00)" + opcode + "(EndOfDWF)", 3, true);
    WT_File file;
    attach(file, stream);
    // Must follow attach, which installs the memory stream's own seek action and would replace
    // this one.
    file.set_stream_seek_action(refusing_seek);
    file.set_file_mode(WT_File::File_Read);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    std::string kept;
    WT_Result result;
    // Even at one byte a turn with a pause after each, the 44 bytes need under 100 turns; the
    // bound stops a reader that no longer advances.
    for (int i = 0; i < 1000; ++i) {
        result = file.process_next_object();
        if (result == WT_Result::Ok && file.current_object()->object_id() == WT_Object::Unknown_ID) {
            WT_Unknown& u = static_cast<WT_Unknown&>(*file.current_object());
            kept.assign(reinterpret_cast<char const*>(u.bytes()), static_cast<std::size_t>(u.length()));
        }
        if (result != WT_Result::Ok && result != WT_Result::Need_More_Data)
            break;
    }
    EXPECT_EQ(result, WT_Result::End_Marker_Reached);
    EXPECT_EQ(kept, opcode);
}

struct User_Case {
    char const* name;
    std::string description;
    std::string data;
};

class UserDataRoundTrip : public ::testing::TestWithParam<User_Case> {};

TEST_P(UserDataRoundTrip, BinaryAndAscii)
{
    User_Case const& c = GetParam();
    std::vector<WT_Byte> bytes(c.data.begin(), c.data.end());
    WT_UserData original(WT_String(c.description.c_str()), static_cast<WT_Integer32>(bytes.size()), bytes.data(), true);
    for (bool binary : {true, false}) {
        std::string stream = write_stream([&](WT_File& f) { ASSERT_EQ(original.serialize(f), WT_Result::Ok); }, binary);
        write_w2d_seed(std::string("user_data_") + c.name + (binary ? "_binary" : "_ascii"), stream);
        if (binary) {
            // The size field counts every byte after it, so a reader skipping by it lands on
            // the next opcode.
            std::size_t const at = header(600).size();
            ASSERT_EQ(stream[at], '{');
            std::uint32_t size = 0;
            // Builds the little-endian field from its top byte down: 0C 00 00 00 gives 12.
            for (int i = 3; i >= 0; --i)
                size = (size << 8) | static_cast<unsigned char>(stream[at + 1 + static_cast<std::size_t>(i)]);
            // Skips one byte for the brace and four for the size field itself. The header has 12
            // characters, so the counted bytes start at 17.
            EXPECT_EQ(stream.substr(at + 5 + size, 10), "(EndOfDWF)") << c.name;
        }
        for (Delivery const& d : deliveries()) {
            std::string description, data;
            Read_Log log = read_stream(stream, d, [&](WT_Object& o, WT_File&) {
                if (o.object_id() != WT_Object::UserData_ID)
                    return;
                WT_UserData& u = static_cast<WT_UserData&>(o);
                // ascii() is null for text not held in 8-bit form, and a std::string must not be
                // assigned a null pointer.
                description = u.data_description().is_ascii() ? u.data_description().ascii() : "";
                data.assign(reinterpret_cast<char const*>(u.data()), static_cast<std::size_t>(u.data_size()));
            });
            EXPECT_EQ(log.end, WT_Result::End_Marker_Reached) << binary << d.name;
            EXPECT_EQ(description, c.description) << binary << d.name;
            EXPECT_EQ(data, c.data) << binary << d.name;
        }
    }
}

// The small data holds a zero byte, 0xFF and a '}' that must not be taken for the end. The
// 65,534-character description is the longest accepted: with one character more the write is
// refused, as UserDataWrite checks.
INSTANTIATE_TEST_SUITE_P(Cases, UserDataRoundTrip,
                         ::testing::Values(User_Case{"empty", "nothing", ""},
                                           User_Case{"small", "app data", std::string("\0\x01\xFF}", 4)},
                                           User_Case{"over_one_hex_line", "long", std::string(61, '\x5A')},
                                           User_Case{"escaped_description", "it's a \\ and a '", "xy"},
                                           User_Case{"longest_description", std::string(65534, 'd'), "z"}),
                         [](::testing::TestParamInfo<User_Case> const& info) { return std::string(info.param.name); });

TEST(UserDataWrite, EmptyAsciiForm)
{
    WT_UserData empty(WT_String("d"), 0, nullptr, true);
    // With no data there are no hex digits, so the spaces before and after them stand side by
    // side. write_bytes leaves the leading line break in place.
    EXPECT_EQ(write_bytes([&](WT_File& f) { empty.serialize(f); }, false), "\r\n(UserData 'd' 0  )");
}

// What the quoted 8-bit form cannot carry fails the write, and nothing of it is written.
TEST(UserDataWrite, DescriptionTheStreamCannotCarryIsRefused)
{
    char16_t const accented[] = {u'c', u'a', u'f', 0xE9, 0};
    std::string const too_long(65535, 'd');
    // One character outside ASCII, one zero byte inside a counted text of three, and one text a
    // single character over the longest accepted.
    WT_String const descriptions[] = {WT_String(accented), WT_String(3, "a\0b"), WT_String(too_long.c_str())};
    WT_Byte data[2] = {1, 2};
    for (WT_String const& description : descriptions)
        for (bool binary : {true, false}) {
            WT_UserData user(description, 2, data, true);
            std::string bytes = write_bytes([&](WT_File& f) { EXPECT_EQ(user.serialize(f), WT_Result::Not_Supported); }, binary);
            EXPECT_EQ(bytes, "") << description.length() << binary;
        }
}

// The control cases are the opcode in a form that must reach the trailer, which ties a refusal to
// the altered part.
struct Bad_Case {
    char const* name;
    std::string opcode;
    WT_Result::Enum end;
};

class UserDataBad : public ::testing::TestWithParam<Bad_Case> {};

TEST_P(UserDataBad, Refused)
{
    for (Delivery const& d : deliveries()) {
        Read_Log log = read_stream("(W2D V06.00)" + GetParam().opcode + "(EndOfDWF)", d);
        EXPECT_EQ(log.end, GetParam().end) << d.name;
    }
}

// In huge_size_unbacked 2,000,000,000 bytes are announced with one byte of hex behind them; the
// space that follows is no hex digit, so this is corrupt data rather than the end of the stream.
// In the binary cases a data size of FF FF FF FF, or -1, is refused, while FF FF FF 7F, or
// 2,147,483,647, ends with the stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDataBad,
    ::testing::Values(Bad_Case{"control", "(UserData 'd' 2 ABCD )", WT_Result::End_Marker_Reached},
                      Bad_Case{"negative_size", "(UserData 'd' -2 ABCD )", WT_Result::Corrupt_Data},
                      Bad_Case{"bad_hex", "(UserData 'd' 2 ABXD )", WT_Result::Corrupt_Data},
                      Bad_Case{"huge_size_unbacked", "(UserData 'd' 2000000000 AB )", WT_Result::Corrupt_Data},
                      Bad_Case{"binary_control", std::string("{\x0C\0\0\0\x62\x01'd'\x01\0\0\0Z}", 17),
                               WT_Result::End_Marker_Reached},
                      Bad_Case{"binary_bad_close", std::string("{\x0C\0\0\0\x62\x01'd'\x01\0\0\0Z)", 17),
                               WT_Result::Corrupt_Data},
                      Bad_Case{"binary_negative_size", std::string("{\x0C\0\0\0\x62\x01'd'\xFF\xFF\xFF\xFFZ}", 17),
                               WT_Result::Corrupt_Data},
                      Bad_Case{"binary_huge_size", std::string("{\x0C\0\0\0\x62\x01'd'\xFF\xFF\xFF\x7FZ}", 17),
                               WT_Result::End_Of_Stream}),
    [](::testing::TestParamInfo<Bad_Case> const& info) { return std::string(info.param.name); });

} // namespace
