/*
 * Finds a module's version block by loading the module and looking up its exported symbol. The
 * size call and the copy call each read the image afresh, while the query works only on the block
 * the caller already holds. The usual order is size, copy, query.
 */
#include "platform/win32/version.h"

#include <cstring>
#include <string>

#include <dlfcn.h>

#include "platform/com/WideText.h"

namespace win32 {

namespace {

// Reads the block through the loader: the file is looked at only when it is a loadable
// image, and is left loaded as often as it was before.
bool readResource(const WCHAR* fileName, VersionResource& out)
{
    std::u16string_view name = com::WideView(fileName);
    if (name.empty())
        return false;
    std::string path = com::Utf8FromWide(name);
    // RTLD_NOLOAD yields a handle only if the image is already in the process; otherwise the
    // second dlopen loads it, which runs its initialisers.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return false;
    bool found = false;
    auto* resource = static_cast<const VersionResource*>(dlsym(handle, kVersionResourceSymbol));
    if (resource && resource->length == sizeof(VersionResource) &&
        resource->fixed.dwSignature == kFixedFileInfoSignature) {
        // Copied before dlclose, because the symbol's memory may be unmapped with the image.
        out = *resource;
        found = true;
    }
    dlclose(handle);
    return found;
}

} // namespace

DWORD GetFileVersionInfoSizeW(const WCHAR* fileName, DWORD* handle)
{
    if (handle)
        *handle = 0;
    VersionResource r;
    return readResource(fileName, r) ? static_cast<DWORD>(sizeof(VersionResource)) : 0;
}

BOOL GetFileVersionInfoW(const WCHAR* fileName, DWORD, DWORD size, void* data)
{
    VersionResource r;
    if (!data || size < sizeof(VersionResource) || !readResource(fileName, r))
        return 0;
    std::memcpy(data, &r, sizeof r);
    return 1;
}

BOOL VerQueryValueW(const void* block, const WCHAR* subBlock, void** buffer, UINT* length)
{
    if (!block || !buffer || !length || com::WideView(subBlock) != u"\\")
        return 0;
    auto* r = static_cast<const VersionResource*>(block);
    // The result points into the caller's block, so it is valid only as long as that block.
    if (r->length != sizeof(VersionResource) || r->fixed.dwSignature != kFixedFileInfoSignature)
        return 0;
    *buffer = const_cast<VS_FIXEDFILEINFO*>(&r->fixed);
    *length = sizeof(VS_FIXEDFILEINFO);
    return 1;
}

} // namespace win32
