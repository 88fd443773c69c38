#pragma once
// CTsFilterSupport: the node helpers a filter's GetNode uses, and two general helpers of
// the support base.
#include <string>

#include "filter/host/TsHost.h"

class CTsFilterSupport {
public:
    CTsFilterSupport() = default;
    virtual ~CTsFilterSupport() = default;
    CTsFilterSupport(const CTsFilterSupport&) = delete;
    CTsFilterSupport& operator=(const CTsFilterSupport&) = delete;

    // VT_EMPTY: kind 1, ""; VT_BSTR: kind 0 and the string; VT_BOOL: kind 2 when non-zero,
    // else 1, ""; any other type: E_FAIL with name unchanged.
    static HRESULT ParseNodeSelector(const VARIANT& selector, LONG* kind, std::u16string* name);
    // VT_EMPTY: kind 1, -1; VT_I2, VT_I4, VT_UI1: kind 0 and the value; VT_BOOL: kind 2 when
    // non-zero, else 1, -1; any other type: E_FAIL.
    static HRESULT ParseNodeIndex(const VARIANT& selector, LONG* kind, LONG* number);
    // The child of contents with that name, made (of the object type, protected) when there
    // is none; loaded tells whether an existing child says "Loaded" = VARIANT_TRUE.
    static HRESULT CreateNodeContainer(IUnknown* contents, const VARIANT& name, LONG objectType, bool* created,
                                       bool* loaded, IDispatch** node);
    // count elements of type vt copied from data into a new one-dimensional array with lower
    // bound 0, stored in out as VT_ARRAY | vt (out is cleared first).
    static HRESULT PackSafeArray(const void* data, LONG count, VARTYPE vt, VARIANT* out);
};
