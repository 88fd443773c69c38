// The host driver: a command line on the stand-in host engine.
//   tsf_host register [MODULE]     registers the filter module (entry points and registry)
//   tsf_host unregister [MODULE]   removes its registration
//   tsf_host open FILE             creates the filter as the host does, opens FILE, prints
//                                  the result and the document it set up
// The registry lives in the file named by TSF_REGISTRY_FILE (a file in the temporary folder
// when unset), so separate runs see one registry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/HostEngine.h"
#include "platform/win32/registry.h"
#include "platform/win32/temp_names.h"

namespace {

struct Command {
    const char* name;
    const char* arguments;
    int minArgs;
    int maxArgs;
    int (*run)(const std::vector<std::string>& args);
};

std::string modulePath(const std::vector<std::string>& args) { return args.empty() ? TSF_FILTER_MODULE : args[0]; }

int report(const char* what, HRESULT hr)
{
    std::printf("%s: 0x%08X\n", what, static_cast<unsigned>(hr));
    return SUCCEEDED(hr) ? 0 : 1;
}

int runRegister(const std::vector<std::string>& args)
{
    return report("DllRegisterServer", engine::CHostEngine::RegisterModule(modulePath(args)));
}

int runUnregister(const std::vector<std::string>& args)
{
    return report("DllUnregisterServer", engine::CHostEngine::UnregisterModule(modulePath(args)));
}

int runOpen(const std::vector<std::string>& args)
{
    engine::CHostEngine host;
    if (FAILED(host.Status()))
        return report("host classes", host.Status());
    ITsFilter* filter = nullptr;
    HRESULT hr = engine::CHostEngine::CreateFilter(nullptr, IID_ITsFilter, reinterpret_cast<void**>(&filter));
    if (FAILED(hr)) {
        std::fprintf(stderr, "the filter is not registered or does not load (run: tsf_host register)\n");
        return report("CreateFilter", hr);
    }
    engine::CEventSink* sink = engine::CEventSink::New();
    sink->Connect(filter);
    engine::CHostNode* document = engine::CHostEngine::NewDocument();
    ITsDataObject* data = engine::NewDataObject(args[0]);
    int status = 1;
    if (document && data) {
        hr = filter->OpenDocument(data, static_cast<ITsDocument*>(document), nullptr);
        status = report("OpenDocument", hr);
        std::fputs(engine::TreeOf(static_cast<ITsDocument*>(document)).c_str(), stdout);
    }
    sink->Disconnect();
    sink->Release();
    if (data)
        data->Release();
    if (document)
        document->Release();
    filter->Release();
    return status;
}

const Command kCommands[] = {
    {"register", "[MODULE]", 0, 1, &runRegister},
    {"unregister", "[MODULE]", 0, 1, &runUnregister},
    {"open", "FILE", 1, 1, &runOpen},
};

int usage()
{
    std::fprintf(stderr, "usage:\n");
    for (const Command& c : kCommands)
        std::fprintf(stderr, "  tsf_host %s %s\n", c.name, c.arguments);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const char* registry = std::getenv(win32::kRegistryFileVariable);
    if (!registry || !*registry) {
        std::string file = win32::UserTempFolder() + "/tsf_registry";
        setenv(win32::kRegistryFileVariable, file.c_str(), 1);
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        if (static_cast<int>(args.size()) < c.minArgs || static_cast<int>(args.size()) > c.maxArgs)
            return usage();
        return c.run(args);
    }
    return usage();
}
