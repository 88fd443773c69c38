// Whole ePlot packages written as the export writes them: a global section, page sections
// with a W2D member each, their descriptors and the manifest, checked by independent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dwf/package/DwfWriter.h"
#include "dwf/package/EPlotDescriptors.h"
#include "dwf/package/EPlotDwfReader.h"
#include "dwf/package/EPlotSectionManager.h"
#include "dwf/package/PackageConstants.h"
#include "dwf/package/PackageReader.h"
#include "dwf/package/PageGraphicResource.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"

namespace {

using DWFUtil::String;
using namespace DWFEPlot;
using DWFWriter::DwfWriter;

// Copies the characters into a std::string, so the text of a temporary String can be kept and
// compared by content.
std::string text(const String& s) { return s.toUtf8(); }

// What write() hands back to a test. Page directories are in creation order, so index p belongs to
// the page titled "Page p+1".
struct Written {
    std::vector<std::string> pageDirectories;
    std::vector<std::string> members;
};

// Prints member names in archive order, then "--", then each member's bytes to files
// named by position (m0, m1, ...) for the XML checks.
const char* kExtract = "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "if len(sys.argv) > 2: z.setpassword(sys.argv[2].encode())\n"
                       "for n, i in enumerate(z.infolist()):\n"
                       "    open('m%d' % n, 'wb').write(z.read(i))\n"
                       "    print(i.filename)\n";

// Each test gets its own temporary directory. write() builds a.dwf there, and extract() unpacks it
// with Python into numbered files that the tests then read.
class EPlotPackage : public ::testing::Test {
protected:
    // Builds and closes one package with a global section and the given number of pages. The bytes
    // of page p depend only on p, and an empty password leaves the package unencrypted. With
    // withInterface false, the close itself is expected to fail.
    Written write(const std::string& password, int pages, bool withInterface = true)
    {
        Written w;
        // The writer receives this object's address, so the manager is declared outside the inner
        // scope and outlives it.
        EPlotSectionManager manager(String("Vendor"), String("Product"), String("1.0"), String("Us"), String("2.0"));
        {
            DwfWriter writer(String(m_dir.file("a.dwf").c_str()), &manager, String(), DWFWriter::ResourceHandlerRef(),
                             String(password.c_str()), 600);
            const DWFManifest::Interface& eplot = DWFManifest::EPlotInterface();
            if (withInterface)
                writer.addInterface(eplot.objectId(), eplot.name(), eplot.href());
            // Created before the pages but destroyed after them. The manifest therefore lists the
            // global section first, while its descriptor is stored after those of the pages.
            std::unique_ptr<EPlotGlobalDescriptor> global(manager.createGlobalSection(&writer, String("TsFilter")));
            for (int p = 0; p < pages; ++p) {
                std::string w2d = m_dir.file("page" + std::to_string(p) + ".w2d");
                // The header is 12 bytes and the trailer 10, so page 0 has 3022 bytes and page 1
                // has 4022. The size check below adds up the same parts.
                ziptest::writeFile(w2d, "(W2D V06.00)" + ziptest::sampleBytes(3000 + 1000 * p, p) + "(EndOfDWF)");
                // Destroying the page descriptor writes its XML member. Since this pointer ends
                // with each pass, every W2D member is followed directly by its own descriptor.
                std::unique_ptr<EPlotPageDescriptor> page(manager.createPageSection(
                    &writer, String(("Page " + std::to_string(p + 1)).c_str()), String("plot.plt"),
                    String("11111111-2222-3333-4444-555555555555")));
                // Copied now, because the descriptor is gone at the end of this pass.
                w.pageDirectories.push_back(text(page->directory()));
                if (p == 0) {
                    // The first page is bookmarked in the global section, as the export does.
                    EPlotBookmarkRef root(new EPlotBookmark());
                    root->addBookmark(EPlotBookmarkRef(
                        new EPlotBookmark(String("Page 1"), String("?docType=ePlot&page=") + page->directory())));
                    global->global()->setBookmark(root);
                }
                EPlotResourceRef resource(new EPlotGraphicResource());
                DWFWriter::ResourceHandlerRef handler(new DWFWriter::FileResourceHandler(
                    String(w2d.c_str()), String("2d streaming graphics"), String("application/x-w2d")));
                // Starts as NotSet, so a call that never fills in the result fails the check.
                DWF::DwfResult::Enum result = DWF::DwfResult::NotSet;
                page->addResource(result, resource, handler);
                EXPECT_EQ(result, DWF::DwfResult::Ok);
                // Finding the text at position 0 means "starts with"; the same test is used
                // throughout these tests. addResource has filled in the href, size and mime type,
                // which were unset on the new resource.
                EXPECT_EQ(text(resource->href()).rfind(text(page->directory()) + "\\", 0), 0u);
                EXPECT_EQ(resource->size(), 3012 + 1000 * p + 10);
                EXPECT_EQ(text(resource->mime()), "application/x-w2d");
                // Adding the file to the section does not list it in the page's own XML. This must
                // happen before the page descriptor is destroyed and written.
                page->page()->resources()->addResource(resource);
            }
            // Writes the global descriptor now, so that only the manifest is left for close() to
            // add as the last member.
            global.reset();
            EXPECT_EQ(writer.close(), withInterface);
            EXPECT_EQ(writer.failed(), !withInterface);
        }
        return w;
    }

    // Returns the member names in archive order and leaves the bytes of name n in the file "m"
    // plus n. An empty password adds no argument, so the script sets none.
    std::vector<std::string> extract(const std::string& password = "")
    {
        ziptest::writeFile(m_dir.file("extract.py"), kExtract);
        std::string out;
        EXPECT_EQ(ziptest::run(m_dir.path(), "python3 extract.py a.dwf " + password, &out), 0) << out;
        std::vector<std::string> names;
        size_t at = 0;
        // Splitting relies on print ending each name with a newline, the last one included.
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            names.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }

    // The pages the reader gives back; a throw fails the test.
    static DWFUtil::Vector<EPlotPageRef> pagesOf(EPlotDwfReader& reader)
    {
        try {
            return reader.getPages();
        } catch (DWF::DwfResult::Enum e) {
            ADD_FAILURE() << "reading the pages threw " << e;
        }
        // ADD_FAILURE does not leave the function, so an empty list is returned, and the caller's
        // size assertion then stops the test.
        return DWFUtil::Vector<EPlotPageRef>();
    }

    // Holds a.dwf, the extracted members and the helper scripts. A second write() or extract() in
    // the same test replaces the earlier files.
    ziptest::TempDir m_dir;
};

TEST_F(EPlotPackage, MembersInOrderAndEveryXmlMemberWellFormed)
{
    ZIPTEST_REQUIRE_PEER("python3");
    ZIPTEST_REQUIRE_PEER("unzip");
    ZIPTEST_REQUIRE_PEER("xmllint");
    Written w = write("", 2);
    std::vector<std::string> names = extract();
    // Two members for each of the two pages, then the global descriptor and the manifest. For page
    // p the W2D is at 2p and the descriptor at 2p + 1, a rule the later tests use too.
    ASSERT_EQ(names.size(), 6u);
    for (int p = 0; p < 2; ++p) {
        const std::string& dir = w.pageDirectories[p];
        EXPECT_EQ(dir.rfind(std::string(DWFPackage::kEPlotPageSectionType) + "_", 0), 0u) << dir;
        EXPECT_EQ(names[2 * p].rfind(dir + "\\", 0), 0u) << names[2 * p];
        EXPECT_EQ(names[2 * p].substr(names[2 * p].size() - 4), ".w2d");
        EXPECT_EQ(names[2 * p + 1], dir + "\\descriptor.xml");
    }
    EXPECT_EQ(names[4], "ePlotGlobal\\descriptor.xml");
    EXPECT_EQ(names[5], "manifest.xml");

    std::string out;
    EXPECT_EQ(ziptest::run(m_dir.path(), "unzip -t a.dwf", &out), 0) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    ziptest::writeFile(m_dir.file("methods.py"), "import sys, zipfile\n"
                                                 "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                                 "    print(i.compress_type, end=' ')\n");
    ASSERT_EQ(ziptest::run(m_dir.path(), "python3 methods.py a.dwf", &out), 0) << out;
    // Method 8 is deflate in the ZIP format. The trailing space comes from the script's end=' '.
    EXPECT_EQ(out, "8 8 8 8 8 8 ") << "every member deflated";
    // Members 0 and 2 are the W2D files, so only these four are XML.
    for (int m : {1, 3, 4, 5}) {
        std::string file = "m" + std::to_string(m);
        EXPECT_EQ(ziptest::run(m_dir.path(), "xmllint --noout " + file, &out), 0) << names[m] << ": " << out;
    }
    std::string page = ziptest::readFile(m_dir.file("m1"));
    // The root element is at the very first byte, so the descriptor has no XML declaration before
    // it.
    EXPECT_EQ(page.rfind("<ePlot:Page ", 0), 0u) << page;
    EXPECT_NE(page.find("xmlns:ePlot=\"DWF-ePlot:1.1\""), std::string::npos) << page;
    EXPECT_NE(page.find("name=\"Page 1\""), std::string::npos) << page;
    EXPECT_EQ(ziptest::readFile(m_dir.file("m4")).rfind("<ePlot:Global ", 0), 0u);

    std::string manifest = ziptest::readFile(m_dir.file("m5"));
    // Compares the positions of the first mention of each section. The manifest follows the order
    // of creation, not the order in which the members were stored.
    size_t global = manifest.find("name=\"ePlotGlobal\""), first = manifest.find(w.pageDirectories[0]),
           second = manifest.find(w.pageDirectories[1]);
    ASSERT_NE(global, std::string::npos) << manifest;
    EXPECT_LT(global, first);
    EXPECT_LT(first, second);
    EXPECT_NE(manifest.find("objectId=\"11111111-2222-3333-4444-555555555555\""), std::string::npos)
        << "the page's source objectId reaches the manifest:\n" << manifest;
    EXPECT_NE(manifest.find("dwf:href=\"" + w.pageDirectories[1] + "\\descriptor.xml\""), std::string::npos);
}

// The package reader gives back the manifest that was written: its text, made again from
// the parsed model, is the written member's text.
TEST_F(EPlotPackage, ReaderGivesBackTheWrittenManifest)
{
    ZIPTEST_REQUIRE_PEER("python3");
    // Both passes use the same file, so the second package replaces the first. The result must be
    // the same with and without encryption.
    for (const char* password : {"", "pw"}) {
        Written w = write(password, 2);
        std::vector<std::string> names = extract(password);
        ASSERT_EQ(names.size(), 6u);
        std::string written = ziptest::readFile(m_dir.file("m5"));
        DWFReader::DwfReader reader(String(m_dir.file("a.dwf").c_str()), String(password));
        DWFManifest::ManifestRef manifest;
        try {
            manifest = reader.getManifest();
        } catch (DWF::DwfResult::Enum e) {
            // FAIL returns from the function, which works here because a test body returns
            // nothing.
            FAIL() << "reading the manifest threw " << e << " with password '" << password << "'";
        }
        ASSERT_TRUE(manifest) << password;
        EXPECT_TRUE(manifest->isValid());
        ASSERT_TRUE(manifest->sections());
        const auto& sections = manifest->sections()->sections();
        ASSERT_EQ(sections.size(), 3u);
        EXPECT_EQ(text(sections[0]->name()), "ePlotGlobal");
        for (int p = 0; p < 2; ++p) {
            // Section 0 is the global one, so page p is section p + 1.
            const DWFManifest::SectionRef& section = sections[1 + p];
            EXPECT_EQ(text(section->name()), w.pageDirectories[p]);
            EXPECT_EQ(text(section->title()), "Page " + std::to_string(p + 1));
            EXPECT_EQ(text(section->type()), DWFPackage::kEPlotPageSectionType);
            ASSERT_TRUE(section->toc());
            // The W2D resource comes first and the descriptor second, matching the order of the
            // members. The href equals the member name exactly, backslash included.
            ASSERT_EQ(section->toc()->resources().size(), 2u);
            EXPECT_EQ(text(section->toc()->resources()[0]->href()), names[2 * p]);
            EXPECT_EQ(text(section->toc()->resources()[1]->role()), "descriptor");
            for (const std::string& member : {names[2 * p], names[2 * p + 1]})
                EXPECT_TRUE(reader.hasEntry(String(member.c_str()))) << member;
        }
        String vendor, name, version, packager, packagerVersion;
        // These values come from the strings given to the section manager in write(): the first is
        // the vendor and the last the packager version.
        ASSERT_TRUE(reader.getProductInfo(vendor, name, version, packager, packagerVersion));
        EXPECT_EQ(text(vendor), "Vendor");
        EXPECT_EQ(text(packagerVersion), "2.0");
        // The written manifest uses the "dwf" prefix, so the parsed model is bound to the same
        // prefix before its text is compared. Any attribute lost or reordered in parsing would
        // show as a difference.
        manifest->bindNamespace(DWFXmlFramework::XmlNamespaceRef(new DWFManifest::ManifestNamespace()), String("dwf"));
        EXPECT_EQ(text(manifest->toString()), written);
    }
}

// The ePlot reader gives back the pages that were written: each page, written again under
// the same prefix, is the descriptor member's text.
TEST_F(EPlotPackage, ReaderGivesBackTheWrittenPages)
{
    ZIPTEST_REQUIRE_PEER("python3");
    Written w = write("", 2);
    std::vector<std::string> names = extract();
    ASSERT_EQ(names.size(), 6u);
    EPlotDwfReader reader(String(m_dir.file("a.dwf").c_str()), String());
    DWFUtil::Vector<EPlotPageRef> pages = pagesOf(reader);
    ASSERT_EQ(pages.size(), 2u);
    for (unsigned p = 0; p < 2; ++p) {
        const EPlotPageRef& page = pages[p];
        ASSERT_TRUE(page);
        EXPECT_EQ(text(page->name()), "Page " + std::to_string(p + 1));
        ASSERT_TRUE(page->resources());
        ASSERT_EQ(page->resources()->resources().size(), 1u);
        const EPlotResourceRef& resource = page->resources()->resources()[0];
        EXPECT_EQ(text(resource->href()), names[2 * p]);
        // The size is read back from the page's XML: 3022 for the first page and 4022 for the
        // second.
        EXPECT_EQ(resource->size(), static_cast<int32_t>(3012 + 1000 * p + 10));
        page->bindNamespace(DWFXmlFramework::XmlNamespaceRef(new EPlotNamespace()), String("ePlot"));
        // Page 0 is compared with m1 and page 1 with m3, using the prefix bound on the line
        // before.
        EXPECT_EQ(text(page->toString()), ziptest::readFile(m_dir.file("m" + std::to_string(2 * p + 1))));
    }
    // The global section is fetched by its member name, since getPages() returned just the two
    // pages. Its one bookmark must still point at the first page's directory.
    EPlotGlobalRef global = reader.getGlobal(String("ePlotGlobal\\descriptor.xml"));
    ASSERT_TRUE(global);
    ASSERT_EQ(global->bookmark()->bookmarks().size(), 1u);
    EXPECT_EQ(text(global->bookmark()->bookmarks()[0]->href()), "?docType=ePlot&page=" + w.pageDirectories[0]);
}

TEST_F(EPlotPackage, PasswordEncryptsEveryMember)
{
    ZIPTEST_REQUIRE_PEER("python3");
    write("pw", 1);
    // Bit 0 of a ZIP entry's flags marks it as encrypted. The script prints that bit for each
    // member without separators.
    ziptest::writeFile(m_dir.file("flags.py"), "import sys, zipfile\n"
                                               "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                               "    print(i.flag_bits & 1, end='')\n");
    std::string out;
    ASSERT_EQ(ziptest::run(m_dir.path(), "python3 flags.py a.dwf", &out), 0) << out;
    // One page makes four members: W2D, page descriptor, global descriptor and manifest. The
    // manifest is encrypted like the rest, so even reading the structure needs the password.
    EXPECT_EQ(out, "1111");
    // Extraction with the same password shows that the members can also be decrypted, not just
    // that their flag is set.
    EXPECT_EQ(extract("pw").size(), 4u);
}

// Written whole, but no reader of ours takes it: the close says so.
TEST_F(EPlotPackage, APackageWithoutAnInterfaceFailsItsClose)
{
    ZIPTEST_REQUIRE_PEER("python3");
    // write() itself checks that the close returns false and that the writer reports failure.
    write("", 1, false);
    // All four members are present despite the failed close, so the package is refused for its
    // content and not because it was cut short.
    EXPECT_EQ(extract().size(), 4u);
    EXPECT_EQ(ziptest::readFile(m_dir.file("m3")).find("Interfaces"), std::string::npos);
    EPlotDwfReader reader(String(m_dir.file("a.dwf").c_str()), String());
    try {
        reader.getManifest();
        // Reached only when getManifest() does not throw.
        ADD_FAILURE() << "the manifest was taken";
    } catch (DWF::DwfResult::Enum e) {
        EXPECT_EQ(e, DWF::DwfResult::MissingPart);
    }
}

// A page whose W2D file is missing gets neither the member nor its listings, and the
// package's close says so.
TEST_F(EPlotPackage, MissingPageFileIsRejected)
{
    ZIPTEST_REQUIRE_PEER("python3");
    ZIPTEST_REQUIRE_PEER("unzip");
    // Braces are needed: with parentheses and nothing but String() arguments, this line would
    // declare a function instead of an object.
    EPlotSectionManager manager{String(), String(), String(), String(), String()};
    {
        DwfWriter writer(String(m_dir.file("a.dwf").c_str()), &manager, String(), DWFWriter::ResourceHandlerRef(),
                         600);
        // The title and object id are left empty to check the fallbacks: the title becomes the
        // directory, and the page still receives a name.
        std::unique_ptr<EPlotPageDescriptor> page(
            manager.createPageSection(&writer, String(), String("plot.plt"), String()));
        EXPECT_EQ(text(page->title()), text(page->directory())) << "an unnamed page is titled by its directory";
        EXPECT_FALSE(text(page->page()->name()).empty());
        // Put on the page first, as the export does.
        EPlotGraphicResourceRef graphic = CreatePageGraphicResource(*page);
        ASSERT_TRUE(graphic);
        // No file of this name is created in the temporary directory, so the handler has nothing
        // to read.
        DWFWriter::ResourceHandlerRef handler(new DWFWriter::FileResourceHandler(
            String(m_dir.file("gone.w2d").c_str()), String("2d streaming graphics"), String("application/x-w2d")));
        // Starts as Ok, so the rejection has to be written by the call and cannot be left over.
        DWF::DwfResult::Enum result = DWF::DwfResult::Ok;
        // On rejection the call also removes the graphic that was already on the page; otherwise
        // the descriptor would list a file the package does not contain.
        page->addResource(result, EPlotResourceRef(graphic), handler);
        EXPECT_EQ(result, DWF::DwfResult::ResourceRejected);
        EXPECT_TRUE(page->page()->resources()->resources().empty()) << "taken off the page";
        // A null handler is rejected with the same result as a missing file.
        page->addResource(result, EPlotResourceRef(graphic), DWFWriter::ResourceHandlerRef());
        EXPECT_EQ(result, DWF::DwfResult::ResourceRejected);
        // The descriptor is written here, after the rejection. The writer remembers the failure,
        // so the close reports it although nothing else goes wrong.
        page.reset();
        EXPECT_FALSE(writer.close());
        EXPECT_TRUE(writer.failed());
    }
    std::vector<std::string> names = extract();
    // Just the page descriptor and the manifest, since this test creates no global section.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0].find("\\descriptor.xml"), std::string::npos);
    // Searching for "Resource" covers both the list element and its entries, so an empty list must
    // not be written either.
    EXPECT_EQ(ziptest::readFile(m_dir.file("m0")).find("Resource"), std::string::npos);
    const std::string manifest = ziptest::readFile(m_dir.file("m1"));
    EXPECT_EQ(manifest.find(".w2d"), std::string::npos) << manifest;
    std::string out;
    // The archive itself is intact; it is the close result that tells the caller a page is
    // incomplete.
    EXPECT_EQ(ziptest::run(m_dir.path(), "unzip -t a.dwf", &out), 0) << out;
}

// Descriptors still alive when the package closes are written by the close; destroyed after
// the writer, they write nothing more and free what they hold.
TEST_F(EPlotPackage, LiveDescriptorsAreWrittenByTheClose)
{
    ZIPTEST_REQUIRE_PEER("python3");
    ZIPTEST_REQUIRE_PEER("xmllint");
    EPlotSectionManager manager(String("Vendor"), String("Product"), String("1.0"), String("Us"), String("2.0"));
    // Declared outside the writer's scope so that they outlive it, and after the manager so that
    // they are destroyed before it.
    std::unique_ptr<EPlotGlobalDescriptor> global;
    std::unique_ptr<EPlotPageDescriptor> page;
    {
        DwfWriter writer(String(m_dir.file("a.dwf").c_str()), &manager, String(), DWFWriter::ResourceHandlerRef(),
                         600);
        const DWFManifest::Interface& eplot = DWFManifest::EPlotInterface();
        writer.addInterface(eplot.objectId(), eplot.name(), eplot.href());
        global.reset(manager.createGlobalSection(&writer, String("TsFilter")));
        page.reset(manager.createPageSection(&writer, String("Sheet 1"), String("plot.plt"), String()));
        ziptest::writeFile(m_dir.file("p.w2d"), "(W2D V06.00)(EndOfDWF)");
        DWFWriter::ResourceHandlerRef handler(new DWFWriter::FileResourceHandler(
            String(m_dir.file("p.w2d").c_str()), String("2d streaming graphics"), String("application/x-w2d")));
        DWF::DwfResult::Enum result = DWF::DwfResult::NotSet;
        page->addResource(result, EPlotResourceRef(CreatePageGraphicResource(*page)), handler);
        ASSERT_EQ(result, DWF::DwfResult::Ok);
        // Live descriptors do not make the close fail: it writes them itself and returns true.
        EXPECT_TRUE(writer.close());
        EXPECT_FALSE(writer.failed());
    }
    // A destructor cannot return a value, so its outcome is read through this static call right
    // after the scope ends. It reports the outstanding descriptors even though close() succeeded.
    EXPECT_EQ(DwfWriter::lastDestructionResult(), DWF::DwfResult::DescriptorsOutstanding);
    // The surviving descriptor knows that its writer is gone, which is how its own destruction can
    // avoid using it.
    EXPECT_TRUE(page->writerLost());
    // Copied before the reset below destroys the descriptor.
    const std::string directory = text(page->directory());
    // Both are destroyed before the archive is examined, so anything they still wrote would show
    // up in the member count.
    page.reset();
    global.reset();

    std::vector<std::string> names = extract();
    ASSERT_EQ(names.size(), 4u);
    // Here the close writes the descriptors in creation order, global before page. In write() it
    // is the other way round, because there each descriptor is destroyed by hand.
    EXPECT_EQ(names[1], "ePlotGlobal\\descriptor.xml");
    EXPECT_EQ(names[2], directory + "\\descriptor.xml");
    EXPECT_EQ(ziptest::readFile(m_dir.file("m1")).rfind("<ePlot:Global ", 0), 0u);
    EXPECT_EQ(ziptest::readFile(m_dir.file("m2")).rfind("<ePlot:Page ", 0), 0u);
    std::string out;
    // m0 is the W2D file and is left out; the others are the two descriptors and the manifest.
    for (const char* member : {"m1", "m2", "m3"})
        EXPECT_EQ(ziptest::run(m_dir.path(), std::string("xmllint --noout ") + member, &out), 0) << out;
    const std::string manifest = ziptest::readFile(m_dir.file("m3"));
    EXPECT_NE(manifest.find("dwf:href=\"ePlotGlobal\\descriptor.xml\""), std::string::npos) << manifest;
    EPlotDwfReader reader(String(m_dir.file("a.dwf").c_str()), String());
    DWFUtil::Vector<EPlotPageRef> pages = pagesOf(reader);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(text(pages[0]->name()), "Sheet 1");
}

// Names outside ASCII in section directories and requested member names: stored as UTF-8
// and flagged so, found by zipfile under their own text and by this project's reader.
TEST_F(EPlotPackage, NamesOutsideAsciiAreFoundByEveryReader)
{
    ZIPTEST_REQUIRE_PEER("python3");
    ZIPTEST_REQUIRE_PEER("unzip");
    // The names mix multi-byte characters with spaces, quotes, an ampersand and angle brackets, so
    // they test escaping in the XML as well as encoding in the archive.
    const char* const directories[] = {"Seite \xC3\xA9", "\xE2\x82\xAC & <1>", "\xE6\x97\xA5\xE6\x9C\xAC"};
    const char* const requested[] = {"Grundri\xC3\x9F \"a\" 'b'", "plain", "\xE5\x9B\xB3"};
    std::vector<std::string> members;
    EPlotSectionManager manager{String(), String(), String(), String(), String()};
    {
        DwfWriter writer(String(m_dir.file("a.dwf").c_str()), &manager, String(), DWFWriter::ResourceHandlerRef(),
                         600);
        const DWFManifest::Interface& eplot = DWFManifest::EPlotInterface();
        writer.addInterface(eplot.objectId(), eplot.name(), eplot.href());
        for (int p = 0; p < 3; ++p) {
            // This variant takes the directory as its last argument instead of generating one. The
            // same text is used as the title, which the page name is compared with at the end.
            std::unique_ptr<EPlotPageDescriptor> page(manager.createPageSectionIn(
                &writer, String(directories[p]), String("plot.plt"), String("Product"), String(), String(directories[p])));
            const std::string w2d = m_dir.file("page" + std::to_string(p) + ".w2d");
            ziptest::writeFile(w2d, "(W2D V06.00)(EndOfDWF)");
            DWFWriter::ResourceHandlerRef handler(new DWFWriter::FileResourceHandler(
                String(w2d.c_str()), String("2d streaming graphics"), String("application/x-w2d")));
            // Only the base name is requested; the directory and the .w2d extension are added by
            // the package, as the href check below shows.
            handler->setRequestedName(String(requested[p]));
            EPlotGraphicResourceRef graphic = CreatePageGraphicResource(*page);
            DWF::DwfResult::Enum result = DWF::DwfResult::NotSet;
            page->addResource(result, EPlotResourceRef(graphic), handler);
            ASSERT_EQ(result, DWF::DwfResult::Ok);
            // Two names are stored per page, so the W2D of page p is at index 2p, which the last
            // loop depends on.
            members.push_back(text(graphic->href()));
            EXPECT_EQ(members.back(), std::string(directories[p]) + "\\" + requested[p] + ".w2d");
            members.push_back(std::string(directories[p]) + "\\descriptor.xml");
        }
        EXPECT_TRUE(writer.close());
    }
    // Python's zipfile decodes a name as UTF-8 only if flag 0x800 is set, so a missing flag makes
    // getinfo() raise an error and the script fail. The slice drops the empty piece after the last
    // newline.
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                         "for n in sys.stdin.read().split('\\n')[:-1]:\n"
                         "    i = z.getinfo(n)\n"
                         "    print(len(z.read(i)) > 0, i.flag_bits & 0x800)\n";
    ziptest::writeFile(m_dir.file("lookup.py"), script);
    std::string list, expected;
    for (const std::string& m : members) {
        list += m + "\n";
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // pass as ASCII.
        bool ascii = std::all_of(m.begin(), m.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // All three directories contain bytes above 0x7F, so with these names each expected line
        // is "True 2048", even for the file requested as "plain".
        expected += std::string("True ") + (ascii ? "0" : "2048") + "\n";
    }
    // The names go through a file and standard input, so their quotes, spaces and ampersands need
    // no escaping for the shell.
    ziptest::writeFile(m_dir.file("names.txt"), list);
    std::string out;
    EXPECT_EQ(ziptest::run(m_dir.path(), "python3 lookup.py a.dwf < names.txt", &out), 0) << out;
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ziptest::run(m_dir.path(), "unzip -t a.dwf", &out), 0) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;

    EPlotDwfReader reader(String(m_dir.file("a.dwf").c_str()), String());
    for (const std::string& m : members)
        EXPECT_TRUE(reader.hasEntry(String(m.c_str()))) << m;
    DWFUtil::Vector<EPlotPageRef> pages = pagesOf(reader);
    ASSERT_EQ(pages.size(), 3u);
    for (unsigned p = 0; p < 3; ++p) {
        EXPECT_EQ(text(pages[p]->name()), directories[p]);
        ASSERT_EQ(pages[p]->resources()->resources().size(), 1u);
        // The href read from the page's XML equals the member name, so the escaped characters come
        // back unchanged.
        EXPECT_EQ(text(pages[p]->resources()->resources()[0]->href()), members[2 * p]);
    }
}

TEST_F(EPlotPackage, PageTitleNamesAnUnnamedPage)
{
    EPlotSectionManager manager{String(), String(), String(), String(), String()};
    DwfWriter writer(String(m_dir.file("a.dwf").c_str()), &manager, String(), DWFWriter::ResourceHandlerRef(), 600);
    // Built directly instead of through the manager, and declared after the writer so that it is
    // destroyed first.
    EPlotPageDescriptor page(&writer, String("t"), String(), String(), String("dir"));
    // The new page has no name, which is the condition for the next call to supply one.
    EXPECT_EQ(page.setPage(EPlotPageRef(new EPlotPage())), DWF::DwfResult::Ok);
    // Setting the title also names the page, but only while the page has no name.
    page.setTitle(String("Sheet"));
    EXPECT_EQ(text(page.page()->name()), "Sheet");
    // The page is already called "Sheet", so this changes the section title and leaves the name
    // alone.
    page.setTitle(String("Other"));
    EXPECT_EQ(text(page.page()->name()), "Sheet");
    EXPECT_EQ(text(page.title()), "Other");
}

} // namespace
