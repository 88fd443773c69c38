#pragma once
// VARIANT and BSTR of the COM stand-in: the tagged value the host hands over as attribute
// values. A BSTR is a UTF-16 string preceded by its length in bytes; a null BSTR reads as
// an empty string. The 8-bit and UTF-16 string kinds and FILETIME are borrowed, never
// owned by the variant.
#include "platform/com/Unknown.h"

using OLECHAR = WCHAR;
using BSTR = OLECHAR*;
using LPSTR = char*;
using LPWSTR = WCHAR*;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using SCODE = int32_t;
using UINT = uint32_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using CHAR = char;
using INT = int32_t;
using FLOAT = float;
using DOUBLE = double;
using DATE = double;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);

struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        void* byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        LPSTR pszVal;
        LPWSTR pwszVal;
        FILETIME filetime;
        SAFEARRAY* parray;
    };
};
using VARIANTARG = VARIANT;

// Null for a null source or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
// Characters held, 0 for a null BSTR.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

void VariantInit(VARIANTARG* variant);
// Frees what the variant owns (a BSTR, a reference on an interface) and leaves it empty;
// DISP_E_BADVARTYPE, with the variant untouched, for a kind the stand-in does not know.
HRESULT VariantClear(VARIANTARG* variant);
// Clears the target, then copies: a BSTR is duplicated, an interface gains a reference.
HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source);
