/*
 * Turns the raw bytes of one package member into plain bytes on demand, strictly from front to
 * back. A stream's Read goes to its decompressor, which first copies what it already holds and
 * otherwise inflates the next stretch, block by block, until the request is met or the member
 * ends. Plain bytes land in a growing memory cache; past the memory limit they go to a spill file,
 * or just the latest stretch stays. The CRC-32 is compared before the last stretch is handed out.
 * The reference count steers locking, the choice between file and window, and the moment a kept
 * copy is filed.
 */
#include "dwf/package/MemberStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <libdeflate.h>

#include "dwf/foundation/zip/ZipCrypto.h"
#include "dwf/package/ExtractedFile.h"
#include "dwf/package/PackageReader.h"
#include "platform/com/HResult.h"
#include "platform/win32/debug_output.h"

namespace DWFReader {

namespace {

// A member's compressed size includes this header, so it is subtracted wherever raw data is
// compared with plain data.
constexpr uint32_t kEncryptionHeader = ZipCryptHeaderSize;
constexpr uint32_t kFirstCacheSize = 64 * 1024;
constexpr uint32_t kInflateAhead = 256 * 1024;
// Bytes on their way to the spill file are written in steps of this size.
constexpr uint32_t kStageSize = 1024 * 1024;
// Sizes the first cache of a deflated member: 100,000 raw bytes give 400,000 bytes of cache, or
// the member's size if that is smaller.
constexpr uint32_t kExpectedRatio = 4;

// Compares in 64 bits and narrows afterwards. The result fits because each call passes at least
// one 32-bit value.
uint32_t smaller(uint64_t a, uint64_t b) { return static_cast<uint32_t>(a < b ? a : b); }

// Moves all count bytes at a file position, going on after short transfers.
template <class Bytes, class Transfer>
bool allAt(int fd, Bytes bytes, size_t count, uint64_t at, Transfer transfer)
{
    while (count > 0) {
        const ssize_t n = transfer(fd, bytes, count, static_cast<off_t>(at));
        // A signal came before anything was transferred, so the same bytes are tried again at the
        // same position.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too: pread gives it at the end of the file, and going on would
        // loop forever.
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return true;
}

bool writeAllAt(int fd, const unsigned char* bytes, size_t count, uint64_t at)
{
    return allAt(fd, bytes, count, at, ::pwrite);
}

bool readAllAt(int fd, unsigned char* bytes, size_t count, uint64_t at) { return allAt(fd, bytes, count, at, ::pread); }

// A large cache is filled once from start to end; on large pages that costs far fewer
// page faults than on small ones, which is most of what the cache adds to an inflate.
unsigned char* allocateCache(size_t size)
{
    // Blocks of 2 MB and more are aligned to 2 MB, so that whole large pages can back them. Both
    // branches give memory that free() releases, which lets the owner treat all caches alike.
    constexpr size_t kLargePage = 2u << 20;
    if (size < kLargePage)
        return static_cast<unsigned char*>(std::malloc(size));
    void* block = nullptr;
    if (posix_memalign(&block, kLargePage, size) != 0)
        return nullptr;
    // This is only a hint; if the system declines it, the block works on small pages, so the
    // result is not looked at.
    madvise(block, size, MADV_HUGEPAGE);
    return static_cast<unsigned char*>(block);
}

} // namespace

// ---- CFileDecompressor ----

CFileDecompressor::CFileDecompressor(DwfReader* reader, ArchiveFileInfo* record, bool keepCopy)
    : m_keepCopy(keepCopy), m_reader(reader), m_record(record)
{
}

CFileDecompressor* CFileDecompressor::create(DwfReader* reader, ArchiveFileInfo* record, bool keepCopy)
{
    CFileDecompressor* d = new (std::nothrow) CFileDecompressor(reader, record, keepCopy);
    if (d)
        d->IncRef();
    return d;
}

// What was gathered is settled here. A copy is kept only if the CRC-32 matched and some stream was
// given the last byte; an empty member held in memory is not written. The inflate state is
// released here only when the member was left unfinished, since finishMember otherwise did it.
CFileDecompressor::~CFileDecompressor()
{
    closeFile();
    if (m_streamStarted)
        inflateEnd(&m_stream);
    if (m_spill >= 0)
        finishSpill();
    else if (m_keepCopy && m_verified && m_readToEnd && m_cached != 0 && m_record)
        writeKeptCopy();
    std::free(m_cache);
    delete[] m_input;
    delete[] m_stage;
}

// The spill file already holds the whole member: a kept copy is that file under the
// member's own name; anything else is removed.
void CFileDecompressor::finishSpill()
{
    ::close(m_spill);
    m_spill = -1;
    bool filed = false;
    if (m_keepCopy && m_verified && m_readToEnd && m_record) {
        try {
            const DWFUtil::String name(m_record->name ? m_record->name : "");
            m_keptPath = m_reader->makeTempPath(name);
            // A rename works only within one file system, so both paths must lie on the same one.
            // If it fails, the spill file is removed below and the member is not filed.
            if (::rename(m_spillPath.toUtf8(), m_keptPath.toUtf8()) == 0) {
                m_reader->addMaterialised(name, m_keptPath);
                filed = true;
            }
        } catch (...) {
        }
    }
    if (!filed)
        ::unlink(m_spillPath.toUtf8());
}

// Moves what is cached so far to a new file in the private folder; later bytes go there
// through a small stage.
int32_t CFileDecompressor::startSpill()
{
    try {
        m_spillPath = m_reader->makeScratchPath();
    } catch (DWF::DwfResult::Enum code) {
        return code;
    }
    // O_EXCL makes the call fail if the path already exists, so the file starts empty and belongs
    // to this object alone; mode 0600 limits it to the current user.
    m_spill = ::open(m_spillPath.toUtf8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_spill < 0)
        return DWF::DwfResult::FileOpenFailed;
    m_stage = new (std::nothrow) unsigned char[kStageSize];
    if (!m_stage)
        return DWF::DwfResult::OutOfMemory;
    // Bytes are stored at the same offset they have in the member, which copyCached and
    // inflateNext rely on. The memory cache is freed only after this write succeeds. After an
    // error the open file is left to the destructor, which closes and removes it.
    if (m_cached && !writeAllAt(m_spill, m_cache, m_cached, 0))
        return DWF::DwfResult::FileWriteFailed;
    std::free(m_cache);
    m_cache = nullptr;
    m_cacheCapacity = 0;
    return 0;
}

// Gives up the cached bytes without saving them. m_cached keeps its value, since it also serves as
// the position in the member where the next bytes belong. From here on dropsBytes() is true, so
// CChildStream::create no longer shares this decompressor.
int32_t CFileDecompressor::startWindow()
{
    m_stage = new (std::nothrow) unsigned char[kStageSize];
    if (!m_stage)
        return DWF::DwfResult::OutOfMemory;
    m_windowed = true;
    std::free(m_cache);
    m_cache = nullptr;
    m_cacheCapacity = 0;
    return 0;
}

// Needs at to be below m_cached, or the subtraction would wrap. The source is the memory cache,
// then the stage, then the spill file. A range that starts before the stage is read from the file
// as a whole, since the file holds the stage's bytes as well. With a window, bytes before the
// stage are gone and give ReadFailed.
int32_t CFileDecompressor::copyCached(unsigned char* to, uint32_t at, uint32_t count, uint32_t& copied)
{
    copied = smaller(count, m_cached - at);
    if (m_spill < 0 && !m_windowed) {
        std::memcpy(to, m_cache + at, copied);
        return 0;
    }
    if (at >= m_stageStart && at - m_stageStart < m_stageLength) {
        copied = smaller(copied, m_stageLength - (at - m_stageStart));
        std::memcpy(to, m_stage + (at - m_stageStart), copied);
        return 0;
    }
    if (m_spill < 0 || !readAllAt(m_spill, to, copied, at)) {
        copied = 0;
        return DWF::DwfResult::ReadFailed;
    }
    return 0;
}

void CFileDecompressor::DecRef()
{
    // The count drops under the same guard that CChildStream::create holds while it looks at the
    // record, so no new stream can pick up a decompressor that is about to be deleted. The
    // destructor, with any file work it does, runs inside the guard too.
    ReaderLock guard;
    RefCount::DecRef();
    if (refCount() == 0) {
        // The record may already point to a newer decompressor, made after this one dropped its
        // first bytes; that link must stay.
        if (m_record && m_record->decompressor == this)
            m_record->decompressor = nullptr;
        delete this;
    }
}

// Failures cannot leave a destructor: a copy that cannot be written is simply not filed,
// and the reader then reports the member as not extracted.
void CFileDecompressor::writeKeptCopy()
{
    try {
        const DWFUtil::String name(m_record->name ? m_record->name : "");
        m_keptPath = m_reader->makeTempPath(name);
        ExtractedFile file(m_keptPath.toUtf8());
        // The reader hears of the copy only after both steps succeed, so a partly written file is
        // never entered.
        if (!file.write(m_cache, m_cached) || !file.keep())
            return;
        m_reader->addMaterialised(name, m_keptPath);
    } catch (...) {
    }
}

void CFileDecompressor::closeFile()
{
    // Resetting the handle makes a second call harmless: finishMember closes the file early, and
    // the destructor calls this again.
    if (m_file != win32::INVALID_HANDLE_VALUE) {
        win32::CloseHandle(m_file);
        m_file = win32::INVALID_HANDLE_VALUE;
    }
}

void CFileDecompressor::openFile()
{
    m_file = win32::CreateFileA(m_reader->fileName().toUtf8(), win32::GENERIC_READ,
                                win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE, nullptr, win32::OPEN_EXISTING,
                                win32::FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (m_file == win32::INVALID_HANDLE_VALUE)
        throw DWF::DwfResult::FileOpenFailed;
    // The record's data offset is a position in the package file itself, so the prefix in
    // front of the archive is already counted.
    LONG high = static_cast<LONG>(m_record->dataOffset >> 32);
    // The 64-bit offset goes in as two halves: 0x100000010 becomes high 1 and low 0x10.
    const DWORD low = win32::SetFilePointer(m_file, static_cast<LONG>(m_record->dataOffset & 0xFFFFFFFFu), &high,
                                            win32::FILE_BEGIN);
    // The error value is also a valid low half of a position, so only the last error tells the two
    // apart.
    if (low == win32::INVALID_SET_FILE_POINTER && win32::GetLastError() != win32::ERROR_SUCCESS) {
        closeFile();
        throw DWF::DwfResult::FileOpenFailed;
    }
    m_filePosition = m_record->dataOffset;
    // Stays true after the file is closed, so reads of a finished member are served from the held
    // bytes without opening the package again.
    m_opened = true;
}

uint64_t CFileDecompressor::bytesAvailable() const
{
    // The package may still be arriving. With 10,000 bytes in the local copy and the position at
    // 9,000, 1,000 are available; a position past the copy gives 0 instead of wrapping.
    const uint64_t total = m_reader->bytesInLocalCopy();
    return total > m_filePosition ? total - m_filePosition : 0;
}

void CFileDecompressor::reserveCache(uint32_t needed)
{
    if (needed <= m_cacheCapacity)
        return;
    // The directory's size only caps the cache. It starts from the raw bytes, which are known
    // to be in the file by now (a few times as many for deflated data), and grows with the
    // bytes that really arrive.
    uint64_t capacity = static_cast<uint64_t>(m_cacheCapacity) * 2;
    if (!m_cacheCapacity) {
        // This cannot wrap: inflateNext has already refused a member whose compressed size is
        // smaller than the header.
        const uint64_t raw = m_record->compressedSize - (m_record->encrypted() ? kEncryptionHeader : 0);
        capacity = m_record->method == 0 ? raw : raw * kExpectedRatio;
        if (capacity < kFirstCacheSize)
            capacity = kFirstCacheSize;
    }
    // The need overrides the estimate, then the member's size caps it. The cap never cuts below
    // the need, because inflateNext asks for no more than the member has left.
    if (capacity < needed)
        capacity = needed;
    if (capacity > m_record->uncompressedSize)
        capacity = m_record->uncompressedSize;
    unsigned char* grown = allocateCache(static_cast<size_t>(capacity));
    // Thrown before the old cache is touched, so the bytes held so far stay readable.
    if (!grown)
        throw DWF::DwfResult::OutOfMemory;
    if (m_cached)
        std::memcpy(grown, m_cache, m_cached);
    std::free(m_cache);
    m_cache = grown;
    m_cacheCapacity = static_cast<uint32_t>(capacity);
}

int32_t CFileDecompressor::read(void* buffer, uint32_t offset, uint32_t count, uint32_t& read)
{
    read = 0;
    // Remembered in a local because the count can change during the read; locking and unlocking
    // must follow the same decision.
    const bool shared = refCount() > 1;
    if (shared)
        DwfReader::lock();
    struct Unlock {
        bool on;
        // Releases the lock on every way out, including the exceptions that openFile and
        // reserveCache throw.
        ~Unlock()
        {
            if (on)
                DwfReader::unlock();
        }
    } unlockAtEnd{shared};

    if (m_badData)
        return m_failure; // nothing of a member that failed its check is handed out
    if (!m_opened)
        openFile();
    if (!buffer && count) {
        m_reader->setState(DwfReader::ShortDataState);
        return DWF::DwfResult::InvalidArgument;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int32_t result = 0;
    // Copies what is held, then inflates more and goes round again. For 10 bytes from the start of
    // a 1,000-byte member, the first pass finds nothing and inflates all 1,000; the second copies
    // 10 and stops. An offset beyond the held bytes ends with 0 bytes and no inflating; streams
    // don't ask for one, as their position advances only by what they received.
    for (;;) {
        if (m_cached > offset + read) {
            uint32_t n = 0;
            result = copyCached(out + read, offset + read, count - read, n);
            if (result < 0)
                return result;
            read += n;
        }
        if (read >= count || offset + read > m_cached)
            break;
        // Inflating ahead in large steps keeps zlib's window upkeep small, and a small member
        // is checked whole before its first byte is handed out.
        const uint32_t want = count - read > kInflateAhead ? count - read : kInflateAhead;
        uint32_t produced = 0;
        result = inflateNext(want, produced);
        if (result < 0)
            return result;
        // No error and no bytes means that the member is complete, so the caller gets a short or
        // empty read.
        if (produced == 0)
            break;
    }
    if (offset + read == m_record->uncompressedSize)
        m_readToEnd = true;
    return result;
}

// Called when the last byte of the member has arrived.
int32_t CFileDecompressor::finishMember()
{
    // Clearing the flag keeps the destructor from ending the inflate state twice.
    if (m_streamStarted) {
        inflateEnd(&m_stream);
        m_streamStarted = false;
    }
    closeFile();
    if (m_crc == m_record->crc32) {
        m_verified = true;
        return 0;
    }
    m_badData = true;
    // A stored member deciphered with the wrong password shows only here.
    if (m_record->encrypted()) {
        win32::OutputDebugStringA("Bad password\n");
        m_failure = DWF::DwfResult::WrongPassword;
    } else {
        m_failure = DWF::DwfResult::ZipFailed;
    }
    return m_failure;
}

int32_t CFileDecompressor::inflateNext(uint32_t count, uint32_t& produced)
{
    produced = 0;
    // Once inflating has failed, the stream state and keys no longer match the file position, so
    // each later call gets the same error.
    if (m_failure)
        return m_failure;
    const ArchiveFileInfo& r = *m_record;
    const bool stored = r.method == 0;
    if (!stored && r.method != Z_DEFLATED)
        return m_failure = DWF::DwfResult::ZipFailed;
    const uint32_t header = r.encrypted() ? kEncryptionHeader : 0;
    // A stored member must have as many raw bytes as plain ones, plus the header when encrypted.
    // The first test also keeps the subtractions of the header from wrapping.
    if (r.compressedSize < header || (stored && r.compressedSize - header != r.uncompressedSize))
        return m_failure = DWF::DwfResult::ZipFailed;

    if (m_inflated == 0 && !stored && !m_streamStarted && !m_verified) {
        // Negative window bits select raw deflate data, which is how ZIP holds it, without the
        // zlib header and checksum. Stored members skip this and use just the output fields of
        // m_stream.
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            return DWF::DwfResult::OutOfMemory;
        m_streamStarted = true;
    }
    if (m_verified)
        return 0;
    // An empty member is settled here on the first call, with its CRC-32 compared before a
    // password or any raw data is asked for.
    if (m_inflated == r.uncompressedSize)
        return finishMember();

    if (r.encrypted() && m_compressedRead == 0) {
        const DWFUtil::String password = m_reader->password();
        // Not recorded in m_failure, so a read made after a password has been set can still
        // succeed.
        if (password.isEmpty()) {
            win32::OutputDebugStringA("Bad password\n");
            m_reader->setState(DwfReader::BadPasswordState);
            return DWF::DwfResult::WrongPassword;
        }
        while (bytesAvailable() < kEncryptionHeader && m_reader->readSourceChunk()) {
        }
        if (bytesAvailable() < kEncryptionHeader) {
            m_reader->setState(DwfReader::NotAPackageState);
            return DWF::DwfResult::NotAPackage;
        }
        ZipCryptInitKeys(password.toUtf8(), m_keys);
        unsigned char head[kEncryptionHeader];
        DWORD got = 0;
        if (!win32::ReadFile(m_file, head, kEncryptionHeader, &got, nullptr))
            got = 0;
        m_filePosition += got;
        if (got < kEncryptionHeader) {
            m_reader->setState(DwfReader::ShortDataState);
            return DWF::DwfResult::ReadFailed;
        }
        // The header counts as raw data already used, so that compressedSize minus these counters
        // is what is left of the member.
        m_compressedConsumed = m_compressedRead = kEncryptionHeader;
        // The deciphered header itself is not used, but the pass moves the keys on to the state
        // that the first data byte needs.
        ZipCryptDecryptBuffer(head, kEncryptionHeader, m_keys);
    }

    // Waits for the whole rest of the member, not just the next block: of 500,000 raw bytes with
    // 65,536 used, 434,464 must be in the local copy. When no more arrive, the failure isn't
    // recorded, so a later read may try again.
    const uint64_t needed = r.compressedSize - m_compressedConsumed;
    while (bytesAvailable() < needed && m_reader->readSourceChunk()) {
    }
    if (bytesAvailable() < needed) {
        m_reader->setState(DwfReader::ShortDataState);
        return E_FAIL;
    }

    uint32_t room = smaller(count, r.uncompressedSize - m_inflated);
    // The change from memory is made once, before the limit is crossed: 4,000,000 bytes held and
    // 262,144 to come exceed 4,194,304. Bytes already inflated up to here have been handed to the
    // reading stream, which is why a lone stream can do without them.
    if (m_spill < 0 && !m_windowed && static_cast<uint64_t>(m_cached) + room > kMemberMemoryLimit) {
        // One stream that has read all there is, and no copy to keep: nothing will ask for
        // the bytes behind it again, so only the latest stay.
        const int32_t spilled = refCount() == 1 && !m_keepCopy ? startWindow() : startSpill();
        if (spilled != 0) {
            // A failed change is final, even for lack of memory: read then refuses the bytes
            // inflated earlier as well.
            m_badData = true;
            return m_failure = spilled;
        }
    }
    if (m_spill >= 0 || m_windowed) {
        // The stage is refilled from its start, whatever count was asked for. Its old bytes can
        // go, because read calls this only after copying everything up to m_cached.
        room = smaller(kStageSize, r.uncompressedSize - m_inflated);
        m_stream.next_out = m_stage;
    } else {
        reserveCache(m_cached + room);
        m_stream.next_out = m_cache + m_cached;
    }
    m_stream.avail_out = room;
    const uint32_t before = m_inflated;
    int32_t result = 0;
    // A block may end without giving a byte; a read that answers nothing means the end.
    while (result == 0 && m_stream.avail_out > 0 && m_inflated < r.uncompressedSize) {
        uint32_t got = 0;
        readBlock(result, got);
        produced += got;
        m_compressedConsumed = m_compressedRead;
        if (result == 0 && got == 0 && m_streamEnded)
            result = DWF::DwfResult::ZipFailed; // the data ends before the member's size
    }
    if (result == DWF::DwfResult::ZipFailed) {
        // Broken data in an encrypted member counts as a wrong password only while no earlier call
        // has produced bytes; after that the data itself is blamed.
        if (before > 0 || !r.encrypted() || produced == count)
            result = DWF::DwfResult::ZipFailed;
        else
            result = DWF::DwfResult::WrongPassword;
    }
    // Checked before m_cached is raised, so when the CRC-32 does not match, the last stretch never
    // becomes visible to a reader.
    if (result == 0 && m_inflated == r.uncompressedSize)
        result = finishMember();
    if (result == 0 && m_windowed && produced) {
        m_stageStart = m_cached;
        m_stageLength = produced;
    }
    if (result == 0 && m_spill >= 0 && produced) {
        // m_cached is still the position of the stage's first byte here; it must not be raised
        // until the write and the stage's bounds are done.
        if (writeAllAt(m_spill, m_stage, produced, m_cached)) {
            m_stageStart = m_cached;
            m_stageLength = produced;
        } else {
            m_badData = true;
            result = DWF::DwfResult::FileWriteFailed;
        }
    }
    if (result == 0)
        m_cached += produced;
    else
        produced = 0;
    // Lack of memory here comes from readBlock's input buffer, before any raw byte was used, so a
    // later read can start afresh.
    if (result != 0 && result != DWF::DwfResult::OutOfMemory)
        m_failure = result;
    return result;
}

// Does one step: refills the input block if it is used up, then makes one copy or one inflate
// call. Output space can run out first, so unused raw bytes stay in m_next and m_pending for the
// next call.
void CFileDecompressor::readBlock(int32_t& result, uint32_t& produced)
{
    produced = 0;
    result = 0;
    const ArchiveFileInfo& r = *m_record;
    if (!m_input) {
        m_input = new (std::nothrow) unsigned char[kMemberBlockSize];
        if (!m_input) {
            result = DWF::DwfResult::OutOfMemory;
            return;
        }
    }
    if (m_stream.avail_out == 0)
        return;

    const uint32_t left = r.compressedSize - m_compressedRead;
    if (left > 0 && m_pending == 0) {
        const uint32_t block = smaller(kMemberBlockSize, left);
        DWORD got = 0;
        if (!win32::ReadFile(m_file, m_input, block, &got, nullptr)) {
            result = DWF::DwfResult::SourceReadFailed;
            return;
        }
        m_filePosition += got;
        m_compressedRead += got;
        // Each block is deciphered once, as it arrives, because the keys change with every byte
        // and depend on the order.
        if (r.encrypted())
            ZipCryptDecryptBuffer(m_input, got, m_keys);
        m_next = m_input;
        m_pending = got;
    }
    if (m_inflated == r.uncompressedSize)
        return;

    // Remembered because next_out moves on; the produced count and the CRC-32 both need the start
    // of the new bytes.
    Bytef* out = m_stream.next_out;
    if (r.method == 0) {
        const uint32_t n = smaller(m_pending, m_stream.avail_out);
        if (n == 0) {
            result = DWF::DwfResult::ZipFailed; // the file ended inside the member
            return;
        }
        std::memcpy(out, m_next, n);
        m_next += n;
        m_pending -= n;
        m_stream.next_out += n;
        m_stream.avail_out -= n;
        produced = n;
    } else {
        m_stream.next_in = const_cast<Bytef*>(m_next);
        m_stream.avail_in = m_pending;
        const int err = inflate(&m_stream, Z_SYNC_FLUSH);
        m_pending = m_stream.avail_in;
        m_next = m_stream.next_in;
        produced = static_cast<uint32_t>(m_stream.next_out - out);
        if (err == Z_STREAM_END)
            m_streamEnded = true;
        if (err == Z_DATA_ERROR && m_inflated == 0 && produced == 0 && r.encrypted()) {
            win32::OutputDebugStringA("Bad password\n");
            result = DWF::DwfResult::WrongPassword;
            return;
        }
        // This includes Z_BUF_ERROR, which inflate gives when it can make no progress, such as
        // when the raw bytes run out before the stream ends.
        if (err != Z_OK && err != Z_STREAM_END) {
            result = DWF::DwfResult::ZipFailed;
            return;
        }
    }
    // The checksum runs over the plain bytes, block by block, so the finished value is ready when
    // the last byte arrives.
    m_crc = libdeflate_crc32(m_crc, out, produced);
    m_inflated += produced;
}

// ---- CChildStream ----

CChildStream* CChildStream::create(DwfReader* reader, ArchiveFileInfo* record, bool keepCopy)
{
    CChildStream* stream = new (std::nothrow) CChildStream();
    if (!stream)
        throw DWF::DwfResult::OutOfMemory;
    stream->AddRef();
    ReaderLock guard;
    // A decompressor that let go of the member's first bytes cannot serve a new stream from
    // the start: the new stream gets a decompressor of its own, which later streams share.
    if (!record->decompressor || record->decompressor->dropsBytes()) {
        CFileDecompressor* made = CFileDecompressor::create(reader, record, keepCopy);
        if (!made) {
            delete stream;
            throw DWF::DwfResult::OutOfMemory;
        }
        // The record's pointer holds no reference of its own: the one from create belongs to the
        // stream. A decompressor replaced here lives on until its own stream lets go.
        record->decompressor = made;
    } else {
        record->decompressor->IncRef();
    }
    stream->m_decompressor = record->decompressor;
    return stream;
}

HRESULT CChildStream::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IStream || riid == IID_ISequentialStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CChildStream::AddRef() { return ++m_refs; }

ULONG CChildStream::Release()
{
    const ULONG left = --m_refs;
    if (left == 0) {
        // When this was the last stream over the decompressor, the call deletes it, and that is
        // when a kept copy is filed.
        if (m_decompressor)
            m_decompressor->DecRef();
        delete this;
    }
    return left;
}

HRESULT CChildStream::Read(void* buffer, ULONG count, ULONG* read)
{
    uint32_t got = 0;
    HRESULT hr;
    try {
        CFileDecompressor* d = m_decompressor;
        // Errors thrown below become result codes here, so no exception leaves the interface.
        hr = d ? d->read(buffer, m_position, count, got) : E_FAIL;
    } catch (DWF::DwfResult::Enum code) {
        hr = code;
    } catch (...) {
        hr = E_FAIL;
    }
    // After a failure the position stays, so a repeated call asks for the same bytes.
    if (hr >= 0)
        m_position += got;
    if (read)
        *read = got;
    return hr;
}

// Streams only read forward. To start again from the first byte, a new stream is made with create,
// which shares the held bytes where it can.
HRESULT CChildStream::Write(const void*, ULONG, ULONG*) { return E_NOTIMPL; }
HRESULT CChildStream::Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return E_NOTIMPL; }
HRESULT CChildStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }
HRESULT CChildStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }
HRESULT CChildStream::Commit(DWORD) { return E_NOTIMPL; }
HRESULT CChildStream::Revert() { return E_NOTIMPL; }
HRESULT CChildStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CChildStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT CChildStream::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }
HRESULT CChildStream::Clone(IStream**) { return E_NOTIMPL; }

} // namespace DWFReader
