#pragma once
// Version blocks. A module carries its block as the exported data symbol named by
// kVersionResourceSymbol (TSF_VERSION_RESOURCE defines it); the version calls find it by
// the module's path. A file without one has no version information.
#include "platform/com/ComTypes.h"

namespace win32 {

struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BDu;

// The block as a module stores it: its length, then the fixed information.
struct VersionResource {
    DWORD length;
    VS_FIXEDFILEINFO fixed;
};

constexpr const char* kVersionResourceSymbol = "TsfVersionResource";

// The size of the file's version information, 0 when it has none.
DWORD GetFileVersionInfoSizeW(const WCHAR* fileName, DWORD* handle);
// Copies the version information into data (at most size bytes); 0 on failure.
BOOL GetFileVersionInfoW(const WCHAR* fileName, DWORD handle, DWORD size, void* data);
// subBlock "\" gives the fixed information; anything else fails.
BOOL VerQueryValueW(const void* block, const WCHAR* subBlock, void** buffer, UINT* length);

} // namespace win32

#define TSF_MAKE_VERSION_WORD(high, low) ((static_cast<DWORD>(high) << 16) | static_cast<DWORD>(low))

// Defines the module's version block: file version a.b.c.d, product version e.f.g.h.
#define TSF_VERSION_RESOURCE(a, b, c, d, e, f, g, h)                                                                   \
    extern "C" __attribute__((visibility("default"), used)) const ::win32::VersionResource TsfVersionResource = {    \
        sizeof(::win32::VersionResource),                                                                              \
        {::win32::kFixedFileInfoSignature, 0x00010000u, TSF_MAKE_VERSION_WORD(a, b), TSF_MAKE_VERSION_WORD(c, d),      \
         TSF_MAKE_VERSION_WORD(e, f), TSF_MAKE_VERSION_WORD(g, h), 0x3Fu, 0, 0x40004u, 2u, 0, 0, 0}};
