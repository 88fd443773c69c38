/*
 * Declares the interface that answers, for a given interface identifier, whether it supports error
 * information.
 */
#pragma once
// ISupportErrorInfo of the COM stand-in.
#include "platform/com/Unknown.h"

inline constexpr IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};
