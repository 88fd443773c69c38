/*
 * Declares the builders that gather one element each and pass it to the ePlot document classes.
 * Attributes wait in typed members and child objects in references until finish hands them over; a
 * parent then collects a child's result through an accessor such as paper() inside a take method.
 * The page and global builders are the roots and check the version. Resource builders form a class
 * chain in which each level adds attributes, and the property builders are thin classes over
 * shared templates.
 */
#pragma once
// Builders of the ePlot descriptors: the page and the global section, each element with
// its own builder chosen by name. The roots hand out their object only when it is valid.
#include "dwf/foundation/XmlListAttributes.h"
#include "dwf/package/BuilderSupport.h"
#include "dwf/package/EPlotGlobal.h"

namespace DWFEPlot {

using DWFXmlBuilder::AttributeList;
using DWFXmlBuilder::HandlerEntry;
using DWFXmlBuilder::XmlBuilder;
using DWFXmlBuilder::XmlNameRef;

// Declared ahead because the take methods of the page and global builders name classes defined
// further down.
class EPlotPaperBuilder;
class EPlotResourcesBuilder;
class EPlotPropertiesBuilder;
class EPlotBookmarkBuilder;
class EPlotResourceBuilder;
class EPlotGraphicResourceBuilder;
class EPlotImageResourceBuilder;
class EPlotFontResourceBuilder;
class EPlotPropertyBuilder;
class EPlotSimplePropertyBuilder;

// Gathers attributes and children first and makes the page only in finish, because a page without
// resources is not made.
class EPlotPageBuilder : public XmlBuilder {
public:
    // Names the element "Page"; the other constructor uses the name it is given.
    EPlotPageBuilder();
    explicit EPlotPageBuilder(const XmlNameRef& name);

    // Throws -25 for a version more than 1.0 above the supported one.
    void setAttributes(const AttributeList& attributes) override;
    // Call after the children have been taken: what arrives later is not copied into the page.
    void finish() override;
    const HandlerEntry* handlerTable() const override;

    // The page only when it was made and is valid.
    EPlotPageRef page() const;

    // Reached through the handler table by the child builder's type. Each replaces what an earlier
    // child of the same kind left, and returns 0.
    int32_t takePaper(EPlotPaperBuilder& child);
    int32_t takeResources(EPlotResourcesBuilder& child);
    int32_t takeProperties(EPlotPropertiesBuilder& child);

private:
    // Needed in both constructors, since it is what ties child element names to their builders.
    void registerChildren();

    // The "name" attribute, kept apart from the name of the XML element that the base class holds.
    DWFXmlObjects::XmlStringAttribute m_pageName;
    DWFXmlObjects::XmlDoubleAttribute m_plotOrder;
    DWFXmlObjects::XmlStringAttribute m_objectId;
    DWFXmlObjects::XmlListOfLongAttribute m_color;
    // After setAttributes this may hold a version found in the namespace declaration instead of
    // one read from the element.
    DWFXmlObjects::XmlStringAttribute m_version;
    // These stay empty if the element has no such child, which finish tests before using them.
    EPlotPaperRef m_paper;
    EPlotResourcesRef m_resources;
    EPlotPropertiesRef m_properties;
    // Empty until finish has succeeded.
    EPlotPageRef m_page;
};

// Works on an object made at construction, unlike the page builder, and leaves it to global() to
// hold back an invalid one.
class EPlotGlobalBuilder : public XmlBuilder {
public:
    EPlotGlobalBuilder();
    explicit EPlotGlobalBuilder(const XmlNameRef& name);

    // Settles and checks the version by the same rule as the page builder.
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    const HandlerEntry* handlerTable() const override;

    // The global object only when it is valid.
    EPlotGlobalRef global() const;

    int32_t takeBookmark(EPlotBookmarkBuilder& child);
    int32_t takeProperties(EPlotPropertiesBuilder& child);

private:
    void registerChildren();

    DWFXmlObjects::XmlStringAttribute m_version;
    EPlotBookmarkRef m_bookmark;
    EPlotPropertiesRef m_properties;
    // Made by both constructors and never replaced.
    EPlotGlobalRef m_global;
};

// A leaf element: it registers no children and has no handler table of its own.
class EPlotPaperBuilder : public XmlBuilder {
public:
    explicit EPlotPaperBuilder(const XmlNameRef& name);
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    // Empty until finish has run, so a parent must take it afterwards.
    const EPlotPaperRef& paper() const { return m_paper; }

private:
    DWFXmlObjects::XmlBooleanAttribute m_show;
    DWFXmlObjects::XmlStringAttribute m_units;
    DWFXmlObjects::XmlDoubleAttribute m_width;
    DWFXmlObjects::XmlDoubleAttribute m_height;
    DWFXmlObjects::XmlListOfDoubleAttribute m_clip;
    DWFXmlObjects::XmlListOfLongAttribute m_color;
    EPlotPaperRef m_paper;
};

// Collects resources of mixed classes into one list. It overrides no setAttributes, so it reads no
// attributes of its own.
class EPlotResourcesBuilder : public XmlBuilder {
public:
    explicit EPlotResourcesBuilder(const XmlNameRef& name);
    void finish() override;
    const HandlerEntry* handlerTable() const override;
    const EPlotResourcesRef& resources() const { return m_resources; }
    int32_t takeResource(EPlotResourceBuilder& child);

private:
    EPlotResourcesRef m_resources;
};

// Serves the plain Resource element and is the base of the other resource builders. They override
// the three virtual steps createResource, readAttributes and copyInto, and leave setAttributes and
// finish as they are.
class EPlotResourceBuilder : public XmlBuilder {
public:
    explicit EPlotResourceBuilder(const XmlNameRef& name);
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    // An override has to create the class its own copyInto fills.
    virtual EPlotResourceRef createResource();
    const EPlotResourceRef& resource() const { return m_resource; }

protected:
    // Copies this builder's attributes into the made resource; -2 is thrown when it is not
    // of the builder's class.
    virtual void copyInto(EPlotResource& made);
    // An override must call the base version, or the common attributes such as href and size stay
    // unread.
    virtual void readAttributes(const AttributeList& attributes);

private:
    DWFXmlObjects::XmlStringAttribute m_objectId;
    DWFXmlObjects::XmlStringAttribute m_role;
    DWFXmlObjects::XmlStringAttribute m_mime;
    DWFXmlObjects::XmlStringAttribute m_href;
    DWFXmlObjects::XmlStringAttribute m_title;
    DWFXmlObjects::XmlLongAttribute m_size;
    // Set at the end of finish; takeResource skips the builder while this is empty.
    EPlotResourceRef m_resource;
};

// Adds placement, authorship and display attributes to the common ones, and is itself the base for
// images.
class EPlotGraphicResourceBuilder : public EPlotResourceBuilder {
public:
    explicit EPlotGraphicResourceBuilder(const XmlNameRef& name);
    EPlotResourceRef createResource() override;

protected:
    void copyInto(EPlotResource& made) override;
    void readAttributes(const AttributeList& attributes) override;

private:
    // Holds identity matrix text from construction, so it has a value even when the element gives
    // no transform.
    DWFXmlObjects::XmlListOfDoubleAttribute m_transform;
    DWFXmlObjects::XmlListOfDoubleAttribute m_extents;
    DWFXmlObjects::XmlListOfDoubleAttribute m_clip;
    DWFXmlObjects::XmlStringAttribute m_author;
    DWFXmlObjects::XmlStringAttribute m_description;
    DWFXmlObjects::XmlStringAttribute m_creationTime;
    DWFXmlObjects::XmlStringAttribute m_modificationTime;
    DWFXmlObjects::XmlStringAttribute m_orientation;
    DWFXmlObjects::XmlLongAttribute m_effectiveResolution;
    DWFXmlObjects::XmlLongAttribute m_zOrder;
    DWFXmlObjects::XmlBooleanAttribute m_show;
};

// The third level of the chain: what it reads and copies comes on top of the resource and graphic
// levels.
class EPlotImageResourceBuilder : public EPlotGraphicResourceBuilder {
public:
    explicit EPlotImageResourceBuilder(const XmlNameRef& name);
    EPlotResourceRef createResource() override;

protected:
    void copyInto(EPlotResource& made) override;
    void readAttributes(const AttributeList& attributes) override;

private:
    // Copied only when the element gave it, unlike the other image attributes.
    DWFXmlObjects::XmlLongAttribute m_parentResourceIndex;
    DWFXmlObjects::XmlBooleanAttribute m_invertColors;
    DWFXmlObjects::XmlBooleanAttribute m_scanned;
    DWFXmlObjects::XmlListOfDoubleAttribute m_originalExtents;
    DWFXmlObjects::XmlLongAttribute m_colorDepth;
    DWFXmlObjects::XmlLongAttribute m_scannedResolution;
};

// Derives from the plain resource builder, not the graphic one, so a font has no transform,
// extents or clip.
class EPlotFontResourceBuilder : public EPlotResourceBuilder {
public:
    explicit EPlotFontResourceBuilder(const XmlNameRef& name);
    EPlotResourceRef createResource() override;

protected:
    void copyInto(EPlotResource& made) override;
    void readAttributes(const AttributeList& attributes) override;

private:
    DWFXmlObjects::XmlLongAttribute m_request;
    DWFXmlObjects::XmlStringAttribute m_privilege;
    DWFXmlObjects::XmlStringAttribute m_characterCode;
    DWFXmlObjects::XmlStringAttribute m_canonicalName;
    DWFXmlObjects::XmlStringAttribute m_logfontName;
};

// Registers itself for child elements, so a tree of bookmarks is built by a matching tree of
// builders.
class EPlotBookmarkBuilder : public XmlBuilder {
public:
    explicit EPlotBookmarkBuilder(const XmlNameRef& name);
    void setAttributes(const AttributeList& attributes) override;
    void finish() override;
    const HandlerEntry* handlerTable() const override;
    const EPlotBookmarkRef& bookmark() const { return m_bookmark; }
    int32_t takeBookmark(EPlotBookmarkBuilder& child);

private:
    DWFXmlObjects::XmlStringAttribute m_bookmarkName;
    DWFXmlObjects::XmlListOfLongAttribute m_color;
    DWFXmlObjects::XmlBooleanAttribute m_bold;
    DWFXmlObjects::XmlBooleanAttribute m_italic;
    DWFXmlObjects::XmlBooleanAttribute m_underline;
    DWFXmlObjects::XmlStringAttribute m_href;
    // Made in the constructor so that nested bookmarks can be added before finish runs.
    EPlotBookmarkRef m_bookmark;
};

// Inherits its constructors and its work from the template and only offers made() under the name
// property().
class EPlotPropertyBuilder : public DWFXmlBuilder::PropertyBuilderBase<EPlotProperty> {
public:
    using PropertyBuilderBase::PropertyBuilderBase;
    const EPlotPropertyRef& property() const { return made(); }
};

// The same thin layer for simple properties, with its own class so that the list builder below can
// tell the two kinds apart.
class EPlotSimplePropertyBuilder : public DWFXmlBuilder::PropertyBuilderBase<EPlotSimpleProperty> {
public:
    using PropertyBuilderBase::PropertyBuilderBase;
    const EPlotSimplePropertyRef& property() const { return made(); }
};

// The template arguments name the list class and the two child builders. Being a class and not an
// alias, it can be declared ahead at the top for the page and global builders.
class EPlotPropertiesBuilder
    : public DWFXmlBuilder::PropertiesBuilderBase<EPlotProperties, EPlotPropertyBuilder, EPlotSimplePropertyBuilder> {
public:
    using PropertiesBuilderBase::PropertiesBuilderBase;
};

} // namespace DWFEPlot
