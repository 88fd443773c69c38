// The manifest read through the package reader: once per reader, and what a missing, locked,
// broken or too new manifest comes to.
#include <gtest/gtest.h>

#include <string>

#include "dwf/package/PackageConstants.h"
#include "tests/dwf/package/ManifestFixture.h"
#include "tests/dwf/package/ReaderTestSupport.h"

using readertest::DebugCapture;
using readertest::kPrefix;
using readertest::member;
using readertest::s;
using readertest::thrownCode;
using ziptest::Member;

namespace {

// Writes packages with good, damaged, locked or missing manifests and asks DwfReader for the
// model. Success is judged by the sections and properties the model holds, failure by the code
// that getManifest throws. NotFound means the package has no manifest member, MissingPart that
// there is one but no manifest came of it, and VersionTooNew passes through unchanged. A fresh
// reader is used for each package, since a reader keeps the manifest it has made.
class PackageManifest : public readertest::PackageTest {};

TEST_F(PackageManifest, IsReadOnceIntoTheModel)
{
    for (int method : {0, 8}) {
        const std::string path = write({member("manifest.xml", tsf_test::smallManifestText(), method)});
        DWFReader::DwfReader reader(s(path), s(""));
        const DWFManifest::ManifestRef manifest = reader.getManifest();
        ASSERT_TRUE(manifest);
        ASSERT_TRUE(manifest->sections());
        ASSERT_EQ(manifest->sections()->sections().size(), 1u);
        const DWFManifest::SectionRef& section = manifest->sections()->sections()[0];
        EXPECT_TRUE(section->type() == DWFPackage::kEPlotPageSectionType);
        // The title is compared in its unescaped form, with a plain ampersand.
        EXPECT_TRUE(section->title() == "First & only");
        EXPECT_EQ(section->toc()->resources().size(), 2u);
        // The second call returns the very same object, so callers share one model and a change
        // made through one reference shows in the others.
        EXPECT_EQ(reader.getManifest().Object(), manifest.Object());
    }
}

TEST_F(PackageManifest, ProductPropertiesAreSortedOut)
{
    std::string text = tsf_test::smallManifestText();
    const std::string author = "<dwf:Property name=\"Author\" value=\"&lt;me&gt;\" />";
    // Puts two product properties in front of the Author one, which is written back unchanged. The
    // fixture text must contain that exact Author element: if find failed, replace would throw
    // out_of_range.
    text.replace(text.find(author), author.size(),
                 "<dwf:Property name=\"SourceProductVendor\" value=\"V\"/>"
                 "<dwf:Property name=\"DwfProductVersion\" value=\"7\"/>" +
                     author);
    const std::string path = write({member("manifest.xml", text)});
    DWFReader::DwfReader reader(s(path), s(""));
    DWFUtil::String vendor, name, version, packager, packagerVersion;
    DWFUtil::Vector<DWFManifest::AnyPropertyRef> others;
    ASSERT_TRUE(reader.getProductInfo(vendor, name, version, packager, packagerVersion, others));
    EXPECT_TRUE(vendor == "V");
    // "DwfProductVersion" describes the packager, not the source product, so it fills
    // packagerVersion and leaves version alone.
    EXPECT_TRUE(packagerVersion == "7");
    EXPECT_TRUE(name.isEmpty());
    // Recognised properties are taken out of the list, so of the three only Author is left over.
    ASSERT_EQ(others.size(), 1u);
    EXPECT_TRUE(others[0]->name() == "Author");
    // The two shorter overloads must succeed as well, one without the leftover list and one with
    // nothing else.
    EXPECT_TRUE(reader.getProductInfo(vendor, name, version, packager, packagerVersion));
    EXPECT_TRUE(reader.getProductInfo(others));
}

TEST_F(PackageManifest, AMissingManifestIsNotFound)
{
    const std::string path = write({member("other.xml", "<a/>")});
    DWFReader::DwfReader reader(s(path), s(""));
    EXPECT_EQ(thrownCode([&] { reader.getManifest(); }), DWF::DwfResult::NotFound);
}

TEST_F(PackageManifest, TextThatMakesNoManifestIsAMissingPart)
{
    // In turn: no text, text that is not XML, a start tag cut off before its end, and well-formed
    // XML with the wrong root element.
    for (const char* text : {"", "not xml at all", "<dwf:Manifest xmlns:dwf=\"DWF-Manifest:6.0\"", "<other/>"}) {
        const std::string path = write({member("manifest.xml", text)});
        DWFReader::DwfReader reader(s(path), s(""));
        EXPECT_EQ(thrownCode([&] { reader.getManifest(); }), DWF::DwfResult::MissingPart) << text;
    }
}

TEST_F(PackageManifest, ANewerVersionPassesOut)
{
    std::string text = tsf_test::smallManifestText();
    // The version stands in two places, the namespace and the version attribute, and both are
    // raised to 9.0 so that they agree. Only the first match of each is replaced, and the fixture
    // text must contain both.
    for (const char* from : {"DWF-Manifest:6.0\" ", "version=\"6.0\""}) {
        const std::string to = std::string(from) == "version=\"6.0\"" ? "version=\"9.0\"" : "DWF-Manifest:9.0\" ";
        text.replace(text.find(from), std::string(from).size(), to);
    }
    const std::string path = write({member("manifest.xml", text)});
    DWFReader::DwfReader reader(s(path), s(""));
    EXPECT_EQ(thrownCode([&] { reader.getManifest(); }), DWF::DwfResult::VersionTooNew);
}

// The password road starts from these: a locked manifest read without the right password
// is a missing manifest, never a delivered one.
TEST_F(PackageManifest, ALockedManifestWithoutTheRightPasswordIsMissing)
{
    // The state is the one expected after the failure; the exception and the message are the same
    // for all cases.
    struct Case {
        int method;
        const char* password;
        int32_t state;
    };
    // With no password the reader stops in BadPasswordState, with a wrong one it stays Complete,
    // whether the manifest is stored or deflated.
    for (const Case c : {Case{8, "", DWFReader::DwfReader::BadPasswordState},
                         Case{0, "", DWFReader::DwfReader::BadPasswordState},
                         Case{8, "wrong", DWFReader::DwfReader::Complete},
                         Case{0, "wrong", DWFReader::DwfReader::Complete}}) {
        SCOPED_TRACE(testing::Message() << c.method << " '" << c.password << "'");
        const std::string path = write({member("manifest.xml", tsf_test::smallManifestText(), c.method, "right")});
        DebugCapture debug;
        DWFReader::DwfReader reader(s(path), s(c.password));
        // The password error of the member does not reach the caller as such; only the debug text
        // and the state tell a locked manifest from a broken one.
        EXPECT_EQ(thrownCode([&] { reader.getManifest(); }), DWF::DwfResult::MissingPart);
        EXPECT_EQ(reader.getState(), c.state);
        EXPECT_EQ(debug.text(), "Bad password\n");

        // A second reader on the same file succeeds, which shows that the password alone caused
        // the failure.
        DWFReader::DwfReader right(s(path), s("right"));
        EXPECT_TRUE(right.getManifest());
    }
}

} // namespace
