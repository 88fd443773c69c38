#pragma once
// Type-library registration. A module describes its library (identifier, version, locale,
// help string and the interfaces it declares for marshalling); registration writes the
// library's key and one key per interface below HKEY_CLASSES_ROOT, as the system does.
#include <cstddef>

#include "platform/com/ComTypes.h"
#include "platform/com/HResult.h"

namespace com {

struct TypeLibInterface {
    const char16_t* name;
    const IID* iid;
};

struct TypeLibrary {
    const GUID* libid;
    WORD majorVersion;
    WORD minorVersion;
    DWORD locale;
    const char16_t* helpString;
    const TypeLibInterface* interfaces;
    size_t interfaceCount;
};

// TypeLib\{libid}\<major>.<minor> = help string, with "0\win32" = path, "FLAGS" = "0" and
// "HELPDIR" = the path's folder; Interface\{iid} = name with ProxyStubClsid32 and TypeLib.
HRESULT RegisterTypeLib(const TypeLibrary& library, const char16_t* modulePath);
// Removes the keys registration wrote; the library's key only when no other version is left.
HRESULT UnRegisterTypeLib(const TypeLibrary& library);

} // namespace com
