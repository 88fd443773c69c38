/*
 * Builds, reads, copies and frees one-dimensional arrays whose record sits inside a larger heap
 * block that also holds the element kind. SafeArrayCreate turns the kind into an element size and
 * a feature flag, and the later calls go by that flag to decide whether an element is plain bytes
 * or owns a string, a reference or a variant. Element access goes through elementAt, which checks
 * the bounds. The lock count guards only against destruction: while it is above zero,
 * SafeArrayDestroy refuses. Variant.cpp calls back into this code for variants that hold arrays,
 * so clearing and copying can nest.
 */
#include "platform/com/SafeArray.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Features: which kind the elements are, so that destruction frees what they own.
constexpr USHORT FADF_BSTR = 0x100;
constexpr USHORT FADF_UNKNOWN = 0x200;
constexpr USHORT FADF_DISPATCH = 0x400;
constexpr USHORT FADF_VARIANT = 0x800;
constexpr USHORT FADF_HAVEVARTYPE = 0x80;

// The array block carries its element kind just before the record.
struct Block {
    VARTYPE vt;
    SAFEARRAY array;
};

// Steps back from the record to the block around it. This holds only for records made by
// SafeArrayCreate; a SAFEARRAY declared elsewhere has no kind in front of it.
Block* blockOf(SAFEARRAY* a) { return reinterpret_cast<Block*>(reinterpret_cast<char*>(a) - offsetof(Block, array)); }

// Size 0 marks a kind that cannot be an element, such as VT_LPSTR, and makes SafeArrayCreate
// answer null.
ULONG elementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_INT: case VT_UINT: case VT_ERROR: return 4;
    case VT_R8: case VT_I8: case VT_UI8: case VT_DATE: case VT_CY: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: case VT_DISPATCH: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

// Frees what the slot owns and zeroes it, so clearing the same slot again frees nothing. A zeroed
// slot is a null string, a null interface or an empty variant.
void clearElement(SAFEARRAY* a, void* element)
{
    if (a->fFeatures & FADF_BSTR) {
        SysFreeString(*static_cast<BSTR*>(element));
    } else if (a->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        if (IUnknown* u = *static_cast<IUnknown**>(element))
            u->Release();
    } else if (a->fFeatures & FADF_VARIANT) {
        VariantClear(static_cast<VARIANT*>(element));
    }
    std::memset(element, 0, a->cbElements);
}

// Address of the element at a caller's index, or null when it is out of range. With lower bound 1
// and 3 elements, index 3 gives offset 2 and index 4 is refused.
void* elementAt(SAFEARRAY* a, LONG* index)
{
    if (!index)
        return nullptr;
    LONG lb = a->rgsabound[0].lLbound;
    // The subtraction is done in 64 bits because the distance between two LONGs can exceed a LONG,
    // for instance from a large negative lower bound to a positive index.
    if (*index < lb || static_cast<ULONGLONG>(*index - static_cast<LONGLONG>(lb)) >= a->rgsabound[0].cElements)
        return nullptr;
    return static_cast<char*>(a->pvData) + static_cast<size_t>(*index - static_cast<LONGLONG>(lb)) * a->cbElements;
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds)
{
    ULONG size = elementSize(vt);
    if (dims != 1 || !bounds || size == 0)
        return nullptr;
    // Zeroed memory gives a lock count of 0 and null pvData, which is what an array without
    // elements keeps.
    auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block)));
    if (!block)
        return nullptr;
    SAFEARRAY* a = &block->array;
    block->vt = vt;
    a->cDims = 1;
    a->cbElements = size;
    a->rgsabound[0] = bounds[0];
    // The ownership flag added below must match vt, since clearing, putting, getting and copying
    // look at the flag and not at the kind.
    a->fFeatures = FADF_HAVEVARTYPE;
    if (vt == VT_BSTR)
        a->fFeatures |= FADF_BSTR;
    else if (vt == VT_UNKNOWN)
        a->fFeatures |= FADF_UNKNOWN;
    else if (vt == VT_DISPATCH)
        a->fFeatures |= FADF_DISPATCH;
    else if (vt == VT_VARIANT)
        a->fFeatures |= FADF_VARIANT;
    size_t count = bounds[0].cElements;
    if (count) {
        // Zeroed elements matter for the owning kinds: an array can be destroyed before its slots
        // have been filled.
        a->pvData = std::calloc(count, size);
        if (!a->pvData) {
            std::free(block);
            return nullptr;
        }
    }
    return a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    // The count comes first in SAFEARRAYBOUND, the reverse of this function's parameter order.
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* a)
{
    if (!a)
        return S_OK;
    // A lock means that someone may hold the pvData pointer, so nothing is freed and the caller
    // keeps the array.
    if (a->cLocks)
        return DISP_E_ARRAYISLOCKED;
    if (a->pvData) {
        for (ULONG i = 0; i < a->rgsabound[0].cElements; ++i)
            clearElement(a, static_cast<char*>(a->pvData) + static_cast<size_t>(i) * a->cbElements);
        std::free(a->pvData);
    }
    // The allocation began at the block, not at the record, so the block's address is what must be
    // freed.
    std::free(blockOf(a));
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* a)
{
    if (!a)
        return E_INVALIDARG;
    ++a->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* a)
{
    if (!a)
        return E_INVALIDARG;
    // Refusing an unmatched unlock keeps the unsigned count from wrapping to a huge value that
    // would block destruction.
    if (a->cLocks == 0)
        return E_UNEXPECTED;
    --a->cLocks;
    return S_OK;
}

// Hands out the raw element storage and takes a lock, which keeps SafeArrayDestroy from freeing it
// until the matching SafeArrayUnaccessData. For an array with no elements the call succeeds with
// null data.
HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data)
{
    if (!a || !data)
        return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(a);
    *data = SUCCEEDED(hr) ? a->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* a) { return SafeArrayUnlock(a); }

HRESULT SafeArrayGetLBound(SAFEARRAY* a, UINT dim, LONG* bound)
{
    if (!a || !bound)
        return E_INVALIDARG;
    // Dimensions are counted from 1, so 0 is refused as well.
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = a->rgsabound[0].lLbound;
    return S_OK;
}

// The last valid index, inclusive: lower bound 1 with 3 elements gives 3. An empty array gives one
// less than its lower bound, so a loop from lower to upper bound runs zero times.
HRESULT SafeArrayGetUBound(SAFEARRAY* a, UINT dim, LONG* bound)
{
    if (!a || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = static_cast<LONG>(a->rgsabound[0].lLbound + static_cast<LONGLONG>(a->rgsabound[0].cElements) - 1);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* a) { return a ? a->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* a) { return a ? a->cbElements : 0; }

// The kind is read from the block because the features cannot tell plain kinds apart: VT_I4 and
// VT_R4 arrays have the same flags and element size.
HRESULT SafeArrayGetVartype(SAFEARRAY* a, VARTYPE* vt)
{
    if (!a || !vt)
        return E_INVALIDARG;
    *vt = blockOf(a)->vt;
    return S_OK;
}

// What value means depends on the kind: for strings and interfaces it is the BSTR or interface
// pointer itself, for the others the address of the data. A null string or interface therefore
// cannot be put and gives E_INVALIDARG.
HRESULT SafeArrayPutElement(SAFEARRAY* a, LONG* index, void* value)
{
    if (!a || !value)
        return E_INVALIDARG;
    void* element = elementAt(a, index);
    if (!element)
        return DISP_E_BADINDEX;
    if (a->fFeatures & FADF_BSTR) {
        BSTR source = static_cast<BSTR>(value);
        // Copied before the old string is freed: a failed allocation leaves the element as it was,
        // and value may be the very string the slot holds.
        BSTR copy = SysAllocStringLen(source, SysStringLen(source));
        if (!copy)
            return E_OUTOFMEMORY;
        clearElement(a, element);
        *static_cast<BSTR*>(element) = copy;
    } else if (a->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* u = static_cast<IUnknown*>(value);
        // The new reference is taken before the old one is dropped; otherwise putting back the
        // object already in the slot could destroy it.
        u->AddRef();
        clearElement(a, element);
        *static_cast<IUnknown**>(element) = u;
    } else if (a->fFeatures & FADF_VARIANT) {
        // VariantCopy clears the target itself, so the slot is not cleared here.
        return VariantCopy(static_cast<VARIANT*>(element), static_cast<VARIANT*>(value));
    } else {
        std::memcpy(element, value, a->cbElements);
    }
    return S_OK;
}

// Here value is the address of the result for each kind, unlike in SafeArrayPutElement. The caller
// owns the copied string, reference or variant; whatever the result held before is overwritten
// without being freed.
HRESULT SafeArrayGetElement(SAFEARRAY* a, LONG* index, void* value)
{
    if (!a || !value)
        return E_INVALIDARG;
    void* element = elementAt(a, index);
    if (!element)
        return DISP_E_BADINDEX;
    if (a->fFeatures & FADF_BSTR) {
        BSTR source = *static_cast<BSTR*>(element);
        // A slot never filled holds null and is handed out as null with S_OK, not as a memory
        // failure.
        BSTR copy = source ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
        if (source && !copy)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(value) = copy;
    } else if (a->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* u = *static_cast<IUnknown**>(element);
        if (u)
            u->AddRef();
        *static_cast<IUnknown**>(value) = u;
    } else if (a->fFeatures & FADF_VARIANT) {
        // The caller's variant may be uninitialised, and VariantCopy would try to free whatever it
        // seemed to hold.
        VariantInit(static_cast<VARIANT*>(value));
        return VariantCopy(static_cast<VARIANT*>(value), static_cast<VARIANT*>(element));
    } else {
        std::memcpy(value, element, a->cbElements);
    }
    return S_OK;
}

// Copies plain elements as one block and owning elements one at a time through
// SafeArrayPutElement, so each gets its own string, reference or variant. The new array starts
// unlocked even when the source is locked.
HRESULT SafeArrayCopy(SAFEARRAY* a, SAFEARRAY** copy)
{
    if (!a || !copy)
        return E_INVALIDARG;
    *copy = nullptr;
    SAFEARRAY* c = SafeArrayCreate(blockOf(a)->vt, 1, a->rgsabound);
    if (!c)
        return E_OUTOFMEMORY;
    if (!(a->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT))) {
        if (c->pvData)
            std::memcpy(c->pvData, a->pvData, static_cast<size_t>(a->rgsabound[0].cElements) * a->cbElements);
        *copy = c;
        return S_OK;
    }
    for (ULONG i = 0; i < a->rgsabound[0].cElements; ++i) {
        // SafeArrayPutElement takes caller indexes, so the position is shifted by the lower bound:
        // with lower bound 5, position 0 becomes index 5.
        LONG index = static_cast<LONG>(a->rgsabound[0].lLbound + static_cast<LONGLONG>(i));
        void* element = elementAt(a, &index);
        HRESULT hr = S_OK;
        if (a->fFeatures & FADF_BSTR) {
            // Null strings, like null interfaces below, are skipped: SafeArrayPutElement refuses
            // null, and the new slot is already zero.
            if (*static_cast<BSTR*>(element))
                hr = SafeArrayPutElement(c, &index, *static_cast<BSTR*>(element));
        }
        else if (a->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            if (*static_cast<IUnknown**>(element))
                hr = SafeArrayPutElement(c, &index, *static_cast<IUnknown**>(element));
        } else
            hr = SafeArrayPutElement(c, &index, element);
        if (FAILED(hr)) {
            // Frees the elements copied so far too; the slots not reached are still zero and
            // release nothing.
            SafeArrayDestroy(c);
            return hr;
        }
    }
    *copy = c;
    return S_OK;
}
