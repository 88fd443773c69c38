/*
 * Asks the dynamic loader, through dladdr, which loaded image holds an address, and answers with
 * that image's base address or its path as UTF-16.
 */
#include "platform/win32/module.h"

#include <cstring>
#include <string>

#include <dlfcn.h>

#include "platform/com/WideText.h"

namespace win32 {

HINSTANCE ModuleFromAddress(const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info))
        return nullptr;
    return info.dli_fbase;
}

DWORD GetModuleFileNameW(HMODULE module, WCHAR* name, DWORD size)
{
    if (!name || size == 0)
        return 0;
    Dl_info info{};
    if (!module || !dladdr(module, &info) || !info.dli_fname || !*info.dli_fname) {
        name[0] = 0;
        return 0;
    }
    std::string path = info.dli_fname;
    if (path[0] != '/') {
        // A name the loader kept relative: resolve it, as the system reports full paths.
        if (char* full = realpath(info.dli_fname, nullptr)) {
            path = full;
            free(full);
        }
    }
    std::u16string wide = com::WideFromUtf8(path);
    DWORD n = static_cast<DWORD>(wide.size());
    // The 0 needs a place too, so n equal to size is already a cut: "/a/b" with size 4 gives "/a/"
    // and returns 4, while size 5 holds it whole.
    if (n >= size) {
        std::memcpy(name, wide.data(), (size - 1) * sizeof(WCHAR));
        name[size - 1] = 0;
        return size;
    }
    std::memcpy(name, wide.data(), n * sizeof(WCHAR));
    name[n] = 0;
    return n;
}

} // namespace win32
