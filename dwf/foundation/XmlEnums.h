#pragma once
// Named values for typed attributes: string enumerations (resource roles, property types)
// and the boolean words, each in a process-wide registry.
#include <cstdint>

#include "dwf/foundation/Map.h"
#include "dwf/foundation/String.h"
#include "dwf/foundation/Vector.h"

namespace DWFXmlObjects {

class XmlStringEnum {
public:
    // The registering form files text -> this process-wide; a text filed before keeps its
    // first object.
    XmlStringEnum(uint32_t value, const DWFUtil::String& text, bool registered = false);
    XmlStringEnum(const XmlStringEnum&) = delete;
    XmlStringEnum& operator=(const XmlStringEnum&) = delete;

    uint32_t value() const { return m_value; }
    const DWFUtil::String& text() const { return m_text; }

    static const XmlStringEnum* find(const DWFUtil::String& text);
    static bool isRegistered(const DWFUtil::String& text) { return find(text) != nullptr; }

private:
    uint32_t m_value;
    DWFUtil::String m_text;
};

class XmlBooleanEnum {
public:
    uint8_t value() const { return m_value; }
    const DWFUtil::String& text() const { return m_text; }

    // The words in registration order: "true", "false", "yes", "no", "1", "0".
    static const DWFUtil::Vector<XmlBooleanEnum*>& registry();
    // The first registered word whose text equals the text (case counts), or null.
    static const XmlBooleanEnum* find(const DWFUtil::String& text);
    static const XmlBooleanEnum* trueWord() { return registry()[0]; }
    static const XmlBooleanEnum* falseWord() { return registry()[1]; }

    XmlBooleanEnum(uint8_t value, const char* text);
    XmlBooleanEnum(const XmlBooleanEnum&) = delete;
    XmlBooleanEnum& operator=(const XmlBooleanEnum&) = delete;

private:
    uint8_t m_value;
    DWFUtil::String m_text;
};

} // namespace DWFXmlObjects
