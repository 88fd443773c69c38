#pragma once
// The process-wide part of the COM stand-in: class objects registered by the process,
// ProgIDs named in the process or in the registry, in-process servers loaded from the path
// their class key names, and task memory. It is built as a shared library of its own so
// that a host and every module it loads see one table, as they would see one system.
#include <cstddef>
#include <string>

#include "platform/com/ClassFactory.h"

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_ALL = 0x17, // the class context hosts create their objects with
};

enum REGCLS : DWORD { REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1 };

HRESULT CoInitialize(void* reserved);
void CoUninitialize();

void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits; answers the characters
// written with the 0 (39), or 0 when max is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int max);
// Braces required, digits of either case; CO_E_CLASSSTRING for anything else.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);

// The process's own ProgIDs first, then HKEY_CLASSES_ROOT\<ProgID>\CLSID. Unknown:
// CO_E_CLASSSTRING, with *clsid zeroed.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);

// Class objects registered by the process first; then, for an in-process context, the
// server named by HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, loaded once and asked
// through its DllGetClassObject. Not registered: REGDB_E_CLASSNOTREG; the server does not
// load: CO_E_DLLNOTFOUND; it exports no DllGetClassObject: CO_E_ERRORINDLL.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// Unloads every loaded server whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

namespace com {

// Names a ProgID for the process (the host's own classes, which have no registry entries);
// a later call for the same ProgID replaces the class. RevokeProgID forgets it.
HRESULT RegisterProgID(LPCOLESTR progId, REFCLSID clsid);
HRESULT RevokeProgID(LPCOLESTR progId);

// The in-process server HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names; false when
// none is named.
bool InprocServerPath(REFCLSID clsid, std::u16string& path);

// The number of in-process servers currently loaded.
size_t LoadedServerCount();

} // namespace com
