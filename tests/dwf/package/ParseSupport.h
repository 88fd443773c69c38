#pragma once
// Runs text through the parser into a root builder, fed in small reads.
#include <string>

#include "dwf/package/XmlBuilder.h"
#include "tests/dwf/foundation/MemoryStream.h"

namespace tsf_test {

inline int32_t buildFrom(const DWFXmlBuilder::XmlBuilderRef& root, const std::string& xml, ULONG chunk = 7)
{
    MemoryStream stream(xml, chunk);
    return DWFXmlBuilder::BuildFromStream(root, &stream);
}

} // namespace tsf_test
