/*
 * Declares the interface through which a class object makes instances, adding two entries after
 * the three inherited from IUnknown.
 */
#pragma once
// IClassFactory of the COM stand-in.
#include "platform/com/Unknown.h"

inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};
