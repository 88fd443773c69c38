#include "tools/host_export.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/HostEngine.h"
#include "engine/HostSaveWalker.h"
#include "filter/TsHostCalls.h"
#include "platform/com/WideText.h"
#include "tools/host_driver.h"

namespace {

struct ExportOptions {
    std::string out;
    std::string from; // empty: the demonstration drawing
    bool demo = false;
    bool hasPages = false;
    LONG pages = 1;
    bool hasDpi = false;
    double dpi = 0.0;
    bool hasMono = false;
    LONG mono = 0;
    bool keepWhite = false;
};

bool parseLong(const std::string& text, LONG& value)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || n < -1000000 || n > 1000000)
        return false;
    value = static_cast<LONG>(n);
    return true;
}

bool parseOptions(const std::vector<std::string>& args, ExportOptions& o)
{
    o.out = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--from" && hasValue && o.from.empty() && !o.demo) {
            o.from = args[++i];
        } else if (a == "--demo" && o.from.empty()) {
            o.demo = true;
        } else if (a == "--pages" && hasValue) {
            if (!parseLong(args[++i], o.pages))
                return false;
            o.hasPages = true;
        } else if (a == "--dpi" && hasValue) {
            char* end = nullptr;
            o.dpi = std::strtod(args[++i].c_str(), &end);
            if (!end || *end || args[i].empty())
                return false;
            o.hasDpi = true;
        } else if (a == "--mono" && hasValue) {
            const std::string& hex = args[++i];
            char* end = nullptr;
            const unsigned long rgb = std::strtoul(hex.c_str(), &end, 16);
            if (hex.size() != 6 || !end || *end)
                return false;
            // RRGGBB as written; the host's colours keep red in the low byte.
            o.mono = static_cast<LONG>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
            o.hasMono = true;
        } else if (a == "--keep-white") {
            o.keepWhite = true;
        } else {
            return false;
        }
    }
    return o.demo != !o.from.empty();
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

} // namespace

int RunExport(const std::vector<std::string>& args)
{
    ExportOptions options;
    if (args.empty() || !parseOptions(args, options)) {
        std::fprintf(stderr, "usage: tsf_host export %s\n", kExportArguments);
        return 2;
    }
    engine::CHostEngine host;
    ITsFilterSave* filter = nullptr;
    if (int failed = CreateHostFilter(host, IID_ITsFilterSave, reinterpret_cast<void**>(&filter)))
        return failed;
    HRESULT hr = S_OK;
    engine::CHostNode* document = engine::CHostEngine::NewDocument();
    LONG pages = 2; // the demonstration's
    int status = document ? 0 : 1;
    if (status == 0 && !options.demo) {
        ITsFilter* import = nullptr;
        ITsDataObject* input = engine::NewDataObject(options.from);
        hr = E_FAIL;
        if (input && SUCCEEDED(filter->QueryInterface(IID_ITsFilter, reinterpret_cast<void**>(&import)))) {
            hr = engine::ImportEveryNode(import, input, document, &pages);
            import->Release();
        }
        if (input)
            input->Release();
        status = Report("import " + std::to_string(pages) + " pages", hr);
    }

    IDispatch* d = engine::NewHostDescriptor();
    ITsDescriptorNative* descriptor = nullptr;
    if (d)
        d->QueryInterface(IID_ITsDescriptorNative, reinterpret_cast<void**>(&descriptor));
    ITsDataObject* output = engine::NewMemoryDataObject("", com::WideFromUtf8(options.out));
    if (status == 0 && descriptor && output) {
        TsPutAttribute(descriptor, u"Pages", TsVariantI4(options.hasPages ? options.pages : pages), 0);
        if (options.hasDpi)
            TsPutAttribute(descriptor, u"UserDPI", TsVariantR8(options.dpi), 0);
        if (options.hasMono)
            TsPutAttribute(descriptor, u"MonoColor", TsVariantI4(options.mono), 0);
        if (options.keepWhite)
            TsPutAttribute(descriptor, u"KeepDrawColors", TsVariantBool(true), 0);

        IUnknown* save = nullptr;
        hr = filter->CreateDocument(output, descriptor, &save);
        const bool opened = SUCCEEDED(hr);
        status = Report("CreateDocument", hr);
        ITsSaveStructure* root = nullptr;
        if (save && SUCCEEDED(save->QueryInterface(IID_ITsSaveStructure, reinterpret_cast<void**>(&root)))) {
            if (status == 0) {
                hr = options.demo ? engine::SaveDemoDrawing(root) : engine::SaveHostDocument(document, root);
                status = Report(options.demo ? "save demo drawing" : "save drawing", hr);
            }
            root->Release();
        }
        if (save)
            save->Release();
        if (opened) {
            hr = filter->CloseDocument();
            if (Report("CloseDocument", hr) != 0)
                status = 1;
        }
        if (status == 0) {
            const std::string bytes = engine::DataObjectBytes(output);
            if (bytes.empty() || !writeFile(options.out, bytes)) {
                std::fprintf(stderr, "cannot write %s\n", options.out.c_str());
                status = 1;
            } else {
                std::printf("wrote %s: %zu bytes\n", options.out.c_str(), bytes.size());
            }
        }
    } else if (status == 0) {
        status = 1;
    }
    if (output)
        output->Release();
    if (descriptor)
        descriptor->Release();
    if (d)
        d->Release();
    if (document)
        document->Release();
    filter->Release();
    return status;
}
