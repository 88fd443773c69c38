/*
 * Builds a small page and a small global section as objects and spells out by hand the XML that
 * belongs to each, so that a test can hold the objects against fixed text. smallPage goes with
 * smallPageText and smallGlobal with smallGlobalText, and a changed value in one needs the same
 * change in the other. Both texts carry the ePlot prefix and its xmlns declaration, so they belong
 * to objects built with bind left true.
 */
#pragma once
// A page descriptor and a global section as the package writer and the export make them.
#include <string>

#include "dwf/package/EPlotGlobal.h"
#include "dwf/package/PackageConstants.h"

namespace tsf_test {

inline DWFUtil::Vector<double> doubles(std::initializer_list<double> values)
{
    DWFUtil::Vector<double> v;
    for (double d : values)
        v.push_back(d);
    return v;
}

inline DWFUtil::Vector<long> longs(std::initializer_list<long> values)
{
    DWFUtil::Vector<long> v;
    for (long l : values)
        v.push_back(l);
    return v;
}

// With bind false the page comes back without a namespace, for a caller that binds it differently
// or wants it unbound.
inline DWFEPlot::EPlotPageRef smallPage(bool bind = true)
{
    using namespace DWFEPlot;
    using DWFUtil::String;
    EPlotPageRef page(new EPlotPage());
    // The angle brackets make escaping visible: the written name is "Sheet &lt;1&gt;".
    page->setName(String("Sheet <1>"));
    page->setObjectId(String("00112233-4455-6677-8899-AABBCCDDEEFF"));
    page->setPlotOrder(2.5);
    page->properties()->addProperty(String("Scale"), String("1:100"));
    page->paper()->setUnits(EPlotPaper::Millimeters);
    page->paper()->setWidth(210);
    page->paper()->setHeight(297);
    page->paper()->setClip(doubles({0, 0, 210, 297}));
    EPlotGraphicResourceRef w2d = page->resources()->createGraphicResource();
    w2d->setRole(EPlotRole(EPlotRoleId::Graphics2d)->text());
    w2d->setMime(String(kMimeW2d));
    w2d->setHref(String("ABCD.w2d"));
    w2d->setTitle(String("Sheet 1"));
    w2d->setSize(1234);
    // These fractions are exact in binary, so their decimal text comes out short and without
    // rounding digits.
    w2d->setClip(doubles({0.5, 0.25, 8.25, 10.75}));
    w2d->setCreationTime(String("2005-03-04T05:06:07:089"));
    w2d->setOrientation(EPlotGraphicResource::AlwaysInSync);
    w2d->setEffectiveResolution(600);
    w2d->setZOrder(-5);
    // The graphic is handed over as the parent and appears in the text as parentResourceIndex="1",
    // its position counted from 1. Creating another resource ahead of it would shift that number.
    EPlotImageResourceRef image = page->resources()->createImageResource(EPlotResourceRef(w2d));
    image->setRole(EPlotRole(EPlotRoleId::RasterOverlay)->text());
    image->setMime(String(kMimePng));
    image->setHref(String("EF01.png"));
    // A title set to an empty string is still written, as title="".
    image->setTitle(String(""));
    image->setScanned(true);
    image->setColorDepth(24);
    EPlotFontResourceRef font = page->resources()->createFontResource();
    font->setRole(EPlotRole(EPlotRoleId::Font)->text());
    font->setMime(String(kMimeFont));
    font->setHref(String("F1.ef_"));
    font->setTitle(String("Sans"));
    font->setRequest(3);
    font->setPrivilege(EPlotFontResource::Editable);
    font->setCharacterCode(EPlotFontResource::Unicode);
    font->setCanonicalName(String("Sans"));
    font->setLogfontName(String("Sans Regular"));
    if (bind)
        page->bindNamespace(DWFXmlFramework::XmlNamespaceRef(new EPlotNamespace()), String("ePlot"));
    return page;
}

// Some attributes here have no setter call in smallPage: the page colour 128 128 128, the paper
// colour 255 255 255 and the identity transforms are defaults that get written. Other unset values
// are left out, such as the size of the image, which only the graphic has.
inline std::string smallPageText()
{
    return std::string("<ePlot:Page xmlns:ePlot=\"DWF-ePlot:1.1\" "
                       "xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\" "
                       "xsi:schemaLocation=\"DWF-ePlot:1.1 ") +
           DWFPackage::kEPlotSchemaLocation +
           "\" version=\"1.1\" plotOrder=\"2.5\" name=\"Sheet &lt;1&gt;\" "
           "objectId=\"00112233-4455-6677-8899-AABBCCDDEEFF\" color=\"128 128 128\">"
           "<ePlot:Properties><ePlot:Property name=\"Scale\" value=\"1:100\" /></ePlot:Properties>"
           "<ePlot:Paper units=\"mm\" width=\"210\" height=\"297\" clip=\"0 0 210 297\" color=\"255 255 255\" />"
           "<ePlot:Resources>"
           "<ePlot:GraphicResource role=\"2d streaming graphics\" mime=\"application/x-w2d\" href=\"ABCD.w2d\" "
           "title=\"Sheet 1\" size=\"1234\" transform=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\" clip=\"0.5 0.25 8.25 10.75\" "
           "creationTime=\"2005-03-04T05:06:07:089\" orientation=\"alwaysInSync\" effectiveResolution=\"600\" "
           "zOrder=\"-5\" />"
           "<ePlot:ImageResource role=\"raster overlay\" mime=\"image/png\" href=\"EF01.png\" title=\"\" "
           "transform=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\" parentResourceIndex=\"1\" scanned=\"true\" "
           "colorDepth=\"24\" />"
           "<ePlot:FontResource role=\"font\" mime=\"application/x-font\" href=\"F1.ef_\" title=\"Sans\" request=\"3\" "
           "privilege=\"editable\" characterCode=\"unicode\" canonicalName=\"Sans\" logfontName=\"Sans Regular\" />"
           "</ePlot:Resources></ePlot:Page>";
}

// The outer bookmark has no name or href and serves only to hold the two top entries; the second
// of them has a child, which gives three levels in all.
inline DWFEPlot::EPlotGlobalRef smallGlobal(bool bind = true)
{
    using namespace DWFEPlot;
    using DWFUtil::String;
    EPlotGlobalRef global(new EPlotGlobal());
    EPlotBookmarkRef root(new EPlotBookmark());
    root->addBookmark(EPlotBookmarkRef(new EPlotBookmark(String("Sheet 1"), String("#page1"))));
    // The three flags are bold, italic and underline in that order. Italic is false here, and the
    // text has no italic attribute at all.
    EPlotBookmarkRef styled(
        new EPlotBookmark(String("Details"), longs({255, 0, 0}), true, false, true, String("#page2")));
    styled->addBookmark(EPlotBookmarkRef(new EPlotBookmark(String("Deeper"), String("#page2-1"))));
    root->addBookmark(styled);
    global->setBookmark(root);
    if (bind)
        global->bindNamespace(DWFXmlFramework::XmlNamespaceRef(new EPlotNamespace()), String("ePlot"));
    return global;
}

inline std::string smallGlobalText()
{
    return std::string("<ePlot:Global xmlns:ePlot=\"DWF-ePlot:1.1\" "
                       "xmlns:xsi=\"http://www.w3.org/2000/10/XMLSchema-instance\" "
                       "xsi:schemaLocation=\"DWF-ePlot:1.1 ") +
           DWFPackage::kEPlotSchemaLocation +
           "\" version=\"1.1\"><ePlot:Bookmark><ePlot:Bookmark name=\"Sheet 1\" href=\"#page1\" />"
           "<ePlot:Bookmark name=\"Details\" color=\"255 0 0\" bold=\"true\" underline=\"true\" href=\"#page2\">"
           "<ePlot:Bookmark name=\"Deeper\" href=\"#page2-1\" /></ePlot:Bookmark></ePlot:Bookmark></ePlot:Global>";
}

} // namespace tsf_test
