/*
 * Finds the type library description a module exports, answers which event interface a coclass
 * names as default, and writes or removes the matching registry keys. Registration and removal
 * build their key paths with the same helpers, guidText and versionText, so the two must stay in
 * step. Registry calls report LONG codes, which result turns into HRESULTs at the end; a failed
 * string allocation becomes E_OUTOFMEMORY, so no bad_alloc leaves the two registration functions.
 */
#include "platform/com/TypeLib.h"

#include <cstdio>
#include <new>
#include <string>

#include "platform/com/ComRuntime.h"
#include "platform/com/Resources.h"
#include "platform/com/WideText.h"
#include "platform/win32/registry.h"

namespace com {

namespace {

using namespace win32;

// The marshaller the system uses for interfaces described by a type library.
const char16_t kTypeLibMarshaler[] = u"{00020424-0000-0000-C000-000000000046}";

std::u16string guidText(const GUID& g)
{
    // A GUID in braces takes 38 characters and its terminator one more, so 40 is enough.
    WCHAR text[40];
    StringFromGUID2(g, text, 40);
    return text;
}

// Both numbers are written in hexadecimal: version 1.10 becomes "1.a". The longest text,
// "ffff.ffff", fits the buffer easily.
std::u16string versionText(const TypeLibrary& lib)
{
    char text[24];
    std::snprintf(text, sizeof text, "%x.%x", lib.majorVersion, lib.minorVersion);
    return WideFromUtf8(text);
}

// Creates the key or opens an existing one, then sets one string value; a null name sets the key's
// default value.
LONG setString(HKEY parent, const std::u16string& subKey, const WCHAR* name, const std::u16string& value)
{
    HKEY key = nullptr;
    LONG r = RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    // The size is in bytes and counts the terminator: "0" is stored as 4 bytes.
    r = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return r;
}

HRESULT result(LONG r) { return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r); }

// Interfaces are what the marshaller is registered for; coclasses, enums and records get no key.
bool isInterface(const TypeLibEntry& entry)
{
    return (entry.kind == TypeKind::Interface || entry.kind == TypeKind::DispInterface) && entry.guid;
}

} // namespace

const TypeLibrary* ModuleTypeLibrary(win32::HINSTANCE module)
{
    // The exported symbol is itself a pointer to the library, so the address found is a pointer to
    // a pointer and is followed once.
    auto* resource = static_cast<const TypeLibrary* const*>(FindModuleResource(module, kTypeLibraryResourceSymbol));
    return resource ? *resource : nullptr;
}

// The first entry with the class id decides: if it has no default source, the search ends with
// E_FAIL. On either failure *iid is left as the zero GUID.
HRESULT GetDefaultSourceInterface(const TypeLibrary& library, REFCLSID clsid, IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = GUID{};
    for (size_t i = 0; i < library.entryCount; ++i) {
        const TypeLibEntry& entry = library.entries[i];
        if (entry.kind != TypeKind::CoClass || !entry.guid || *entry.guid != clsid)
            continue;
        // Both bits must be set. Flags 3 match, while a source that is not the default (2) or a
        // default that is not a source (1) is passed over.
        constexpr int kDefaultSource = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
        for (size_t j = 0; j < entry.implTypeCount; ++j) {
            if ((entry.implTypes[j].flags & kDefaultSource) == kDefaultSource && entry.implTypes[j].iid) {
                *iid = *entry.implTypes[j].iid;
                return S_OK;
            }
        }
        return E_FAIL;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

// Writes the version key and its subkeys first, then the keys of each interface. Each step runs
// only if the one before succeeded, so the first error is the one returned; keys written up to
// then stay.
HRESULT RegisterTypeLib(const TypeLibrary& lib, const char16_t* modulePath)
{
    if (!lib.libid || !modulePath || !*modulePath)
        return E_INVALIDARG;
    try {
        std::u16string path(modulePath);
        // Everything before the last slash: "/opt/app/lib.so" gives "/opt/app", and a path without
        // a slash gives an empty folder.
        std::u16string folder = path.substr(0, path.rfind(u'/') == std::u16string::npos ? 0 : path.rfind(u'/'));
        std::u16string libKey = u"TypeLib\\" + guidText(*lib.libid);
        std::u16string verKey = libKey + u"\\" + versionText(lib);
        char locale[16];
        // The locale is a key name in hexadecimal without leading zeros: 1033 becomes "409", and 0
        // becomes "0".
        std::snprintf(locale, sizeof locale, "%x", static_cast<unsigned>(lib.locale));
        LONG r = setString(HKEY_CLASSES_ROOT, verKey, nullptr, std::u16string(WideView(lib.helpString)));
        if (r == ERROR_SUCCESS)
            r = setString(HKEY_CLASSES_ROOT, verKey + u"\\" + WideFromUtf8(locale) + u"\\win32", nullptr, path);
        if (r == ERROR_SUCCESS)
            r = setString(HKEY_CLASSES_ROOT, verKey + u"\\FLAGS", nullptr, u"0");
        if (r == ERROR_SUCCESS)
            r = setString(HKEY_CLASSES_ROOT, verKey + u"\\HELPDIR", nullptr, folder);
        for (size_t i = 0; r == ERROR_SUCCESS && i < lib.entryCount; ++i) {
            const TypeLibEntry& itf = lib.entries[i];
            if (!isInterface(itf))
                continue;
            std::u16string key = u"Interface\\" + guidText(*itf.guid);
            r = setString(HKEY_CLASSES_ROOT, key, nullptr, std::u16string(WideView(itf.name)));
            if (r == ERROR_SUCCESS)
                r = setString(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid32", nullptr, kTypeLibMarshaler);
            if (r == ERROR_SUCCESS)
                r = setString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, guidText(*lib.libid));
            if (r == ERROR_SUCCESS)
                r = setString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version", versionText(lib));
        }
        return result(r);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Deletes the interface keys first, then this version's key, then the library's key if it is
// empty.
HRESULT UnRegisterTypeLib(const TypeLibrary& lib)
{
    if (!lib.libid)
        return E_INVALIDARG;
    try {
        for (size_t i = 0; i < lib.entryCount; ++i) {
            if (!isInterface(lib.entries[i]))
                continue;
            std::u16string key = u"Interface\\" + guidText(*lib.entries[i].guid);
            LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
            // A key that is already gone counts as removed, so unregistering twice, or after a
            // partial registration, still succeeds.
            if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
                return result(r);
        }
        std::u16string libKey = u"TypeLib\\" + guidText(*lib.libid);
        LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, (libKey + u"\\" + versionText(lib)).c_str());
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
            return result(r);
        HKEY key = nullptr;
        // Other versions of the library are subkeys here; while one is left, the shared key has to
        // stay.
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            DWORD subKeys = 0;
            RegQueryInfoKeyW(key, &subKeys, nullptr);
            RegCloseKey(key);
            if (subKeys == 0)
                RegDeleteTreeW(HKEY_CLASSES_ROOT, libKey.c_str());
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace com
