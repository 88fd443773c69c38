#include "dwf/foundation/XmlParser.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "dwf/foundation/DwfResult.h"

namespace DWFUtil {

namespace {

constexpr int32_t kOk = DWF::DwfResult::Ok;
constexpr int32_t kNoSource = DWF::DwfResult::MissingPart;
constexpr int32_t kMalformed = DWF::DwfResult::MalformedXml;
constexpr int32_t kNoMemory = DWF::DwfResult::OutOfMemory;
constexpr int32_t kWrongState = DWF::DwfResult::WrongState;

constexpr int32_t kChunk = 64 * 1024;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool isSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
bool isNameStart(char c)
{
    c = fold(c);
    return (c >= 'a' && c <= 'z') || c == ':' || c == '_';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool isDeclaration(const String& name)
{
    return name.length() > 6 && std::strncmp(name.toUtf8(), "xmlns:", 6) == 0;
}

} // namespace

XmlParser::XmlParser(IXmlParserCallback* callback) : m_callback(callback) {}

XmlParser::~XmlParser()
{
    std::free(m_text);
    if (m_file)
        std::fclose(m_file);
    // Along the chain of records, not the tree: no recursion however deep or wide.
    while (m_lastMade) {
        Element* e = m_lastMade;
        m_lastMade = e->madeBefore;
        delete e;
    }
}

int32_t XmlParser::parse(IStream* stream)
{
    if (m_loaded)
        return kWrongState;
    if (!stream)
        return kNoSource;
    int32_t capacity = kChunk;
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    if (!text)
        return kNoSource;
    m_loaded = true;
    int32_t length = 0;
    bool dropped = false;
    for (;;) {
        if (length == capacity) {
            // Grown only when at least one more byte comes.
            char probe;
            ULONG got = 0;
            if (FAILED(stream->Read(&probe, 1, &got)) || got == 0)
                break;
            int32_t grow = capacity < INT32_MAX / 2 ? capacity : INT32_MAX - capacity;
            char* bigger = grow > 0 ? static_cast<char*>(std::realloc(text, static_cast<size_t>(capacity) + grow)) : nullptr;
            if (!bigger) {
                dropped = true;
                break;
            }
            text = bigger;
            capacity += grow;
            text[length++] = probe;
            continue;
        }
        ULONG got = 0;
        HRESULT hr = stream->Read(text + length, static_cast<ULONG>(capacity - length), &got);
        if (FAILED(hr) || got == 0)
            break;
        length += static_cast<int32_t>(got > static_cast<ULONG>(capacity - length) ? capacity - length : got);
    }
    if (dropped) {
        std::free(text);
        return run();
    }
    m_text = text;
    m_length = length;
    return run();
}

int32_t XmlParser::parseFile(const String& path)
{
    if (m_loaded)
        return kWrongState;
    struct stat info;
    if (::stat(path.toUtf8(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX)
        return kNoSource;
    size_t size = static_cast<size_t>(info.st_size);
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (!text)
        return kNoSource;
    m_loaded = true;
    m_file = std::fopen(path.toUtf8(), "rb");
    if (!m_file || std::fread(text, 1, size, m_file) != size) {
        std::free(text);
        return finish(kNoSource);
    }
    m_text = text;
    m_length = static_cast<int32_t>(size);
    return run();
}

int32_t XmlParser::finish(int32_t result)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    return result;
}

void XmlParser::elementEnded(Element* element)
{
    element->text = String(element->pendingText.c_str(), true);
    element->pendingText.clear();
    element->pendingText.shrink_to_fit();
    if (!m_callback)
        return;
    m_callback->endElement(*element);
    for (const Attribute& a : element->attributes)
        if (isDeclaration(a.name))
            m_callback->endPrefixMapping(a.value);
}

int32_t XmlParser::startTagRead(Element* element, bool empty)
{
    if (m_callback) {
        String locations;
        for (const Attribute& a : element->attributes)
            if (a.name == "xsi:schemaLocation") {
                locations = a.value;
                break;
            }
        for (const Attribute& a : element->attributes) {
            if (!isDeclaration(a.name))
                continue;
            String prefix = a.name.substring(6);
            String location;
            int at = a.value.isEmpty() ? -1 : locations.find(a.value);
            if (at >= 0) {
                const char* s = locations.toUtf8();
                unsigned n = locations.utf8Length();
                unsigned i = static_cast<unsigned>(at) + a.value.utf8Length();
                while (i < n && isSpace(s[i]))
                    ++i;
                unsigned j = i;
                while (j < n && !isSpace(s[j]))
                    ++j;
                location = String(s, i, j - i);
            }
            m_callback->startPrefixMapping(a.value, prefix, location);
        }
        m_callback->startElement(*element);
    }
    if (empty)
        elementEnded(element);
    return kOk;
}

// At "<?", "<!--", "<![CDATA[" or another "<!": moves p past the construct; CDATA content
// goes to the open element's text. -9 when the construct does not end.
int32_t XmlParser::skipMarkup(int32_t& p, Element* open)
{
    const char* t = m_text;
    const int32_t n = m_length;
    auto startsWith = [&](int32_t at, const char* word) {
        int32_t k = static_cast<int32_t>(std::strlen(word));
        return at + k <= n && std::memcmp(t + at, word, static_cast<size_t>(k)) == 0;
    };
    auto skipPast = [&](int32_t from, const char* end) -> int32_t {
        int32_t k = static_cast<int32_t>(std::strlen(end));
        for (int32_t i = from; i + k <= n; ++i)
            if (std::memcmp(t + i, end, static_cast<size_t>(k)) == 0)
                return i;
        return -1;
    };
    if (startsWith(p, "<?")) {
        int32_t e = skipPast(p + 2, "?>");
        if (e < 0)
            return kMalformed;
        p = e + 2;
        return kOk;
    }
    if (startsWith(p, "<!--")) {
        int32_t e = skipPast(p + 4, "-->");
        if (e < 0)
            return kMalformed;
        p = e + 3;
        return kOk;
    }
    if (startsWith(p, "<![CDATA[")) {
        int32_t e = skipPast(p + 9, "]]>");
        if (e < 0)
            return kMalformed;
        if (open)
            open->pendingText.append(t + p + 9, static_cast<size_t>(e - (p + 9)));
        p = e + 3;
        return kOk;
    }
    // A declaration such as a document type: ends at the '>' outside quotes and brackets.
    int32_t depth = 0;
    char quote = 0;
    for (int32_t i = p + 2; i < n; ++i) {
        char c = t[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (startsWith(i, "<!--")) {
            int32_t e = skipPast(i + 4, "-->");
            if (e < 0)
                return kMalformed;
            i = e + 2;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth)
                --depth;
        } else if (c == '>' && depth == 0) {
            p = i + 1;
            return kOk;
        }
    }
    return kMalformed;
}

int32_t XmlParser::run()
{
    if (!m_text)
        return finish(kWrongState);
    const char* t = m_text;
    const int32_t n = m_length;
    int32_t p = 0;
    Element* open = nullptr;
    Element* last = nullptr;
    // The last value read lives on from one attribute to the next.
    int32_t valueFrom = 0, valueLength = 0;
    auto skipSpace = [&] {
        while (p < n && isSpace(t[p]))
            ++p;
    };
    auto readName = [&] {
        if (p < n && isNameStart(t[p]))
            for (++p; p < n && isNameChar(t[p]);)
                ++p;
    };
    for (;;) {
        // Content up to the next "<".
        int32_t from = p;
        while (p < n && t[p] != '<')
            ++p;
        if (open && p > from)
            open->pendingText.append(t + from, static_cast<size_t>(p - from));
        if (p == n)
            return finish(kOk);

        if (p + 1 < n && t[p + 1] == '/') {
            // End tag: the name, skipped white space included, must be the open element's.
            p += 2;
            int32_t nameFrom = p;
            skipSpace();
            if (p == n)
                return finish(kMalformed);
            readName();
            if (p == n)
                return finish(kMalformed);
            String name(t, static_cast<unsigned>(nameFrom), static_cast<unsigned>(p - nameFrom));
            if (!open || !(open->name == name))
                return finish(kMalformed);
            skipSpace();
            if (p == n || t[p] != '>')
                return finish(kMalformed);
            ++p;
            Element* ending = open;
            open = open->parent;
            elementEnded(ending);
            last = ending;
            continue;
        }
        if (p + 1 < n && (t[p + 1] == '?' || t[p + 1] == '!')) {
            int32_t r = skipMarkup(p, open);
            if (r != kOk)
                return finish(r);
            continue;
        }

        // A new element record, linked in before its tag is read.
        Element* e = new (std::nothrow) Element;
        if (!e)
            return finish(kNoMemory);
        e->madeBefore = m_lastMade;
        m_lastMade = e;
        if (!m_root)
            m_root = e;
        if (last) {
            last->nextSibling = e;
            e->previousSibling = last;
        }
        e->parent = open;
        if (open && !open->firstChild)
            open->firstChild = e;

        ++p;
        int32_t nameFrom = p;
        readName();
        e->name = String(t, static_cast<unsigned>(nameFrom), static_cast<unsigned>(p - nameFrom));

        bool empty = false;
        for (;;) {
            skipSpace();
            if (p == n)
                return finish(kMalformed);
            if (t[p] == '/' && p + 1 < n && t[p + 1] == '>') {
                p += 2;
                empty = true;
                break;
            }
            if (t[p] == '>') {
                ++p;
                break;
            }
            int32_t attributeFrom = p;
            readName();
            String attributeName(t, static_cast<unsigned>(attributeFrom), static_cast<unsigned>(p - attributeFrom));
            skipSpace();
            if (p == n)
                return finish(kMalformed);
            if (t[p] == '=') {
                ++p;
                skipSpace();
                if (p == n || (t[p] != '"' && t[p] != '\''))
                    return finish(kMalformed);
                char quote = t[p++];
                const void* close = std::memchr(t + p, quote, static_cast<size_t>(n - p));
                if (!close)
                    return finish(kMalformed);
                int32_t end = static_cast<int32_t>(static_cast<const char*>(close) - t);
                valueFrom = p;
                valueLength = end - p;
                p = end + 1;
            } else if (attributeName.isEmpty()) {
                return finish(kMalformed);
            }
            e->attributes.push_back(Attribute{static_cast<String&&>(attributeName),
                                              String(t, static_cast<unsigned>(valueFrom), static_cast<unsigned>(valueLength))});
        }

        startTagRead(e, empty);
        if (empty) {
            last = e;
            continue;
        }
        skipSpace();
        if (p == n)
            return finish(kMalformed);
        open = e;
        last = nullptr;
    }
}

} // namespace DWFUtil
