/*
 * Turns a sequence of element calls into XML text written straight to an I/O handler. A start tag
 * stays open after it is written, so that attributes and namespace declarations can still be added
 * to it; the next child, text or end call decides how it closes. The names of open elements wait
 * on a stack, from which the end tags are written. Names are qualified through the map of declared
 * prefixes, so mappings must be declared before the names that use them are written and forgotten
 * only after the end tag.
 */
#include "dwf/foundation/XmlSerializer.h"

using DWFUtil::String;
using namespace DWFXmlFramework;

namespace DWFXmlObjects {

const char* const kSchemaInstanceUri = "http://www.w3.org/2000/10/XMLSchema-instance";

XmlSerializer::XmlSerializer(DWFUtil::IOHandler& handler) : m_handler(handler) {}

XmlSerializer::~XmlSerializer() = default;

void XmlSerializer::closeStartTag()
{
    if (m_startTagOpen) {
        m_handler.write(">");
        m_startTagOpen = false;
    }
}

void XmlSerializer::writeEscaped(const String& text, bool inAttribute)
{
    m_handler.write(text.xmlEscape(inAttribute));
}

void XmlSerializer::startElement(const XmlNameRef& name)
{
    // A parent's open tag is closed in the same write that begins the child: for b inside a, `<a`
    // is followed by `><b`.
    String tag = m_startTagOpen ? String("><", false) : String("<", false);
    m_startTagOpen = false;
    String qualified = name ? name->qualifiedName(m_declared) : String();
    m_handler.write(tag + qualified);
    // A null name is pushed as well, so that the stack stays in step with the endElement calls.
    m_elements.push_back(name);
    m_startTagOpen = true;
}

void XmlSerializer::writeAttribute(const XmlAttributeObject& attribute)
{
    if (!m_startTagOpen || !attribute.isSet())
        return;
    String qualified = attribute.qualifiedName(m_declared);
    if (qualified.isEmpty())
        return; // a nameless attribute would be written as ` ="..."`
    m_handler.write(String(" ", false) + qualified + String("=\"", false));
    writeEscaped(attribute.toString(), true);
    m_handler.write("\"");
}

void XmlSerializer::writeNamespaceDeclarations(const XmlPrefixMappingList& mappings)
{
    String declarations;
    String locations;
    String noNamespaceLocation;
    for (const XmlPrefixMappingRef& m : mappings) {
        // Left out here because the code below writes this prefix itself, with a fixed URI, when a
        // schema location needs it.
        if (m->prefix() == "xsi")
            continue;
        if (!m->namespaceUri().isEmpty()) {
            declarations += String(" xmlns", false);
            if (!m->prefix().isEmpty())
                declarations += String(":", false) + m->prefix();
            declarations += String("=\"", false) + m->namespaceUri().xmlEscape(true) + String("\"", false);
            if (!m->schemaLocation().isEmpty()) {
                if (!locations.isEmpty())
                    locations += u' ';
                // The list alternates URI and location, separated by spaces; it is escaped as a
                // whole when the attribute is written.
                locations += m->namespaceUri() + String(" ", false) + m->schemaLocation();
            }
        } else if (!m->schemaLocation().isEmpty() && noNamespaceLocation.isEmpty()) {
            // Only the first such location is kept, because a tag may hold this attribute once.
            noNamespaceLocation = String("xsi:noNamespaceSchemaLocation=\"", false) +
                                  m->schemaLocation().xmlEscape(true) + String("\"", false);
        }
    }
    if (!locations.isEmpty() || !noNamespaceLocation.isEmpty()) {
        if (!m_schemaInstanceDeclared) {
            declarations += String(" xmlns:xsi=\"", false) + String(kSchemaInstanceUri, false) + String("\"", false);
            m_schemaInstanceDeclared = true;
        }
        if (!noNamespaceLocation.isEmpty())
            declarations += String(" ", false) + noNamespaceLocation;
        if (!locations.isEmpty())
            declarations += String(" xsi:schemaLocation=\"", false) + locations.xmlEscape(true) + String("\"", false);
    }
    if (!declarations.isEmpty())
        m_handler.write(declarations);
}

void XmlSerializer::writeText(const String& text)
{
    // Returning before closeStartTag leaves the tag open, so an element with empty text can still
    // end as ` />`.
    if (text.isEmpty())
        return;
    closeStartTag();
    writeEscaped(text, false);
}

// Goes out unescaped, so the caller must pass text that is already valid as element content.
void XmlSerializer::writeRaw(const String& text)
{
    if (text.isEmpty())
        return;
    closeStartTag();
    m_handler.write(text);
}

void XmlSerializer::endElement()
{
    if (m_elements.empty())
        return;
    XmlNameRef name = m_elements.back();
    m_elements.pop_back();
    // A tag still open here has had no content, so the short form ends it.
    if (m_startTagOpen) {
        m_handler.write(" />");
        m_startTagOpen = false;
        return;
    }
    String qualified = name ? name->qualifiedName(m_declared) : String();
    m_handler.write(String("</", false) + qualified + String(">", false));
}

void XmlSerializer::startElementWithMappings(const XmlNameRef& name, const XmlPrefixMappingList& mappings)
{
    // Comes first because the element's own name may need a prefix from these mappings.
    declareMappings(mappings);
    startElement(name);
    writeNamespaceDeclarations(mappings);
}

void XmlSerializer::endElementWithMappings(const XmlPrefixMappingList& mappings)
{
    // The end tag is qualified through m_declared too, so the mappings must outlast it.
    endElement();
    forgetMappings(mappings);
}

bool XmlSerializer::startDocument(const XmlObject& root)
{
    startElementWithMappings(root.xmlName(), root.prefixMappings());
    return true;
}

void XmlSerializer::endDocument()
{
    endElement();
    m_declared.clear();
}

void XmlSerializer::declareMappings(const XmlPrefixMappingList& mappings) { m_declared.addAll(mappings); }

void XmlSerializer::forgetMappings(const XmlPrefixMappingList& mappings) { m_declared.removeAll(mappings); }

} // namespace DWFXmlObjects
