// The whole import road on the fuzz bytes as the host's input: OpenDocument, then GetNode for
// the default node and every further node the first pass made, on the stand-in host with a
// sink that answers a password prompt. The input is named by a file path, as the host names it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "engine/HostEngine.h"
#include "engine/HostSaveWalker.h"
#include "filter/TsFilterDWF6.h"
#include "platform/win32/temp_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    static engine::CHostEngine host; // the host's classes, for the whole run
    const std::string path = win32::CreateTempFile("fuzz_filter_open_", "");
    const int fd = path.empty() ? -1 : open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        std::remove(path.c_str());
        return 0;
    }
    const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    com::Object<CTsFilterDWF6>* filter = nullptr;
    if (!written || FAILED(com::Object<CTsFilterDWF6>::Create(&filter))) {
        std::remove(path.c_str());
        return 0;
    }
    engine::CEventSink* sink = engine::CEventSink::New();
    sink->Connect(static_cast<ITsFilter*>(filter));
    sink->AddPasswordAnswer(u"secret");
    engine::CHostNode* document = engine::CHostEngine::NewDocument();
    ITsDataObject* input = engine::NewDataObject(path);
    if (document && input && SUCCEEDED(filter->OpenDocument(input, static_cast<ITsDocument*>(document), nullptr))) {
        LONG total = 1;
        for (LONG page = 1; page <= total && page <= 64; ++page) {
            VARIANT name = engine::PageSelector(page);
            filter->GetNode(name, VARIANT_TRUE, nullptr);
            VariantClear(&name);
            if (page == 1)
                total = engine::ContentsTotalNodes(document);
        }
    }
    if (input)
        input->Release();
    if (document)
        document->Release();
    sink->Disconnect();
    sink->Release();
    filter->Release();
    std::remove(path.c_str());
    return 0;
}
