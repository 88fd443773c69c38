#pragma once
// The objects behind this layer's handles; private to platform/win32.
#include "platform/win32/handles.h"

namespace win32 {
namespace detail {

struct HandleObject {
    enum Kind { File, Event };
    explicit HandleObject(Kind k) : kind(k) {}
    virtual ~HandleObject() = default;
    const Kind kind;
};

// Registers a new handle object; the handle is its address.
HANDLE registerHandle(HandleObject* object);
// The object of a live handle of that kind, or null (last error: ERROR_INVALID_HANDLE).
HandleObject* lookUpHandle(HANDLE handle, HandleObject::Kind kind);

} // namespace detail
} // namespace win32
