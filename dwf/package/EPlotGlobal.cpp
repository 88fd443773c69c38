/*
 * Holds the package's global section and its tree of bookmarks as XML objects that can be filled
 * from plain values or from parsed attributes, then checked and serialised. The overloads for
 * parsed attributes unwrap the value and store it as the plain ones do. Name resolution and
 * writing start at the global object, pass to its properties and root bookmark, and go down
 * through the nested bookmarks. The setters for child objects refuse null handles, because
 * validation and writing dereference the children without testing them.
 */
#include "dwf/package/EPlotGlobal.h"

#include "dwf/package/ElementWriting.h"
#include "dwf/package/EPlotAttributes.h"

using namespace DWFEPlotDetail;
using DWFEPlot::detail::New;
using DWFXmlFramework::XmlNamespaceRef;
using DWFXmlObjects::XmlBooleanAttribute;
using DWFXmlObjects::XmlListOfLongAttribute;
using DWFXmlObjects::XmlSerializer;
using DWFXmlObjects::XmlStringAttribute;

namespace DWFEPlot {

// ---- bookmark

EPlotBookmark::EPlotBookmark(bool required)
    : m_bookmarkName(String("name", false), required), m_color(String("color", false)), m_bold(String("bold", false)),
      m_italic(String("italic", false)), m_underline(String("underline", false)),
      m_href(String("href", false), required)
{
    setElementName(String("Bookmark", false));
    // A color is a list of exactly three numbers, the same count that both setColor forms pass on.
    m_color.setExactCount(3, true);
}

// With nothing required, a root bookmark that merely holds children does not fail isValid for lack
// of a name or href.
EPlotBookmark::EPlotBookmark() : EPlotBookmark(false) {}

EPlotBookmark::EPlotBookmark(const String& name, const String& href) : EPlotBookmark(true)
{
    setName(name);
    setHref(href);
}

EPlotBookmark::EPlotBookmark(const String& name, const DWFUtil::Vector<long>& color, bool bold, bool italic,
                             bool underline, const String& href)
    : EPlotBookmark(true)
{
    setName(name);
    setColor(color);
    setBold(bold);
    setItalic(italic);
    setUnderline(underline);
    setHref(href);
}

bool EPlotBookmark::bold() const { return Truth(m_bold); }
bool EPlotBookmark::italic() const { return Truth(m_italic); }
bool EPlotBookmark::underline() const { return Truth(m_underline); }

DwfResult EPlotBookmark::setName(const String& text)
{
    m_bookmarkName.set(text);
    return DwfResult::Ok;
}

DwfResult EPlotBookmark::setHref(const String& text)
{
    m_href.set(text);
    return DwfResult::Ok;
}

DwfResult EPlotBookmark::setColor(const DWFUtil::Vector<long>& v) { return SetList(m_color, v, 3); }
DwfResult EPlotBookmark::getColor(DWFUtil::Vector<long>& v) const { return GetList(m_color, v); }
DwfResult EPlotBookmark::setBold(bool on) { return SetBool(m_bold, on); }
DwfResult EPlotBookmark::setItalic(bool on) { return SetBool(m_italic, on); }
DwfResult EPlotBookmark::setUnderline(bool on) { return SetBool(m_underline, on); }

DwfResult EPlotBookmark::addBookmark(const EPlotBookmarkRef& bookmark)
{
    if (!bookmark)
        return DwfResult::InvalidArgument;
    // The handle is shared, not copied, and the order of adding is the order of writing. The
    // bookmarks must form a tree, since resolveName and serialise descend through them.
    m_bookmarks.push_back(bookmark);
    return DwfResult::Ok;
}

DwfResult EPlotBookmark::setName(const XmlStringAttribute& p)
{
    // An absent name leaves the current one alone, whereas the href overload below stores the
    // parsed value without asking whether it was set.
    return p.isSet() ? setName(p.value()) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotBookmark::setColor(const XmlListOfLongAttribute& p) { return CopyList(m_color, p, 3); }
DwfResult EPlotBookmark::setBold(const XmlBooleanAttribute& p) { return setBold(Truth(p)); }
DwfResult EPlotBookmark::setItalic(const XmlBooleanAttribute& p) { return setItalic(Truth(p)); }
DwfResult EPlotBookmark::setUnderline(const XmlBooleanAttribute& p) { return setUnderline(Truth(p)); }
DwfResult EPlotBookmark::setHref(const XmlStringAttribute& p) { return setHref(p.value()); }

bool EPlotBookmark::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    // The children stand on the left of && so that they are resolved even when this element's own
    // name failed; the other way round, one failure would leave the whole subtree unresolved.
    return DWFPackageDetail::ResolveEach(m_bookmarks, ns) && ok;
}

bool EPlotBookmark::isValid() const
{
    // Looks at this bookmark's own attributes only; nested bookmarks are not checked.
    return m_bookmarkName.isValid() && m_color.isValid() && m_bold.isValid() && m_italic.isValid() &&
           m_underline.isValid() && m_href.isValid();
}

void EPlotBookmark::serialise(XmlSerializer& writer) const
{
    // Keeps the untouched root bookmark of a new global out of the output. It also means that a
    // bookmark with just an href, without name or children, is not written.
    if (m_bookmarks.empty() && !m_bookmarkName.isSet())
        return;
    writer.startElement(xmlName());
    WriteIf(writer, m_bookmarkName, !m_bookmarkName.value().isEmpty());
    WriteIf(writer, m_color, !m_color.toString().isEmpty());
    // False flags are left out. Reading restores them, because the parsed overloads turn an absent
    // flag into false.
    WriteIf(writer, m_bold, Truth(m_bold));
    WriteIf(writer, m_italic, Truth(m_italic));
    WriteIf(writer, m_underline, Truth(m_underline));
    WriteIf(writer, m_href, !m_href.value().isEmpty());
    // Children come after the attributes, which belong in the start tag, and each writes its own
    // nested bookmarks in turn.
    DWFPackageDetail::WriteEach(writer, m_bookmarks);
    writer.writeRaw(text());
    writer.endElement();
}

// ---- global

EPlotGlobal::EPlotGlobal()
    : m_version(String("version", false), true), m_properties(New<EPlotProperties>()), m_bookmark(New<EPlotBookmark>())
{
    setElementName(String("Global", false));
    // The version is required, so it is preset; a parsed section without the attribute keeps this
    // value.
    m_version.set(String(kEPlotVersion));
}

DwfResult EPlotGlobal::setVersion(const String& text)
{
    m_version.set(text);
    return DwfResult::Ok;
}

DwfResult EPlotGlobal::setVersion(const XmlStringAttribute& p)
{
    return p.isSet() ? setVersion(p.value()) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotGlobal::setProperties(const EPlotPropertiesRef& properties)
{
    if (!properties || properties->properties().empty())
        return DwfResult::InvalidArgument;
    m_properties = properties;
    return DwfResult::Ok;
}

DwfResult EPlotGlobal::setBookmark(const EPlotBookmarkRef& bookmark)
{
    if (!bookmark)
        return DwfResult::InvalidArgument;
    m_bookmark = bookmark;
    return DwfResult::Ok;
}

bool EPlotGlobal::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    // Both children are resolved whatever happened to the global's own name, and the result is
    // true only if all succeeded.
    return DWFPackageDetail::ResolveEach({m_properties.Object(), m_bookmark.Object()}, ns) && ok;
}

bool EPlotGlobal::isValid() const
{
    if (!m_version.isValid())
        return false;
    const bool hasProperties = !m_properties->properties().empty();
    const bool hasNested = !m_bookmark->bookmarks().empty();
    if (hasProperties && !m_properties->isValid())
        return false;
    // The root bookmark's attributes count only when it has children, and the properties above
    // only when the list is not empty.
    if (hasNested && !m_bookmark->isValid())
        return false;
    // A global needs some content besides its version. A newly made one has an empty bookmark, no
    // properties and no text, so it is not valid until one of these is filled.
    return !m_bookmark->name().isEmpty() || !m_bookmark->href().isEmpty() || hasNested || hasProperties ||
           !text().isEmpty();
}

void EPlotGlobal::serialise(XmlSerializer& writer) const
{
    // The global is the root of its own member, hence startDocument here where a bookmark uses
    // startElement.
    writer.startDocument(*this);
    writer.writeAttribute(m_version);
    if (m_properties->isValid() && !m_properties->properties().empty())
        m_properties->serialise(writer);
    // An untouched bookmark can pass this test, and its own serialise then writes nothing.
    if (m_bookmark->isValid())
        m_bookmark->serialise(writer);
    writer.writeRaw(text());
    writer.endDocument();
}

} // namespace DWFEPlot
