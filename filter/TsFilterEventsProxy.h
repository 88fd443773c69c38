#pragma once
// CProxy_ITsFilterEvents: fires the filter's outgoing events on every sink connected to its
// connection point, in the order of the sink array, skipping emptied slots.
#include "filter/host/TsFilter.h"
#include "platform/com/ConnectionPoint.h"

class CProxy_ITsFilterEvents {
public:
    CProxy_ITsFilterEvents() : m_eventsPoint(DIID__ITsFilterEvents) {}

    // E_POINTER without abort; else *abort starts VARIANT_FALSE and every sink sees the same
    // variable. The last sink's result, S_OK with none.
    HRESULT Fire_Progress(LONG progress, VARIANT_BOOL* abort)
    {
        if (!abort)
            return E_POINTER;
        *abort = VARIANT_FALSE;
        HRESULT hr = S_OK;
        for (size_t i = 0; i < m_eventsPoint.SlotCount(); ++i)
            if (_ITsFilterEvents* sink = m_eventsPoint.Sink(i))
                hr = sink->Progress(progress, abort);
        return hr;
    }

    // E_POINTER without password; else each sink sees what the one before it left.
    HRESULT Fire_Password(BSTR* password)
    {
        if (!password)
            return E_POINTER;
        HRESULT hr = S_OK;
        for (size_t i = 0; i < m_eventsPoint.SlotCount(); ++i)
            if (_ITsFilterEvents* sink = m_eventsPoint.Sink(i))
                hr = sink->Password(password);
        return hr;
    }

protected:
    ~CProxy_ITsFilterEvents() = default;

    com::ConnectionPoint<_ITsFilterEvents> m_eventsPoint;
};
