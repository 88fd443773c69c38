/*
 * Runs the export command in one pass: the arguments are parsed, the output file is prepared, the
 * drawing is imported or the built-in demonstration chosen, and the result is saved through the
 * filter's save interface. The filter writes to a data object in memory, not to the disk; its
 * bytes reach the output file only after CloseDocument, and only when no step recorded a failure.
 * The steps share one HRESULT, and the first one to fail supplies the reason that is told. An
 * import that was read only in part still goes on to the save, and its status is handed back at
 * the end.
 */
#include "tools/host_export.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "engine/HostEngine.h"
#include "engine/HostSaveWalker.h"
#include "filter/TsHostCalls.h"
#include "platform/com/WideText.h"
#include "tools/host_diagnosis.h"
#include "tools/host_driver.h"
#include "tools/host_output.h"

namespace {

// Parsed arguments. The has flags tell an option that was given from a default, since 0 is a valid
// colour and 1 a valid page count. After a successful parse exactly one source is set: demo, or a
// file name in from.
struct ExportOptions {
    std::string out;
    ImportRequest from; // no file: the demonstration drawing
    bool demo = false;
    bool hasPages = false;
    LONG pages = 1;
    bool hasDpi = false;
    double dpi = 0.0;
    bool hasMono = false;
    LONG mono = 0;
    bool keepWhite = false;
};

// Accepts the text only when strtol used all of it and the number lies within plus or minus
// 1000000. "12x" leaves end at the x and is refused, as is empty text. A number too big for long
// comes back as the limit of long, which the range test also refuses. On refusal value is left as
// it was.
bool parseLong(const std::string& text, LONG& value)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || n < -1000000 || n > 1000000)
        return false;
    value = static_cast<LONG>(n);
    return true;
}

// The exact length and the digit test keep out what strtoul would otherwise take, such as a sign,
// leading blanks or a "0x" prefix: in "0x12AB" the x is no hex digit.
bool isSixHexDigits(const std::string& text)
{
    if (text.size() != 6)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// 0, or kStatusBadCommand with the argument named.
int parseOptions(const std::vector<std::string>& args, ExportOptions& o)
{
    CommandLine line("export", args);
    std::string value;
    while (line.Next()) {
        if (line.IsPositional()) {
            // The first positional argument is the output; a second one is refused, not taken in
            // its place.
            if (!o.out.empty())
                return line.RefuseArgument();
            o.out = line.Arg();
        } else if (line.Is("--from")) {
            if (!line.Value(value))
                return kStatusBadCommand;
            // Checked here and again under --demo, so the two sources exclude each other in
            // whichever order they are given. A second --from is refused too, while repeating
            // --demo changes nothing.
            if (o.demo || !o.from.file.empty())
                return line.Refuse("one drawing only: --from FILE or --demo");
            o.from.file = value;
            // An export takes the whole drawing, so all nodes are asked for, not just the default
            // one.
            o.from.all = true;
        } else if (line.Is("--demo")) {
            if (!o.from.file.empty())
                return line.Refuse("one drawing only: --from FILE or --demo");
            o.demo = true;
        } else if (line.Is("--password")) {
            if (!line.Value(o.from.password))
                return kStatusBadCommand;
            o.from.hasPassword = true;
        } else if (line.Is("--pages")) {
            if (!line.Value(value))
                return kStatusBadCommand;
            if (!parseLong(value, o.pages))
                return line.Refuse("--pages takes a whole number, not \"" + value + "\"");
            o.hasPages = true;
        } else if (line.Is("--dpi")) {
            if (!line.Value(value))
                return kStatusBadCommand;
            char* end = nullptr;
            o.dpi = std::strtod(value.c_str(), &end);
            // strtod leaves end at the first character it could not use, so "300" passes and
            // "300dpi" is refused.
            if (value.empty() || !end || *end)
                return line.Refuse("--dpi takes a number, not \"" + value + "\"");
            o.hasDpi = true;
        } else if (line.Is("--mono")) {
            if (!line.Value(value))
                return kStatusBadCommand;
            if (!isSixHexDigits(value))
                return line.Refuse("--mono takes six hex digits RRGGBB, not \"" + value + "\"");
            // For example "FF8040" is read as 0xFF8040; red moves to the low byte, green stays and
            // blue moves up, which gives 0x4080FF.
            const unsigned long rgb = std::strtoul(value.c_str(), nullptr, 16);
            // RRGGBB as written; the host's colours keep red in the low byte.
            o.mono = static_cast<LONG>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
            o.hasMono = true;
        } else if (line.Is("--keep-white")) {
            o.keepWhite = true;
        } else {
            return line.RefuseArgument();
        }
    }
    // Next also returns false when an option was given a value it does not take, so the end of the
    // loop alone does not prove that the whole line was read.
    if (line.Failed())
        return kStatusBadCommand;
    if (o.out.empty())
        return line.Refuse("OUT.dwf is missing");
    if (!o.demo && o.from.file.empty())
        return line.Refuse("a drawing is missing: --from FILE or --demo");
    // Can only be tested after the loop, because --password may stand before --from or --demo.
    if (o.demo && o.from.hasPassword)
        return line.Refuse("--password goes with --from FILE");
    return kStatusDone;
}

} // namespace

int RunExport(const std::vector<std::string>& args)
{
    ExportOptions options;
    if (int bad = parseOptions(args, options))
        return bad;
    // Made before the import, so a target that cannot be written is told before a long read. The
    // returns below need no cleanup of their own: the destructor removes the temporary file unless
    // it was committed.
    COutputFile file(options.out);
    if (!file.Create())
        return Fail(file.Error());
    HostSession session;
    if (int failed = session.Start(options.from))
        return failed;
    engine::CHostNode* document = session.Document();
    LONG pages = 2; // the demonstration's
    int status = kStatusDone;
    if (!options.demo) {
        if (int failed = session.Open())
            return failed;
        // LoadNodes replaces the page count with the number of nodes read, which becomes the
        // default for the Pages attribute below.
        HRESULT hr = S_OK;
        status = session.LoadNodes(false, &pages, &hr);
        Report("import " + std::to_string(pages) + (pages == 1 ? " page" : " pages"), hr);
        // Only a failed import stops here. kStatusReadInPart passes, so what could be read is
        // still saved.
        if (status == kStatusFailed)
            return status;
    }
    ITsFilterSave* filter = nullptr;
    HRESULT hr = session.Filter()->QueryInterface(IID_ITsFilterSave, reinterpret_cast<void**>(&filter));
    if (FAILED(hr)) {
        Report("ITsFilterSave", hr);
        return Fail("the filter cannot save (" + HexResult(hr) + ")");
    }
    // Sets the import's status aside, because status now follows the save. An import that gave 3
    // and a save that gave 0 return 3; if the save fails, its 1 wins.
    const int read = status;
    status = kStatusDone;

    // The descriptor and the output are tested together further down. Whatever was made by then is
    // released at the end of the function, also when the other is missing.
    IDispatch* d = engine::NewHostDescriptor();
    ITsDescriptorNative* descriptor = nullptr;
    if (d)
        d->QueryInterface(IID_ITsDescriptorNative, reinterpret_cast<void**>(&descriptor));
    ITsDataObject* output = engine::NewMemoryDataObject("", com::WideFromUtf8(options.out));
    if (descriptor && output) {
        // --pages overrides the count: three imported pages give 3, and --pages 1 makes it 1. The
        // attributes after it are put only when their option was given, so the filter can tell
        // them from a value chosen here.
        TsPutAttribute(descriptor, u"Pages", TsVariantI4(options.hasPages ? options.pages : pages), 0);
        if (options.hasDpi)
            TsPutAttribute(descriptor, u"UserDPI", TsVariantR8(options.dpi), 0);
        if (options.hasMono)
            TsPutAttribute(descriptor, u"MonoColor", TsVariantI4(options.mono), 0);
        if (options.keepWhite)
            TsPutAttribute(descriptor, u"KeepDrawColors", TsVariantBool(true), 0);

        // The first step that fails says why, beside its result.
        std::string why;
        // The step's name and result, shown in brackets after the reason. The lambda reads hr by
        // reference, so it has to be called before hr takes the next step's result.
        std::string failed;
        auto failedAt = [&](const char* words, const std::string& step) {
            why = words;
            failed = step + ": " + HexResult(hr);
        };
        IUnknown* save = nullptr;
        hr = filter->CreateDocument(output, descriptor, &save);
        // Remembered because hr is reused by the save, while CloseDocument has to be paired with a
        // CreateDocument that succeeded.
        const bool opened = SUCCEEDED(hr);
        if (Report("CreateDocument", hr) != kStatusDone)
            failedAt("the save cannot start", "CreateDocument");
        ITsSaveStructure* root = nullptr;
        if (save && SUCCEEDED(save->QueryInterface(IID_ITsSaveStructure, reinterpret_cast<void**>(&root)))) {
            // Skips the drawing when CreateDocument has already failed but still handed out an
            // object; root is released either way.
            if (why.empty()) {
                const char* step = options.demo ? "save demo drawing" : "save drawing";
                hr = options.demo ? engine::SaveDemoDrawing(root) : engine::SaveHostDocument(document, root);
                if (Report(step, hr) != kStatusDone)
                    failedAt("the drawing cannot be saved", step);
            }
            root->Release();
        }
        if (save)
            save->Release();
        // The document is closed even when saving the drawing failed. A failure to close is then
        // printed but does not replace the earlier reason.
        if (opened) {
            hr = filter->CloseDocument();
            if (Report("CloseDocument", hr) != kStatusDone && why.empty())
                failedAt("the package cannot be finished", "CloseDocument");
        }
        // Taken after CloseDocument, the step that finishes the package; after a failure nothing
        // is fetched.
        const std::string bytes = why.empty() ? engine::DataObjectBytes(output) : std::string();
        // Pages and package are made in the temporary folder: one that cannot take them is the
        // cause, whichever step met it.
        const std::string folder = why.empty() ? "" : diagnosis::SaveTempFolderCause(options.from.file);
        // Gives, for example, "cannot save a.dwf: the drawing cannot be saved (save drawing:
        // 0x80004005)". A cause found in the temporary folder takes the place of the general
        // words, but the failed step stays in the brackets.
        if (!why.empty())
            status = Fail("cannot save " + options.out + ": " + (folder.empty() ? why : folder) + " (" + failed + ")");
        else if (bytes.empty())
            status = Fail("cannot write " + options.out + ": the save gave no bytes");
        else if (!file.Write(bytes) || !file.Commit())
            status = Fail(file.Error());
        else
            std::printf("wrote %s: %zu bytes\n", options.out.c_str(), bytes.size());
    } else {
        status = Fail("out of memory");
    }
    if (output)
        output->Release();
    if (descriptor)
        descriptor->Release();
    if (d)
        d->Release();
    filter->Release();
    return status == kStatusDone ? read : status;
}
