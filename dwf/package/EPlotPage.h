#pragma once
// A page descriptor: the page with its paper, its resources and its properties, in the
// namespace "DWF-ePlot:1.1".
#include <new>

#include "dwf/foundation/XmlNamespace.h"
#include "dwf/package/EPlotResources.h"
#include "dwf/package/Properties.h"

namespace DWFEPlot {

// The descriptor format version this toolkit writes and reads, and its namespace stem.
inline constexpr const char* kEPlotVersion = "1.1";
inline constexpr const char* kEPlotNamespaceStem = "DWF-ePlot";

class EPlotNamespace : public DWFXmlFramework::XmlNamespace {
public:
    // "DWF-ePlot:1.1" with the ePlot schema location.
    EPlotNamespace();
    // No namespace URI.
    explicit EPlotNamespace(const String& schemaLocation);
    EPlotNamespace(const String& uri, const String& schemaLocation);

private:
    void registerNames();
};

class EPlotPaper : public DWFXmlObjects::XmlObject {
public:
    EPlotPaper();

    enum Unit { Inches = 0, Millimeters = 1 };

    // The truth value of "show" set or defaulted; false when neither.
    bool show() const;
    bool isMillimeters() const { return m_units.value() == "mm"; }
    const String& units() const { return m_units.value(); }
    double width() const { return m_width.isSet() ? m_width.value() : 0.0; }
    double height() const { return m_height.isSet() ? m_height.value() : 0.0; }

    DwfResult setShow(bool show);
    DwfResult setUnits(int unit);
    DwfResult setWidth(double width);
    DwfResult setHeight(double height);
    DwfResult setClip(const DWFUtil::Vector<double>& values);
    DwfResult getClip(DWFUtil::Vector<double>& values) const;
    DwfResult setColor(const DWFUtil::Vector<long>& values);
    DwfResult getColor(DWFUtil::Vector<long>& values) const;

    DwfResult setShow(const DWFXmlObjects::XmlBooleanAttribute& parsed);
    // "mm" gives millimetres, any other text inches.
    DwfResult setUnits(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setWidth(const DWFXmlObjects::XmlDoubleAttribute& parsed);
    DwfResult setHeight(const DWFXmlObjects::XmlDoubleAttribute& parsed);
    DwfResult setClip(const DWFXmlObjects::XmlListOfDoubleAttribute& parsed);
    DwfResult setColor(const DWFXmlObjects::XmlListOfLongAttribute& parsed);

    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    DWFXmlObjects::XmlBooleanAttribute m_show;
    DWFXmlObjects::XmlStringAttribute m_units;
    DWFXmlObjects::XmlConstrainedDoubleAttribute m_width;
    DWFXmlObjects::XmlConstrainedDoubleAttribute m_height;
    DWFXmlObjects::XmlListOfDoubleAttribute m_clip;
    DWFXmlObjects::XmlListOfLongAttribute m_color;
};

using EPlotPaperRef = DWFUtil::ObjectRef<EPlotPaper>;

class EPlotResources : public DWFXmlObjects::XmlObject {
public:
    EPlotResources();

    const DWFUtil::Vector<EPlotResourceRef>& resources() const { return m_resources; }
    // -8 for a null handle.
    DwfResult addResource(const EPlotResourceRef& resource);
    // A new resource of the kind, appended before it is returned.
    DWFUtil::ObjectRef<EPlotResource> createResource();
    EPlotGraphicResourceRef createGraphicResource();
    EPlotFontResourceRef createFontResource();
    EPlotImageResourceRef createImageResource();
    // With "parentResourceIndex" the parent's position (-1 when it is not in this list).
    EPlotImageResourceRef createImageResource(const EPlotResourceRef& parent);
    // Takes that very object off the list; false when it is not there.
    bool removeResource(const EPlotResourceRef& resource);
    // 1-based position of that very object; -1 when absent.
    int indexOf(const EPlotResourceRef& resource) const;
    // 1-based; the caller keeps the index in range.
    EPlotResourceRef resourceAt(unsigned index) const { return m_resources[index - 1]; }
    // The first with that "href"; null when none.
    EPlotResourceRef findByHref(const String& href) const;

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    template <class T>
    DWFUtil::ObjectRef<T> append(T* made);

    DWFUtil::Vector<EPlotResourceRef> m_resources;
};

using EPlotResourcesRef = DWFUtil::ObjectRef<EPlotResources>;

class EPlotPage : public DWFXmlObjects::XmlObject {
public:
    struct FreshName {};

    // "name" not set.
    EPlotPage();
    // "name" a new compact identifier; the package writer's form.
    explicit EPlotPage(FreshName);

    EPlotPropertiesRef& properties() { return m_properties; }
    EPlotResourcesRef& resources() { return m_resources; }
    EPlotPaperRef& paper() { return m_paper; }
    const EPlotPropertiesRef& properties() const { return m_properties; }
    const EPlotResourcesRef& resources() const { return m_resources; }
    const EPlotPaperRef& paper() const { return m_paper; }

    const String& name() const { return m_pageName.value(); }
    const String& version() const { return m_version.value(); }
    const String& objectId() const { return m_objectId.value(); }
    double plotOrder() const { return m_plotOrder.value(); }

    DwfResult setPlotOrder(double order);
    DwfResult setVersion(const String& text);
    DwfResult setObjectId(const String& text);
    // The "name" attribute; the element's own name is set through the inherited forms.
    using XmlObject::setName;
    DwfResult setName(const String& text);
    DwfResult setColor(const DWFUtil::Vector<long>& values);
    DwfResult getColor(DWFUtil::Vector<long>& values) const;
    DwfResult setProperties(const EPlotPropertiesRef& properties);
    DwfResult setResources(const EPlotResourcesRef& resources);
    DwfResult setPaper(const EPlotPaperRef& paper);

    DwfResult setPlotOrder(const DWFXmlObjects::XmlDoubleAttribute& parsed);
    DwfResult setVersion(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setObjectId(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setName(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setColor(const DWFXmlObjects::XmlListOfLongAttribute& parsed);

    bool resolveName(const DWFXmlFramework::XmlNamespaceRef& ns) override;
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

private:
    EPlotPropertiesRef m_properties;
    EPlotResourcesRef m_resources;
    EPlotPaperRef m_paper;
    DWFXmlObjects::XmlDoubleAttribute m_plotOrder;
    DWFXmlObjects::XmlStringAttribute m_version;
    DWFXmlObjects::XmlStringAttribute m_pageName;
    DWFXmlObjects::XmlStringAttribute m_objectId;
    DWFXmlObjects::XmlListOfLongAttribute m_color;
};

using EPlotPageRef = DWFUtil::ObjectRef<EPlotPage>;

namespace detail {
// Allocates, or throws -13.
template <class T, class... A>
T* New(A&&... args)
{
    T* made = new (std::nothrow) T(static_cast<A&&>(args)...);
    if (!made)
        throw DWF::DwfResult::OutOfMemory;
    return made;
}
} // namespace detail

} // namespace DWFEPlot
