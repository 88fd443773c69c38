/*
 * Checks how a block reference is sized, written, read, compared and copied when its format
 * decides which fields it carries. Most tests start from filled(), which sets the fields whatever
 * the format, so a field handled under the wrong format shows up. Writing and reading also touch
 * state in the WT_File: a standalone record joins the in-place directory, and one that is read
 * becomes the desired block reference as well, whereas list entries and skipped records do
 * neither. The last two tests check that copies never see each other's later changes.
 */
#include <cmath>
#include <limits>

#include "tests/w2d/blocks/block_test_support.h"
#include "w2d/objects/blockref.h"
#include "w2d/objects/visibility.h"

namespace {

using block_test::bytes;

// A block reference whose every field holds something other than its default.
WT_BlockRef filled(WT_Integer32 format)
{
    // The setters take a value even when the format has no such field. Tests rely on this to tell
    // carried fields from absent ones.
    WT_BlockRef b(format);
    b.set_block_guid(block_test::guid(11));
    b.set_time_03(WT_FileTime(3, 30));
    b.set_time_04(WT_FileTime(4, 40));
    b.set_encryption(WT_Encryption(4));
    // 0xFF is the value the reader stores for a set flag. With 1 here a round trip would compare
    // unequal, since flags are compared as stored.
    b.set_flag_06(0xFF);
    b.set_flag_07(0xFF);
    b.set_block_meaning(WT_Block_Meaning(16));
    b.set_guid_09(block_test::guid(9));
    b.set_guid_10(block_test::guid(10));
    b.set_int_11(-11);
    b.set_time_12(WT_FileTime(12, 120));
    b.set_guid_13(block_test::guid(13));
    b.set_time_14(WT_FileTime(14, 140));
    b.set_flag_15(0xFF);
    b.set_time_16(WT_FileTime(16, 160));
    b.set_guid_17(block_test::guid(17));
    b.set_time_18(WT_FileTime(18, 180));
    b.set_guid_19(block_test::guid(19));
    b.set_time_20(WT_FileTime(20, 200));
    // The largest 32-bit value, like the extremes further down, checks that the number survives
    // both the binary and the decimal form.
    b.set_int_21(2147483647);
    b.set_flag_22(0xFF);
    b.set_flag_24(0xFF);
    b.set_real_25(-2.5);
    b.set_orientation(WT_Orientation(4));
    b.set_short_27(-32767);
    b.set_alignment(WT_Alignment(128));
    b.set_reals_29(0.125, 1e20);
    b.set_short_30(300);
    b.set_reals_31(-1.5, 3);
    b.set_points_32(WT_Logical_Point(-5, 6), WT_Logical_Point(2147483647, -7));
    // The quote and the parenthesis could end the ASCII form early if the reader searched for a
    // delimiter. The rest of the array is zero-filled by the initializer.
    char secret[32] = "s3cr'et)";
    b.set_password(WT_Password(secret));
    b.set_ints_34(34, -340, 3400);
    WT_Matrix m;
    m(0, 0) = 2.5;
    m(3, 1) = -100;
    b.set_matrix_35(m);
    return b;
}

struct Size_Case {
    WT_Integer32 format;
    WT_Integer32 standalone;
    WT_Integer32 list_entry;
};

TEST(BlockRef, RecordSizesFollowThePresenceTable)
{
    // Both sizes count the two-byte opcode and the closing brace, so 3 means a record with no
    // fields at all. A list entry adds 4 bytes for the file offset. For format 346, the Null
    // record, that gives 2 + 4 for the block size + 2 flags + 1 = 9 standalone and 13 in a list.
    // Format 350 has no offset either, so both of its sizes are 3.
    const Size_Case cases[] = {{335, 162, 166}, {336, 236, 240}, {337, 226, 230}, {338, 242, 246}, {339, 242, 246},
                               {340, 266, 270}, {341, 64, 68},   {342, 64, 68},   {343, 64, 68},   {344, 64, 68},
                               {345, 88, 92},   {346, 9, 13},    {347, 84, 88},   {348, 201, 205}, {349, 88, 92},
                               {350, 3, 3}};
    for (Size_Case const& c : cases) {
        SCOPED_TRACE(c.format);
        WT_BlockRef b(c.format);
        EXPECT_EQ(b.binary_operand_size(false), c.standalone);
        EXPECT_EQ(b.binary_operand_size(true), c.list_entry);
        // The 5 extra bytes are the opening brace and the four-byte size, which the size field
        // doesn't count.
        EXPECT_EQ(b.binary_size(false), c.standalone + 5);
        EXPECT_EQ(b.list_entry_size(), 0); // the constructor by id leaves it
        // Setting the format works out the list entry size, even when the format stays the same.
        b.set_format(c.format);
        EXPECT_EQ(b.list_entry_size(), c.list_entry + 5);
        // The writer puts out exactly the size it announces.
        if (c.format != 350) {
            std::string written = block_test::write_block_bytes([&](WT_File& f) { ASSERT_EQ(filled(c.format).serialize(f), WT_Result::Ok); }, true);
            EXPECT_EQ(static_cast<WT_Integer32>(written.size()), c.standalone + 5);
        }
    }
    EXPECT_EQ(WT_BlockRef().format(), WT_BlockRef::Null);
    // The default constructor does fill in the size: 13 + 5 for a Null list entry.
    EXPECT_EQ(WT_BlockRef().list_entry_size(), 18);
}

TEST(BlockRef, NullRecordInBothForms)
{
    // Flags are written as the characters '0' and '1', hence 0x30 in the binary form. The four
    // zeros before them are the block size.
    EXPECT_EQ(block_test::write_block_bytes([](WT_File& f) { ASSERT_EQ(WT_BlockRef().serialize(f), WT_Result::Ok); }, true),
              bytes({0x7B, 0x09, 0, 0, 0, 0x5A, 0x01, 0, 0, 0, 0, 0x30, 0x30, 0x7D}));
    EXPECT_EQ(block_test::write_block_bytes([](WT_File& f) { ASSERT_EQ(WT_BlockRef().serialize(f), WT_Result::Ok); }, false),
              "\r\n(BlockRef 'Null' 00000000000 0 0 )");
    // As a directory entry the record carries its offset after the format.
    WT_BlockRef entry;
    // The second argument asks for the list entry form. The record was never written on its own,
    // so its offset is 0 and eight zero bytes stand before the flags.
    std::string listed = block_test::write_block_bytes([&](WT_File& f) { ASSERT_EQ(entry.serialize(f, true, false), WT_Result::Ok); }, true);
    EXPECT_EQ(listed, bytes({0x7B, 13, 0, 0, 0, 0x5A, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x30, 0x7D}));
}

TEST(BlockRef, UnnamedFormatIsBinaryOnly)
{
    EXPECT_EQ(block_test::write_block_bytes([](WT_File& f) { ASSERT_EQ(WT_BlockRef(350).serialize(f), WT_Result::Ok); }, true),
              bytes({0x7B, 3, 0, 0, 0, 0x5E, 0x01, 0x7D}));
    // Shows that the lambda ran. It may only be compared with null afterwards, because the WT_File
    // it points to is gone once write_block_bytes returns.
    WT_File* seen = nullptr;
    std::string ascii = block_test::write_block_bytes(
        [&](WT_File& f) {
            // Format 350 has no name to write in ASCII. The write fails after the opening text,
            // and the failed record must not enter the directory.
            EXPECT_EQ(WT_BlockRef(350).serialize(f), WT_Result::Not_Supported);
            EXPECT_TRUE(f.directory_in_place().is_empty());
            seen = &f;
        },
        false);
    EXPECT_EQ(ascii, "\r\n(BlockRef ");
    EXPECT_NE(seen, nullptr);
}

TEST(BlockRef, OnlyOldTargetsWriteAndRecord)
{
    // 600 is the first target that refuses the record: it gives Bad_Usage, writes nothing and
    // records nothing. 599 still accepts it.
    for (int target : {600, 599}) {
        SCOPED_TRACE(target);
        std::string written = block_test::write_block_bytes(
            [&](WT_File& f) {
                WT_BlockRef b(WT_BlockRef::Graphics);
                b.set_format(WT_BlockRef::Graphics);
                EXPECT_EQ(b.serialize(f), target >= 600 ? WT_Result::Bad_Usage : WT_Result::Ok);
                EXPECT_EQ(f.directory_in_place().count(), target >= 600 ? 0 : 1);
                // Entries and rewrites record nothing and keep the offset.
                WT_BlockRef listed = b;
                EXPECT_EQ(listed.serialize(f, true, false), target >= 600 ? WT_Result::Bad_Usage : WT_Result::Ok);
                // The last argument marks a rewrite of a record already in the file. It comes
                // after earlier output here, so an offset refreshed by either extra write would no
                // longer match the one b received.
                EXPECT_EQ(listed.serialize(f, false, true), target >= 600 ? WT_Result::Bad_Usage : WT_Result::Ok);
                EXPECT_EQ(listed.file_offset(), b.file_offset());
                EXPECT_EQ(f.directory_in_place().count(), target >= 600 ? 0 : 1);
            },
            true, target);
        EXPECT_EQ(written.empty(), target >= 600);
    }
}

TEST(BlockRef, EqualityWalksThePresentFields)
{
    WT_BlockRef a = filled(WT_BlockRef::Preview);
    WT_BlockRef b = a;
    // The block size takes no part in equality.
    b.set_block_size(99);
    b.set_flag_07(0); // absent from the format
    EXPECT_TRUE(a == b);
    WT_Matrix m;
    // Preview carries the matrix, so this one difference is enough to make the two unequal.
    m(1, 2) = 7;
    b.set_matrix_35(m);
    EXPECT_FALSE(a == b);

    WT_BlockRef header = filled(WT_BlockRef::Graphics_Hdr);
    WT_BlockRef other = header;
    other.set_matrix_35(m); // absent from this format
    EXPECT_TRUE(header == other);

    WT_BlockRef nan = filled(WT_BlockRef::Graphics_Hdr);
    // Reals are compared as numbers, and NaN is unequal to itself. A block reference holding one
    // therefore doesn't even equal itself, so equality can't be used as an identity check.
    nan.set_real_25(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan == nan);

    // Flags compare as stored: 1 and 0xFF differ, though both write "1".
    WT_BlockRef one, full;
    one.set_flag_06(1);
    full.set_flag_06(0xFF);
    EXPECT_FALSE(one == full);
    EXPECT_EQ(block_test::write_block_bytes([&](WT_File& f) { one.serialize(f); }, true),
              block_test::write_block_bytes([&](WT_File& f) { full.serialize(f); }, true));
    // A different attribute class compares unequal when reached through the base type.
    EXPECT_FALSE(one == static_cast<WT_Attribute const&>(WT_Visibility(true)));
}

TEST(BlockRef, CopyTakesPresentFieldsAndTheMatrix)
{
    // The target starts with a different format and its own values, so each check below can tell a
    // copied field from one that was kept.
    WT_BlockRef target = filled(WT_BlockRef::Overlay_Hdr);
    WT_BlockRef source(WT_BlockRef::Graphics_Hdr);
    WT_Matrix m;
    m(2, 2) = 9;
    source.set_matrix_35(m);
    target = source;
    EXPECT_EQ(target.format(), WT_BlockRef::Graphics_Hdr);
    EXPECT_EQ(target.guid_09(), block_test::guid(9)); // absent from Graphics_Hdr: kept
    EXPECT_EQ(target.password(), filled(WT_BlockRef::Overlay_Hdr).password());
    // Graphics_Hdr doesn't carry the matrix, yet assignment copies it all the same.
    EXPECT_EQ(target.matrix_35(), m);
    EXPECT_EQ(target.block_guid(), WT_Guid()); // present: copied
    // 166 + 5 for a Graphics_Hdr list entry. The source was built by id and has 0 here, so
    // assignment works the size out from the format and doesn't take it over.
    EXPECT_EQ(target.list_entry_size(), 171);
}

// Stands in for the stream's write action so that a serialize fails on output.
WT_Result failing_write(WT_File&, int, void const*)
{
    return WT_Result::Write_Failed;
}

TEST(BlockRef, CompressionIsOffForTheRecordAndComesBack)
{
    block_test::write_block_bytes(
        [](WT_File& f) {
            // The record has to stay uncompressed even when compression is allowed, so serialize
            // turns the setting off while it writes. It must put the setting back on success and
            // on failure, or later objects would lose compression.
            f.heuristics().set_allow_data_compression(true);
            ASSERT_EQ(WT_BlockRef().serialize(f), WT_Result::Ok);
            EXPECT_TRUE(f.heuristics().allow_data_compression());
            // No compressor may have been started by the write.
            EXPECT_EQ(f.compressor(), nullptr);
            f.set_stream_write_action(failing_write);
            EXPECT_EQ(WT_BlockRef().serialize(f), WT_Result::Write_Failed);
            EXPECT_TRUE(f.heuristics().allow_data_compression());
            EXPECT_EQ(f.directory_in_place().count(), 1); // the failed one is not recorded
        },
        true);
}

TEST(BlockRef, EveryFormatRoundTripsInBothFormsAndEveryDelivery)
{
    for (WT_Integer32 format = 335; format <= 350; ++format) {
        const WT_BlockRef original = filled(format);
        for (bool binary : {true, false}) {
            // Format 350 can't be written in ASCII.
            if (format == 350 && !binary)
                continue;
            SCOPED_TRACE(std::to_string(format) + (binary ? " binary" : " ascii"));
            // The plain file mode is used here, not the helper's default of Block_Write, so that
            // the record under test is the one block reference in the stream.
            std::string stream = block_test::write_block_stream([&](WT_File& f) { ASSERT_EQ(original.serialize(f), WT_Result::Ok); },
                                                                binary, 599, WT_File::File_Write);
            for (auto const& delivery : w2d_test::deliveries()) {
                SCOPED_TRACE(delivery.name);
                // Counted because the checks sit in a callback: if no block reference arrived,
                // they would pass without having run.
                int seen = 0;
                auto log = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File& file) {
                    if (object.object_id() != WT_Object::BlockRef_ID)
                        return;
                    ++seen;
                    WT_BlockRef& read = static_cast<WT_BlockRef&>(object);
                    EXPECT_TRUE(read == original);
                    // By the time the callback sees the object, reading has already recorded it in
                    // the directory and made it the desired block reference.
                    EXPECT_EQ(file.directory_in_place().count(), 1);
                    EXPECT_TRUE(file.desired_rendition().blockref() == original);
                    EXPECT_TRUE(file.rendition().blockref() == original); // the default process
                });
                EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
                EXPECT_EQ(seen, 1);
            }
        }
    }
}

struct Read_Case {
    char const* name;
    std::string body; // between header and trailer
    WT_Result end;
    std::function<void(WT_BlockRef&, WT_File&)> check; // on the block reference read, if any
};

class BlockRef_Read : public ::testing::TestWithParam<Read_Case> {};

TEST_P(BlockRef_Read, ReadsEveryDelivery)
{
    Read_Case const& c = GetParam();
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        int seen = 0;
        auto log = w2d_test::read_stream("(DWF V05.99)" + c.body + "(EndOfDWF)", delivery, [&](WT_Object& object, WT_File& file) {
            // The order of the conditions matters. seen goes up for block references only, and
            // does so even when the row has no check; the check itself runs on the first one
            // alone.
            if (object.object_id() == WT_Object::BlockRef_ID && seen++ == 0 && c.check)
                c.check(static_cast<WT_BlockRef&>(object), file);
        });
        EXPECT_EQ(log.end, c.end);
        // Rows that end in an error may stop before the object is complete, so the count is
        // required only after a full read.
        if (c.check && c.end == WT_Result::End_Marker_Reached) {
            EXPECT_EQ(seen, 1);
        }
    }
}

// In ASCII a flag of 1 is stored as 0xFF and 0 as 0, while another number such as 7 leaves the
// field at its default. Binary flags are characters too, so a raw byte 1 doesn't set one. Operands
// beyond the known fields are skipped, nested parentheses included. Corrupt input covers a wrong
// closing byte, a size far beyond the data, a negative block size and a pair written as 1,2 with
// no white space between its numbers.
INSTANTIATE_TEST_SUITE_P(
    Forms, BlockRef_Read,
    ::testing::Values(
        Read_Case{"ascii_null_flags_set", "(BlockRef 'Null' 0 1 1)", WT_Result::End_Marker_Reached,
                  [](WT_BlockRef& b, WT_File& f) {
                      EXPECT_EQ(b.format(), WT_BlockRef::Null);
                      EXPECT_EQ(b.flag_06(), 0xFF);
                      EXPECT_EQ(b.flag_07(), 0xFF);
                      EXPECT_EQ(f.directory_in_place().count(), 1);
                      EXPECT_TRUE(f.desired_rendition().changed() & WT_Attribute_State::BlockRef_Bit);
                      EXPECT_TRUE(f.desired_rendition().blockref() == b);
                  }},
        Read_Case{"ascii_extra_operands_skipped", "(BlockRef 'Null' 0 1 0 extra (stuff))V", WT_Result::End_Marker_Reached,
                  [](WT_BlockRef& b, WT_File&) { EXPECT_EQ(b.flag_07(), 0); }},
        Read_Case{"ascii_other_values_leave_flags", "(BlockRef 'Null' 0 7 1)", WT_Result::End_Marker_Reached,
                  [](WT_BlockRef& b, WT_File&) { EXPECT_EQ(b.flag_06(), 0); }},
        Read_Case{"binary_flags", bytes({0x7B, 9, 0, 0, 0, 0x5A, 0x01, 5, 0, 0, 0, '1', '0', 0x7D}),
                  WT_Result::End_Marker_Reached,
                  [](WT_BlockRef& b, WT_File&) {
                      EXPECT_EQ(b.block_size(), 5u);
                      EXPECT_EQ(b.flag_06(), 0xFF);
                      EXPECT_EQ(b.flag_07(), 0);
                  }},
        Read_Case{"binary_flag_bytes_not_characters", bytes({0x7B, 9, 0, 0, 0, 0x5A, 0x01, 0, 0, 0, 0, 1, 0, 0x7D}),
                  WT_Result::End_Marker_Reached,
                  [](WT_BlockRef& b, WT_File&) {
                      EXPECT_EQ(b.flag_06(), 0);
                      EXPECT_EQ(b.flag_07(), 0);
                  }},
        Read_Case{"binary_unclosed", bytes({0x7B, 9, 0, 0, 0, 0x5A, 0x01, 0, 0, 0, 0, '1', '0', ')'}), WT_Result::Corrupt_Data,
                  nullptr},
        Read_Case{"binary_huge_size_cut_short", bytes({0x7B, 0xFF, 0xFF, 0xFF, 0x7F, 0x5A, 0x01, 0, 0, 0}),
                  WT_Result::Corrupt_Data, nullptr},
        Read_Case{"ascii_negative_size", "(BlockRef 'Null' 0 -1 0)", WT_Result::Corrupt_Data, nullptr},
        Read_Case{"binary_unnamed_format", bytes({0x7B, 3, 0, 0, 0, 0x5E, 0x01, 0x7D}), WT_Result::End_Marker_Reached,
                  [](WT_BlockRef& b, WT_File&) { EXPECT_EQ(b.format(), 350); }},
        Read_Case{"ascii_pair_without_space",
                  "(BlockRef 'Graphics_Hdr' 0 (Guid 0 0 0 0000000000000000) (Time 0 0) (Time 0 0) (Encryption 'None     ') "
                  "0 0 0 0 0 0 00000000001 (Orientation 'Decoupled       ') 0 (Alignment 'Align_Left        ') 1,2 )",
                  WT_Result::Corrupt_Data, nullptr}),
    [](::testing::TestParamInfo<Read_Case> const& info) { return std::string(info.param.name); });

TEST(BlockRef, UnknownNamesAreSkippedAndRecordNothing)
{
    // Names match by exact case, so 'null' is as unknown as Nothing.
    for (char const* name : {"'null'", "Nothing"}) {
        for (auto const& delivery : w2d_test::deliveries()) {
            SCOPED_TRACE(std::string(name) + " " + delivery.name);
            int blocks = 0;
            bool visibility_read = false;
            auto log = w2d_test::read_stream(std::string("(DWF V05.99)(BlockRef ") + name + " 0 1 1)v(EndOfDWF)", delivery,
                                             [&](WT_Object& object, WT_File& file) {
                                                 if (object.object_id() == WT_Object::BlockRef_ID) {
                                                     ++blocks;
                                                     // The text holds 1 for both flags. A value of 0
                                                     // shows that the operands were skipped and not read
                                                     // into the object.
                                                     EXPECT_EQ(static_cast<WT_BlockRef&>(object).flag_06(), 0);
                                                     EXPECT_TRUE(file.directory_in_place().is_empty());
                                                 }
                                                 // The v right after the closing parenthesis is read
                                                 // as an object of its own only if skipping stopped
                                                 // exactly there.
                                                 visibility_read |= object.object_id() == WT_Object::Visibility_ID;
                                             });
            EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
            EXPECT_EQ(blocks, 1);
            EXPECT_TRUE(visibility_read);
        }
    }
}

TEST(BlockRef, ListEntryReadTakesTheOffsetFirst)
{
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        // A bare record with no stream header, so the opcode and the entry are read by hand as two
        // separate steps.
        w2d_test::Memory_Reader reader("(BlockRef 'Null' 17 0 1 1)", delivery);
        WT_Opcode opcode;
        ASSERT_EQ(w2d_test::drive([&] { return opcode.read_next(reader.file); }), WT_Result::Ok);
        WT_BlockRef entry;
        // The last argument selects the list entry form: 17 is taken as the file offset and the 0
        // after it as the block size. Without it, 17 would be read as the block size.
        ASSERT_EQ(w2d_test::drive([&] { return entry.materialize(opcode, reader.file, true); }), WT_Result::Ok);
        EXPECT_EQ(entry.file_offset(), 17u);
        EXPECT_EQ(entry.block_size(), 0u);
        EXPECT_EQ(entry.flag_07(), 0xFF);
        // Reading an entry of a list must not add it to the directory in place or change the
        // desired block reference.
        EXPECT_TRUE(reader.file.directory_in_place().is_empty());
        EXPECT_FALSE(reader.file.desired_rendition().changed() & WT_Attribute_State::BlockRef_Bit);
    }
}

TEST(BlockRef, SkippingAnUnreadRecordConsumesExactlyIt)
{
    const WT_BlockRef original = filled(WT_BlockRef::Overlay_Preview);
    for (bool binary : {true, false}) {
        // The visibility opcode placed after the record shows where skipping ended: one byte too
        // few or too many and it would not be found.
        std::string body = block_test::write_block_bytes([&](WT_File& f) { original.serialize(f); }, binary) + "v";
        for (auto const& delivery : w2d_test::deliveries()) {
            SCOPED_TRACE(std::string(binary ? "binary " : "ascii ") + delivery.name);
            w2d_test::Memory_Reader reader(body, delivery);
            // Only the opcode is read here. The object is known by its type, but its fields are
            // still in the stream.
            ASSERT_EQ(w2d_test::drive([&] { return reader.file.read_opcode_and_object(); }), WT_Result::Ok);
            ASSERT_EQ(reader.file.current_object()->object_id(), WT_Object::BlockRef_ID);
            // Part way, then skipped by the next read.
            if (delivery.chunk == 1) {
                // One byte at a time, this call starts on the fields and runs out of data, so the
                // skip has to carry on from the middle of the record.
                EXPECT_EQ(reader.file.read_next_object(), WT_Result::Need_More_Data);
            }
            ASSERT_EQ(w2d_test::drive([&] { return reader.file.read_opcode_and_object(); }), WT_Result::Ok);
            EXPECT_EQ(reader.file.current_object()->object_id(), WT_Object::Visibility_ID);
            // A skipped record leaves no trace: it isn't recorded, and the desired block reference
            // stays unchanged.
            EXPECT_TRUE(reader.file.directory_in_place().is_empty());
            EXPECT_FALSE(reader.file.desired_rendition().changed() & WT_Attribute_State::BlockRef_Bit);
        }
    }
}

TEST(BlockRef, AChangedDesiredBlockReferenceGoesBeforeTheNextObject)
{
    std::string written = block_test::write_block_bytes(
        [](WT_File& f) {
            // Assigning to the desired block reference writes nothing yet; it only leaves a change
            // pending for the next object.
            f.desired_rendition().blockref() = filled(WT_BlockRef::User);
            WT_Visibility(false).serialize(f);
            WT_Visibility(true).serialize(f); // in effect already: written once
        },
        true);
    // 88 + 5 bytes for the User record and one for each visibility. A block reference written a
    // second time before V would make the total larger.
    ASSERT_EQ(written.size(), 93u + 2u);
    EXPECT_EQ(written.substr(5, 2), bytes({0x59, 0x01}));
    EXPECT_EQ(written.substr(93), "vV");
}

} // namespace

// Copies share their fields until one changes; a copy of fields set outside the format's
// rows still takes only the rows it carries.
TEST(BlockRef, CopiesKeepTheirOwnValues)
{
    // Finds the first format that has flag 6 but not integer 11 by asking the table, so the test
    // doesn't depend on one format's layout. The assertion below stops the test if there is none.
    int format = -1;
    for (int f = WT_BlockRef::Graphics_Hdr; f <= WT_BlockRef::Unnamed && format < 0; ++f)
        if (WT_BlockRef::carries(f, 6) && !WT_BlockRef::carries(f, 11))
            format = f;
    ASSERT_GE(format, 0);
    WT_BlockRef original(format);
    original.set_flag_06(0xFF);
    WT_BlockRef copy(original);
    EXPECT_TRUE(copy == original);
    // Changing the copy has to separate it from the original, which still reads 0xFF afterwards.
    copy.set_flag_06(0);
    EXPECT_EQ(original.flag_06(), 0xFF);
    EXPECT_FALSE(copy == original);
    WT_BlockRef assigned(format);
    assigned = original;
    EXPECT_EQ(assigned.flag_06(), 0xFF);

    original.set_int_11(42); // not one of the format's rows
    // A newly constructed copy gets the default for a field the format doesn't carry, while the
    // original keeps its 42. Assignment differs: there the target keeps the value it had.
    EXPECT_EQ(WT_BlockRef(original).int_11(), 0);
    EXPECT_EQ(original.int_11(), 42);
    WT_BlockRef reformatted(format);
    reformatted.set_flag_06(0xFF);
    reformatted.set_format(WT_BlockRef::Null);
    // The copy goes by the format at the time of copying, not by the one under which the flag was
    // set. The expected value therefore depends on whether Null carries field 6.
    EXPECT_EQ(WT_BlockRef(reformatted).flag_06(), WT_BlockRef::carries(WT_BlockRef::Null, 6) ? 0xFF : 0);
}

// Fields reached by pointer are the object's own, before and after it is copied.
TEST(BlockRef, FieldsWrittenThroughPointersStayWithTheirObject)
{
    int format = -1;
    for (int f = WT_BlockRef::Graphics_Hdr; f <= WT_BlockRef::Unnamed && format < 0; ++f)
        if (WT_BlockRef::carries(f, 34))
            format = f;
    ASSERT_GE(format, 0);
    WT_BlockRef original(format);
    // One copy is made before the pointer is handed out and one after it. The first must not share
    // storage that the pointer can write to, and the second must not start sharing it while the
    // pointer is still in use.
    WT_BlockRef before(original);
    WT_Integer32* ints = original.ints_34();
    WT_BlockRef after(original);
    // Writes straight into the original's storage without passing through a setter, so no later
    // call can separate the copies in time.
    ints[1] = 9;
    EXPECT_EQ(original.ints_34()[1], 9);
    EXPECT_EQ(before.ints_34()[1], 0);
    EXPECT_EQ(after.ints_34()[1], 0);
}
