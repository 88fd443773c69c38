/*
 * Writes guid lists, signature objects and passwords into memory streams, compares the bytes with
 * expected layouts, then reads the streams back and compares the objects. The helpers here supply
 * the input, while block_test and w2d_test do the writing and reading. Round-trip callbacks count
 * the objects they meet, since their expectations would pass unnoticed if none arrived. Other
 * tests feed in malformed counts and sizes, look up directory blocks by guid and watch the console
 * while a password is handled.
 */
#include <cstdio>
#include <cstring>

#include "tests/w2d/blocks/block_test_support.h"
#include "w2d/objects/signdata.h"

namespace {

using block_test::bytes;

WT_Guid_List guids(std::initializer_list<WT_Unsigned_Integer32> ids)
{
    WT_Guid_List list;
    for (WT_Unsigned_Integer32 id : ids)
        list.add(block_test::guid(id));
    return list;
}

// The pattern is i * 7 + 1 cut to one byte: 1, 8, 15 and so on, going from 253 to 4 at i = 37. As
// 7 is odd, no value repeats within 256 bytes, so a shifted or lost byte shows up in a comparison.
std::string signature_bytes(int count)
{
    std::string data;
    for (int i = 0; i < count; ++i)
        data += static_cast<char>(i * 7 + 1);
    return data;
}

TEST(Guid_List, EmptyListForms)
{
    // The size field counts what follows it: 2 bytes of opcode, 4 of count and the closing brace
    // make 7, and the brace and size field before them bring the total to 12.
    EXPECT_EQ(block_test::write_block_bytes([](WT_File& f) { ASSERT_EQ(WT_Guid_List().serialize(f), WT_Result::Ok); }, true),
              bytes({'{', 7, 0, 0, 0, 0x68, 0x01, 0, 0, 0, 0, '}'}));
    EXPECT_EQ(block_test::write_block_bytes([](WT_File& f) { ASSERT_EQ(WT_Guid_List().serialize(f), WT_Result::Ok); }, false),
              "\r\n   (GuidList 0 )");
    EXPECT_EQ(WT_Guid_List().binary_size(), 12);
    EXPECT_EQ(guids({1, 2}).binary_size(), 60);
}

TEST(Guid_List, RoundTripsAtAnyVersion)
{
    const WT_Guid_List original = guids({5, 6, 7});
    for (int target : {599, 600}) {
        for (bool binary : {true, false}) {
            std::string stream = w2d_test::write_stream([&](WT_File& f) { ASSERT_EQ(original.serialize(f), WT_Result::Ok); },
                                                        binary, target);
            for (auto const& delivery : w2d_test::deliveries()) {
                SCOPED_TRACE(std::to_string(target) + (binary ? " binary " : " ascii ") + delivery.name);
                int seen = 0;
                auto log = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File&) {
                    if (object.object_id() == WT_Object::Guid_List_ID) {
                        ++seen;
                        EXPECT_TRUE(static_cast<WT_Guid_List&>(object) == original);
                    }
                });
                EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
                EXPECT_EQ(seen, 1);
            }
        }
    }
}

TEST(SignData, BinaryLayoutWithTwoGuids)
{
    std::string data = signature_bytes(128);
    WT_SignData sign(guids({1, 2}), 128, reinterpret_cast<WT_Byte*>(&data[0]), true);
    data[0] = 'X'; // copied: the object keeps its own bytes
    std::string written = block_test::write_block_bytes([&](WT_File& f) { ASSERT_EQ(sign.serialize(f), WT_Result::Ok); }, true);
    // 8 bytes up to the guid flag, 60 of guid list, 4 of data size, 128 of data and the closing
    // brace make 201. The outer size field leaves out the first 5 bytes, hence 196, and the nested
    // list's does the same, 60 - 5 = 55.
    ASSERT_EQ(written.size(), 201u);
    EXPECT_EQ(written.substr(0, 8), bytes({'{', 196, 0, 0, 0, 0x66, 0x01, '1'}));
    EXPECT_EQ(written.substr(8, 7), bytes({'{', 55, 0, 0, 0, 0x68, 0x01}));
    EXPECT_EQ(written.substr(68, 4), bytes({128, 0, 0, 0}));
    EXPECT_EQ(written.substr(72, 128), signature_bytes(128));
    EXPECT_EQ(written.back(), '}');
}

TEST(SignData, RoundTripsWithAndWithoutGuids)
{
    std::string data = signature_bytes(45); // more than one hex line in ASCII
    for (WT_Guid_List const& list : {guids({3, 4}), WT_Guid_List()}) {
        WT_SignData sign(list, static_cast<WT_Integer32>(data.size()), reinterpret_cast<WT_Byte*>(&data[0]), false);
        for (bool binary : {true, false}) {
            std::string stream = block_test::write_block_stream([&](WT_File& f) { ASSERT_EQ(sign.serialize(f), WT_Result::Ok); },
                                                                binary, 599, WT_File::File_Write);
            if (list.is_empty()) {
                // Without guids the flag 0 is followed directly by the data size, with no empty
                // list between. The binary literal is split because a hex escape takes in every
                // hex digit after it, so \x01 joined to 0 would become one character.
                EXPECT_NE(stream.find(binary ? std::string("\x66\x01" "0", 3) : std::string("(SignData 0 45")), std::string::npos);
            }
            for (auto const& delivery : w2d_test::deliveries()) {
                SCOPED_TRACE(std::string(binary ? "binary " : "ascii ") + delivery.name);
                int seen = 0;
                auto log = w2d_test::read_stream(stream, delivery, [&](WT_Object& object, WT_File&) {
                    if (object.object_id() != WT_Object::SignData_ID)
                        return;
                    ++seen;
                    WT_SignData& read = static_cast<WT_SignData&>(object);
                    EXPECT_TRUE(read.guids() == list);
                    // The size has to match before memcmp runs, which would otherwise read past
                    // the shorter buffer. A failed assertion here leaves only the callback, not
                    // the test.
                    ASSERT_EQ(read.data_size(), static_cast<WT_Integer32>(data.size()));
                    EXPECT_EQ(std::memcmp(read.data(), data.data(), data.size()), 0);
                });
                EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
                EXPECT_EQ(seen, 1);
            }
            w2d_test::write_w2d_seed(std::string("signdata_") + (binary ? "binary" : "ascii") +
                                         (list.is_empty() ? "_no_guids" : ""),
                                     stream);
        }
    }
}

TEST(SignData, OnlyOldTargetsWrite)
{
    WT_SignData sign;
    // Target 600 is refused with Bad_Usage and leaves no bytes; at 599 even a default object is a
    // full block whose size 8 is opcode 2, flag 1, data size 4 and brace 1.
    EXPECT_EQ(block_test::write_block_bytes([&](WT_File& f) { EXPECT_EQ(sign.serialize(f), WT_Result::Bad_Usage); }, true, 600),
              "");
    EXPECT_EQ(block_test::write_block_bytes([&](WT_File& f) { EXPECT_EQ(sign.serialize(f), WT_Result::Ok); }, true, 599),
              bytes({'{', 8, 0, 0, 0, 0x66, 0x01, '0', 0, 0, 0, 0, '}'}));
}

TEST(SignData, SignedBlocksAreFoundByGuid)
{
    WT_File file;
    for (WT_Unsigned_Integer32 id : {2u, 1u, 2u}) {
        WT_BlockRef b(WT_BlockRef::Graphics);
        b.set_format(WT_BlockRef::Graphics);
        b.set_block_guid(block_test::guid(id));
        // flag_06 serves as a tag telling the entries apart: the first gets 1, the block with guid
        // 1 gets 0 and the last, added when two are present, gets 3.
        b.set_flag_06(id == 1 ? 0 : static_cast<WT_Byte>(file.directory_in_place().count() + 1));
        file.directory_in_place().add(b);
    }
    WT_BlockRef_List found = WT_SignData::collect_signed_blocks(guids({1, 2}), file);
    std::vector<WT_Byte> order;
    for (WT_BlockRef* entry = found.first(); entry; entry = WT_BlockRef_List::next(*entry))
        order.push_back(entry->flag_06());
    // Directory order would give 1, 0, 3. The block with guid 1 comes first although it was added
    // second, and both blocks sharing guid 2 are found, in the order they were added.
    EXPECT_EQ(order, (std::vector<WT_Byte>{0, 1, 3}));
    EXPECT_TRUE(WT_SignData::collect_signed_blocks(WT_Guid_List(), file).is_empty());
    EXPECT_TRUE(WT_SignData::collect_signed_blocks(guids({9}), file).is_empty());
    WT_BlockRef_List copy(found);
    EXPECT_TRUE(copy == found);
}

TEST(SignData, BadCountsAndSizesAreResultsNotAllocations)
{
    struct Case {
        char const* name;
        std::string body;
        WT_Result end;
    };
    // Counts and sizes are little-endian and signed: FF FF FF FF is a count of -1, F0 FF FF 7F a
    // size of 2147483632 with three bytes behind it, and F0 FF FF FF a size of -16. A huge count
    // ends on whatever fails first, the brace where a guid should start or the end of the stream
    // after one whole guid.
    const Case cases[] = {
        {"negative_guid_count", "{" + bytes({7, 0, 0, 0, 0x68, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, '}'}), WT_Result::Not_Supported},
        {"huge_guid_count", "{" + bytes({7, 0, 0, 0, 0x68, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, '}'}), WT_Result::Wrong_Opcode_Kind},
        {"huge_guid_count_then_end", "{" + bytes({7, 0, 0, 0, 0x68, 0x01, 0xFF, 0xFF, 0xFF, 0x7F}) +
                                         bytes({'{', 19, 0, 0, 0, 0x4A, 0x01, 1, 0, 0, 0, 2, 0, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, '}'}),
         WT_Result::End_Of_Stream},
        {"huge_data_size", "{" + bytes({8, 0, 0, 0, 0x66, 0x01, '0', 0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3}), WT_Result::End_Of_Stream},
        {"negative_data_size", "{" + bytes({8, 0, 0, 0, 0x66, 0x01, '0', 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3}), WT_Result::Corrupt_Data},
        {"huge_ascii_data_size", "(SignData 0 2147483647 0102", WT_Result::End_Of_Stream},
        {"unclosed", "{" + bytes({8, 0, 0, 0, 0x66, 0x01, '0', 1, 0, 0, 0, 9, ')'}), WT_Result::Corrupt_Data},
    };
    for (Case const& c : cases) {
        for (auto const& delivery : w2d_test::deliveries()) {
            SCOPED_TRACE(std::string(c.name) + " " + delivery.name);
            auto log = w2d_test::read_stream("(DWF V05.99)" + c.body, delivery);
            EXPECT_EQ(log.end, c.end);
        }
    }
}

// The toolkit writes no diagnostics: a password inside a block reference or on its own
// reaches the stream and nowhere else.
TEST(Password, NeverReachesTheConsole)
{
    char secret[32] = "correct-horse-battery";
    WT_BlockRef b(WT_BlockRef::Overlay_Hdr);
    b.set_format(WT_BlockRef::Overlay_Hdr);
    b.set_password(WT_Password(secret));
    for (bool binary : {true, false}) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        std::string stream = block_test::write_block_stream([&](WT_File& f) {
            ASSERT_EQ(b.serialize(f), WT_Result::Ok);
            ASSERT_EQ(WT_Password(secret).serialize(f), WT_Result::Ok);
        }, binary);
        block_test::Block_Reader reader(stream);
        auto log = w2d_test::read_stream(stream, w2d_test::deliveries().front());
        std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(reader.opened, WT_Result::Ok);
        EXPECT_EQ(log.end, WT_Result::End_Marker_Reached);
        // Finding the text in the stream shows it was really written, which gives its absence from
        // the console output a meaning.
        EXPECT_NE(stream.find("correct-horse"), std::string::npos);
        EXPECT_EQ(out.find("correct-horse"), std::string::npos);
    }
}

} // namespace
