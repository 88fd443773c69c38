// The package target's pages and package: member order and well-formed XML as independent
// tools see them, one temporary stream at a time, and clean failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dwf/package/EPlotDwfReader.h"
#include "export/DWFExport.h"
#include "tests/dwf/package/IndependentReaders.h"
#include "tests/export/export_support.h"
#include "tests/w2d/support/stream_helpers.h"

namespace {

using export_test::ends_with;
using export_test::TempFolder;
using export_test::wide;

// The temporary W2D files in the folder.
std::vector<std::string> streams_in(const TempFolder& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : folder.files())
        if (ends_with(name, ".w2d"))
            names.push_back(name);
    return names;
}

// Reads the stream and counts the line style objects met on the way. How the read ended is not
// checked here, so a stream that breaks off early just counts fewer.
int line_styles_in(const std::string& stream)
{
    int count = 0;
    w2d_test::read_stream(stream, w2d_test::Delivery{"all", 0, false}, [&](WT_Object& object, WT_File&) {
        if (object.object_id() == WT_Object::Line_Style_ID)
            ++count;
    });
    return count;
}

// A number attribute of the paper element; -1 when it is absent.
double paper(const std::string& descriptor, const std::string& name)
{
    // Works on the raw text, not on parsed XML. Matches beyond the closing bracket of this tag are
    // rejected, so the same attribute on a later element is not taken.
    const size_t element = descriptor.find("<ePlot:Paper ");
    if (element == std::string::npos)
        return -1;
    const size_t end = descriptor.find('>', element);
    const size_t at = descriptor.find(" " + name + "=\"", element);
    if (at == std::string::npos || at > end)
        return -1;
    // Skips the space, the equals sign and the quote, 3 characters besides the name: for width the
    // number starts 8 characters after the match. atof stops at the closing quote.
    return std::atof(descriptor.c_str() + at + name.size() + 3);
}

// The part of a member name before the first backslash. A name without one, such as manifest.xml,
// comes back whole, because substr takes npos as the rest.
std::string directory_of(const std::string& member)
{
    return member.substr(0, member.find('\\'));
}

// TempFolder points TMPDIR at itself, so page streams and the finished package land in one folder
// and a listing shows both. Each test gets a new folder, and a target declared in the test body is
// destroyed before it.
class PackagePages : public ::testing::Test {
protected:
    std::string path() const { return m_folder.file("out.dwf"); }
    TempFolder m_folder;
};

// Draws two pages of different size, watches the folder while the target works, then lets unzip,
// Python and xmllint judge the package. The folder listing must come before unpack, which writes
// its script and the members into the same folder.
TEST_F(PackagePages, TwoPagesAsIndependentToolsSeeThem)
{
    TSF_REQUIRE_PEER("python3");
    TSF_REQUIRE_PEER("unzip");
    TSF_REQUIRE_PEER("xmllint");
    {
        CDWFExport target;
        ASSERT_EQ(target.Open(wide(path()).c_str(), 0, 0, 0, 0, 2), S_OK);
        ASSERT_EQ(streams_in(m_folder).size(), 1u);
        const std::string first = target.StreamPath();
        EXPECT_EQ(first.rfind(m_folder.path() + "/dwf", 0), 0u) << first;
        struct stat st;
        ASSERT_EQ(::stat(first.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        target.SetPageExtents(0, 0, 8500, 11000);
        target.DrawLine(0, 0, 8500, 11000);
        ASSERT_EQ(target.EndPage(), S_OK);
        EXPECT_EQ(streams_in(m_folder).size(), 1u) << "the ended page's stream is deleted";
        // Ending a page already opens the stream of the next one, so the count stays at 1 while
        // the path changes.
        EXPECT_NE(target.StreamPath(), first);
        target.SetPageExtents(0, 0, 17000, 11000);
        target.DrawCircle(100, 100, 50, false);
        ASSERT_EQ(target.EndPage(), S_OK);
        EXPECT_EQ(target.PageCount(), 2);
        ASSERT_EQ(target.Close(), S_OK);
    }
    EXPECT_EQ(m_folder.files(), std::vector<std::string>{"out.dwf"}) << "no temporary file is left";

    std::string out;
    EXPECT_EQ(ziptest::run(m_folder.path(), "unzip -t out.dwf", &out), 0) << out;
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    // The 12-byte DWF header precedes the zip data. unzip warns of extra bytes when the archive's
    // offsets do not count such a prefix, so this checks the offsets too.
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;

    EXPECT_EQ(ziptest::readFile(path()).substr(0, 12), "(DWF V06.00)");
    export_test::Unpacked unpacked = export_test::unpack(m_folder.path(), path());
    ASSERT_EQ(unpacked.problems, "");
    const std::vector<export_test::Member>& m = unpacked.members;
    ASSERT_EQ(m.size(), 6u);
    // Each page's stream, then its descriptor; the global section; the manifest last.
    EXPECT_TRUE(ends_with(m[0].name, ".w2d")) << m[0].name;
    EXPECT_EQ(m[1].name, directory_of(m[0].name) + "\\descriptor.xml");
    EXPECT_TRUE(ends_with(m[2].name, ".w2d")) << m[2].name;
    EXPECT_EQ(m[3].name, directory_of(m[2].name) + "\\descriptor.xml");
    EXPECT_NE(directory_of(m[0].name), directory_of(m[2].name));
    EXPECT_EQ(m[4].name, "ePlotGlobal\\descriptor.xml");
    EXPECT_EQ(m[5].name, "manifest.xml");
    for (size_t i : {1, 3, 4, 5}) {
        std::string messages;
        EXPECT_EQ(tsf_test::xmllintStatus(m[i].bytes, &messages), 0) << m[i].name << ": " << messages;
    }

    // Sheets counted from 1, paper in millimetres from the page's extents.
    EXPECT_NE(m[1].bytes.find("\"Sheet 1\""), std::string::npos) << m[1].bytes;
    // Extents are in thousandths of an inch: 8500 is 8.5 inches, times 25.4 gives 215.9 mm, and
    // 11000 gives 279.4.
    EXPECT_NEAR(paper(m[1].bytes, "width"), 215.9, 1e-9) << m[1].bytes;
    EXPECT_NEAR(paper(m[1].bytes, "height"), 279.4, 1e-9) << m[1].bytes;
    EXPECT_NE(m[3].bytes.find("\"Sheet 2\""), std::string::npos) << m[3].bytes;
    EXPECT_NEAR(paper(m[3].bytes, "width"), 431.8, 1e-9) << m[3].bytes;
    EXPECT_NE(m[3].bytes.find("application/x-w2d"), std::string::npos) << m[3].bytes;
    // Only the first page is bookmarked.
    const std::string& global = m[4].bytes;
    EXPECT_NE(global.find("?docType=ePlot&amp;page=" + directory_of(m[0].name)), std::string::npos) << global;
    EXPECT_EQ(global.find("Sheet 2"), std::string::npos) << global;
    for (const char* text : {"Tessaron Software", "TsFilter_DWF6", "Conversion", "publisher", "ePlot"})
        EXPECT_NE(m[5].bytes.find(text), std::string::npos) << text;

    // The project's own reader finds the two pages in order.
    try {
        // Anything the reader throws becomes a test failure below, and the stream checks after it
        // still run.
        DWFEPlot::EPlotDwfReader reader(DWFUtil::String(path().c_str()), DWFUtil::String(""));
        DWFUtil::Vector<DWFEPlot::EPlotPageRef> pages = reader.getPages();
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_TRUE(pages[0]->name() == "Sheet 1");
        EXPECT_TRUE(pages[1]->name() == "Sheet 2");
    } catch (...) {
        ADD_FAILURE() << "the package reader refused the package";
    }

    // The first page's stream carries the line style set at opening; the next starts plain.
    EXPECT_EQ(line_styles_in(m[0].bytes), 1);
    EXPECT_EQ(line_styles_in(m[2].bytes), 0);
}

TEST_F(PackagePages, PageWhoseExtentsWereNeverSetStillSaves)
{
    TSF_REQUIRE_PEER("python3");
    {
        CDWFExport target;
        // The 1 passed last does not cap the document: three pages are ended and all must be
        // saved.
        ASSERT_EQ(target.Open(wide(path()).c_str(), 0, 0, 0, 0, 1), S_OK);
        ASSERT_EQ(target.EndPage(), S_OK);
        target.SetPageExtents(0, 0, 1000, 2000);
        ASSERT_EQ(target.EndPage(), S_OK);
        ASSERT_EQ(target.EndPage(), S_OK) << "keeps the last extents";
        ASSERT_EQ(target.Close(), S_OK);
    }
    export_test::Unpacked unpacked = export_test::unpack(m_folder.path(), path());
    ASSERT_EQ(unpacked.problems, "");
    // Three pages at two members each, plus the global section and the manifest. Page n has its
    // stream at 2n - 2 and its descriptor at 2n - 1, so the descriptors are 1, 3 and 5.
    ASSERT_EQ(unpacked.members.size(), 8u);
    const std::string& never = unpacked.members[1].bytes;
    EXPECT_NE(never.find("\"Sheet 1\""), std::string::npos) << never;
    // The paper refuses a size of 0: it is left out, not written as 0.
    for (const char* size : {"width", "height"}) {
        // paper returns exactly -1 for a missing attribute, so the equality is exact; a written 0
        // fails both halves.
        const double value = paper(never, size);
        EXPECT_TRUE(value == -1 || value > 0) << size << " " << never;
    }
    for (size_t i : {3, 5}) {
        EXPECT_NEAR(paper(unpacked.members[i].bytes, "width"), 25.4, 1e-9) << unpacked.members[i].bytes;
        EXPECT_NEAR(paper(unpacked.members[i].bytes, "height"), 50.8, 1e-9) << unpacked.members[i].bytes;
    }
    EXPECT_EQ(w2d_test::read_stream(unpacked.members[0].bytes, w2d_test::Delivery{"all", 0, false}).end,
              WT_Result::End_Marker_Reached);
}

// Covers the destructor as the only cleanup. The drawing after EndPage makes sure a second page is
// in progress when the target goes out of scope; what remains of out.dwf is not checked.
TEST_F(PackagePages, DestroyedWithoutCloseLeavesNoTemporaryFile)
{
    {
        CDWFExport target;
        ASSERT_EQ(target.Open(wide(path()).c_str(), 0, 0, 0, 0, 1), S_OK);
        target.DrawLine(0, 0, 10, 10);
        ASSERT_EQ(target.EndPage(), S_OK);
        target.DrawLine(0, 0, 10, 10);
        EXPECT_EQ(streams_in(m_folder).size(), 1u);
    }
    EXPECT_EQ(streams_in(m_folder), std::vector<std::string>());
}

TEST_F(PackagePages, FailedOpenLeavesNothingBehind)
{
    CDWFExport target;
    // The folder named missing does not exist, so the output cannot be created. The empty listing
    // shows that no page stream was left either.
    EXPECT_EQ(target.Open(wide(m_folder.file("missing/out.dwf")).c_str(), 0, 0, 0, 0, 1), E_FAIL);
    EXPECT_EQ(m_folder.files(), std::vector<std::string>());
    EXPECT_EQ(target.StreamPath(), "");
    EXPECT_EQ(target.Open(nullptr, 0, 0, 0, 0, 1), E_INVALIDARG);
    EXPECT_EQ(target.Open(u"", 0, 0, 0, 0, 1), E_INVALIDARG);
    // Nothing is open: the page operations say so.
    EXPECT_EQ(target.EndPage(), E_FAIL);
    EXPECT_EQ(target.Close(), E_FAIL);
    EXPECT_EQ(target.DrawLine(0, 0, 1, 1), E_FAIL);
    EXPECT_EQ(target.SetColor(1, 2, 3), E_FAIL);
}

TEST_F(PackagePages, OpenTwiceAndCloseTwiceAreRefused)
{
    CDWFExport target;
    ASSERT_EQ(target.Open(wide(path()).c_str(), 0, 0, 0, 0, 1), S_OK);
    // The refused second Open must not disturb the document in progress: the page and the first
    // Close still succeed, and the final listing shows that no other.dwf was left.
    EXPECT_EQ(target.Open(wide(m_folder.file("other.dwf")).c_str(), 0, 0, 0, 0, 1), E_FAIL);
    ASSERT_EQ(target.EndPage(), S_OK);
    EXPECT_EQ(target.Close(), S_OK);
    EXPECT_EQ(target.Close(), E_FAIL);
    EXPECT_EQ(m_folder.files(), std::vector<std::string>{"out.dwf"});
}

TEST_F(PackagePages, TemporaryStreamKeepsTheFolderName)
{
    // The two bytes are UTF-8 for an accented letter. Together with the capitals and the dot they
    // would show any case folding, cutting at a dot or recoding of the path.
    ASSERT_EQ(::mkdir(m_folder.file("Mixed.Case-\xC3\xA9").c_str(), 0700), 0);
    // Has to precede Open, which creates the first stream under TMPDIR. It needs no undoing here,
    // because TempFolder's destructor restores the value saved at construction.
    setenv("TMPDIR", m_folder.file("Mixed.Case-\xC3\xA9").c_str(), 1);
    CDWFExport target;
    ASSERT_EQ(target.Open(wide(path()).c_str(), 0, 0, 0, 0, 1), S_OK);
    EXPECT_EQ(target.StreamPath().rfind(m_folder.path() + "/Mixed.Case-\xC3\xA9/dwf", 0), 0u) << target.StreamPath();
    EXPECT_TRUE(ends_with(target.StreamPath(), ".w2d"));
    ASSERT_EQ(target.EndPage(), S_OK);
    EXPECT_EQ(target.Close(), S_OK);
}

TEST_F(PackagePages, FullDiskIsReportedNotSucceeded)
{
    // On Linux /dev/full can be opened, but writes to it fail with ENOSPC. With buffering the
    // failure may surface only at EndPage or Close, yet Close must report it in either case.
    struct stat st;
    if (::stat("/dev/full", &st) != 0)
        GTEST_SKIP() << "no /dev/full";
    CDWFExport target;
    if (target.Open(u"/dev/full", 0, 0, 0, 0, 1) != S_OK)
        return; // refused at once: reported
    target.DrawLine(0, 0, 100, 100);
    const HRESULT page = target.EndPage();
    const HRESULT close = target.Close();
    EXPECT_TRUE(page == E_FAIL || close == E_FAIL) << page << " " << close;
    EXPECT_EQ(close, E_FAIL);
    EXPECT_EQ(streams_in(m_folder), std::vector<std::string>());
}

// Lines enough that the stream writes while the page is drawn, not only when it ends.
void draw_many_lines(CDWFExport& target)
{
    // The fixed seed makes each run draw the same lines. Unsigned overflow wraps by definition:
    // the first step gives 3554416254, so the first x is 16254. The shifts take the other
    // coordinates from different bits, and all lie from 0 to 99999.
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        target.DrawLine(seed % 100000, (seed >> 8) % 100000, (seed >> 4) % 100000, (seed >> 12) % 100000);
    }
}

// A middle page whose writes fail as on a full disk: the page fails, the pages after it end
// as usual, and the document reports the lost page when it closes.
TEST_F(PackagePages, MiddlePageThatFailsToEndFailsTheDocument)
{
    CDWFExport target;
    ASSERT_EQ(target.Open(wide(path()).c_str(), 0, 0, 0, 0, 3), S_OK);
    target.DrawLine(0, 0, 10, 10);
    ASSERT_EQ(target.EndPage(), S_OK);
    // The first EndPage has opened the middle page's stream, so there is a file to redirect. This
    // must come before the drawing, or part of the page would reach the real file.
    if (!export_test::fill_disk_under(target.StreamPath()))
        GTEST_SKIP() << "no /dev/full";
    draw_many_lines(target);
    EXPECT_EQ(target.EndPage(), E_FAIL);
    target.DrawLine(0, 0, 10, 10);
    EXPECT_EQ(target.EndPage(), S_OK);
    EXPECT_EQ(target.Close(), E_FAIL);
    EXPECT_EQ(streams_in(m_folder), std::vector<std::string>());

    // The next document through the same target starts clean.
    ASSERT_EQ(target.Open(wide(path()).c_str(), 0, 0, 0, 0, 1), S_OK);
    ASSERT_EQ(target.EndPage(), S_OK);
    EXPECT_EQ(target.Close(), S_OK);
}

// A save killed with its page stream open leaves it to the next document; a stream of
// another program under the same prefix, without a lock, stays.
TEST_F(PackagePages, KilledSaveLeavesItsStreamToTheNext)
{
    // Carries the prefix and suffix of the target's own streams, so a cleanup that went by the
    // name alone would delete it.
    const std::string foreign = m_folder.file("dwfAbc123.w2d");
    std::fclose(std::fopen(foreign.c_str(), "wb"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit runs no destructors, static ones included, so the stream file stays while the kernel
    // releases the child's descriptors and locks. The exit status is how the parent learns whether
    // Open worked.
    if (child == 0) {
        static CDWFExport left; // never destroyed: the process ends as if killed
        const bool opened = left.Open(wide(m_folder.file("killed.dwf")).c_str(), 0, 0, 0, 0, 1) == S_OK;
        if (opened)
            left.DrawLine(0, 0, 10, 10);
        ::_exit(opened ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(streams_in(m_folder).size(), 2u);

    CDWFExport target;
    ASSERT_EQ(target.Open(wide(path()).c_str(), 0, 0, 0, 0, 1), S_OK);
    const std::string own = target.StreamPath().substr(m_folder.path().size() + 1);
    std::vector<std::string> expected = {"dwfAbc123.w2d", own};
    // The target's own name may sort before or after the foreign one, while the listing is sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(streams_in(m_folder), expected);
    ASSERT_EQ(target.EndPage(), S_OK);
    EXPECT_EQ(target.Close(), S_OK);
    EXPECT_EQ(streams_in(m_folder), std::vector<std::string>{"dwfAbc123.w2d"});
}

} // namespace
