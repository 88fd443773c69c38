#pragma once
// What the stand-in's own streams share: IUnknown with a reference count, the calls they
// answer alike (Commit and Revert do nothing, no region locks), a seek's target and the
// nameless part of Stat.
#include <cstring>

#include "platform/com/Stream.h"

namespace com {

class StreamBase : public IStream {
public:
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

    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

protected:
    virtual ~StreamBase() = default;

    // Where move from origin leads a stream at position of size; STG_E_INVALIDFUNCTION for an
    // unknown origin or a place before the start.
    static HRESULT SeekTarget(LARGE_INTEGER move, DWORD origin, ULONGLONG position, ULONGLONG size,
                              ULONGLONG& target)
    {
        LONGLONG base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(size); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        const LONGLONG at = base + move.QuadPart;
        if (at < 0)
            return STG_E_INVALIDFUNCTION;
        target = static_cast<ULONGLONG>(at);
        return S_OK;
    }

    // Checks Stat's arguments and fills all but the name: a stream of size.
    static HRESULT StatWithoutName(STATSTG* stat, DWORD flags, ULONGLONG size)
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        if (flags != STATFLAG_DEFAULT && flags != STATFLAG_NONAME)
            return STG_E_INVALIDFLAG;
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = size;
        return S_OK;
    }

private:
    ULONG m_refs = 0;
};

} // namespace com
