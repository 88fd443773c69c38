// A page long enough for the toolkit to read ahead, read through the import's own stream
// actions: the byte count follows the reader and ends exactly on the trailer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/temp_names.h"
#include "tests/filter/filter_fixture.h"
#include "w2d/objects/color.h"
#include "w2d/objects/polyline.h"

namespace {

// The page is written afresh for each test and its bytes are kept in bytes_, so the place where
// the count must end comes from the page itself and not from the reader.
class ImportReadAhead : public tsf_test::FilterFixture {
protected:
    void SetUp() override
    {
        tsf_test::FilterFixture::SetUp();
        path_ = win32::UserTempFolder() + "/tsf_read_ahead_XXXXXX";
        int fd = mkstemp(&path_[0]);
        ASSERT_GE(fd, 0);
        close(fd);
        WT_File out;
        out.set_filename(path_.c_str());
        out.set_file_mode(WT_File::File_Write);
        ASSERT_EQ(out.open(), WT_Result::Ok);
        for (int i = 0; i < 8000; ++i) {
            // The colour changes on every eighth line, 1000 times in all. The low and high bytes
            // of i keep the colours distinct, which gives 1 header + 1000 colours + 8000 lines =
            // 9001 objects.
            if (i % 8 == 0)
                out.desired_rendition().color() = WT_Color(WT_RGBA32(WT_Byte(i), WT_Byte(i / 256), 9, 255));
            WT_Logical_Point const p[2] = {{i * 3, i % 991}, {i * 3 + 5, i % 991 + 7}};
            ASSERT_EQ(WT_Polyline(2, p, false).serialize(out), WT_Result::Ok);
        }
        ASSERT_EQ(out.close(), WT_Result::Ok);
        // The copy is taken before the extra text goes on, so bytes_ ends where the page ends.
        FILE* f = std::fopen(path_.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes_.append(buffer, n);
        std::fclose(f);
        // Bytes after the trailer are not the page's.
        f = std::fopen(path_.c_str(), "ab");
        std::fputs("not the page", f);
        std::fclose(f);
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        tsf_test::FilterFixture::TearDown();
    }
    CTsImportContext& context() { return *filter_; }

    std::string path_;
    std::string bytes_;
};

TEST_F(ImportReadAhead, TheCountFollowsTheReaderAndEndsOnTheTrailer)
{
    WT_File file;
    ASSERT_TRUE(context().ImportOpenW2DFile(path_.c_str()));
    context().ImportPrepareFile(file, TS_IMPORT_BARE_W2D);
    // Without a polyline action the lines are parsed and counted here but not drawn.
    file.set_polyline_action(nullptr);
    ASSERT_EQ(file.open(), WT_Result::Ok);
    context().m_bytesRead = 0;
    WT_Result result;
    int objects = 0;
    uint32_t most_ahead = 0;
    while ((result = file.process_next_object()) == WT_Result::Ok) {
        ++objects;
        // This check also protects the unsigned subtraction below, which would wrap if the count
        // were behind the reader.
        ASSERT_GE(context().m_bytesRead, file.read_position());
        most_ahead = std::max(most_ahead, context().m_bytesRead - file.read_position());
    }
    EXPECT_EQ(result, WT_Result::End_Marker_Reached);
    EXPECT_EQ(objects, 9001); // the header, the lines and their colours
    // Shows that reading ahead really took place; otherwise the exact end count would prove
    // little.
    EXPECT_GT(most_ahead, 0u);
    EXPECT_LE(most_ahead, 16384u + 64u);
    file.close();
    context().ImportCloseW2DFile();
    // The trailer "(EndOfDWF)" is 10 characters long, so this is the offset just past it.
    EXPECT_EQ(context().m_bytesRead, bytes_.rfind("(EndOfDWF)") + 10);
}

} // namespace
