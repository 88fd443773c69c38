/*
 * Offers Win32-style file calls on top of POSIX descriptors. A handle is the address of a heap
 * object and counts as valid only while that address is in a locked table. CreateFileA opens and
 * registers, the other file calls look the handle up first, and CloseHandle takes it out and
 * deletes the object. Failures leave their code in a per-thread last error.
 */
#include "platform/win32/handles.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <new>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/handles_impl.h"
#include "platform/win32/immortal.h"

namespace win32 {

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

// Live handles, so that a stale or made-up handle is refused instead of followed.
std::mutex& tableLock()
{
    static std::mutex m;
    return m;
}
// Use the set only while holding tableLock().
std::unordered_set<void*>& table()
{
    static std::unordered_set<void*>* t = KeptForever(new std::unordered_set<void*>());
    return *t;
}

// Owns the descriptor: deleting the object closes it.
struct FileObject : detail::HandleObject {
    explicit FileObject(int f) : HandleObject(File), fd(f) {}
    ~FileObject() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

DWORD errorFromErrno(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_IO;
    }
}

// The cast holds because lookUpHandle answers only objects of kind File, which FileObject's
// constructor sets.
FileObject* fileOf(HANDLE handle)
{
    return static_cast<FileObject*>(detail::lookUpHandle(handle, detail::HandleObject::File));
}

} // namespace

namespace detail {

HANDLE registerHandle(HandleObject* object)
{
    std::lock_guard<std::mutex> guard(tableLock());
    table().insert(object);
    return object;
}

HandleObject* lookUpHandle(HANDLE handle, HandleObject::Kind kind)
{
    std::lock_guard<std::mutex> guard(tableLock());
    // Membership is tested by address alone, so the object is read only once it is known to be
    // live.
    if (handle && handle != INVALID_HANDLE_VALUE && table().count(handle)) {
        HandleObject* object = static_cast<HandleObject*>(handle);
        if (object->kind == kind)
            return object;
    }
    t_lastError = ERROR_INVALID_HANDLE;
    return nullptr;
}

} // namespace detail

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

HANDLE CreateFileA(const char* name, DWORD access, DWORD, void* security, DWORD disposition, DWORD,
                   HANDLE templateFile)
{
    // Security attributes and template files are refused, not ignored, and access must ask for
    // reading or writing.
    if (!name || !*name || security || templateFile || (access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    const bool reading = access & GENERIC_READ;
    const bool writing = access & GENERIC_WRITE;
    flags |= reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        // O_EXCL makes an existing file fail with EEXIST, which is reported as ERROR_FILE_EXISTS.
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!writing) {
            t_lastError = ERROR_INVALID_PARAMETER;
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        t_lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    // A new file is readable and writable by its owner only.
    const int fd = ::open(name, flags, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        t_lastError = errorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // POSIX lets a directory be opened for reading, so it is turned away here with the same error
    // that EISDIR gives when writing.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        t_lastError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    // Until the object exists nothing owns fd, so a failed allocation must close it by hand.
    FileObject* object = new (std::nothrow) FileObject(fd);
    if (!object) {
        ::close(fd);
        t_lastError = ERROR_NOT_ENOUGH_MEMORY;
        return INVALID_HANDLE_VALUE;
    }
    t_lastError = ERROR_SUCCESS;
    return detail::registerHandle(object);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped)
{
    if (read)
        *read = 0;
    FileObject* f = fileOf(file);
    if (!f)
        return FALSE;
    if (overlapped || !read || (!buffer && count)) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    DWORD done = 0;
    // read may deliver less than asked, so it is repeated until count is reached or the file ends.
    // At the end of the file the call still succeeds, with *read below count or 0.
    while (done < count) {
        const ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *read = done;
            // Bytes transferred before the error are still reported to the caller.
            t_lastError = errorFromErrno(errno);
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped)
{
    if (written)
        *written = 0;
    FileObject* f = fileOf(file);
    if (!f)
        return FALSE;
    if (overlapped || !written || (!buffer && count)) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    DWORD done = 0;
    // Repeats after partial writes, so success means that all count bytes were accepted.
    while (done < count) {
        const ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *written = done;
            t_lastError = errorFromErrno(errno);
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    *written = done;
    return TRUE;
}

// Works out the absolute target first and seeks once, so a refused move leaves the position alone.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method)
{
    FileObject* f = fileOf(file);
    if (!f)
        return INVALID_SET_FILE_POINTER;
    int whence;
    switch (method) {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        t_lastError = ERROR_INVALID_PARAMETER;
        return INVALID_SET_FILE_POINTER;
    }
    int64_t move = distance;
    // The halves form one signed 64-bit distance, with the low half taken as unsigned: *high -1
    // and distance -10 give -10, *high 1 and distance 0 give 4294967296.
    if (high)
        move = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                    static_cast<uint32_t>(distance));
    const off_t before = ::lseek(f->fd, 0, SEEK_CUR);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = before;
    } else if (whence == SEEK_END) {
        struct stat st;
        base = ::fstat(f->fd, &st) == 0 ? st.st_size : -1;
    }
    // A descriptor that cannot seek, such as a pipe, makes before negative and ends in ERROR_IO.
    if (before < 0 || base < 0 || (move < 0 && base + move < 0)) {
        t_lastError = before < 0 || base < 0 ? ERROR_IO : ERROR_NEGATIVE_SEEK;
        return INVALID_SET_FILE_POINTER;
    }
    // 0xFFFFFFFF is excluded as well, because that answer means failure.
    if (!high && base + move > static_cast<off_t>(0xFFFFFFFEu)) {
        // The 32-bit form cannot answer this position.
        t_lastError = ERROR_INVALID_PARAMETER;
        return INVALID_SET_FILE_POINTER;
    }
    const off_t at = ::lseek(f->fd, static_cast<off_t>(base + move), SEEK_SET);
    if (at < 0) {
        t_lastError = errorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    const uint64_t position = static_cast<uint64_t>(at);
    if (high)
        *high = static_cast<LONG>(position >> 32);
    // With high given, a valid low half can equal INVALID_SET_FILE_POINTER; the cleared error lets
    // the caller tell the two apart.
    t_lastError = ERROR_SUCCESS;
    return static_cast<DWORD>(position & 0xFFFFFFFFu);
}

BOOL CloseHandle(HANDLE handle)
{
    detail::HandleObject* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(tableLock());
        auto it = handle && handle != INVALID_HANDLE_VALUE ? table().find(handle) : table().end();
        if (it == table().end()) {
            t_lastError = ERROR_INVALID_HANDLE;
            return FALSE;
        }
        object = static_cast<detail::HandleObject*>(*it);
        // Removed under the lock, so of two threads closing the same handle only one gets to
        // delete the object. The deletion itself, which closes the descriptor, runs after the lock
        // is released.
        table().erase(it);
    }
    delete object;
    return TRUE;
}

} // namespace win32
