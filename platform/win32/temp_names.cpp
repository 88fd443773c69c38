#include "platform/win32/temp_names.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

namespace {

constexpr const char kLockSuffix[] = ".lock";
constexpr size_t kUniqueLength = 6; // the X's of the template

// An owner that ended deletes its lock's name before letting go of it: a lock taken after
// that is no longer the file at the name, and proves nothing about what lies there now.
bool stillNamed(int folder, const char* name, int lock)
{
    struct stat held, named;
    return ::fstat(lock, &held) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A new lock is made and then taken: a cleaner may take it in between and remove it with
// what it guards, so a lock whose name is gone once taken guards nothing.
int takeLockAt(int folder, const char* name, bool create)
{
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
    const int fd = ::openat(folder, name, flags, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(folder, name, fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removeFile(int folder, const char* name) { ::unlinkat(folder, name, 0); }

} // namespace

int TakeTempLock(const std::string& lockPath, bool create) { return takeLockAt(AT_FDCWD, lockPath.c_str(), create); }

void RemoveAbandonedTempItems(const std::string& folder, const char* prefix, const char* suffix,
                              TempItemRemover remove)
{
    if (!prefix || !suffix || !remove)
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const size_t prefixLength = std::strlen(prefix);
    const size_t suffixLength = std::strlen(suffix);
    const size_t itemLength = prefixLength + kUniqueLength + suffixLength;
    const size_t lockLength = itemLength + sizeof kLockSuffix - 1;
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strlen(name) != lockLength || std::strncmp(name, prefix, prefixLength) != 0 ||
            std::strncmp(name + prefixLength + kUniqueLength, suffix, suffixLength) != 0 ||
            std::strcmp(name + itemLength, kLockSuffix) != 0)
            continue;
        const int lock = takeLockAt(::dirfd(dir), name, false);
        if (lock < 0)
            continue;
        remove(::dirfd(dir), std::string(name, itemLength).c_str());
        ::unlinkat(::dirfd(dir), name, 0);
        ::close(lock);
    }
    ::closedir(dir);
}

const std::string& OwnedTempFile::Create(const char* prefix, const char* suffix, bool removeAbandoned)
{
    Remove();
    // A lock name left by a cleaner that has not yet deleted it makes the file unusable: another.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string path = CreateTempFile(prefix, suffix);
        if (path.empty())
            break;
        const int lock = TakeTempLock(path + kLockSuffix, true);
        if (lock < 0) {
            ::unlink(path.c_str());
            continue;
        }
        m_path = std::move(path);
        m_lock = lock;
        if (removeAbandoned)
            RemoveAbandonedTempItems(UserTempFolder(), prefix, suffix ? suffix : "", removeFile);
        break;
    }
    return m_path;
}

void OwnedTempFile::Remove()
{
    if (m_path.empty())
        return;
    ::unlink((m_path + kLockSuffix).c_str());
    ::unlink(m_path.c_str());
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    m_path.clear();
}

} // namespace win32
