/*
 * Checks the exact output, the accepted input and the equality rules of the small value records
 * that a block reference carries: meaning, encryption, orientation, alignment, GUID, file time and
 * password. Two table-driven suites do the bulk of it. Field_Write serializes a value and compares
 * the result and the bytes with literals, while Field_Read feeds a record body through the
 * deliveries and compares how reading ends and which objects came out. The plain tests cover what
 * a table row can't show, such as password padding, round trips and the pending block reference
 * that goes out ahead of a lone time.
 */
#include <cstring>

#include "tests/w2d/attributes/attribute_test_support.h"
#include "tests/w2d/blocks/block_test_support.h"
#include "w2d/objects/block_fields.h"

namespace {

using block_test::bytes;

struct Write_Case {
    // Becomes the last part of the gtest test name, so it must be unique in its table and hold
    // only letters, digits and underscores.
    char const* name;
    // A std::function lets rows for unrelated classes share one table.
    std::function<WT_Result(WT_File&)> write;
    bool binary;
    WT_Result result;
    // Compared even when result is a failure, because a refused write can leave the text it had
    // already put out.
    std::string expected;
};

class Field_Write : public ::testing::TestWithParam<Write_Case> {};

TEST_P(Field_Write, WritesItsForm)
{
    Write_Case const& c = GetParam();
    // The result is checked inside the lambda because write_bytes hands back only the bytes.
    std::string written = w2d_test::write_bytes([&](WT_File& f) { EXPECT_EQ(c.write(f), c.result); }, c.binary);
    EXPECT_EQ(written, c.expected);
}

WT_Guid::Value sample_guid()
{
    // 4000000000 doesn't fit a signed 32-bit integer, so a signed conversion would show up in the
    // ASCII form. It is 0xEE6B2800 and 513 is 0x0201, so the low-byte-first order is visible in
    // the binary form as 00 28 6B EE and 01 02. The last eight bytes are written in array order.
    return WT_Guid::Value{4000000000u, 513, 7, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
}

// A binary record is '{', a four-byte size, a two-byte opcode, the operands and '}', with numbers
// low byte first. The size counts everything after itself: 2 + 2 + 1 = 5 for a keyword value, 2 +
// 16 + 1 = 19 for a GUID and 2 + 8 + 1 = 11 for a time. Value 3 has no keyword in ASCII, and the
// classes differ there: encryption writes an empty operand and succeeds, while alignment stops
// with Not_Supported after its opening text. Keywords are padded with blanks inside the quotes.
INSTANTIATE_TEST_SUITE_P(
    Forms, Field_Write,
    ::testing::Values(
        Write_Case{"meaning_binary", [](WT_File& f) { return WT_Block_Meaning(2).serialize(f); }, true, WT_Result::Ok,
                   bytes({0x7B, 5, 0, 0, 0, 0x42, 0x01, 2, 0, 0x7D})},
        Write_Case{"meaning_ascii", [](WT_File& f) { return WT_Block_Meaning(2).serialize(f); }, false, WT_Result::Ok,
                   "\r\n   (BlockMeaning 'Seal     ')"},
        Write_Case{"encryption_without_keyword", [](WT_File& f) { return WT_Encryption(3).serialize(f); }, false,
                   WT_Result::Ok, "\r\n   (Encryption )"},
        Write_Case{"alignment_without_keyword", [](WT_File& f) { return WT_Alignment(3).serialize(f); }, false,
                   WT_Result::Not_Supported, "\r\n   (Alignment "},
        Write_Case{"alignment_default", [](WT_File& f) { return WT_Alignment().serialize(f); }, false, WT_Result::Ok,
                   "\r\n   (Alignment 'Align_None        ')"},
        Write_Case{"orientation_binary", [](WT_File& f) { return WT_Orientation(4).serialize(f); }, true, WT_Result::Ok,
                   bytes({0x7B, 5, 0, 0, 0, 0x45, 0x01, 4, 0, 0x7D})},
        Write_Case{"guid_binary", [](WT_File& f) { return WT_Guid(sample_guid()).serialize(f); }, true, WT_Result::Ok,
                   bytes({0x7B, 19, 0, 0, 0, 0x4A, 0x01, 0x00, 0x28, 0x6B, 0xEE, 0x01, 0x02, 0x07, 0x00, 0x01, 0x23,
                          0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x7D})},
        Write_Case{"guid_ascii", [](WT_File& f) { return WT_Guid(sample_guid()).serialize(f); }, false, WT_Result::Ok,
                   "\r\n   (Guid 4000000000 513 7 \r\n\t0123456789ABCDEF )"},
        Write_Case{"time_binary", [](WT_File& f) { return WT_FileTime(1, 0x01020304).serialize(f); }, true, WT_Result::Ok,
                   bytes({0x7B, 11, 0, 0, 0, 0x4D, 0x01, 1, 0, 0, 0, 4, 3, 2, 1, 0x7D})},
        Write_Case{"time_ascii", [](WT_File& f) { return WT_FileTime(12, 3456).serialize(f); }, false, WT_Result::Ok,
                   "\r\n   (Time 00000000012 00000003456)"}),
    [](::testing::TestParamInfo<Write_Case> const& info) { return std::string(info.param.name); });

TEST(Password, FirstByteZeroWritesAndLeavesThirtyTwoZeros)
{
    char value[32];
    std::memset(value, 'k', sizeof value);
    // A zero first byte makes the whole password empty: the 31 'k' bytes behind it must neither
    // reach the output nor affect equality.
    value[0] = 0;
    WT_Password password(value);
    std::string written = w2d_test::write_bytes([&](WT_File& f) { EXPECT_EQ(password.serialize(f), WT_Result::Ok); });
    // The explicit length 7 keeps the zero bytes of the size, which would otherwise end the
    // literal early. The size 0x23 is 35: 2 for the opcode, 32 for the password and 1 for the
    // brace.
    EXPECT_EQ(written, std::string("{\x23\0\0\0\x4B\x01", 7) + std::string(32, '\0') + "}");
    EXPECT_EQ(password, WT_Password());
}

TEST(Password, QuotesAndZeroBytesTravelAsTheyAre)
{
    char value[32];
    std::memset(value, 0, sizeof value);
    // The quote, parenthesis and backslash would upset a reader that looked for a delimiter or an
    // escape. The 'z' after a run of zeros would be lost if the value were treated as a C string.
    // The field has to be handled as exactly 32 raw bytes.
    std::memcpy(value, "it's)\\", 6);
    value[20] = 'z';
    WT_Password password(value);
    EXPECT_EQ(w2d_test::ascii_form(password), std::string("   (Psswd '") + std::string(value, 32) + "')");
    attr_test::round_trip<WT_Password>(password, [&](WT_Password& read, WT_File&) { EXPECT_EQ(read, password); });
}

TEST(Password, SetFromTextFillsWithZeros)
{
    WT_Password password;
    password.set(WT_String("secret"));
    // Nine bytes cover the six letters and the first three of the fill; the next check looks at
    // the last byte of the field.
    EXPECT_EQ(std::memcmp(password.value(), "secret\0\0\0", 9), 0);
    EXPECT_EQ(password.value()[31], 0);
    EXPECT_EQ(WT_Password::length(), 32);
}

TEST(Block_Fields, EveryClassRoundTrips)
{
    attr_test::round_trip<WT_Block_Meaning>(WT_Block_Meaning(64),
                                            [](WT_Block_Meaning& read, WT_File&) { EXPECT_EQ(read.value(), 64u); });
    attr_test::round_trip<WT_Encryption>(WT_Encryption(8), [](WT_Encryption& read, WT_File&) { EXPECT_EQ(read.value(), 8u); });
    attr_test::round_trip<WT_Orientation>(WT_Orientation(2),
                                          [](WT_Orientation& read, WT_File&) { EXPECT_EQ(read.value(), 2u); });
    attr_test::round_trip<WT_Alignment>(WT_Alignment(512), [](WT_Alignment& read, WT_File&) { EXPECT_EQ(read.value(), 512u); });
    attr_test::round_trip<WT_Guid>(WT_Guid(sample_guid()), [](WT_Guid& read, WT_File&) { EXPECT_EQ(read, WT_Guid(sample_guid())); });
    // The largest low word beside a small high word shows that the low word stays unsigned and
    // that the two aren't swapped.
    attr_test::round_trip<WT_FileTime>(WT_FileTime(0xFFFFFFFFu, 7), [](WT_FileTime& read, WT_File&) {
        EXPECT_EQ(read.low_word(), 0xFFFFFFFFu);
        EXPECT_EQ(read.high_word(), 7u);
    });
}

struct Read_Case {
    char const* name;
    std::string body;
    WT_Result end;
    // Looked at only when the stream is read to its end marker; rows that expect a failure leave
    // it empty.
    std::vector<std::string> objects;
};

class Field_Read : public ::testing::TestWithParam<Read_Case> {};

TEST_P(Field_Read, ReadsEveryDelivery)
{
    Read_Case const& c = GetParam();
    // The same body is read under each delivery, so a record split between chunks must give the
    // same outcome as one that arrives whole.
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        auto log = w2d_test::read_stream(attr_test::w2d(c.body), delivery);
        EXPECT_EQ(log.end, c.end);
        if (c.end == WT_Result::End_Marker_Reached) {
            EXPECT_EQ(attr_test::body_objects(log), c.objects);
        }
    }
}

// The unclosed binary rows have the right size but a last byte other than '}', which makes them
// corrupt. The unquoted password has the full 32 characters and fails for lack of quotes alone. In
// binary, encryption 3 is refused although the writer lets it through in ASCII, and 8 is accepted
// as Reserved3. The GUID row reads tabs, line breaks and double spaces alike, and is logged in the
// writer's own spacing.
INSTANTIATE_TEST_SUITE_P(
    Bad_And_Edge, Field_Read,
    ::testing::Values(
        // Keywords match with their padding; a block meaning keeps its value, the others refuse.
        Read_Case{"meaning_unpadded_keeps_value", "(BlockMeaning 'Seal')", WT_Result::End_Marker_Reached,
                  {"89    (BlockMeaning 'None     ')"}},
        Read_Case{"encryption_unpadded", "(Encryption 'None')", WT_Result::Not_Supported, {}},
        Read_Case{"orientation_unpadded", "(Orientation Decoupled)", WT_Result::Not_Supported, {}},
        Read_Case{"alignment_wrong_case", "(Alignment 'align_none        ')", WT_Result::Not_Supported, {}},
        Read_Case{"encryption_binary_3", bytes({'{', 5, 0, 0, 0, 0x43, 0x01, 3, 0, '}'}), WT_Result::Not_Supported, {}},
        Read_Case{"encryption_binary_8", bytes({'{', 5, 0, 0, 0, 0x43, 0x01, 8, 0, '}'}), WT_Result::End_Marker_Reached,
                  {"90    (Encryption 'Reserved3')"}},
        Read_Case{"keyword_binary_unclosed", bytes({'{', 5, 0, 0, 0, 0x43, 0x01, 8, 0, ')'}), WT_Result::Corrupt_Data, {}},
        Read_Case{"guid_binary_unclosed", bytes({'{', 19, 0, 0, 0, 0x4A, 0x01, 1, 0, 0, 0, 2, 0, 3, 0, 1, 2, 3, 4, 5, 6, 7,
                                                 8, 0}),
                  WT_Result::Corrupt_Data, {}},
        Read_Case{"guid_ascii_any_whitespace", "(Guid 1\t2\r\n3  0102030405060708)", WT_Result::End_Marker_Reached,
                  {"94    (Guid 1 2 3 \r\n\t0102030405060708 )"}},
        Read_Case{"time_binary_unclosed", bytes({'{', 11, 0, 0, 0, 0x4D, 0x01, 1, 0, 0, 0, 2, 0, 0, 0, 0}),
                  WT_Result::Corrupt_Data, {}},
        Read_Case{"password_ascii_unquoted", "(Psswd abcdefghijklmnopqrstuvwxyz012345)", WT_Result::Corrupt_Data, {}},
        Read_Case{"password_binary_unclosed", std::string("{\x23\0\0\0\x4B\x01", 7) + std::string(32, 'a') + ")",
                  WT_Result::Corrupt_Data, {}}),
    [](::testing::TestParamInfo<Read_Case> const& info) { return std::string(info.param.name); });

TEST(Block_Fields, EqualityLooksAtValuesOnly)
{
    WT_Guid a(sample_guid());
    WT_Guid b(sample_guid());
    a.set_next(&b); // list links play no part
    EXPECT_EQ(a, b);
    a.set_next(nullptr);
    WT_FileTime time(1, 2);
    EXPECT_TRUE(time == WT_FileTime(1, 2));
    // Going through the base class reaches the comparison that must first tell the two types
    // apart.
    EXPECT_FALSE(time == static_cast<WT_Object const&>(WT_Guid()));
    EXPECT_NE(WT_Orientation(1), WT_Orientation(2));
}

TEST(Block_Fields, TimeOnItsOwnWritesAChangedBlockReferenceFirst)
{
    std::string written = block_test::write_block_bytes(
        [](WT_File& f) {
            // Changing the desired block reference leaves it pending, and the next serialize has
            // to put it out first.
            f.desired_rendition().blockref().set_format(WT_BlockRef::Graphics);
            EXPECT_EQ(WT_FileTime(5, 6).serialize(f), WT_Result::Ok);
        },
        true);
    const std::string time = bytes({0x7B, 11, 0, 0, 0, 0x4D, 0x01, 5, 0, 0, 0, 6, 0, 0, 0, 0x7D});
    // A Graphics record takes 69 bytes: 64 counted by its size field, plus 5 for the opening brace
    // and the size itself. The time adds 16.
    ASSERT_EQ(written.size(), 69u + time.size());
    EXPECT_EQ(written.substr(5, 2), bytes({0x56, 0x01})); // the Graphics record
    EXPECT_EQ(written.substr(69), time);
}

} // namespace
