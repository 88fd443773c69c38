#pragma once
// A COM IStream over a runtime-library file. open() hands out a stream holding one
// reference; the release that brings the count to 0 closes the file and deletes it.
#include <cstdio>

#include "dwf/foundation/String.h"
#include "platform/com/Stream.h"

namespace DWFUtil {

class FileIStream final : public IStream {
public:
    enum Mode { ReadMode = 1, WriteMode = 2 };

    // Mode 1 opens "rb", any other "w+b". A path that cannot be opened gives a stream
    // without a file, whose reads and writes fail. No memory: DwfResult::OutOfMemory.
    static FileIStream* open(const String& path, int mode);

    bool isOpen() const { return m_file != nullptr; }
    const String& path() const { return m_path; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream** clone) override;

private:
    explicit FileIStream(const String& path) : m_path(path) {}
    ~FileIStream();
    void switchDirection(bool writing);

    String m_path;
    std::FILE* m_file = nullptr;
    ULONG m_refs = 0;
    bool m_writing = false;
};

} // namespace DWFUtil
