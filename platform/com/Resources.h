#pragma once
// Module resources. A module carries each kind of resource as an exported data symbol of its
// own; a resource is looked up in the loaded module that a given instance handle names, and
// lives as long as that module stays loaded. The string table is one such resource
// (TSF_STRING_TABLE_RESOURCE defines it).
#include <cstddef>

#include "platform/com/ComTypes.h"
#include "platform/win32/module.h"

namespace com {

// The data symbol of that name defined by the module itself (not by a library it uses);
// null when the module is not loaded or defines none.
const void* FindModuleResource(win32::HINSTANCE module, const char* symbol);

struct StringResource {
    UINT id;
    const char16_t* text;
};

struct StringTable {
    const StringResource* entries;
    size_t count;
};

constexpr const char* kStringTableResourceSymbol = "TsfStringTableResource";

// Copies string id of the module's table into buffer, cut to size - 1 units and 0-terminated;
// answers the units copied without the 0, and 0 when the string does not exist or buffer has
// no room.
int LoadStringW(win32::HINSTANCE module, UINT id, WCHAR* buffer, int size);

} // namespace com

// Defines the module's string table from an array of StringResource.
#define TSF_STRING_TABLE_RESOURCE(entries)                                                                             \
    extern "C" __attribute__((visibility("default"), used)) const ::com::StringTable TsfStringTableResource = {       \
        entries, sizeof(entries) / sizeof((entries)[0])}
