#pragma once
// What every save object shares: ISupportErrorInfo as the filter answers it, the guard that
// keeps toolkit exceptions inside a COM method, and the reading of host VARIANT values.
#include <cmath>

#include "export/Export.h"
#include "filter/TsHostCalls.h"
#include "filter/host/TsFilter.h"
#include "filter/host/TsSave.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Object.h"

class CTsSaveErrorInfo : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_ITsFilter ? S_OK : S_FALSE; }

protected:
    ~CTsSaveErrorInfo() = default;
};

// The interface table of a save object: its own interface, which answers for IDispatch too,
// and ISupportErrorInfo.
template <class T, class Interface>
const com::InterfaceEntry* TsSaveInterfaces(REFIID iid, size_t& count)
{
    static const com::InterfaceEntry entries[] = {
        com::Entry<T, Interface>(iid),
        com::Entry<T, Interface>(IID_IDispatch),
        com::Entry<T, ISupportErrorInfo>(IID_ISupportErrorInfo),
    };
    count = sizeof entries / sizeof entries[0];
    return entries;
}

// Runs a save operation; anything the toolkits throw beneath it ends it with E_FAIL.
template <class F>
HRESULT TsSaveGuard(F&& operation)
{
    try {
        return operation();
    } catch (...) {
        return E_FAIL;
    }
}

// A number held in any numeric VARIANT kind; false for every other kind.
bool TsVariantNumber(const VARIANT& value, double& number);
// The same as a 32-bit integer, truncated toward zero and saturated.
bool TsVariantLong(const VARIANT& value, LONG& number);
// The interface of an object VARIANT (VT_DISPATCH or VT_UNKNOWN), with a reference; null for
// every other kind or when the object lacks it.
template <class T>
T* TsVariantInterface(const VARIANT& value, REFIID iid)
{
    if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal)
        return nullptr;
    void* out = nullptr;
    if (FAILED(value.punkVal->QueryInterface(iid, &out)))
        return nullptr;
    return static_cast<T*>(out);
}

// The target's scale as a divisor: one that is 0 or not finite would turn every coordinate
// into an infinity, so it counts as 1.
inline double TsTargetScale(const CExport& target)
{
    double s = target.m_scale;
    return (s != 0.0 && std::isfinite(s)) ? s : 1.0;
}

// Holds p in ref with a reference of its own (p may be null).
template <class T>
void TsHold(CTsRef<T>& ref, T* p)
{
    if (p)
        p->AddRef();
    *ref.Out() = p;
}
