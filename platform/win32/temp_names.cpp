#include "platform/win32/temp_names.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

std::string UserTempFolder()
{
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

DWORD GetTempPathA(DWORD size, char* buffer)
{
    std::string path = UserTempFolder();
    if (path.back() != '/')
        path += '/';
    const DWORD length = static_cast<DWORD>(path.size());
    if (!buffer || size < length + 1)
        return length + 1;
    std::memcpy(buffer, path.c_str(), length + 1);
    return length;
}

namespace {

// The template "<temp folder>/<prefix>XXXXXX<suffix>" as a writable buffer; empty when either
// part would reach into another folder.
std::vector<char> TempTemplate(const char* prefix, const char* suffix)
{
    if (!prefix || std::strchr(prefix, '/') || std::strchr(suffix, '/'))
        return {};
    std::string pattern = UserTempFolder();
    if (pattern.back() != '/')
        pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX";
    pattern += suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return name;
}

} // namespace

std::string CreatePrivateTempFolder(const char* prefix)
{
    std::vector<char> name = TempTemplate(prefix, "");
    // mkdtemp makes the folder with mode 0700 and never reuses an existing name.
    if (name.empty() || !mkdtemp(name.data()))
        return "";
    return name.data();
}

std::string CreateTempFile(const char* prefix, const char* suffix)
{
    if (!suffix)
        suffix = "";
    std::vector<char> name = TempTemplate(prefix, suffix);
    if (name.empty())
        return "";
    // mkstemps opens with O_CREAT | O_EXCL and mode 0600.
    const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0)
        return "";
    close(fd);
    return name.data();
}

} // namespace win32
