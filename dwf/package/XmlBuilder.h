#pragma once
// Builders turn the parser's element callbacks into object trees. Each open element has
// one builder on a stack; a child's builder comes from a factory the parent registered
// under the child's local name (a plain builder when none is registered); a finished
// child is handed to its parent through the parent class's handler table, which matches
// the child builder's exact class.
#include <cstdint>
#include <map>
#include <new>
#include <typeinfo>

#include "dwf/foundation/DwfResult.h"
#include "dwf/foundation/Map.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/String.h"
#include "dwf/foundation/Vector.h"
#include "dwf/foundation/XmlAttributeObject.h"
#include "dwf/foundation/XmlName.h"
#include "dwf/foundation/XmlParser.h"
#include "dwf/foundation/XmlPrefixMapping.h"
#include "platform/com/Stream.h"

namespace DWFXmlBuilder {

class XmlBuilder;
using XmlBuilderRef = DWFUtil::ObjectRef<XmlBuilder>;
using XmlNameRef = DWFUtil::ObjectRef<DWFXmlFramework::XmlName>;
using AttributeList = DWFUtil::Vector<DWFUtil::XmlParser::Attribute>;

// Makes the builder of a child element; an empty handle when it cannot.
using BuilderFactory = XmlBuilderRef (*)(const XmlNameRef& name);

// One row of a handler table: the exact class of the child builder and the function that
// takes it. A row without function ends the table.
struct HandlerEntry {
    const std::type_info* childType;
    int32_t (*take)(XmlBuilder& parent, XmlBuilder& child);
};

// The function of a row: calls Member of the parent with the child cast to its class.
template <class Parent, class Child, int32_t (Parent::*Member)(Child&)>
int32_t Take(XmlBuilder& parent, XmlBuilder& child)
{
    return (static_cast<Parent&>(parent).*Member)(static_cast<Child&>(child));
}

// Builder factory for a class constructible from the element name.
template <class B>
XmlBuilderRef MakeBuilder(const XmlNameRef& name)
{
    try {
        return XmlBuilderRef(new (std::nothrow) B(name));
    } catch (DWF::DwfResult::Enum) {
        return XmlBuilderRef(); // a member could not be allocated
    }
}

class XmlBuilder : public DWFUtil::RefCount {
public:
    explicit XmlBuilder(const XmlNameRef& name);
    explicit XmlBuilder(const DWFUtil::String& name);
    ~XmlBuilder() override;

    // The element has ended; builders make their object here.
    virtual void finish();
    // Takes a finished child through the handler table; 0 when no row matches.
    virtual int32_t addChild(XmlBuilder* child);
    virtual void appendText(const DWFUtil::String& text);
    // A builder for the child element; empty when no factory is registered. -8 is thrown
    // for an empty name.
    virtual XmlBuilderRef createChildBuilder(const XmlNameRef& name);
    // The base files every attribute by name, a repeated name keeping its first value.
    virtual void setAttributes(const AttributeList& attributes);
    virtual const HandlerEntry* handlerTable() const;

    const XmlNameRef& name() const { return m_name; }
    void setName(const XmlNameRef& name) { m_name = name; }
    const DWFUtil::String& text() const { return m_text; }
    const DWFXmlFramework::XmlPrefixMappingList& prefixMappings() const { return m_prefixMappings; }
    void addPrefixMappings(const DWFXmlFramework::XmlPrefixMappingList& mappings);
    const DWFUtil::Map<DWFUtil::String, DWFUtil::String>& attributes() const { return m_attributes; }

    // A name registered twice keeps its first factory.
    void registerChild(const XmlNameRef& name, BuilderFactory factory);
    void registerChild(const char* localName, BuilderFactory factory);

    // Sets the attribute object from the first parsed attribute that matches its name,
    // with or without a prefix on either side; false when none matches or the text is
    // refused.
    static bool findAttribute(DWFXmlObjects::XmlAttributeObject& attribute, const AttributeList& attributes);

private:
    XmlNameRef m_name;
    DWFUtil::String m_text;
    DWFXmlFramework::XmlPrefixMappingList m_prefixMappings;
    DWFUtil::Map<DWFUtil::String, DWFUtil::String> m_attributes;
    DWFUtil::Map<DWFUtil::String, BuilderFactory> m_factories;
};

// The version a root element declares through a namespace URI of the given stem
// ("DWF-Manifest:6.0" gives "6.0"); "" when no mapping has that stem.
DWFUtil::String VersionFromMappings(const DWFXmlFramework::XmlPrefixMappingList& mappings, const char* stem);

// Throws DwfResult -25 when the leading number of version exceeds that of supported by
// more than 1.0. An empty version is not tested.
void CheckVersion(const DWFUtil::String& version, const char* supported);

// Drives a stack of builders from the parser's callbacks: the root builder receives the
// document element, every other element gets its parent's child builder.
class XmlBuilderDriver : public DWFUtil::IXmlParserCallback {
public:
    // Elements open at once; a deeper document is refused with -9 (the models below
    // recurse over nesting when they are checked, written and freed).
    static constexpr uint32_t kMaxDepth = 512;

    explicit XmlBuilderDriver(const XmlBuilderRef& root);
    ~XmlBuilderDriver() override;

    int32_t startElement(const DWFUtil::XmlParser::Element& element) override;
    int32_t startPrefixMapping(const DWFUtil::String& uri, const DWFUtil::String& prefix,
                               const DWFUtil::String& schemaLocation) override;
    int32_t endElement(const DWFUtil::XmlParser::Element& element) override;
    int32_t endPrefixMapping(const DWFUtil::String& uri) override;

    const XmlBuilderRef& root() const { return m_root; }
    // The declarations in force, by namespace URI.
    const DWFXmlFramework::XmlPrefixMappingMap& declaredNamespaces() const;
    // The document element has ended.
    bool rootFinished() const { return m_rootFinished; }

private:
    XmlBuilderRef m_root;
    DWFUtil::Vector<XmlBuilderRef> m_stack;
    DWFXmlFramework::XmlPrefixMappingList m_pending;
    // The declarations in force live in a tree, where adding and removing one costs the
    // logarithm of their number, not the number; the map is filed from it when asked for.
    std::map<DWFUtil::String, DWFXmlFramework::XmlPrefixMappingRef, DWFUtil::KeyLess> m_inForce;
    mutable DWFXmlFramework::XmlPrefixMappingMap m_declared;
    mutable bool m_declaredFiled = true;
    bool m_rootFinished = false;
};

// Parses the stream into the root builder: 0; the parser's negative result; -2 when the
// document element never ended; or the code a builder threw.
int32_t BuildFromStream(const XmlBuilderRef& root, IStream* stream);

} // namespace DWFXmlBuilder
