#include "platform/com/MemoryStream.h"

#include <cstring>
#include <new>


namespace {

using namespace win32;

// Shared by a stream and its clones.
struct SharedBlock {
    HGLOBAL block;
    BOOL deleteOnRelease;
    ULONG users;
};

class GlobalStream final : public IStream {
public:
    explicit GlobalStream(SharedBlock* shared) : m_shared(shared) { ++m_shared->users; }

    HGLOBAL Block() const { return m_shared->block; }

    HRESULT QueryInterface(REFIID riid, void** object) override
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
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        size_t size = GlobalSize(Block());
        size_t available = m_position < size ? size - m_position : 0;
        size_t n = count < available ? count : available;
        if (n) {
            auto* data = static_cast<unsigned char*>(GlobalLock(Block()));
            std::memcpy(buffer, data + m_position, n);
            GlobalUnlock(Block());
            m_position += n;
        }
        if (read)
            *read = static_cast<ULONG>(n);
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        if (!count)
            return S_OK;
        size_t end = m_position + count;
        if (end > GlobalSize(Block()) && !GlobalReAlloc(Block(), end, GMEM_ZEROINIT))
            return STG_E_MEDIUMFULL;
        auto* data = static_cast<unsigned char*>(GlobalLock(Block()));
        std::memcpy(data + m_position, buffer, count);
        GlobalUnlock(Block());
        m_position = end;
        if (written)
            *written = count;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        LONGLONG base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_position); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(GlobalSize(Block())); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target = base + move.QuadPart;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<size_t>(target);
        if (newPosition)
            newPosition->QuadPart = static_cast<ULONGLONG>(target);
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER newSize) override
    {
        if (!GlobalReAlloc(Block(), static_cast<size_t>(newSize.QuadPart), GMEM_ZEROINIT))
            return STG_E_MEDIUMFULL;
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        if (!target)
            return STG_E_INVALIDPOINTER;
        size_t size = GlobalSize(Block());
        size_t available = m_position < size ? size - m_position : 0;
        size_t n = count.QuadPart < available ? static_cast<size_t>(count.QuadPart) : available;
        ULONG done = 0;
        HRESULT hr = S_OK;
        if (n) {
            auto* data = static_cast<unsigned char*>(GlobalLock(Block()));
            hr = target->Write(data + m_position, static_cast<ULONG>(n), &done);
            GlobalUnlock(Block());
        }
        m_position += n;
        if (read)
            read->QuadPart = n;
        if (written)
            written->QuadPart = done;
        return hr;
    }

    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    // A memory stream has no name, so the default and the nameless forms fill the same.
    HRESULT Stat(STATSTG* stat, DWORD flags) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        if (flags != STATFLAG_DEFAULT && flags != STATFLAG_NONAME)
            return STG_E_INVALIDFLAG;
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = GlobalSize(Block());
        return S_OK;
    }

    HRESULT Clone(IStream** clone) override
    {
        if (!clone)
            return STG_E_INVALIDPOINTER;
        auto* copy = new (std::nothrow) GlobalStream(m_shared);
        if (!copy) {
            *clone = nullptr;
            return E_OUTOFMEMORY;
        }
        copy->m_position = m_position;
        copy->AddRef();
        *clone = copy;
        return S_OK;
    }

private:
    ~GlobalStream()
    {
        if (--m_shared->users == 0) {
            if (m_shared->deleteOnRelease)
                GlobalFree(m_shared->block);
            delete m_shared;
        }
    }

    SharedBlock* m_shared;
    size_t m_position = 0;
    ULONG m_refs = 0;
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    bool made = false;
    if (!block) {
        block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!block)
            return E_OUTOFMEMORY;
        made = true;
    }
    auto* shared = new (std::nothrow) SharedBlock{block, deleteOnRelease, 0};
    GlobalStream* s = shared ? new (std::nothrow) GlobalStream(shared) : nullptr;
    if (!s) {
        delete shared;
        if (made)
            GlobalFree(block);
        return E_OUTOFMEMORY;
    }
    s->AddRef();
    *stream = s;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block)
{
    if (!stream || !block)
        return E_INVALIDARG;
    // Only streams of this file are GlobalStream; they are recognised by their table.
    auto* candidate = dynamic_cast<GlobalStream*>(reinterpret_cast<IStream*>(stream));
    if (!candidate)
        return E_INVALIDARG;
    *block = candidate->Block();
    return S_OK;
}
