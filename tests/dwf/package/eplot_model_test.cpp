/*
 * Exercises the in-memory ePlot objects without writing a package: each test sets values on a
 * page, global section, resource or bookmark and then compares result codes, validity and the
 * exact text from toString(). Setters answer with a DwfResult and leave the old value in place
 * when they refuse, so a test often reads the value back after a refusal. The first three tests
 * take their sample objects from the shared fixture, and one of them passes the text to xmllint
 * and a Python SAX reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "EPlotFixture.h"
#include "IndependentReaders.h"

using namespace DWFEPlot;
using DWFUtil::String;

namespace {

// The comparison covers the whole string, so a change in attribute order, spacing or number format
// fails here even when the XML still means the same.
TEST(EPlotPageModel, SmallPageIsWrittenExactly)
{
    EPlotPageRef page = tsf_test::smallPage();
    EXPECT_TRUE(page->isValid());
    EXPECT_EQ(std::string(page->toString().toUtf8()), tsf_test::smallPageText());
}

TEST(EPlotGlobalModel, SmallGlobalIsWrittenExactly)
{
    EPlotGlobalRef global = tsf_test::smallGlobal();
    EXPECT_TRUE(global->isValid());
    EXPECT_EQ(std::string(global->toString().toUtf8()), tsf_test::smallGlobalText());
}

} // namespace

namespace {

// Namespace part of an element name as the SAX outline prints it: the URI in braces directly
// before the local name.
const std::string kE = "{DWF-ePlot:1.1}";

TEST(EPlotPageModel, IndependentReadersAcceptTheDescriptors)
{
    std::string page = tsf_test::smallPage()->toString().toUtf8();
    std::string global = tsf_test::smallGlobal()->toString().toUtf8();
    TSF_REQUIRE_PEER("xmllint");
    std::string messages;
    EXPECT_EQ(tsf_test::xmllintStatus(page, &messages), 0) << messages;
    EXPECT_EQ(tsf_test::xmllintStatus(global, &messages), 0) << messages;
    TSF_REQUIRE_PEER("python3");
    std::string outline = tsf_test::saxOutline(page, &messages);
    // An empty outline ends the test here and shows the reader's messages, so a failed parse is
    // not reported as a long text difference.
    ASSERT_FALSE(outline.empty()) << messages;
    // Elements in the ePlot namespace; attributes without one.
    std::string expected = kE + "Page {http://www.w3.org/2000/10/XMLSchema-instance}schemaLocation=DWF-ePlot:1.1 " +
                           DWFPackage::kEPlotSchemaLocation + "\n" + kE + "Properties\n" + kE + "Property\n" + kE +
                           "Paper\n" + kE + "Resources\n" + kE + "GraphicResource\n" + kE + "ImageResource\n" + kE +
                           "FontResource\n";
    EXPECT_EQ(outline, expected);
    // The outline has one line per element and carries no nesting, so the four Bookmark lines
    // check their number and namespace but not which bookmark contains which.
    outline = tsf_test::saxOutline(global, &messages);
    EXPECT_EQ(outline, kE + "Global {http://www.w3.org/2000/10/XMLSchema-instance}schemaLocation=DWF-ePlot:1.1 " +
                           DWFPackage::kEPlotSchemaLocation + "\n" + kE + "Bookmark\n" + kE + "Bookmark\n" + kE +
                           "Bookmark\n" + kE + "Bookmark\n")
        << messages;
}

TEST(EPlotPageModel, NewPageWritesOnlyItsAttributes)
{
    EPlotPage page;
    EXPECT_FALSE(page.isValid()); // no name
    page.setName(String("P"));
    EXPECT_TRUE(page.isValid());
    // A new page already holds plot order 1 and a grey colour, and these are written. Its paper
    // exists but is still invalid, and no Paper element appears in the text.
    EXPECT_STREQ(page.toString().toUtf8(), "<Page version=\"1.1\" plotOrder=\"1\" name=\"P\" color=\"128 128 128\" />");
    // The FreshName tag selects the constructor that makes up a name of 32 characters, in contrast
    // to the default constructor above, which leaves the page unnamed and invalid.
    EPlotPage named{EPlotPage::FreshName()};
    EXPECT_EQ(named.name().length(), 32u);
    EXPECT_FALSE(named.paper()->isValid());
}

TEST(EPlotPageModel, SettersRefuseAndKeepTheOldValue)
{
    EPlotPage page;
    // Zero is the lowest plot order accepted. The refused -1 must leave this 0 in place, not bring
    // back the default of 1.
    EXPECT_EQ(page.setPlotOrder(0), DWF::DwfResult::Ok);
    EXPECT_EQ(page.setPlotOrder(-1), DWF::DwfResult::InvalidArgument);
    EXPECT_EQ(page.plotOrder(), 0.0);
    EXPECT_EQ(page.setColor(tsf_test::longs({1, 2})), DWF::DwfResult::InvalidArgument);
    // A colour needs three values, and each must be in range: 5000000000 does not fit in 32 bits,
    // so the count being right is not enough.
    EXPECT_EQ(page.setColor(tsf_test::longs({1, 2, 5000000000L})), DWF::DwfResult::InvalidArgument);
    // The vector starts with one unrelated element to show that getColor replaces the contents:
    // the size becomes 3, not 4, and the first value is the default 128 that the two refused calls
    // left alone.
    DWFUtil::Vector<long> color = tsf_test::longs({9});
    EXPECT_EQ(page.getColor(color), DWF::DwfResult::Ok);
    EXPECT_EQ(color.size(), 3u);
    EXPECT_EQ(color[0], 128);
    // Null references are refused instead of clearing the child, so the page still has its paper
    // afterwards.
    EXPECT_EQ(page.setPaper(EPlotPaperRef()), DWF::DwfResult::InvalidArgument);
    EXPECT_EQ(page.setResources(EPlotResourcesRef()), DWF::DwfResult::InvalidArgument);
    EXPECT_EQ(page.setProperties(EPlotPropertiesRef()), DWF::DwfResult::InvalidArgument);
    EXPECT_TRUE(page.paper());

    EPlotPaper paper;
    // Unlike the plot order, a paper width of zero is refused.
    EXPECT_EQ(paper.setWidth(0), DWF::DwfResult::InvalidArgument);
    EXPECT_EQ(paper.setUnits(2), DWF::DwfResult::InvalidArgument);
    EXPECT_TRUE(paper.units().isEmpty());
    EXPECT_EQ(paper.setClip(tsf_test::doubles({1, 2, 3})), DWF::DwfResult::InvalidArgument);
    DWFUtil::Vector<double> clip;
    // A refused clip is not stored even in part, so reading it reports NotSet.
    EXPECT_EQ(paper.getClip(clip), DWF::DwfResult::NotSet);
    // Unit code 1 is written as "mm". With units, width and height set the paper is valid, and its
    // text shows 210 without decimals, 297.5 with one, and no show attribute, since show is false
    // by default here.
    EXPECT_EQ(paper.setUnits(1), DWF::DwfResult::Ok);
    EXPECT_EQ(paper.setWidth(210), DWF::DwfResult::Ok);
    EXPECT_EQ(paper.setHeight(297.5), DWF::DwfResult::Ok);
    EXPECT_TRUE(paper.isMillimeters());
    EXPECT_TRUE(paper.isValid());
    EXPECT_FALSE(paper.show());
    EXPECT_STREQ(paper.toString().toUtf8(),
                 "<Paper units=\"mm\" width=\"210\" height=\"297.5\" color=\"255 255 255\" />");
}

TEST(EPlotResourcesModel, ListPositionsAndLookups)
{
    EPlotResources list, other;
    EXPECT_FALSE(list.isValid());
    EXPECT_EQ(list.addResource(EPlotResourceRef()), DWF::DwfResult::InvalidArgument);
    // The create calls both make the resource and append it to the list, so a, b and the later
    // orphan take positions 1, 2 and 3.
    EPlotResourceRef a = list.createResource();
    a->setHref(String("same"));
    EPlotGraphicResourceRef b = list.createGraphicResource();
    b->setHref(String("same"));
    EPlotResourceRef stranger = other.createResource();
    // Positions count from 1, so b, the second entry, is at 2. A resource that belongs to another
    // list gives -1.
    EXPECT_EQ(list.indexOf(EPlotResourceRef(b)), 2);
    EXPECT_EQ(list.indexOf(stranger), -1);
    // Two entries share this href and the first one added wins. Object() compares identity, not
    // content.
    EXPECT_EQ(list.findByHref(String("same")).Object(), a.Object());
    EXPECT_FALSE(list.findByHref(String("none")));
    // A parent from another list does not stop the creation: the image is still appended, at
    // position 3, but its parent index is -1. The list as a whole stays valid.
    EPlotImageResourceRef orphan = list.createImageResource(stranger);
    EXPECT_EQ(orphan->parentResourceIndex(), -1);
    EXPECT_EQ(list.resourceAt(3).Object(), orphan.Object());
    EXPECT_TRUE(list.isValid());
    EXPECT_STREQ(b->typeName().toUtf8(), "EPlotGraphicResource");
    EXPECT_STREQ(orphan->typeName().toUtf8(), "EPlotImageResource");
}

TEST(EPlotResourcesModel, GraphicResourceRules)
{
    EPlotGraphicResource g;
    // The default transform is the 4x4 identity, sixteen numbers. The nine numbers of a 3x3 matrix
    // are refused below.
    EXPECT_STREQ(g.toString().toUtf8(), "<GraphicResource transform=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\" />");
    EXPECT_TRUE(g.isValid());
    EXPECT_EQ(g.setTransform(tsf_test::doubles({1, 0, 0, 0, 1, 0, 0, 0, 1})), DWF::DwfResult::InvalidArgument);
    EXPECT_EQ(g.setClip(tsf_test::doubles({0, 0, 1.5, 2})), DWF::DwfResult::Ok);
    struct TimeRow {
        const char* text;
        bool accepted;
    };
    // Milliseconds are required and follow a colon, not a dot. Month 13 is refused, so the fields
    // are checked for range as well as shape.
    const TimeRow times[] = {{"2005-03-04T05:06:07:089", true}, {"2005-03-04T05:06:07.089", false},
                             {"2005-13-04T05:06:07:089", false}, {"2005-03-04T05:06:07", false}};
    for (const TimeRow& row : times) {
        SCOPED_TRACE(row.text);
        // The accepted row comes first on purpose of the final check: the three refused rows after
        // it must leave its time in both attributes.
        EXPECT_EQ(g.setCreationTime(String(row.text)) == DWF::DwfResult::Ok, row.accepted);
        EXPECT_EQ(g.setModificationTime(String(row.text)) == DWF::DwfResult::Ok, row.accepted);
    }
    // An orientation that was never set reads as 4 and is not written. Code 3 is refused, while
    // code 2 is accepted and written as "alwaysDifferent".
    EXPECT_EQ(g.orientation(), 4);
    EXPECT_EQ(g.setOrientation(3), DWF::DwfResult::InvalidArgument);
    EXPECT_EQ(g.setOrientation(2), DWF::DwfResult::Ok);
    EXPECT_EQ(g.orientation(), 2);
    EXPECT_EQ(g.setEffectiveResolution(0), DWF::DwfResult::InvalidArgument);
    EXPECT_EQ(g.setZOrder(-5), DWF::DwfResult::Ok);
    // A graphic resource is shown by default and then writes no show attribute; only false appears
    // in the text. This is the reverse of the paper's default.
    EXPECT_TRUE(g.show());
    g.setShow(false);
    EXPECT_FALSE(g.show());
    EXPECT_STREQ(g.toString().toUtf8(),
                 "<GraphicResource show=\"false\" transform=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\" clip=\"0 0 1.5 2\" "
                 "creationTime=\"2005-03-04T05:06:07:089\" modificationTime=\"2005-03-04T05:06:07:089\" "
                 "orientation=\"alwaysDifferent\" zOrder=\"-5\" />");
}

TEST(EPlotResourcesModel, FontResourceCodes)
{
    EPlotFontResource f;
    EXPECT_FALSE(f.isValid());
    // These getters have no result code to return, so an unset code is thrown as the bare enum
    // value, which callers must catch by that type.
    EXPECT_THROW(f.privilege(), DWF::DwfResult::Enum);
    EXPECT_THROW(f.characterCode(), DWF::DwfResult::Enum);
    EXPECT_EQ(f.setPrivilege(5), DWF::DwfResult::InvalidArgument);
    EXPECT_EQ(f.setCharacterCode(0), DWF::DwfResult::InvalidArgument);
    for (int code = 1; code <= 4; ++code) {
        EXPECT_EQ(f.setPrivilege(code), DWF::DwfResult::Ok);
        EXPECT_EQ(f.privilege(), code);
    }
    for (int code = 1; code <= 3; ++code) {
        EXPECT_EQ(f.setCharacterCode(code), DWF::DwfResult::Ok);
        EXPECT_EQ(f.characterCode(), code);
    }
    f.setRequest(1);
    f.setCanonicalName(String("c"));
    EXPECT_FALSE(f.isValid());
    // Validity asks whether the logfont name was set, not whether it has content: the empty string
    // is enough to turn the resource valid.
    f.setLogfontName(String(""));
    EXPECT_TRUE(f.isValid());
}

TEST(EPlotResourcesModel, RolesAndMimeTypes)
{
    // Expected numeric values in table order; they have gaps, so an index cannot stand in for a
    // value. The loop runs to kEPlotRoleCount, so a new role also needs an entry here.
    const uint32_t values[] = {1, 2, 4, 7, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27};
    for (uint32_t i = 0; i < kEPlotRoleCount; ++i) {
        const DWFXmlObjects::XmlStringEnum* role = EPlotRoles()[i];
        EXPECT_EQ(role->value(), values[i]);
        // Looking a role up by its text must return the very same object, so the texts have to be
        // unique among the registered enums.
        EXPECT_EQ(DWFXmlObjects::XmlStringEnum::find(role->text()), role) << role->text().toUtf8();
    }
    EXPECT_STREQ(EPlotRole(EPlotRoleId::Descriptor)->text().toUtf8(), "descriptor");
    EXPECT_STREQ(EPlotRole(EPlotRoleId::FilesetSignature)->text().toUtf8(), "fileset signature");
    EXPECT_STREQ(kMimeW2d, "application/x-w2d");
    EXPECT_STREQ(kMimeXml, "text/xml");
}

TEST(EPlotGlobalModel, ContentDecidesValidity)
{
    EPlotGlobal global;
    EXPECT_FALSE(global.isValid());
    // An empty property set is refused, while the one below, holding a single property, is
    // accepted and is enough to make its global section valid.
    EXPECT_EQ(global.setProperties(EPlotPropertiesRef(new EPlotProperties())), DWF::DwfResult::InvalidArgument);
    EXPECT_EQ(global.setBookmark(EPlotBookmarkRef()), DWF::DwfResult::InvalidArgument);
    global.setText(String("notes"));
    EXPECT_TRUE(global.isValid());

    EPlotGlobal withProperties;
    EPlotPropertiesRef properties(new EPlotProperties());
    properties->addProperty(String("k"), String("v"));
    EXPECT_EQ(withProperties.setProperties(properties), DWF::DwfResult::Ok);
    EXPECT_TRUE(withProperties.isValid());
    EXPECT_STREQ(withProperties.toString().toUtf8(),
                 "<Global version=\"1.1\"><Properties><Property name=\"k\" value=\"v\" /></Properties></Global>");

    // Nested bookmarks are not checked by the root's own test.
    EPlotGlobal broken;
    EPlotBookmarkRef root(new EPlotBookmark());
    EPlotBookmarkRef page(new EPlotBookmark(String("p"), String("h")));
    root->addBookmark(page);
    broken.setBookmark(root);
    EXPECT_TRUE(broken.isValid());
    EXPECT_EQ(root->addBookmark(EPlotBookmarkRef()), DWF::DwfResult::InvalidArgument);
}

TEST(EPlotGlobalModel, BookmarkWriting)
{
    struct Row {
        const char* what;
        EPlotBookmarkRef bookmark;
        const char* text;
    };
    // A name never set and a name set to an empty string differ: the first bookmark writes nothing
    // at all, the second writes an element without attributes.
    EPlotBookmarkRef empty(new EPlotBookmark());
    EPlotBookmarkRef blankName(new EPlotBookmark());
    blankName->setName(String(""));
    EPlotBookmarkRef notBold(new EPlotBookmark(String("n"), String("h")));
    // False is written the same way as unset, with no bold attribute.
    notBold->setBold(false);
    EPlotBookmarkRef bold(new EPlotBookmark(String("n"), String("h")));
    bold->setBold(true);
    EPlotBookmarkRef parent(new EPlotBookmark());
    parent->addBookmark(bold);
    const Row rows[] = {
        {"neither name nor children", empty, ""},
        {"empty name", blankName, "<Bookmark />"},
        {"bold false", notBold, "<Bookmark name=\"n\" href=\"h\" />"},
        {"bold true", bold, "<Bookmark name=\"n\" bold=\"true\" href=\"h\" />"},
        {"children without name", parent, "<Bookmark><Bookmark name=\"n\" bold=\"true\" href=\"h\" /></Bookmark>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_STREQ(row.bookmark->toString().toUtf8(), row.text);
    }
    // A constructor cannot return a result, so four colour values are dropped silently: the colour
    // reads as NotSet and the bookmark is still valid.
    EPlotBookmark fourColours(String("n"), tsf_test::longs({1, 2, 3, 4}), false, false, false, String("h"));
    DWFUtil::Vector<long> color;
    EXPECT_EQ(fourColours.getColor(color), DWF::DwfResult::NotSet);
    EXPECT_TRUE(fourColours.isValid());
}

} // namespace
