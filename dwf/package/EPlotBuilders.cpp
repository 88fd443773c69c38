/*
 * Turns the parsed XML of an ePlot page or global section into document objects. Constructors
 * register, by element name, the builders for child elements; setAttributes reads the start tag
 * into members; the handler table maps a child's builder type to the take method that receives its
 * result; finish fills the object. A child has to be finished before it is taken, because paper,
 * resource and page objects are made only in finish. The page and global builders hold taken
 * children until their own finish, while resource lists and bookmarks exist from construction and
 * receive children directly.
 */
#include "dwf/package/EPlotBuilders.h"

using DWFEPlot::detail::New;
using DWFXmlBuilder::Adopt;
using DWFXmlBuilder::MakeBuilder;
using DWFXmlBuilder::ReadAttributes;
using DWFXmlBuilder::Take;

namespace DWFEPlot {

namespace {

// Pairs the type of a child builder with the method that receives it; the null pair ends the
// table. An element added to registerChildren needs its builder here as well, or its result has no
// take method to go to.
const HandlerEntry kPageHandlers[] = {
    {&typeid(EPlotPaperBuilder), &Take<EPlotPageBuilder, EPlotPaperBuilder, &EPlotPageBuilder::takePaper>},
    {&typeid(EPlotResourcesBuilder), &Take<EPlotPageBuilder, EPlotResourcesBuilder, &EPlotPageBuilder::takeResources>},
    {&typeid(EPlotPropertiesBuilder),
     &Take<EPlotPageBuilder, EPlotPropertiesBuilder, &EPlotPageBuilder::takeProperties>},
    {nullptr, nullptr},
};
// Lists the same builder types that registerChildren sets up for the global section, so the two
// change together.
const HandlerEntry kGlobalHandlers[] = {
    {&typeid(EPlotBookmarkBuilder), &Take<EPlotGlobalBuilder, EPlotBookmarkBuilder, &EPlotGlobalBuilder::takeBookmark>},
    {&typeid(EPlotPropertiesBuilder),
     &Take<EPlotGlobalBuilder, EPlotPropertiesBuilder, &EPlotGlobalBuilder::takeProperties>},
    {nullptr, nullptr},
};
// The typeid of an object is that of its most derived class, so the base builder's row cannot
// stand in for the font, image and graphic builders. The rows share one method because
// takeResource needs nothing beyond the base builder's resource().
const HandlerEntry kResourcesHandlers[] = {
    {&typeid(EPlotFontResourceBuilder),
     &Take<EPlotResourcesBuilder, EPlotResourceBuilder, &EPlotResourcesBuilder::takeResource>},
    {&typeid(EPlotImageResourceBuilder),
     &Take<EPlotResourcesBuilder, EPlotResourceBuilder, &EPlotResourcesBuilder::takeResource>},
    {&typeid(EPlotGraphicResourceBuilder),
     &Take<EPlotResourcesBuilder, EPlotResourceBuilder, &EPlotResourcesBuilder::takeResource>},
    {&typeid(EPlotResourceBuilder),
     &Take<EPlotResourcesBuilder, EPlotResourceBuilder, &EPlotResourcesBuilder::takeResource>},
    {nullptr, nullptr},
};
// A bookmark accepts its own builder type as a child, which is what lets bookmarks nest.
const HandlerEntry kBookmarkHandlers[] = {
    {&typeid(EPlotBookmarkBuilder),
     &Take<EPlotBookmarkBuilder, EPlotBookmarkBuilder, &EPlotBookmarkBuilder::takeBookmark>},
    {nullptr, nullptr},
};
// The version a root element gives, or the one its ePlot namespace declaration names.
void checkRootVersion(DWFXmlObjects::XmlStringAttribute& version, const XmlBuilder& root)
{
    // A version attribute on the element wins over the namespace. A version found in the namespace
    // is stored in the attribute itself, so finish later copies it like one that was read. When
    // neither names a version the attribute stays unset.
    if (!version.isSet()) {
        String declared = DWFXmlBuilder::VersionFromMappings(root.prefixMappings(), kEPlotNamespaceStem);
        if (!declared.isEmpty())
            version.set(declared);
    }
    // Checked after the fallback, so a version that is too high is refused whether it came from
    // the attribute or from the namespace declaration.
    DWFXmlBuilder::CheckVersion(version.value(), kEPlotVersion);
}

// Narrows the resource handed to copyInto to the class whose setters the calling builder needs.
template <class Made>
Made& ofClass(EPlotResource& made)
{
    // A pointer dynamic_cast gives null on a mismatch, which becomes the thrown result. The base
    // copyInto has already written its fields by then, but finish has not yet stored the resource.
    Made* typed = dynamic_cast<Made*>(&made);
    if (!typed)
        throw DWF::DwfResult::MissingPart;
    return *typed;
}

} // namespace

// ---- page

EPlotPageBuilder::EPlotPageBuilder()
    : XmlBuilder(String("Page")), m_pageName(String("name", false)), m_plotOrder(String("plotOrder", false)),
      m_objectId(String("objectId", false)), m_color(String("color", false)), m_version(String("version", false))
{
    registerChildren();
}

// For an element name supplied by the caller. The attributes and children are the same as in the
// default constructor, so the two initialiser lists must be kept alike.
EPlotPageBuilder::EPlotPageBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_pageName(String("name", false)), m_plotOrder(String("plotOrder", false)),
      m_objectId(String("objectId", false)), m_color(String("color", false)), m_version(String("version", false))
{
    registerChildren();
}

void EPlotPageBuilder::registerChildren()
{
    registerChild("Paper", &MakeBuilder<EPlotPaperBuilder>);
    registerChild("Resources", &MakeBuilder<EPlotResourcesBuilder>);
    registerChild("Properties", &MakeBuilder<EPlotPropertiesBuilder>);
}

void EPlotPageBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_pageName, &m_plotOrder, &m_objectId, &m_color, &m_version});
    // Has to follow ReadAttributes: the namespace is consulted only if no version was read.
    checkRootVersion(m_version, *this);
}

void EPlotPageBuilder::finish()
{
    // Without a Resources child, or with one that delivered no resource, no page is made at all.
    // m_page stays empty and page() returns an empty reference, even if a name, paper and
    // properties were read.
    if (!m_resources || m_resources->resources().empty())
        return;
    // Filled through a local and stored in m_page last, so a setter that throws leaves no
    // half-filled page behind for page() to return.
    EPlotPageRef page(New<EPlotPage>());
    Adopt(page, *this);
    page->addPrefixMappings(prefixMappings());
    page->setPlotOrder(m_plotOrder);
    page->setVersion(m_version);
    page->setObjectId(m_objectId);
    page->setName(m_pageName);
    page->setColor(m_color);
    page->setResources(m_resources);
    // Properties and paper are optional: their setters are called only when a child delivered an
    // object.
    if (m_properties)
        page->setProperties(m_properties);
    if (m_paper)
        page->setPaper(m_paper);
    m_page = page;
}

const HandlerEntry* EPlotPageBuilder::handlerTable() const { return kPageHandlers; }

// Validity is asked on each call, not remembered from finish. An empty result does not tell a page
// that was never made from one that was made but is invalid.
EPlotPageRef EPlotPageBuilder::page() const
{
    return m_page && m_page->isValid() ? m_page : EPlotPageRef();
}

// The child must have run finish, otherwise its paper() is still empty. A second Paper element
// replaces the first.
int32_t EPlotPageBuilder::takePaper(EPlotPaperBuilder& child)
{
    m_paper = child.paper();
    return 0;
}

// The last list taken wins; the contents of two Resources elements are not joined.
int32_t EPlotPageBuilder::takeResources(EPlotResourcesBuilder& child)
{
    m_resources = child.resources();
    return 0;
}

int32_t EPlotPageBuilder::takeProperties(EPlotPropertiesBuilder& child)
{
    m_properties = child.properties();
    return 0;
}

// ---- global

EPlotGlobalBuilder::EPlotGlobalBuilder()
    : XmlBuilder(String("Global")), m_version(String("version", false)), m_global(New<EPlotGlobal>())
{
    registerChildren();
}

EPlotGlobalBuilder::EPlotGlobalBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_version(String("version", false)), m_global(New<EPlotGlobal>())
{
    registerChildren();
}

// Relies on m_global, which the initialiser lists of both constructors make before their bodies
// call this. The object gets the element's name here rather than in finish.
void EPlotGlobalBuilder::registerChildren()
{
    m_global->setName(name());
    registerChild("Bookmark", &MakeBuilder<EPlotBookmarkBuilder>);
    registerChild("Properties", &MakeBuilder<EPlotPropertiesBuilder>);
}

void EPlotGlobalBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_version});
    checkRootVersion(m_version, *this);
}

// Bookmark and properties must have been taken by now, since they wait in members until this
// point. Unlike a page, the object is completed even with no children; whether that is enough is
// left to isValid() in global().
void EPlotGlobalBuilder::finish()
{
    Adopt(m_global, *this);
    m_global->addPrefixMappings(prefixMappings());
    m_global->setVersion(m_version);
    if (m_properties)
        m_global->setProperties(m_properties);
    if (m_bookmark)
        m_global->setBookmark(m_bookmark);
}

const HandlerEntry* EPlotGlobalBuilder::handlerTable() const { return kGlobalHandlers; }

// No test for an empty reference is needed as in page(), because both constructors make the
// object.
EPlotGlobalRef EPlotGlobalBuilder::global() const { return m_global->isValid() ? m_global : EPlotGlobalRef(); }

// Holds a single top bookmark: a second one at this level replaces the first. Deeper bookmarks
// arrive inside it, added by the bookmark builder.
int32_t EPlotGlobalBuilder::takeBookmark(EPlotBookmarkBuilder& child)
{
    m_bookmark = child.bookmark();
    return 0;
}

int32_t EPlotGlobalBuilder::takeProperties(EPlotPropertiesBuilder& child)
{
    m_properties = child.properties();
    return 0;
}

// ---- paper

EPlotPaperBuilder::EPlotPaperBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_show(String("show", false)), m_units(String("units", false)), m_width(String("width", false)),
      m_height(String("height", false)), m_clip(String("clip", false)), m_color(String("color", false))
{
}

void EPlotPaperBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_show, &m_units, &m_width, &m_height, &m_clip, &m_color});
}

// A paper is made even if the element had no attributes, so a bare Paper element still gives the
// page a paper object. Attributes that were not read are passed on unset.
void EPlotPaperBuilder::finish()
{
    EPlotPaperRef paper(New<EPlotPaper>());
    Adopt(paper, *this);
    paper->setShow(m_show);
    paper->setUnits(m_units);
    paper->setWidth(m_width);
    paper->setHeight(m_height);
    paper->setClip(m_clip);
    paper->setColor(m_color);
    m_paper = paper;
}

// ---- resources

EPlotResourcesBuilder::EPlotResourcesBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_resources(New<EPlotResources>())
{
    // The list is made before any child is read because takeResource adds to it as each child
    // arrives.
    m_resources->setName(name);
    // The element name alone decides which resource class results, since each of these builders
    // creates its own in createResource.
    registerChild("FontResource", &MakeBuilder<EPlotFontResourceBuilder>);
    registerChild("ImageResource", &MakeBuilder<EPlotImageResourceBuilder>);
    registerChild("GraphicResource", &MakeBuilder<EPlotGraphicResourceBuilder>);
    registerChild("Resource", &MakeBuilder<EPlotResourceBuilder>);
}

// The resources are already in the list, so only the element's text remains to be stored.
void EPlotResourcesBuilder::finish() { m_resources->setText(text()); }

const HandlerEntry* EPlotResourcesBuilder::handlerTable() const { return kResourcesHandlers; }

int32_t EPlotResourcesBuilder::takeResource(EPlotResourceBuilder& child)
{
    // A builder whose createResource gave nothing has an empty resource() and is passed over.
    // Nothing is compared here, so two equal resources are both handed to the list.
    if (child.resource())
        m_resources->addResource(child.resource());
    return 0;
}

EPlotResourceBuilder::EPlotResourceBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_objectId(String("objectId", false)), m_role(String("role", false)),
      m_mime(String("mime", false)), m_href(String("href", false)), m_title(String("title", false)),
      m_size(String("size", false))
{
}

// Goes through the virtual readAttributes, so a derived builder adds its attributes there and need
// not override this.
void EPlotResourceBuilder::setAttributes(const AttributeList& attributes) { readAttributes(attributes); }

void EPlotResourceBuilder::readAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_objectId, &m_role, &m_mime, &m_href, &m_title, &m_size});
}

EPlotResourceRef EPlotResourceBuilder::createResource() { return EPlotResourceRef(New<EPlotResource>()); }

// Fills the part common to all resources. The overrides call it first and then set the fields of
// their own class.
void EPlotResourceBuilder::copyInto(EPlotResource& made)
{
    made.setObjectId(m_objectId);
    made.setTitle(m_title);
    made.setRole(m_role);
    made.setHref(m_href);
    made.setMime(m_mime);
    made.setSize(m_size);
}

// The fixed sequence for the whole resource family: createResource picks the class and copyInto
// fills it, both virtual. For an ImageResource the copy runs through the resource, graphic and
// image levels in that order.
void EPlotResourceBuilder::finish()
{
    EPlotResourceRef made = createResource();
    if (!made)
        return;
    Adopt(made, *this);
    copyInto(*made.Object());
    // Stored last, so an exception from copyInto leaves resource() empty.
    m_resource = made;
}

// The transform is given the text of a 4 by 4 identity matrix, sixteen numbers with the ones at
// positions 1, 6, 11 and 16. The other attributes are given no such text.
EPlotGraphicResourceBuilder::EPlotGraphicResourceBuilder(const XmlNameRef& name)
    : EPlotResourceBuilder(name), m_transform(String("transform", false), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"),
      m_extents(String("extents", false)), m_clip(String("clip", false)), m_author(String("author", false)),
      m_description(String("description", false)), m_creationTime(String("creationTime", false)),
      m_modificationTime(String("modificationTime", false)), m_orientation(String("orientation", false)),
      m_effectiveResolution(String("effectiveResolution", false)), m_zOrder(String("zOrder", false)),
      m_show(String("show", false))
{
}

// Must return the class that copyInto asks ofClass for, or the copy throws. The image builder
// overrides both again.
EPlotResourceRef EPlotGraphicResourceBuilder::createResource()
{
    return EPlotResourceRef(New<EPlotGraphicResource>());
}

void EPlotGraphicResourceBuilder::readAttributes(const AttributeList& attributes)
{
    EPlotResourceBuilder::readAttributes(attributes);
    ReadAttributes(attributes, {&m_transform, &m_extents, &m_clip, &m_author, &m_description, &m_creationTime,
                                &m_modificationTime, &m_orientation, &m_effectiveResolution, &m_zOrder, &m_show});
}

void EPlotGraphicResourceBuilder::copyInto(EPlotResource& made)
{
    EPlotResourceBuilder::copyInto(made);
    EPlotGraphicResource& g = ofClass<EPlotGraphicResource>(made);
    g.setTransform(m_transform);
    g.setExtents(m_extents);
    g.setClip(m_clip);
    g.setAuthor(m_author);
    g.setDescription(m_description);
    g.setCreationTime(m_creationTime);
    g.setModificationTime(m_modificationTime);
    g.setOrientation(m_orientation);
    g.setEffectiveResolution(m_effectiveResolution);
    g.setZOrder(m_zOrder);
    g.setShow(m_show);
}

EPlotImageResourceBuilder::EPlotImageResourceBuilder(const XmlNameRef& name)
    : EPlotGraphicResourceBuilder(name), m_parentResourceIndex(String("parentResourceIndex", false)),
      m_invertColors(String("invertColors", false)), m_scanned(String("scanned", false)),
      m_originalExtents(String("originalExtents", false)), m_colorDepth(String("colorDepth", false)),
      m_scannedResolution(String("scannedResolution", false))
{
}

EPlotResourceRef EPlotImageResourceBuilder::createResource() { return EPlotResourceRef(New<EPlotImageResource>()); }

// Each level reads the same list for its own names: an image resource looks for 6 common, 11
// graphic and 6 image attributes, 23 in all.
void EPlotImageResourceBuilder::readAttributes(const AttributeList& attributes)
{
    EPlotGraphicResourceBuilder::readAttributes(attributes);
    ReadAttributes(attributes, {&m_parentResourceIndex, &m_invertColors, &m_scanned, &m_originalExtents,
                                &m_colorDepth, &m_scannedResolution});
}

void EPlotImageResourceBuilder::copyInto(EPlotResource& made)
{
    EPlotGraphicResourceBuilder::copyInto(made);
    EPlotImageResource& image = ofClass<EPlotImageResource>(made);
    // When the attribute is absent the setter is not called, so the image keeps whatever index it
    // was made with. The attributes below are passed on even when unset.
    if (m_parentResourceIndex.isSet())
        image.setParentResourceIndex(m_parentResourceIndex);
    image.setInvertColors(m_invertColors);
    image.setScanned(m_scanned);
    image.setOriginalExtents(m_originalExtents);
    image.setColorDepth(m_colorDepth);
    image.setScannedResolution(m_scannedResolution);
}

EPlotFontResourceBuilder::EPlotFontResourceBuilder(const XmlNameRef& name)
    : EPlotResourceBuilder(name), m_request(String("request", false)), m_privilege(String("privilege", false)),
      m_characterCode(String("characterCode", false)), m_canonicalName(String("canonicalName", false)),
      m_logfontName(String("logfontName", false))
{
}

EPlotResourceRef EPlotFontResourceBuilder::createResource() { return EPlotResourceRef(New<EPlotFontResource>()); }

void EPlotFontResourceBuilder::readAttributes(const AttributeList& attributes)
{
    EPlotResourceBuilder::readAttributes(attributes);
    ReadAttributes(attributes, {&m_request, &m_privilege, &m_characterCode, &m_canonicalName, &m_logfontName});
}

void EPlotFontResourceBuilder::copyInto(EPlotResource& made)
{
    EPlotResourceBuilder::copyInto(made);
    // An unknown character code throws out of finish before the resource is stored, so the
    // canonical name already set here goes no further.
    EPlotFontResource& font = ofClass<EPlotFontResource>(made);
    font.setCanonicalName(m_canonicalName);
    font.setCharacterCode(m_characterCode); // throws -7 for an unknown code
    font.setLogfontName(m_logfontName);
    font.setPrivilege(m_privilege);
    font.setRequest(m_request);
}

// ---- bookmark

EPlotBookmarkBuilder::EPlotBookmarkBuilder(const XmlNameRef& name)
    : XmlBuilder(name), m_bookmarkName(String("name", false)), m_color(String("color", false)),
      m_bold(String("bold", false)), m_italic(String("italic", false)), m_underline(String("underline", false)),
      m_href(String("href", false)), m_bookmark(New<EPlotBookmark>())
{
    // This is the name of the XML element. The setName call in finish passes the bookmark's name
    // attribute instead, a different value through a method of the same name.
    m_bookmark->setName(name);
    // Only the factory function is passed, so a builder that registers its own class does not
    // recurse while being constructed.
    registerChild("Bookmark", &MakeBuilder<EPlotBookmarkBuilder>);
}

void EPlotBookmarkBuilder::setAttributes(const AttributeList& attributes)
{
    ReadAttributes(attributes, {&m_bookmarkName, &m_color, &m_bold, &m_italic, &m_underline, &m_href});
}

// Nested bookmarks were added as they were taken; this adds the text and attributes of the
// bookmark itself.
void EPlotBookmarkBuilder::finish()
{
    m_bookmark->setText(text());
    m_bookmark->setName(m_bookmarkName);
    m_bookmark->setColor(m_color);
    m_bookmark->setBold(m_bold);
    m_bookmark->setItalic(m_italic);
    m_bookmark->setUnderline(m_underline);
    m_bookmark->setHref(m_href);
}

const HandlerEntry* EPlotBookmarkBuilder::handlerTable() const { return kBookmarkHandlers; }

// Adds where the global builder's method of this name replaces, so siblings are all kept. The
// child's object exists from its constructor, so there is no test for an empty one.
int32_t EPlotBookmarkBuilder::takeBookmark(EPlotBookmarkBuilder& child)
{
    m_bookmark->addBookmark(child.bookmark());
    return 0;
}

} // namespace DWFEPlot
