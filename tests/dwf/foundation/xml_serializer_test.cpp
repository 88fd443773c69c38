/*
 * Compares the exact XML text that XmlSerializer writes with expected strings, using two small
 * element types, Paper and Page, whose serialise methods fix the order of attributes, children and
 * text. Most tests fill an element, bind it to a namespace if needed and read the result through
 * toString(), while others drive the writer directly over an in-memory handler. Two tests also
 * send the text through a file and back through XmlParser, and one of them asks xmllint as well if
 * it is installed. The last test covers the in-memory handler on its own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dwf/foundation/FileIStream.h"
#include "dwf/foundation/IOHandler.h"
#include "dwf/foundation/XmlAttributes.h"
#include "dwf/foundation/XmlListAttributes.h"
#include "dwf/foundation/XmlParser.h"
#include "dwf/foundation/XmlSerializer.h"
#include "tests/support/seeds.h"

using DWFUtil::String;
using namespace DWFXmlFramework;
using namespace DWFXmlObjects;

namespace {

String S(const char* text) { return String(text, true); }

const char* kUri = "DWF-ePlot:1.1";

// Just these four names belong to the namespace. The attributes units, hidden and sizes are left
// out on purpose of the list, so they resolve to nothing here and come out without a prefix.
XmlNamespaceRef plotNamespace(const char* location)
{
    String uri(kUri, true), loc(location, true);
    XmlNamespaceRef ns(new XmlNamespace(&uri, &loc));
    for (const char* name : {"Page", "Paper", "name", "width"})
        ns->addName(XmlNameRef(new XmlName(uri, S(name))));
    return ns;
}

// A small element family in the shape of the package models: fixed attribute order,
// children, then the text content written raw.
class Paper : public XmlObject {
public:
    Paper() : width(S("width"), true), units(S("units")) { setElementName(S("Paper")); }
    bool isValid() const override { return width.isValid(); }
    bool resolveName(const XmlNamespaceRef& ns) override
    {
        width.resolveName(ns);
        units.resolveName(ns);
        return XmlObject::resolveName(ns);
    }
    // Attributes have to follow startElement directly, before any content closes the start tag.
    // Empty text does not close it, which is why a Paper without text ends in " />".
    void serialise(XmlSerializer& w) const override
    {
        w.startElement(xmlName());
        w.writeAttribute(width);
        w.writeAttribute(units);
        w.writeRaw(text());
        w.endElement();
    }
    XmlDoubleAttribute width;
    XmlStringAttribute units;
};

class Page : public XmlObject {
public:
    Page() : name(S("name"), true), hidden(S("hidden")), sizes(S("sizes")) { setElementName(S("Page")); }
    bool isValid() const override { return name.isValid(); }
    bool resolveName(const XmlNamespaceRef& ns) override
    {
        name.resolveName(ns);
        hidden.resolveName(ns);
        sizes.resolveName(ns);
        // Binding a page also binds the papers it holds at that moment, so a test must push its
        // papers before it calls bindNamespace on the page.
        for (const DWFUtil::ObjectRef<Paper>& p : papers)
            p->bindNamespace(ns, String());
        return XmlObject::resolveName(ns);
    }
    void serialise(XmlSerializer& w) const override
    {
        // Unlike startElement in Paper, startDocument gets the whole object, because the prefix
        // mappings of the page have to be declared in this tag. It is paired with endDocument
        // below.
        w.startDocument(*this);
        w.writeAttribute(name);
        w.writeAttribute(hidden);
        w.writeAttribute(sizes);
        for (const DWFUtil::ObjectRef<Paper>& p : papers)
            p->serialise(w);
        w.writeRaw(text());
        w.endDocument();
    }
    XmlStringAttribute name;
    XmlBooleanAttribute hidden;
    XmlListOfLongAttribute sizes;
    DWFUtil::Vector<DWFUtil::ObjectRef<Paper>> papers;
};

// The bytes are copied into a std::string while the temporary String from toString() still exists.
std::string text(const XmlObject& o) { return o.toString().toUtf8(); }

TEST(XmlWriter, EmptyAndFilledElements)
{
    Paper empty;
    // The width is unset, so isValid() is a matter for the caller: writing does not depend on it,
    // and the attribute is simply left out.
    EXPECT_EQ(text(empty), "<Paper />");
    Paper filled;
    filled.width.set(8.5);
    // Element text goes out through writeRaw, so the markup and the entity must appear unchanged,
    // neither escaped nor escaped twice.
    filled.setText(S("<raw>&amp;"));
    EXPECT_EQ(text(filled), "<Paper width=\"8.5\"><raw>&amp;</Paper>");
}

TEST(XmlWriter, OnlySetAttributesInTheirFixedOrderAndEscaped)
{
    Page page;
    // The attributes are set in another order than the expected text shows them, which proves that
    // serialise decides the order.
    page.sizes.add(3);
    page.name.set(S("a\"b&c<d'e"));
    // The boolean keeps the spelling it was given: "no" is expected back, not "false".
    page.hidden.set(S("no"));
    DWFUtil::ObjectRef<Paper> paper(new Paper);
    paper->units.set(S("mm"));
    page.papers.push_back(paper);
    EXPECT_EQ(text(page), "<Page name=\"a&quot;b&amp;c&lt;d&apos;e\" hidden=\"no\" sizes=\"3\"><Paper units=\"mm\" /></Page>");
}

TEST(XmlWriter, NamespacesDeclaredOnceWithSchemaLocations)
{
    Page page;
    page.name.set(S("p1"));
    // The three mappings differ in what they add. "two" gives a declaration and a location pair,
    // "b" has no location and gives a declaration alone, and "xsi" is reserved, so its own URI and
    // location are dropped in favour of the schema instance namespace.
    page.prefixMappings().push_back(XmlPrefixMappingRef(new XmlPrefixMapping(S("urn:two"), S("two"), S("two.xsd"))));
    page.prefixMappings().push_back(XmlPrefixMappingRef(new XmlPrefixMapping(S("urn:bare"), S("b"), String())));
    page.prefixMappings().push_back(XmlPrefixMappingRef(new XmlPrefixMapping(S("urn:x"), S("xsi"), S("ignored"))));
    // This mapping is bound last but is expected first, ahead of those already in the list.
    page.bindNamespace(plotNamespace("ePlot.xsd"), S("ePlot"));
    EXPECT_EQ(text(page), "<ePlot:Page xmlns:ePlot=\"DWF-ePlot:1.1\" xmlns:two=\"urn:two\" xmlns:b=\"urn:bare\" "
                          "xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\" "
                          "xsi:schemaLocation=\"DWF-ePlot:1.1 ePlot.xsd urn:two two.xsd\" ePlot:name=\"p1\" />");
}

TEST(XmlWriter, SchemaInstancePrefixDeclaredOncePerWriter)
{
    DWFUtil::StringIOHandler out;
    XmlSerializer w(out);
    XmlPrefixMappingList first, second, none;
    first.push_back(XmlPrefixMappingRef(new XmlPrefixMapping(S("urn:a"), S("a"), S("a.xsd"))));
    // A mapping with an empty URI declares no prefix. Its location goes into
    // noNamespaceSchemaLocation instead, using the xsi prefix that the outer element has already
    // declared.
    second.push_back(XmlPrefixMappingRef(new XmlPrefixMapping(String(), S("n"), S("plain.xsd"))));
    w.startElementWithMappings(XmlNameRef(new XmlName(S("urn:a"), S("r"))), first);
    w.startElementWithMappings(XmlNameRef(new XmlName(S("c"))), second);
    // Elements end from the inside out, each with the list it was started with, so that the writer
    // can take back the namespaces it declared. The size check at the end relies on this.
    w.endElementWithMappings(second);
    w.writeText(S("t<"));
    w.writeText(String());
    w.endElementWithMappings(first);
    EXPECT_STREQ(out.text().toUtf8(),
                 "<a:r xmlns:a=\"urn:a\" xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\" "
                 "xsi:schemaLocation=\"urn:a a.xsd\"><c xsi:noNamespaceSchemaLocation=\"plain.xsd\" />t&lt;</a:r>");
    EXPECT_EQ(w.declaredNamespaces().size(), 0u);
}

TEST(XmlWriter, UnresolvedAttributeKeepsItsOwnName)
{
    Paper paper;
    paper.width.set(2);
    paper.units.set(S("in"));
    // Paper starts with startElement, which declares no prefixes, so even width, which the
    // namespace does contain, is expected without one.
    paper.bindNamespace(plotNamespace(""), S("ePlot"));
    // "units" is not in the namespace: it stays unqualified and still has its name.
    EXPECT_EQ(text(paper), "<Paper width=\"2\" units=\"in\" />");
}

TEST(XmlWriter, ContentWithoutTextLeavesTheTagOpen)
{
    DWFUtil::StringIOHandler out;
    XmlSerializer w(out);
    w.startElement(XmlNameRef(new XmlName(S("e"))));
    w.writeRaw(String());
    w.endElement();
    w.endElement(); // nothing left to end
    EXPECT_STREQ(out.text().toUtf8(), "<e />");
}

// Characters XML cannot carry, characters outside the BMP and every special character,
// in attributes and in text: the result must be well-formed for an independent parser.
TEST(XmlWriter, OutputIsWellFormedForAnIndependentParser)
{
    // 0xD83D and 0xDE00 form one valid surrogate pair, while the 0xD800 before 'z' stands alone.
    // XML 1.0 also forbids 0x01 and 0xFFFE, but allows tab, line feed, carriage return and 0x7F.
    const char16_t tricky[] = {u'a', u'"', u'\'', u'&', u'<', u'>', 0x01, 0x09, 0x0A, 0x0D, 0xD83D, 0xDE00,
                               0xD800, u'z', 0xFFFE, 0x00E9, 0x20AC, 0x7F, 0};
    Page page;
    page.name.set(String(tricky, true));
    // Page writes sizes last, so this -1 is what attributes.back() returns after parsing.
    page.sizes.add(-1);
    DWFUtil::ObjectRef<Paper> paper(new Paper);
    paper->width.set(1e-7);
    paper->units.set(String(tricky, true).xmlEscape(false)); // already escaped text, as a value
    page.papers.push_back(paper);
    page.prefixMappings().push_back(XmlPrefixMappingRef(new XmlPrefixMapping(S("urn:d?a=1&b=2"), String(), S("d.xsd"))));
    page.bindNamespace(plotNamespace("ePlot.xsd"), S("ePlot"));

    std::string path = testing::TempDir() + "writer_output.xml";
    DWFUtil::FileIStream* file = DWFUtil::FileIStream::open(String(path.c_str(), true), 2);
    ASSERT_TRUE(file->isOpen());
    {
        // The inner block ends the writer and the handler before the file under them is released
        // and read back.
        DWFUtil::IStreamIOHandler handler(file);
        XmlSerializer w(handler);
        page.serialise(w);
        EXPECT_FALSE(handler.failed());
    }
    file->Release();
    std::ifstream in(path);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), text(page));
    tsf_test::write_fuzz_seed("xml_parser", "writer_output.xml", written.str());

    // Our own parser reads it back with the names in order.
    DWFUtil::XmlParser parser(nullptr);
    EXPECT_EQ(parser.parseFile(String(path.c_str(), true)), 0);
    ASSERT_NE(parser.root(), nullptr);
    EXPECT_STREQ(parser.root()->name.toUtf8(), "ePlot:Page");
    ASSERT_NE(parser.root()->firstChild, nullptr);
    EXPECT_STREQ(parser.root()->firstChild->name.toUtf8(), "ePlot:Paper");
    String value = parser.root()->attributes.back().value.xmlUnescape();
    const char16_t kept[] = {u'-', u'1', 0};
    EXPECT_TRUE(value == String(kept, true));

    // Elsewhere a missing xmllint skips the rest, but in CI it fails, so the check cannot silently
    // drop out.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "xmllint missing (scripts/setup.sh installs libxml2-utils)";
        GTEST_SKIP() << "xmllint not installed";
    }
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0) << written.str();
    std::remove(path.c_str());
}

TEST(XmlWriter, EscapedValueRoundTripsThroughTheParser)
{
    const char16_t text16[] = {u'<', u'&', 0xD83D, 0xDE00, 0x09, u'"', u'\'', 0x00E9, 0};
    Paper paper;
    paper.units.set(String(text16, true));
    String xml = paper.toString();
    DWFUtil::XmlParser parser(nullptr);
    std::string path = testing::TempDir() + "roundtrip.xml";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // parser opens it.
    std::ofstream(path) << xml.toUtf8();
    ASSERT_EQ(parser.parseFile(String(path.c_str(), true)), 0);
    std::remove(path.c_str());
    EXPECT_TRUE(parser.root()->attributes[0].value.xmlUnescape() == String(text16, true));
}

TEST(StringHandlers, ReadBackInEachForm)
{
    DWFUtil::StringIOHandler h;
    h.write(S("ab"));
    h.write(u"\u00E9");
    h.write("c");
    // Raw bytes are refused by the string handler, and the reads below show that the refused "x"
    // left no trace.
    EXPECT_EQ(h.write(static_cast<const void*>("x"), 1), DWFUtil::IOHandler::Failed);
    char narrow[4];
    // The buffer holds three bytes and the terminator, so the two-byte é is cut after its first
    // byte. The next read starts from the beginning again: reading does not consume the text.
    h.read(narrow, sizeof narrow);
    EXPECT_STREQ(narrow, "ab\xC3");
    char16_t wide[8];
    h.read(wide, 8);
    EXPECT_EQ(std::u16string(wide), u"ab\u00E9c");
    String all;
    h.read(all);
    // The literal is split because "c" is a hex digit and would otherwise be taken into the \xA9
    // escape.
    EXPECT_TRUE(all == "ab\xC3\xA9" "c");
    DWFUtil::IOHandler base;
    EXPECT_EQ(base.write("x"), DWFUtil::IOHandler::Failed);
}

} // namespace
