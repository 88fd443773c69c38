/*
 * Serves a file opened for reading as a stream whose clones share one descriptor.
 * CreateStreamOnFile opens and checks the file, wraps the descriptor in an OpenFile and gives that
 * to the first FileStream; the last stream destroyed closes it. Each stream keeps its own
 * m_position and reads regular files at that offset. Other files are read in sequence, and there
 * m_position merely counts the bytes delivered.
 */
#include "platform/com/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/com/ComRuntime.h"
#include "platform/com/StreamBase.h"
#include "platform/com/WideText.h"

namespace {

// Shared by a stream and its clones.
struct OpenFile {
    // Owned jointly by the streams counted in users, and closed when that count falls to zero.
    int fd;
    // True only for a regular file; it selects pread over read and decides whether Seek can move
    // and Clone is allowed.
    bool seeks;
    std::u16string name;
    ULONG users;
};

class FileStream final : public com::StreamBase {
public:
    explicit FileStream(OpenFile* file) : m_file(file) { ++m_file->users; }

    // Fills buffer as far as the file goes: a pipe hands its bytes in pieces.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        ULONG done = 0;
        while (done < count) {
            char* at = static_cast<char*>(buffer) + done;
            // pread leaves the descriptor's own offset alone, so clones sharing it do not move one
            // another.
            const ssize_t n = m_file->seeks ? ::pread(m_file->fd, at, count - done, static_cast<off_t>(m_position))
                                            : ::read(m_file->fd, at, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            // Bytes read before the fault stay counted in both read and m_position, so the two
            // agree even on failure.
            if (n < 0) {
                if (read)
                    *read = done;
                return STG_E_READFAULT;
            }
            if (n == 0)
                break;
            done += static_cast<ULONG>(n);
            m_position += static_cast<ULONGLONG>(n);
        }
        if (read)
            *read = done;
        // The end of the file is not an error: asking for 100 bytes with 30 left gives S_OK and a
        // read count of 30.
        return S_OK;
    }

    HRESULT Write(const void*, ULONG, ULONG* written) override
    {
        if (written)
            *written = 0;
        return E_ACCESSDENIED;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        if (!m_file->seeks && origin == STREAM_SEEK_END)
            return STG_E_INVALIDFUNCTION;
        ULONGLONG target = 0;
        const HRESULT hr = SeekTarget(move, origin, m_position, m_file->seeks ? Size() : 0, target);
        if (FAILED(hr))
            return hr;
        // Only a seek landing on the current position succeeds here, which still lets a caller ask
        // how far a pipe has been read.
        if (!m_file->seeks && target != m_position)
            return STG_E_INVALIDFUNCTION;
        m_position = target;
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER) override { return E_ACCESSDENIED; }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        if (!target)
            return STG_E_INVALIDPOINTER;
        char piece[65536];
        ULONGLONG got = 0, put = 0;
        HRESULT hr = S_OK;
        while (got < count.QuadPart) {
            // The remainder stays 64 bits wide until it is known to be smaller than the buffer, so
            // the cast cannot cut it. A count of 100000 is asked for as 65536 and then 34464
            // bytes.
            const ULONGLONG left = count.QuadPart - got;
            ULONG n = 0;
            hr = Read(piece, left < sizeof piece ? static_cast<ULONG>(left) : ULONG{sizeof piece}, &n);
            got += n;
            ULONG done = 0;
            if (n && SUCCEEDED(hr))
                hr = target->Write(piece, n, &done);
            put += done;
            // A short write ends the copy even when the target reports success, as going on would
            // leave a gap in its data. The totals may then differ, with got ahead of put.
            if (FAILED(hr) || n == 0 || done < n)
                break;
        }
        if (read)
            read->QuadPart = got;
        if (written)
            written->QuadPart = put;
        return hr;
    }

    HRESULT Stat(STATSTG* stat, DWORD flags) override
    {
        const HRESULT hr = StatWithoutName(stat, flags, m_file->seeks ? Size() : 0);
        if (FAILED(hr))
            return hr;
        if (flags == STATFLAG_DEFAULT) {
            // The size includes the terminator: a name of two units takes 6 bytes. The caller
            // frees this task memory with CoTaskMemFree.
            const size_t bytes = (m_file->name.size() + 1) * sizeof(char16_t);
            stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
            if (!stat->pwcsName)
                return E_OUTOFMEMORY;
            std::memcpy(stat->pwcsName, m_file->name.c_str(), bytes);
        }
        return S_OK;
    }

    HRESULT Clone(IStream** clone) override
    {
        if (!clone)
            return STG_E_INVALIDPOINTER;
        *clone = nullptr;
        // Two streams on one pipe would take bytes from each other, since there is no offset to
        // read at.
        if (!m_file->seeks)
            return STG_E_INVALIDFUNCTION;
        auto* copy = new (std::nothrow) FileStream(m_file);
        if (!copy)
            return E_OUTOFMEMORY;
        copy->m_position = m_position;
        copy->AddRef();
        *clone = copy;
        return S_OK;
    }

private:
    ~FileStream()
    {
        if (--m_file->users == 0) {
            ::close(m_file->fd);
            delete m_file;
        }
    }

    // The file's size now: it may have grown since the stream was made.
    ULONGLONG Size() const
    {
        struct stat st;
        return ::fstat(m_file->fd, &st) == 0 && st.st_size > 0 ? static_cast<ULONGLONG>(st.st_size) : 0;
    }

    OpenFile* m_file;
    ULONGLONG m_position = 0;
};

// Maps a system error to a result and sets errno again, because the cleanup before the call may
// have changed it.
HRESULT failure(int error)
{
    errno = error;
    if (error == ENOENT || error == ENOTDIR)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (error == EACCES || error == EPERM || error == EISDIR)
        return E_ACCESSDENIED;
    return error == ENOMEM ? E_OUTOFMEMORY : E_FAIL;
}

} // namespace

HRESULT CreateStreamOnFile(const char* path, IStream** stream)
{
    if (!path || !stream) {
        if (stream)
            *stream = nullptr;
        errno = EINVAL;
        return E_INVALIDARG;
    }
    *stream = nullptr;
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failure(errno);
    struct stat st;
    // Opening a folder for reading succeeds, so it has to be recognised here; EISDIR then becomes
    // E_ACCESSDENIED.
    int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    // Only a regular file reads at any offset; a device may accept a seek and ignore it.
    auto* file = error ? nullptr : new (std::nothrow) OpenFile{fd, S_ISREG(st.st_mode), {}, 0};
    if (file) {
        try {
            file->name = com::WideFromUtf8(path);
        } catch (const std::bad_alloc&) {
            delete file;
            file = nullptr;
        }
    }
    // Until a FileStream exists, users is zero and this function owns both the OpenFile and the
    // descriptor. Afterwards the stream's destructor releases them.
    FileStream* s = file ? new (std::nothrow) FileStream(file) : nullptr;
    if (!s) {
        delete file;
        ::close(fd);
        // With no system error recorded, the only way to get here is a failed allocation, hence
        // ENOMEM.
        return failure(error ? error : ENOMEM);
    }
    s->AddRef();
    *stream = s;
    return S_OK;
}
