/*
 * Helpers that turn a host's node request into a host object and wrap plain data for it.
 * ParseNodeSelector and ParseNodeIndex map the selector's VARIANT type to a kind, with a name or
 * number that counts for kind 0. CreateNodeContainer finds or makes the child object and reports
 * which it did, and PackSafeArray copies a C array into an array VARIANT. They keep no state,
 * check their output pointers first and report failure by HRESULT.
 */
#include "filter/TsFilterSupport.h"

#include <cstring>
#include <new>

#include "platform/com/SafeArray.h"

HRESULT CTsFilterSupport::ParseNodeSelector(const VARIANT& selector, LONG* kind, std::u16string* name)
{
    if (!kind || !name)
        return E_POINTER;
    try {
        switch (selector.vt) {
        case VT_EMPTY:
            *kind = 1;
            name->clear();
            return S_OK;
        case VT_BSTR:
            *kind = 0;
            // SysStringLen gives 0 for a null BSTR, so a null string becomes an empty name; taking
            // the length also keeps embedded null characters.
            name->assign(selector.bstrVal ? selector.bstrVal : u"", SysStringLen(selector.bstrVal));
            return S_OK;
        case VT_BOOL:
            *kind = selector.boolVal ? 2 : 1;
            name->clear();
            return S_OK;
        default:
            return E_FAIL;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CTsFilterSupport::ParseNodeIndex(const VARIANT& selector, LONG* kind, LONG* number)
{
    if (!kind || !number)
        return E_POINTER;
    switch (selector.vt) {
    // -1 fills number where no index was given. A VT_I2 or VT_I4 holding -1 gives the same number
    // but with kind 0, so kind must be read first.
    case VT_EMPTY: *kind = 1; *number = -1; return S_OK;
    case VT_I2: *kind = 0; *number = selector.iVal; return S_OK;
    case VT_I4: *kind = 0; *number = selector.lVal; return S_OK;
    case VT_UI1: *kind = 0; *number = selector.bVal; return S_OK;
    case VT_BOOL: *kind = selector.boolVal ? 2 : 1; *number = -1; return S_OK;
    default: return E_FAIL;
    }
}

// A child that cannot be fetched is created instead, whatever GetChild failed with. On success the
// caller owns one reference to *node, and at most one of created and loaded is true.
HRESULT CTsFilterSupport::CreateNodeContainer(IUnknown* contents, const VARIANT& name, LONG objectType,
                                              bool* created, bool* loaded, IDispatch** node)
{
    if (!created || !loaded || !node)
        return E_POINTER;
    *created = false;
    *loaded = false;
    *node = nullptr;
    if (!contents)
        return E_FAIL;
    ITsChildren* children = nullptr;
    if (FAILED(contents->QueryInterface(IID_ITsChildren, reinterpret_cast<void**>(&children))) || !children)
        return E_FAIL;
    IDispatch* child = nullptr;
    HRESULT hr = children->GetChild(name, nullptr, nullptr, &child);
    if (FAILED(hr) || !child) {
        child = nullptr;
        VARIANT type;
        VariantInit(&type);
        type.vt = VT_I4;
        type.lVal = objectType;
        hr = children->CreateChild(name, type, VARIANT_TRUE, nullptr, &child);
        if (FAILED(hr) || !child) {
            children->Release();
            return FAILED(hr) ? hr : E_FAIL;
        }
        *created = true;
    } else {
        ITsAttributes* attributes = nullptr;
        if (SUCCEEDED(child->QueryInterface(IID_ITsAttributes, reinterpret_cast<void**>(&attributes))) &&
            attributes) {
            BSTR loadedName = SysAllocString(u"Loaded");
            VARIANT value;
            VariantInit(&value);
            // Failing to read the attribute is not an error: loaded just stays false.
            if (loadedName && SUCCEEDED(attributes->GetAttribute(loadedName, nullptr, &value)) &&
                value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE)
                *loaded = true;
            VariantClear(&value);
            SysFreeString(loadedName);
            attributes->Release();
        }
    }
    children->Release();
    *node = child;
    return S_OK;
}

HRESULT CTsFilterSupport::PackSafeArray(const void* data, LONG count, VARTYPE vt, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    ULONG size = 0;
    switch (vt) {
    case VT_I2: size = 2; break;
    case VT_I4: size = 4; break;
    case VT_R4: size = 4; break;
    case VT_R8: size = 8; break;
    case VT_UI1: size = 1; break;
    case VT_BOOL: size = 2; break;
    default: return E_FAIL;
    }
    // Rejecting counts below 1 keeps the unsigned casts below from turning a negative count into a
    // huge one.
    if (!data || count < 1)
        return E_FAIL;
    // The argument checks above return with out untouched; a failure after this point leaves it
    // empty.
    VariantClear(out);
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(count));
    if (!array)
        return E_FAIL;
    void* bytes = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &bytes);
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    // Three VT_R8 elements copy 3 * 8 = 24 bytes.
    std::memcpy(bytes, data, static_cast<size_t>(count) * size);
    SafeArrayUnaccessData(array);
    out->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    out->parray = array;
    return S_OK;
}
