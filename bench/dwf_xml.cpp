// Speed of the DWF toolkit's XML layer: parsing a manifest and a page descriptor (beside
// expat on the same bytes, when it is there), writing an element tree, escaping text and
// filling a sorted map.
#include <benchmark/benchmark.h>

#include <string>

#if TSF_HAVE_EXPAT
#include <expat.h>
#endif

#include "dwf/foundation/Map.h"
#include "dwf/foundation/XmlAttributes.h"
#include "dwf/foundation/XmlParser.h"
#include "dwf/foundation/XmlSerializer.h"
#include "tests/dwf/foundation/MemoryStream.h"
#include "tests/dwf/package/EPlotFixture.h"

namespace {

// Each pass of the loop adds one section holding an empty child element. The &amp; in its title
// makes the parser resolve an entity in an attribute value.
std::string document(int elements)
{
    std::string doc = "<dwf:Manifest xmlns:dwf='DWF-Manifest:6.0' version='6.0'><dwf:Sections>";
    for (int i = 0; i < elements; ++i)
        doc += "<dwf:Section type='com.example.page' name='" + std::to_string(i) +
               "' title='Sheet &amp; more' objectId='ABCDEF0123456789'><dwf:Source href='x'/></dwf:Section>";
    return doc + "</dwf:Sections></dwf:Manifest>";
}

// Sums attributes, prefix mappings and end events into n, so the parse has a result that depends
// on its callbacks. A section from document() adds 4 for its attributes and 1 for its end, and its
// Source child adds 1 and 1, so 7 in all.
class Count : public DWFUtil::IXmlParserCallback {
public:
    int32_t startElement(const DWFUtil::XmlParser::Element& e) override { return n += e.attributes.size(); }
    int32_t startPrefixMapping(const DWFUtil::String&, const DWFUtil::String&, const DWFUtil::String&) override { return ++n; }
    int32_t endElement(const DWFUtil::XmlParser::Element&) override { return ++n; }
    int32_t endPrefixMapping(const DWFUtil::String&) override { return ++n; }
    int32_t n = 0;
};

// Descriptors of a page with its resources, one after another inside one root.
std::string descriptors(int pages)
{
    // The page text is repeated as it stands, so it must not begin with an XML declaration, which
    // is only allowed at the very start of a document.
    const std::string page = tsf_test::smallPageText();
    std::string doc = "<r>";
    for (int i = 0; i < pages; ++i)
        doc += page;
    return doc + "</r>";
}

// 0 gives the manifest and any other value the descriptors. The first call builds both and later
// calls return the same strings, so callers fetch the sample before their timed loop.
const std::string& sample(int64_t which)
{
    static const std::string manifest = document(5000);
    static const std::string pages = descriptors(1000);
    return which == 0 ? manifest : pages;
}

// Read in 64 KiB steps, as a member stream hands bytes out.
constexpr ULONG kStep = 64 * 1024;

void ParseToolkit(benchmark::State& state)
{
    const std::string& doc = sample(state.range(0));
    for (auto _ : state) {
        // Counter, parser and stream are made anew for each pass, since a parse reads its stream
        // to the end. The parser keeps a pointer to count, so count is declared first and outlives
        // it.
        Count count;
        DWFUtil::XmlParser parser(&count);
        tsf_test::MemoryStream stream(doc, kStep);
        benchmark::DoNotOptimize(parser.parse(&stream));
        benchmark::DoNotOptimize(count.n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
    state.SetLabel(state.range(0) == 0 ? "manifest" : "descriptors");
}
BENCHMARK(ParseToolkit)->Arg(0)->Arg(1);

#if TSF_HAVE_EXPAT
void XMLCALL expatStart(void* data, const XML_Char*, const XML_Char** attributes)
{
    int& n = *static_cast<int*>(data);
    // expat passes names and values alternately and ends the array with a null, so a step of two
    // counts one per attribute.
    for (const XML_Char** a = attributes; *a; a += 2)
        ++n;
}
void XMLCALL expatEnd(void* data, const XML_Char*) { ++*static_cast<int*>(data); }
void XMLCALL expatStartNs(void* data, const XML_Char*, const XML_Char*) { ++*static_cast<int*>(data); }
void XMLCALL expatEndNs(void* data, const XML_Char*) { ++*static_cast<int*>(data); }
// Does nothing, but having it set makes expat deliver the character data.
void XMLCALL expatText(void*, const XML_Char*, int) {}

// The same bytes through expat, with the same callbacks and the same read steps.
void ParseExpat(benchmark::State& state)
{
    const std::string& doc = sample(state.range(0));
    for (auto _ : state) {
        int n = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &n);
        XML_SetElementHandler(parser, expatStart, expatEnd);
        XML_SetNamespaceDeclHandler(parser, expatStartNs, expatEndNs);
        XML_SetCharacterDataHandler(parser, expatText);
        // The last argument of XML_Parse is true only for the piece that reaches the end. A text
        // of 150,000 bytes goes in as 65,536, 65,536 and 18,928, and only the third is final; an
        // exact multiple of kStep needs no extra empty call.
        for (size_t at = 0; at < doc.size(); at += kStep) {
            const size_t len = std::min<size_t>(kStep, doc.size() - at);
            XML_Parse(parser, doc.data() + at, static_cast<int>(len), at + len == doc.size());
        }
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
    state.SetLabel(state.range(0) == 0 ? "manifest" : "descriptors");
}
BENCHMARK(ParseExpat)->Arg(0)->Arg(1);
#endif

void WriteElements(benchmark::State& state)
{
    DWFXmlObjects::XmlStringAttribute name(DWFUtil::String("name", true));
    DWFXmlObjects::XmlDoubleAttribute width(DWFUtil::String("width", true));
    // The value holds characters that need escaping in an attribute, so every element written pays
    // for that too.
    name.set(DWFUtil::String("Sheet <1> & \"more\"", true));
    width.set(8.5);
    DWFXmlFramework::XmlNameRef element(new DWFXmlFramework::XmlName(DWFUtil::String("Section", true)));
    for (auto _ : state) {
        DWFUtil::StringIOHandler out;
        DWFXmlObjects::XmlSerializer writer(out);
        // An outer element encloses the others and is closed by the endElement after the loop.
        // With an argument of 5000, 5001 elements are written but 5000 are counted as items.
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
    // One repeat is 24 UTF-16 units, the last character before the space taking two as a surrogate
    // pair. The text is thus 24,000 units, or 48,000 bytes, hence the factor 2 below.
    std::u16string text;
    for (int i = 0; i < 1000; ++i)
        text += u"plain text <tag> & \u00E9\u4E2D\U0001F600 ";
    DWFUtil::String s(text.c_str(), true);
    // Each pass times the whole round trip, escaping and then unescaping, while the bytes reported
    // are those of the input once.
    for (auto _ : state)
        benchmark::DoNotOptimize(s.xmlEscape(true).xmlUnescape().length());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(EscapeText);

void FillMap(benchmark::State& state)
{
    std::vector<DWFUtil::String> keys;
    // 7919 is prime, so for a count that is not a multiple of it the remainders are all different
    // and come out of order: with 1000 keys they run 0, 919, 838, 757. The count must be at least
    // 1, because keys[0] is looked up below.
    for (int64_t i = 0; i < state.range(0); ++i)
        keys.push_back(DWFUtil::String(("member/" + std::to_string((i * 7919) % state.range(0))).c_str(), true));
    for (auto _ : state) {
        // A fresh map for each pass makes every insert add a new key instead of meeting one left
        // from the pass before.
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
