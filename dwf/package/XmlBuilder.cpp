/*
 * Feeds an XML stream through a parser into a stack of builders and helps those builders read
 * names, attributes and versions. BuildFromStream ties a driver to a parser. startPrefixMapping
 * collects declarations, the next startElement gives them and the attributes to a builder it
 * pushes, and endElement pops that builder, adds its text, finishes it and hands it to the one
 * below. The stack has to mirror the open elements, so start and end calls must pair up, and both
 * skip an element with an empty name. Refusals such as too deep nesting are thrown as result
 * codes, which BuildFromStream turns into its return value.
 */
#include "dwf/package/XmlBuilder.h"

#include <cstring>
#include <limits>

#include "dwf/foundation/NumberText.h"
#include "platform/com/HResult.h"

using DWFUtil::String;
using namespace DWFXmlFramework;

namespace DWFXmlBuilder {

namespace {

// Holds just the end row, so addChild of a builder without a table of its own finds no match and
// returns 0.
const HandlerEntry kNoHandlers[] = {{nullptr, nullptr}};

// The part of text behind its first ':'; "" when it has none.
String behindColon(const String& text)
{
    int colon = text.find(u':');
    if (colon < 0)
        return String();
    // Later colons stay in the result: "a:b:c" gives "b:c".
    return text.substring(static_cast<unsigned>(colon) + 1);
}

// Where the first ':' is, in code units of the form the text holds (which it looks in, so
// that the text gains no other form); -1 without one.
int firstColon(const String& text)
{
    // The index counts bytes here and 16-bit units below, so it must not be used on the other
    // form. findAttribute tests only its sign or whether it is above 0.
    if (text.hasUtf8()) {
        const char* s = text.toUtf8();
        const void* colon = std::memchr(s, ':', text.utf8Length());
        return colon ? static_cast<int>(static_cast<const char*>(colon) - s) : -1;
    }
    if (text.hasUtf16()) {
        const char16_t* s = text.toUtf16();
        const unsigned n = text.utf16Length();
        for (unsigned i = 0; i < n; ++i)
            if (s[i] == u':')
                return static_cast<int>(i);
    }
    return -1;
}

// UTF-8 text of ASCII bytes without a reference: unescaping gives it back unchanged, so
// it is copied as it is, without the round trip through UTF-16.
bool plainAscii(const String& text)
{
    // A text held only as UTF-16 answers false and takes the unescaping path, whatever its
    // characters are.
    if (!text.hasUtf8())
        return false;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.toUtf8());
    const unsigned n = text.utf8Length();
    for (unsigned i = 0; i < n; ++i)
        if (s[i] >= 0x80 || s[i] == '&')
            return false;
    return true;
}

// The leading number of a version text, as the runtime's atof reads it; a value beyond
// the double range reads as infinite with its sign.
double leadingNumber(const String& text)
{
    double value = 0.0;
    const char* s = text.toUtf8();
    if (DWFUtil::ReadDouble(s, value))
        return value;
    // A text ReadDouble refuses is judged by its spelling: "1e-999" gives 0.0, "1e999" gives
    // infinity and "-1e999" minus infinity. Blanks are skipped first, so that the sign test sees
    // the first real character.
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        ++s;
    bool negative = *s == '-';
    const char* e = std::strpbrk(s, "eE");
    if (e && e[1] == '-')
        return 0.0; // underflow
    double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
}

} // namespace

XmlBuilder::XmlBuilder(const XmlNameRef& name) : m_name(name) {}

XmlBuilder::XmlBuilder(const String& name) : m_name(XmlNameRef(SharedName(name))) {}

XmlBuilder::~XmlBuilder() = default;

void XmlBuilder::finish() {}

int32_t XmlBuilder::addChild(XmlBuilder* child)
{
    if (!child)
        return 0;
    // typeid of the object gives its run-time class, and the comparison is for equality. A builder
    // derived from a class in the table is therefore not taken by that row and needs one of its
    // own.
    const std::type_info& type = typeid(*child);
    for (const HandlerEntry* e = handlerTable(); e && e->take; ++e)
        if (*e->childType == type)
            return e->take(*this, *child);
    return 0;
}

void XmlBuilder::appendText(const String& text)
{
    if (!text.isEmpty())
        m_text += text;
}

XmlBuilderRef XmlBuilder::createChildBuilder(const XmlNameRef& name)
{
    if (!name)
        throw DWF::DwfResult::InvalidArgument;
    // The second look-up uses the stored local name or, when that is empty, the whole name as
    // written. A null factory counts as not registered, and the driver then makes a plain builder.
    auto* p = m_factories.find(name->localName());
    if (p == m_factories.end()) {
        const String& fallback = name->storedLocalName().isEmpty() ? name->writtenName() : name->storedLocalName();
        p = m_factories.find(fallback);
    }
    if (p == m_factories.end() || !p->value)
        return XmlBuilderRef();
    return p->value(name);
}

void XmlBuilder::setAttributes(const AttributeList& attributes)
{
    // Values are filed as the parser gave them, without the unescaping that findAttribute does.
    for (const DWFUtil::XmlParser::Attribute& a : attributes)
        m_attributes.insert(a.name, a.value);
}

const HandlerEntry* XmlBuilder::handlerTable() const { return kNoHandlers; }

void XmlBuilder::addPrefixMappings(const XmlPrefixMappingList& mappings)
{
    m_prefixMappings.reserve(m_prefixMappings.size() + mappings.size());
    for (const XmlPrefixMappingRef& m : mappings)
        m_prefixMappings.push_back(m);
}

void XmlBuilder::registerChild(const XmlNameRef& name, BuilderFactory factory)
{
    // The key is the local name, the one createChildBuilder looks up first; a null name registers
    // nothing.
    if (name)
        m_factories.insert(name->localName(), factory);
}

void XmlBuilder::registerChild(const char* localName, BuilderFactory factory)
{
    m_factories.insert(String(localName), factory);
}

bool XmlBuilder::findAttribute(DWFXmlObjects::XmlAttributeObject& attribute, const AttributeList& attributes)
{
    // Called for every attribute object of every element: the names are read in place,
    // in the form they hold, and only a prefixed name is split into a new String.
    const XmlNameRef& own = attribute.xmlName();
    const String none;
    const String& whole = own ? own->writtenName() : none;
    const String* local = own ? &own->storedLocalName() : &none;
    String split;
    // A name written "p:href" without a stored local name gets "href" here. A colon at position 0
    // is no prefix, so ":href" leaves the local name empty.
    if (local->isEmpty() && firstColon(whole) > 0) {
        split = behindColon(String(whole));
        local = &split;
    }
    for (const DWFUtil::XmlParser::Attribute& a : attributes) {
        const String& n = a.name;
        // For an object named "p:href", the parsed names "p:href" and "href" match here, and
        // "q:href" matches below once its prefix is cut. Prefixes are not resolved to namespaces.
        // The tests for empty keep two missing names from counting as equal.
        bool match = (!n.isEmpty() && !whole.isEmpty() && n == whole) || (!local->isEmpty() && n == *local);
        if (!match && firstColon(n) >= 0) {
            const String nl = behindColon(n);
            match = !nl.isEmpty() && ((!whole.isEmpty() && nl == whole) || (!local->isEmpty() && nl == *local));
        }
        // The first match decides: when fromString refuses its value, later attributes are not
        // tried.
        if (match)
            return attribute.fromString(plainAscii(a.value) ? String(a.value, true) : a.value.xmlUnescape());
    }
    return false;
}

String VersionFromMappings(const XmlPrefixMappingList& mappings, const char* stem)
{
    // The colon is part of what is searched, so a longer stem that merely begins the same does not
    // match. For "DWF-Manifest" the prefix has 13 characters, and the text from index 13 on is the
    // version. The first matching mapping wins.
    String prefix = String(stem) + ":";
    for (const XmlPrefixMappingRef& m : mappings)
        if (m && m->namespaceUri().find(prefix) == 0)
            return m->namespaceUri().substring(prefix.length());
    return String();
}

void CheckVersion(const String& version, const char* supported)
{
    if (version.isEmpty())
        return;
    // With "6.0" supported, "7.0" passes because the difference is exactly 1.0, while "7.1"
    // throws. A version that reads as infinite throws as well.
    if (leadingNumber(version) - leadingNumber(String(supported)) > 1.0)
        throw DWF::DwfResult::VersionTooNew;
}

XmlBuilderDriver::XmlBuilderDriver(const XmlBuilderRef& root) : m_root(root) {}

XmlBuilderDriver::~XmlBuilderDriver() = default;

int32_t XmlBuilderDriver::startPrefixMapping(const String& uri, const String& prefix, const String& schemaLocation)
{
    XmlPrefixMapping* mapping = new (std::nothrow) XmlPrefixMapping(uri, prefix, schemaLocation);
    if (!mapping)
        return E_OUTOFMEMORY;
    // Declarations arrive before the element they stand on, so they wait here until the next
    // startElement takes them.
    m_pending.push_back(XmlPrefixMappingRef(mapping));
    return 0;
}

int32_t XmlBuilderDriver::startElement(const DWFUtil::XmlParser::Element& element)
{
    if (element.name.isEmpty())
        return 0;
    // A second document element would run the root builder twice.
    if (m_stack.empty() && m_rootFinished)
        throw DWF::DwfResult::MalformedXml;
    // With 512 elements open, the next nested one is refused before anything is pushed.
    if (m_stack.size() >= kMaxDepth)
        throw DWF::DwfResult::MalformedXml;
    if (!m_root)
        throw DWF::DwfResult::WrongState;
    // Elements of a name share one name object: nothing changes a name in place.
    XmlNameRef name(SharedParsedName(element.name));
    XmlBuilderRef builder;
    if (m_stack.empty()) {
        builder = m_root;
        // The root builder exists before parsing starts, so it takes the name of the actual
        // document element here.
        builder->setName(name);
    } else {
        builder = m_stack.back()->createChildBuilder(name);
        if (!builder) {
            XmlBuilder* plain = new (std::nothrow) XmlBuilder(name);
            // The stack would no longer match the open elements: end the parse here.
            if (!plain)
                throw DWF::DwfResult::OutOfMemory;
            builder = XmlBuilderRef(plain);
        }
    }
    // Mappings go in before the attributes, so a setAttributes override can already read them.
    builder->addPrefixMappings(m_pending);
    for (const XmlPrefixMappingRef& m : m_pending)
        DWFUtil::TreeInsert(m_inForce, m->namespaceUri(), m);
    // Must come before the list is cleared: new declarations make the filed map stale, while an
    // element without declarations leaves it valid.
    m_declaredFiled = m_declaredFiled && m_pending.empty();
    m_pending.clear();
    builder->setAttributes(element.attributes);
    m_stack.push_back(builder);
    return 0;
}

int32_t XmlBuilderDriver::endElement(const DWFUtil::XmlParser::Element& element)
{
    if (element.name.isEmpty() || m_stack.empty())
        return 0;
    // This handle keeps the builder alive once it is off the stack. Text comes before finish, and
    // finish before addChild, so the parent receives a child whose object is already made.
    XmlBuilderRef child = m_stack.back();
    m_stack.pop_back();
    child->appendText(element.text);
    child->finish();
    if (!m_stack.empty())
        m_stack.back()->addChild(child.Object());
    else
        m_rootFinished = true;
    return 0;
}

int32_t XmlBuilderDriver::endPrefixMapping(const String& uri)
{
    // Only a removal that took something out makes the filed map stale.
    if (m_inForce.erase(uri))
        m_declaredFiled = false;
    return 0;
}

const XmlPrefixMappingMap& XmlBuilderDriver::declaredNamespaces() const
{
    // The map is refilled in place, so a reference returned earlier shows the new contents after a
    // later call.
    if (!m_declaredFiled) {
        m_declared.clear();
        for (const auto& entry : m_inForce)
            m_declared.add(entry.first, entry.second);
        m_declaredFiled = true;
    }
    return m_declared;
}

int32_t BuildFromStream(const XmlBuilderRef& root, IStream* stream)
{
    XmlBuilderDriver driver(root);
    DWFUtil::XmlParser parser(&driver);
    int32_t result;
    // Code below throws either the bare enum value or a DwfResult object, and each needs its own
    // handler. Other exception types pass through to the caller.
    try {
        result = parser.parse(stream);
    } catch (DWF::DwfResult::Enum code) {
        return code;
    } catch (const DWF::DwfResult& code) {
        return code.code();
    }
    if (result < 0)
        return result;
    // A parse that succeeds without a completed document element is still a failure, so a
    // non-negative parser result is not passed on.
    return driver.rootFinished() ? 0 : static_cast<int32_t>(DWF::DwfResult::MissingPart);
}

} // namespace DWFXmlBuilder
