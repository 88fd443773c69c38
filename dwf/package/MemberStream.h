#pragma once
// IStreams over single members of a package. Each member has one decompressor, shared by
// every stream over it: it reads the member's raw bytes from the package file, deciphers
// and inflates them (or copies them when the member is stored), checks the CRC-32 when the
// last byte arrives and keeps every byte, so each stream can read from its start: in memory
// up to a few MB, beyond that in a file of the reader's private folder.
#include <cstdint>

#include <zlib.h>

#include "dwf/foundation/RefCount.h"
#include "dwf/foundation/String.h"
#include "dwf/package/ArchiveFileInfo.h"
#include "platform/com/Stream.h"
#include "platform/win32/handles.h"

namespace DWFReader {

class DwfReader;

// Raw bytes are read and deciphered in blocks of this size.
constexpr uint32_t kMemberBlockSize = 64 * 1024;
// A member's bytes past this many go to a file instead of memory.
constexpr uint32_t kMemberMemoryLimit = 4u << 20;

class CFileDecompressor : public DWFUtil::RefCount {
public:
    // One reference held by the caller; null when memory is short.
    static CFileDecompressor* create(DwfReader* reader, ArchiveFileInfo* record, bool keepCopy);
    ~CFileDecompressor() override;

    // Clears the record's link and deletes the object when the last reference goes.
    void DecRef() override;

    // True once the member's first bytes are no longer kept (a single stream read on past
    // what memory holds, with no copy to keep).
    bool dropsBytes() const { return m_windowed; }

    // Gives count bytes of the member from offset; read receives how many came. 0 also at
    // the end of the member, else a negative toolkit code or E_FAIL. Out of memory and a
    // package file that cannot be opened are thrown.
    int32_t read(void* buffer, uint32_t offset, uint32_t count, uint32_t& read);

private:
    CFileDecompressor(DwfReader* reader, ArchiveFileInfo* record, bool keepCopy);

    // Inflates up to count more bytes of the member into the cache behind its filled part.
    int32_t inflateNext(uint32_t count, uint32_t& produced);
    void readBlock(int32_t& result, uint32_t& produced);
    void openFile();
    uint64_t bytesAvailable() const;
    int32_t finishMember();
    void reserveCache(uint32_t needed);
    void closeFile();
    void writeKeptCopy();
    int32_t startSpill();
    int32_t startWindow();
    void finishSpill();
    int32_t copyCached(unsigned char* to, uint32_t at, uint32_t count, uint32_t& copied);

    uint32_t m_inflated = 0;
    uint32_t m_keys[3] = {0, 0, 0};
    unsigned char* m_input = nullptr;
    z_stream m_stream{};
    uint32_t m_compressedConsumed = 0;
    uint32_t m_compressedRead = 0;
    bool m_keepCopy;
    unsigned char* m_cache = nullptr;
    win32::HANDLE m_file = win32::INVALID_HANDLE_VALUE;
    DWFUtil::String m_keptPath;
    uint32_t m_cached = 0;
    uint64_t m_filePosition = 0;
    DwfReader* m_reader;
    ArchiveFileInfo* m_record;
    bool m_opened = false;

    uint32_t m_cacheCapacity = 0; // grows with the bytes that really arrive
    uint32_t m_pending = 0;       // raw bytes of the input block not yet used
    const unsigned char* m_next = nullptr;
    uint32_t m_crc = 0;
    bool m_streamStarted = false;
    bool m_streamEnded = false;
    bool m_verified = false;      // every byte is in and the CRC-32 matched
    bool m_readToEnd = false;     // a stream has been handed the member's last byte
    bool m_badData = false;       // the CRC-32 did not match: the cache is not handed out
    int32_t m_failure = 0;        // sticky: the inflation does not resume after a failure

    bool m_windowed = false;      // only the stage is kept: the bytes before it are gone
    int m_spill = -1;             // the file that holds the bytes once they outgrow memory
    DWFUtil::String m_spillPath;
    unsigned char* m_stage = nullptr; // the bytes inflated last while spilling
    uint32_t m_stageStart = 0;
    uint32_t m_stageLength = 0;
};

class CChildStream final : public IStream {
public:
    // A stream with one reference held by the caller. The member's decompressor is made
    // inside the process-wide lock, or shared when the member already has one.
    static CChildStream* create(DwfReader* reader, ArchiveFileInfo* record, bool keepCopy);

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
    CChildStream() = default;
    ~CChildStream() = default;

    ULONG m_refs = 0;
    uint32_t m_position = 0;
    CFileDecompressor* m_decompressor = nullptr; // the member record's, or one of its own
};

} // namespace DWFReader
