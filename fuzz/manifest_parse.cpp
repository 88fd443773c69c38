// Builds a manifest, a page descriptor or a global descriptor from arbitrary bytes, then
// checks and writes whatever model came out, as the package reader and writer would.
// The first byte picks the document: 'M' manifest, 'P' page, 'G' global (others by value).
#include <cstddef>
#include <cstdint>
#include <string>

#include "dwf/package/EPlotBuilders.h"
#include "dwf/package/ManifestBuilders.h"
#include "tests/dwf/foundation/MemoryStream.h"

namespace {

template <class Model>
void exercise(const Model& model)
{
    if (!model)
        return;
    (void)model->isValid();
    (void)model->toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    tsf_test::MemoryStream stream(text, 4096);
    try {
        switch (data[0] == 'M' ? 0 : data[0] == 'P' ? 1 : data[0] == 'G' ? 2 : data[0] % 3) {
        case 0: {
            DWFUtil::ObjectRef<DWFManifestBuilders::ManifestBuilder> root(new DWFManifestBuilders::ManifestBuilder());
            DWFXmlBuilder::BuildFromStream(DWFXmlBuilder::XmlBuilderRef(root), &stream);
            exercise(root->manifest());
            break;
        }
        case 1: {
            DWFUtil::ObjectRef<DWFEPlot::EPlotPageBuilder> root(new DWFEPlot::EPlotPageBuilder());
            DWFXmlBuilder::BuildFromStream(DWFXmlBuilder::XmlBuilderRef(root), &stream);
            exercise(root->page());
            break;
        }
        default: {
            DWFUtil::ObjectRef<DWFEPlot::EPlotGlobalBuilder> root(new DWFEPlot::EPlotGlobalBuilder());
            DWFXmlBuilder::BuildFromStream(DWFXmlBuilder::XmlBuilderRef(root), &stream);
            exercise(root->global());
            break;
        }
        }
    } catch (DWF::DwfResult::Enum) {
        // Only allocation failures may leave the build; every other code is a result.
    }
    return 0;
}
