#pragma once
// The host's event sink for a filter's outgoing events: it records every Progress value,
// can ask to stop, and answers password requests from a script of answers.
#include <string>
#include <vector>

#include "filter/host/TsFilter.h"
#include "platform/com/ConnectionPoint.h"

namespace engine {

class CEventSink final : public _ITsFilterEvents {
public:
    // Abort at the nth Progress call (1-based); 0 never aborts.
    void AbortAt(int n) { m_abortAt = n; }

    // Answers given in order; once they are used up, the answer is empty.
    void AddPasswordAnswer(std::u16string answer) { m_answers.push_back(std::move(answer)); }

    const std::vector<LONG>& ProgressValues() const { return m_progress; }
    // What each Password call found in its argument before answering.
    const std::vector<std::u16string>& PasswordRequests() const { return m_requests; }

    // Connects to / disconnects from a filter's connection point.
    HRESULT Connect(IUnknown* filter);
    HRESULT Disconnect();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    HRESULT Progress(LONG Progress, VARIANT_BOOL* Abort) override;
    HRESULT FontPath(BSTR*, LONG*) override { return S_OK; }
    HRESULT XrefPath(BSTR*, LONG*) override { return S_OK; }
    HRESULT XrefPathEx(BSTR*, BSTR, LONG*) override { return S_OK; }
    HRESULT Password(BSTR* Password) override;

    static CEventSink* New(); // one reference

private:
    CEventSink() = default;
    ~CEventSink() = default;

    ULONG m_refs = 0;
    int m_abortAt = 0;
    std::vector<LONG> m_progress;
    std::vector<std::u16string> m_answers;
    size_t m_nextAnswer = 0;
    std::vector<std::u16string> m_requests;
    IConnectionPoint* m_point = nullptr;
    DWORD m_cookie = 0;
};

} // namespace engine
