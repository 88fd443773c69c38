/*
 * Models the ePlot page descriptor: a page with its paper, resources and properties, and the
 * namespace that lists the element names. Setters for plain values check ranges where there are
 * any and keep the old value when they refuse, and overloads for parsed attributes route through
 * them or copy lists. When a page is written, it asks its children whether they are valid and
 * leaves out those that are not, instead of failing as a whole. Resources are addressed by their
 * position counted from 1, which is also how an image resource refers to its parent.
 */
#include "dwf/package/EPlotPage.h"

#include "dwf/package/ElementWriting.h"
#include "dwf/package/EPlotAttributes.h"
#include "dwf/package/GuidText.h"
#include "dwf/package/PackageConstants.h"

using namespace DWFEPlotDetail;
using DWFEPlot::detail::New;
using DWFXmlFramework::XmlName;
using DWFXmlFramework::XmlNameRef;
using DWFXmlFramework::XmlNamespaceRef;
using DWFXmlObjects::XmlBooleanAttribute;
using DWFXmlObjects::XmlDoubleAttribute;
using DWFXmlObjects::XmlListOfDoubleAttribute;
using DWFXmlObjects::XmlListOfLongAttribute;
using DWFXmlObjects::XmlSerializer;
using DWFXmlObjects::XmlStringAttribute;

namespace DWFEPlot {

// ---- namespace

namespace {
const String& ePlotUri()
{
    // Built on first use, so it does not depend on the order in which globals of different source
    // files are initialised.
    static const String uri = String(kEPlotNamespaceStem) + ":" + kEPlotVersion;
    return uri;
}
} // namespace

EPlotNamespace::EPlotNamespace() : EPlotNamespace(ePlotUri(), String(DWFPackage::kEPlotSchemaLocation)) {}

EPlotNamespace::EPlotNamespace(const String& schemaLocation) : XmlNamespace(nullptr, &schemaLocation)
{
    // Must run after the base constructor, because registerNames reads namespaceUri() and
    // qualifies each name with it.
    registerNames();
}

EPlotNamespace::EPlotNamespace(const String& uri, const String& schemaLocation) : XmlNamespace(&uri, &schemaLocation)
{
    registerNames();
}

void EPlotNamespace::registerNames()
{
    // The list includes the names that the page, paper, resources, global and bookmark classes
    // give themselves through setElementName, so the spellings have to agree.
    static const char* const kNames[] = {"Bookmark",        "Global",        "Page",         "Paper",
                                         "Resource",        "Resources",     "GraphicResource", "ImageResource",
                                         "FontResource",    "Properties",    "Property",     "SimpleProperty"};
    for (const char* n : kNames)
        addName(XmlNameRef(new XmlName(namespaceUri(), String(n))));
}

// ---- paper

EPlotPaper::EPlotPaper()
    : m_show(String("show", false)), m_units(String("units", false), true), m_width(String("width", false), true),
      m_height(String("height", false), true), m_clip(String("clip", false)), m_color(String("color", false))
{
    setElementName(String("Paper", false));
    m_width.setMinimum(0.0, false, true);
    m_height.setMinimum(0.0, false, true);
    // Units, width and height are required and left for the caller to fill in, while the color is
    // optional and starts with this preset.
    m_color.set(String("255 255 255"));
}

bool EPlotPaper::show() const { return Truth(m_show); }

DwfResult EPlotPaper::setShow(bool show) { return SetBool(m_show, show); }

DwfResult EPlotPaper::setUnits(int unit)
{
    if (unit != Inches && unit != Millimeters)
        return DwfResult::InvalidArgument;
    m_units.set(String(unit == Millimeters ? "mm" : "in"));
    return DwfResult::Ok;
}

DwfResult EPlotPaper::setWidth(double width)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative widths;
    // a test for width <= 0.0 would let NaN through.
    if (!(width > 0.0))
        return DwfResult::InvalidArgument;
    m_width.set(width);
    return DwfResult::Ok;
}

DwfResult EPlotPaper::setHeight(double height)
{
    if (!(height > 0.0))
        return DwfResult::InvalidArgument;
    m_height.set(height);
    return DwfResult::Ok;
}

DwfResult EPlotPaper::setClip(const DWFUtil::Vector<double>& v) { return SetList(m_clip, v, 4); }
DwfResult EPlotPaper::getClip(DWFUtil::Vector<double>& v) const { return GetList(m_clip, v); }
DwfResult EPlotPaper::setColor(const DWFUtil::Vector<long>& v) { return SetList(m_color, v, 3); }
DwfResult EPlotPaper::getColor(DWFUtil::Vector<long>& v) const { return GetList(m_color, v); }

DwfResult EPlotPaper::setShow(const XmlBooleanAttribute& p)
{
    return p.isSet() ? setShow(Truth(p)) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotPaper::setUnits(const XmlStringAttribute& p)
{
    // Only the exact text "mm" selects millimetres. Any other set text is taken as inches, so the
    // range check in setUnits cannot fail on this path.
    return p.isSet() ? setUnits(p.value() == "mm" ? Millimeters : Inches) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotPaper::setWidth(const XmlDoubleAttribute& p)
{
    // A defaulted value counts as present too. It still passes the range check, so a parsed width
    // of 0 gives InvalidArgument and the former width stays.
    return SetOrDefaulted(p) ? setWidth(p.value()) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotPaper::setHeight(const XmlDoubleAttribute& p)
{
    return SetOrDefaulted(p) ? setHeight(p.value()) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotPaper::setClip(const XmlListOfDoubleAttribute& p) { return CopyList(m_clip, p, 4); }
DwfResult EPlotPaper::setColor(const XmlListOfLongAttribute& p) { return CopyList(m_color, p, 3); }

bool EPlotPaper::isValid() const
{
    // An unset clip is fine, but a set one must read as exactly four numbers, none negative: "0 0
    // 11 8.5" passes, "0 0 11" and "0 0 -1 8.5" do not.
    if (m_clip.isSet()) {
        DWFUtil::Vector<double> clip;
        if (!m_clip.get(clip) || clip.size() != 4)
            return false;
        for (double c : clip)
            if (c < 0.0)
                return false;
    }
    if (m_color.isSet() && !ListHolds(m_color, 3))
        return false;
    return m_width.isValid() && m_height.isValid() && m_units.isValid() && m_show.isValid();
}

void EPlotPaper::serialise(XmlSerializer& writer) const
{
    DWFPackageDetail::WriteElement(writer, *this, {&m_show, &m_units, &m_width, &m_height, &m_clip, &m_color});
}

// ---- resources

EPlotResources::EPlotResources() { setElementName(String("Resources", false)); }

DwfResult EPlotResources::addResource(const EPlotResourceRef& resource)
{
    if (!resource)
        return DwfResult::InvalidArgument;
    m_resources.push_back(resource);
    return DwfResult::Ok;
}

template <class T>
DWFUtil::ObjectRef<T> EPlotResources::append(T* made)
{
    // The reference takes hold of the object before the list grows, so the object is not lost if
    // push_back throws. The caller gets the concrete type, while the list keeps the same object as
    // a plain resource.
    DWFUtil::ObjectRef<T> ref(made);
    m_resources.push_back(EPlotResourceRef(ref));
    return ref;
}

DWFUtil::ObjectRef<EPlotResource> EPlotResources::createResource() { return append(New<EPlotResource>()); }
EPlotGraphicResourceRef EPlotResources::createGraphicResource() { return append(New<EPlotGraphicResource>()); }
EPlotFontResourceRef EPlotResources::createFontResource() { return append(New<EPlotFontResource>()); }
EPlotImageResourceRef EPlotResources::createImageResource() { return append(New<EPlotImageResource>()); }

EPlotImageResourceRef EPlotResources::createImageResource(const EPlotResourceRef& parent)
{
    // Taken before the image is appended. A parent that stands second in the list gives 2; a null
    // parent or one from another list gives -1, which is passed on as it is.
    long index = indexOf(parent);
    return append(New<EPlotImageResource>(index));
}

// Compares object identity, not content, so two resources with the same href stay distinct. The
// first position is 1, and -1 stands for null or not found; 0 is never returned.
int EPlotResources::indexOf(const EPlotResourceRef& resource) const
{
    if (!resource)
        return -1;
    for (uint32_t i = 0; i < m_resources.size(); ++i)
        if (m_resources[i].Object() == resource.Object())
            return static_cast<int>(i + 1);
    return -1;
}

bool EPlotResources::removeResource(const EPlotResourceRef& resource)
{
    int index = indexOf(resource);
    if (index < 0)
        return false;
    // Turns the position back into an offset: position 1 is begin() itself. If the same resource
    // was added twice, only its first entry goes, and the positions of those behind it drop by
    // one.
    EPlotResourceRef* at = m_resources.begin() + (index - 1);
    m_resources.erase(at);
    return true;
}

EPlotResourceRef EPlotResources::findByHref(const String& href) const
{
    // The first match in list order wins when several resources share an href.
    for (const EPlotResourceRef& r : m_resources)
        if (r && r->href() == href)
            return r;
    return EPlotResourceRef();
}

bool EPlotResources::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    // As with bookmarks, the resources are resolved even when the list element's own name failed.
    return DWFPackageDetail::ResolveEach(m_resources, ns) && ok;
}

// Asks only for at least one entry and does not check the entries themselves. The page relies on
// this to leave out an empty Resources element.
bool EPlotResources::isValid() const { return !m_resources.empty(); }

void EPlotResources::serialise(XmlSerializer& writer) const
{
    DWFPackageDetail::WriteElement(writer, *this, {}, [&] { DWFPackageDetail::WriteEach(writer, m_resources); });
}

// ---- page

EPlotPage::EPlotPage()
    : m_properties(New<EPlotProperties>()), m_resources(New<EPlotResources>()), m_paper(New<EPlotPaper>()),
      m_plotOrder(String("plotOrder", false)), m_version(String("version", false), true),
      m_pageName(String("name", false), true),
      m_objectId(String("objectId", false)), m_color(String("color", false))
{
    // The three children exist from the start, so a new page can be filled through them without a
    // setter call. The name is required but gets no preset here, unlike the version.
    setElementName(String("Page", false));
    m_plotOrder.set(1.0);
    m_version.set(String(kEPlotVersion));
    m_color.set(String("128 128 128"));
}

EPlotPage::EPlotPage(FreshName) : EPlotPage()
{
    String name;
    // Delegating keeps the ordinary presets; only the required name is added, as a generated GUID
    // text, so the page is usable before anyone names it.
    m_pageName.set(DWFUtil::GuidText(name, true));
}

DwfResult EPlotPage::setPlotOrder(double order)
{
    // Zero is allowed here, unlike for the paper's sizes, and fractions such as 2.5 pass. The
    // negated form again refuses NaN.
    if (!(order >= 0.0))
        return DwfResult::InvalidArgument;
    m_plotOrder.set(order);
    return DwfResult::Ok;
}

DwfResult EPlotPage::setVersion(const String& text)
{
    m_version.set(text);
    return DwfResult::Ok;
}

DwfResult EPlotPage::setObjectId(const String& text)
{
    m_objectId.set(text);
    return DwfResult::Ok;
}

DwfResult EPlotPage::setName(const String& text)
{
    m_pageName.set(text);
    return DwfResult::Ok;
}

DwfResult EPlotPage::setColor(const DWFUtil::Vector<long>& v) { return SetList(m_color, v, 3); }
DwfResult EPlotPage::getColor(DWFUtil::Vector<long>& v) const { return GetList(m_color, v); }

DwfResult EPlotPage::setProperties(const EPlotPropertiesRef& properties)
{
    // An empty list is accepted, unlike in EPlotGlobal; serialise simply leaves it out.
    if (!properties)
        return DwfResult::InvalidArgument;
    m_properties = properties;
    return DwfResult::Ok;
}

DwfResult EPlotPage::setResources(const EPlotResourcesRef& resources)
{
    if (!resources)
        return DwfResult::InvalidArgument;
    m_resources = resources;
    return DwfResult::Ok;
}

DwfResult EPlotPage::setPaper(const EPlotPaperRef& paper)
{
    if (!paper)
        return DwfResult::InvalidArgument;
    m_paper = paper;
    return DwfResult::Ok;
}

DwfResult EPlotPage::setPlotOrder(const XmlDoubleAttribute& p)
{
    return SetOrDefaulted(p) ? setPlotOrder(p.value()) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotPage::setVersion(const XmlStringAttribute& p)
{
    return p.isSet() ? setVersion(p.value()) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotPage::setObjectId(const XmlStringAttribute& p)
{
    return p.isSet() ? setObjectId(p.value()) : DwfResult(DwfResult::Ok);
}

// Stores the parsed value even when the attribute was absent, so a name set earlier is replaced,
// whereas the version and object id overloads keep theirs.
DwfResult EPlotPage::setName(const XmlStringAttribute& p) { return setName(p.value()); }

DwfResult EPlotPage::setColor(const XmlListOfLongAttribute& p) { return CopyList(m_color, p, 3); }

bool EPlotPage::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    // The own name is resolved first, but its failure does not stop the properties, resources and
    // paper from being resolved.
    return DWFPackageDetail::ResolveEach({m_properties.Object(), m_resources.Object(), m_paper.Object()}, ns) && ok;
}

bool EPlotPage::isValid() const
{
    // Judges the page's own attributes only. A faulty paper or an empty resource list does not
    // make the page invalid, since serialise decides about each child separately.
    if (!m_plotOrder.isValid() || !m_version.isValid() || !m_pageName.isValid() || !m_objectId.isValid())
        return false;
    return !m_color.isSet() || ListHolds(m_color, 3);
}

void EPlotPage::serialise(XmlSerializer& writer) const
{
    writer.startDocument(*this);
    // Attributes have to precede the children, because they belong in the root's start tag.
    DWFPackageDetail::WriteAttributes(writer, {&m_version, &m_plotOrder, &m_pageName, &m_objectId, &m_color});
    // Properties need the extra test for emptiness next to isValid; for resources, isValid already
    // covers it. The null tests matter if a handle was emptied after construction.
    if (m_properties && m_properties->isValid() && !m_properties->properties().empty())
        m_properties->serialise(writer);
    if (m_paper && m_paper->isValid())
        m_paper->serialise(writer);
    if (m_resources && m_resources->isValid())
        m_resources->serialise(writer);
    writer.writeRaw(text());
    writer.endDocument();
}

} // namespace DWFEPlot
