/*
 * Reads command-line arguments, drives an import through the filter, and turns failing results
 * into a message a user can act on plus an exit status. A session has to run in the order Start,
 * Open, LoadNodes: Start makes the filter, sink and document, Open gives the filter the input, and
 * LoadNodes reads pages into the document. Result lines go to standard output, while errors and
 * warnings go to standard error after a flush. The sink is shared state: it answers the password
 * and records requests and progress, which later decide how a failure is explained.
 */
#include "tools/host_driver.h"

#include <cstdio>
#include <cstdlib>

#include "engine/HostSaveWalker.h"
#include "platform/com/WideText.h"
#include "tools/host_diagnosis.h"
#include "tools/standard_output.h"

namespace {

// The page a node name selects, as the filter works it out: "Default" is page 1, any other
// name its leading decimal digits (none: 0, no page).
long pageNumberOf(const std::string& name)
{
    if (name == "Default")
        return 1;
    // "12a" gives 12, and "a12" stops at once and gives 0, which CheckPageExists rejects because
    // pages start at 1.
    long n = 0;
    for (size_t i = 0; i < name.size() && name[i] >= '0' && name[i] <= '9' && n < 1000000000L; ++i)
        n = n * 10 + (name[i] - '0');
    return n;
}

// Page 1 must come out as "Default", the name pageNumberOf maps back to 1; page 3 comes out as
// "3".
std::string nodeNameOfPage(long page) { return page == 1 ? std::string("Default") : std::to_string(page); }

// Where the filter says reading of a node's stream stopped, and why: "" when it says nothing.
std::string whereReadingStopped(engine::CHostNode* document, const std::string& name)
{
    engine::CHostNode* contents = document->FindChild(std::u16string(u"Contents"));
    engine::CHostNode* node = contents ? contents->FindChild(com::WideFromUtf8(name)) : nullptr;
    const VARIANT* member = node ? node->Attribute(u"StreamStopped") : nullptr;
    const VARIANT* at = node ? node->Attribute(u"StreamStoppedAt") : nullptr;
    const VARIANT* why = node ? node->Attribute(u"StreamStoppedWhy") : nullptr;
    // The position is the one attribute the message cannot do without; a missing stream name or
    // reason only makes the text shorter.
    if (!at || at->vt != VT_I4)
        return "";
    std::string where = "reading stopped at byte " + std::to_string(at->lVal) + " of ";
    const std::string stream = member && member->vt == VT_BSTR ? engine::Utf8(member->bstrVal) : std::string();
    where += stream.empty() ? "the stream" : "member " + stream;
    const std::string reason = why && why->vt == VT_BSTR ? engine::Utf8(why->bstrVal) : std::string();
    // Both reasons mean the data ran out, so the text tells of a missing end rather than of
    // something the reader met.
    if (reason == "End_Of_Stream" || reason == "Need_More_Data")
        return where + ", which ends before its end marker (" + reason + ")";
    return reason.empty() ? where : where + ", where the reader met " + reason;
}

} // namespace

// S_FALSE counts as success here, so a caller that cares about a partial read has to test the
// result itself.
int Report(const std::string& what, HRESULT hr)
{
    std::printf("%s: %s\n", what.c_str(), HexResult(hr).c_str());
    return SUCCEEDED(hr) ? kStatusDone : kStatusFailed;
}

int Fail(const std::string& message)
{
    // Buffered result lines are written out first, so that they stand before the error when both
    // streams go to the same place.
    FlushStandardOutput();
    std::fprintf(stderr, "tsf_host: %s\n", message.c_str());
    return kStatusFailed;
}

void Warn(const std::string& message)
{
    FlushStandardOutput();
    std::fprintf(stderr, "tsf_host: warning: %s\n", message.c_str());
}

std::string HexResult(HRESULT hr)
{
    // "0x", eight digits and the terminator take 11 characters, so the text always fits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

CommandLine::CommandLine(std::string command, const std::vector<std::string>& args)
    : m_command(std::move(command)), m_args(args)
{
}

bool CommandLine::Next()
{
    if (m_failed)
        return false;
    // A value still held here came from "--name=value" and was never fetched with Value(), which
    // shows that the option takes none. The mistake is therefore found one step late, on the call
    // after the option was handled. False then means failure, not the end of the arguments.
    if (m_hasValue) {
        m_failed = true;
        Refuse(m_arg + " takes no value");
        return false;
    }
    ++m_at;
    // The first "--" is skipped and makes all that follows positional, even "-x" or a second "--".
    if (!m_positionalOnly && m_at < m_args.size() && m_args[m_at] == "--") {
        m_positionalOnly = true;
        ++m_at;
    }
    if (m_at >= m_args.size())
        return false;
    m_arg = m_args[m_at];
    const size_t equals = m_arg.find('=');
    // Only the first '=' splits: "--password=a=b" becomes "--password" with the value "a=b".
    // "--=x" stays whole because no name stands before its '='.
    if (!IsPositional() && m_arg.compare(0, 2, "--") == 0 && equals != std::string::npos && equals > 2) {
        m_value = m_arg.substr(equals + 1);
        m_arg.resize(equals);
        m_hasValue = true;
    }
    return true;
}

bool CommandLine::IsPositional() const
{
    return m_positionalOnly || m_arg.empty() || m_arg[0] != '-' || m_arg == "-";
}

bool CommandLine::Value(std::string& value)
{
    // Clearing the flag marks the value as used; otherwise the following Next() would refuse the
    // option. "--name=" yields an empty value, which is not the same as none.
    if (m_hasValue) {
        value = m_value;
        m_hasValue = false;
        return true;
    }
    if (m_at + 1 >= m_args.size()) {
        Refuse(Arg() + " needs a value");
        m_failed = true;
        return false;
    }
    // The next argument is taken whatever it looks like, even when it begins with '-'.
    value = m_args[++m_at];
    return true;
}

int CommandLine::Refuse(const std::string& message) const
{
    FlushStandardOutput();
    std::fprintf(stderr, "tsf_host %s: %s (tsf_host --help shows the usage)\n", m_command.c_str(), message.c_str());
    return kStatusBadCommand;
}

// Call this before Value() takes a separate argument, since m_at then points at that value and no
// longer at the option.
int CommandLine::RefuseArgument() const
{
    // Named as given, with its value.
    const std::string& given = m_args[m_at];
    return Refuse(IsPositional() ? "one more argument than it takes: " + given : "unknown option " + given);
}

int CreateHostFilter(const engine::CHostEngine& host, REFIID iid, void** filter)
{
    if (FAILED(host.Status())) {
        Report("host classes", host.Status());
        return Fail("the host's classes cannot be entered (" + HexResult(host.Status()) + ")");
    }
    const HRESULT hr = engine::CHostEngine::CreateFilter(nullptr, iid, filter);
    if (FAILED(hr)) {
        Report("CreateFilter", hr);
        return Fail(diagnosis::ModuleCause(hr) + " (CreateFilter: " + HexResult(hr) + ")");
    }
    return kStatusDone;
}

HostSession::~HostSession()
{
    // The sink is disconnected while the filter it was connected to is still held. The null checks
    // let a session whose Start failed halfway be destroyed too.
    if (m_sink) {
        m_sink->Disconnect();
        m_sink->Release();
    }
    if (m_document)
        m_document->Release();
    if (m_filter)
        m_filter->Release();
}

int HostSession::Start(const ImportRequest& request)
{
    m_request = request;
    // This test relies on kStatusDone being 0. Whatever was made before a failure is left to the
    // destructor.
    if (int failed = CreateHostFilter(m_host, IID_ITsFilter, reinterpret_cast<void**>(&m_filter)))
        return failed;
    m_sink = engine::CEventSink::New();
    m_document = engine::CHostEngine::NewDocument(m_rules);
    if (!m_sink || !m_document)
        return Fail("out of memory");
    m_sink->Connect(m_filter);
    m_sink->AbortAt(request.abortAt);
    if (request.hasPassword)
        m_sink->AddPasswordAnswer(com::WideFromUtf8(request.password));
    return kStatusDone;
}

int HostSession::Open()
{
    if (!m_input.Open(m_request.file))
        return Fail("out of memory");
    const HRESULT hr = m_filter->OpenDocument(m_input.DataObject(), static_cast<ITsDocument*>(m_document), nullptr);
    if (Report("OpenDocument", hr) != kStatusDone)
        return TellFailure("OpenDocument", hr);
    return kStatusDone;
}

int HostSession::TellFailure(const std::string& step, HRESULT hr, long page)
{
    const std::string& file = m_request.file;
    const std::string result = " (" + step + ": " + HexResult(hr) + ")";
    // An abort and lack of memory say nothing about the file, so they are told before any look at
    // its contents.
    if (hr == E_ABORT)
        return Fail(file + ": stopped at progress event " + std::to_string(m_request.abortAt) + " as asked" + result);
    if (hr == E_OUTOFMEMORY)
        return Fail(file + ": out of memory" + result);
    const diagnosis::InputLook& look = m_input.Look();
    std::string cause = look.cause;
    if (look.kind == diagnosis::InputKind::Package) {
        const bool asked = !m_sink->PasswordRequests().empty();
        const bool answered = m_request.hasPassword && !m_request.password.empty();
        // The filter may fail with another code after asking for a password, so a request left
        // without a usable answer also counts as refused. An empty password is no usable answer. A
        // non-empty one that fails with some other code is left to PackageCause.
        const bool refused = hr == E_ACCESSDENIED || (asked && !answered);
        if (refused && !m_request.hasPassword)
            cause = "the package is protected by a password: give it with --password";
        else if (refused)
            cause = m_request.password.empty() ? "wrong password: the password given is empty" : "wrong password";
        else
            cause = diagnosis::PackageCause(m_input.ReadPath(), m_request.hasPassword, m_request.password, page);
    }
    return Fail(file + ": " + (cause.empty() ? "the filter cannot read it" : cause) + result);
}

// LoadNodes calls this after GetNode succeeds, as that success is not taken as proof that the page
// exists. With three pages, "7" and "abc" (page 0) both fail, and the message lists the pages
// there are.
int HostSession::CheckPageExists(const std::string& name)
{
    if (m_input.Look().kind != diagnosis::InputKind::Package)
        return kStatusDone; // a bare stream is one page, whatever the node's name
    const LONG total = engine::ContentsTotalNodes(m_document);
    const long page = pageNumberOf(name);
    if (page >= 1 && page <= total)
        return kStatusDone;
    const std::vector<diagnosis::PageInfo> titles = diagnosis::ManifestPages(m_input.ReadPath(), m_request.password);
    std::string pages;
    for (long p = 1; p <= total; ++p) {
        pages += (p > 1 ? ", " : "") + nodeNameOfPage(p);
        // The manifest may list fewer pages than the document counts, or none if it cannot be
        // read, so titles are optional.
        if (static_cast<size_t>(p) <= titles.size() && !titles[p - 1].title.empty())
            pages += " (\"" + titles[p - 1].title + "\")";
    }
    return Fail(m_request.file + ": the drawing has no page " + name + "; " +
                (total > 0 ? "its pages are " + pages : std::string("it has no pages")));
}

int HostSession::LoadNodes(bool print, LONG* pagesRead, HRESULT* result)
{
    if (pagesRead)
        *pagesRead = 0;
    HRESULT first = S_OK;
    std::vector<VARIANT> selectors;
    std::vector<std::string> names;
    if (m_request.nodes.empty()) {
        selectors.push_back(engine::PageSelector(1));
        names.push_back("Default");
    }
    for (const std::string& name : m_request.nodes) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(com::WideFromUtf8(name).c_str());
        // The vector's element now owns the string, so v must not be cleared here; the loop near
        // the end frees it.
        selectors.push_back(v);
        names.push_back(name);
    }
    bool failed = false;
    bool inPart = false;
    for (size_t i = 0; i < selectors.size(); ++i) {
        IDispatch* node = nullptr;
        const HRESULT hr = m_filter->GetNode(selectors[i], VARIANT_TRUE, &node);
        // The node itself is not needed, as the pages are read into the document, so its reference
        // is given back at once.
        if (node)
            node->Release();
        const std::string step = "GetNode " + names[i];
        if (print)
            Report(step, hr);
        if (FAILED(hr)) {
            // Only the first failure is explained and kept as the result, replacing an earlier
            // S_FALSE; the remaining pages are still tried.
            if (!failed) {
                TellFailure(step, hr, pageNumberOf(names[i]));
                first = hr;
            }
            failed = true;
            continue;
        }
        if (hr == S_FALSE) {
            const std::string where = whereReadingStopped(m_document, names[i]);
            Warn(m_request.file + ": page " + names[i] + " is cut short or damaged" + (where.empty() ? "" : ": " + where) +
                 "; what could be read was imported (" + step + ": " + HexResult(hr) + ")");
            inPart = true;
            if (!failed)
                first = S_FALSE;
        } else if (!m_request.nodes.empty() && CheckPageExists(names[i]) != kStatusDone) {
            failed = true;
            continue;
        }
        // Pages read only in part are counted as well.
        if (pagesRead)
            ++*pagesRead;
        // Every further page stands in "Contents" as a container of its own.
        if (i == 0 && m_request.all) {
            // The loop checks selectors.size() on every pass, so pages added here are read in
            // turn: a total of 3 adds "2" and "3". If the first page fails, this is not reached
            // and no further pages are added.
            const LONG total = engine::ContentsTotalNodes(m_document);
            for (LONG page = 2; page <= total; ++page) {
                selectors.push_back(engine::PageSelector(page));
                names.push_back(nodeNameOfPage(page));
            }
        }
    }
    for (VARIANT& v : selectors)
        VariantClear(&v);
    const size_t events = m_sink->ProgressValues().size();
    // After a failure the abort may have been what stopped the reading, so the warning is given
    // only when none occurred.
    if (m_request.abortAt > 0 && !failed && events < static_cast<size_t>(m_request.abortAt))
        Warn(m_request.file + ": the drawing ended before progress event " + std::to_string(m_request.abortAt) +
             ", after " + std::to_string(events) + " (the filter gives one every 128 objects it reads)");
    if (result)
        *result = first;
    // A failed page outweighs one read in part.
    return failed ? kStatusFailed : inPart ? kStatusReadInPart : kStatusDone;
}
