/*
 * Looks up data that a loaded module exports under a symbol name, and reads strings from one such
 * symbol, a table of ids and texts. LoadStringW gets the table through FindModuleResource, which
 * takes the instance handle to be the module's load address and answers null on failure;
 * LoadStringW turns that into 0.
 */
#include "platform/com/Resources.h"

#include <cstring>
#include <string>

#include <dlfcn.h>

namespace com {

const void* FindModuleResource(win32::HINSTANCE module, const char* symbol)
{
    Dl_info info{};
    if (!module || !symbol || !dladdr(module, &info) || !info.dli_fname)
        return nullptr;
    // Only a module that is loaded already is asked; its load count is left as it was.
    void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    // dlsym on a handle also searches the libraries the module depends on, so the address found
    // may belong to one of them; the base address comparison below rejects that.
    const void* found = dlsym(handle, symbol);
    dlclose(handle);
    Dl_info owner{};
    if (!found || !dladdr(found, &owner) || owner.dli_fbase != module)
        return nullptr;
    return found;
}

int LoadStringW(win32::HINSTANCE module, UINT id, WCHAR* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    auto* table = static_cast<const StringTable*>(FindModuleResource(module, kStringTableResourceSymbol));
    if (!table)
        return 0;
    for (size_t i = 0; i < table->count; ++i) {
        const StringResource& entry = table->entries[i];
        if (entry.id != id || !entry.text)
            continue;
        size_t length = std::char_traits<char16_t>::length(entry.text);
        // One unit is kept for the terminator: with size 4, "Hello" is cut to "Hel" and 3 is
        // returned.
        if (length > static_cast<size_t>(size - 1))
            length = static_cast<size_t>(size - 1);
        std::memcpy(buffer, entry.text, length * sizeof(WCHAR));
        buffer[length] = 0;
        return static_cast<int>(length);
    }
    return 0;
}

} // namespace com
