// Packages made to cost the reader memory or time: members that inflate to far more than the
// file holds, XML members past their limit or not XML at all, archives beyond what the reader
// reads, extraction past its limit, and the folders that killed readers leave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dwf/package/EPlotDwfReader.h"
#include "tests/dwf/package/EPlotFixture.h"
#include "tests/dwf/package/HostilePackages.h"
#include "tests/dwf/package/ManifestFixture.h"
#include "tests/dwf/package/ReaderTestSupport.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/seeds.h"

using readertest::s;
using readertest::thrownCode;
using tsf_test::hostilePackage;
using tsf_test::Repeated;

namespace {

Repeated plain(const std::string& name, const std::string& text) { return tsf_test::plainMember(name, text); }

// A W2D page of 96 MiB: far more than the memory a member may take.
constexpr uint64_t kBigUnits = (96u << 20) / 16;
Repeated bigPage(const std::string& name) { return Repeated{name, "(W2D V06.00)", "p\x01\x02\x03\x04 (Color 1)", kBigUnits, ""}; }

class HostilePackages : public readertest::PackageTest {
protected:
    // The reader's own folder goes below $TMPDIR: point it at a folder of the test's.
    void SetUp() override
    {
        m_tmp = m_dir.file("tmp");
        ::mkdir(m_tmp.c_str(), 0700);
        m_redirect.reset(new readertest::TempFolderRedirect(m_tmp));
    }
    void TearDown() override { m_redirect.reset(); }
    std::string writeHostile(const std::string& seed, const std::vector<Repeated>& members)
    {
        const std::string bytes = hostilePackage(members);
        if (bytes.size() < (1u << 20))
            tsf_test::write_fuzz_seed("package_reader", seed, bytes);
        return writeBytes(bytes);
    }

    std::string m_tmp;
    std::unique_ptr<readertest::TempFolderRedirect> m_redirect;
};

// Streams read a member larger than memory allows in a few MB, share its bytes from the start,
// keep a copy when asked, and leave nothing behind.
TEST_F(HostilePackages, AMemberFarLargerThanMemoryStreamsThrough)
{
    const Repeated page = bigPage("Page1/A1.w2d");
    const std::string path = writeHostile("big_w2d_member", {page});
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        {
            DWFReader::DwfReader reader(s(path), s(""));
            IStream* first = reader.openEntryStream(s(page.name), keep);
            IStream* second = reader.openEntryStream(s(page.name), false);
            tsf_test::resetPeakResident();
            const uint64_t before = tsf_test::residentBytes();
            std::vector<char> a(1 << 16), b(1 << 16);
            uint64_t read = 0, secondRead = 0;
            bool same = true;
            for (;;) {
                ULONG got = 0;
                ASSERT_EQ(first->Read(a.data(), static_cast<ULONG>(a.size()), &got), S_OK);
                if (got == 0)
                    break;
                for (ULONG i = 0; i < got && same; i += 4093)
                    same = a[i] == page.at(read + i);
                read += got;
                // The second stream trails far behind, inside what has already gone to the file.
                if (read % (8u << 20) < got) {
                    ULONG got2 = 0;
                    ASSERT_EQ(second->Read(b.data(), static_cast<ULONG>(b.size()), &got2), S_OK);
                    for (ULONG i = 0; i < got2 && same; ++i)
                        same = b[i] == page.at(secondRead + i);
                    secondRead += got2;
                }
            }
            EXPECT_TRUE(same);
            EXPECT_EQ(read, page.size());
            EXPECT_LT(tsf_test::peakResidentBytes() - before, 40u << 20);
            const readertest::Drained rest = readertest::drain(second, 1 << 20);
            EXPECT_EQ(rest.hr, S_OK);
            EXPECT_EQ(secondRead + rest.bytes.size(), page.size());
            second->Release();
            first->Release();
            DWFUtil::String kept;
            EXPECT_EQ(reader.findMaterialised(s(page.name), kept), keep);
            if (keep) {
                struct stat st;
                ASSERT_EQ(::stat(kept.toUtf8(), &st), 0);
                EXPECT_EQ(static_cast<uint64_t>(st.st_size), page.size());
            }
        }
        EXPECT_TRUE(readertest::filesIn(m_tmp).empty());
    }
}

// A stream alone keeps only the latest bytes; a stream opened after it has moved on still
// reads the member from its start, and both read it whole.
TEST_F(HostilePackages, AStreamOpenedLaterReadsFromTheStart)
{
    const Repeated page = bigPage("Page1/A1.w2d");
    const std::string path = writeHostile("big_w2d_member", {page});
    DWFReader::DwfReader reader(s(path), s(""));
    IStream* first = reader.openEntryStream(s(page.name), false);
    tsf_test::resetPeakResident();
    const uint64_t before = tsf_test::residentBytes();
    std::vector<char> buffer(1 << 16);
    auto readOn = [&](IStream* stream, uint64_t& at, uint64_t until) {
        bool same = true;
        while (at < until) {
            ULONG got = 0;
            if (stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got) != S_OK || got == 0)
                return false;
            for (ULONG i = 0; i < got && same; i += 997)
                same = buffer[i] == page.at(at + i);
            at += got;
        }
        return same;
    };
    uint64_t firstAt = 0, secondAt = 0;
    EXPECT_TRUE(readOn(first, firstAt, 16u << 20));
    IStream* second = reader.openEntryStream(s(page.name), false);
    EXPECT_TRUE(readOn(second, secondAt, 1u << 20));
    EXPECT_TRUE(readOn(first, firstAt, page.size()));
    EXPECT_TRUE(readOn(second, secondAt, page.size()));
    EXPECT_EQ(readertest::drain(first, 4096).bytes.size(), 0u);
    EXPECT_EQ(readertest::drain(second, 4096).bytes.size(), 0u);
    EXPECT_LT(tsf_test::peakResidentBytes() - before, 40u << 20);
    second->Release();
    first->Release();
}

// XML members end at their limit with a code of their own, in about the time the limit takes;
// a member that is no XML ends at its first bytes.
TEST_F(HostilePackages, XmlMembersEndAtTheirLimit)
{
    struct Case {
        const char* seed;
        std::vector<Repeated> members;
        uint64_t limit;
        int32_t manifest; // what getManifest throws
        int32_t page;     // what getPage of "Page1/descriptor.xml" throws
    };
    const std::string manifest = tsf_test::smallManifestText();
    const size_t inner = manifest.find("<dwf:Sections>");
    const Case cases[] = {
        {"blank_manifest", {Repeated{"manifest.xml", manifest.substr(0, inner), " ", 256u << 20, manifest.substr(inner)}},
         8u << 20, DWF::DwfResult::MemberTooLarge, DWF::DwfResult::NotFound},
        {"blank_descriptor",
         {plain("manifest.xml", manifest),
          Repeated{"Page1/descriptor.xml", "<ePlot:Page>", "\n", 3u << 20, "</ePlot:Page>"}},
         1u << 20, 0, DWF::DwfResult::MemberTooLarge},
        {"descriptor_is_the_page", {plain("manifest.xml", tsf_test::manifestPointingAt("Page1/A1.w2d")), bigPage("Page1/A1.w2d")},
         DWFReader::DwfReader::kDefaultXmlMemberLimit, 0, DWF::DwfResult::MemberTooLarge},
        {"manifest_is_no_xml", {bigPage("manifest.xml")}, UINT64_MAX, DWF::DwfResult::MissingPart, DWF::DwfResult::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const std::string path = writeHostile(c.seed, c.members);
        DWFEPlot::EPlotDwfReader reader(s(path), s(""));
        reader.setXmlMemberLimit(c.limit);
        tsf_test::resetPeakResident();
        const uint64_t before = tsf_test::residentBytes();
        EXPECT_EQ(thrownCode([&] { reader.getManifest(); }), c.manifest);
        const std::string descriptor = c.page == DWF::DwfResult::MemberTooLarge && c.members.size() > 1
                                           ? c.members[1].name
                                           : std::string("Page1/descriptor.xml");
        EXPECT_EQ(thrownCode([&] { reader.getPage(s(descriptor)); }), c.page);
        EXPECT_LT(tsf_test::peakResidentBytes() - before, 40u << 20);
    }
}

TEST_F(HostilePackages, ArchivesBeyondWhatIsReadAreRefused)
{
    for (const std::string& bytes : {ziptest::withZip64Records(readertest::kPrefix), ziptest::withEntries(70000, false)}) {
        const std::string path = writeBytes(bytes);
        EXPECT_EQ(thrownCode([&] { DWFEPlot::EPlotDwfReader reader(s(path), s("")); }),
                  DWF::DwfResult::UnsupportedArchive);
    }
}

TEST_F(HostilePackages, ExtractionPastItsLimitLeavesNoFile)
{
    const std::string path = writeHostile("extraction_limit", {Repeated{"a.w2d", "", "x", 3u << 20, ""}, plain("b.w2d", "b")});
    DWFReader::DwfReader reader(s(path), s(""));
    reader.setExtractionLimit(2u << 20);
    EXPECT_EQ(thrownCode([&] { reader.materializeEntry(s("a.w2d")); }), DWF::DwfResult::MemberTooLarge);
    const std::string b = reader.materializeEntry(s("b.w2d")).toUtf8();
    ASSERT_FALSE(b.empty());
    const std::string folder = b.substr(0, b.rfind('/'));
    EXPECT_EQ(readertest::filesIn(folder).size(), 1u);
}

// Makes a folder of a reader and its lock file under the temporary folder; held keeps the lock.
struct LeftFolder {
    std::string folder;
    int lock = -1;

    LeftFolder(const std::string& tmp, const std::string& name, bool withLock, bool held)
    {
        folder = tmp + "/" + name;
        ::mkdir(folder.c_str(), 0700);
        ziptest::writeFile(folder + "/1-a.w2d", "left");
        if (withLock) {
            lock = ::open((folder + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
            if (held)
                ::flock(lock, LOCK_EX);
            else {
                ::close(lock);
                lock = -1;
            }
        }
    }
    ~LeftFolder()
    {
        if (lock >= 0)
            ::close(lock);
    }
};

// A later reader removes the folders whose readers are gone, and only those.
TEST_F(HostilePackages, FoldersOfReadersThatAreGoneAreRemoved)
{
    const LeftFolder gone(m_tmp, "dwfAAAAAA", true, false);
    const LeftFolder alive(m_tmp, "dwfBBBBBB", true, true);
    const LeftFolder unmarked(m_tmp, "dwfCCCCCC", false, false);
    const LeftFolder otherName(m_tmp, "dwfDDDDDDD", true, false);
    ::symlink(gone.folder.c_str(), (m_tmp + "/dwfEEEEEE").c_str());
    ::symlink((gone.folder + ".lock").c_str(), (m_tmp + "/dwfEEEEEE.lock").c_str());

    const std::string path = writeBytes(ziptest::buildArchive({readertest::member("a.w2d", "bytes")}, readertest::kPrefix));
    std::string own;
    {
        DWFReader::DwfReader reader(s(path), s(""));
        DWFReader::DwfReader other(s(path), s(""));
        own = reader.materializeEntry(s("a.w2d")).toUtf8();
        const std::string second = other.materializeEntry(s("a.w2d")).toUtf8();
        // A living reader's folder is not touched by another.
        EXPECT_TRUE(readertest::exists(own));
        EXPECT_TRUE(readertest::exists(second));
    }
    EXPECT_FALSE(readertest::exists(gone.folder));
    EXPECT_FALSE(readertest::exists(gone.folder + ".lock"));
    EXPECT_TRUE(readertest::exists(alive.folder + "/1-a.w2d"));
    EXPECT_TRUE(readertest::exists(unmarked.folder + "/1-a.w2d"));
    EXPECT_TRUE(readertest::exists(otherName.folder + "/1-a.w2d"));
    EXPECT_TRUE(readertest::exists(m_tmp + "/dwfEEEEEE.lock"));
    EXPECT_FALSE(readertest::exists(own));
}

} // namespace
