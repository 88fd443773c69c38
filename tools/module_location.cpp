/*
 * Finds the filter module on the disk or in the registry and reads its version. The search starts
 * from the program's own folder, not the current one, and prefers the installed layout to the
 * build's. The relative folders and the module's name are macros joined into the path when the
 * code is compiled.
 */
#include "tools/module_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "filter/host/TsFilter.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/WideText.h"
#include "platform/win32/version.h"

namespace {

// The folder of the running program (links resolved), or "." when the system does not say.
std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminating zero and cuts silently, so the length is passed on and a full
    // buffer counts as failure.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return ".";
    const std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : program.substr(0, slash);
}

bool isFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The path without "." and ".." steps, as the registry keeps it.
std::string fullPath(const std::string& path)
{
    char resolved[PATH_MAX];
    // A path that realpath cannot resolve is returned unchanged.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

std::string FilterModulePath()
{
    const std::string folder = programFolder();
    const std::string installed = folder + "/" TSF_MODULE_FROM_INSTALL "/" TSF_MODULE_FILE;
    if (isFile(installed))
        return fullPath(installed);
    const std::string built = folder + "/" TSF_MODULE_FROM_BUILD "/" TSF_MODULE_FILE;
    if (isFile(built))
        return fullPath(built);
    return installed;
}

std::string RegisteredModulePath()
{
    CLSID clsid{};
    std::u16string path;
    if (FAILED(CLSIDFromProgID(kTsFilterProgId, &clsid)) || !com::InprocServerPath(clsid, path))
        return "";
    return com::Utf8FromWide(path);
}

std::string ModuleFileVersion(const std::string& path)
{
    const std::u16string name = com::WideFromUtf8(path);
    DWORD handle = 0;
    // A size of 0 means there is no version block to read, so nothing is allocated.
    const DWORD size = win32::GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0)
        return "";
    std::vector<unsigned char> block(size);
    void* fixed = nullptr;
    UINT length = 0;
    // The query for the root entry sets fixed to a place inside block, so block has to outlive its
    // use. The length is checked before the pointer is read as the structure.
    if (!win32::GetFileVersionInfoW(name.c_str(), handle, size, block.data()) ||
        !win32::VerQueryValueW(block.data(), u"\\", &fixed, &length) || length < sizeof(win32::VS_FIXEDFILEINFO))
        return "";
    const auto* info = static_cast<const win32::VS_FIXEDFILEINFO*>(fixed);
    const unsigned high = info->dwFileVersionMS, low = info->dwFileVersionLS;
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
    return text;
}
