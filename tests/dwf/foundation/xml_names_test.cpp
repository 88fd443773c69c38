/*
 * Checks XML names and the things that carry them: plain names, namespaces that hold a set of
 * names, entities that own a name, and element objects. A name starts as bare text and is later
 * tied to a namespace, by resolving or binding, which swaps the handle for the name object held by
 * the namespace. Prefix mappings then decide how the name is written out. Many checks compare
 * object addresses, since sharing one name object is part of what is promised.
 */
#include <gtest/gtest.h>

#include <string>

#include "dwf/foundation/XmlNamedEntity.h"
#include "dwf/foundation/XmlObject.h"

using DWFUtil::String;
using namespace DWFXmlFramework;

namespace {

String S(const char* text) { return String(text, true); }

TEST(XmlNames, LocalNameFallsBackToTheWrittenName)
{
    EXPECT_TRUE(XmlName(S("Page")).localName() == "Page");
    EXPECT_TRUE(XmlName(S("DWF-ePlot:1.1"), S("Page")).localName() == "Page");
    // The fallback applies to a name made from written text alone; with a URI and an empty local
    // name the result stays empty.
    EXPECT_TRUE(XmlName(S("DWF-ePlot:1.1"), String()).localName().isEmpty());
    EXPECT_TRUE(XmlName(S("urn:x"), S("Page"), S("x:Page")).writtenName() == "x:Page");
    EXPECT_TRUE(XmlName().isEmpty());
    XmlName copy(XmlName(S("u"), S("l"), S("w")));
    EXPECT_EQ(copy.refCount(), 0u);
    EXPECT_TRUE(copy.namespaceUri() == "u");
}

TEST(XmlNames, QualifiedNameUsesTheDeclaredPrefix)
{
    XmlPrefixMappingMap mappings;
    XmlName page(S("DWF-ePlot:1.1"), S("Page"));
    EXPECT_TRUE(page.qualifiedName(mappings) == "Page");
    mappings.add(S("DWF-ePlot:1.1"), XmlPrefixMappingRef(new XmlPrefixMapping(S("DWF-ePlot:1.1"), S("ePlot"), String())));
    EXPECT_TRUE(page.qualifiedName(mappings) == "ePlot:Page");
    // A URI already declared keeps its first mapping.
    mappings.add(S("DWF-ePlot:1.1"), XmlPrefixMappingRef(new XmlPrefixMapping(S("DWF-ePlot:1.1"), S("other"), String())));
    EXPECT_TRUE(page.qualifiedName(mappings) == "ePlot:Page");
    // This overload takes the prefix itself. An empty prefix adds no colon, and an empty local
    // name gives empty text even when a prefix is there.
    EXPECT_TRUE(page.qualifiedName(String()) == "Page");
    mappings.remove(S("DWF-ePlot:1.1"));
    EXPECT_TRUE(page.qualifiedName(mappings) == "Page");
    EXPECT_TRUE(XmlName(S("u"), String()).qualifiedName(S("p")).isEmpty());
    EXPECT_TRUE(page.version() == "1.1");
    EXPECT_TRUE(XmlName(S("Page")).version().isEmpty());
}

TEST(XmlNames, NamespaceVersionText)
{
    // The version is what follows the last colon, so DWF:a:b gives b. Without a colon, or without
    // DWF in front as in Manifest:6.0, it is empty.
    const struct {
        const char* uri;
        const char* version;
    } rows[] = {{"DWF-Manifest:6.0", "6.0"}, {"DWF-ePlot:1.1", "1.1"}, {"Manifest:6.0", ""},
                {"", ""},                    {"DWF-x", ""},            {"DWF:a:b", "b"}};
    for (const auto& row : rows)
        EXPECT_TRUE(NamespaceVersion(S(row.uri)) == row.version) << row.uri;
}

XmlNamespaceRef ePlotNamespace(const char* location)
{
    // The constructor gets pointers to these locals, which are gone after the return, so the
    // namespace must not rely on them later. The location matters to bindNamespace, which adds no
    // mapping when it is empty.
    String uri("DWF-ePlot:1.1", true), loc(location, true);
    XmlNamespaceRef ns(new XmlNamespace(&uri, &loc));
    ns->addName(XmlNameRef(new XmlName(uri, S("Page"))));
    ns->addName(XmlNameRef(new XmlName(uri, S("name"))));
    return ns;
}

TEST(XmlNamespaces, FindNameNeverGivesAnEmptyHandle)
{
    XmlNamespaceRef ns = ePlotNamespace("x.xsd");
    XmlNameRef page = ns->findName(S("Page"));
    EXPECT_TRUE(page->namespaceUri() == "DWF-ePlot:1.1");
    EXPECT_EQ(ns->findName(S("Page")).Object(), page.Object());
    // A miss gives a handle to an empty name and not a null handle, so callers test isEmpty before
    // using the result.
    XmlNameRef missing = ns->findName(S("Nope"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isEmpty());
    EXPECT_TRUE(ns->findName(XmlNameRef())->isEmpty());
    EXPECT_TRUE(ns->version() == "1.1");
    XmlNamespace bare(nullptr, nullptr);
    EXPECT_TRUE(bare.namespaceUri().isEmpty());
}

class Named : public XmlNamedEntity {
public:
    explicit Named(const char* name) { setName(XmlNameRef(new XmlName(S(name)))); }
};

TEST(XmlNamedEntities, SetNameKeepsANonEmptyName)
{
    Named e("first");
    // setName takes effect only while the name held is empty: first stays here, while blank below
    // accepts given.
    e.setName(XmlNameRef(new XmlName(S("second"))));
    EXPECT_TRUE(e.localName() == "first");
    XmlNamedEntity blank;
    EXPECT_TRUE(blank.localName().isEmpty());
    EXPECT_TRUE(blank.qualifiedName(S("p")).isEmpty());
    blank.setName(XmlNameRef(new XmlName(S("given"))));
    EXPECT_TRUE(blank.localName() == "given");
}

TEST(XmlNamedEntities, ResolveBindsOnlyToNamesTheNamespaceHolds)
{
    XmlNamespaceRef ns = ePlotNamespace("");
    // Named makes a name object of its own. Resolving looks it up by text and replaces it with the
    // one in the namespace; on a miss, or with a null namespace, it returns false and the old name
    // stays.
    Named known("name");
    EXPECT_TRUE(known.resolveName(ns));
    EXPECT_EQ(known.xmlName().Object(), ns->findName(S("name")).Object());
    Named unknown("colour");
    EXPECT_FALSE(unknown.resolveName(ns));
    EXPECT_TRUE(unknown.localName() == "colour");
    EXPECT_FALSE(unknown.resolveName(XmlNamespaceRef()));
    // Setting the URI directly lets a name the namespace doesn't hold be written with a prefix all
    // the same.
    unknown.setNamespaceQualifier(S("DWF-ePlot:1.1"));
    XmlPrefixMappingMap mappings;
    mappings.add(S("DWF-ePlot:1.1"), XmlPrefixMappingRef(new XmlPrefixMapping(S("DWF-ePlot:1.1"), S("ePlot"), String())));
    EXPECT_TRUE(unknown.qualifiedName(mappings) == "ePlot:colour");
}

class Element : public DWFXmlObjects::XmlObject {
public:
    Element() { setElementName(S("Page")); }
    bool isValid() const override { return true; }
};

TEST(XmlObjects, ElementNameAnswersBeforeBinding)
{
    Element e;
    EXPECT_TRUE(e.xmlName()->localName() == "Page");
    EXPECT_TRUE(e.localName() == "Page");
    EXPECT_TRUE(e.xmlName()->namespaceUri().isEmpty());

    // Objects of a kind share the element name: binding or freeing one leaves it to the rest.
    XmlNameRef kept;
    {
        Element bound;
        // Taken before the binding, so it still refers to the shared element name after bound has
        // moved to the namespace's name and been destroyed.
        kept = bound.elementName();
        EXPECT_EQ(kept.Object(), e.elementName().Object());
        bound.bindNamespace(ePlotNamespace(""), S("ePlot"));
    }
    EXPECT_TRUE(kept->writtenName() == "Page");
    EXPECT_TRUE(e.xmlName()->namespaceUri().isEmpty());
    EXPECT_TRUE(e.localName() == "Page");
}

TEST(XmlObjects, BindNamespaceTwiceLeavesOneMappingFirst)
{
    Element e;
    e.prefixMappings().push_back(XmlPrefixMappingRef(new XmlPrefixMapping(S("urn:other"), S("o"), S("o.xsd"))));
    XmlNamespaceRef ns = ePlotNamespace("ePlot.xsd");
    e.bindNamespace(ns, S("ePlot"));
    // The second binding must not add the mapping again. The bound namespace goes in front of
    // urn:other, which was there first, and removing an empty URI later takes nothing away.
    e.bindNamespace(ns, S("ePlot"));
    ASSERT_EQ(e.prefixMappings().size(), 2u);
    EXPECT_TRUE(e.prefixMappings()[0]->prefix() == "ePlot");
    EXPECT_TRUE(e.prefixMappings()[1]->prefix() == "o");
    EXPECT_EQ(e.xmlName().Object(), ns->findName(S("Page")).Object());
    e.removePrefixMapping(S("urn:other"));
    e.removePrefixMapping(String());
    EXPECT_EQ(e.prefixMappings().size(), 1u);
}

TEST(XmlObjects, BindingWithoutLocationAddsNoMappingButResolves)
{
    Element e;
    XmlNamespaceRef ns = ePlotNamespace("");
    // With an empty location there is no mapping to declare, but the element name is still
    // replaced by the one in the namespace.
    e.bindNamespace(ns, S("ePlot"));
    EXPECT_EQ(e.prefixMappings().size(), 0u);
    EXPECT_TRUE(e.xmlName()->namespaceUri() == "DWF-ePlot:1.1");
}

} // namespace
