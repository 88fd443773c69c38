#pragma once
// The toolkit's small XML parser: reads a document through a refill window as it arrives,
// walks it once and reports start tags with their attributes, namespace declarations and end
// tags to a callback. It does not validate and decodes no references. Declarations, comments
// and processing instructions are skipped; CDATA content counts as text.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

    // Without the tree an element's strings point into the parser: its name and text last
    // until the element has ended, its attributes until startElement returns, and the
    // record is used again for a later element. With the tree every record keeps its own.
    struct Element {
        Element* parent = nullptr;
        Element* firstChild = nullptr;      // these three links only with the tree
        Element* nextSibling = nullptr;
        Element* previousSibling = nullptr;
        String name; // the qualified name as written
        String text; // complete when the element ends
        Vector<Attribute> attributes;

    private:
        friend class XmlParser;
        std::string nameBytes;
        std::string pendingText;
        std::vector<String> declared;  // namespace URIs, for the ends of their scopes
        Element* madeBefore = nullptr; // every record, for freeing without recursion
        Element* nextFree = nullptr;
    };

    // A parser without a callback keeps the tree, since nothing else could see the document.
    explicit XmlParser(IXmlParserCallback* callback);
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;
    ~XmlParser();

    void setKeepTree(bool keep) { m_keepTree = keep; }
    // More input than this ends the parse with -29.
    void setInputLimit(uint64_t bytes) { m_limit = bytes; }

    // Results: 0, -2 no stream, unreadable file or a read that failed (readFailure tells
    // which), -9 malformed (also input whose first bytes after an optional byte-order mark
    // and blanks are not markup), -13 no memory for a record, -16 a parser parses once, -29
    // more input than the limit. A failed read ends the run; the callbacks made stand.
    int32_t parse(IStream* stream);
    int32_t parseFile(const String& path);
    // Documents are parsed as they are read: there is never a loaded text left to run over.
    int32_t run();

    const Element* root() const { return m_root; }
    // The failed result of the read that ended the run, or 0.
    HRESULT readFailure() const { return m_readFailure; }

private:
    enum Step : int32_t { Done = 1, NeedMore = 2 };

    struct AttributeAt {
        size_t name, nameLength, value, valueLength;
    };

    int32_t runStream();
    bool refill(size_t keepFrom);
    size_t readSome(char* into, size_t room);
    int32_t finish(int32_t result);

    int32_t content(Element* open);
    int32_t startTag(Element*& open, Element*& last);
    int32_t endTag(Element*& open, Element*& last);
    int32_t markup(Element* open);
    int32_t skipPast(const char* terminator, std::string* sink);
    int32_t skipDeclaration();
    Element* newRecord(Element* open, Element* last);
    void startTagRead(Element* element);
    void elementEnded(Element* element);
    void recycle(Element* element);

    IXmlParserCallback* m_callback;
    Element* m_root = nullptr;
    std::FILE* m_file = nullptr;
    IStream* m_stream = nullptr;
    bool m_loaded = false;
    bool m_keepTree;
    Element* m_lastMade = nullptr;
    Element* m_free = nullptr;

    char* m_window = nullptr;
    size_t m_capacity = 0;
    size_t m_p = 0;   // next byte to look at
    size_t m_end = 0; // bytes in the window
    bool m_eof = false;
    bool m_tooLarge = false;
    bool m_skipSpace = false; // blanks straight after a start tag are not text
    uint64_t m_read = 0;
    uint64_t m_limit = UINT64_MAX;
    HRESULT m_readFailure = 0;
    std::vector<AttributeAt> m_attributes;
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
