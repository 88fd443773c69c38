#pragma once
// Base of the typed attributes: a name, and whether the attribute is required, set and
// has a default. Each kind turns its value into text and takes it back from text.
#include "dwf/foundation/XmlNamedEntity.h"

namespace DWFXmlObjects {

class XmlAttributeObject : public DWFXmlFramework::XmlNamedEntity {
public:
    XmlAttributeObject(const DWFUtil::String& name, bool required);
    explicit XmlAttributeObject(const DWFUtil::String& name);

    virtual DWFUtil::String toString() const = 0;
    // Not required, or set.
    virtual bool isValid() const;
    // False when the text is refused; the attribute is then left as it was.
    virtual bool fromString(const DWFUtil::String& text) = 0;

    bool set(const DWFUtil::String& text) { return fromString(text); }
    // Takes the source's value through this attribute's own parsing; false when unset.
    bool copyValue(const XmlAttributeObject& source);

    bool isRequired() const { return m_required; }
    bool isSet() const { return m_set; }
    bool hasDefault() const { return m_hasDefault; }

protected:
    // For the kinds that check their values: true, with the verdict, when the attribute is
    // not set and a required flag or a missing default settles it.
    bool settledWhenUnset(bool& valid) const;

    bool m_required = false;
    bool m_set = false;
    bool m_hasDefault = false;
};

} // namespace DWFXmlObjects
