#pragma once
// What the host driver's commands share: exit statuses and messages, command lines, the filter
// made as the host makes it, and a drawing imported node by node with what went wrong told.
#include <string>
#include <vector>

#include "engine/HostEngine.h"
#include "tools/host_input.h"

// Exit statuses, as the usage lists them.
enum DriverStatus {
    kStatusDone = 0,
    kStatusFailed = 1,       // the cause on stderr
    kStatusBadCommand = 2,   // the command line, named on stderr
    kStatusReadInPart = 3,   // a drawing cut short or damaged: what could be read was used
};

// Prints "what: 0xHHHHHHHH" on stdout; 0 when hr succeeded, else 1.
int Report(const std::string& what, HRESULT hr);
// "tsf_host: message" on stderr; kStatusFailed.
int Fail(const std::string& message);
// "tsf_host: warning: message" on stderr.
void Warn(const std::string& message);
// An HRESULT as "0xHHHHHHHH".
std::string HexResult(HRESULT hr);

// One command's arguments: options wherever they stand, the rest positional; after "--" every
// argument is positional. "--name=value" is "--name value". Each refusal names the argument,
// says what is wrong on stderr and gives kStatusBadCommand.
class CommandLine {
public:
    CommandLine(std::string command, const std::vector<std::string>& args);

    // Moves to the next argument; false after the last, and when the option before was given
    // a value it does not take (then refused: Failed()).
    bool Next();
    bool Failed() const { return m_failed; }
    // The argument; of "--name=value", "--name".
    const std::string& Arg() const { return m_arg; }
    bool IsPositional() const;
    bool Is(const char* option) const { return !IsPositional() && m_arg == option; }
    // The current option's value, after "=" or the next argument; false (with the message
    // given) when there is none.
    bool Value(std::string& value);

    int Refuse(const std::string& message) const;
    int RefuseArgument() const; // an unknown option, or a positional argument too many

private:
    std::string m_command;
    std::vector<std::string> m_args;
    size_t m_at = static_cast<size_t>(-1);
    std::string m_arg;
    bool m_hasValue = false; // m_value came after "=" and is not taken yet
    std::string m_value;
    bool m_positionalOnly = false; // after "--"
    bool m_failed = false;
};

// The filter made as the host makes it, asked for iid. 0 when it was made, else kStatusFailed,
// with the reason printed.
int CreateHostFilter(const engine::CHostEngine& host, REFIID iid, void** filter);

// How a drawing is read: its nodes, the password answer and when to stop.
struct ImportRequest {
    std::string file;
    std::vector<std::string> nodes; // empty: the default node
    bool all = false;
    bool hasPassword = false;
    std::string password;
    int abortAt = 0;
};

// A filter made as the host makes it, with its event sink, a new document and the input.
class HostSession {
public:
    // rules apply to every node of the document (null: record every call).
    explicit HostSession(const engine::HostRules* rules = nullptr) : m_rules(rules) {}
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;
    ~HostSession();

    // Makes the filter, its sink and the document; 0, or the exit status with the cause told.
    int Start(const ImportRequest& request);
    // OpenDocument on the request's file, its result printed; 0, or kStatusFailed with the
    // cause told.
    int Open();
    // Reads the request's nodes (every node with all): "GetNode NAME: 0x..." on stdout for
    // each when print. 0; kStatusReadInPart when a page was cut short or damaged; kStatusFailed
    // when a node could not be read or names no page; each with the cause told. pagesRead
    // receives the nodes read, result the first failure of GetNode, else S_FALSE when a page
    // was read in part, else S_OK.
    int LoadNodes(bool print, LONG* pagesRead = nullptr, HRESULT* result = nullptr);

    ITsFilter* Filter() const { return m_filter; }
    // The request's file as opened (after Open): its kind and the file that stands for it.
    const CHostInput& Input() const { return m_input; }
    engine::CHostNode* Document() const { return m_document; }
    const ImportRequest& Request() const { return m_request; }

private:
    // The cause of a failed step, told on stderr; kStatusFailed.
    int TellFailure(const std::string& step, HRESULT hr, long page = 1);
    // kStatusFailed, with the pages listed, when name selects no page of a package.
    int CheckPageExists(const std::string& name);

    engine::CHostEngine m_host; // first made, last gone
    const engine::HostRules* m_rules;
    ImportRequest m_request;
    ITsFilter* m_filter = nullptr;
    engine::CEventSink* m_sink = nullptr;
    engine::CHostNode* m_document = nullptr;
    CHostInput m_input;
};
