// Reads the fuzz bytes as a W2D stream through the import's installed callbacks, on both
// roads, into the stand-in host's vector block, node, hyperlinks and named views.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/HostEngine.h"
#include "filter/TsFilterDWF6.h"
#include "filter/TsHostCalls.h"

namespace {

void readThrough(const std::string& bytes, TS_IMPORT_ROAD road)
{
    com::Object<CTsFilterDWF6>* filter = nullptr;
    if (FAILED(com::Object<CTsFilterDWF6>::Create(&filter)))
        return;
    CTsImportContext& c = *filter;
    engine::CHostNode* block = engine::NewHostNode(TS_VECTOR_BLOCK, u"Main", nullptr);
    engine::CHostNode* node = engine::NewHostNode(TS_CONTAINER, u"Default", nullptr);
    if (block && node) {
        block->QueryInterface(IID_ITsVectorBlock, reinterpret_cast<void**>(&c.m_vectorBlock));
        node->QueryInterface(IID_ITsContainer, reinterpret_cast<void**>(&c.m_node));
        TsCreateHostObject(engine::kProgIdHyperLink, IID_ITsHyperLink, reinterpret_cast<void**>(&c.m_hyperLink));
        TsCreateHostObject(engine::kProgIdNamedViews, IID_ITsNamedViews, reinterpret_cast<void**>(&c.m_namedViews));
        c.m_pageNames = {u"1", u"{2}"};
        c.m_ignoreViewports = road == TS_IMPORT_BARE_W2D ? 1 : 0;
        c.m_currentW2DFile = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
        if (c.m_currentW2DFile) {
            try {
                WT_File file;
                c.ImportPrepareFile(file, road);
                c.ResetImportColorState();
                if (file.open() == WT_Result::Ok) {
                    for (int i = 0; i < 100000 && file.process_next_object() == WT_Result::Ok; ++i) {
                    }
                    file.close();
                }
            } catch (const WT_Result&) {
            }
            c.ImportCloseW2DFile();
        }
    }
    filter->Release(); // releases the context's references
    if (block)
        block->Release();
    if (node)
        node->Release();
}

} // namespace

// Texts reach the font library, whose fontconfig set-up keeps memory it never frees: that
// is the library's, not an input's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static engine::CHostEngine* host = new engine::CHostEngine; // the host's classes, once
    (void)host;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readThrough(bytes, TS_IMPORT_PACKAGE);
    readThrough(bytes, TS_IMPORT_BARE_W2D);
    return 0;
}
