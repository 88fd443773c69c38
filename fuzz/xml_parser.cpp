// Parses arbitrary bytes; the callback unescapes and converts what it is given, the way
// the package reader's builders do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dwf/foundation/XmlParser.h"
#include "tests/dwf/foundation/MemoryStream.h"

namespace {

class Touch : public DWFUtil::IXmlParserCallback {
public:
    int32_t startElement(const DWFUtil::XmlParser::Element& e) override
    {
        for (const DWFUtil::XmlParser::Attribute& a : e.attributes)
            sink += a.value.xmlUnescape().toUtf16()[0] + a.name.length();
        return 0;
    }
    int32_t startPrefixMapping(const DWFUtil::String& uri, const DWFUtil::String& prefix,
                               const DWFUtil::String& location) override
    {
        sink += uri.length() + prefix.length() + location.length();
        return 0;
    }
    int32_t endElement(const DWFUtil::XmlParser::Element& e) override
    {
        sink += e.text.xmlEscape(true).length() + e.name.toUtf16()[0];
        return 0;
    }
    int32_t endPrefixMapping(const DWFUtil::String& uri) override
    {
        sink += uri.length();
        return 0;
    }
    size_t sink = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Touch touch;
    DWFUtil::XmlParser parser(&touch);
    // The first byte picks how many bytes each read hands over.
    ULONG chunk = size ? data[0] % 17 + 1 : 1;
    tsf_test::MemoryStream stream(std::string(reinterpret_cast<const char*>(data), size), chunk);
    parser.parse(&stream);
    return 0;
}
