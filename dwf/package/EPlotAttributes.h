#pragma once
// The setter and getter rules the ePlot element classes share: lists of an exact number
// of values, booleans by their registered words, and the copies from a builder's parsed
// attributes.
#include <cstdint>
#include <limits>

#include "dwf/foundation/DwfResult.h"
#include "dwf/foundation/Vector.h"
#include "dwf/foundation/XmlListAttributes.h"
#include "dwf/foundation/XmlSerializer.h"

namespace DWFEPlotDetail {

using DWF::DwfResult;

template <class T>
using NumberList = DWFXmlObjects::XmlNumberListAttribute<T>;

// Values of the caller's type (long for integers) into the attribute's own type; false
// for a value outside the attribute's range.
template <class Own, class Given>
bool narrowInto(const DWFUtil::Vector<Given>& given, DWFUtil::Vector<Own>& own)
{
    for (const Given& g : given) {
        if (g < static_cast<Given>(std::numeric_limits<Own>::lowest()) ||
            g > static_cast<Given>(std::numeric_limits<Own>::max()))
            return false;
        own.push_back(static_cast<Own>(g));
    }
    return true;
}

// Exactly count values, else -8 and the attribute keeps its value.
template <class Own, class Given>
DwfResult SetList(NumberList<Own>& attribute, const DWFUtil::Vector<Given>& values, uint32_t count)
{
    DWFUtil::Vector<Own> own;
    if (values.size() != count || !narrowInto(values, own) || !attribute.set(own))
        return DwfResult::InvalidArgument;
    return DwfResult::Ok;
}

// Empties out first; -27 when not set, -7 when the text does not read as numbers.
template <class Own, class Given>
DwfResult GetList(const NumberList<Own>& attribute, DWFUtil::Vector<Given>& out)
{
    out.clear();
    if (!attribute.isSet())
        return DwfResult::NotSet;
    DWFUtil::Vector<Own> own;
    if (!attribute.get(own))
        return DwfResult::ReadFailed;
    for (const Own& v : own)
        out.push_back(static_cast<Given>(v));
    return DwfResult::Ok;
}

// A parsed list of exactly count numbers; nothing when it is not set.
template <class Own>
DwfResult CopyList(NumberList<Own>& attribute, const NumberList<Own>& parsed, uint32_t count)
{
    if (!parsed.isSet())
        return DwfResult::Ok;
    DWFUtil::Vector<Own> values;
    if (!parsed.get(values))
        return DwfResult::ReadFailed;
    return SetList(attribute, values, count);
}

// Set and reads back as exactly count numbers.
template <class Own>
bool ListHolds(const NumberList<Own>& attribute, uint32_t count)
{
    DWFUtil::Vector<Own> values;
    return attribute.get(values) && values.size() == count;
}

inline DwfResult SetBool(DWFXmlObjects::XmlBooleanAttribute& attribute, bool value)
{
    const DWFXmlObjects::XmlBooleanEnum* word =
        value ? DWFXmlObjects::XmlBooleanEnum::trueWord() : DWFXmlObjects::XmlBooleanEnum::falseWord();
    return attribute.set(word) ? DwfResult::Ok : DwfResult::InvalidArgument;
}

// The truth value of the word set or defaulted; false when there is none.
inline bool Truth(const DWFXmlObjects::XmlBooleanAttribute& attribute)
{
    const DWFXmlObjects::XmlBooleanEnum* word = attribute.value();
    return word && word->value() != 0;
}

inline bool SetOrDefaulted(const DWFXmlObjects::XmlAttributeObject& attribute)
{
    return attribute.isSet() || attribute.hasDefault();
}

inline DwfResult Refused(bool ok) { return ok ? DwfResult::Ok : DwfResult::InvalidArgument; }

// A 32-bit attribute from a caller's long.
inline DwfResult SetLong(DWFXmlObjects::XmlLongAttribute& attribute, long value)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return DwfResult::InvalidArgument;
    attribute.set(static_cast<int32_t>(value));
    return DwfResult::Ok;
}

inline void WriteIf(DWFXmlObjects::XmlSerializer& writer, const DWFXmlObjects::XmlAttributeObject& attribute, bool when)
{
    if (when)
        writer.writeAttribute(attribute);
}

} // namespace DWFEPlotDetail
