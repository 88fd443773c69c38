/*
 * Builds the shared table of role objects and implements how plain, graphic, image and font
 * resources take in, check and write their XML attributes. Setters by value store text, a number
 * or a list; the overloads for a parsed attribute mostly test whether it is set and then store
 * through the same helpers, so range and word checks apply on both routes. Enumerated attributes
 * are kept as words, which codeOf and wordOf translate to and from numeric codes. Writing starts
 * in EPlotResource::serialise, which calls the virtual serialiseAttributes; a derived form calls
 * its base first, so an image writes its plain, graphic and image attributes in that order.
 */
#include "dwf/package/EPlotResources.h"

#include <initializer_list>

#include "dwf/package/EPlotAttributes.h"
#include "platform/win32/immortal.h"

using namespace DWFEPlotDetail;
using DWFXmlObjects::XmlBooleanAttribute;
using DWFXmlObjects::XmlListOfDoubleAttribute;
using DWFXmlObjects::XmlLongAttribute;
using DWFXmlObjects::XmlSerializer;
using DWFXmlObjects::XmlStringAttribute;
using DWFXmlObjects::XmlStringEnum;

namespace DWFEPlot {

namespace {

// The raw number and text of one role, held as plain data until roleTable makes the XmlStringEnum
// from it.
struct RoleRow {
    uint32_t value;
    const char* text;
};

// The position of a row is its EPlotRoleId, while the number in the row is a separate value:
// Thumbnail is position 3 but carries 7. Rows must therefore stay in the order of the enumeration.
// One row too many does not compile, but one too few would leave a null text at the end.
const RoleRow kRoleRows[kEPlotRoleCount] = {
    {1, "2d streaming graphics"}, {2, "3d streaming graphics"}, {4, "descriptor"},       {7, "thumbnail"},
    {14, "2d vector overlay"},    {15, "2d vector markup"},     {16, "RML markup"},      {17, "preview"},
    {18, "overlay preview"},      {19, "markup preview"},       {20, "raster overlay"},  {21, "raster markup"},
    {23, "font"},                 {24, "metadata"},             {25, "package signature"},
    {26, "section signature"},    {27, "fileset signature"},
};

// Builds the role objects on the first call and hands out the same table afterwards, so pointers
// to roles can be compared and kept.
const XmlStringEnum* const* roleTable()
{
    // A function-local static is initialised once, on first use. An initialiser in another source
    // file that asks for a role before g_roles is set up still gets a complete table.
    static const XmlStringEnum* const* table = [] {
        // Static because the lambda returns a pointer to this array, which has to outlive the
        // call.
        static const XmlStringEnum* roles[kEPlotRoleCount];
        for (uint32_t i = 0; i < kEPlotRoleCount; ++i)
            roles[i] = win32::KeptForever(new XmlStringEnum(kRoleRows[i].value, String(kRoleRows[i].text), true));
        return roles;
    }();
    return table;
}

// Registered at start-up, as the other vocabularies of the format are.
const XmlStringEnum* const* const g_roles = roleTable();

// Parallel to kOrientationCodes: the word at a position has the code at the same position, so the
// two arrays must be changed together.
const char* const kOrientations[] = {"alwaysInSync", "alwaysDifferent", "decoupled"};
// These match the Orientation enumeration and skip 3, which is why the orientation lookups pass a
// code array instead of relying on position.
const int kOrientationCodes[] = {1, 2, 4};
// The code of a word here is its position plus one, matching the Privilege enumeration:
// "installable" is third and has code 3. Reordering the words would change the meaning of the
// codes. The same holds for the character codes below.
const char* const kPrivileges[] = {"previewPrint", "editable", "installable", "noEmbedding"};
const char* const kCharacterCodes[] = {"unicode", "symbol", "glyphIdx"};

// The code of a text among the words (codes 1.. unless given); 0 when it is none of them.
template <size_t N>
int codeOf(const String& text, const char* const (&words)[N], const int* codes = nullptr)
{
    // With the orientation codes, "decoupled" is found at position 2 and gives 4; without a code
    // array, "symbol" at position 1 gives 2. The comparison is with the whole word.
    for (size_t i = 0; i < N; ++i)
        if (text == words[i])
            return codes ? codes[i] : static_cast<int>(i + 1);
    // Zero is free to mean "no match" because positions count from 1 and the explicit codes
    // contain no zero. A new code array must keep to that.
    return 0;
}

// The reverse of codeOf; the two must be given the same words and codes for a round trip to hold.
template <size_t N>
const char* wordOf(int code, const char* const (&words)[N], const int* codes = nullptr)
{
    for (size_t i = 0; i < N; ++i)
        if ((codes ? codes[i] : static_cast<int>(i + 1)) == code)
            return words[i];
    // A code between the listed ones ends here too: 3 is not an orientation, so callers get null
    // and must test for it before making a String.
    return nullptr;
}

// Returns a result although it cannot refuse a text, so that the one-line setters can share the
// signature of those that do check.
DwfResult storeText(XmlStringAttribute& attribute, const String& text)
{
    attribute.set(text);
    return DwfResult::Ok;
}

// An attribute missing from the parsed element leaves the present value alone and still counts as
// success.
DwfResult copyWhenSet(XmlStringAttribute& attribute, const XmlStringAttribute& parsed)
{
    if (parsed.isSet())
        attribute.set(parsed.value());
    return DwfResult::Ok;
}

// A 4 by 4 identity matrix in sixteen numbers, with the ones at positions 0, 5, 10 and 15.
const char* const kIdentity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

} // namespace

// The cast to unsigned lets one comparison catch every value outside the table, since a negative
// number cast into the enumeration becomes a very large one. Such a value gives null.
const XmlStringEnum* EPlotRole(EPlotRoleId id)
{
    uint32_t i = static_cast<uint32_t>(id);
    return i < kEPlotRoleCount ? roleTable()[i] : nullptr;
}

const XmlStringEnum* const* EPlotRoles() { return roleTable(); }

// ---- resource

EPlotResource::EPlotResource()
    : m_typeName("EPlotResource"), m_objectId(String("objectId", false)), m_role(String("role", false)),
      m_mime(String("mime", false)), m_href(String("href", false)), m_title(String("title", false)),
      m_size(String("size", false))
{
    // The XML element name is separate from m_typeName: "Resource" is what gets written,
    // "EPlotResource" is what typeName returns. Derived constructors run after this one and
    // replace both.
    setElementName(String("Resource", false));
}

DwfResult EPlotResource::setObjectId(const String& text) { return storeText(m_objectId, text); }
DwfResult EPlotResource::setRole(const String& text) { return storeText(m_role, text); }
DwfResult EPlotResource::setMime(const String& text) { return storeText(m_mime, text); }
DwfResult EPlotResource::setHref(const String& text) { return storeText(m_href, text); }
DwfResult EPlotResource::setTitle(const String& text) { return storeText(m_title, text); }
// Goes through SetLong because long may be wider than the 32-bit value that size returns.
DwfResult EPlotResource::setSize(long size) { return SetLong(m_size, size); }

DwfResult EPlotResource::setObjectId(const XmlStringAttribute& parsed) { return copyWhenSet(m_objectId, parsed); }
// Role, MIME type, href and title are stored without asking isSet, so a parsed attribute that is
// absent replaces an earlier value. The object id above keeps the earlier value in that case.
DwfResult EPlotResource::setRole(const XmlStringAttribute& parsed) { return storeText(m_role, parsed.value()); }
DwfResult EPlotResource::setMime(const XmlStringAttribute& parsed) { return storeText(m_mime, parsed.value()); }
DwfResult EPlotResource::setHref(const XmlStringAttribute& parsed) { return storeText(m_href, parsed.value()); }
DwfResult EPlotResource::setTitle(const XmlStringAttribute& parsed) { return storeText(m_title, parsed.value()); }

DwfResult EPlotResource::setSize(const XmlLongAttribute& parsed)
{
    if (parsed.isSet())
        m_size.set(parsed.value());
    return DwfResult::Ok;
}

void EPlotResource::serialiseAttributes(XmlSerializer& writer) const
{
    // The list holds pointers to the common base, so attributes of different types go through one
    // loop. Its order is the order in which they are handed to the writer: role first, object id
    // last.
    for (const DWFXmlObjects::XmlAttributeObject* a : std::initializer_list<const DWFXmlObjects::XmlAttributeObject*>{
             &m_role, &m_mime, &m_href, &m_title, &m_size, &m_objectId})
        writer.writeAttribute(*a);
}

// Title, size and object id are not consulted, so they have no influence on whether a resource
// counts as valid.
bool EPlotResource::isValid() const { return m_role.isValid() && m_mime.isValid() && m_href.isValid(); }

// Shared by the derived resources, which override only serialiseAttributes. The virtual call below
// picks the attribute set that fits the object.
void EPlotResource::serialise(XmlSerializer& writer) const
{
    writer.startElement(xmlName());
    // Attributes belong to the start tag, so they have to be written after startElement and before
    // the element's text.
    serialiseAttributes(writer);
    writer.writeRaw(text());
    writer.endElement();
}

// ---- graphic resource

EPlotGraphicResource::EPlotGraphicResource()
    : m_show(String("show", false)), m_transform(String("transform", false), true), m_extents(String("extents", false)),
      m_clip(String("clip", false)), m_author(String("author", false)), m_description(String("description", false)),
      m_creationTime(String("creationTime", false)), m_modificationTime(String("modificationTime", false)),
      m_orientation(String("orientation", false)), m_effectiveResolution(String("effectiveResolution", false)),
      m_zOrder(String("zOrder", false))
{
    m_typeName = String("EPlotGraphicResource");
    setElementName(String("GraphicResource", false));
    // The exact counts here must agree with the 16 and 4 that the list setters below pass to
    // SetList and CopyList.
    m_transform.setExactCount(16, true);
    m_extents.setExactCount(4, true);
    m_clip.setExactCount(4, true);
    // A new graphic resource starts with the identity transform, so getTransform has sixteen
    // numbers to read before a caller sets one.
    m_transform.set(String(kIdentity));
}

DwfResult EPlotGraphicResource::setTransform(const DWFUtil::Vector<double>& v) { return SetList(m_transform, v, 16); }
DwfResult EPlotGraphicResource::getTransform(DWFUtil::Vector<double>& v) const { return GetList(m_transform, v); }
DwfResult EPlotGraphicResource::setExtents(const DWFUtil::Vector<double>& v) { return SetList(m_extents, v, 4); }
DwfResult EPlotGraphicResource::getExtents(DWFUtil::Vector<double>& v) const { return GetList(m_extents, v); }
DwfResult EPlotGraphicResource::setClip(const DWFUtil::Vector<double>& v) { return SetList(m_clip, v, 4); }
DwfResult EPlotGraphicResource::getClip(DWFUtil::Vector<double>& v) const { return GetList(m_clip, v); }
DwfResult EPlotGraphicResource::setAuthor(const String& text) { return storeText(m_author, text); }
DwfResult EPlotGraphicResource::setDescription(const String& text) { return storeText(m_description, text); }

DwfResult EPlotGraphicResource::setCreationTime(const String& text)
{
    // The text is tested before it is stored, so a refused time leaves the earlier one in place.
    if (!DWFXmlObjects::IsDateTimeText(text))
        return DwfResult::InvalidArgument;
    return storeText(m_creationTime, text);
}

DwfResult EPlotGraphicResource::setModificationTime(const String& text)
{
    if (!DWFXmlObjects::IsDateTimeText(text))
        return DwfResult::InvalidArgument;
    return storeText(m_modificationTime, text);
}

DwfResult EPlotGraphicResource::setOrientation(int code)
{
    // The code is turned into its word first: 2 stores "alwaysDifferent", while 3 has no word and
    // is refused with the attribute unchanged.
    const char* word = wordOf(code, kOrientations, kOrientationCodes);
    if (!word)
        return DwfResult::InvalidArgument;
    return storeText(m_orientation, String(word));
}

int EPlotGraphicResource::orientation() const
{
    int code = codeOf(m_orientation.value(), kOrientations, kOrientationCodes);
    // A text outside the vocabulary gives 0 from codeOf and falls through to Decoupled, as does
    // "decoupled" itself with 4. A caller cannot tell the two cases apart from the result.
    return code == AlwaysInSync || code == AlwaysDifferent ? code : Decoupled;
}

DwfResult EPlotGraphicResource::setEffectiveResolution(long value)
{
    // Zero and negative resolutions are refused before the 32-bit store; 1 is the smallest value
    // accepted.
    if (value <= 0)
        return DwfResult::InvalidArgument;
    return SetLong(m_effectiveResolution, value);
}

DwfResult EPlotGraphicResource::setZOrder(long value) { return SetLong(m_zOrder, value); }
DwfResult EPlotGraphicResource::setShow(bool show) { return SetBool(m_show, show); }
// A resource is visible unless it says otherwise, so an unset attribute must be tested before
// Truth is asked.
bool EPlotGraphicResource::show() const { return !m_show.isSet() || Truth(m_show); }

DwfResult EPlotGraphicResource::setTransform(const XmlListOfDoubleAttribute& p) { return CopyList(m_transform, p, 16); }
DwfResult EPlotGraphicResource::setExtents(const XmlListOfDoubleAttribute& p) { return CopyList(m_extents, p, 4); }
DwfResult EPlotGraphicResource::setClip(const XmlListOfDoubleAttribute& p) { return CopyList(m_clip, p, 4); }
DwfResult EPlotGraphicResource::setAuthor(const XmlStringAttribute& p) { return copyWhenSet(m_author, p); }
DwfResult EPlotGraphicResource::setDescription(const XmlStringAttribute& p) { return copyWhenSet(m_description, p); }

DwfResult EPlotGraphicResource::setCreationTime(const XmlStringAttribute& p)
{
    // Handing over to the text overload applies the date-time test to parsed values as well. The
    // explicit DwfResult gives both arms of the conditional the same type.
    return p.isSet() ? setCreationTime(p.value()) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotGraphicResource::setModificationTime(const XmlStringAttribute& p)
{
    return p.isSet() ? setModificationTime(p.value()) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotGraphicResource::setOrientation(const XmlStringAttribute& p)
{
    if (!p.isSet())
        return DwfResult::Ok;
    // The parsed word is translated to a code and back by setOrientation, so only a word from the
    // vocabulary can reach m_orientation. An unknown word is refused here, before the zero could
    // be passed on.
    int code = codeOf(p.value(), kOrientations, kOrientationCodes);
    return code ? setOrientation(code) : DwfResult(DwfResult::InvalidArgument);
}

DwfResult EPlotGraphicResource::setEffectiveResolution(const XmlLongAttribute& p)
{
    // SetOrDefaulted is asked instead of isSet, and the value then meets the same lower limit as
    // one given by a caller: a parsed 0 is refused.
    return SetOrDefaulted(p) ? setEffectiveResolution(static_cast<long>(p.value())) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotGraphicResource::setZOrder(const XmlLongAttribute& p)
{
    return SetOrDefaulted(p) ? setZOrder(static_cast<long>(p.value())) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotGraphicResource::setShow(const XmlBooleanAttribute& p)
{
    if (!p.isSet())
        return DwfResult::Ok;
    // Stores the parsed value as it stands, where the boolean setters of the image resource first
    // reduce theirs to a bool with Truth.
    return Refused(m_show.set(p.value()));
}

void EPlotGraphicResource::serialiseAttributes(XmlSerializer& writer) const
{
    // The base part goes first, so the common attributes precede the graphic ones in the element.
    EPlotResource::serialiseAttributes(writer);
    for (const DWFXmlObjects::XmlAttributeObject* a :
         std::initializer_list<const DWFXmlObjects::XmlAttributeObject*>{
             &m_show, &m_transform, &m_extents, &m_clip, &m_author, &m_description, &m_creationTime,
             &m_modificationTime, &m_orientation, &m_effectiveResolution, &m_zOrder})
        writer.writeAttribute(*a);
}

bool EPlotGraphicResource::isValid() const
{
    // The common attributes are checked first, and the first failure ends the test. The list below
    // repeats the eleven attributes of serialiseAttributes, so a new attribute has to be added in
    // both places.
    if (!EPlotResource::isValid())
        return false;
    for (const DWFXmlObjects::XmlAttributeObject* a :
         std::initializer_list<const DWFXmlObjects::XmlAttributeObject*>{
             &m_show, &m_transform, &m_extents, &m_clip, &m_author, &m_description, &m_creationTime,
             &m_modificationTime, &m_orientation, &m_effectiveResolution, &m_zOrder})
        if (!a->isValid())
            return false;
    return true;
}

// ---- image resource

EPlotImageResource::EPlotImageResource()
    : m_parentResourceIndex(String("parentResourceIndex", false)), m_invertColors(String("invertColors", false)),
      m_scanned(String("scanned", false)), m_originalExtents(String("originalExtents", false)),
      m_colorDepth(String("colorDepth", false)), m_scannedResolution(String("scannedResolution", false))
{
    m_typeName = String("EPlotImageResource");
    setElementName(String("ImageResource", false));
    // Four numbers, the same count that both setters of the original extents pass on.
    m_originalExtents.setExactCount(4, true);
}

// Delegation sets up the names and the extents count before the body stores the index.
EPlotImageResource::EPlotImageResource(long parentIndex) : EPlotImageResource()
{
    setParentResourceIndex(parentIndex);
}

DwfResult EPlotImageResource::setParentResourceIndex(long index) { return SetLong(m_parentResourceIndex, index); }
DwfResult EPlotImageResource::setColorDepth(long depth) { return SetLong(m_colorDepth, depth); }

DwfResult EPlotImageResource::setScannedResolution(long resolution)
{
    // The same lower limit as for the effective resolution; the parsed overload also comes through
    // here.
    if (resolution <= 0)
        return DwfResult::InvalidArgument;
    return SetLong(m_scannedResolution, resolution);
}

DwfResult EPlotImageResource::setInvertColors(bool invert) { return SetBool(m_invertColors, invert); }
DwfResult EPlotImageResource::setScanned(bool scanned) { return SetBool(m_scanned, scanned); }
bool EPlotImageResource::invertColors() const { return Truth(m_invertColors); }
bool EPlotImageResource::scanned() const { return Truth(m_scanned); }

DwfResult EPlotImageResource::setOriginalExtents(const DWFUtil::Vector<double>& v)
{
    return SetList(m_originalExtents, v, 4);
}

DwfResult EPlotImageResource::getOriginalExtents(DWFUtil::Vector<double>& v) const
{
    return GetList(m_originalExtents, v);
}

DwfResult EPlotImageResource::setParentResourceIndex(const XmlLongAttribute& p)
{
    // The parsed value is already of the attribute's own type, so it is stored directly, without
    // the range step of SetLong.
    if (p.isSet())
        m_parentResourceIndex.set(p.value());
    return DwfResult::Ok;
}

DwfResult EPlotImageResource::setInvertColors(const XmlBooleanAttribute& p)
{
    // Truth reduces the parsed attribute to a bool, and the overload for bool then stores it.
    return p.isSet() ? setInvertColors(Truth(p)) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotImageResource::setScanned(const XmlBooleanAttribute& p)
{
    return p.isSet() ? setScanned(Truth(p)) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotImageResource::setOriginalExtents(const XmlListOfDoubleAttribute& p)
{
    return CopyList(m_originalExtents, p, 4);
}

DwfResult EPlotImageResource::setColorDepth(const XmlLongAttribute& p)
{
    return SetOrDefaulted(p) ? setColorDepth(static_cast<long>(p.value())) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotImageResource::setScannedResolution(const XmlLongAttribute& p)
{
    return SetOrDefaulted(p) ? setScannedResolution(static_cast<long>(p.value())) : DwfResult(DwfResult::Ok);
}

void EPlotImageResource::serialiseAttributes(XmlSerializer& writer) const
{
    // Calls the graphic level, which calls the plain one, so the image attributes come last.
    EPlotGraphicResource::serialiseAttributes(writer);
    for (const DWFXmlObjects::XmlAttributeObject* a : std::initializer_list<const DWFXmlObjects::XmlAttributeObject*>{
             &m_parentResourceIndex, &m_invertColors, &m_scanned, &m_originalExtents, &m_colorDepth,
             &m_scannedResolution})
        writer.writeAttribute(*a);
}

bool EPlotImageResource::isValid() const
{
    // The inherited checks run first, and evaluation stops at the first attribute that fails.
    return EPlotGraphicResource::isValid() && m_parentResourceIndex.isValid() && m_invertColors.isValid() &&
           m_scanned.isValid() && m_originalExtents.isValid() && m_colorDepth.isValid() &&
           m_scannedResolution.isValid();
}

// ---- font resource

EPlotFontResource::EPlotFontResource()
    : m_request(String("request", false), true), m_privilege(String("privilege", false), true),
      m_characterCode(String("characterCode", false), true), m_canonicalName(String("canonicalName", false), true),
      m_logfontName(String("logfontName", false), true)
{
    m_typeName = String("EPlotFontResource");
    // Fonts derive directly from the plain resource, so this element has none of the graphic
    // attributes such as transform or extents.
    setElementName(String("FontResource", false));
}

DwfResult EPlotFontResource::setRequest(long request) { return SetLong(m_request, request); }
DwfResult EPlotFontResource::setCanonicalName(const String& text) { return storeText(m_canonicalName, text); }
DwfResult EPlotFontResource::setLogfontName(const String& text) { return storeText(m_logfontName, text); }

DwfResult EPlotFontResource::setPrivilege(int code)
{
    // Codes run from 1 to 4: 4 stores "noEmbedding", while 0 and 5 have no word and are refused
    // without touching the attribute.
    const char* word = wordOf(code, kPrivileges);
    return word ? storeText(m_privilege, String(word)) : DwfResult(DwfResult::InvalidArgument);
}

DwfResult EPlotFontResource::setCharacterCode(int code)
{
    const char* word = wordOf(code, kCharacterCodes);
    return word ? storeText(m_characterCode, String(word)) : DwfResult(DwfResult::InvalidArgument);
}

int EPlotFontResource::privilege() const
{
    int code = codeOf(m_privilege.value(), kPrivileges);
    // Both privilege setters store only listed words, so this is reached when no privilege was
    // ever stored. Callers that cannot be sure of that should ask isValid first, which requires
    // the attribute to be set.
    if (!code)
        throw DWF::DwfResult::ReadFailed;
    return code;
}

int EPlotFontResource::characterCode() const
{
    int code = codeOf(m_characterCode.value(), kCharacterCodes);
    if (!code)
        throw DWF::DwfResult::ReadFailed;
    return code;
}

DwfResult EPlotFontResource::setRequest(const XmlLongAttribute& p)
{
    return SetOrDefaulted(p) ? setRequest(static_cast<long>(p.value())) : DwfResult(DwfResult::Ok);
}

DwfResult EPlotFontResource::setPrivilege(const XmlStringAttribute& p)
{
    if (!p.isSet())
        return DwfResult::Ok;
    // An unknown word is reported through the result here, whereas the character code overload
    // below throws for the same situation.
    int code = codeOf(p.value(), kPrivileges);
    return code ? setPrivilege(code) : DwfResult(DwfResult::InvalidArgument);
}

DwfResult EPlotFontResource::setCharacterCode(const XmlStringAttribute& p)
{
    if (!p.isSet())
        return DwfResult::Ok;
    int code = codeOf(p.value(), kCharacterCodes);
    // The exception leaves before m_characterCode is touched, so the earlier value survives. A
    // builder that only looks at results must also be ready to catch this.
    if (!code)
        throw DWF::DwfResult::ReadFailed;
    return setCharacterCode(code);
}

DwfResult EPlotFontResource::setCanonicalName(const XmlStringAttribute& p) { return copyWhenSet(m_canonicalName, p); }
DwfResult EPlotFontResource::setLogfontName(const XmlStringAttribute& p) { return copyWhenSet(m_logfontName, p); }

void EPlotFontResource::serialiseAttributes(XmlSerializer& writer) const
{
    // Continues with the plain resource's part, since a font has no graphic level between.
    EPlotResource::serialiseAttributes(writer);
    for (const DWFXmlObjects::XmlAttributeObject* a : std::initializer_list<const DWFXmlObjects::XmlAttributeObject*>{
             &m_request, &m_privilege, &m_characterCode, &m_canonicalName, &m_logfontName})
        writer.writeAttribute(*a);
}

bool EPlotFontResource::isValid() const
{
    // The five font attributes are tested for presence, not with their own isValid. A font with
    // only four of them set is therefore invalid, even if its role, MIME type and href pass.
    return EPlotResource::isValid() && m_request.isSet() && m_privilege.isSet() && m_characterCode.isSet() &&
           m_canonicalName.isSet() && m_logfontName.isSet();
}

} // namespace DWFEPlot
