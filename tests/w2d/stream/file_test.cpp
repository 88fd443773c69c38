// The stream file object: modes, open and close, the default stream actions on real files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/polyline.h"

using namespace w2d_test;

namespace {

// Tests the life of a stream file object, from setting its mode through open and close to reuse,
// using both memory streams and real files in a temporary directory. Real files exercise the
// default stream actions: failed opens, a full disk, non-ASCII names and truncated input. Further
// tests check the trailer search against different line endings and the reporting of a held-back
// drawable whose write fails. In these tests the file mode is set before open, and the effects of
// close are read from the file and stream afterwards.
std::string temp_dir()
{
    char const* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the paths built from it would start at the root
    // directory.
    return dir && *dir ? dir : "/tmp";
}

std::string read_file(std::string const& path)
{
    // Binary mode keeps the carriage returns, which the byte comparison of a written file depends
    // on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Covers a file with no stream attached and one with a stream but no mode. Both closes succeed,
// and the count of 0 shows that the stream's own close was not called.
TEST(FileLifecycle, CloseWithoutOpenChangesNothing)
{
    WT_File file;
    EXPECT_EQ(file.close(), WT_Result::Ok);
    Memory_Stream stream;
    attach(file, stream);
    EXPECT_EQ(file.close(), WT_Result::Ok); // mode 0
    EXPECT_EQ(stream.closes, 0);
}

// The limit lies between 599 and 600: a new file targets 600 and the mode is refused by an
// exception, while one version lower it is accepted.
TEST(FileLifecycle, BlockAppendNeedsAnOldTarget)
{
    WT_File file;
    EXPECT_THROW(file.set_file_mode(WT_File::Block_Append), WT_Result::Enum);
    file.heuristics().set_target_version(599, &file);
    EXPECT_NO_THROW(file.set_file_mode(WT_File::Block_Append));
}

TEST(FileLifecycle, BlockWriteCloseBelowVersion55ReleasesTheStream)
{
    Memory_Stream stream;
    WT_File file;
    attach(file, stream);
    file.heuristics().set_target_version(54, &file);
    file.set_file_mode(WT_File::Block_Write);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    // The snapshot is taken after open, so comparing with it later isolates what close itself
    // writes.
    const std::string header = stream.written;
    EXPECT_EQ(file.close(), WT_Result::Version_Too_Low);
    // Nothing more is written, but the stream is closed and the file can be used again.
    EXPECT_EQ(stream.written, header);
    EXPECT_EQ(stream.closes, 1);
    EXPECT_EQ(file.file_mode(), WT_File::File_Inactive);
}

TEST(FileLifecycle, CloseGivesAFreshRenditionAndKeepsTheDesiredOne)
{
    Memory_Stream stream;
    WT_File file;
    attach(file, stream);
    file.set_file_mode(WT_File::File_Write);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    file.desired_rendition().color() = WT_Color(1, 2, 3);
    // Sets the two renditions to different colours, so that the checks after close can tell which
    // was reset. The current one returns to opaque white, while the desired one keeps 1,2,3.
    file.rendition().color() = WT_Color(4, 5, 6);
    ASSERT_EQ(file.close(), WT_Result::Ok);
    EXPECT_EQ(static_cast<WT_File const&>(file).rendition().color().rgba(), WT_RGBA32(255, 255, 255, 255));
    EXPECT_EQ(file.desired_rendition().color().rgba(), WT_RGBA32(1, 2, 3));
    EXPECT_EQ(file.file_mode(), WT_File::File_Inactive);
}

TEST(FileLifecycle, ConstructorInstallsTheTargetVersionAndItsColorMap)
{
    WT_File file;
    EXPECT_EQ(file.heuristics().target_version(), 600);
    // The counter starts at 1 for a new file, so constructing it with its default map has used up
    // no number.
    EXPECT_EQ(file.next_incarnation(), 1);
    EXPECT_EQ(file.next_incarnation(), 2);
    EXPECT_TRUE(file.heuristics().allow_binary_data());
    EXPECT_TRUE(file.heuristics().allow_drawable_merging());
    EXPECT_FALSE(file.heuristics().allow_data_compression());
    file.heuristics().set_target_version(37, &file);
    // Entry 1 being red identifies the palette for targets below 38. The changed bit checked next
    // records that the map was replaced.
    EXPECT_EQ(file.rendition().color_map().map()[1], WT_RGBA32(255, 0, 0)); // the old palette
    EXPECT_TRUE(file.rendition().changed() & WT_Attribute_State::Color_Map_Bit);
}

// An empty name is Bad_Usage, while a missing path and the modes 0 and 6 give Open_Failed. Both
// modes pass through set_file_mode and are reported only by open.
struct Open_Case {
    char const* name;
    std::u16string filename;
    WT_Integer32 mode;
    WT_Result::Enum result;
};

class DefaultOpen : public ::testing::TestWithParam<Open_Case> {};

TEST_P(DefaultOpen, Results)
{
    WT_File file;
    file.set_filename(GetParam().filename.c_str());
    file.set_file_mode(GetParam().mode);
    EXPECT_EQ(file.open(), GetParam().result);
    // Runs after failed opens too, so a refused open must leave the object in a state that close
    // accepts.
    file.close();
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultOpen,
                         ::testing::Values(Open_Case{"empty_name", u"", WT_File::File_Read, WT_Result::Bad_Usage},
                                           Open_Case{"missing_file", u"/nonexistent/dir/x.w2d", WT_File::File_Read,
                                                     WT_Result::Open_Failed},
                                           Open_Case{"mode_zero", u"/tmp/x.w2d", WT_File::File_Inactive,
                                                     WT_Result::Open_Failed},
                                           Open_Case{"mode_six", u"/tmp/x.w2d", 6, WT_Result::Open_Failed}),
                         [](::testing::TestParamInfo<Open_Case> const& info) { return std::string(info.param.name); });

TEST(DefaultActions, OpeningTwiceIsAlreadyOpen)
{
    std::string path = temp_dir() + "/w2d_file_test_twice.w2d";
    WT_File file;
    file.set_filename(path.c_str());
    file.set_file_mode(WT_File::File_Write);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    // The refused second open must not disturb the first: the close below still succeeds.
    EXPECT_EQ(file.open(), WT_Result::Already_Open);
    EXPECT_EQ(file.close(), WT_Result::Ok);
    std::remove(path.c_str());
}

// The bytes still buffered at close reach the disk only there: a full disk fails the close.
TEST(DefaultActions, CloseOnAFullDiskFails)
{
    // /dev/full is a Linux device that accepts an open but fails writes for lack of space; where
    // it is absent the test is skipped.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    WT_File file;
    file.set_filename("/dev/full");
    file.set_file_mode(WT_File::File_Write);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    // Succeeds because the few bytes stay in the buffer, which moves the failure to close.
    ASSERT_EQ(WT_Color(9, 8, 7).serialize(file), WT_Result::Ok);
    EXPECT_EQ(file.close(), WT_Result::Write_Failed);
    // The failed close has still ended the session, so a second one finds nothing open and returns
    // Ok.
    EXPECT_EQ(file.close(), WT_Result::Ok);
}

// Names beyond 8-bit text open by their UTF-8 spelling instead of being refused.
TEST(DefaultActions, WideFileNameIsWrittenAndReadThroughUtf8)
{
    std::string dir = temp_dir();
    // Widens the directory one char at a time, which matches the UTF-8 path below as long as the
    // directory name is plain ASCII.
    std::u16string wide(dir.begin(), dir.end());
    wide += u"/w2d_\u00e9t\u00e9_\u4e2d.w2d";
    // The same name spelled in bytes: U+00E9 is C3 A9 and U+4E2D is E4 B8 AD. Checking and
    // removing the file through this path proves which name was used on disk.
    std::string utf8 = dir + "/w2d_\xC3\xA9t\xC3\xA9_\xE4\xB8\xAD.w2d";
    {
        WT_File file;
        file.set_filename(wide.c_str());
        EXPECT_FALSE(file.filename().is_ascii());
        file.set_file_mode(WT_File::File_Write);
        ASSERT_EQ(file.open(), WT_Result::Ok);
        ASSERT_EQ(WT_Color(9, 8, 7).serialize(file), WT_Result::Ok);
        ASSERT_EQ(file.close(), WT_Result::Ok);
    }
    // The 29 bytes are 12 of header, 5 of colour, 10 of trailer and a final CR LF.
    EXPECT_EQ(read_file(utf8), std::string("(W2D V06.00)\x03\x09\x08\x07\xFF(EndOfDWF)\r\n", 29));
    WT_File file;
    file.set_filename(wide.c_str());
    file.set_file_mode(WT_File::File_Read);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    WT_Result result;
    while ((result = file.process_next_object()) == WT_Result::Ok) {
    }
    EXPECT_EQ(result, WT_Result::End_Marker_Reached);
    EXPECT_EQ(static_cast<WT_File const&>(file).rendition().color().rgba(), WT_RGBA32(9, 8, 7));
    file.close();
    std::remove(utf8.c_str());
}

TEST(DefaultActions, TruncatedFileEndsWithEndOfStream)
{
    std::string path = temp_dir() + "/w2d_file_test_truncated.w2d";
    {
        std::ofstream out(path, std::ios::binary);
        // The RGBA opcode 0x03 needs four bytes and gets two, so the data stops in the middle of
        // an object.
        out << "(W2D V06.00)\x03\x01\x02";
    }
    WT_File file;
    file.set_filename(path.c_str());
    file.set_file_mode(WT_File::File_Read);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    WT_Result result;
    int calls = 0;
    // Need_More_Data is tolerated because a reader may report it before noticing that the file has
    // ended. The limit of 100 calls turns an endless repetition into a failed expectation instead
    // of a hang.
    while (((result = file.process_next_object()) == WT_Result::Ok || result == WT_Result::Need_More_Data) && calls < 100)
        ++calls;
    EXPECT_EQ(result, WT_Result::End_Of_Stream);
    file.close();
    std::remove(path.c_str());
}

TEST(StreamHandle, IsTheApplicationsPointer)
{
    WT_File file;
    int mine = 0;
    EXPECT_EQ(file.stream_handle(), nullptr);
    file.set_stream_handle(&mine);
    EXPECT_EQ(file.stream_handle(), &mine);
    // Locals are destroyed in reverse order, so mine goes before file; clearing the handle keeps
    // the file from holding a dangling pointer.
    file.set_stream_handle(nullptr);
}

// The trailer search of block-structured streams.
struct Trailer_Case {
    char const* name;
    std::string ending;
    bool binary;
    // Reaches from the end of the stream back past the closing bracket: 4 bytes before a brace, 11
    // before a parenthesis. For "}\r\n(EndOfDWF)\r\n" that is 15 + 4 = 19, and for the ASCII
    // ending 15 + 11 = 26. A length of 0 means no trailer was found; binary is true in that case
    // as well, so the length has to be checked first.
    WT_Integer32 length;
};

class FindTrailer : public ::testing::TestWithParam<Trailer_Case> {};

TEST_P(FindTrailer, RecognisesTheEnding)
{
    Memory_Reader reader("(DWF V05.99) some objects " + GetParam().ending, Delivery{"all", 0, false});
    // A position away from both ends, so the last check can show that the search puts the stream
    // back where it was.
    reader.stream.position = 5;
    WT_Boolean binary = false;
    WT_Integer32 length = 0;
    ASSERT_EQ(reader.file.find_trailer(binary, length), WT_Result::Ok);
    EXPECT_EQ(binary, GetParam().binary);
    EXPECT_EQ(length, GetParam().length);
    EXPECT_EQ(reader.stream.position, 5u);
}

INSTANTIATE_TEST_SUITE_P(Endings, FindTrailer,
                         ::testing::Values(Trailer_Case{"ascii", ")\r\n(EndOfDWF)\r\n", false, 26},
                                           Trailer_Case{"ascii_text_mode", ")\r\r\n(EndOfDWF)\r\r\n", false, 28},
                                           Trailer_Case{"ascii_bare", ")(EndOfDWF)\r\n", false, 24},
                                           Trailer_Case{"binary", "}\r\n(EndOfDWF)\r\n", true, 19},
                                           Trailer_Case{"binary_text_mode", "}\r\r\n(EndOfDWF)\r\r\n", true, 21},
                                           Trailer_Case{"binary_bare", "}(EndOfDWF)\r\n", true, 17},
                                           Trailer_Case{"none", "nothing at the end......", true, 0}),
                         [](::testing::TestParamInfo<Trailer_Case> const& info) { return std::string(info.param.name); });

// Writes fail while this is set.
bool g_refuse_writes = false;

WT_Result refusing_write(WT_File& file, int size, void const* buffer)
{
    if (g_refuse_writes)
        return WT_Result::Write_Failed;
    return memory_write(file, size, buffer);
}

// A held-back drawable that could not be written is reported by every later flush and by
// close, not taken as written.
TEST(DelayedDrawable, FailedDumpIsReportedUntilClose)
{
    WT_File file;
    Memory_Stream stream;
    attach(file, stream);
    // Set after attach, so that it takes the place of the memory stream's own write action.
    file.set_stream_write_action(refusing_write);
    file.heuristics().set_allow_drawable_merging(true);
    file.set_file_mode(WT_File::File_Write);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    WT_Logical_Point points[] = {{0, 0}, {10, 10}, {20, 0}};
    WT_Polyline line(3, points, true);
    // Returns Ok because merging holds the polyline back instead of writing it at once.
    ASSERT_EQ(line.serialize(file), WT_Result::Ok);
    // Refusal starts only now, because open has a header to write and must succeed. The fatal
    // assertions lie before this point, so none of them can leave the flag set for a later test.
    g_refuse_writes = true;
    EXPECT_EQ(file.flush_delayed_drawable(), WT_Result::Write_Failed);
    // The second flush must fail as well: had the first one dropped the drawable, this would
    // return Ok and the loss would go unnoticed.
    EXPECT_EQ(file.flush_delayed_drawable(), WT_Result::Write_Failed);
    EXPECT_NE(file.close(), WT_Result::Ok);
    g_refuse_writes = false;
}

} // namespace
