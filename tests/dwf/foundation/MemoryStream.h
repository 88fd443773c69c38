/*
 * Serves and stores bytes in a string through the IStream interface. Reads and writes share one
 * position, which starts at 0 and moves on by the bytes transferred; the calls that seek, resize,
 * copy or lock answer E_NOTIMPL. Lifetime belongs to whoever declares the object, not to reference
 * counts.
 */
#pragma once
// An IStream over bytes in memory for the tests and the fuzz target; hands out at most
// `chunk` bytes per Read so that loaders are exercised across many short reads.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/com/Stream.h"

namespace tsf_test {

class MemoryStream : public IStream {
public:
    explicit MemoryStream(std::string bytes, ULONG chunk = 0xFFFFFFFFu) : data(std::move(bytes)), chunk(chunk) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream) {
            *object = static_cast<IStream*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // Both counts are constant, so a Release never deletes the object and it can live on the
    // stack.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        // With 10 bytes and a chunk of 4, large reads give 4, 4, 2 and then 0 bytes. Each returns
        // S_OK, so the end shows only in the count. The subtraction needs position to stay within
        // data.
        size_t n = std::min<size_t>({count, chunk, data.size() - position});
        std::memcpy(buffer, data.data() + position, n);
        position += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        // Overwrites what lies ahead and appends the rest: 4 bytes written at position 3 of "abcd"
        // replace one byte and leave 7.
        data.replace(position, std::min<size_t>(count, data.size() - position), static_cast<const char*>(buffer), count);
        position += count;
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    std::string data;
    size_t position = 0;
    size_t chunk;
};

} // namespace tsf_test
