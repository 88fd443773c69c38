// Speed of the DWF toolkit's XML layer: parsing a manifest-sized document, writing an
// element tree, escaping text and filling a sorted map.
#include <benchmark/benchmark.h>

#include <string>

#include "dwf/foundation/Map.h"
#include "dwf/foundation/XmlAttributes.h"
#include "dwf/foundation/XmlParser.h"
#include "dwf/foundation/XmlSerializer.h"
#include "tests/dwf/foundation/MemoryStream.h"

namespace {

std::string document(int elements)
{
    std::string doc = "<dwf:Manifest xmlns:dwf='DWF-Manifest:6.0' version='6.0'><dwf:Sections>";
    for (int i = 0; i < elements; ++i)
        doc += "<dwf:Section type='com.example.page' name='" + std::to_string(i) +
               "' title='Sheet &amp; more' objectId='ABCDEF0123456789'><dwf:Source href='x'/></dwf:Section>";
    return doc + "</dwf:Sections></dwf:Manifest>";
}

class Count : public DWFUtil::IXmlParserCallback {
public:
    int32_t startElement(const DWFUtil::XmlParser::Element& e) override { return n += e.attributes.size(); }
    int32_t startPrefixMapping(const DWFUtil::String&, const DWFUtil::String&, const DWFUtil::String&) override { return ++n; }
    int32_t endElement(const DWFUtil::XmlParser::Element&) override { return ++n; }
    int32_t endPrefixMapping(const DWFUtil::String&) override { return ++n; }
    int32_t n = 0;
};

void ParseDocument(benchmark::State& state)
{
    const std::string doc = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Count count;
        DWFUtil::XmlParser parser(&count);
        tsf_test::MemoryStream stream(doc);
        benchmark::DoNotOptimize(parser.parse(&stream));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(ParseDocument)->Arg(100)->Arg(5000);

void WriteElements(benchmark::State& state)
{
    DWFXmlObjects::XmlStringAttribute name(DWFUtil::String("name", true));
    DWFXmlObjects::XmlDoubleAttribute width(DWFUtil::String("width", true));
    name.set(DWFUtil::String("Sheet <1> & \"more\"", true));
    width.set(8.5);
    DWFXmlFramework::XmlNameRef element(new DWFXmlFramework::XmlName(DWFUtil::String("Section", true)));
    for (auto _ : state) {
        DWFUtil::StringIOHandler out;
        DWFXmlObjects::XmlSerializer writer(out);
        writer.startElement(element);
        for (int64_t i = 0; i < state.range(0); ++i) {
            writer.startElement(element);
            writer.writeAttribute(name);
            writer.writeAttribute(width);
            writer.endElement();
        }
        writer.endElement();
        benchmark::DoNotOptimize(out.text().length());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(WriteElements)->Arg(5000);

void EscapeText(benchmark::State& state)
{
    std::u16string text;
    for (int i = 0; i < 1000; ++i)
        text += u"plain text <tag> & \u00E9\u4E2D\U0001F600 ";
    DWFUtil::String s(text.c_str(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.xmlEscape(true).xmlUnescape().length());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(EscapeText);

void FillMap(benchmark::State& state)
{
    std::vector<DWFUtil::String> keys;
    for (int64_t i = 0; i < state.range(0); ++i)
        keys.push_back(DWFUtil::String(("member/" + std::to_string((i * 7919) % state.range(0))).c_str(), true));
    for (auto _ : state) {
        DWFUtil::Map<DWFUtil::String, int> map;
        for (const DWFUtil::String& k : keys)
            map.insert(k, 1);
        benchmark::DoNotOptimize(map.find(keys[0]));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FillMap)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
