/*
 * Carries COM stream calls onto a C runtime file and turns runtime failures into HRESULTs. A
 * stream leaves open() with one reference, and the Release that drops the count to 0 deletes the
 * object, whose destructor closes the file. Read and Write share one file position and the
 * m_writing flag, which tells them when a repositioning is due. The operations after Seek answer
 * E_NOTIMPL.
 */
#include "dwf/foundation/FileIStream.h"

#include <new>

#include "dwf/foundation/DwfResult.h"

namespace DWFUtil {

FileIStream* FileIStream::open(const String& path, int mode)
{
    FileIStream* stream = new (std::nothrow) FileIStream(path);
    if (!stream)
        throw DWF::DwfResult::OutOfMemory;
    // The constructor leaves the count at 0, so the caller's own reference is set here.
    stream->m_refs = 1;
    stream->m_file = std::fopen(path.toUtf8(), mode == ReadMode ? "rb" : "w+b");
    return stream;
}

FileIStream::~FileIStream()
{
    if (m_file)
        std::fclose(m_file);
}

HRESULT FileIStream::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG FileIStream::AddRef() { return ++m_refs; }

ULONG FileIStream::Release()
{
    ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

// The runtime needs a positioning call between writing and reading the same file.
void FileIStream::switchDirection(bool writing)
{
    // A move of 0 from the current position satisfies the runtime without changing where the next
    // transfer starts. Callers test m_file first, since it is used here unchecked.
    if (m_writing != writing)
        std::fseek(m_file, 0, SEEK_CUR);
    m_writing = writing;
}

HRESULT FileIStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read)
        *read = 0;
    if (!m_file)
        return E_FAIL;
    switchDirection(false);
    size_t got = std::fread(buffer, 1, count, m_file);
    if (read)
        *read = static_cast<ULONG>(got);
    // A partial read is a success, and so is the end of the file: with 10 bytes left, asking for
    // 64 gives S_OK and a count of 10. Callers must look at the count.
    if (got == 0 && count != 0 && std::ferror(m_file))
        return E_FAIL;
    return S_OK;
}

HRESULT FileIStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written)
        *written = 0;
    if (!m_file)
        return E_FAIL;
    switchDirection(true);
    size_t put = std::fwrite(buffer, 1, count, m_file);
    if (written)
        *written = static_cast<ULONG>(put);
    if (put == 0 && count != 0 && std::ferror(m_file))
        return E_FAIL;
    return S_OK;
}

HRESULT FileIStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    if (newPosition)
        newPosition->QuadPart = 0;
    // Indexed by origin, in the order STREAM_SEEK_SET, STREAM_SEEK_CUR, STREAM_SEEK_END (0, 1, 2);
    // a larger origin is refused before the lookup.
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!m_file || origin > STREAM_SEEK_END)
        return E_FAIL;
    // The low 32 bits, signed: a move back from the end or the current position.
    long distance = static_cast<int32_t>(move.u.LowPart);
    if (std::fseek(m_file, distance, whence[origin]) != 0)
        return E_FAIL;
    long position = std::ftell(m_file);
    if (position < 0)
        return E_FAIL;
    if (newPosition)
        newPosition->QuadPart = static_cast<ULONGLONG>(position);
    return S_OK;
}

HRESULT FileIStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }
HRESULT FileIStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }
HRESULT FileIStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT FileIStream::Revert() { return E_NOTIMPL; }
HRESULT FileIStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT FileIStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT FileIStream::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }
HRESULT FileIStream::Clone(IStream**) { return E_NOTIMPL; }

} // namespace DWFUtil
