/*
 * Feeds manifest XML through a ManifestBuilder and checks what comes out. A test puts a document
 * together from default fragments, hands it to parse, and looks at two separate outcomes: a
 * number, 0 when the reading went through and negative when it was stopped, and a manifest
 * reference, which can be null even when the number is 0. Structural gaps show up as the null
 * manifest, while a refused version or unreadable XML shows up as the negative number. The
 * remaining tests follow the finished manifest into its sections, properties and dependencies to
 * see what was kept, dropped or defaulted.
 */
#include <gtest/gtest.h>

#include <string>

#include "ManifestFixture.h"
#include "ParseSupport.h"
#include "dwf/package/ManifestBuilders.h"
#include "tests/support/seeds.h"

using namespace DWFManifest;
using DWFManifestBuilders::ManifestBuilder;
using DWFUtil::String;

namespace {

// The two fields have to be read separately. A document without sections gives result 0 and a null
// manifest, so a test must assert the manifest before it follows the reference.
struct Parsed {
    int32_t result;
    ManifestRef manifest;
};

Parsed parse(const std::string& xml)
{
    // The builder is held here as well as handed over, because the manifest is asked of it after
    // the text has been read.
    DWFUtil::ObjectRef<ManifestBuilder> root(new ManifestBuilder());
    int32_t result = tsf_test::buildFrom(DWFXmlBuilder::XmlBuilderRef(root), xml);
    return {result, root->manifest()};
}

// A valid manifest around the given parts; each "%" part replaces a default.
std::string manifestWith(const std::string& rootAttributes, const std::string& interfaces,
                         const std::string& properties, const std::string& sections, const std::string& rest = "")
{
    // The root attributes are joined straight onto the namespace declaration, so a non-empty
    // rootAttributes must begin with a blank. The 6.0 in the declared namespace matters too: it
    // supplies the version when no version attribute is given.
    return "<dwf:Manifest xmlns:dwf=\"DWF-Manifest:6.0\"" + rootAttributes + ">" + interfaces + properties + sections +
           rest + "</dwf:Manifest>";
}

const std::string kInterfaces =
    "<dwf:Interfaces><dwf:Interface objectId=\"I1\" name=\"ePlot\" href=\"h\"/></dwf:Interfaces>";
const std::string kProperties = "<dwf:Properties/>";
// About the least a section can hold and still be kept: a source, and a table of contents with one
// resource. Tests that need a rejected section leave one of these out.
const std::string kSection = "<dwf:Section name=\"S\"><dwf:Source href=\"s.xml\"/>"
                             "<dwf:Toc><dwf:Resource href=\"s.xml\"/></dwf:Toc></dwf:Section>";
const std::string kSections = "<dwf:Sections>" + kSection + "</dwf:Sections>";

// Varies the root attributes alone; the children stay complete, so a missing manifest can be put
// down to the attributes.
std::string plain(const std::string& rootAttributes = " version=\"6.0\" objectId=\"X\"")
{
    return manifestWith(rootAttributes, kInterfaces, kProperties, kSections);
}

// Writes a model, reads the text back and writes it again; the second text must equal the first
// byte for byte, which also covers attribute order and escaping.
TEST(ManifestBuilders, WrittenManifestReadsBackEqual)
{
    ManifestRef written = tsf_test::smallManifest();
    std::string text = written->toString().toUtf8();
    // The leading "M" goes into the seed alone; text itself stays unchanged for the reads below.
    tsf_test::write_fuzz_seed("manifest_parse", "small-manifest.xml", "M" + text);
    // The same text is read under three chunk values, from 1 up to the largest 32-bit number. The
    // expectations are the same in each round, so the way the text is cut up must not show in the
    // model.
    for (ULONG chunk : {1u, 13u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(chunk);
        DWFUtil::ObjectRef<ManifestBuilder> root(new ManifestBuilder());
        ASSERT_EQ(tsf_test::buildFrom(DWFXmlBuilder::XmlBuilderRef(root), text, chunk), 0);
        ManifestRef read = root->manifest();
        ASSERT_TRUE(read);
        EXPECT_STREQ(read->objectId().toUtf8(), "00112233-4455-6677-8899-AABBCCDDEEFF");
        ASSERT_EQ(read->sections()->sections().size(), 1u);
        const SectionRef& s = read->sections()->sections()[0];
        // The ampersand comes back as a plain character, although XML requires it to be escaped in
        // the written text.
        EXPECT_STREQ(s->title().toUtf8(), "First & only");
        // resourceAt counts from 1, so 2 is the second resource, whereas the plain lists beside it
        // are indexed from 0.
        EXPECT_STREQ(s->toc()->resourceAt(2)->role().toUtf8(), "2d streaming graphics");
        EXPECT_STREQ(read->properties()->properties()[0]->name().toUtf8(), "Author");
        // Bound afresh, the read model writes what the model it came from wrote.
        read->bindNamespace(DWFXmlFramework::XmlNamespaceRef(new ManifestNamespace()), String("dwf"));
        EXPECT_EQ(std::string(read->toString().toUtf8()), text);
    }
}

// The version is judged as a number but kept as text. 7.0 is the highest value accepted here and
// 7.01 already gives -25. A text that holds no number, such as "abc" or "", passes and is handed
// back unchanged, so version() cannot be taken to be numeric.
TEST(ManifestBuilders, VersionRule)
{
    struct Row {
        const char* attributes;
        int32_t result;
        const char* version; // null: no manifest
    };
    // The 1e400 rows lie outside the range of a double: the positive one counts as above the
    // limit, even behind leading blanks, and the negative one as below it. In the last two rows a
    // missing attribute gives the 6.0 of the namespace, and a prefixed dwf:version is read like a
    // plain one.
    const Row rows[] = {
        {" version=\"7.0\" objectId=\"X\"", 0, "7.0"},
        {" version=\"7.01\" objectId=\"X\"", -25, nullptr},
        {" version=\"7.5\" objectId=\"X\"", -25, nullptr},
        {" version=\"abc\" objectId=\"X\"", 0, "abc"},
        {" version=\"  1e400\" objectId=\"X\"", -25, nullptr},
        {" version=\"-1e400\" objectId=\"X\"", 0, "-1e400"},
        {" version=\"\" objectId=\"X\"", 0, ""},
        {" objectId=\"X\"", 0, "6.0"},
        {" dwf:version=\"6.5\" objectId=\"X\"", 0, "6.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attributes);
        Parsed p = parse(plain(row.attributes));
        EXPECT_EQ(p.result, row.result);
        // This has to stop the test on a mismatch, since the version check below would otherwise
        // follow a null reference.
        ASSERT_EQ(static_cast<bool>(p.manifest), row.version != nullptr);
        if (row.version) {
            EXPECT_STREQ(p.manifest->version().toUtf8(), row.version);
        }
    }
}

TEST(ManifestBuilders, VersionOfTheDeclaredNamespaceWhenTheAttributeIsMissing)
{
    std::string xml = plain(" objectId=\"X\"");
    // With no version attribute in the text, the first "6.0" is the one inside the namespace
    // declaration. It becomes DWF-Manifest:9.0, and since 9.0 is above 7.0 the document is refused
    // as if the attribute had said so.
    xml.replace(xml.find("6.0"), 3, "9.0");
    EXPECT_EQ(parse(xml).result, -25);
}

TEST(ManifestBuilders, MissingObjectIdGetsAFreshOne)
{
    Parsed p = parse(plain(" version=\"6.0\""));
    ASSERT_TRUE(p.manifest);
    // The value differs from run to run, so just the length is checked: 32 hexadecimal digits and
    // four dashes make 36.
    EXPECT_EQ(p.manifest->objectId().length(), 36u);
}

// These documents are well-formed XML, so the reading itself succeeds with 0 and the gap shows in
// the null manifest alone. Code that tests just the result would miss it.
TEST(ManifestBuilders, MissingStructureYieldsNoManifest)
{
    struct Row {
        const char* what;
        std::string xml;
    };
    const std::string attrs = " version=\"6.0\" objectId=\"X\"";
    // Each row spoils one thing in an otherwise complete document. The dependency row points at
    // section 2 while kSections holds one section. In the last row a good Sections element comes
    // first, yet the empty one after it still costs the manifest.
    const Row rows[] = {
        {"no interfaces", manifestWith(attrs, "", kProperties, kSections)},
        {"empty interfaces", manifestWith(attrs, "<dwf:Interfaces/>", kProperties, kSections)},
        {"no properties", manifestWith(attrs, kInterfaces, "", kSections)},
        {"no sections", manifestWith(attrs, kInterfaces, kProperties, "")},
        {"empty sections", manifestWith(attrs, kInterfaces, kProperties, "<dwf:Sections/>")},
        {"empty toc", manifestWith(attrs, kInterfaces, kProperties,
                                   "<dwf:Sections><dwf:Section name=\"S\"><dwf:Source href=\"s\"/><dwf:Toc/>"
                                   "</dwf:Section></dwf:Sections>")},
        {"section without source", manifestWith(attrs, kInterfaces, kProperties,
                                                "<dwf:Sections><dwf:Section name=\"S\"><dwf:Toc><dwf:Resource "
                                                "href=\"s\"/></dwf:Toc></dwf:Section></dwf:Sections>")},
        {"dependency beyond the sections",
         manifestWith(attrs, kInterfaces, kProperties, kSections,
                      "<dwf:Dependencies dwf:sectionIndex=\"1\"><dwf:Dependency dwf:sectionIndex=\"2\"/>"
                      "</dwf:Dependencies>")},
        {"second sections element empty", manifestWith(attrs, kInterfaces, kProperties, kSections, "<dwf:Sections/>")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Parsed p = parse(row.xml);
        EXPECT_EQ(p.result, 0);
        EXPECT_FALSE(p.manifest);
    }
}

// A required attribute that is missing or unreadable still leaves its text or 0 set, so
// these documents give a manifest.
TEST(ManifestBuilders, MissingOrUnreadableAttributesReadAsEmptyOrZero)
{
    struct Row {
        const char* what;
        std::string xml;
    };
    const std::string attrs = " version=\"6.0\" objectId=\"X\"";
    // The last two rows give a sectionIndex that cannot be used: "one" is no number, and
    // 99999999999 does not fit into 32 bits. Both read as 0, just like the missing attribute in
    // the row before them.
    const Row rows[] = {
        {"resource without href", manifestWith(attrs, kInterfaces, kProperties,
                                               "<dwf:Sections><dwf:Section name=\"S\"><dwf:Source href=\"s\"/>"
                                               "<dwf:Toc><dwf:Resource role=\"r\"/></dwf:Toc></dwf:Section>"
                                               "</dwf:Sections>")},
        {"interface without href",
         manifestWith(attrs, "<dwf:Interfaces><dwf:Interface objectId=\"I\" name=\"n\"/></dwf:Interfaces>",
                      kProperties, kSections)},
        {"dependencies without index", manifestWith(attrs, kInterfaces, kProperties, kSections, "<dwf:Dependencies/>")},
        {"index that is no number",
         manifestWith(attrs, kInterfaces, kProperties, kSections, "<dwf:Dependencies dwf:sectionIndex=\"one\"/>")},
        {"index out of range", manifestWith(attrs, kInterfaces, kProperties, kSections,
                                            "<dwf:Dependencies dwf:sectionIndex=\"99999999999\"/>")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Parsed p = parse(row.xml);
        EXPECT_EQ(p.result, 0);
        ASSERT_TRUE(p.manifest);
        // For the first two rows the list is empty and nothing is checked here. For the others 0
        // is an index that validation accepts, which is why the manifest survives.
        for (const DependenciesRef& d : p.manifest->dependencies())
            EXPECT_EQ(d->sectionIndex(), 0);
    }
}

// A section without a source is dropped by itself and does not spoil its neighbours. The manifest
// remains because "S" is left; when the dropped section is the sole one, no manifest is given.
TEST(ManifestBuilders, SectionWithoutSourceIsLeftOut)
{
    std::string sections = "<dwf:Sections><dwf:Section name=\"A\"><dwf:Toc><dwf:Resource href=\"a\"/></dwf:Toc>"
                           "</dwf:Section>" +
                           kSection + "</dwf:Sections>";
    Parsed p = parse(manifestWith(" version=\"6.0\"", kInterfaces, kProperties, sections));
    ASSERT_TRUE(p.manifest);
    ASSERT_EQ(p.manifest->sections()->sections().size(), 1u);
    EXPECT_STREQ(p.manifest->sections()->sections()[0]->name().toUtf8(), "S");
}

TEST(ManifestBuilders, InterfacesAndPropertiesAreFiltered)
{
    // Both interfaces carry objectId "I", so the later one, "b", is refused and "a" stays.
    std::string interfaces = "<dwf:Interfaces><dwf:Interface objectId=\"I\" name=\"a\" href=\"h\"/>"
                             "<dwf:Interface objectId=\"I\" name=\"b\" href=\"h\"/></dwf:Interfaces>";
    // Of these four, two are kept. "a" stays but loses its type "string", "b" is refused for its
    // type "integer", "c" stays with its type "int", and the last one, which repeats name "a" and
    // value "1", is not taken.
    std::string properties = "<dwf:Properties>"
                             "<dwf:Property name=\"a\" value=\"1\" type=\"string\"/>"
                             "<dwf:Property name=\"b\" value=\"2\" type=\"integer\"/>"
                             "<SimpleProperty name=\"c\" value=\"3\" type=\"int\" units=\"mm\" category=\"k\"/>"
                             "<dwf:SimpleProperty name=\"a\" value=\"1\"/>"
                             "</dwf:Properties>";
    Parsed p = parse(manifestWith(" version=\"6.0\"", interfaces, properties, kSections));
    ASSERT_TRUE(p.manifest);
    EXPECT_EQ(p.manifest->interfaces()->interfaces().size(), 1u);
    EXPECT_STREQ(p.manifest->interfaces()->interfaces()[0]->name().toUtf8(), "a");
    const auto& list = p.manifest->properties()->properties();
    ASSERT_EQ(list.size(), 2u);
    auto* first = dynamic_cast<Property*>(list[0].Object());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->typeIsSet()); // "string" is dropped
    // Index 1 holds the third property of the document, because the second was refused.
    auto* third = dynamic_cast<SimpleProperty*>(list[1].Object());
    ASSERT_NE(third, nullptr);
    // A SimpleProperty element makes an object that is not a Property, so code that casts the list
    // entries must be ready for null.
    EXPECT_EQ(dynamic_cast<Property*>(list[1].Object()), nullptr);
    EXPECT_STREQ(third->type().toUtf8(), "int");
    EXPECT_STREQ(third->units().toUtf8(), "mm");
    EXPECT_STREQ(third->category().toUtf8(), "k");
    // The attributes are written in the model's own order, with category ahead of type and value
    // last, not in the order they were read.
    EXPECT_STREQ(third->toString().toUtf8(),
                 "<SimpleProperty name=\"c\" category=\"k\" type=\"int\" units=\"mm\" value=\"3\" />");
}

TEST(ManifestBuilders, PrefixesDoNotMatterAndUnknownElementsAreDropped)
{
    // Elements are matched by their local name: the undeclared prefix x and no prefix at all work
    // as well as m. The Sections element inside Unknown must go with its parent, or section "Z"
    // would come first below. The two resources are equal on purpose, so one is left.
    std::string xml = "<m:Manifest xmlns:m=\"DWF-Manifest:6.0\" version=\"6.0\">"
                      "<Interfaces><x:Interface objectId=\"I\" name=\"n\" href=\"h\"/></Interfaces>"
                      "<Unknown><Sections><Section name=\"Z\"/></Sections></Unknown>"
                      "<m:Properties><Extra/><Property name=\"p\" value=\"&lt;v&gt;\">t&lt;</Property></m:Properties>"
                      "<Sections><Section name=\"S\" type=\"T\"><Source m:href=\"s.xml\" provider=\"P\" objectId=\"O\"/>"
                      "<Toc><Resource m:role=\"descriptor\" m:mime=\"text/xml\" m:href=\"s.xml\"/>"
                      "<Resource m:role=\"descriptor\" m:mime=\"text/xml\" m:href=\"s.xml\"/></Toc></Section>"
                      "</Sections></m:Manifest>";
    Parsed p = parse(xml);
    ASSERT_TRUE(p.manifest);
    const SectionRef& s = p.manifest->sections()->sections()[0];
    EXPECT_STREQ(s->name().toUtf8(), "S");
    EXPECT_STREQ(s->type().toUtf8(), "T");
    EXPECT_STREQ(s->source()->href().toUtf8(), "s.xml");
    EXPECT_STREQ(s->source()->provider().toUtf8(), "P");
    EXPECT_STREQ(s->source()->objectId().toUtf8(), "O");
    EXPECT_EQ(s->toc()->resources().size(), 1u);
    EXPECT_STREQ(s->toc()->resourceAt(1)->mime().toUtf8(), "text/xml");
    const auto* prop = dynamic_cast<Property*>(p.manifest->properties()->properties()[0].Object());
    // An attribute value arrives with its entities resolved, unlike the element text checked next.
    EXPECT_STREQ(prop->value().toUtf8(), "<v>");
    EXPECT_STREQ(prop->text().toUtf8(), "t&lt;"); // text stays as written
}

TEST(ManifestBuilders, DependenciesReadTheirIndexes)
{
    // The indexes appear with and without a prefix, negative, and missing. The first list points
    // at section 1, the one section there is, so the document remains valid.
    std::string rest = "<dwf:Dependencies dwf:sectionIndex=\"1\"><dwf:Dependency sectionIndex=\"-3\"/>"
                       "<dwf:Dependency/></dwf:Dependencies><Dependencies sectionIndex=\"0\"/>";
    Parsed p = parse(manifestWith(" version=\"6.0\"", kInterfaces, kProperties, kSections, rest));
    ASSERT_TRUE(p.manifest);
    ASSERT_EQ(p.manifest->dependencies().size(), 2u);
    // dependenciesAt counts from 1, so this is the first Dependencies element; the inner lists
    // below are indexed from 0.
    const DependenciesRef& first = p.manifest->dependenciesAt(1);
    EXPECT_EQ(first->sectionIndex(), 1);
    ASSERT_EQ(first->dependencies().size(), 2u);
    EXPECT_EQ(first->dependencies()[0]->sectionIndex(), -3);
    // A Dependency without an index is kept and reads as 0.
    EXPECT_EQ(first->dependencies()[1]->sectionIndex(), 0);
}

TEST(ManifestBuilders, BadDocumentsGiveNegativeResults)
{
    struct Row {
        const char* what;
        std::string xml;
        int32_t result;
    };
    // 600 nested elements, all properly closed. Unknown elements are otherwise dropped without
    // harm, so the depth is what makes this document fail.
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += "<a>";
    for (int i = 0; i < 600; ++i)
        deep += "</a>";
    // An empty text and one of blanks alone both give -2, while text that has content but cannot
    // be read to its end as XML gives -9. The nested elements follow a complete set of children,
    // so a good beginning does not leave a manifest behind.
    const Row rows[] = {
        {"no markup at all", "this is no manifest", -9},
        {"blanks only", " \r\n\t ", -2},
        {"unclosed root", "<dwf:Manifest version=\"6.0\"><dwf:Sections>", -9},
        {"empty", "", -2},
        {"deeply nested", manifestWith(" version=\"6.0\"", kInterfaces, kProperties, kSections, deep), -9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Parsed p = parse(row.xml);
        // Holds the sign rule apart from the exact codes: a row changed to 0 or a positive number
        // would still fail here.
        EXPECT_LT(p.result, 0);
        EXPECT_EQ(p.result, row.result);
        EXPECT_FALSE(p.manifest);
    }
}

} // namespace
