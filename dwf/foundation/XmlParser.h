#pragma once
// The toolkit's small XML parser: loads a whole document, walks it once and reports start
// tags with their attributes, namespace declarations and end tags to a callback. It does
// not validate and decodes no references. Declarations, comments and processing
// instructions are skipped; CDATA content counts as text.
#include <cstdint>
#include <cstdio>
#include <string>

#include "dwf/foundation/String.h"
#include "dwf/foundation/Vector.h"
#include "platform/com/Stream.h"

namespace DWFUtil {

class IXmlParserCallback;

class XmlParser {
public:
    struct Attribute {
        String name;  // as written, prefix included
        String value; // the raw text between the quotes
    };

    struct Element {
        Element* parent = nullptr;
        Element* firstChild = nullptr;
        Element* nextSibling = nullptr;
        Element* previousSibling = nullptr;
        String name; // the qualified name as written
        String text; // complete when the element ends
        Vector<Attribute> attributes;

    private:
        friend class XmlParser;
        std::string pendingText;
        Element* madeBefore = nullptr; // every record, for freeing without recursion
    };

    explicit XmlParser(IXmlParserCallback* callback);
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;
    ~XmlParser();

    // Results: 0, -2 no stream or unreadable file, -9 malformed, -13 no memory for a
    // record, -16 a text already loaded (a parser parses once) or none.
    int32_t parse(IStream* stream);
    int32_t parseFile(const String& path);
    int32_t run();

    const Element* root() const { return m_root; }

private:
    int32_t finish(int32_t result);
    int32_t startTagRead(Element* element, bool empty);
    void elementEnded(Element* element);
    int32_t skipMarkup(int32_t& p, Element* open);

    IXmlParserCallback* m_callback;
    Element* m_root = nullptr;
    std::FILE* m_file = nullptr;
    char* m_text = nullptr;
    int32_t m_length = 0;
    bool m_loaded = false;
    Element* m_lastMade = nullptr;
};

using XmlParserElement = XmlParser::Element;

class IXmlParserCallback {
public:
    virtual ~IXmlParserCallback() = default;
    virtual int32_t startElement(const XmlParser::Element& element) = 0;
    virtual int32_t startPrefixMapping(const String& uri, const String& prefix, const String& schemaLocation) = 0;
    virtual int32_t endElement(const XmlParser::Element& element) = 0;
    virtual int32_t endPrefixMapping(const String& uri) = 0;
};

} // namespace DWFUtil
