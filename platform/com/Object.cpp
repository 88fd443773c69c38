/*
 * Looks an interface up in a class's table, where the first matching entry wins and the caller
 * adds the reference.
 */
#include "platform/com/Object.h"

namespace com {

HRESULT FindInterface(void* object, const InterfaceEntry* entries, size_t count, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!object || !entries || count == 0)
        return E_NOINTERFACE;
    // Answering from the same entry each time keeps the object's identity pointer constant.
    if (riid == IID_IUnknown) {
        *out = entries[0].cast(object);
        return S_OK;
    }
    for (size_t i = 0; i < count; ++i) {
        if (*entries[i].iid == riid) {
            *out = entries[i].cast(object);
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

} // namespace com
