/*
 * Implements a COM stream whose bytes live in a global memory block. CreateStreamOnHGlobal wraps
 * the caller's block, or a fresh one, in a counted SharedBlock and puts a stream on it. Clone puts
 * further streams on the same SharedBlock, so a write through one is seen by the others while
 * their positions move independently. Transfers lock the block just around the copy, so no data
 * pointer is kept between calls. The destructor of the last stream ends the share.
 */
#include "platform/com/MemoryStream.h"

#include <cstring>
#include <new>

#include "platform/com/StreamBase.h"

namespace {

using namespace win32;

// Shared by a stream and its clones.
struct SharedBlock {
    HGLOBAL block;
    BOOL deleteOnRelease;
    // Streams now on the block. It starts at 0 because the GlobalStream constructor adds its own
    // use and the destructor takes it back.
    ULONG users;
};

class GlobalStream final : public com::StreamBase {
public:
    explicit GlobalStream(SharedBlock* shared) : m_shared(shared) { ++m_shared->users; }

    HGLOBAL Block() const { return m_shared->block; }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!buffer && count)
            return STG_E_INVALIDPOINTER;
        size_t size = GlobalSize(Block());
        // The position can lie past the end, for example after SetSize on a clone shrank the
        // block; the test keeps the unsigned subtraction from wrapping. With size 10 and position
        // 8, a count of 5 yields 2 bytes and still S_OK.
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
        // The block grows only when the write ends beyond it: at position 6 a count of 4 needs 10
        // bytes. GMEM_ZEROINIT makes any gap between the old end and the position read as zeros.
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
        ULONGLONG target = 0;
        const HRESULT hr = SeekTarget(move, origin, m_position, GlobalSize(Block()), target);
        if (FAILED(hr))
            return hr;
        // Reached only on success, so a failed seek leaves the position as it was.
        m_position = static_cast<size_t>(target);
        if (newPosition)
            newPosition->QuadPart = target;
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
        // The comparison is made in 64 bits before narrowing, so a huge count simply means the
        // rest of the block.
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

    // A memory stream has no name, so the default and the nameless forms fill the same.
    HRESULT Stat(STATSTG* stat, DWORD flags) override { return StatWithoutName(stat, flags, GlobalSize(Block())); }

    HRESULT Clone(IStream** clone) override
    {
        if (!clone)
            return STG_E_INVALIDPOINTER;
        auto* copy = new (std::nothrow) GlobalStream(m_shared);
        if (!copy) {
            *clone = nullptr;
            return E_OUTOFMEMORY;
        }
        // The clone starts where this stream stands; from here on the two positions are separate.
        copy->m_position = m_position;
        copy->AddRef();
        *clone = copy;
        return S_OK;
    }

private:
    ~GlobalStream()
    {
        // The block may be freed only once no clone can reach it. The SharedBlock itself goes in
        // either case, even when the caller keeps the block.
        if (--m_shared->users == 0) {
            if (m_shared->deleteOnRelease)
                GlobalFree(m_shared->block);
            delete m_shared;
        }
    }

    SharedBlock* m_shared;
    size_t m_position = 0;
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
        // No stream was constructed, so no destructor will drop the share. A block passed in stays
        // the caller's on failure, whatever deleteOnRelease says.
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
    // The handle is lent: the use count does not change, so with deleteOnRelease it is valid only
    // while a stream remains.
    return S_OK;
}
