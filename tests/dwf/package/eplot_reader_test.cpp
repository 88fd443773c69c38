// The ePlot reader: page descriptors parsed once and kept, the pages of a manifest, the global
// section, and descriptors that make no page.
#include <gtest/gtest.h>

#include <string>

#include "dwf/package/EPlotDwfReader.h"
#include "dwf/package/PackageConstants.h"
#include "tests/dwf/package/EPlotFixture.h"
#include "tests/dwf/package/ManifestFixture.h"
#include "tests/dwf/package/ReaderTestSupport.h"
#include "tests/support/seeds.h"

using readertest::DebugCapture;
using readertest::member;
using readertest::s;
using readertest::thrownCode;

namespace {

// The section's source and its descriptor resource share one href, so the same path serves as the
// key for getPage and as the text in the debug line. The title is "T " plus the name, which the
// announcement test expects word for word.
std::string sectionText(const std::string& name, const std::string& href, const std::string& type)
{
    return "<dwf:Section type=\"" + type + "\" name=\"" + name + "\" title=\"T " + name +
           "\"><dwf:Source provider=\"ePlot\" dwf:href=\"" + href +
           "\" /><dwf:Toc><dwf:Resource dwf:role=\"descriptor\" dwf:mime=\"text/xml\" dwf:href=\"" + href +
           "\" /></dwf:Toc></dwf:Section>";
}

// The fixture's manifest with other sections in place of its one.
std::string manifestWith(const std::string& sections)
{
    std::string text = tsf_test::smallManifestText();
    // 14 is the length of "<dwf:Sections>", so from lands just past the opening tag and to on the
    // closing one. Both tags stay and only what lies between them is exchanged.
    const size_t from = text.find("<dwf:Sections>") + 14;
    const size_t to = text.find("</dwf:Sections>");
    return text.replace(from, to - from, sections);
}

// Runs body and answers the code of the result object it threw; 0 for none, 1 for a bare code.
template <class F>
int32_t thrownObject(F&& body)
{
    // The two catch clauses tell apart a failure that carries a result object from a bare enum
    // value, a difference that thrownCode does not show. Anything else that is thrown passes
    // through and fails the test.
    try {
        body();
    } catch (const DWF::DwfResult& result) {
        return result.code();
    } catch (DWF::DwfResult::Enum) {
        return 1;
    }
    return 0;
}

class EPlotReader : public readertest::PackageTest {};

TEST_F(EPlotReader, AddsTheEPlotInterface)
{
    // This manifest names no interface and is never asked for here, so the one that is found comes
    // from the reader itself. indexOf answers 0xFFFFFFFF when an id is absent.
    const std::string path = write({member("manifest.xml", "<m/>")});
    DWFEPlot::EPlotDwfReader reader(s(path), s(""));
    EXPECT_NE(reader.interfaces()->indexOf(s(DWFManifest::kEPlotInterfaceId)), 0xFFFFFFFFu);
}

TEST_F(EPlotReader, APageIsParsedOnceAndKeptUnderItsName)
{
    const std::string path = write({member("desc.xml", tsf_test::smallPageText())});
    DWFEPlot::EPlotDwfReader reader(s(path), s(""));
    const DWFEPlot::EPlotPageRef page = reader.getPage(s("desc.xml"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->name() == "Sheet <1>");
    ASSERT_TRUE(page->resources());
    EXPECT_EQ(page->resources()->resources().size(), 3u);
    // Equal addresses show that a leading backslash or slash is dropped before the lookup and that
    // nothing is parsed again. Holding page keeps the first object alive, so its address cannot be
    // reused by a second one.
    EXPECT_EQ(reader.getPage(s("\\desc.xml")).Object(), page.Object());
    EXPECT_EQ(reader.getPage(s("/desc.xml")).Object(), page.Object());
}

TEST_F(EPlotReader, DescriptorsThatMakeNoPage)
{
    std::string newer = tsf_test::smallPageText();
    // The 13 characters of version="1.1" give way to text of the same length, leaving a
    // well-formed page whose version alone is too high.
    newer.replace(newer.find("version=\"1.1\""), 13, "version=\"9.1\"");
    const std::string path = write({member("empty.xml", ""), member("broken.xml", "<ePlot:Page <"),
                                    member("newer.xml", newer), member("locked.xml", tsf_test::smallPageText(), 8, "pw")});
    DWFEPlot::EPlotDwfReader reader(s(path), s(""));
    // An empty member is no error: the caller gets a null reference and must test it before use.
    // Broken XML and a too new version throw a result object instead.
    EXPECT_FALSE(reader.getPage(s("empty.xml")));
    EXPECT_EQ(thrownObject([&] { reader.getPage(s("broken.xml")); }), DWF::DwfResult::MalformedXml);
    EXPECT_EQ(thrownObject([&] { reader.getPage(s("newer.xml")); }), DWF::DwfResult::VersionTooNew);
    EXPECT_EQ(thrownCode([&] { reader.getPage(s("none.xml")); }), DWF::DwfResult::NotFound);
    // Without its password the member cannot be read: as if it were not there.
    EXPECT_EQ(thrownObject([&] { reader.getPage(s("locked.xml")); }), 1);
    EXPECT_EQ(thrownCode([&] { reader.getPage(s("locked.xml")); }), DWF::DwfResult::NotFound);
}

TEST_F(EPlotReader, ThePagesOfTheManifestComeInOrderAndAreAnnounced)
{
    // The manifest lists Page2 before Page1 while the archive below stores a before b, so the
    // expected order can only come from the manifest. The global section between them must not
    // turn up among the pages.
    const std::string manifest =
        manifestWith(sectionText("Page2", "b/descriptor.xml", DWFPackage::kEPlotPageSectionType) +
                     sectionText("Global", "g/descriptor.xml", DWFPackage::kEPlotGlobalSectionType) +
                     sectionText("Page1", "a/descriptor.xml", DWFPackage::kEPlotPageSectionType));
    std::string second = tsf_test::smallPageText();
    // The escaped title "Sheet &lt;1&gt;" takes 15 characters in the XML, though the parsed name
    // "Sheet <1>" has only 9.
    second.replace(second.find("Sheet &lt;1&gt;"), 15, "Second");
    const std::string path = write({member("manifest.xml", manifest), member("a/descriptor.xml", tsf_test::smallPageText()),
                                    member("b/descriptor.xml", second),
                                    member("g/descriptor.xml", tsf_test::smallGlobalText())});
    tsf_test::write_fuzz_seed("package_reader", "pages", ziptest::readFile(path));
    DebugCapture debug;
    DWFEPlot::EPlotDwfReader reader(s(path), s(""));
    const DWFUtil::Vector<DWFEPlot::EPlotPageRef> pages = reader.getPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0]->name() == "Second");
    EXPECT_TRUE(pages[1]->name() == "Sheet <1>");
    EXPECT_EQ(debug.text(), "Found ePlot section Page2 (b/descriptor.xml - T Page2)\n"
                            "Found ePlot section Page1 (a/descriptor.xml - T Page1)\n");
    // getPages keeps its pages under their descriptor paths, so a later getPage returns the same
    // object. Asking for the list again must not append the pages a second time.
    EXPECT_EQ(reader.getPage(s("a/descriptor.xml")).Object(), pages[1].Object());
    EXPECT_EQ(reader.getPages().size(), 2u);

    const DWFEPlot::EPlotGlobalRef global = reader.getGlobal(s("g/descriptor.xml"));
    ASSERT_TRUE(global);
    EXPECT_TRUE(global->bookmark());
}

TEST_F(EPlotReader, APageSectionWhoseDescriptorMakesNoPageIsAMissingPart)
{
    const std::string manifest = manifestWith(sectionText("Page1", "a/descriptor.xml", DWFPackage::kEPlotPageSectionType));
    const std::string path = write({member("manifest.xml", manifest), member("a/descriptor.xml", "")});
    DWFEPlot::EPlotDwfReader reader(s(path), s(""));
    // getPage answers an empty descriptor with a null reference, but a page that the manifest
    // promises has to exist, so getPages throws.
    EXPECT_EQ(thrownCode([&] { reader.getPages(); }), DWF::DwfResult::MissingPart);
}

TEST_F(EPlotReader, AReaderAfterAStreamFailureListsNoPages)
{
    const std::string path = write({member("manifest.xml", tsf_test::smallManifestText(), 8, "pw")});
    DWFEPlot::EPlotDwfReader reader(s(path), s(""));
    // The order of the two calls matters: the failed getManifest leaves its mark on the reader,
    // and getPages then reports ReaderIncomplete rather than MissingPart once more.
    EXPECT_EQ(thrownCode([&] { reader.getManifest(); }), DWF::DwfResult::MissingPart);
    EXPECT_EQ(thrownCode([&] { reader.getPages(); }), DWF::DwfResult::ReaderIncomplete);
}

// Descriptors whose bytes cannot all be read: each damage is done to the only member.
struct Damage {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // The ZIP compression method: 0 for stored, 8 for deflated.
    int method;
    size_t padding; // a trailing comment: past the first inflate step the bytes come before the check
    bool crcField;  // the CRC-32 in both headers, else one data byte
};

// Lets the test framework print a case by its name in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Damage& d) { return out << d.name; }

// The padded byte case is stored, so the flipped byte falls inside the long comment and turns an
// 'x' into '|'. The XML stays well-formed and only the checksum can reveal the damage.
const Damage kDamages[] = {
    {"crc_stored", 0, 0, true},   {"crc_deflated", 8, 0, true},   {"crc_large", 8, 600000, true},
    {"byte_stored", 0, 0, false}, {"byte_deflated", 8, 0, false}, {"byte_large_stored", 0, 600000, false},
};

std::string damaged(const std::string& name, const std::string& text, const Damage& d)
{
    std::string package = ziptest::buildArchive({member(name, text, d.method)}, readertest::kPrefix);
    const ziptest::Layout l = ziptest::layoutOf(package);
    // Both headers receive the same wrong CRC, so they still agree with each other and only the
    // data contradicts them. The other branch flips one bit halfway through the data, which starts
    // after the 30 byte local header and the name: for "d.xml" at local + 35.
    if (d.crcField) {
        const uint32_t crc = ziptest::getLE(package, l.central + 16, 4) ^ 0x00010000u;
        ziptest::setLE(package, l.central + 16, crc, 4);
        ziptest::setLE(package, l.local + 14, crc, 4);
    } else {
        package[l.local + 30 + name.size() + ziptest::getLE(package, l.local + 18, 4) / 2] ^= 0x04;
    }
    return package;
}

class EPlotReaderDamaged : public readertest::PackageTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(EPlotReaderDamaged, DescriptorsFailAsMissingOnes)
{
    const Damage& d = GetParam();
    // A comment after the root element is legal XML, so the padded text is still a complete
    // descriptor.
    const std::string pad = d.padding ? "<!--" + std::string(d.padding, 'x') + "-->" : "";
    const std::string pagePath = writeBytes(damaged("d.xml", tsf_test::smallPageText() + pad, d));
    // Checks the premise of the padded cases: reading ends in failure, yet more bytes than the
    // whole page came out before it. Without this the test could pass although the parser never
    // saw a full page.
    if (d.padding) {
        const readertest::Drained read = readertest::readMember(pagePath, "", "d.xml");
        EXPECT_TRUE(FAILED(read.hr));
        EXPECT_GT(read.bytes.size(), tsf_test::smallPageText().size()) << "the parser sees a whole page first";
    }
    DWFEPlot::EPlotDwfReader pages(s(pagePath), s(""));
    // The read failure must win over whatever the parser made of the bytes: a bare code, not a
    // MalformedXml object. The second call shows that no page was kept from the first.
    EXPECT_EQ(thrownObject([&] { pages.getPage(s("d.xml")); }), 1);
    EXPECT_EQ(thrownCode([&] { pages.getPage(s("d.xml")); }), DWF::DwfResult::NotFound);
    EXPECT_EQ(thrownCode([&] { pages.getPage(s("none.xml")); }), DWF::DwfResult::NotFound);

    const std::string globalPath = writeBytes(damaged("d.xml", tsf_test::smallGlobalText() + pad, d));
    DWFEPlot::EPlotDwfReader global(s(globalPath), s(""));
    EXPECT_EQ(thrownObject([&] { global.getGlobal(s("d.xml")); }), 1);
    EXPECT_EQ(thrownCode([&] { global.getGlobal(s("d.xml")); }), DWF::DwfResult::NotFound);
}

INSTANTIATE_TEST_SUITE_P(Members, EPlotReaderDamaged, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

// The manifest keeps its own rule: what the builder made before the failure, here nothing.
TEST_F(EPlotReader, AManifestThatCannotBeReadIsStillAMissingPart)
{
    for (const Damage& d : kDamages) {
        // damaged() does not add the padding itself, so these rows would only repeat crc_deflated
        // and byte_stored.
        if (d.padding)
            continue;
        SCOPED_TRACE(d.name);
        DWFEPlot::EPlotDwfReader reader(s(writeBytes(damaged("manifest.xml", tsf_test::smallManifestText(), d))), s(""));
        EXPECT_EQ(thrownCode([&] { reader.getManifest(); }), DWF::DwfResult::MissingPart);
    }
}

} // namespace
