#pragma once
// Stand-in for the system registry: the HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE trees with
// string and 32-bit number values. Key and value names compare without regard to ASCII case.
// When the environment variable TSF_REGISTRY_FILE names a file, every call reads the trees
// from it and every change writes them back, so separate processes (a registration run and a
// later host) see one registry; without it the trees live in the process only.
#include <cstdint>
#include <string>

#include "platform/com/HResult.h"

namespace win32 {

struct RegistryKey;
using HKEY = RegistryKey*;
using REGSAM = DWORD;

HKEY ClassesRootKey();
HKEY LocalMachineKey();
#define HKEY_CLASSES_ROOT (::win32::ClassesRootKey())
#define HKEY_LOCAL_MACHINE (::win32::LocalMachineKey())

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The environment variable naming the registry file.
constexpr const char* kRegistryFileVariable = "TSF_REGISTRY_FILE";

// Keys: a subkey path of names joined by '\'; null or empty names the key itself.
LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* keyClass, DWORD options, REGSAM access,
                     void* security, HKEY* result, DWORD* disposition);
LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCloseKey(HKEY key);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, as the system does).
LONG RegDeleteKeyW(HKEY key, const WCHAR* subKey);
// Deletes a key with everything below it; a null or empty subkey empties the key itself.
LONG RegDeleteTreeW(HKEY key, const WCHAR* subKey);

// Values: a null or empty name is the key's default value. REG_SZ data is UTF-16 with its
// terminating 0 counted in the size; REG_DWORD data is 4 bytes.
LONG RegSetValueExW(HKEY key, const WCHAR* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// data null asks for the size only; a buffer too small gives ERROR_MORE_DATA with the size.
LONG RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegDeleteValueW(HKEY key, const WCHAR* name);

// Enumeration in the order the names were created. nameSize is in characters, in and out
// (out without the 0); past the last entry: ERROR_NO_MORE_ITEMS.
LONG RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD* reserved, WCHAR* keyClass,
                   DWORD* classSize, FILETIME* lastWrite);
LONG RegEnumValueW(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize);
LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values);

// The trees as text, one line per key ("[HKCR\A\B]") followed by its values, in creation
// order: the registry file's own format, which tests compare.
std::string RegistryText();
// Drops every key and value (and, with a file, writes the empty registry).
void RegistryClear();
// The system's reason (an errno value) the registry file last failed to be written for, which
// a call then answered with ERROR_CANTWRITE; 0 when none failed since it was last cleared.
int RegistryWriteError(bool clear = false);

} // namespace win32
