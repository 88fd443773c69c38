#pragma once
// Type libraries. A module describes its library (identifier, version, locale, help string
// and its entries in the library's order: coclasses with the interfaces they implement,
// interfaces, enums and records); registration writes the library's key and one key per
// interface below HKEY_CLASSES_ROOT, as the system does. A module carries its library as the
// exported symbol kTypeLibraryResourceSymbol (TSF_TYPE_LIBRARY_RESOURCE defines it).
#include <cstddef>

#include "platform/com/ComTypes.h"
#include "platform/com/HResult.h"
#include "platform/win32/module.h"

namespace com {

enum class TypeKind { CoClass, Interface, DispInterface, Enum, Record };

// Flags of an interface a coclass implements.
constexpr int IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr int IMPLTYPEFLAG_FSOURCE = 0x2;

struct TypeLibImplType {
    const IID* iid;
    int flags;
};

struct TypeLibEntry {
    TypeKind kind;
    const char16_t* name;
    const GUID* guid;           // null for enums and records, which have none here
    const char16_t* docString;  // null when there is none
    const TypeLibImplType* implTypes; // a coclass's interfaces, in order
    size_t implTypeCount;
};

struct TypeLibrary {
    const GUID* libid;
    WORD majorVersion;
    WORD minorVersion;
    DWORD locale;
    const char16_t* helpString;
    const TypeLibEntry* entries;
    size_t entryCount;
};

constexpr const char* kTypeLibraryResourceSymbol = "TsfTypeLibraryResource";

// The library a loaded module carries; null when it carries none. It lives as long as the
// module stays loaded.
const TypeLibrary* ModuleTypeLibrary(win32::HINSTANCE module);

// The interface a coclass names as its default source: S_OK with it in *iid;
// TYPE_E_ELEMENTNOTFOUND when the library has no such coclass, E_FAIL when it names none.
HRESULT GetDefaultSourceInterface(const TypeLibrary& library, REFCLSID clsid, IID* iid);

// TypeLib\{libid}\<major>.<minor> = help string, with "0\win32" = path, "FLAGS" = "0" and
// "HELPDIR" = the path's folder; Interface\{iid} = name with ProxyStubClsid32 and TypeLib.
HRESULT RegisterTypeLib(const TypeLibrary& library, const char16_t* modulePath);
// Removes the keys registration wrote; the library's key only when no other version is left.
HRESULT UnRegisterTypeLib(const TypeLibrary& library);

} // namespace com

// Defines the module's type library resource.
#define TSF_TYPE_LIBRARY_RESOURCE(library)                                                                             \
    extern "C" __attribute__((visibility("default"), used)) const ::com::TypeLibrary* const TsfTypeLibraryResource =   \
        &(library)
