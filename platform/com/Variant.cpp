/*
 * Allocates length-prefixed strings and initialises, clears and copies variants according to their
 * type tag. A BSTR points at its characters, with the byte count just before them, so the free and
 * length functions step back to reach it. VariantClear and VariantCopy first check the tag with
 * knownKind, then treat the value as borrowed, an owned array, a string, an interface or plain
 * data. Owned arrays are passed to SafeArray.cpp, which in turn uses these functions for its
 * elements.
 */
#include "platform/com/Variant.h"

#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <cstring>

namespace {

// The length prefix sits just before the characters.
UINT* prefixOf(BSTR text) { return reinterpret_cast<UINT*>(reinterpret_cast<char*>(text) - sizeof(UINT)); }

// Tells whether clearing and copying know how to treat a tag. The flags are tested before the
// switch because a combined tag such as VT_ARRAY | VT_I4 matches no case.
bool knownKind(VARTYPE vt)
{
    if (vt & VT_BYREF)
        return true; // borrowed: nothing to free
    if (vt & VT_ARRAY)
        return true; // owned array, whatever its elements
    switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT: case VT_LPSTR: case VT_LPWSTR: case VT_FILETIME:
        return true;
    default:
        return false;
    }
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // The byte count must fit the 32-bit prefix.
    if (length > 0x7FFFFFF0u)
        return nullptr;
    size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    // Prefix, characters and terminator in one allocation: 3 characters take 4 + 6 + 2 = 12 bytes,
    // and the prefix holds 6, leaving out the terminator.
    char* block = static_cast<char*>(std::malloc(sizeof(UINT) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    UINT byteCount = static_cast<UINT>(bytes);
    std::memcpy(block, &byteCount, sizeof byteCount);
    BSTR result = reinterpret_cast<BSTR>(block + sizeof(UINT));
    // Null text asks for a zeroed string of that length, to be filled in later.
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = 0;
    return result;
}

BSTR SysAllocString(const OLECHAR* text)
{
    // Null stays null, while an empty text gives a real BSTR of length 0.
    if (!text)
        return nullptr;
    UINT n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(prefixOf(text));
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    UINT bytes;
    std::memcpy(&bytes, prefixOf(text), sizeof bytes);
    return bytes;
}

// The prefix counts bytes, so it is divided by the character size; null gives 0.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

void VariantInit(VARIANTARG* variant)
{
    if (!variant)
        return;
    variant->vt = VT_EMPTY;
    variant->wReserved1 = variant->wReserved2 = variant->wReserved3 = 0;
    variant->llVal = 0;
}

HRESULT VariantClear(VARIANTARG* variant)
{
    if (!variant)
        return E_INVALIDARG;
    if (!knownKind(variant->vt))
        return DISP_E_BADVARTYPE;
    // Tested before VT_ARRAY, so an array held by reference is not destroyed here.
    if (variant->vt & VT_BYREF) {
        // borrowed
    } else if (variant->vt & VT_ARRAY) {
        HRESULT hr = SafeArrayDestroy(variant->parray);
        // A locked array cannot be destroyed; the variant is left unchanged and still owns it.
        if (FAILED(hr))
            return hr;
    } else if (variant->vt == VT_BSTR)
        SysFreeString(variant->bstrVal);
    else if ((variant->vt == VT_UNKNOWN || variant->vt == VT_DISPATCH) && variant->punkVal)
        variant->punkVal->Release();
    // The reset to VT_EMPTY makes a second clear harmless.
    VariantInit(variant);
    return S_OK;
}

// Frees the target's old value, then gives it its own copy of the source's. If copying the array
// or string fails after that, the target is left empty, not with its old value.
HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source)
{
    if (!target || !source)
        return E_INVALIDARG;
    if (!knownKind(source->vt))
        return DISP_E_BADVARTYPE;
    // Without this check, clearing the target would free the value about to be copied.
    if (target == source)
        return S_OK;
    HRESULT hr = VariantClear(target);
    if (FAILED(hr))
        return hr;
    if ((source->vt & VT_ARRAY) && !(source->vt & VT_BYREF) && source->parray) {
        SAFEARRAY* copy = nullptr;
        HRESULT copied = SafeArrayCopy(source->parray, &copy);
        if (FAILED(copied))
            return copied;
        *target = *source;
        target->parray = copy;
        return S_OK;
    }
    // The exact comparison leaves out VT_BYREF | VT_BSTR; such a borrowed pointer is copied as it
    // is below.
    if (source->vt == VT_BSTR && source->bstrVal) {
        BSTR copy = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy)
            return E_OUTOFMEMORY;
        *target = *source;
        target->bstrVal = copy;
        return S_OK;
    }
    *target = *source;
    // Both variants now hold the pointer and each will release it, so the second needs its own
    // reference.
    if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal)
        source->punkVal->AddRef();
    return S_OK;
}
