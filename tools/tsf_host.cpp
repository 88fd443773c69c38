// The host driver: a command line on the stand-in host engine. The usage below says what each
// command does; a failure says why on stderr, naming the file and the cause.
// The registry lives in the file named by TSF_REGISTRY_FILE (a file in the temporary folder
// when unset), so separate runs see one registry.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/HostEngine.h"
#include "platform/win32/registry.h"
#include "platform/win32/temp_names.h"
#include "tools/host_diagnosis.h"
#include "tools/host_driver.h"
#include "tools/host_export.h"
#include "tools/module_location.h"
#include "tools/host_output.h"
#include "tools/sample_drawing.h"
#include "tools/standard_output.h"
#if __has_include("tsf_version.h")
#include "tsf_version.h"
#endif

namespace {

// Turns a command line into one piece of work on the host engine and an exit status. run answers
// help first, makes sure the registry variable is set, then finds the first argument among the
// rows of kCommands and calls that row's function with the rest. The command functions parse with
// CommandLine and return a status instead of exiting, so main can still check the output. Open and
// import share one path: fill an ImportRequest, start a HostSession on it, open, then print from
// the session's document.
struct Command {
    const char* name;
    const char* arguments;
    const char* what;
    int (*run)(const std::vector<std::string>& args);
};

const char kImportArguments[] = "FILE [--node NAME | --all] [--password P] [--abort-at N]";

// Looks at the first element alone; runRegistration passes a list of none or one, and none means
// FilterModulePath().
std::string modulePath(const std::vector<std::string>& args) { return args.empty() ? FilterModulePath() : args[0]; }

// The driver's own version, as the build gave it.
std::string driverVersion()
{
#ifdef TSF_VERSION_TEXT
    // The macro comes from tsf_version.h when the compiler finds that header, or from the
    // compiler's command line; without either the driver still builds and prints the text below.
    return TSF_VERSION_TEXT;
#else
    return "(version unknown)";
#endif
}

// The driver's version, then the registered module's from its version block.
int runVersion(const std::vector<std::string>& args)
{
    CommandLine line("--version", args);
    // Nothing may follow --version, so the first argument Next yields is refused before anything
    // is printed.
    if (line.Next())
        return line.RefuseArgument();
    std::printf("tsf_host %s\n", driverVersion().c_str());
    const std::string module = RegisteredModulePath();
    if (module.empty()) {
        std::printf("filter module: none registered (run: tsf_host register)\n");
        return kStatusDone;
    }
    const std::string version = ModuleFileVersion(module);
    // An empty version is split into two cases: F_OK asks only whether the path exists, so a
    // module file that is gone is told apart from one without a version block.
    if (!version.empty())
        std::printf("filter module %s: %s (registered)\n", version.c_str(), module.c_str());
    else if (access(module.c_str(), F_OK) != 0)
        std::printf("filter module: %s (registered): no such file\n", module.c_str());
    else
        std::printf("filter module: %s (registered): no version information\n", module.c_str());
    // A missing registration, file or version block is an answer here and not a failure, so the
    // status is the same as for a module that was found.
    return kStatusDone;
}

// MODULE at most; the registration step's result printed, its cause told on failure.
int runRegistration(const char* command, const std::vector<std::string>& args, bool unregister)
{
    CommandLine line(command, args);
    std::vector<std::string> module;
    while (line.Next()) {
        // The list doubles as the "already given" flag: an option or a second path is refused.
        if (!line.IsPositional() || !module.empty())
            return line.RefuseArgument();
        module.push_back(line.Arg());
    }
    const std::string path = modulePath(module);
    // This call goes before the engine's and the plain one after its failure, where a nonzero
    // value is taken as an errno for strerror.
    win32::RegistryWriteError(true);
    const HRESULT hr = unregister ? engine::CHostEngine::UnregisterModule(path)
                                  : engine::CHostEngine::RegisterModule(path);
    // Report's status decides, not hr itself; with anything but kStatusDone a cause is looked for
    // below.
    if (Report(unregister ? "DllUnregisterServer" : "DllRegisterServer", hr) == kStatusDone)
        return kStatusDone;
    // A registry file that could not be written is asked about first, as it explains the failure
    // without the module; the module file is examined only when there is no such error. The getenv
    // result is used unchecked because run sets the variable before any command starts: a
    // std::string built from null is undefined.
    if (const int error = win32::RegistryWriteError())
        return Fail(std::string(std::getenv(win32::kRegistryFileVariable)) + ": the registry file cannot be written: " +
                    std::strerror(error) + " (" + HexResult(hr) + ")");
    return Fail(diagnosis::ModuleFileCause(path, hr) + " (" + HexResult(hr) + ")");
}

int runRegister(const std::vector<std::string>& args) { return runRegistration("register", args, false); }

int runUnregister(const std::vector<std::string>& args) { return runRegistration("unregister", args, true); }

int runOpen(const std::vector<std::string>& args)
{
    CommandLine line("open", args);
    ImportRequest request;
    while (line.Next()) {
        // request.file serves as the "already given" flag too. An empty argument leaves it empty,
        // so it ends at the "FILE is missing" refusal below.
        if (!line.IsPositional() || !request.file.empty())
            return line.RefuseArgument();
        request.file = line.Arg();
    }
    if (request.file.empty())
        return line.Refuse("FILE is missing");
    HostSession session;
    if (int failed = session.Start(request))
        return failed;
    // The tree is printed whatever Open returns, so a failed open still shows the document as it
    // stands; the status is kept for the return. No node is loaded here, unlike in runImport.
    const int status = session.Open();
    std::fputs(engine::TreeOf(static_cast<ITsDocument*>(session.Document())).c_str(), stdout);
    return status;
}

// The import's command line; 0, or kStatusBadCommand with the argument named.
int parseImport(const std::vector<std::string>& args, ImportRequest& request)
{
    CommandLine line("import", args);
    std::string value;
    while (line.Next()) {
        if (line.IsPositional()) {
            if (!request.file.empty())
                return line.RefuseArgument();
            request.file = line.Arg();
        } else if (line.Is("--all")) {
            // Paired with the request.all test under --node: between them the two options are
            // refused together in either order.
            if (!request.nodes.empty())
                return line.Refuse("--all and --node exclude each other");
            request.all = true;
        } else if (line.Is("--node")) {
            if (!line.Value(value))
                return kStatusBadCommand;
            if (request.all)
                return line.Refuse("--all and --node exclude each other");
            if (!request.nodes.empty())
                return line.Refuse("--node is given once");
            // nodes is a list, but this parser puts at most one name into it.
            request.nodes.push_back(value);
        } else if (line.Is("--password")) {
            if (!line.Value(request.password))
                return kStatusBadCommand;
            // Kept apart from the text, since an empty password alone could not tell "given as
            // empty" from "not given".
            request.hasPassword = true;
        } else if (line.Is("--abort-at")) {
            if (!line.Value(value))
                return kStatusBadCommand;
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // Makes strtol strict: end must have reached the terminator, so "12x" is refused, and
            // so are an empty value and "+5". Zero and negatives fail n < 1, and a number too big
            // for long comes back as LONG_MAX and fails the upper limit.
            if (value.empty() || value[0] == '+' || !end || *end || n < 1 || n > 1000000)
                return line.Refuse("--abort-at takes a count from 1 to 1000000, not \"" + value + "\"");
            // The limit of 1000000 keeps this narrowing lossless.
            request.abortAt = static_cast<int>(n);
        } else {
            return line.RefuseArgument();
        }
    }
    // Asked before the file check, so that a line which has already failed is not also told that
    // FILE is missing.
    if (line.Failed())
        return kStatusBadCommand;
    return request.file.empty() ? line.Refuse("FILE is missing") : kStatusDone;
}

void printCounts(engine::CHostNode* block)
{
    for (const auto& kind : block->CallCounts())
        std::printf("  %s %zu\n", kind.first.c_str(), kind.second);
}

// The calls made on a host object, under a title; nothing when it received none but skip.
void printCalls(const char* title, IUnknown* object, const char* skip = "")
{
    const std::vector<std::string> calls = engine::CallsOf(object);
    bool any = false;
    // Looks through the whole list before printing, because the title must not appear without a
    // call worth showing. skip decides only that: with "Commit" as skip, a lone Commit prints
    // nothing, while Commit and one other call are both listed.
    for (const std::string& call : calls)
        any = any || call != skip;
    if (!any)
        return;
    std::printf("%s:\n", title);
    for (const std::string& call : calls)
        std::printf("  %s\n", call.c_str());
}

// Pen colours, eight to a line after the index of the first.
void printPens(const char* title, IUnknown* pens)
{
    const std::vector<std::string> calls = engine::CallsOf(pens);
    std::printf("%s: %zu\n", title, calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        // Starts a row at 0, 8, 16 and so on. Ten pens give a row "0:" with eight colours and a
        // row "8:" with two; the line break belongs to the row before, so none precedes the first.
        if (i % 8 == 0)
            std::printf("%s  %zu:", i ? "\n" : "", i);
        // Keeps what follows the call's last blank. Without a blank rfind gives npos, and npos + 1
        // wraps to 0, so the whole text is printed.
        std::printf(" %s", calls[i].substr(calls[i].rfind(' ') + 1).c_str());
    }
    if (!calls.empty())
        std::printf("\n");
}

// Null both for an absent attribute and for one of another type. No reference is added, so the
// pointer is borrowed from the node and must not be released by the caller.
IUnknown* dispatchAttribute(engine::CHostNode* node, const char16_t* name)
{
    const VARIANT* value = node->Attribute(name);
    return value && value->vt == VT_DISPATCH ? value->punkVal : nullptr;
}

// An absent attribute, one of another type and an empty text all give "", which nodeTitle takes as
// "try the next name".
std::string textAttribute(engine::CHostNode* node, const char16_t* name)
{
    const VARIANT* value = node->Attribute(name);
    return value && value->vt == VT_BSTR ? engine::Utf8(value->bstrVal) : std::string();
}

// Tries the block's name, then its node id, and last the number of its object type, so a title is
// never empty.
std::string nodeTitle(engine::CHostNode* node)
{
    if (node->ObjectType() == TS_CONTENTS)
        return "Contents";
    std::string name = textAttribute(node, u"BlockName");
    if (name.empty())
        name = textAttribute(node, u"NodeID");
    return name.empty() ? std::to_string(node->ObjectType()) : name;
}

// A page container's title and paper from the manifest, by its node name.
void printPage(engine::CHostNode* page, const std::string& title, const std::vector<diagnosis::PageInfo>& pages)
{
    const std::string name = textAttribute(page, u"NodeID");
    // "Default" counts as page 1, other names as decimal page numbers. A name that does not start
    // with a number gives 0 and is dropped by the range test, as is "3" in a manifest of two
    // pages; with no manifest pages nothing is printed.
    const size_t number = name == "Default" ? 1 : std::strtoul(name.c_str(), nullptr, 10);
    if (number < 1 || number > pages.size())
        return;
    const diagnosis::PageInfo& info = pages[number - 1];
    std::printf("page %s: \"%s\", paper %s\n", title.c_str(), info.title.c_str(), diagnosis::PaperText(info).c_str());
}

// What the host received below node: pages, blocks with their call counts, layers and pens.
void printReceived(engine::CHostNode* node, const std::string& path, const std::vector<diagnosis::PageInfo>& pages)
{
    // Counted per parent: each level of the recursion starts again at 1, and the parent's path in
    // the printed name keeps the rasters apart.
    size_t rasters = 0;
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        engine::CHostNode* child = node->Child(i);
        // path is empty only in the call from runImport, so the titles at the top get no leading
        // slash.
        const std::string title = path.empty() ? nodeTitle(child) : path + "/" + nodeTitle(child);
        // Only a container directly below the contents node is a page; deeper containers get no
        // page line.
        if (child->ObjectType() == TS_CONTAINER && node->ObjectType() == TS_CONTENTS)
            printPage(child, title, pages);
        // Vector blocks that received no call are left out, whereas every raster block is listed,
        // with "no picture" if it has no columns.
        if (child->ObjectType() == TS_VECTOR_BLOCK && !child->CallCounts().empty()) {
            std::printf("vector block %s:\n", title.c_str());
            printCounts(child);
        }
        if (child->ObjectType() == TS_RASTER_BLOCK) {
            // Raster blocks have no name of their own: they are told apart by number and size.
            std::printf("raster block %s/raster %zu: ", path.c_str(), ++rasters);
            if (child->RasterColumns() > 0)
                std::printf("%d x %d pixels, %d bits per pixel:\n", static_cast<int>(child->RasterColumns()),
                            static_cast<int>(child->RasterRows()), static_cast<int>(child->RasterBitsPerPixel()));
            else
                std::printf("no picture:\n");
            printCounts(child);
        }
        if (IUnknown* layers = dispatchAttribute(child, u"Layers"))
            printCalls(("layers of " + title).c_str(), layers);
        if (IUnknown* pens = dispatchAttribute(child, u"PenTable"))
            printPens(("pens of " + title).c_str(), pens);
        // Goes depth first, with the child's title as the new path, so a block's own lines come
        // before those of its descendants.
        printReceived(child, title, pages);
    }
}

int runImport(const std::vector<std::string>& args)
{
    ImportRequest request;
    if (int bad = parseImport(args, request))
        return bad;
    // Only counts are printed, so only counts are kept: memory stays flat in the page's size.
    engine::HostRules rules;
    rules.countCallsOnly = true;
    // The session is given a pointer to rules, which is therefore declared first and destroyed
    // after it.
    HostSession session(&rules);
    if (int failed = session.Start(request))
        return failed;
    int status = session.Open();
    if (status != kStatusDone)
        return status; // the document is empty: the cause says all
    // A bad status does not stop the printing: what was received up to then is still shown, and
    // the status is returned at the end.
    status = session.LoadNodes(true);
    engine::CHostNode* document = session.Document();
    std::fputs(engine::TreeOf(static_cast<ITsDocument*>(document)).c_str(), stdout);
    std::vector<diagnosis::PageInfo> pages;
    // Only a package is asked for a manifest; for other input pages stays empty and printPage
    // prints nothing.
    if (session.Input().Look().kind == diagnosis::InputKind::Package)
        pages = diagnosis::ManifestPages(session.Input().ReadPath(), request.password);
    printReceived(document, "", pages);
    // Link areas and named views hang on the document node itself, which printReceived does not
    // examine, as it looks only at the children of the node it is given.
    if (IUnknown* links = dispatchAttribute(document, u"HyperLink"))
        printCalls("link areas", links);
    if (IUnknown* views = dispatchAttribute(document, u"NamedViews"))
        printCalls("named views", views, "Commit");
    return status;
}

int runSample(const std::vector<std::string>& args)
{
    CommandLine line("sample", args);
    std::string out;
    while (line.Next()) {
        if (!line.IsPositional() || !out.empty())
            return line.RefuseArgument();
        out = line.Arg();
    }
    if (out.empty())
        return line.Refuse("OUT.dwf is missing");
    // The package is written under TemporaryPath() and Commit() comes only after a complete write;
    // each earlier return leaves without it.
    COutputFile output(out);
    if (!output.Create())
        return Fail(output.Error());
    // Cleared so that a nonzero value after a failure was set during the write. It is copied
    // before the message is built, because building strings may change errno.
    errno = 0;
    if (!tsf_sample::WriteSamplePackage(output.TemporaryPath())) {
        // The writer's last failed call, its file writes among them, leaves the reason.
        const int error = errno;
        return Fail("cannot write " + out + ": " + (error ? std::strerror(error) : "the package writer failed"));
    }
    if (!output.Commit())
        return Fail(output.Error());
    std::printf("wrote %s\n", out.c_str());
    return kStatusDone;
}

// Both the dispatch in run and the usage walk this table, so a row added here can be run and is
// documented at once. printUsage breaks the description at its blanks, so words are separated by
// single ones.
const Command kCommands[] = {
    {"register", "[MODULE]", "registers the filter module (default: the one built with tsf_host)", &runRegister},
    {"unregister", "[MODULE]", "removes its registration", &runUnregister},
    {"open", "FILE", "opens FILE as the host does and prints the document the filter set up", &runOpen},
    {"import", kImportArguments,
     "opens FILE and reads the default node (or NAME, or every node), answering a password prompt "
     "with P and stopping at the Nth progress event when asked (the filter gives one every 128 "
     "objects it reads; a drawing that ends before the Nth is read whole, with a warning); prints "
     "the document, each page's title and paper, per block the count of each kind of call, and "
     "the layers, pens, link areas and named views the host received",
     &runImport},
    {"sample", "OUT.dwf", "writes a small two-page package of the toolkit's own pages", &runSample},
    {"export", kExportArguments,
     "saves FILE's every node read back (or a built-in two-page drawing) through the filter into "
     "OUT.dwf, with the options as the save's \"Pages\", \"UserDPI\", \"MonoColor\" and "
     "\"KeepDrawColors\"",
     &RunExport},
};

// The usage, wrapped to the terminal's usual width.
void printUsage(FILE* out)
{
    std::fprintf(out, "usage: tsf_host COMMAND ARGUMENTS   (options may come before or after the file)\n");
    for (const Command& c : kCommands) {
        std::fprintf(out, "  tsf_host %s %s\n", c.name, c.arguments);
        std::string line = "      ";
        for (const char* w = c.what; *w;) {
            const char* end = std::strchr(w, ' ');
            const std::string word(w, end ? end : w + std::strlen(w));
            // The 1 is the blank that joins the word. A line of 80 takes a word of 11 characters
            // (92) but not one of 12 (93), which starts the next line.
            if (line.size() + word.size() + 1 > 92) {
                std::fprintf(out, "%s\n", line.c_str());
                line = "      ";
            }
            line += " " + word;
            // Steps over the blank, or onto the terminator after the last word, which ends the
            // loop.
            w = end ? end + 1 : w + word.size();
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    std::fprintf(out,
                 "  tsf_host --help | -h        this usage\n"
                 "  tsf_host --version          the driver's version and the registered filter module's\n"
                 "A value may be joined to its option (--node=2); -- ends the options (-- -x: a file -x).\n"
                 "The registry is the file $TSF_REGISTRY_FILE (unset: tsf_registry in the temporary folder).\n"
                 "Exit status: 0 done; 1 failed, the cause on stderr; 2 a bad command line; 3 a drawing cut\n"
                 "short or damaged: what could be read was used, and a warning names the page.\n");
}

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int run(const std::vector<std::string>& all)
{
    // Help is searched for among all arguments before anything runs, so "import FILE --help"
    // prints the usage and opens nothing.
    for (const std::string& arg : all) {
        if (arg == "--")
            break; // what follows is a file, whatever its name
        if (isHelp(arg)) {
            printUsage(stdout);
            return kStatusDone;
        }
    }
    // Must come before all[0] and all.begin() + 1 below, which need at least one argument. The
    // usage was not asked for here, so it goes to stderr with a failing status.
    if (all.empty()) {
        printUsage(stderr);
        return kStatusBadCommand;
    }
    const char* registry = std::getenv(win32::kRegistryFileVariable);
    // A variable that is set but empty counts as unset; the overwrite flag of setenv is needed for
    // just that case.
    if (!registry || !*registry) {
        std::string file = win32::UserTempFolder() + "/tsf_registry";
        setenv(win32::kRegistryFileVariable, file.c_str(), 1);
    }
    const std::vector<std::string> args(all.begin() + 1, all.end());
    if (all[0] == "--version")
        return runVersion(args);
    for (const Command& c : kCommands)
        if (all[0] == c.name)
            return c.run(args);
    // For an empty first argument all[0][0] is the terminator, so it is reported as a command.
    std::fprintf(stderr, "tsf_host: unknown %s %s (tsf_host --help shows the usage)\n",
                 all[0][0] == '-' ? "option" : "command", all[0].c_str());
    return kStatusBadCommand;
}

} // namespace

int main(int argc, char** argv)
{
    // run has returned before standard output is closed, so all a command printed is covered by
    // the write check; its status stands only if that output was written.
    return FinishStandardOutput("tsf_host", run(std::vector<std::string>(argv + 1, argv + argc)));
}
