/*
 * Feeds ePlot page and global XML through the root builders and checks both what the parse returns
 * and what object it leaves behind. parsePage and parseGlobal run the text through buildFrom and
 * then ask the builder for its result, so a test can tell a failed parse from one that ends well
 * but yields no object. Two tests write a fixture, read it back and compare the text again; the
 * others use handwritten XML to pin down defaults, unusable values, version limits and nesting
 * depth.
 */
#include <gtest/gtest.h>

#include <string>

#include "EPlotFixture.h"
#include "ParseSupport.h"
#include "dwf/package/EPlotBuilders.h"
#include "tests/support/seeds.h"

using namespace DWFEPlot;
using DWFUtil::String;

namespace {

// The two fields are independent: result is 0 and page is empty when the XML parses but does not
// amount to a page, for example when it has no resources.
struct ParsedPage {
    int32_t result;
    EPlotPageRef page;
};

// The reference in root keeps the builder alive past the parse, since the page is fetched from it
// afterwards.
ParsedPage parsePage(const std::string& xml, ULONG chunk = 7)
{
    DWFUtil::ObjectRef<EPlotPageBuilder> root(new EPlotPageBuilder());
    int32_t result = tsf_test::buildFrom(DWFXmlBuilder::XmlBuilderRef(root), xml, chunk);
    return {result, root->page()};
}

struct ParsedGlobal {
    int32_t result;
    EPlotGlobalRef global;
};

ParsedGlobal parseGlobal(const std::string& xml)
{
    DWFUtil::ObjectRef<EPlotGlobalBuilder> root(new EPlotGlobalBuilder());
    int32_t result = tsf_test::buildFrom(DWFXmlBuilder::XmlBuilderRef(root), xml);
    return {result, root->global()};
}

// The attributes follow the closing quote of the namespace directly, so a non-empty string has to
// start with a space.
std::string page(const std::string& attributes, const std::string& body)
{
    return "<ePlot:Page xmlns:ePlot=\"DWF-ePlot:1.1\"" + attributes + ">" + body + "</ePlot:Page>";
}

// The least content that makes a page: without a resource the parse yields none, so tests of other
// features add this.
const std::string kOneGraphic = "<ePlot:Resources><ePlot:GraphicResource role=\"2d streaming graphics\" "
                                "href=\"a.w2d\"/></ePlot:Resources>";

TEST(EPlotBuilders, WrittenPageReadsBackEqual)
{
    std::string text = tsf_test::smallPage()->toString().toUtf8();
    // Page and global seeds go under the same target name and are told apart by their first
    // letter, P here and G for a global.
    tsf_test::write_fuzz_seed("manifest_parse", "small-page.xml", "P" + text);
    // A chunk of 1 splits names and entities such as &lt; across reads, while the largest value
    // puts no practical limit on a read.
    for (ULONG chunk : {1u, 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(chunk);
        ParsedPage p = parsePage(text, chunk);
        ASSERT_EQ(p.result, 0);
        ASSERT_TRUE(p.page);
        EXPECT_STREQ(p.page->name().toUtf8(), "Sheet <1>");
        EXPECT_EQ(p.page->plotOrder(), 2.5);
        ASSERT_EQ(p.page->resources()->resources().size(), 3u);
        // resourceAt counts from 1, so 3 is the font, the last resource; the vector from
        // resources() counts from 0.
        EXPECT_NE(dynamic_cast<EPlotFontResource*>(p.page->resources()->resourceAt(3).Object()), nullptr);
        // The same namespace and prefix as in smallPage are bound before writing, as the text to
        // compare with has both.
        p.page->bindNamespace(DWFXmlFramework::XmlNamespaceRef(new EPlotNamespace()), String("ePlot"));
        EXPECT_EQ(std::string(p.page->toString().toUtf8()), text);
    }
}

TEST(EPlotBuilders, WrittenGlobalReadsBackEqual)
{
    std::string text = tsf_test::smallGlobal()->toString().toUtf8();
    tsf_test::write_fuzz_seed("manifest_parse", "small-global.xml", "G" + text);
    ParsedGlobal g = parseGlobal(text);
    ASSERT_EQ(g.result, 0);
    ASSERT_TRUE(g.global);
    // The root is the unnamed container; its second child, "Details", carries the flags and the
    // nested "Deeper".
    const EPlotBookmarkRef& root = g.global->bookmark();
    ASSERT_EQ(root->bookmarks().size(), 2u);
    EXPECT_TRUE(root->bookmarks()[1]->bold());
    EXPECT_FALSE(root->bookmarks()[1]->italic());
    ASSERT_EQ(root->bookmarks()[1]->bookmarks().size(), 1u);
    EXPECT_STREQ(root->bookmarks()[1]->bookmarks()[0]->href().toUtf8(), "#page2-1");
    g.global->bindNamespace(DWFXmlFramework::XmlNamespaceRef(new EPlotNamespace()), String("ePlot"));
    EXPECT_EQ(std::string(g.global->toString().toUtf8()), text);
}

TEST(EPlotBuilders, MinimalPageTakesTheDefaults)
{
    ParsedPage p = parsePage(page(" name=\"N\"", kOneGraphic));
    ASSERT_TRUE(p.page);
    EXPECT_STREQ(p.page->name().toUtf8(), "N");
    EXPECT_STREQ(p.page->version().toUtf8(), "1.1");
    EXPECT_EQ(p.page->plotOrder(), 1.0);
    DWFUtil::Vector<long> color;
    EXPECT_EQ(p.page->getColor(color), DWF::DwfResult::Ok);
    EXPECT_EQ(color[2], 128);
    // Without a Paper element paper() still gives an object to ask, but one that is not valid.
    EXPECT_FALSE(p.page->paper()->isValid());
    auto* g = dynamic_cast<EPlotGraphicResource*>(p.page->resources()->resourceAt(1).Object());
    ASSERT_NE(g, nullptr);
    DWFUtil::Vector<double> transform;
    EXPECT_EQ(g->getTransform(transform), DWF::DwfResult::Ok);
    // The default transform is a 4 by 4 identity matrix: 16 values, starting with 1 and 0.
    EXPECT_EQ(transform.size(), 16u);
    EXPECT_EQ(transform[0], 1.0);
    EXPECT_EQ(transform[1], 0.0);
    ParsedPage unnamed = parsePage(page("", kOneGraphic));
    ASSERT_TRUE(unnamed.page);
    EXPECT_TRUE(unnamed.page->name().isEmpty());
}

// Result and page are checked separately because they differ by case: a version that is too new
// gives -25 and no page, missing resources give 0 and no page, and unusable plot order or colour
// gives 0 and a page with defaults.
TEST(EPlotBuilders, PageVersionAndStructure)
{
    struct Row {
        const char* what;
        std::string xml;
        int32_t result;
        bool page;
    };
    // The version limit lies between 2.1, which passes, and 2.2, which gives -25; a version that
    // is no number does not count as too new. Resources inside Wrapper are not taken as the page's
    // own, so that row ends like the one without resources.
    const Row rows[] = {
        {"version 2.1", page(" version=\"2.1\"", kOneGraphic), 0, true},
        {"version 2.2", page(" version=\"2.2\"", kOneGraphic), -25, false},
        {"version 3", page(" version=\"3\"", kOneGraphic), -25, false},
        {"version that is no number", page(" version=\"new\"", kOneGraphic), 0, true},
        {"no resources", page("", "<ePlot:Paper units=\"in\" width=\"1\" height=\"1\"/>"), 0, false},
        {"empty resources", page("", "<ePlot:Resources/>"), 0, false},
        {"resources inside an unknown element", page("", "<Wrapper>" + kOneGraphic + "</Wrapper>"), 0, false},
        {"bad plot order and colour", page(" plotOrder=\"-2\" color=\"1 2\"", kOneGraphic), 0, true},
        {"colour that is no number list", page(" color=\"a b c\"", kOneGraphic), 0, true},
        {"namespace of a newer version", "<ePlot:Page xmlns:ePlot=\"DWF-ePlot:3.0\">" + kOneGraphic + "</ePlot:Page>",
         -25, false},
        {"font with an unknown character code",
         page("", "<Resources><FontResource characterCode=\"ascii\"/></Resources>"), -7, false},
        {"not XML", "<ePlot:Page", -9, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ParsedPage p = parsePage(row.xml);
        EXPECT_EQ(p.result, row.result);
        ASSERT_EQ(static_cast<bool>(p.page), row.page);
        // These checks hold for each row with a page because unusable values fall back: plotOrder
        // "-2" reads as 1.0, and the two-number colour "1 2" still yields three values.
        if (row.page) {
            EXPECT_EQ(p.page->plotOrder(), 1.0);
            DWFUtil::Vector<long> color;
            p.page->getColor(color);
            EXPECT_EQ(color.size(), 3u);
        }
    }
}

// Six elements go in and five resources come out in document order, as the unknown one is dropped.
// Unusable attribute values mostly cost only themselves here, unlike the unknown characterCode of
// the table above, which ends the parse with -7.
TEST(EPlotBuilders, ResourceKindsInDocumentOrder)
{
    std::string body = "<ePlot:Resources><FontResource request=\"1\" privilege=\"secret\" characterCode=\"symbol\" "
                       "canonicalName=\"c\" logfontName=\"l\"/>"
                       "<ImageResource href=\"i\" scanned=\"yes\" invertColors=\"0\" originalExtents=\"0 0 1\"/>"
                       "<ImageResource href=\"j\" parentResourceIndex=\"1\" scannedResolution=\"0\"/>"
                       "<Resource mime=\"text/xml\" size=\"12\"/>"
                       "<GraphicResource orientation=\"sideways\" show=\"no\" transform=\"1 2 3\" "
                       "effectiveResolution=\"-4\" extents=\"0 0 10 10\" creationTime=\"yesterday\"/>"
                       "<Unknown href=\"u\"/></ePlot:Resources>";
    ParsedPage p = parsePage(page(" name=\"n\"", body));
    ASSERT_TRUE(p.page);
    const auto& list = p.page->resources()->resources();
    ASSERT_EQ(list.size(), 5u);

    auto* font = dynamic_cast<EPlotFontResource*>(list[0].Object());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->characterCode(), EPlotFontResource::Symbol);
    EXPECT_THROW(font->privilege(), DWF::DwfResult::Enum); // refused, left unset
    EXPECT_FALSE(font->isValid());

    auto* image = dynamic_cast<EPlotImageResource*>(list[1].Object());
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->hasParentResourceIndex());
    // Booleans are accepted in several spellings: "yes" reads as true, "0" and the graphic's "no"
    // as false.
    EXPECT_TRUE(image->scanned());
    EXPECT_FALSE(image->invertColors());
    DWFUtil::Vector<double> extents;
    // Extents need four numbers; "0 0 1" has three, so the attribute stays unset.
    EXPECT_EQ(image->getOriginalExtents(extents), DWF::DwfResult::NotSet);
    EXPECT_NE(std::string(image->toString().toUtf8()).find("scanned=\"true\" invertColors"), 0u);
    auto* child = dynamic_cast<EPlotImageResource*>(list[2].Object());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parentResourceIndex(), 1);
    EXPECT_EQ(child->scannedResolution(), 0);

    EXPECT_EQ(dynamic_cast<EPlotGraphicResource*>(list[3].Object()), nullptr);
    EXPECT_EQ(list[3]->size(), 12);
    EXPECT_TRUE(list[3]->role().isEmpty());
    // Role, mime, href and title are written even when empty.
    EXPECT_STREQ(list[3]->toString().toUtf8(), "<Resource role=\"\" mime=\"text/xml\" href=\"\" title=\"\" size=\"12\" />");

    auto* graphic = dynamic_cast<EPlotGraphicResource*>(list[4].Object());
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->orientation(), 4);
    EXPECT_FALSE(graphic->show());
    DWFUtil::Vector<double> transform;
    graphic->getTransform(transform);
    // The three numbers of "1 2 3" do not make a matrix, so the full 16 values remain.
    EXPECT_EQ(transform.size(), 16u);
    EXPECT_EQ(graphic->effectiveResolution(), 0);
    EXPECT_TRUE(graphic->creationTime().isEmpty());
    EXPECT_EQ(graphic->getExtents(extents), DWF::DwfResult::Ok);
    EXPECT_EQ(extents.size(), 4u);
}

TEST(EPlotBuilders, PaperAndProperties)
{
    std::string body = "<Paper units=\"in\" width=\"8.5\" height=\"11\"/>"
                       "<Paper units=\"millimetres\" width=\"-1\" height=\"0\" clip=\"0 -1 2 3\" show=\"true\"/>"
                       "<Properties><SimpleProperty name=\"a\" value=\"1\" type=\"tensor\"/>"
                       "<SimpleProperty name=\"b\" value=\"2\" type=\"string\"/><Property name=\"c\" value=\"3\"/>"
                       "<Property name=\"c\" value=\"3\"/></Properties>" +
                       kOneGraphic;
    ParsedPage p = parsePage(page(" name=\"n\"", body));
    ASSERT_TRUE(p.page);
    const EPlotPaperRef& paper = p.page->paper(); // the second one
    EXPECT_FALSE(paper->isMillimeters());
    EXPECT_STREQ(paper->units().toUtf8(), "in");
    EXPECT_EQ(paper->width(), 0.0);
    EXPECT_TRUE(paper->show());
    DWFUtil::Vector<double> clip;
    // A negative corner is no obstacle: the clip "0 -1 2 3" is taken as given.
    EXPECT_EQ(paper->getClip(clip), DWF::DwfResult::Ok);
    EXPECT_FALSE(paper->isValid());
    const auto& properties = p.page->properties()->properties();
    // Four properties shrink to two: "a", with the unknown type "tensor", is missing, and the two
    // equal "c" entries count once.
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_STREQ(properties[0]->name().toUtf8(), "b");
    EXPECT_FALSE(dynamic_cast<EPlotSimpleProperty*>(properties[0].Object())->typeIsSet());
    EXPECT_NE(dynamic_cast<EPlotProperty*>(properties[1].Object()), nullptr);
}

// An empty element or an empty Properties gives no global, yet plain text inside is enough for
// one. The rows use ePlot as the default namespace, without a prefix.
TEST(EPlotBuilders, GlobalVersionAndContent)
{
    struct Row {
        const char* what;
        std::string xml;
        int32_t result;
        bool global;
    };
    const std::string open = "<Global xmlns=\"DWF-ePlot:1.1\"";
    const Row rows[] = {
        {"bookmark", open + "><Bookmark><Bookmark name=\"a\" href=\"b\"/></Bookmark></Global>", 0, true},
        {"nothing inside", open + "/>", 0, false},
        {"empty properties", open + "><Properties/></Global>", 0, false},
        {"property", open + "><Properties><Property name=\"a\" value=\"b\"/></Properties></Global>", 0, true},
        {"text only", open + ">notes</Global>", 0, true},
        {"version 2.11", open + " version=\"2.11\"><Bookmark name=\"a\"/></Global>", -25, false},
        {"bookmark with four colour values",
         open + "><Bookmark><Bookmark name=\"a\" href=\"b\" color=\"1 2 3 4\"/></Bookmark></Global>", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ParsedGlobal g = parseGlobal(row.xml);
        EXPECT_EQ(g.result, row.result);
        EXPECT_EQ(static_cast<bool>(g.global), row.global);
    }
    // The row is picked by position, so the one with four colour values has to stay at index 6.
    // Its colour is reported as NotSet, whereas a page with an unusable colour answers with its
    // default.
    ParsedGlobal colours = parseGlobal(rows[6].xml);
    DWFUtil::Vector<long> color;
    EXPECT_EQ(colours.global->bookmark()->bookmarks()[0]->getColor(color), DWF::DwfResult::NotSet);
}

// The tags are balanced, so the nesting alone causes the -9, the same code as for text that is not
// XML. The test does not fix the limit itself, only that 2000 levels exceed it.
TEST(EPlotBuilders, DeepBookmarksAreRefusedBeyondTheLimit)
{
    std::string xml = "<Global>";
    for (int i = 0; i < 2000; ++i)
        xml += "<Bookmark name=\"b\">";
    for (int i = 0; i < 2000; ++i)
        xml += "</Bookmark>";
    xml += "</Global>";
    ParsedGlobal g = parseGlobal(xml);
    EXPECT_EQ(g.result, -9);
    EXPECT_FALSE(g.global);
}

} // namespace
