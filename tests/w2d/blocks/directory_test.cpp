/*
 * Checks how a WT_Directory is written, read back, appended to and refused, by comparing its
 * entries with the bytes of streams held in memory. The whole-page tests write a stream through
 * block_test::write_block_stream, reopen it with Block_Reader and use the offsets found there to
 * look into the same bytes, so the open must succeed before any entry means something. Other tests
 * serialize or materialize a single directory with no page around it. Damaged streams are made by
 * patching a valid one or by building the bytes by hand. Several of the streams are also saved as
 * fuzz seeds.
 */
#include <cstdio>

#include "tests/support/ResidentMemory.h"
#include "tests/support/seeds.h"
#include "tests/w2d/blocks/block_test_support.h"
#include "w2d/objects/visibility.h"
#include "w2d/stream/directory.h"

namespace {

using block_test::bytes;
using block_test::entries_of;

// Sets a format and a guid and nothing more; offsets and sizes are left for the writer to fill in.
// The id goes into the guid, so a test can recognise its block after a round trip.
WT_BlockRef block(WT_Integer32 format, WT_Unsigned_Integer32 id)
{
    WT_BlockRef b(format);
    b.set_format(format);
    b.set_block_guid(block_test::guid(id));
    return b;
}

// A block-structured page: three blocks, each followed by a little drawing state.
void three_blocks(WT_File& f)
{
    // A failing ASSERT here returns from this helper only, not from the test that called it, so
    // callers still have to check the stream they get. The same holds for the ASSERTs inside the
    // writing lambdas below.
    ASSERT_EQ(block(WT_BlockRef::Graphics_Hdr, 1).serialize(f), WT_Result::Ok);
    WT_Visibility(false).serialize(f);
    ASSERT_EQ(block(WT_BlockRef::Graphics, 2).serialize(f), WT_Result::Ok);
    WT_Visibility(true).serialize(f);
    WT_Visibility(false).serialize(f);
    // No drawing state follows this block and no further block ends it, so its size can be settled
    // only when the directory's position is known.
    ASSERT_EQ(block(WT_BlockRef::Thumbnail, 3).serialize(f), WT_Result::Ok);
}

// An offset at or past the end gives an empty string instead of the exception substr would throw
// beyond the end, so a wrong offset shows up as a failed comparison. A record near the end may
// come back shorter than length.
std::string record_at(std::string const& stream, WT_Unsigned_Integer32 offset, std::size_t length)
{
    return offset < stream.size() ? stream.substr(offset, length) : std::string();
}

TEST(Directory, EmptyDirectoryForms)
{
    // The three bytes written first move the record away from position 0, which shows that the
    // trailing offset is the directory's own position and not a default.
    std::string binary = block_test::write_block_bytes([](WT_File& f) {
        f.write("abc");
        ASSERT_EQ(WT_Directory().serialize(f), WT_Result::Ok);
    }, true);
    // The size 11 counts what follows the size field: 2 bytes of opcode, 4 of entry count, 4 of
    // offset and 1 closing brace. The offset 3 is the length of "abc".
    EXPECT_EQ(binary, "abc" + bytes({'{', 11, 0, 0, 0, 0x60, 0x01, 0, 0, 0, 0, 3, 0, 0, 0, '}'}));
    std::string ascii = block_test::write_block_bytes([](WT_File& f) {
        f.write("abc");
        ASSERT_EQ(WT_Directory().serialize(f), WT_Result::Ok);
    }, false);
    // Numbers are padded to eleven digits. The two spaces are the one after the count and the one
    // before the offset, with no entries between them. The offset 3 points at the line break that
    // starts the record, not at the parenthesis.
    EXPECT_EQ(ascii, "abc\r\n(Directory 00000000000  00000000003)");
}

TEST(Directory, OnlyOldTargetsWrite)
{
    // The two targets lie on either side of the limit: 600 is refused with Bad_Usage and 599 is
    // written.
    for (int target : {600, 599}) {
        std::string written = block_test::write_block_bytes([&](WT_File& f) {
            EXPECT_EQ(WT_Directory().serialize(f), target >= 600 ? WT_Result::Bad_Usage : WT_Result::Ok);
        }, true, target);
        // The refusal must come before the first byte goes out, or a newer file would be left with
        // half a record.
        EXPECT_EQ(written.empty(), target >= 600);
    }
}

TEST(Directory, TwoEntriesInAscii)
{
    std::string written = block_test::write_block_bytes([](WT_File& f) {
        WT_BlockRef a(WT_BlockRef::Null), b(WT_BlockRef::Null);
        a.set_format(WT_BlockRef::Null);
        b.set_format(WT_BlockRef::Null);
        // Both references hold the same values, and the directory must still list two entries:
        // adding does not merge duplicates.
        f.directory_in_place().add(a);
        f.directory_in_place().add(b);
        ASSERT_EQ(f.directory_in_place().serialize(f), WT_Result::Ok);
    }, false);
    const std::string entry = "\r\n(BlockRef 'Null' 00000000000 00000000000 0 0 )";
    // The offset is all zeros because nothing was written before the directory.
    EXPECT_EQ(written, "\r\n(Directory 00000000002 " + entry + " " + entry + " 00000000000)");
}

TEST(Directory, BlockStructuredStreamsCloseTheirBlocksAndRewriteThem)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        const std::string stream = block_test::write_block_stream(three_blocks, binary);
        block_test::Block_Reader reader(stream);
        ASSERT_EQ(reader.opened, WT_Result::Ok);
        // Nothing tells the reader which encoding to expect; opening has to take it from the
        // stream and set the heuristics to match.
        EXPECT_EQ(reader.file.heuristics().allow_binary_data(), binary);
        WT_Directory const& directory = reader.file.directory_in_place();
        std::vector<WT_BlockRef> entries = entries_of(directory);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].format(), WT_BlockRef::Graphics_Hdr);
        EXPECT_EQ(entries[2].block_guid(), block_test::guid(3));
        // Each block runs to the next record; the last to the directory.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // With entries at 100, 160 and 220 and the directory at 250, the sizes would be 60, 60
            // and 30. The arithmetic is unsigned, so entries out of order would give a huge size
            // and fail the comparison.
            WT_Unsigned_Integer32 end = i + 1 < entries.size() ? entries[i + 1].file_offset() : directory.file_offset();
            EXPECT_EQ(entries[i].block_size(), end - entries[i].file_offset()) << i;
            std::string record = record_at(stream, entries[i].file_offset(), 12);
            // The ASCII form is compared over 12 characters, line break included, because the
            // offset must point at that break. In binary the opening brace is enough.
            EXPECT_EQ(record.substr(0, binary ? 1 : 12), binary ? "{" : "\r\n(BlockRef ");
        }
        EXPECT_EQ(record_at(stream, directory.file_offset(), binary ? 1 : 13), binary ? "{" : "\r\n(Directory ");
        // The records themselves carry the final sizes: read the stream through.
        std::vector<WT_Unsigned_Integer32> sizes;
        for (auto const& delivery : w2d_test::deliveries()) {
            SCOPED_TRACE(delivery.name);
            // Each delivery reads the stream from the start, so sizes left from the one before
            // would spoil the count of three.
            sizes.clear();
            auto log = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File&) {
                // A block's size is unknown while its record is first written, so finding the
                // right one here shows that the writer went back and filled it in, not only in the
                // directory's entry.
                if (object.object_id() == WT_Object::BlockRef_ID)
                    sizes.push_back(static_cast<WT_BlockRef&>(object).block_size());
            });
            EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
            ASSERT_EQ(sizes.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(sizes[i], entries[i].block_size());
        }
        EXPECT_EQ(reader.file.close(), WT_Result::Ok);
        EXPECT_EQ(reader.stream.bytes, stream); // reading changes nothing
        w2d_test::write_w2d_seed(binary ? "directory_binary" : "directory_ascii", stream);
        // The seed's first byte carries the mode, 0 for the read seed and 1 for the append seed,
        // and the stream follows it unchanged.
        for (char mode : {'\0', '\1'})
            tsf_test::write_fuzz_seed("w2d_block_read", std::string(binary ? "binary" : "ascii") + (mode ? "_append" : "_read"),
                                      std::string(1, mode) + stream);
    }
}

TEST(Directory, CompressedPagesKeepTheirBlockRecordsPlain)
{
    const std::string stream = block_test::write_block_stream([](WT_File& f) {
        // Compression is allowed before the first block, so it could reach all three block
        // records. They must stay plain because the directory finds them by byte offset in the raw
        // stream.
        f.heuristics().set_allow_data_compression(true);
        three_blocks(f);
    }, true);
    block_test::Block_Reader reader(stream);
    ASSERT_EQ(reader.opened, WT_Result::Ok);
    std::vector<WT_BlockRef> entries = entries_of(reader.file.directory_in_place());
    ASSERT_EQ(entries.size(), 3u);
    for (WT_BlockRef const& entry : entries)
        EXPECT_EQ(record_at(stream, entry.file_offset(), 1), "{");
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        int blocks = 0, visibilities = 0;
        auto log = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File&) {
            // Each comparison adds 0 or 1. The three visibilities from three_blocks must arrive as
            // well, so the drawing state has to survive alongside the plain block records.
            blocks += object.object_id() == WT_Object::BlockRef_ID;
            visibilities += object.object_id() == WT_Object::Visibility_ID;
        });
        EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
        EXPECT_EQ(blocks, 3);
        EXPECT_EQ(visibilities, 3);
    }
}

TEST(Directory, APendingBlockReferenceIsWrittenBeforeTheDirectory)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        const std::string stream = block_test::write_block_stream([](WT_File& f) {
            WT_Visibility(false).serialize(f);
            // The reference is only placed in the desired rendition and never serialized here.
            // Finishing the stream must write it out first, since otherwise the directory would
            // have no entry for it.
            f.desired_rendition().blockref() = block(WT_BlockRef::Overlay, 5);
        }, binary);
        block_test::Block_Reader reader(stream);
        ASSERT_EQ(reader.opened, WT_Result::Ok);
        std::vector<WT_BlockRef> entries = entries_of(reader.file.directory_in_place());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].block_guid(), block_test::guid(5));
        EXPECT_LT(entries[0].file_offset(), reader.file.directory_in_place().file_offset());
    }
}

TEST(Directory, ReadingTwoBinaryEntriesKeepsCopiesWithTheirFormats)
{
    std::string body = block_test::write_block_bytes([](WT_File& f) {
        f.directory_in_place().add(block(WT_BlockRef::Global, 7));
        f.directory_in_place().add(block(WT_BlockRef::Signature, 8));
        f.directory_in_place().set_file_offset(0);
        ASSERT_EQ(f.directory_in_place().serialize(f), WT_Result::Ok);
    }, true);
    for (auto const& delivery : w2d_test::deliveries()) {
        SCOPED_TRACE(delivery.name);
        w2d_test::Memory_Reader reader(body, delivery);
        WT_Opcode opcode;
        // The opcode has to be read first: both materialize and skip_operands take it and carry on
        // from the bytes behind it.
        ASSERT_EQ(w2d_test::drive([&] { return opcode.read_next(reader.file); }), WT_Result::Ok);
        WT_Directory directory;
        ASSERT_EQ(w2d_test::drive([&] { return directory.materialize(opcode, reader.file); }), WT_Result::Ok);
        std::vector<WT_BlockRef> entries = entries_of(directory);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].format(), WT_BlockRef::Global);
        // The two entries differ in format and guid, so a directory that kept only the last one
        // read, or reused one format for both, would fail here.
        EXPECT_EQ(entries[1].format(), WT_BlockRef::Signature);
        EXPECT_EQ(entries[1].block_guid(), block_test::guid(8));
        EXPECT_EQ(directory.file_offset(), 0u);
        // Skipping consumes the same record completely.
        w2d_test::Memory_Reader skipper(body + "v", delivery);
        WT_Opcode again;
        ASSERT_EQ(w2d_test::drive([&] { return again.read_next(skipper.file); }), WT_Result::Ok);
        WT_Directory skipped;
        ASSERT_EQ(w2d_test::drive([&] { return skipped.skip_operands(again, skipper.file); }), WT_Result::Ok);
        EXPECT_TRUE(skipped.is_empty());
        EXPECT_EQ(skipper.rest(), "v");
    }
    std::string unclosed = body;
    // Only the closing brace changes, so both entries can still be read and the error has to come
    // from the check of the record's end.
    unclosed.back() = ')';
    w2d_test::Memory_Reader reader(unclosed, w2d_test::deliveries().back());
    WT_Opcode opcode;
    ASSERT_EQ(opcode.read_next(reader.file), WT_Result::Ok);
    WT_Directory directory;
    EXPECT_EQ(directory.materialize(opcode, reader.file), WT_Result::Corrupt_Data);
}

TEST(Directory, TheSixStreamEndingsAreRecognised)
{
    struct Ending {
        char const* name;
        std::string tail;
        bool binary;
        int trailer_length;
    };
    // A trailer length is the tail plus the directory's offset field before it, which takes 11
    // digits in ASCII and 4 bytes in binary. For "ascii" the tail is 1 + 2 + 10 + 2 = 15
    // characters, giving 26; for "binary" the same 15 give 19. The entry "none" has no closing
    // mark before the end marker, so its length is 0 and it is reported as binary.
    const Ending endings[] = {
        {"ascii", ")\r\n(EndOfDWF)\r\n", false, 26},       {"ascii_text_mode", ")\r\r\n(EndOfDWF)\r\r\n", false, 28},
        {"ascii_joined", ")(EndOfDWF)\r\n", false, 24},      {"binary", "}\r\n(EndOfDWF)\r\n", true, 19},
        {"binary_text_mode", "}\r\r\n(EndOfDWF)\r\r\n", true, 21}, {"binary_joined", "}(EndOfDWF)\r\n", true, 17},
        {"none", "(EndOfDWF)", true, 0},
    };
    for (Ending const& e : endings) {
        SCOPED_TRACE(e.name);
        block_test::Random_Access_Stream stream;
        stream.bytes = "(DWF V05.99)xxxxxxxxxxxxxxxx" + e.tail;
        // A position other than 0 lets the last check tell a restored position from a plain
        // rewind.
        stream.position = 5;
        WT_File file;
        block_test::attach(file, stream);
        // Starting from the opposite value proves that find_trailer sets the flag itself, even
        // when it finds no trailer.
        WT_Boolean binary = !e.binary;
        WT_Integer32 length = 0;
        EXPECT_EQ(file.find_trailer(binary, length), WT_Result::Ok);
        EXPECT_EQ(binary, e.binary);
        EXPECT_EQ(length, e.trailer_length);
        EXPECT_EQ(stream.position, 5u); // where it was
    }
}

TEST(Directory, BlockModesNeedVersion55)
{
    const std::string stream = block_test::write_block_stream(three_blocks, true);
    for (WT_Integer32 mode : {WT_File::Block_Read, WT_File::Block_Append}) {
        SCOPED_TRACE(mode);
        // The stream is valid and opens in other tests, so the refusal can come only from the low
        // version number passed here.
        block_test::Block_Reader reader(stream, 54, mode);
        EXPECT_EQ(reader.opened, WT_Result::Open_Failed);
        // Closing keeps the refusal but releases the stream, and writes nothing.
        EXPECT_EQ(reader.file.close(), WT_Result::Version_Too_Low);
        EXPECT_EQ(reader.stream.closes, 1);
        EXPECT_EQ(reader.file.file_mode(), WT_File::File_Inactive);
        EXPECT_EQ(reader.stream.bytes, stream);
    }
}

TEST(Directory, BlockAppendAddsBlocksAndRewritesTheDirectory)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        const std::string original = block_test::write_block_stream(three_blocks, binary);
        block_test::Block_Reader appender(original, 599, WT_File::Block_Append);
        ASSERT_EQ(appender.opened, WT_Result::Ok);
        WT_File& f = appender.file;
        EXPECT_EQ(f.heuristics().allow_binary_data(), binary);
        // The old entries must already be loaded when the append begins, because the directory
        // written at close has to list them beside the new block.
        ASSERT_EQ(f.directory_in_place().count(), 3);
        ASSERT_EQ(block(WT_BlockRef::Redline, 4).serialize(f), WT_Result::Ok);
        WT_Visibility(true).serialize(f);
        ASSERT_EQ(f.close(), WT_Result::Ok);
        const std::string appended = appender.stream.bytes;

        block_test::Block_Reader reader(appended);
        ASSERT_EQ(reader.opened, WT_Result::Ok);
        std::vector<WT_BlockRef> entries = entries_of(reader.file.directory_in_place());
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[3].format(), WT_BlockRef::Redline);
        EXPECT_EQ(entries[3].block_guid(), block_test::guid(4));
        // The old last block now ends where the new one begins.
        EXPECT_EQ(entries[2].block_size(), entries[3].file_offset() - entries[2].file_offset());
        EXPECT_EQ(entries[3].block_size(), reader.file.directory_in_place().file_offset() - entries[3].file_offset());
        // substr stops at the end of the string, so the sizes agree only if the new block's offset
        // lies within the stream.
        EXPECT_EQ(appended.substr(0, entries[3].file_offset()).size(), entries[3].file_offset());
        auto log = w2d_test::read_stream(appended, w2d_test::deliveries().back());
        // Reading from the front must still pass every block and reach the end marker, so no
        // remains of the old ending may stand in the middle.
        EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
    }
}

TEST(Directory, MatchingBlocksAreCopiedAsTheyStand)
{
    const std::string stream = block_test::write_block_stream(three_blocks, true);
    block_test::Block_Reader reader(stream);
    ASSERT_EQ(reader.opened, WT_Result::Ok);
    std::vector<WT_BlockRef> entries = entries_of(reader.file.directory_in_place());
    block_test::Random_Access_Stream copy_stream;
    WT_File copy;
    block_test::attach(copy, copy_stream);
    // The version is set before the copy because the copy also writes the file header, checked
    // below as V05.99.
    copy.heuristics().set_target_version(599, &copy);
    // The selector is built afresh with just a format and a guid, and it still has to find the
    // second entry.
    ASSERT_EQ(reader.file.copy_matching_blocks(copy, block(WT_BlockRef::Graphics, 2)), WT_Result::Ok);
    std::string expected_block = stream.substr(entries[1].file_offset(), entries[1].block_size());
    ASSERT_GT(copy_stream.bytes.size(), expected_block.size());
    // The block is searched for rather than expected at a fixed place, as its offset in the copy
    // need not match the one in the source.
    EXPECT_NE(copy_stream.bytes.find(expected_block), std::string::npos);
    EXPECT_EQ(copy_stream.bytes.substr(0, 12), "(DWF V05.99)");

    // Outside the block modes the copy is refused.
    block_test::Block_Reader plain(stream, 599, WT_File::File_Read);
    EXPECT_EQ(plain.file.copy_matching_blocks(copy, entries[1]), WT_Result::Bad_Usage);
}

// Bad input: the stream is given a different directory offset or entry offsets.
std::string with_directory_offset(std::string stream, WT_Unsigned_Integer32 offset)
{
    // The offset is the last field before the closing brace, so its 4 bytes are found by counting
    // back from the end. This fits only a binary stream whose brace is directly followed by the
    // end marker.
    std::size_t at = stream.size() - std::string("}(EndOfDWF)\r\n").size() - 4;
    // The lowest byte goes first: an offset of 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        stream[at + static_cast<std::size_t>(i)] = static_cast<char>(offset >> (8 * i));
    return stream;
}

TEST(Directory, BadOffsetsAreRefusedWithoutReadingOutOfBounds)
{
    const std::string stream = block_test::write_block_stream(three_blocks, true);
    // The undamaged stream is opened first, because its real offsets tell where to patch and which
    // wrong values to use.
    block_test::Block_Reader sound(stream);
    ASSERT_EQ(sound.opened, WT_Result::Ok);
    const WT_Unsigned_Integer32 directory = sound.file.directory_in_place().file_offset();
    std::vector<WT_BlockRef> entries = entries_of(sound.file.directory_in_place());

    struct Case {
        char const* name;
        std::string bytes;
        WT_Result read_result;   // block read
        WT_Result append_result; // block append
    };
    // An entry's offset field sits right after the entry's format id.
    auto entry_offset_field = [&](int index) {
        // The first entry starts 11 bytes into the directory: 1 opening brace, 4 bytes of size, 2
        // of opcode and 4 of count. Entry lengths are summed one by one, as they may differ
        // between formats.
        std::size_t at = directory + 11;
        for (int i = 0; i < index; ++i)
            at += static_cast<std::size_t>(entries[static_cast<std::size_t>(i)].list_entry_size());
        // Within an entry, 7 bytes come before the offset: 1 brace, 4 of size and 2 of format id.
        return at + 7;
    };
    auto with_entry_offset = [&](int index, WT_Unsigned_Integer32 offset) {
        std::string bad = stream;
        std::size_t at = entry_offset_field(index);
        for (int i = 0; i < 4; ++i)
            bad[at + static_cast<std::size_t>(i)] = static_cast<char>(offset >> (8 * i));
        return bad;
    };
    // An offset past the end has its own result in each mode; the other cases are Corrupt_Data in
    // both. The value 0xFFFFFFF0 would wrap in a 32-bit sum: adding 0x20 gives 0x10.
    // "entries_backwards" gives the second entry the first one's offset, so equal offsets are
    // refused too, not only falling ones.
    const Case cases[] = {
        {"directory_past_the_end", with_directory_offset(stream, static_cast<WT_Unsigned_Integer32>(stream.size() + 100)),
         WT_Result::Open_Failed, WT_Result::End_Of_Stream},
        {"directory_far_past_the_end", with_directory_offset(stream, 0xFFFFFFF0u), WT_Result::Open_Failed,
         WT_Result::End_Of_Stream},
        {"directory_at_the_header", with_directory_offset(stream, 0), WT_Result::Corrupt_Data, WT_Result::Corrupt_Data},
        {"directory_at_a_block", with_directory_offset(stream, entries[1].file_offset()), WT_Result::Corrupt_Data,
         WT_Result::Corrupt_Data},
        {"entries_backwards", with_entry_offset(1, entries[0].file_offset()), WT_Result::Corrupt_Data,
         WT_Result::Corrupt_Data},
        {"entry_past_the_directory", with_entry_offset(2, directory + 5), WT_Result::Corrupt_Data,
         WT_Result::Corrupt_Data},
        {"entry_far_past", with_entry_offset(0, 0xFFFFFFFFu), WT_Result::Corrupt_Data, WT_Result::Corrupt_Data},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (WT_Integer32 mode : {WT_File::Block_Read, WT_File::Block_Append}) {
            block_test::Block_Reader reader(c.bytes, 599, mode);
            EXPECT_EQ(reader.opened, mode == WT_File::Block_Read ? c.read_result : c.append_result) << mode;
            // A refused open must leave no entries behind, even when the fault lies in a later
            // entry and the earlier ones could be read.
            EXPECT_TRUE(reader.file.directory_in_place().is_empty());
            // A refused append leaves the file as it was.
            reader.file.close();
            EXPECT_EQ(reader.stream.bytes, c.bytes);
        }
        tsf_test::write_fuzz_seed("w2d_read", std::string("directory_bad_") + c.name, std::string(1, '\0') + c.bytes);
        tsf_test::write_fuzz_seed("w2d_block_read", std::string("bad_") + c.name, std::string(1, '\0') + c.bytes);
    }
}

TEST(Directory, HugeEntryCountsRunIntoTheEndOfTheStream)
{
    for (bool binary : {true, false}) {
        // The count bytes FF FF FF 7F are 2147483647, lowest byte first, the same number as in the
        // ASCII form. The size field still says 11, as for an empty directory. The binary entry
        // breaks off after its format id, while the ASCII one is complete and the second is
        // missing.
        std::string body = binary ? "{" + bytes({11, 0, 0, 0, 0x60, 0x01, 0xFF, 0xFF, 0xFF, 0x7F}) + "{" + bytes({9, 0, 0, 0, 0x5A, 0x01})
                                  : "(Directory 2147483647 (BlockRef 'Null' 0 0 0 0 ) ";
        for (auto const& delivery : w2d_test::deliveries()) {
            SCOPED_TRACE(std::string(binary ? "binary " : "ascii ") + delivery.name);
            auto log = w2d_test::read_stream("(DWF V05.99)" + body, delivery);
            // The end must be found by running out of bytes. Reserving room for the claimed count
            // beforehand could use up the memory first.
            EXPECT_EQ(log.end, WT_Result::End_Of_Stream);
        }
    }
}

TEST(Directory, DefaultProcessReplacesTheFilesDirectory)
{
    WT_File file;
    file.directory_in_place().add(block(WT_BlockRef::Null, 1));
    WT_Directory read;
    read.add(block(WT_BlockRef::Global, 5));
    read.add(block(WT_BlockRef::User, 6));
    read.set_file_offset(77);
    EXPECT_EQ(read.process(file), WT_Result::Ok);
    // The file had an entry of its own before the call, so equality here means that processing
    // replaces the list and does not add to it.
    EXPECT_TRUE(file.directory() == read);
    EXPECT_EQ(file.directory().file_offset(), 77u);
    WT_Directory copy(read);
    EXPECT_FALSE(copy.materialized());
    EXPECT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.index_of(block(WT_BlockRef::User, 6)), 0);
    EXPECT_EQ(copy.index_of(block(WT_BlockRef::User, 9)), -1);
    EXPECT_EQ(copy.find_by_index(0), copy.first());
    EXPECT_EQ(copy.find_by_index(1), nullptr);
}

} // namespace

// A million block references read alone, between layer switches: the directory keeps an
// entry for each, sharing one copy of their repeated fields, in memory far below one full
// copy per record.
TEST(Directory, AMillionRepeatedBlockReferencesShareTheirFields)
{
    // Picks the format with the smallest binary record, which keeps the stream of a million
    // records short. On a tie the strict comparison keeps the earlier format.
    int format = WT_BlockRef::Graphics_Hdr;
    for (int f = WT_BlockRef::Graphics_Hdr; f <= WT_BlockRef::Signature; ++f)
        if (WT_BlockRef(f).binary_size(false) < WT_BlockRef(format).binary_size(false))
            format = f;
    std::string const record = block_test::write_block_bytes(
        [format](WT_File& file) {
            WT_BlockRef block_ref(format);
            block_ref.set_block_size(7);
            block_ref.serialize(file);
        },
        true);
    ASSERT_FALSE(record.empty());
    int const count = 1000000;
    std::string body = "(Layer 1 Walls)(Layer 2 Doors)";
    body.reserve(body.size() + std::size_t(count) * (record.size() + 2));
    for (int i = 0; i < count; ++i) {
        body += record;
        // Even turns switch to layer 2 and odd turns to layer 1, so each switch is a real change
        // and no two block records stand side by side.
        body += i % 2 ? "\xAC\x01" : "\xAC\x02";
    }
    std::string const stream = w2d_test::header(599) + body + "(EndOfDWF)";
    w2d_test::Memory_Reader reader(stream, w2d_test::Delivery{"all", 0, false}, false);
    // Measured after the stream and the reader exist, so their memory is not counted as growth.
    // The signed type allows for a resident size that shrinks.
    long const before = static_cast<long>(tsf_test::residentBytes() / 1024);
    WT_Result result;
    // The loop body is empty because processing an object already adds it to the file's directory.
    // The first result other than Ok ends the loop and is checked below.
    while ((result = reader.file.process_next_object()) == WT_Result::Ok) {
    }
    long const growth = static_cast<long>(tsf_test::residentBytes() / 1024) - before;
    EXPECT_EQ(result, WT_Result::End_Marker_Reached);
    WT_Directory& directory = reader.file.directory_in_place();
    ASSERT_EQ(directory.count(), count);
    EXPECT_EQ(directory.first()->block_size(), 7u);
    EXPECT_TRUE(*directory.first() == *directory.last());
    EXPECT_EQ(reader.file.layer_list().count(), 4); // each number named and nameless
    // A full copy per entry took over a gigabyte; the bound leaves room for the sanitizers.
    EXPECT_LT(growth, 640 * 1024) << growth << " KB for " << record.size() << "-byte records";
}
