#pragma once
// The ePlot global section: the format version, package-wide properties and the root
// bookmark whose nested bookmarks are the package's table of contents.
#include "dwf/package/EPlotPage.h"

namespace DWFEPlot {

class EPlotBookmark : public DWFXmlObjects::XmlObject {
public:
    // Nothing set, nothing required.
    EPlotBookmark();
    // "name" and "href" required and set.
    EPlotBookmark(const String& name, const String& href);
    EPlotBookmark(const String& name, const DWFUtil::Vector<long>& color, bool bold, bool italic, bool underline,
                  const String& href);

    const String& name() const { return m_bookmarkName.value(); }
    const String& href() const { return m_href.value(); }
    bool bold() const;
    bool italic() const;
    bool underline() const;

    // The "name" attribute; the element's own name is set through the inherited forms.
    using XmlObject::setName;
    DwfResult setName(const String& text);
    DwfResult setHref(const String& text);
    DwfResult setColor(const DWFUtil::Vector<long>& values);
    DwfResult getColor(DWFUtil::Vector<long>& values) const;
    DwfResult setBold(bool on);
    DwfResult setItalic(bool on);
    DwfResult setUnderline(bool on);
    // -8 for a null handle.
    DwfResult addBookmark(const DWFUtil::ObjectRef<EPlotBookmark>& bookmark);
    const DWFUtil::Vector<DWFUtil::ObjectRef<EPlotBookmark>>& bookmarks() const { return m_bookmarks; }

    DwfResult setName(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setColor(const DWFXmlObjects::XmlListOfLongAttribute& parsed);
    // Always set: the parsed truth value, false when absent.
    DwfResult setBold(const DWFXmlObjects::XmlBooleanAttribute& parsed);
    DwfResult setItalic(const DWFXmlObjects::XmlBooleanAttribute& parsed);
    DwfResult setUnderline(const DWFXmlObjects::XmlBooleanAttribute& parsed);
    DwfResult setHref(const DWFXmlObjects::XmlStringAttribute& parsed);

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    EPlotBookmark(bool required);

    DWFXmlObjects::XmlStringAttribute m_bookmarkName;
    DWFXmlObjects::XmlListOfLongAttribute m_color;
    DWFXmlObjects::XmlBooleanAttribute m_bold;
    DWFXmlObjects::XmlBooleanAttribute m_italic;
    DWFXmlObjects::XmlBooleanAttribute m_underline;
    DWFXmlObjects::XmlStringAttribute m_href;
    DWFUtil::Vector<DWFUtil::ObjectRef<EPlotBookmark>> m_bookmarks;
};

using EPlotBookmarkRef = DWFUtil::ObjectRef<EPlotBookmark>;

class EPlotGlobal : public DWFXmlObjects::XmlObject {
public:
    EPlotGlobal();

    EPlotPropertiesRef& properties() { return m_properties; }
    EPlotBookmarkRef& bookmark() { return m_bookmark; }
    const EPlotPropertiesRef& properties() const { return m_properties; }
    const EPlotBookmarkRef& bookmark() const { return m_bookmark; }
    const String& version() const { return m_version.value(); }

    DwfResult setVersion(const String& text);
    DwfResult setVersion(const DWFXmlObjects::XmlStringAttribute& parsed);
    // -8 for a null handle or a list without property.
    DwfResult setProperties(const EPlotPropertiesRef& properties);
    DwfResult setBookmark(const EPlotBookmarkRef& bookmark);

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFXmlObjects::XmlStringAttribute m_version;
    EPlotPropertiesRef m_properties;
    EPlotBookmarkRef m_bookmark;
};

using EPlotGlobalRef = DWFUtil::ObjectRef<EPlotGlobal>;

} // namespace DWFEPlot
