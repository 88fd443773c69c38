// Packages made by independent tools: Python's zipfile and Info-ZIP's zip pack a prefix, a
// manifest, a descriptor and a W2D member, stored or deflated, with or without a password;
// the reader finds the same sections and the same member bytes.
#include <gtest/gtest.h>

#include <string>

#include "dwf/package/EPlotDwfReader.h"
#include "dwf/package/PackageConstants.h"
#include "tests/dwf/package/EPlotFixture.h"
#include "tests/dwf/package/ManifestFixture.h"
#include "tests/dwf/package/ReaderTestSupport.h"
#include "tests/support/seeds.h"

using readertest::s;
using readertest::thrownCode;

namespace {

// Has outside tools build a package from a small tree of files, then checks that EPlotDwfReader
// finds the section, the page and the exact member bytes. SetUp writes the tree and the prefix,
// build runs the tool a case names and returns the path of a.dwf, and the test reads it by stream
// and by extraction. The expected bytes come from the same strings that filled the tree, so
// nothing is compared with output of the reader itself. Cases with a password are also opened with
// a wrong one and with none.
struct PeerCase {
    const char* name;
    const char* tool;     // "python3" or "zip"
    bool stored;
    const char* password; // Info-ZIP only
    bool adjust;          // Info-ZIP: offsets made to count from the file's start
};

// GoogleTest puts this text into the test's name, so each case needs its own, made of letters,
// digits and underscores.
std::string caseName(const testing::TestParamInfo<PeerCase>& info) { return info.param.name; }

class PeerPackages : public ::testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override
    {
        m_w2d = "(W2D V06.00)" + ziptest::sampleBytes(400000, 17) + "(EndOfDWF)";
        // The folders must exist before the files below are written into them.
        ASSERT_EQ(ziptest::run(m_dir.path(), "mkdir -p tree/Page1"), 0);
        ziptest::writeFile(m_dir.file("tree/manifest.xml"), tsf_test::smallManifestText());
        ziptest::writeFile(m_dir.file("tree/Page1/descriptor.xml"), descriptorText());
        ziptest::writeFile(m_dir.file("tree/Page1/A1.w2d"), m_w2d);
        ziptest::writeFile(m_dir.file("prefix"), readertest::kPrefix);
    }

    // Both the file in the tree and the later comparison take their text from here, so they cannot
    // drift apart.
    static std::string descriptorText() { return tsf_test::smallPageText(); }

    // Checks with EXPECT throughout, because ASSERT returns without a value and does not compile
    // in a function that returns a string. After a failed command the path is still returned.
    std::string build(const PeerCase& c)
    {
        std::string out;
        // The names are relative to the tree folder, where the tools run, so they are stored in
        // the archive just as written here.
        const std::string files = "manifest.xml Page1/descriptor.xml Page1/A1.w2d";
        if (std::string(c.tool) == "python3") {
            // The script runs inside the tree, hence the "../" paths. It writes the prefix first
            // and opens the archive on the same file object, so the members follow behind it.
            ziptest::writeFile(m_dir.file("make.py"),
                               "import sys, zipfile\n"
                               "method = zipfile.ZIP_STORED if sys.argv[1] == 'stored' else zipfile.ZIP_DEFLATED\n"
                               "with open('../a.dwf', 'wb') as f:\n"
                               "    f.write(open('../prefix', 'rb').read())\n"
                               "    with zipfile.ZipFile(f, 'w', method) as z:\n"
                               "        for name in sys.argv[2:]:\n"
                               "            z.write(name)\n");
            EXPECT_EQ(ziptest::run(m_dir.file("tree"),
                                   std::string("python3 ../make.py ") + (c.stored ? "stored " : "deflated ") + files, &out),
                      0)
                << out;
        } else {
            // Info-ZIP stores with -0 and compresses hardest with -9.
            std::string options = c.stored ? "-0" : "-9";
            if (*c.password)
                options += std::string(" -P ") + c.password;
            EXPECT_EQ(ziptest::run(m_dir.file("tree"), "zip -q -X " + options + " ../plain.zip " + files, &out), 0) << out;
            // The archive was made on its own, so after this join its offsets still count from the
            // end of the prefix.
            EXPECT_EQ(ziptest::run(m_dir.path(), "cat prefix plain.zip > a.dwf", &out), 0) << out;
            // The -A option rewrites the offsets to count from the start of the file. The two
            // cases named behind_prefix skip it, and the reader must find the members all the
            // same.
            if (c.adjust) {
                EXPECT_EQ(ziptest::run(m_dir.path(), "zip -q -A a.dwf", &out), 0) << out;
            }
        }
        return m_dir.file("a.dwf");
    }

    ziptest::TempDir m_dir;
    std::string m_w2d;
};

TEST_P(PeerPackages, TheReaderFindsTheSectionsAndTheMemberBytes)
{
    const PeerCase c = GetParam();
    // Comes before build, which runs the tool.
    ZIPTEST_REQUIRE_PEER(c.tool);
    const std::string path = build(c);
    // Each package has its own seed name, such as peer_infozip_stored.
    tsf_test::write_fuzz_seed("package_reader", std::string("peer_") + c.name, ziptest::readFile(path));

    readertest::DebugCapture debug;
    DWFEPlot::EPlotDwfReader reader(s(path), s(c.password));
    unsigned version = 0;
    DWFUtil::String info;
    EXPECT_EQ(reader.getDwfType(version, info), DWFReader::DwfPackageStream);
    EXPECT_EQ(version, 600u);

    const DWFManifest::ManifestRef manifest = reader.getManifest();
    ASSERT_TRUE(manifest);
    ASSERT_EQ(manifest->sections()->sections().size(), 1u);
    // A reference into the manifest's own container, so the manifest must stay alive while it is
    // used.
    const DWFManifest::SectionRef& section = manifest->sections()->sections()[0];
    EXPECT_TRUE(section->type() == DWFPackage::kEPlotPageSectionType);
    EXPECT_TRUE(section->source()->href() == "Page1/descriptor.xml");
    const DWFUtil::Vector<DWFEPlot::EPlotPageRef> pages = reader.getPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0]->name() == "Sheet <1>");
    EXPECT_EQ(pages[0]->resources()->resources().size(), 3u);
    // The whole captured text is compared: one section is announced, and nothing else has been
    // written since the capture began.
    EXPECT_EQ(debug.text(), "Found ePlot section Page1 (Page1/descriptor.xml - First & only)\n");

    IStream* stream = reader.openEntryStream(s("Page1/A1.w2d"), false);
    const readertest::Drained d = readertest::drain(stream, 65536);
    stream->Release();
    EXPECT_EQ(d.hr, S_OK);
    EXPECT_TRUE(d.bytes == m_w2d);
    // Extraction is a second way to the same member and must give the same bytes as the stream.
    const std::string extracted = reader.materializeEntry(s("Page1/A1.w2d")).toUtf8();
    EXPECT_TRUE(ziptest::readFile(extracted) == m_w2d);
    EXPECT_EQ(ziptest::readFile(reader.materializeEntry(s("Page1/descriptor.xml")).toUtf8()), descriptorText());

    if (*c.password) {
        DWFReader::DwfReader wrong(s(path), s("not it"));
        // A manifest that cannot be deciphered counts as missing, whether the password is wrong or
        // absent.
        EXPECT_EQ(thrownCode([&] { wrong.getManifest(); }), DWF::DwfResult::MissingPart);
        DWFReader::DwfReader none(s(path), s(""));
        EXPECT_EQ(thrownCode([&] { none.getManifest(); }), DWF::DwfResult::MissingPart);
        // A new reader, so the failed manifest read above has no part in this result. Extraction
        // passes WrongPassword on, where getManifest turns it into MissingPart.
        DWFReader::DwfReader again(s(path), s("not it"));
        EXPECT_EQ(thrownCode([&] { again.materializeEntry(s("Page1/A1.w2d")); }), DWF::DwfResult::WrongPassword);
    }
}

// Only the zip cases carry a password, since Python's zipfile cannot write encrypted members and
// that branch of build ignores the field. The last argument matters for zip alone too.
INSTANTIATE_TEST_SUITE_P(Tools, PeerPackages,
                         ::testing::Values(PeerCase{"python_stored", "python3", true, "", false},
                                           PeerCase{"python_deflated", "python3", false, "", false},
                                           PeerCase{"infozip_stored", "zip", true, "", true},
                                           PeerCase{"infozip_deflated", "zip", false, "", true},
                                           PeerCase{"infozip_deflated_behind_prefix", "zip", false, "", false},
                                           PeerCase{"infozip_stored_password", "zip", true, "secret", true},
                                           PeerCase{"infozip_deflated_password", "zip", false, "secret", true},
                                           PeerCase{"infozip_password_behind_prefix", "zip", false, "secret", false}),
                         caseName);

} // namespace
