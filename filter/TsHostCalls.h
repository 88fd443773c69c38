#pragma once
// Small helpers for calling the host: an owning interface reference, VARIANT values,
// attributes set by name and host objects made by ProgID.
#include <string>

#include "filter/host/TsHost.h"
#include "platform/com/ComRuntime.h"

// Class context the filter creates host objects in.
constexpr DWORD TS_HOST_CLASS_CONTEXT = 23;

// Owns one reference to an interface; released when it goes.
template <class T>
class CTsRef {
public:
    CTsRef() = default;
    ~CTsRef() { Reset(); }
    CTsRef(const CTsRef&) = delete;
    CTsRef& operator=(const CTsRef&) = delete;

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // The slot a call fills; what was held is released first.
    T** Out()
    {
        Reset();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    void Reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    // Hands the reference over to the caller.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};

// A VARIANT of the given type with one member set.
template <class Member, class Value>
VARIANT TsVariantOf(VARTYPE type, Member VARIANT::*member, Value value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    v.*member = value;
    return v;
}

inline VARIANT TsVariantI4(LONG value) { return TsVariantOf(VT_I4, &VARIANT::lVal, value); }
inline VARIANT TsVariantI2(SHORT value) { return TsVariantOf(VT_I2, &VARIANT::iVal, value); }
inline VARIANT TsVariantBool(bool value)
{
    return TsVariantOf(VT_BOOL, &VARIANT::boolVal, value ? VARIANT_TRUE : VARIANT_FALSE);
}
inline VARIANT TsVariantR8(double value) { return TsVariantOf(VT_R8, &VARIANT::dblVal, value); }
// The object is lent, not referenced: the callee takes its own reference.
inline VARIANT TsVariantDispatch(IDispatch* object)
{
    return TsVariantOf(VT_DISPATCH, &VARIANT::punkVal, static_cast<IUnknown*>(object));
}

// A string VARIANT that owns its BSTR.
class CTsVariantText {
public:
    explicit CTsVariantText(const std::u16string& text)
    {
        VariantInit(&m_value);
        m_value.vt = VT_BSTR;
        m_value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    ~CTsVariantText() { VariantClear(&m_value); }
    CTsVariantText(const CTsVariantText&) = delete;
    CTsVariantText& operator=(const CTsVariantText&) = delete;
    const VARIANT& Value() const { return m_value; }
    bool Valid() const { return m_value.bstrVal != nullptr; }

private:
    VARIANT m_value;
};

// Runs call with name as a BSTR that lives for the call.
template <class Call>
HRESULT TsCallWithName(const char16_t* name, Call call)
{
    BSTR bstrName = SysAllocString(name);
    if (!bstrName)
        return E_OUTOFMEMORY;
    const HRESULT hr = call(bstrName);
    SysFreeString(bstrName);
    return hr;
}

// Sets an attribute by name on any host object that has PutAttribute.
template <class T>
HRESULT TsPutAttribute(T* target, const char16_t* name, const VARIANT& value, LONG type)
{
    if (!target)
        return E_POINTER;
    return TsCallWithName(name, [&](BSTR bstrName) { return target->PutAttribute(bstrName, value, type); });
}

// Reads an attribute by name; value is cleared first.
template <class T>
HRESULT TsGetAttribute(T* target, const char16_t* name, VARIANT* value)
{
    VariantInit(value);
    if (!target)
        return E_POINTER;
    return TsCallWithName(name, [&](BSTR bstrName) { return target->GetAttribute(bstrName, nullptr, value); });
}

// A host object by ProgID, asked for iid; a failure leaves none.
inline HRESULT TsCreateHostObject(const char16_t* progId, REFIID iid, void** object)
{
    *object = nullptr;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(clsid, nullptr, TS_HOST_CLASS_CONTEXT, iid, object);
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}
