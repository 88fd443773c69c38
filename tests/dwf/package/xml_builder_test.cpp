/*
 * Feeds XML builders with parsed text or with driver events made by hand, and checks the children,
 * names, namespace mappings and attribute values that result. Node registers factories by element
 * name, and its handler table passes a finished child, by its class, to takeLeaf or takeNode,
 * which append a line to taken. The tests then compare that list with the one expected, so its
 * order and indentation count. Leaf, DerivedLeaf and NameRecorder cover the cases of a plain
 * child, a class without a handler and an element that gets no builder. The later tests call the
 * attribute and version helpers directly, without a document.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "ParseSupport.h"
#include "dwf/foundation/XmlAttributes.h"
#include "dwf/package/XmlBuilder.h"

using namespace DWFXmlBuilder;
using DWFXmlFramework::XmlPrefixMappingRef;
using DWFUtil::String;

namespace {

// A builder that records the elements it is handed, by the names its parents gave them.
class Leaf : public XmlBuilder {
public:
    using XmlBuilder::XmlBuilder;
};

// Has a factory in Node but no row in kNodeHandlers. A finished one is not handed to takeLeaf
// through its base class, so <Derived>c</Derived> leaves no line in taken.
class DerivedLeaf : public Leaf {
public:
    using Leaf::Leaf;
};

class Node : public XmlBuilder {
public:
    explicit Node(const XmlNameRef& name) : XmlBuilder(name) { registerAll(); }
    explicit Node(const String& name) : XmlBuilder(name) { registerAll(); }

    const HandlerEntry* handlerTable() const override;
    // The text is stored as the builder holds it, with its entities still escaped.
    int32_t takeLeaf(Leaf& child)
    {
        taken.push_back("leaf:" + std::string(child.text().toUtf8()));
        return 0;
    }
    // Copies the child's own lines, two spaces deeper, so each level of nesting adds one indent.
    // The child must have received its children before it is handed over.
    int32_t takeNode(Node& child)
    {
        taken.push_back("node:" + std::string(child.name()->writtenName().toUtf8()));
        for (const std::string& t : child.taken)
            taken.push_back("  " + t);
        return 0;
    }
    void finish() override { finished = true; }

    std::vector<std::string> taken;
    bool finished = false;

private:
    // Called from both constructors, so a nested Node knows the same children as the root, however
    // it was made.
    void registerAll()
    {
        registerChild("Leaf", &MakeBuilder<Leaf>);
        registerChild("Derived", &MakeBuilder<DerivedLeaf>);
        registerChild("Node", &MakeBuilder<Node>);
        // If this factory replaced the one before it, <q:Node> would be built as a Leaf and show
        // up as a leaf line in the first test.
        registerChild("Node", &MakeBuilder<Leaf>); // the first factory stays
    }
};

// Rows match on the exact typeid, and the null row ends the table. A new child class needs a row
// here as well as a factory in registerAll.
const HandlerEntry kNodeHandlers[] = {
    {&typeid(Leaf), &Take<Node, Leaf, &Node::takeLeaf>},
    {&typeid(Node), &Take<Node, Node, &Node::takeNode>},
    {nullptr, nullptr},
};

// Defined after the table, whose rows take the addresses of Node's members and so need the
// complete class.
const HandlerEntry* Node::handlerTable() const { return kNodeHandlers; }

TEST(XmlBuilderFramework, ChildrenByLocalNameAndExactClass)
{
    DWFUtil::ObjectRef<Node> root(new Node(String("Root")));
    // Only r is declared, yet p:Leaf and q:Node still find their factories by local name. Other
    // has no factory, so its whole subtree is dropped, even the Leaf and Node inside it that would
    // match elsewhere.
    std::string xml = "<r:Root xmlns:r=\"urn:r\"><Leaf>a&lt;</Leaf><p:Leaf>b</p:Leaf><Derived>c</Derived>"
                      "<Other><Leaf>lost</Leaf><Node><Leaf>lost too</Leaf></Node></Other>"
                      "<q:Node><Leaf>d</Leaf><Other/></q:Node></r:Root>";
    ASSERT_EQ(tsf_test::buildFrom(XmlBuilderRef(root), xml), 0);
    EXPECT_TRUE(root->finished);
    EXPECT_STREQ(root->name()->writtenName().toUtf8(), "r:Root");
    ASSERT_EQ(root->prefixMappings().size(), 1u);
    EXPECT_STREQ(root->prefixMappings()[0]->prefix().toUtf8(), "r");
    const std::vector<std::string> expected = {"leaf:a&lt;", "leaf:b", "node:q:Node", "  leaf:d"};
    EXPECT_EQ(root->taken, expected);
}

// Records the name object each child element is given.
class NameRecorder : public XmlBuilder {
public:
    using XmlBuilder::XmlBuilder;
    // Returns an empty reference, so no builder is made for the element and only its name is kept.
    // The references stay in names for the checks that compare objects by address.
    XmlBuilderRef createChildBuilder(const XmlNameRef& name) override
    {
        names.push_back(name);
        return XmlBuilderRef();
    }
    std::vector<XmlNameRef> names;
};

// Elements of one written name share its name object, split at the first ':'; a long name gets
// an object of its own, split alike.
TEST(XmlBuilderFramework, ParsedElementNamesAreSharedAndSplitAtTheFirstColon)
{
    // 202 characters, long enough to fall outside the sharing that the short names get.
    const std::string longName = "q:" + std::string(200, 'n');
    DWFUtil::ObjectRef<NameRecorder> root(new NameRecorder(String("Root")));
    const std::string xml = "<r:Root><Leaf/><p:Leaf/><Leaf/><p:Leaf/><a:b:c/><" + longName + "/><" + longName +
                            "/></r:Root>";
    ASSERT_EQ(tsf_test::buildFrom(XmlBuilderRef(root), xml), 0);
    struct Row {
        std::string written, qualifier, local;
    };
    // For a parsed name, namespaceUri gives the text before the first colon, not a URI, so a:b:c
    // splits into a and b:c. Without a colon both parts are empty, and only the written name is
    // filled.
    const Row rows[] = {{"Leaf", "", ""},     {"p:Leaf", "p", "Leaf"},          {"Leaf", "", ""},
                        {"p:Leaf", "p", "Leaf"}, {"a:b:c", "a", "b:c"},           {longName, "q", longName.substr(2)},
                        {longName, "q", longName.substr(2)}};
    ASSERT_EQ(root->names.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].written);
        const XmlNameRef& name = root->names[i];
        EXPECT_STREQ(name->writtenName().toUtf8(), rows[i].written.c_str());
        EXPECT_STREQ(name->namespaceUri().toUtf8(), rows[i].qualifier.c_str());
        EXPECT_STREQ(name->storedLocalName().toUtf8(), rows[i].local.c_str());
    }
    EXPECT_EQ(root->names[0].Object(), root->names[2].Object());
    EXPECT_EQ(root->names[1].Object(), root->names[3].Object());
    EXPECT_NE(root->names[0].Object(), root->names[1].Object());
    EXPECT_NE(root->names[5].Object(), root->names[6].Object());
    // A name without a colon stores no local part, so this also shows that the root took over the
    // parsed name r:Root in place of the plain Root it was built with.
    EXPECT_STREQ(root->name()->storedLocalName().toUtf8(), "Root");
}

// A URI declared again keeps its first mapping; its end takes the URI out, whoever declared it.
TEST(XmlBuilderFramework, DeclaredNamespacesFollowTheDeclarationsInForce)
{
    DWFUtil::ObjectRef<Node> root(new Node(String("Root")));
    XmlBuilderDriver driver{XmlBuilderRef(root)};
    // A URI with no mapping in force gives an empty reference, which reads as "none" here.
    auto prefixOf = [&driver](const char* uri) {
        XmlPrefixMappingRef m = driver.declaredNamespaces().find(String(uri));
        return m ? std::string(m->prefix().toUtf8()) : std::string("none");
    };
    DWFUtil::XmlParser::Element outer, inner;
    outer.name = String("Root");
    inner.name = String("Leaf");
    // Mappings are announced before the element that declares them, and the next startElement
    // hands them to its builder.
    driver.startPrefixMapping(String("urn:b"), String("b"), String());
    driver.startPrefixMapping(String("urn:a"), String("a"), String());
    driver.startElement(outer);
    EXPECT_EQ(driver.declaredNamespaces().size(), 2u);
    EXPECT_EQ(prefixOf("urn:a"), "a");
    driver.startPrefixMapping(String("urn:a"), String("x"), String());
    driver.startElement(inner);
    EXPECT_EQ(driver.declaredNamespaces().size(), 2u);
    EXPECT_EQ(prefixOf("urn:a"), "a");
    driver.endElement(inner);
    // This ends the inner declaration, but it removes the mapping to a that the outer element
    // made. The URI on the next line was never declared, and ending it changes nothing.
    driver.endPrefixMapping(String("urn:a"));
    driver.endPrefixMapping(String("urn:other"));
    EXPECT_EQ(driver.declaredNamespaces().size(), 1u);
    EXPECT_EQ(prefixOf("urn:a"), "none");
    EXPECT_EQ(prefixOf("urn:b"), "b");
    driver.endElement(outer);
    driver.endPrefixMapping(String("urn:b"));
    EXPECT_EQ(driver.declaredNamespaces().size(), 0u);
    // The root keeps its own two mappings in the order they were declared. Neither the inner
    // declaration of urn:a nor the ended mappings alter that list.
    ASSERT_EQ(root->prefixMappings().size(), 2u);
    EXPECT_STREQ(root->prefixMappings()[0]->prefix().toUtf8(), "b");
    EXPECT_TRUE(driver.rootFinished());
}

TEST(XmlBuilderFramework, FindAttributeMatchesWithOrWithoutPrefix)
{
    struct Row {
        const char* own;    // the attribute object's name
        const char* parsed; // the document's name
        bool match;
    };
    // A prefix on either side is ignored, but the rest must match in full and in case. In
    // version:x the local name is x, and a lone colon leaves nothing to match.
    const Row rows[] = {
        {"version", "version", true},    {"version", "dwf:version", true}, {"version", "x:version", true},
        {"dwf:version", "version", true}, {"dwf:version", "dwf:version", true}, {"version", "versions", false},
        {"version", "Version", false},   {"version", "version:x", false},  {"version", ":", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.own) + " / " + row.parsed);
        // A new attribute for each row, so isSet can only reflect this row's search.
        DWFXmlObjects::XmlStringAttribute a{String(row.own), false};
        AttributeList parsed;
        parsed.push_back({String(row.parsed), String("&lt;a&gt;")});
        EXPECT_EQ(XmlBuilder::findAttribute(a, parsed), row.match);
        EXPECT_EQ(a.isSet(), row.match);
        if (row.match) {
            EXPECT_STREQ(a.value().toUtf8(), "<a>");
        }
    }
}

// The parser's values borrow its buffer: the attribute keeps its own copy of every form.
TEST(XmlBuilderFramework, FoundValueIsUnescapedAndOutlivesTheParsedText)
{
    struct Row {
        const char* parsed;
        const char* value;
    };
    // Covers text with nothing to unescape, a named entity, raw UTF-8 that must pass unchanged,
    // and a numeric reference: 233 is U+00E9, the bytes C3 A9.
    const Row rows[] = {
        {"1 0 0 1", "1 0 0 1"}, {"a &amp; b", "a & b"}, {"Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F"},
        {"&#233;", "\xC3\xA9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parsed);
        std::string buffer(row.parsed);
        DWFXmlObjects::XmlStringAttribute a{String("v"), false};
        {
            AttributeList parsed;
            parsed.push_back({String("v"), String(buffer.c_str(), false)});
            ASSERT_TRUE(XmlBuilder::findAttribute(a, parsed));
        }
        // Same length, so the string reuses its storage and the old bytes are overwritten in
        // place. A value still pointing there would now read as a run of x.
        buffer.assign(buffer.size(), 'x');
        EXPECT_STREQ(a.value().toUtf8(), row.value);
    }
}

// Order decides, not closeness: p:size comes first and gives 1, although the later size matches
// the name exactly. setAttributes likewise keeps the first p:size and drops the value 3.
TEST(XmlBuilderFramework, FirstOfRepeatedAttributesWins)
{
    AttributeList parsed;
    parsed.push_back({String("p:size"), String("1")});
    parsed.push_back({String("size"), String("2")});
    DWFXmlObjects::XmlLongAttribute size{String("size"), false};
    EXPECT_TRUE(XmlBuilder::findAttribute(size, parsed));
    EXPECT_EQ(size.value(), 1);
    XmlBuilder plain{String("e")};
    parsed.push_back({String("p:size"), String("3")});
    plain.setAttributes(parsed);
    EXPECT_STREQ(plain.attributes().find(String("p:size"))->value.toUtf8(), "1");
}

TEST(XmlBuilderFramework, EmptyNameIsRefused)
{
    XmlBuilder b{String("e")};
    EXPECT_THROW(b.createChildBuilder(XmlNameRef()), DWF::DwfResult::Enum);
}

TEST(XmlBuilderFramework, VersionCheck)
{
    struct Row {
        const char* version;
        bool refused;
    };
    // 2.1 is accepted and 2.11 refused, so the limit lies between them. Only the leading number
    // counts, which lets " 2.1xyz" pass; text without a number passes too, while a number too
    // large for a double is refused.
    const Row rows[] = {{"2.1", false}, {"2.11", true}, {"3", true}, {"abc", false}, {"", false},
                        {" 2.1xyz", false}, {"1e999", true}, {"-5", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        if (row.refused)
            EXPECT_THROW(CheckVersion(String(row.version), "1.1"), DWF::DwfResult::Enum);
        else
            EXPECT_NO_THROW(CheckVersion(String(row.version), "1.1"));
    }
}

TEST(XmlBuilderFramework, SecondDocumentElementAndNestingLimit)
{
    DWFUtil::ObjectRef<Node> root(new Node(String("Root")));
    std::string nested;
    // With Root on top this nests exactly kMaxDepth elements, the deepest document still accepted.
    // The second document below wraps one more Node around them and gets -9.
    for (uint32_t i = 0; i < XmlBuilderDriver::kMaxDepth - 1; ++i)
        nested += "<Node>";
    for (uint32_t i = 0; i < XmlBuilderDriver::kMaxDepth - 1; ++i)
        nested += "</Node>";
    EXPECT_EQ(tsf_test::buildFrom(XmlBuilderRef(root), "<Root>" + nested + "</Root>", 4096), 0);
    DWFUtil::ObjectRef<Node> deeper(new Node(String("Root")));
    EXPECT_EQ(tsf_test::buildFrom(XmlBuilderRef(deeper), "<Root><Node>" + nested + "</Node></Root>", 4096), -9);
}

} // namespace
