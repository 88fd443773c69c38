#include "platform/win32/temp_names.h"

#include <cerrno>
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

// The template "<folder>/<prefix>XXXXXX<suffix>" as a writable buffer; empty when either
// part would reach into another folder.
std::vector<char> TempTemplate(const std::string& folder, const char* prefix, const std::string& suffix)
{
    if (!prefix || std::strchr(prefix, '/') || suffix.find('/') != std::string::npos)
        return {};
    std::string pattern = folder;
    if (pattern.empty() || pattern.back() != '/')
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
    std::vector<char> name = TempTemplate(UserTempFolder(), prefix, "");
    // mkdtemp makes the folder with mode 0700 and never reuses an existing name.
    if (name.empty() || !mkdtemp(name.data()))
        return "";
    return name.data();
}

std::string CreateTempFile(const char* prefix, const char* suffix)
{
    if (!suffix)
        suffix = "";
    std::vector<char> name = TempTemplate(UserTempFolder(), prefix, suffix);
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

constexpr size_t kUniqueLength = 6; // the X's of the template
constexpr int kAttempts = 8;

TempStepHook g_stepHook = nullptr;

void step(TempStep reached)
{
    if (g_stepHook)
        g_stepHook(reached);
}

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

bool isGone(int folder, const char* name)
{
    struct stat st;
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

void removeFile(int folder, const char* name) { ::unlinkat(folder, name, 0); }

// Makes the item itself, exclusively: never an existing file, folder or link.
bool makeItem(const std::string& path, TempItemKind kind)
{
    if (kind == TempItemKind::Folder)
        return ::mkdir(path.c_str(), 0700) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Deletes a lock of ours that guards nothing and lets go of it; -1 with errno kept.
int dropLock(const char* name, int fd)
{
    const int error = errno;
    ::unlink(name);
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

void SetTempStepHook(TempStepHook hook) { g_stepHook = hook; }

int TakeTempLock(const std::string& lockPath, bool create) { return takeLockAt(AT_FDCWD, lockPath.c_str(), create); }

int CreateLockedTempItem(const std::string& folder, const char* prefix, const char* suffix, TempItemKind kind,
                         std::string& itemPath)
{
    const std::string lockSuffix = std::string(suffix ? suffix : "") + kTempLockSuffix;
    const std::vector<char> pattern = TempTemplate(folder, prefix, lockSuffix);
    if (pattern.empty()) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::vector<char> name = pattern;
        // mkostemps opens with O_CREAT | O_EXCL and mode 0600.
        const int fd = ::mkostemps(name.data(), static_cast<int>(lockSuffix.size()), O_CLOEXEC);
        if (fd < 0)
            return -1;
        step(TempStep::LockMade);
        // A cleaner may take the new lock first and delete it: then another name.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!held && errno != EWOULDBLOCK)
            return dropLock(name.data(), fd);
        if (!held || !stillNamed(AT_FDCWD, name.data(), fd)) {
            ::close(fd);
            continue;
        }
        step(TempStep::LockTaken);
        std::string item(name.data(), name.size() - sizeof kTempLockSuffix);
        if (makeItem(item, kind)) {
            step(TempStep::ItemMade);
            itemPath = std::move(item);
            return fd;
        }
        // A name taken by an item without a lock: another name.
        if (errno != EEXIST)
            return dropLock(name.data(), fd);
        dropLock(name.data(), fd);
    }
    errno = EEXIST;
    return -1;
}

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
    const size_t lockLength = itemLength + sizeof kTempLockSuffix - 1;
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strlen(name) != lockLength || std::strncmp(name, prefix, prefixLength) != 0 ||
            std::strncmp(name + prefixLength + kUniqueLength, suffix, suffixLength) != 0 ||
            std::strcmp(name + itemLength, kTempLockSuffix) != 0)
            continue;
        const int lock = takeLockAt(::dirfd(dir), name, false);
        if (lock < 0)
            continue;
        const std::string item(name, itemLength);
        remove(::dirfd(dir), item.c_str());
        // An item that stays keeps its lock, for a later sweep.
        if (isGone(::dirfd(dir), item.c_str()))
            ::unlinkat(::dirfd(dir), name, 0);
        ::close(lock);
    }
    ::closedir(dir);
}

const std::string& OwnedTempFile::Create(const char* prefix, const char* suffix, bool removeAbandoned)
{
    return CreateIn(UserTempFolder(), prefix, suffix, removeAbandoned);
}

const std::string& OwnedTempFile::CreateIn(const std::string& folder, const char* prefix, const char* suffix,
                                           bool removeAbandoned)
{
    Remove();
    std::string path;
    const int lock = CreateLockedTempItem(folder, prefix, suffix, TempItemKind::File, path);
    if (lock < 0)
        return m_path;
    m_path = std::move(path);
    m_lock = lock;
    if (removeAbandoned)
        RemoveAbandonedTempItems(folder, prefix, suffix ? suffix : "", removeFile);
    return m_path;
}

void OwnedTempFile::Remove()
{
    if (m_path.empty())
        return;
    const bool gone = ::unlink(m_path.c_str()) == 0 || errno == ENOENT;
    step(TempStep::ItemRemoved);
    if (gone)
        ::unlink(LockPath().c_str());
    step(TempStep::LockRemoved);
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    m_path.clear();
}

} // namespace win32
