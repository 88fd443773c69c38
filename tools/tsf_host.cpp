// The host driver: a command line on the stand-in host engine.
//   tsf_host register [MODULE]     registers the filter module (entry points and registry)
//   tsf_host unregister [MODULE]   removes its registration
//   tsf_host open FILE             creates the filter as the host does, opens FILE, prints
//                                  the result and the document it set up
//   tsf_host import FILE [--node NAME | --all] [--password P] [--abort-at N]
//                                  opens FILE and asks for the default node (or NAME, or every
//                                  node), answering a password prompt with P; prints the
//                                  document, then per vector block the count of each kind of
//                                  call, and the layers, pens, link areas, named views and
//                                  raster blocks the host received
//   tsf_host sample OUT.dwf        writes a small two-page package
//   tsf_host export OUT.dwf [--from FILE | --demo] [--pages N] [--dpi D] [--mono RRGGBB] [--keep-white]
//                                  saves FILE's every node read back (or the built-in two-page
//                                  drawing) through the filter into OUT.dwf, with the options
//                                  as the descriptor's "Pages", "UserDPI", "MonoColor" and
//                                  "KeepDrawColors"; 0 only when the package was written
// The registry lives in the file named by TSF_REGISTRY_FILE (a file in the temporary folder
// when unset), so separate runs see one registry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/HostEngine.h"
#include "engine/HostSaveWalker.h"
#include "platform/com/WideText.h"
#include "platform/win32/registry.h"
#include "platform/win32/temp_names.h"
#include "tools/host_driver.h"
#include "tools/host_export.h"
#include "tools/module_location.h"
#include "tools/sample_drawing.h"

namespace {

struct Command {
    const char* name;
    const char* arguments;
    int minArgs;
    int maxArgs;
    int (*run)(const std::vector<std::string>& args);
};

std::string modulePath(const std::vector<std::string>& args) { return args.empty() ? FilterModulePath() : args[0]; }

int runRegister(const std::vector<std::string>& args)
{
    return Report("DllRegisterServer", engine::CHostEngine::RegisterModule(modulePath(args)));
}

int runUnregister(const std::vector<std::string>& args)
{
    return Report("DllUnregisterServer", engine::CHostEngine::UnregisterModule(modulePath(args)));
}

// A filter made as the host makes it, with its event sink, a new document and an input file.
struct OpenSession {
    OpenSession() = default;
    OpenSession(const OpenSession&) = delete;
    OpenSession& operator=(const OpenSession&) = delete;
    ~OpenSession()
    {
        if (sink) {
            sink->Disconnect();
            sink->Release();
        }
        if (data)
            data->Release();
        if (document)
            document->Release();
        if (filter)
            filter->Release();
    }

    // 0 when all is made, else the exit status.
    int Start(const std::string& file)
    {
        if (int failed = CreateHostFilter(host, IID_ITsFilter, reinterpret_cast<void**>(&filter)))
            return failed;
        sink = engine::CEventSink::New();
        sink->Connect(filter);
        document = engine::CHostEngine::NewDocument();
        data = engine::NewDataObject(file);
        return document && data ? 0 : 1;
    }
    HRESULT Open() { return filter->OpenDocument(data, static_cast<ITsDocument*>(document), nullptr); }

    engine::CHostEngine host; // first made, last gone
    ITsFilter* filter = nullptr;
    engine::CEventSink* sink = nullptr;
    engine::CHostNode* document = nullptr;
    ITsDataObject* data = nullptr;
};

int runOpen(const std::vector<std::string>& args)
{
    OpenSession session;
    if (int failed = session.Start(args[0]))
        return failed;
    const int status = Report("OpenDocument", session.Open());
    std::fputs(engine::TreeOf(static_cast<ITsDocument*>(session.document)).c_str(), stdout);
    return status;
}

struct ImportOptions {
    std::string file;
    std::vector<std::u16string> nodes; // empty: the default node
    bool all = false;
    bool hasPassword = false;
    std::u16string password;
    int abortAt = 0;
};

// The options after FILE; false on anything unknown.
bool parseImportOptions(const std::vector<std::string>& args, ImportOptions& options)
{
    options.file = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--all" && options.nodes.empty()) {
            options.all = true;
        } else if (a == "--node" && hasValue && !options.all && options.nodes.empty()) {
            options.nodes.push_back(com::WideFromUtf8(args[++i]));
        } else if (a == "--password" && hasValue) {
            options.hasPassword = true;
            options.password = com::WideFromUtf8(args[++i]);
        } else if (a == "--abort-at" && hasValue) {
            char* end = nullptr;
            const long n = std::strtol(args[++i].c_str(), &end, 10);
            if (!end || *end || n < 1 || n > 1000000)
                return false;
            options.abortAt = static_cast<int>(n);
        } else {
            return false;
        }
    }
    return true;
}

// Each kind of call (its first word) with its count, one line each.
void printCallCounts(const std::vector<std::string>& calls, const char* pad)
{
    std::map<std::string, size_t> counts;
    for (const std::string& call : calls)
        ++counts[call.substr(0, call.find(' '))];
    for (const auto& kind : counts)
        std::printf("%s%s %zu\n", pad, kind.first.c_str(), kind.second);
}

void printCalls(const char* title, IUnknown* object)
{
    std::printf("%s:\n", title);
    for (const std::string& call : engine::CallsOf(object))
        std::printf("  %s\n", call.c_str());
}

// Pen colours, eight to a line after the index of the first.
void printPens(const char* title, IUnknown* pens)
{
    const std::vector<std::string> calls = engine::CallsOf(pens);
    std::printf("%s: %zu\n", title, calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        if (i % 8 == 0)
            std::printf("%s  %zu:", i ? "\n" : "", i);
        std::printf(" %s", calls[i].substr(calls[i].rfind(' ') + 1).c_str());
    }
    if (!calls.empty())
        std::printf("\n");
}

IUnknown* dispatchAttribute(engine::CHostNode* node, const char16_t* name)
{
    const VARIANT* value = node->Attribute(name);
    return value && value->vt == VT_DISPATCH ? value->punkVal : nullptr;
}

std::string nodeTitle(engine::CHostNode* node)
{
    if (node->ObjectType() == TS_CONTENTS)
        return "Contents";
    const VARIANT* name = node->Attribute(u"BlockName");
    if (!name)
        name = node->Attribute(u"NodeID");
    return name && name->vt == VT_BSTR ? engine::Utf8(name->bstrVal) : std::to_string(node->ObjectType());
}

// What the host received below node: blocks with their call counts, layers and pens.
void printReceived(engine::CHostNode* node, const std::string& path)
{
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        engine::CHostNode* child = node->Child(i);
        const std::string title = path.empty() ? nodeTitle(child) : path + "/" + nodeTitle(child);
        if (child->ObjectType() == TS_VECTOR_BLOCK || child->ObjectType() == TS_RASTER_BLOCK) {
            std::printf("%s block %s:\n", child->ObjectType() == TS_VECTOR_BLOCK ? "vector" : "raster", title.c_str());
            printCallCounts(engine::CallsOf(static_cast<ITsContainer*>(child)), "  ");
        }
        if (IUnknown* layers = dispatchAttribute(child, u"Layers"))
            printCalls(("layers of " + title).c_str(), layers);
        if (IUnknown* pens = dispatchAttribute(child, u"PenTable"))
            printPens(("pens of " + title).c_str(), pens);
        printReceived(child, title);
    }
}

int runImport(const std::vector<std::string>& args)
{
    ImportOptions options;
    if (!parseImportOptions(args, options)) {
        std::fprintf(stderr, "usage: tsf_host import FILE [--node NAME | --all] [--password P] [--abort-at N]\n");
        return 2;
    }
    OpenSession session;
    if (int failed = session.Start(options.file))
        return failed;
    ITsFilter* filter = session.filter;
    engine::CHostNode* document = session.document;
    session.sink->AbortAt(options.abortAt);
    if (options.hasPassword)
        session.sink->AddPasswordAnswer(options.password);
    int status = Report("OpenDocument", session.Open());
    if (status == 0) {
        std::vector<VARIANT> selectors(1, engine::PageSelector(1));
        for (const std::u16string& name : options.nodes) {
            selectors[0].vt = VT_BSTR;
            selectors[0].bstrVal = SysAllocString(name.c_str());
        }
        for (size_t i = 0; i < selectors.size(); ++i) {
            IDispatch* node = nullptr;
            const HRESULT hr = filter->GetNode(selectors[i], VARIANT_TRUE, &node);
            if (node)
                node->Release();
            const std::string name =
                selectors[i].vt == VT_BSTR ? engine::Utf8(selectors[i].bstrVal) : std::string("Default");
            if (Report("GetNode " + name, hr) != 0)
                status = 1;
            // Every further page stands in "Contents" as a container of its own.
            if (i == 0 && options.all && SUCCEEDED(hr)) {
                const LONG total = engine::ContentsTotalNodes(document);
                for (LONG page = 2; page <= total; ++page)
                    selectors.push_back(engine::PageSelector(page));
            }
        }
        for (VARIANT& v : selectors)
            VariantClear(&v);
    }
    std::fputs(engine::TreeOf(static_cast<ITsDocument*>(document)).c_str(), stdout);
    printReceived(document, "");
    if (IUnknown* links = dispatchAttribute(document, u"HyperLink"))
        printCalls("link areas", links);
    if (IUnknown* views = dispatchAttribute(document, u"NamedViews"))
        printCalls("named views", views);
    return status;
}

int runSample(const std::vector<std::string>& args)
{
    if (!tsf_sample::WriteSamplePackage(args[0])) {
        std::fprintf(stderr, "cannot write %s\n", args[0].c_str());
        return 1;
    }
    std::printf("wrote %s\n", args[0].c_str());
    return 0;
}

const Command kCommands[] = {
    {"register", "[MODULE]", 0, 1, &runRegister},
    {"unregister", "[MODULE]", 0, 1, &runUnregister},
    {"open", "FILE", 1, 1, &runOpen},
    {"import", "FILE [--node NAME | --all] [--password P] [--abort-at N]", 1, 7, &runImport},
    {"sample", "OUT.dwf", 1, 1, &runSample},
    {"export", kExportArguments, 1, 11, &RunExport},
};

int usage()
{
    std::fprintf(stderr, "usage:\n");
    for (const Command& c : kCommands)
        std::fprintf(stderr, "  tsf_host %s %s\n", c.name, c.arguments);
    return 2;
}

} // namespace

int Report(const std::string& what, HRESULT hr)
{
    std::printf("%s: 0x%08X\n", what.c_str(), static_cast<unsigned>(hr));
    return SUCCEEDED(hr) ? 0 : 1;
}

int CreateHostFilter(const engine::CHostEngine& host, REFIID iid, void** filter)
{
    if (FAILED(host.Status()))
        return Report("host classes", host.Status());
    const HRESULT hr = engine::CHostEngine::CreateFilter(nullptr, iid, filter);
    if (FAILED(hr)) {
        std::fprintf(stderr, "the filter is not registered or does not load (run: tsf_host register)\n");
        return Report("CreateFilter", hr);
    }
    return 0;
}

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
