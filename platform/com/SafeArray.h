#pragma once
// One-dimensional SAFEARRAY of the COM stand-in: fixed-size elements, a lower bound and a
// lock count. Elements are raw bytes; an array of BSTR or interface elements owns them.
#include "platform/com/Variant.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

// Element kinds with a fixed size (VT_I2, VT_I4, VT_R4, VT_R8, VT_UI1, VT_BOOL, VT_BSTR,
// VT_UNKNOWN, VT_DISPATCH, VT_VARIANT, ...); null for any other kind or a dimension count
// other than 1, or when memory runs out. Elements start zeroed.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// DISP_E_ARRAYISLOCKED while locked; frees owned elements and the array.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// A new array of the same kind, bounds and elements (owned elements copied).
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
// Copies one element in or out (a BSTR is duplicated, an interface gains a reference).
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* index, void* value);
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* index, void* value);
