// Opens the fuzz bytes as the host's input through the filter's OpenDocument, on the
// stand-in host's document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/HostEngine.h"
#include "filter/TsFilterDWF6.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    com::Object<CTsFilterDWF6>* filter = nullptr;
    if (FAILED(com::Object<CTsFilterDWF6>::Create(&filter)))
        return 0;
    engine::CHostNode* document = engine::CHostEngine::NewDocument();
    ITsDataObject* input = engine::NewMemoryDataObject(std::string(reinterpret_cast<const char*>(data), size));
    if (document && input)
        filter->OpenDocument(input, static_cast<ITsDocument*>(document), nullptr);
    if (input)
        input->Release();
    if (document)
        document->Release();
    filter->Release();
    return 0;
}
