/*
 * Receives a filter's outgoing events over a COM connection point and keeps what arrives for later
 * reading. Connect finds the event point and hands this object to it, the callbacks then fill the
 * progress and request lists, and Disconnect undoes the link. m_point doubles as the connected
 * flag, and m_cookie has a meaning only while it is set.
 */
#include "engine/EventSink.h"

#include <new>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/WideText.h"

namespace engine {

CEventSink* CEventSink::New()
{
    auto* sink = new (std::nothrow) CEventSink;
    if (sink)
        sink->AddRef();
    return sink;
}

ULONG CEventSink::Release()
{
    ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CEventSink::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == DIID__ITsFilterEvents) {
        *object = static_cast<_ITsFilterEvents*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CEventSink::Connect(IUnknown* filter)
{
    if (!filter)
        return E_POINTER;
    if (m_point)
        return E_UNEXPECTED;
    IConnectionPointContainer* container = nullptr;
    HRESULT hr = filter->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr))
        return hr;
    hr = container->FindConnectionPoint(DIID__ITsFilterEvents, &m_point);
    container->Release();
    if (FAILED(hr))
        return hr;
    hr = m_point->Advise(static_cast<_ITsFilterEvents*>(this), &m_cookie);
    if (FAILED(hr)) {
        // Dropping the point here puts the sink back in the unconnected state, so a later Connect
        // may try again.
        m_point->Release();
        m_point = nullptr;
    }
    return hr;
}

HRESULT CEventSink::Disconnect()
{
    if (!m_point)
        return S_FALSE;
    HRESULT hr = m_point->Unadvise(m_cookie);
    m_point->Release();
    m_point = nullptr;
    return hr;
}

HRESULT CEventSink::Progress(LONG value, VARIANT_BOOL* Abort)
{
    m_progress.push_back(value);
    // The value just stored is counted too, so with m_abortAt at 3 the third call sets the flag
    // and the fourth leaves it alone.
    if (Abort && m_abortAt > 0 && m_progress.size() == static_cast<size_t>(m_abortAt))
        *Abort = VARIANT_TRUE;
    return S_OK;
}

HRESULT CEventSink::Password(BSTR* Password)
{
    if (!Password)
        return E_POINTER;
    m_requests.emplace_back(com::WideView(*Password));
    std::u16string answer = m_nextAnswer < m_answers.size() ? m_answers[m_nextAnswer++] : std::u16string();
    SysFreeString(*Password);
    *Password = SysAllocString(answer.c_str());
    return S_OK;
}

} // namespace engine
