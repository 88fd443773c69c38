/*
 * Holds namespace declarations as shared, counted objects and indexes them by URI. A list keeps
 * the declarations one element makes, and the map takes in or drops such a list as a whole.
 */
#pragma once
// A namespace declaration (xmlns:prefix="uri" with its schema location), and the set of
// declarations in force keyed by namespace URI.
#include "dwf/foundation/Map.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/String.h"
#include "dwf/foundation/Vector.h"

namespace DWFXmlFramework {

class XmlPrefixMapping : public DWFUtil::RefCount {
public:
    // All three are strings, so swapped arguments would still compile: the prefix comes second,
    // although it is stored last.
    XmlPrefixMapping(const DWFUtil::String& namespaceUri, const DWFUtil::String& prefix,
                     const DWFUtil::String& schemaLocation);

    const DWFUtil::String& namespaceUri() const { return m_namespaceUri; }
    const DWFUtil::String& schemaLocation() const { return m_schemaLocation; }
    const DWFUtil::String& prefix() const { return m_prefix; }
    // The object is shared, so the change shows through each handle to it; URI and prefix have no
    // setter.
    void setLocation(const DWFUtil::String& schemaLocation) { m_schemaLocation = schemaLocation; }

private:
    DWFUtil::String m_namespaceUri;
    DWFUtil::String m_schemaLocation;
    DWFUtil::String m_prefix;
};

using XmlPrefixMappingRef = DWFUtil::ObjectRef<XmlPrefixMapping>;
using XmlPrefixMappingList = DWFUtil::Vector<XmlPrefixMappingRef>;

class XmlPrefixMappingMap {
public:
    // A URI already present keeps its first mapping.
    void add(const DWFUtil::String& namespaceUri, const XmlPrefixMappingRef& mapping);
    void addAll(const XmlPrefixMappingList& mappings);
    void removeAll(const XmlPrefixMappingList& mappings);
    void remove(const DWFUtil::String& namespaceUri) { m_map.erase(namespaceUri); }
    XmlPrefixMappingRef find(const DWFUtil::String& namespaceUri) const;
    void clear() { m_map.clear(); }
    uint32_t size() const { return m_map.size(); }

private:
    // One entry for a URI, so a second prefix for the same URI finds no place here.
    DWFUtil::Map<DWFUtil::String, XmlPrefixMappingRef> m_map;
};

} // namespace DWFXmlFramework
