/*
 * Turns a byte stream into element records and callbacks without loading the whole text. runStream
 * alternates between content, which takes text up to the next '<', and one handler for the
 * construct found there. A handler that meets the end of the window answers NeedMore, and the
 * construct is read again from its '<' after a refill. Positions are offsets because refill shifts
 * the bytes and may move the window itself, so neither pointers nor offsets taken earlier hold
 * after it. Ended elements pass through elementEnded, which recycles their records unless the tree
 * is kept.
 */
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
constexpr int32_t kTooLarge = DWF::DwfResult::MemberTooLarge;

// The first size of the window. It doubles when a single construct does not fit, so a tag of 20 KB
// leads to a window of 32 KB.
constexpr size_t kWindow = 16 * 1024;
// A record whose text grew past this gives its storage back when it is used again.
constexpr size_t kKeptTextCapacity = 64 * 1024;

enum : unsigned char { Space = 1, NameStart = 2, NameChar = 4 };

// A table of bits for each byte value, built at compile time. Bytes from 0x80 up have no bits, so
// a name ends in front of them.
struct CharClasses {
    unsigned char c[256] = {};
    constexpr CharClasses()
    {
        // In ASCII a capital letter lies 32 below its small one, so one pass sets both.
        for (int i = 'a'; i <= 'z'; ++i)
            c[i] = c[i - 32] = NameStart | NameChar;
        for (int i = '0'; i <= '9'; ++i)
            c[i] = NameChar;
        mark(":_", NameStart | NameChar);
        mark("-.", NameChar);
        mark(" \r\n\t", Space);
    }
    constexpr void mark(const char* chars, unsigned char bits)
    {
        for (; *chars; ++chars)
            c[static_cast<unsigned char>(*chars)] = bits;
    }
};
constexpr CharClasses kClasses;

// The cast keeps the index within 0 to 255 where char is signed.
inline bool is(char ch, unsigned char what) { return (kClasses.c[static_cast<unsigned char>(ch)] & what) != 0; }
inline bool isSpace(char ch) { return is(ch, Space); }

// Something must follow the colon: "xmlns:a" counts, while "xmlns:" and a plain "xmlns" are
// treated as ordinary attributes.
bool isDeclaration(const char* name, size_t length) { return length > 6 && std::memcmp(name, "xmlns:", 6) == 0; }

// Moves p past a name: a name-start character, then name characters.
inline size_t skipName(const char* t, size_t p, size_t n)
{
    if (p < n && is(t[p], NameStart))
        for (++p; p < n && is(t[p], NameChar);)
            ++p;
    return p;
}

inline size_t skipSpaces(const char* t, size_t p, size_t n)
{
    while (p < n && isSpace(t[p]))
        ++p;
    return p;
}

void clearAttributes(Vector<XmlParser::Attribute>& attributes)
{
    while (!attributes.empty())
        attributes.pop_back();
}

} // namespace

XmlParser::XmlParser(IXmlParserCallback* callback) : m_callback(callback), m_keepTree(callback == nullptr) {}

// After a normal run finish has already released window and file. They are still held here when
// refill threw out of the run.
XmlParser::~XmlParser()
{
    std::free(m_window);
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
    // Tested before m_loaded is set, so a null stream does not use up the parser's one parse.
    if (!stream)
        return kNoSource;
    m_loaded = true;
    m_stream = stream;
    return runStream();
}

int32_t XmlParser::parseFile(const String& path)
{
    if (m_loaded)
        return kWrongState;
    struct stat info;
    // Tested before opening, since fopen can open a directory for reading and would wait on a pipe
    // that has no writer. A path refused here leaves the parser unused; a failed fopen does not.
    if (::stat(path.toUtf8(), &info) != 0 || !S_ISREG(info.st_mode))
        return kNoSource;
    m_loaded = true;
    m_file = std::fopen(path.toUtf8(), "rb");
    if (!m_file)
        return kNoSource;
    return runStream();
}

int32_t XmlParser::run() { return kWrongState; }

// Releases the input and the window but leaves m_loaded set, so a further parse is refused.
// Records stay until the destructor, which is why a kept tree can be read after the run.
int32_t XmlParser::finish(int32_t result)
{
    // A text cut short by a failed read is no text: whatever the bytes before it gave, the
    // source could not be read.
    if (FAILED(m_readFailure))
        result = kNoSource;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    std::free(m_window);
    m_window = nullptr;
    m_capacity = m_p = m_end = 0;
    m_stream = nullptr;
    return result;
}

size_t XmlParser::readSome(char* into, size_t room)
{
    // Asks for at most one byte past the limit, enough to notice the excess. With a limit of 100
    // and 90 bytes read the request is at most 11: ten more bytes are accepted, eleven set
    // m_tooLarge. The test for UINT64_MAX comes first because adding 1 to the full range would
    // wrap to 0.
    if (m_limit != UINT64_MAX && room > m_limit - m_read + 1)
        room = static_cast<size_t>(m_limit - m_read + 1);
    size_t got = 0;
    if (m_stream) {
        const ULONG ask = room > 0x40000000u ? 0x40000000u : static_cast<ULONG>(room);
        ULONG n = 0;
        const HRESULT hr = m_stream->Read(into, ask, &n);
        if (FAILED(hr)) {
            m_readFailure = hr;
            return 0;
        }
        // Cut to what was asked for, so that m_end cannot pass the window's capacity.
        got = n > ask ? ask : n;
    } else if (m_file) {
        got = std::fread(into, 1, room, m_file);
        if (got == 0 && std::ferror(m_file)) {
            m_readFailure = E_FAIL;
            return 0;
        }
    }
    m_read += got;
    // Returning 0 drops this last read and makes refill set m_eof. No later call then reaches the
    // subtraction above with m_read beyond m_limit.
    if (m_read > m_limit) {
        m_tooLarge = true;
        return 0;
    }
    return got;
}

// Drops the bytes before keepFrom and reads more behind the rest; the window doubles only
// when what must be kept fills it. False when no byte came.
bool XmlParser::refill(size_t keepFrom)
{
    if (m_eof)
        return false;
    if (keepFrom > 0) {
        std::memmove(m_window, m_window + keepFrom, m_end - keepFrom);
        m_end -= keepFrom;
        // The callers pass m_p itself, which therefore becomes 0 here; the bytes it points at stay
        // the same.
        m_p -= keepFrom;
    }
    if (m_end == m_capacity) {
        const size_t capacity = m_capacity ? m_capacity * 2 : kWindow;
        char* grown = static_cast<char*>(std::realloc(m_window, capacity));
        // When realloc fails the old block is still valid and still owned by m_window, so the
        // destructor can free it.
        if (!grown)
            throw DWF::DwfResult::OutOfMemory;
        m_window = grown;
        m_capacity = capacity;
    }
    // The window is filled whole, however few bytes each read brings, so that a construct read
    // again from its start is read again only once per filling.
    const size_t before = m_end;
    while (m_end < m_capacity) {
        const size_t got = readSome(m_window + m_end, m_capacity - m_end);
        if (got == 0) {
            // Set for the end of the input, a failed read and an exceeded limit alike. The bytes
            // gathered before it are still parsed; only the next refill reports that nothing came.
            m_eof = true;
            break;
        }
        m_end += got;
    }
    return m_end > before;
}

int32_t XmlParser::runStream()
{
    m_window = static_cast<char*>(std::malloc(kWindow));
    if (!m_window)
        return finish(kNoSource);
    m_capacity = kWindow;

    // Only markup may come first: a member that is something else ends here, not after
    // all of it has been read.
    while (m_end - m_p < 3 && refill(m_p)) {
    }
    if (m_end - m_p >= 3 && std::memcmp(m_window + m_p, "\xEF\xBB\xBF", 3) == 0)
        m_p += 3;
    for (;;) {
        m_p = skipSpaces(m_window, m_p, m_end);
        if (m_p < m_end)
            break;
        // An empty or all-blank input is no error: it gives 0 and makes no callback.
        if (!refill(m_p))
            return finish(m_tooLarge ? kTooLarge : kOk);
    }
    if (m_window[m_p] != '<')
        return finish(kMalformed);

    // open is the innermost element not yet ended, last the sibling that ended most recently at
    // the same level. Both are null at the start.
    Element* open = nullptr;
    Element* last = nullptr;
    for (;;) {
        // Done and NeedMore are positive and errors negative, so 0 can only mean the end of the
        // text.
        int32_t r = content(open);
        if (r != Done)
            return finish(r);
        // Enough bytes to tell the constructs apart, fewer only at the end of the text.
        while (m_end - m_p < 9 && refill(m_p)) {
        }
        // Repeats one construct until it is read whole. This works because startTag, endTag and
        // skipDeclaration change no state that matters before they have seen their end, and
        // skipPast, which does move on, refills by itself and does not answer NeedMore.
        for (;;) {
            const size_t start = m_p;
            const char next = m_p + 1 < m_end ? m_window[m_p + 1] : 0;
            if (next == '/')
                r = endTag(open, last);
            else if (next == '?' || next == '!')
                r = markup(open);
            else
                r = startTag(open, last);
            if (r != NeedMore)
                break;
            m_p = start;
            // The text ended inside a construct. The limit is asked first, since a text cut off by
            // it would otherwise pass for a malformed one.
            if (!refill(m_p)) {
                r = m_tooLarge ? kTooLarge : kMalformed;
                break;
            }
        }
        if (r < 0)
            return finish(r);
    }
}

// Content up to the next "<": Done there, 0 at the end of the text.
int32_t XmlParser::content(Element* open)
{
    for (;;) {
        // The flag outlives a refill, so a run of blanks may cross windows. Only blanks straight
        // after a start tag go: in "<a> x <b/> y</a>" the text of a becomes "x  y", with the
        // blanks on both sides of b kept.
        if (m_skipSpace) {
            m_p = skipSpaces(m_window, m_p, m_end);
            if (m_p == m_end) {
                if (!refill(m_p))
                    return m_tooLarge ? kTooLarge : kMalformed;
                continue;
            }
            m_skipSpace = false;
        }
        const char* from = m_window + m_p;
        const void* lt = std::memchr(from, '<', m_end - m_p);
        const size_t stop = lt ? static_cast<size_t>(static_cast<const char*>(lt) - m_window) : m_end;
        // Text outside any element is passed over without being stored.
        if (open && stop > m_p)
            open->pendingText.append(from, stop - m_p);
        m_p = stop;
        if (lt)
            return Done;
        if (!refill(m_p))
            return m_tooLarge ? kTooLarge : kOk;
    }
}

XmlParser::Element* XmlParser::newRecord(Element* open, Element* last)
{
    // madeBefore is set once, when a record is made, and must survive recycling, since the
    // destructor finds every record through it.
    Element* e = m_free;
    if (e) {
        m_free = e->nextFree;
        e->nextFree = nullptr;
    } else {
        e = new (std::nothrow) Element;
        if (!e)
            return nullptr;
        e->madeBefore = m_lastMade;
        m_lastMade = e;
    }
    // The parent is set without the tree too, because endTag goes back to the outer element
    // through it.
    e->parent = open;
    if (m_keepTree) {
        if (!m_root)
            m_root = e;
        // Without the tree, last may point to a record already recycled, so it must not be used
        // outside this branch.
        if (last) {
            last->nextSibling = e;
            e->previousSibling = last;
        }
        if (open && !open->firstChild)
            open->firstChild = e;
    }
    return e;
}

// The tag is read whole before anything is made of it, so that it can be read again from its
// start when the window ends inside it.
int32_t XmlParser::startTag(Element*& open, Element*& last)
{
    char* t = m_window;
    const size_t n = m_end;
    const size_t nameAt = m_p + 1;
    size_t p = skipName(t, nameAt, n);
    if (p == n)
        return NeedMore;
    const size_t nameLength = p - nameAt;
    // A member rather than a local, so its storage serves one tag after another.
    m_attributes.clear();
    bool empty = false;
    for (;;) {
        p = skipSpaces(t, p, n);
        if (p == n)
            return NeedMore;
        if (t[p] == '/') {
            if (p + 1 == n)
                return NeedMore;
            if (t[p + 1] == '>') {
                p += 2;
                empty = true;
                break;
            }
        }
        if (t[p] == '>') {
            ++p;
            break;
        }
        AttributeAt a{p, 0, 0, 0};
        p = skipName(t, p, n);
        a.nameLength = p - a.name;
        p = skipSpaces(t, p, n);
        if (p == n)
            return NeedMore;
        if (t[p] == '=') {
            p = skipSpaces(t, p + 1, n);
            if (p == n)
                return NeedMore;
            if (t[p] != '"' && t[p] != '\'')
                return kMalformed;
            const char quote = t[p++];
            const void* close = std::memchr(t + p, quote, n - p);
            if (!close)
                return NeedMore;
            a.value = p;
            a.valueLength = static_cast<size_t>(static_cast<const char*>(close) - (t + p));
            // Steps over the value and its closing quote.
            p += a.valueLength + 1;
        } else if (a.nameLength == 0) {
            // A character that begins neither a name nor '=' would leave p where it is and the
            // loop would never end. A name without '=' is accepted with an empty value.
            return kMalformed;
        }
        m_attributes.push_back(a);
    }
    // From here on the tag counts as read and must not be read again, since the code below writes
    // zero bytes over parts of it.
    m_p = p;

    Element* e = newRecord(open, last);
    if (!e)
        return kNoMemory;
    // A copy of its own, because the window moves on before the end tag is compared with it.
    e->nameBytes.assign(t + nameAt, nameLength);
    e->name = nameLength ? String(e->nameBytes.c_str(), false) : String();
    // Grown to its length at once: growing by its step would copy the list once per step.
    e->attributes.reserve(static_cast<uint32_t>(m_attributes.size()));
    for (const AttributeAt& a : m_attributes) {
        Attribute attribute;
        if (m_keepTree) {
            attribute.name = String(t, static_cast<unsigned>(a.name), static_cast<unsigned>(a.nameLength));
            attribute.value = String(t, static_cast<unsigned>(a.value), static_cast<unsigned>(a.valueLength));
        } else {
            // The byte behind each name and value has been read: it ends the text in place.
            if (a.nameLength) {
                t[a.name + a.nameLength] = 0;
                attribute.name = String(t + a.name, false);
            }
            if (a.valueLength) {
                t[a.value + a.valueLength] = 0;
                attribute.value = String(t + a.value, false);
            }
        }
        // The URI is needed again when the element ends, long after the attributes have gone.
        if (isDeclaration(t + a.name, a.nameLength))
            e->declared.push_back(String(attribute.value, true));
        e->attributes.push_back(static_cast<Attribute&&>(attribute));
    }
    startTagRead(e);
    // Their strings point into the window, whose bytes the next refill moves. At endElement the
    // list is therefore already empty.
    if (!m_keepTree)
        clearAttributes(e->attributes);
    if (empty) {
        // An empty tag starts and ends at once, so open stays the outer element.
        elementEnded(e);
        last = e;
        return Done;
    }
    open = e;
    last = nullptr;
    m_skipSpace = true;
    return Done;
}

// "</": the name, skipped white space included, must be the open element's, compared where
// it lies in the window.
int32_t XmlParser::endTag(Element*& open, Element*& last)
{
    const char* t = m_window;
    const size_t n = m_end;
    const size_t from = m_p + 2;
    size_t p = skipSpaces(t, from, n);
    if (p == n)
        return NeedMore;
    p = skipName(t, p, n);
    if (p == n)
        return NeedMore;
    const size_t length = p - from;
    // The length runs from straight behind "</", so "</ a>" does not close "a", while the blank in
    // "</a >" comes after the measured part and is allowed.
    if (!open || length != open->nameBytes.size() || std::memcmp(t + from, open->nameBytes.data(), length) != 0)
        return kMalformed;
    p = skipSpaces(t, p, n);
    if (p == n)
        return NeedMore;
    if (t[p] != '>')
        return kMalformed;
    m_p = p + 1;
    Element* ending = open;
    open = open->parent;
    elementEnded(ending);
    last = ending;
    return Done;
}

void XmlParser::startTagRead(Element* element)
{
    if (!m_callback)
        return;
    // The mappings are announced before startElement, so the callback knows an element's own
    // prefixes when it sees the element.
    if (!element->declared.empty()) {
        String locations;
        for (const Attribute& a : element->attributes)
            if (a.name == "xsi:schemaLocation") {
                locations = String(a.value, false);
                break;
            }
        for (const Attribute& a : element->attributes) {
            if (!isDeclaration(a.name.toUtf8(), a.name.utf8Length()))
                continue;
            String prefix = a.name.substring(6);
            String location;
            // The location is the word that follows the URI. With "urn:a a.xsd urn:b b.xsd" and
            // "urn:b", the URI is found at 12 and ends at 17, the blank is skipped, and the word
            // from 18 gives "b.xsd". An empty or unlisted URI gets an empty location.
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
    }
    m_callback->startElement(*element);
}

// The mappings end after endElement, mirroring the start, and recycling comes last because the
// callback reads the record's strings.
void XmlParser::elementEnded(Element* element)
{
    element->text = element->pendingText.empty() ? String() : String(element->pendingText.c_str(), false);
    if (m_callback) {
        m_callback->endElement(*element);
        for (const String& uri : element->declared)
            m_callback->endPrefixMapping(uri);
    }
    if (!m_keepTree)
        recycle(element);
}

void XmlParser::recycle(Element* e)
{
    e->parent = e->firstChild = e->nextSibling = e->previousSibling = nullptr;
    // The strings let go before the buffers they point into are cleared or swapped away.
    e->name = String();
    e->text = String();
    if (e->pendingText.capacity() > kKeptTextCapacity)
        std::string().swap(e->pendingText);
    else
        e->pendingText.clear();
    e->declared.clear();
    clearAttributes(e->attributes);
    e->nextFree = m_free;
    m_free = e;
}

// At "<?", "<!--", "<![CDATA[" or another "<!": moves past the construct; CDATA content goes
// to the open element's text.
int32_t XmlParser::markup(Element* open)
{
    auto startsWith = [&](const char* word) {
        const size_t k = std::strlen(word);
        return m_end - m_p >= k && std::memcmp(m_window + m_p, word, k) == 0;
    };
    if (startsWith("<?")) {
        // The search starts behind the opening word, so in "<!-->" the dashes of the opening
        // cannot also serve as the end.
        m_p += 2;
        return skipPast("?>", nullptr);
    }
    if (startsWith("<!--")) {
        m_p += 4;
        return skipPast("-->", nullptr);
    }
    if (startsWith("<![CDATA[")) {
        m_p += 9;
        return skipPast("]]>", open ? &open->pendingText : nullptr);
    }
    return skipDeclaration();
}

// Streams past everything up to the terminator, keeping only what may begin it.
int32_t XmlParser::skipPast(const char* terminator, std::string* sink)
{
    // Here m_p really advances, so a comment of any length passes without the window growing. The
    // last k - 1 bytes are held back: when the window ends in "--", both dashes stay and a '>'
    // from the next filling completes "-->".
    const size_t k = std::strlen(terminator);
    for (;;) {
        const void* at = memmem(m_window + m_p, m_end - m_p, terminator, k);
        if (at) {
            const size_t stop = static_cast<size_t>(static_cast<const char*>(at) - m_window);
            if (sink)
                sink->append(m_window + m_p, stop - m_p);
            m_p = stop + k;
            return Done;
        }
        const size_t keep = m_end - m_p > k - 1 ? m_end - (k - 1) : m_p;
        if (sink)
            sink->append(m_window + m_p, keep - m_p);
        m_p = keep;
        if (!refill(m_p))
            return m_tooLarge ? kTooLarge : kMalformed;
    }
}

// A declaration such as a document type: ends at the '>' outside quotes and brackets.
int32_t XmlParser::skipDeclaration()
{
    // Leaves m_p alone until the end is found, so NeedMore rescans from the start and the whole
    // declaration has to fit in the window. In <!DOCTYPE a [<!ENTITY b "]>">]> the quotes hide the
    // first ]>, the next '>' lies at depth 1, and only the last one ends it.
    const char* t = m_window;
    const size_t n = m_end;
    int depth = 0;
    char quote = 0;
    for (size_t i = m_p + 2; i < n; ++i) {
        const char c = t[i];
        if (quote) {
            // Only the same kind of quote closes, so an apostrophe may stand inside double quotes.
            if (c == quote)
                quote = 0;
        } else if (c == '<' && n - i < 4 && !m_eof) {
            // Too few bytes to tell whether a comment begins here. Its quotes and brackets must
            // not be counted, so more is read first, unless the text has ended.
            return NeedMore;
        } else if (c == '<' && n - i >= 4 && std::memcmp(t + i, "<!--", 4) == 0) {
            const void* e = memmem(t + i + 4, n - i - 4, "-->", 3);
            if (!e)
                return NeedMore;
            // Stands on the '>' of "-->", which the loop's own step then passes.
            i = static_cast<size_t>(static_cast<const char*>(e) - t) + 2;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth)
                --depth;
        } else if (c == '>' && depth == 0) {
            m_p = i + 1;
            return Done;
        }
    }
    return NeedMore;
}

} // namespace DWFUtil
