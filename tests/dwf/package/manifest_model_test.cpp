/*
 * Checks the manifest model as built in memory: when it counts as valid and what text it writes.
 * Tests start from the shared small manifest or from bare objects, change one part and ask isValid
 * or toString again. Validity is worked out from the parts as they are at the time of the call, so
 * a change to a list already inside a manifest shows up in the manifest. Positions handed out by
 * the model count from 1, and two external readers confirm that the written text is sound XML with
 * the intended namespaces.
 */
#include <gtest/gtest.h>

#include <string>

#include "IndependentReaders.h"
#include "ManifestFixture.h"
#include "dwf/package/GuidText.h"

using namespace DWFManifest;
using DWFUtil::String;

namespace {

// The outline gives a qualified name as the namespace in braces followed by the local name; this
// is that leading part.
const char* const kUri = "{DWF-Manifest:6.0}";

TEST(ManifestModel, SmallManifestIsWrittenExactly)
{
    ManifestRef m = tsf_test::smallManifest();
    EXPECT_TRUE(m->isValid());
    EXPECT_EQ(std::string(m->toString().toUtf8()), tsf_test::smallManifestText());
}

TEST(ManifestModel, IndependentReadersAcceptTheWrittenManifest)
{
    std::string xml = tsf_test::smallManifest()->toString().toUtf8();
    // Each tool is asked for just before its use, so the xmllint check has already run when
    // python3 is required.
    TSF_REQUIRE_PEER("xmllint");
    std::string messages;
    EXPECT_EQ(tsf_test::xmllintStatus(xml, &messages), 0) << messages;
    TSF_REQUIRE_PEER("python3");
    std::string outline = tsf_test::saxOutline(xml, &messages);
    ASSERT_FALSE(outline.empty()) << messages;
    const std::string u = kUri;
    // Every element in the manifest namespace; only the bound attributes carry it.
    std::string expected = u + "Manifest {http://www.w3.org/2000/10/XMLSchema-instance}schemaLocation=DWF-Manifest:6.0 " +
                           DWFPackage::kManifestSchemaLocation + "\n" + u + "Interfaces\n" + u + "Interface\n" + u +
                           "Properties\n" + u + "Property\n" + u + "Sections\n" + u + "Section\n" + u + "Source " + u +
                           "href=Page1/descriptor.xml\n" + u + "Toc\n" + u + "Resource " + u +
                           "href=Page1/descriptor.xml " + u + "mime=text/xml " + u + "role=descriptor\n" + u +
                           "Resource " + u + "href=Page1/A1.w2d " + u + "mime=application/x-w2d " + u +
                           "role=2d streaming graphics\n" + u + "Dependencies " + u + "sectionIndex=1\n" + u +
                           "Dependency " + u + "sectionIndex=1\n";
    EXPECT_EQ(outline, expected);
}

TEST(ManifestModel, NewManifestHasVersionAndAFreshDashedObjectId)
{
    Manifest a, b;
    EXPECT_STREQ(a.version().toUtf8(), "6.0");
    EXPECT_EQ(a.objectId().length(), 36u);
    EXPECT_NE(a.objectId(), b.objectId());
    // A new manifest has a version and an id but none of the parts that validity asks for.
    EXPECT_FALSE(a.isValid());
    std::string text = a.toString().toUtf8();
    EXPECT_NE(text.find("version=\"6.0\""), std::string::npos);
    // The written id must be the one objectId() returns, so it is made once and kept rather than
    // drawn anew at each use.
    EXPECT_NE(text.find(std::string("objectId=\"") + a.objectId().toUtf8() + "\""), std::string::npos);
}

TEST(ManifestModel, WithoutInterfacesItIsInvalidAndWritesNone)
{
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty list" : "no list");
        ManifestRef m = tsf_test::smallManifest(false);
        // A null list is accepted here and takes the old interfaces away, unlike setSections,
        // which ignores null. Null and empty must then behave alike: invalid, and no Interfaces
        // element in the text.
        m->setInterfaces(empty ? InterfacesRef(new Interfaces()) : InterfacesRef());
        EXPECT_FALSE(m->isValid());
        EXPECT_EQ(std::string(m->toString().toUtf8()).find("Interfaces"), std::string::npos);
    }
}

TEST(ManifestModel, MissingChildrenMakeItInvalid)
{
    // The parts are supplied one at a time, so each isValid call below has a known reason for its
    // answer. An empty Properties list is enough, but an empty Sections list is not.
    ManifestRef m(new Manifest(PropertiesRef(), SectionsRef(new Sections())));
    InterfacesRef interfaces(new Interfaces());
    interfaces->add(InterfaceRef(new Interface(EPlotInterface())));
    m->setInterfaces(interfaces);
    EXPECT_FALSE(m->isValid()); // no properties, no section
    m->setProperties(PropertiesRef(new Properties()));
    EXPECT_FALSE(m->isValid()); // still no section
    m->sections()->add(tsf_test::makeSection("S", "S/descriptor.xml"));
    EXPECT_TRUE(m->isValid());
    m->setSections(SectionsRef()); // ignored
    EXPECT_TRUE(m->isValid());
    PropertyRef odd(new Property(String("n"), String("v")));
    DWFXmlObjects::XmlStringAttribute type(String("type"), false);
    type.set(String("integer"));
    odd->setType(type);
    // add takes the property despite its type, and the problem surfaces at the next isValid: one
    // such property is enough to make the whole manifest invalid.
    m->properties()->add(odd);
    EXPECT_FALSE(m->isValid()); // a property of an unknown type
}

TEST(ManifestModel, DependencyIndexesAreBoundedByTheSectionCount)
{
    struct Row {
        int32_t listIndex;
        int32_t itemIndex;
        bool valid;
    };
    // The manifest has two sections, the fixture's one and "Two", so 2 is the highest index
    // allowed. Both the list's own index and that of its item are tested against it. There is no
    // lower bound: 0 and negative values pass.
    const Row rows[] = {{2, 2, true}, {3, 1, false}, {1, 3, false}, {0, 0, true}, {-1, -7, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.listIndex) + "/" + std::to_string(row.itemIndex));
        ManifestRef m = tsf_test::smallManifest(false);
        m->sections()->add(tsf_test::makeSection("Two", "Two/descriptor.xml"));
        // The constructor takes an unsigned number, so -1 goes in as 4294967295. It has to be
        // compared as a signed value again, otherwise it would exceed 2 and the last row would be
        // invalid.
        DependenciesRef list(new Dependencies(static_cast<unsigned>(row.listIndex)));
        list->add(DependencyRef(new Dependency(static_cast<unsigned>(row.itemIndex))));
        m->addDependencies(list);
        EXPECT_EQ(m->isValid(), row.valid);
    }
}

TEST(ManifestModel, InterfacesKeepTheFirstOfAnObjectId)
{
    Interfaces list;
    list.add(InterfaceRef(new Interface(String("ID-1"), String("one"), String("h1"))));
    list.add(InterfaceRef(new Interface(String("ID-1"), String("other"), String("h2"))));
    // A null reference is skipped and takes no position, so "ID-2" below is second.
    list.add(InterfaceRef());
    list.add(InterfaceRef(new Interface(String("ID-2"), String("two"), String("h3"))));
    ASSERT_EQ(list.interfaces().size(), 2u);
    EXPECT_STREQ(list.interfaces()[0]->name().toUtf8(), "one");
    EXPECT_EQ(list.indexOf(String("ID-2")), 2u);
    // A missing id gives the largest unsigned value, not 0 or -1, as positions start at 1.
    EXPECT_EQ(list.indexOf(String("ID-3")), 0xFFFFFFFFu);
    EXPECT_TRUE(list.isValid());
    list.add(InterfaceRef(new Interface(String("ID-4"), String(), String("h"))));
    EXPECT_TRUE(list.isValid()); // the empty name is set
    EXPECT_FALSE(Interfaces().isValid());
}

TEST(ManifestModel, EmptyDependencyListCarriesOnlyItsIndex)
{
    ManifestRef m = tsf_test::smallManifest(false);
    DependenciesRef empty(new Dependencies(1));
    m->addDependencies(empty);
    // Bound after the list was added, so that the binding reaches the new list and it is written
    // with the dwf prefix like its neighbours.
    m->bindNamespace(DWFXmlFramework::XmlNamespaceRef(new ManifestNamespace()), String("dwf"));
    EXPECT_TRUE(m->isValid());
    std::string text = m->toString().toUtf8();
    EXPECT_NE(text.find("</dwf:Dependencies><dwf:Dependencies dwf:sectionIndex=\"1\" /></dwf:Manifest>"),
              std::string::npos)
        << text;
    // The list is held by reference: the manifest gives back the very object that was added, at
    // position 2 behind the fixture's own.
    EXPECT_EQ(m->dependenciesAt(2).Object(), empty.Object());
}

TEST(ManifestModel, NamespaceConstructorsAndNames)
{
    ManifestNamespace plain;
    EXPECT_STREQ(plain.namespaceUri().toUtf8(), "DWF-Manifest:6.0");
    EXPECT_FALSE(plain.schemaLocation().isEmpty());
    // Names that belong to the namespace and get its prefix when bound; those in the next loop
    // stay unprefixed in the written manifest.
    for (const char* n : {"Toc", "sectionIndex", "mime", "SimpleProperty"})
        EXPECT_TRUE(plain.holdsName(String(n))) << n;
    for (const char* n : {"name", "type", "objectId", "version", "provider"})
        EXPECT_FALSE(plain.holdsName(String(n))) << n;
    // With a single string the argument is the schema location and the URI stays empty; with two,
    // the URI comes first.
    ManifestNamespace located(String("loc"));
    EXPECT_TRUE(located.namespaceUri().isEmpty());
    EXPECT_STREQ(located.schemaLocation().toUtf8(), "loc");
    ManifestNamespace both(String("urn:x"), String("loc"));
    EXPECT_STREQ(both.findName(String("Manifest"))->namespaceUri().toUtf8(), "urn:x");
}

} // namespace
