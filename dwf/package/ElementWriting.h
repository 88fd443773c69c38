#pragma once
// What every element class of the package models does alike when it is written,
// resolved and checked.
#include <initializer_list>

#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/Vector.h"
#include "dwf/foundation/XmlAttributeObject.h"
#include "dwf/foundation/XmlObject.h"
#include "dwf/foundation/XmlSerializer.h"

namespace DWFPackageDetail {

using AttributeOrder = std::initializer_list<const DWFXmlObjects::XmlAttributeObject*>;

inline void WriteAttributes(DWFXmlObjects::XmlSerializer& writer, AttributeOrder attributes)
{
    for (const DWFXmlObjects::XmlAttributeObject* a : attributes)
        writer.writeAttribute(*a);
}

// Start tag with the set attributes in order, the children, the text unescaped, end tag.
template <class Children>
void WriteElement(DWFXmlObjects::XmlSerializer& writer, const DWFXmlObjects::XmlObject& element,
                  AttributeOrder attributes, Children&& children)
{
    writer.startElement(element.xmlName());
    WriteAttributes(writer, attributes);
    children();
    writer.writeRaw(element.text());
    writer.endElement();
}

inline void WriteElement(DWFXmlObjects::XmlSerializer& writer, const DWFXmlObjects::XmlObject& element,
                         AttributeOrder attributes)
{
    WriteElement(writer, element, attributes, [] {});
}

template <class T>
void WriteEach(DWFXmlObjects::XmlSerializer& writer, const DWFUtil::Vector<DWFUtil::ObjectRef<T>>& list)
{
    for (const DWFUtil::ObjectRef<T>& item : list)
        if (item)
            item->serialise(writer);
}

// Every bound handle resolved; false when one of them was refused.
template <class T>
bool ResolveEach(const DWFUtil::Vector<DWFUtil::ObjectRef<T>>& list, const DWFXmlFramework::XmlNamespaceRef& ns)
{
    bool ok = true;
    for (const DWFUtil::ObjectRef<T>& item : list)
        if (item)
            ok = item->resolveName(ns) && ok;
    return ok;
}

inline bool ResolveEach(std::initializer_list<DWFXmlFramework::XmlNamedEntity*> entities,
                        const DWFXmlFramework::XmlNamespaceRef& ns)
{
    bool ok = true;
    for (DWFXmlFramework::XmlNamedEntity* e : entities)
        if (e)
            ok = e->resolveName(ns) && ok;
    return ok;
}

// A list with at least one item, every one bound and valid.
template <class T>
bool AllValid(const DWFUtil::Vector<DWFUtil::ObjectRef<T>>& list)
{
    if (list.empty())
        return false;
    for (const DWFUtil::ObjectRef<T>& item : list)
        if (!item || !item->isValid())
            return false;
    return true;
}

} // namespace DWFPackageDetail
