// The ePlot section manager: sections in registration order, tables of contents,
// dependencies, the seven properties and the manifest text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dwf/package/DwfWriter.h"
#include "dwf/package/EPlotSectionManager.h"
#include "dwf/package/SectionDescriptor.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"

namespace {

using DWFUtil::String;
using DWFEPlot::EPlotSectionManager;
using DWFWriter::DwfWriter;
using DWFWriter::SectionDescriptor;

// Descriptors built on m_writer register themselves with m_manager, so the tests fill the manager
// just by constructing them. The five texts given to the manager come back as property values in
// the manifest.
class SectionManagerTest : public ::testing::Test {
protected:
    SectionManagerTest()
        : m_manager(String("Vendor"), String("Product"), String("1.0"), String("Filter vendor"), String("2.0")),
          m_writer(String(m_dir.file("a.dwf").c_str()), &m_manager, String(), DWFWriter::ResourceHandlerRef(), 600)
    {
    }

    // The declaration order is needed: the writer takes a path inside m_dir and the address of
    // m_manager, so both must be built before it and destroyed after it.
    ziptest::TempDir m_dir;
    EPlotSectionManager m_manager;
    DwfWriter m_writer;
};

// Copies the characters into a std::string, so the result stays valid after a temporary String,
// such as the one writeManifest returns, is gone.
std::string text(const String& s) { return s.toUtf8(); }

// How often needle occurs, as text so failures print it beside the document.
std::string countOf(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    // Needles such as "<dwf:Section " end in a space so that the enclosing "<dwf:Sections>" is not
    // counted as well.
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return std::to_string(n);
}

TEST_F(SectionManagerTest, SectionsInRegistrationOrderWithIndexedDependencies)
{
    // No call adds these sections: each constructor registers its descriptor under the directory
    // given as the last argument. That makes global number 1, first number 2 and second number 3
    // in the manifest.
    SectionDescriptor global(&m_writer, String("global"), String(), String(), String("provider"), String("ePlotGlobal"));
    SectionDescriptor first(&m_writer, String("page"), String("One"), String("a.dwg"), String("provider"), String("p1"));
    SectionDescriptor second(&m_writer, String("page"), String("Two"), String("a.dwg"), String("provider"), String("p2"));
    EXPECT_EQ(m_manager.sectionCount(), 3u);
    // The first argument is the section that depends, the second the one it needs. Dependencies
    // are written in the order they were added, here 2 and then 1, not sorted by index.
    EXPECT_TRUE(m_manager.addDependency(&second, &first));
    EXPECT_TRUE(m_manager.addDependency(&second, &global));
    SectionDescriptor stranger(&m_writer, String("page"), String(), String(), String(), String());
    EXPECT_FALSE(m_manager.addDependency(&stranger, &global)) << "an empty directory is never registered";
    EXPECT_TRUE(m_manager.addResource(&first, String("p1\\a.w2d"), String("2d streaming graphics"),
                                      String("application/x-w2d")));
    // Adding an equal resource again still answers true, although the manifest will list it once.
    // The result tells whether the section is known, not whether something new was stored.
    EXPECT_TRUE(m_manager.addResource(&first, String("p1\\a.w2d"), String("2d streaming graphics"),
                                      String("application/x-w2d")));
    EXPECT_FALSE(m_manager.addResource(&stranger, String("x"), String("r"), String("m")));

    std::string manifest = text(m_manager.writeManifest());
    size_t g = manifest.find("name=\"ePlotGlobal\""), one = manifest.find("name=\"p1\""), two = manifest.find("name=\"p2\"");
    ASSERT_NE(g, std::string::npos) << manifest;
    EXPECT_LT(g, one);
    EXPECT_LT(one, two);
    EXPECT_EQ(countOf(manifest, "<dwf:Resource "), "1") << "an equal resource is listed once";
    EXPECT_NE(manifest.find("<dwf:Dependencies dwf:sectionIndex=\"3\"><dwf:Dependency dwf:sectionIndex=\"2\" />"
                            "<dwf:Dependency dwf:sectionIndex=\"1\" /></dwf:Dependencies>"),
              std::string::npos)
        << manifest;
    EXPECT_EQ(countOf(manifest, "<dwf:Dependencies "), "1") << "sections without dependencies list none";

    // writeManifest can deliver the sections only once. Whatever needs them, lookups included, has
    // to run before it, and the text has to be kept if it is used more than once.
    std::string again = text(m_manager.writeManifest());
    EXPECT_EQ(again.find("<dwf:Section "), std::string::npos) << "writing consumed the sections";
}

// More sections than a few growth steps, registered in an order unlike their directories'
// order: each is found by its directory, and the manifest lists them in registration order
// with their own resources and dependencies.
TEST_F(SectionManagerTest, ManySectionsKeepTheirRegistrationOrder)
{
    constexpr int kCount = 100;
    // 37 and 100 share no factor, so each of the 100 directories comes up exactly once, in the
    // scattered order d0, d37, d74, d11, d48 and so on.
    auto directory = [](int i) { return "d" + std::to_string(i * 37 % kCount); };
    std::vector<std::unique_ptr<SectionDescriptor>> pages;
    for (int i = 0; i < kCount; ++i) {
        const std::string dir = directory(i);
        pages.emplace_back(new SectionDescriptor(&m_writer, String("page"), String(("T" + dir).c_str()),
                                                 String("a.dwg"), String("provider"), String(dir.c_str())));
        EXPECT_TRUE(m_manager.addResource(pages.back().get(), String((dir + "\\r.w2d").c_str()), String("r"),
                                          String("m")));
        // Each section depends on the one registered just before it. The first has none before it,
        // which leaves 99 dependency lists for 100 sections.
        if (i > 0) {
            EXPECT_TRUE(m_manager.addDependency(pages.back().get(), pages[i - 1].get()));
        }
    }
    EXPECT_EQ(m_manager.sectionCount(), static_cast<uint32_t>(kCount));
    String href, title;
    for (int i = 0; i < kCount; ++i) {
        // These lookups come before writeManifest, which would leave no sections to find.
        ASSERT_TRUE(m_manager.sectionSource(String(directory(i).c_str()), href, title)) << i;
        EXPECT_EQ(text(title), "T" + directory(i));
    }

    const std::string manifest = text(m_manager.writeManifest());
    // The search position only moves forward, so a section that was written too early is not found
    // and the test fails. This checks the order without comparing positions.
    size_t at = 0;
    for (int i = 0; i < kCount; ++i) {
        const std::string dir = directory(i);
        const std::string section = "name=\"" + dir + "\" title=\"T" + dir + "\">";
        const size_t found = manifest.find(section, at);
        ASSERT_NE(found, std::string::npos) << section << " in order";
        // Cutting the text at this section's end tag keeps a resource listed under another section
        // from satisfying the check.
        const size_t end = manifest.find("</dwf:Section>", found);
        EXPECT_NE(manifest.substr(found, end - found).find("dwf:href=\"" + dir + "\\r.w2d\""), std::string::npos)
            << dir;
        at = end;
    }
    EXPECT_EQ(countOf(manifest, "<dwf:Dependencies "), std::to_string(kCount - 1));
    // Indices count from 1, so the last section, i = 99, is written as 100 and points to 99.
    EXPECT_NE(manifest.find("<dwf:Dependencies dwf:sectionIndex=\"100\"><dwf:Dependency dwf:sectionIndex=\"99\" />"),
              std::string::npos);
}

TEST_F(SectionManagerTest, SevenPropertiesAfterTheCallersOwn)
{
    EXPECT_TRUE(m_manager.addProperty(String("Author"), String("me")));
    // Only the same name with the same value is refused. A name may come back with another value,
    // and both are then written.
    EXPECT_FALSE(m_manager.addProperty(String("Author"), String("me")));
    EXPECT_TRUE(m_manager.addProperty(String("Author"), String("you")));
    std::string manifest = text(m_manager.writeManifest());
    const char* names[] = {"\"Author\" value=\"me\"", "\"Author\" value=\"you\"", "\"DwfFrameworkVersion\" value=\"2.1\"",
                           "\"SourceProductVendor\" value=\"Vendor\"", "\"SourceProductName\" value=\"Product\"",
                           "\"SourceProductVersion\" value=\"1.0\"", "\"DwfProductVendor\" value=\"Filter vendor\"",
                           "\"DwfProductVersion\" value=\"2.0\"", "\"DwfToolkitVersion\" value=\"6.0.1.14\""};
    // The position moves on to each hit, so the names must appear in the order of the array. The
    // caller's two come first and the seven of the manager follow.
    size_t at = 0;
    for (const char* n : names) {
        size_t found = manifest.find(std::string("<dwf:Property name=") + n, at);
        ASSERT_NE(found, std::string::npos) << n << " in order in " << manifest;
        at = found;
    }
    EXPECT_EQ(countOf(manifest, "<dwf:Property "), "9");
}

TEST_F(SectionManagerTest, EmptyProductTextsStillGiveSevenProperties)
{
    // Braces are needed here: with parentheses, the row of String() arguments would be read as the
    // declaration of a function.
    EPlotSectionManager bare{String(), String(), String(), String(), String()};
    EXPECT_EQ(countOf(text(bare.writeManifest()), "<dwf:Property "), "7");
}

TEST_F(SectionManagerTest, SameDirectoryIsOneSection)
{
    SectionDescriptor first(&m_writer, String("page"), String("One"), String(), String(), String("same"));
    // The second descriptor finds its directory taken and adds no section: the title stays "One".
    // Its resources still go to the shared section, because sections are matched by directory and
    // not by descriptor object.
    SectionDescriptor second(&m_writer, String("page"), String("Two"), String(), String(), String("same"));
    EXPECT_EQ(m_manager.sectionCount(), 1u);
    EXPECT_TRUE(m_manager.addResource(&second, String("same\\r"), String("r"), String("m")));
    std::string manifest = text(m_manager.writeManifest());
    EXPECT_EQ(countOf(manifest, "<dwf:Section "), "1");
    EXPECT_NE(manifest.find("title=\"One\""), std::string::npos);
    EXPECT_NE(manifest.find("dwf:href=\"same\\r\""), std::string::npos) << manifest;
}

TEST_F(SectionManagerTest, SourceObjectIdGivenAfterRegistrationIsWritten)
{
    SectionDescriptor page(&m_writer, String("page"), String("One"), String("a.dwg"), String("provider"), String("p1"));
    // The section is already registered at this point, so the manifest must pick up an id that is
    // set later. It has to be set before writeManifest.
    page.setSourceObjectId(String("1234-ABCD"));
    std::string manifest = text(m_manager.writeManifest());
    EXPECT_NE(manifest.find("<dwf:Source provider=\"provider\" dwf:href=\"a.dwg\" objectId=\"1234-ABCD\" />"),
              std::string::npos)
        << manifest;
}

TEST_F(SectionManagerTest, SectionsFoundByDirectoryAndSource)
{
    // Both sections share the source a.dwg and differ in title and provider, so only the title can
    // tell them apart in the search by source.
    SectionDescriptor first(&m_writer, String("page"), String("One"), String("a.dwg"), String("pa"), String("p1"));
    SectionDescriptor second(&m_writer, String("page"), String("Two"), String("a.dwg"), String("pb"), String("p2"));
    String href, title, provider, directory;
    ASSERT_TRUE(m_manager.sectionSource(String("p2"), href, title));
    EXPECT_EQ(text(href), "a.dwg");
    EXPECT_EQ(text(title), "Two");
    EXPECT_FALSE(m_manager.sectionSource(String("p3"), href, title));
    // An empty title matches any section with this source, and the first one registered wins.
    // Naming the title "Two" below passes over p1 and reaches p2.
    ASSERT_TRUE(m_manager.findSectionBySource(String("a.dwg"), String(), provider, directory));
    EXPECT_EQ(text(directory), "p1") << "the first in registration order";
    ASSERT_TRUE(m_manager.findSectionBySource(String("a.dwg"), String("Two"), provider, directory));
    EXPECT_EQ(text(directory), "p2");
    EXPECT_EQ(text(provider), "pb");
    EXPECT_FALSE(m_manager.findSectionBySource(String("b.dwg"), String(), provider, directory));
}

TEST_F(SectionManagerTest, UniqueNames)
{
    String name;
    ASSERT_TRUE(m_manager.uniqueResourceName(nullptr, String("w2d"), name));
    std::string n = text(name);
    // 32 hexadecimal digits plus the four characters of ".w2d". The search below for the first
    // character that is no upper-case digit must stop at 32, the dot, which proves that all the
    // digits before it are valid.
    ASSERT_EQ(n.size(), 36u);
    EXPECT_EQ(n.substr(32), ".w2d");
    EXPECT_EQ(n.find_first_not_of("0123456789ABCDEF"), 32u);
    // With an empty extension the dot is left out too, so 32 characters remain.
    ASSERT_TRUE(m_manager.uniqueResourceName(nullptr, String(), name));
    EXPECT_EQ(text(name).size(), 32u);
    ASSERT_TRUE(m_manager.uniqueName(String("page"), name));
    EXPECT_EQ(text(name).substr(0, 5), "page_");
    // Five characters for "page_" and 32 for the digits.
    EXPECT_EQ(text(name).size(), 37u);
    String other;
    m_manager.uniqueName(String("page"), other);
    EXPECT_NE(text(name), text(other));
}

TEST_F(SectionManagerTest, ManifestIsWellFormedForIndependentReaders)
{
    ZIPTEST_REQUIRE_PEER("xmllint");
    ZIPTEST_REQUIRE_PEER("python3");
    // The title and the source hold &, <, > and quotes, which would break the XML if they were
    // written without escaping.
    SectionDescriptor page(&m_writer, String("page"), String("A & B <1>"), String("a \"b\".dwg"), String("p"), String("p1"));
    m_manager.addInterface(String("715941D4-1AC2-4545-8185-BC40E053B551"), String("ePlot"), String("http://x/y"));
    m_manager.addResource(&page, String("p1\\r.w2d"), String("2d streaming graphics"), String("application/x-w2d"));
    ziptest::writeFile(m_dir.file("manifest.xml"), text(m_manager.writeManifest()));
    std::string out;
    EXPECT_EQ(ziptest::run(m_dir.path(), "xmllint --noout manifest.xml", &out), 0) << out;
    // The script prints the namespace and local name of each element. With namespace handling
    // switched on, an element outside any namespace has None as the first part, which is what the
    // check below looks for.
    ziptest::writeFile(m_dir.file("sax.py"),
                       "import sys, xml.sax\n"
                       "from xml.sax.handler import ContentHandler, feature_namespaces\n"
                       "class H(ContentHandler):\n"
                       "    def startElementNS(self, name, qname, attrs):\n"
                       "        print(name[0], name[1])\n"
                       "p = xml.sax.make_parser()\n"
                       "p.setFeature(feature_namespaces, True)\n"
                       "p.setContentHandler(H())\n"
                       "p.parse(sys.argv[1])\n");
    ASSERT_EQ(ziptest::run(m_dir.path(), "python3 sax.py manifest.xml", &out), 0) << out;
    EXPECT_EQ(out.find("None"), std::string::npos) << "every element in the manifest namespace:\n" << out;
    EXPECT_NE(out.find("DWF-Manifest:6.0 Interface"), std::string::npos) << out;
}

} // namespace
