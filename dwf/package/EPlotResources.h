/*
 * Declares the resource classes of a page descriptor, which keep their properties as XML attribute
 * objects and can check and write themselves. A plain resource holds the common attributes;
 * graphic and font resources extend it, and an image extends a graphic. Many properties have two
 * setters: one takes a plain value from a program, the other a parsed attribute from a builder.
 * Results come back as DwfResult, but the two enumerated font getters and one parsed font setter
 * throw instead. Handles to these objects are ObjectRef types, which the page's resource list
 * stores as references to the base class.
 */
#pragma once
// The resources a page descriptor lists: plain, graphic, image and font resources, and
// the vocabularies of resource roles and MIME types.
#include "dwf/foundation/DwfResult.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/XmlAttributes.h"
#include "dwf/foundation/XmlEnums.h"
#include "dwf/foundation/XmlListAttributes.h"
#include "dwf/foundation/XmlObject.h"

namespace DWFEPlot {

using DWF::DwfResult;
using DWFUtil::String;

// The resource roles, in the order of the role table.
enum class EPlotRoleId : uint32_t {
    // These are positions in the table, counted from 0, not the numbers carried by the role
    // objects: Font is 12 here, while its role object carries 23. A new role needs its row at the
    // same position in the table.
    Graphics2d, Graphics3d, Descriptor, Thumbnail, VectorOverlay2d, VectorMarkup2d, RmlMarkup, Preview,
    OverlayPreview, MarkupPreview, RasterOverlay, RasterMarkup, Font, Metadata, PackageSignature,
    SectionSignature, FilesetSignature,
};
// Sizes the role table and bounds the lookup in EPlotRole, so it must equal the number of
// enumerators above.
inline constexpr uint32_t kEPlotRoleCount = 17;

// The process-wide role object ("2d streaming graphics", "descriptor", ...).
const DWFXmlObjects::XmlStringEnum* EPlotRole(EPlotRoleId id);
// The 17 roles in table order.
const DWFXmlObjects::XmlStringEnum* const* EPlotRoles();

// Ready-made texts for setMime, which does not restrict its argument to them.
inline constexpr const char* kMimeW2d = "application/x-w2d";
inline constexpr const char* kMimePng = "image/png";
inline constexpr const char* kMimeJpeg = "image/jpeg";
inline constexpr const char* kMimeFont = "application/x-font";
inline constexpr const char* kMimeXml = "text/xml";

// The common base of the resources and also a usable kind of its own, written as a "Resource"
// element. A derived kind changes its output by overriding serialiseAttributes and its checks by
// overriding isValid.
class EPlotResource : public DWFXmlObjects::XmlObject {
public:
    EPlotResource();

    // Tells the kinds apart at run time without a cast; the text is the one the last constructor
    // to run left in m_typeName.
    virtual const String& typeName() const { return m_typeName; }
    // The step of serialise that differs between kinds. An override must call its base version, or
    // the inherited attributes are missing from the element.
    virtual void serialiseAttributes(DWFXmlObjects::XmlSerializer& writer) const;

    // The getters return the attribute's value without saying whether it was set.
    const String& role() const { return m_role.value(); }
    const String& mime() const { return m_mime.value(); }
    const String& href() const { return m_href.value(); }
    const String& title() const { return m_title.value(); }
    const String& objectId() const { return m_objectId.value(); }
    // The value is 32 bits wide even where long is 64, which is the reason for the limit in
    // setSize.
    int32_t size() const { return m_size.value(); }

    DwfResult setObjectId(const String& text);
    DwfResult setRole(const String& text);
    DwfResult setMime(const String& text);
    DwfResult setHref(const String& text);
    DwfResult setTitle(const String& text);
    // -8 for a size outside the 32-bit range.
    DwfResult setSize(long size);

    // From a builder: "objectId" and "size" when set; the texts always ("" when absent).
    DwfResult setObjectId(const DWFXmlObjects::XmlStringAttribute& parsed);
    // A result of Ok does not show that the parsed element had the attribute, because these four
    // store whatever value it reports.
    DwfResult setRole(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setMime(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setHref(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setTitle(const DWFXmlObjects::XmlStringAttribute& parsed);
    // Leaves the present size alone when the parsed attribute is not set.
    DwfResult setSize(const DWFXmlObjects::XmlLongAttribute& parsed);

    // Depends on role, MIME type and href only; derived kinds add their own conditions to this
    // one.
    bool isValid() const override;
    void serialise(DWFXmlObjects::XmlSerializer& writer) const override;

protected:
    // Protected so that derived constructors can put their own name here after the base
    // constructor has filled it.
    String m_typeName;

private:
    DWFXmlObjects::XmlStringAttribute m_objectId;
    DWFXmlObjects::XmlStringAttribute m_role;
    DWFXmlObjects::XmlStringAttribute m_mime;
    DWFXmlObjects::XmlStringAttribute m_href;
    DWFXmlObjects::XmlStringAttribute m_title;
    DWFXmlObjects::XmlLongAttribute m_size;
};

using EPlotResourceRef = DWFUtil::ObjectRef<EPlotResource>;

// Adds placement, authorship and display attributes to a resource. An image is built on it, so
// changes here affect the written form of both.
class EPlotGraphicResource : public EPlotResource {
public:
    EPlotGraphicResource();

    // The codes are those of orientation and setOrientation; 3 is not used and is refused.
    enum Orientation { AlwaysInSync = 1, AlwaysDifferent = 2, Decoupled = 4 };

    // Takes exactly sixteen numbers; a new resource already holds the identity matrix.
    DwfResult setTransform(const DWFUtil::Vector<double>& values);
    DwfResult getTransform(DWFUtil::Vector<double>& values) const;
    // Extents and clip are lists of exactly four numbers, and neither has an initial value.
    DwfResult setExtents(const DWFUtil::Vector<double>& values);
    DwfResult getExtents(DWFUtil::Vector<double>& values) const;
    DwfResult setClip(const DWFUtil::Vector<double>& values);
    DwfResult getClip(DWFUtil::Vector<double>& values) const;
    DwfResult setAuthor(const String& text);
    DwfResult setDescription(const String& text);
    // -8 unless the text is a date-time "YYYY-MM-DDTHH:MM:SS:mmm".
    DwfResult setCreationTime(const String& text);
    // Follows the same date-time rule as the creation time; the two are not compared with each
    // other.
    DwfResult setModificationTime(const String& text);
    // Takes one of the Orientation codes and stores the matching word; another code gives -8.
    DwfResult setOrientation(int code);
    // 1, 2, or 4 for any other text (unset included).
    int orientation() const;
    // Must be above zero, otherwise -8; the z order below has no such lower limit.
    DwfResult setEffectiveResolution(long value);
    DwfResult setZOrder(long value);
    DwfResult setShow(bool show);
    // True when "show" is not set.
    bool show() const;
    const String& author() const { return m_author.value(); }
    const String& description() const { return m_description.value(); }
    const String& creationTime() const { return m_creationTime.value(); }
    const String& modificationTime() const { return m_modificationTime.value(); }
    int32_t effectiveResolution() const { return m_effectiveResolution.value(); }
    int32_t zOrder() const { return m_zOrder.value(); }

    // From a builder: nothing, and 0, when the parsed attribute is not set.
    DwfResult setTransform(const DWFXmlObjects::XmlListOfDoubleAttribute& parsed);
    DwfResult setExtents(const DWFXmlObjects::XmlListOfDoubleAttribute& parsed);
    DwfResult setClip(const DWFXmlObjects::XmlListOfDoubleAttribute& parsed);
    DwfResult setAuthor(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setDescription(const DWFXmlObjects::XmlStringAttribute& parsed);
    // A set but malformed time is refused with -8, since it passes through the text overload.
    DwfResult setCreationTime(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setModificationTime(const DWFXmlObjects::XmlStringAttribute& parsed);
    // An unknown word gives -8 here, although orientation would read such a text as Decoupled.
    DwfResult setOrientation(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setEffectiveResolution(const DWFXmlObjects::XmlLongAttribute& parsed);
    DwfResult setZOrder(const DWFXmlObjects::XmlLongAttribute& parsed);
    DwfResult setShow(const DWFXmlObjects::XmlBooleanAttribute& parsed);

    void serialiseAttributes(DWFXmlObjects::XmlSerializer& writer) const override;
    bool isValid() const override;

private:
    DWFXmlObjects::XmlBooleanAttribute m_show;
    // The only graphic attribute given a value by the constructor.
    DWFXmlObjects::XmlListOfDoubleAttribute m_transform;
    DWFXmlObjects::XmlListOfDoubleAttribute m_extents;
    DWFXmlObjects::XmlListOfDoubleAttribute m_clip;
    DWFXmlObjects::XmlStringAttribute m_author;
    DWFXmlObjects::XmlStringAttribute m_description;
    DWFXmlObjects::XmlStringAttribute m_creationTime;
    DWFXmlObjects::XmlStringAttribute m_modificationTime;
    // Kept as the word that appears in the XML; the code is worked out on each read.
    DWFXmlObjects::XmlStringAttribute m_orientation;
    DWFXmlObjects::XmlLongAttribute m_effectiveResolution;
    DWFXmlObjects::XmlLongAttribute m_zOrder;
};

using EPlotGraphicResourceRef = DWFUtil::ObjectRef<EPlotGraphicResource>;

// A graphic resource that can also refer to a parent in the page's resource list and record how
// the picture was obtained.
class EPlotImageResource : public EPlotGraphicResource {
public:
    EPlotImageResource();
    // The index follows EPlotResources::indexOf: 1 is the first resource in the list, and -1
    // stands for a parent that is not in it.
    explicit EPlotImageResource(long parentIndex);

    DwfResult setParentResourceIndex(long index);
    DwfResult setColorDepth(long depth);
    // Must be above zero, otherwise -8; the colour depth has no such check.
    DwfResult setScannedResolution(long resolution);
    DwfResult setInvertColors(bool invert);
    DwfResult setScanned(bool scanned);
    // False when neither set nor defaulted.
    bool invertColors() const;
    bool scanned() const;
    DwfResult setOriginalExtents(const DWFUtil::Vector<double>& values);
    DwfResult getOriginalExtents(DWFUtil::Vector<double>& values) const;
    // Ask this before reading parentResourceIndex, whose result alone does not show whether a
    // parent was recorded.
    bool hasParentResourceIndex() const { return m_parentResourceIndex.isSet(); }
    int32_t parentResourceIndex() const { return m_parentResourceIndex.value(); }
    int32_t colorDepth() const { return m_colorDepth.value(); }
    int32_t scannedResolution() const { return m_scannedResolution.value(); }

    DwfResult setParentResourceIndex(const DWFXmlObjects::XmlLongAttribute& parsed);
    DwfResult setInvertColors(const DWFXmlObjects::XmlBooleanAttribute& parsed);
    DwfResult setScanned(const DWFXmlObjects::XmlBooleanAttribute& parsed);
    DwfResult setOriginalExtents(const DWFXmlObjects::XmlListOfDoubleAttribute& parsed);
    // The colour depth and the scanned resolution also accept a defaulted parsed value, while the
    // parent index requires one that is set.
    DwfResult setColorDepth(const DWFXmlObjects::XmlLongAttribute& parsed);
    DwfResult setScannedResolution(const DWFXmlObjects::XmlLongAttribute& parsed);

    void serialiseAttributes(DWFXmlObjects::XmlSerializer& writer) const override;
    bool isValid() const override;

private:
    // A position, not a handle: removing or inserting resources in the page's list does not update
    // it.
    DWFXmlObjects::XmlLongAttribute m_parentResourceIndex;
    DWFXmlObjects::XmlBooleanAttribute m_invertColors;
    DWFXmlObjects::XmlBooleanAttribute m_scanned;
    DWFXmlObjects::XmlListOfDoubleAttribute m_originalExtents;
    DWFXmlObjects::XmlLongAttribute m_colorDepth;
    DWFXmlObjects::XmlLongAttribute m_scannedResolution;
};

using EPlotImageResourceRef = DWFUtil::ObjectRef<EPlotImageResource>;

// Describes a font by its names, its embedding privilege and its character coding. Unlike the
// other kinds, it is valid only when all five of its own attributes are set.
class EPlotFontResource : public EPlotResource {
public:
    EPlotFontResource();

    // Consecutive codes from 1, in the order of the words they stand for, so 0 stays free to mark
    // an unknown text. CharacterCode follows the same scheme.
    enum Privilege { PreviewPrint = 1, Editable = 2, Installable = 3, NoEmbedding = 4 };
    enum CharacterCode { Unicode = 1, Symbol = 2, GlyphIndex = 3 };

    DwfResult setRequest(long request);
    DwfResult setCanonicalName(const String& text);
    DwfResult setLogfontName(const String& text);
    // Accepts the codes 1 to 4 and gives -8 for others; setCharacterCode does the same for 1 to 3.
    DwfResult setPrivilege(int code);
    DwfResult setCharacterCode(int code);
    // The code of the text; -7 is thrown for any other text, unset included.
    int privilege() const;
    // Throws under the same condition as privilege, so a font that is still being filled in should
    // not be asked.
    int characterCode() const;
    String canonicalName() const { return m_canonicalName.value(); }
    String logfontName() const { return m_logfontName.value(); }
    int32_t request() const { return m_request.value(); }

    DwfResult setRequest(const DWFXmlObjects::XmlLongAttribute& parsed);
    // Reports an unknown word as -8 and does not throw, so a builder has to treat privilege and
    // character code differently.
    DwfResult setPrivilege(const DWFXmlObjects::XmlStringAttribute& parsed);
    // Throws -7 for a text outside the three.
    DwfResult setCharacterCode(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setCanonicalName(const DWFXmlObjects::XmlStringAttribute& parsed);
    DwfResult setLogfontName(const DWFXmlObjects::XmlStringAttribute& parsed);

    void serialiseAttributes(DWFXmlObjects::XmlSerializer& writer) const override;
    bool isValid() const override;

private:
    DWFXmlObjects::XmlLongAttribute m_request;
    // This and the character code are stored as words, and their setters admit only words from the
    // vocabulary, so a stored text can be turned back into a code.
    DWFXmlObjects::XmlStringAttribute m_privilege;
    DWFXmlObjects::XmlStringAttribute m_characterCode;
    DWFXmlObjects::XmlStringAttribute m_canonicalName;
    DWFXmlObjects::XmlStringAttribute m_logfontName;
};

using EPlotFontResourceRef = DWFUtil::ObjectRef<EPlotFontResource>;

} // namespace DWFEPlot
