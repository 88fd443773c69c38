/*
 * Opens zip archives, steps through or looks up their entries and reads entry data. Opening finds
 * and checks the end record, then builds or reuses an index of the central directory. The handle
 * holds the header of the current entry, while an entry opened for reading gets a state of its own
 * with position, keys and inflate stream, so that moving to another entry does not disturb the
 * read. Both share one file, so each read seeks first. Positions taken from headers count from the
 * archive's start, and the length of anything in front of it is added at each read.
 */
#include "dwf/foundation/zip/ZipReader.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "dwf/foundation/zip/ZipBytes.h"
#include "dwf/foundation/zip/ZipCrypto.h"
#include "dwf/foundation/zip/ZipIndex.h"
#include "platform/win32/debug_output.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kEndRecordSize = ZipFileStamp::kEndRecordSize;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kRawBufferSize = 16384;
constexpr uint32_t kSearchWindow = 1024;
// Searched names must be shorter than this, which fits the 255 bytes that ZipIndex keeps of a
// stored name.
constexpr uint32_t kMaxNameLength = 256;

} // namespace

// The entry being read. It copies what it needs from the headers when it is opened, because the
// handle may step to other entries meanwhile. ZipReaderOpenEntry creates it zeroed and
// ZipReaderCloseEntry frees it.
struct ZipReaderEntryState {
    unsigned char buffer[kRawBufferSize];
    z_stream stream;
    bool streamStarted;
    bool streamEnded;
    bool encrypted;
    uint64_t position;        // archive position of the next raw byte
    uint64_t localExtraPosition;
    uint32_t localExtraSize;
    uint32_t localExtraRead;
    // Runs over the bytes handed out so far and is compared with expectedCrc on closing.
    uint32_t crc;
    uint32_t expectedCrc;
    // Leaves out the 12 bytes of the cipher header when the entry is encrypted.
    uint64_t compressedLeft;
    // What the headers still promise; 0 marks the end of the entry.
    uint64_t uncompressedLeft;
    uint64_t produced;
    uint32_t method;
    FILE* file;
    uint64_t bytesBefore;
    uint32_t keys[3];         // the entry's own, so that moving to another entry cannot disturb them
    uint64_t entryPosition;   // of the entry's central header
};

// The archive handle. It owns the file and the state of the open entry, and shares the index with
// whoever else holds it.
struct ZipReader {
    FILE* file;
    ZipGlobalInfo global;
    // Length of the data in front of the archive, 0 for a plain zip file.
    uint64_t bytesBefore;
    uint32_t entryIndex;
    uint64_t entryPosition;   // of the current header within the archive
    // False for an empty archive and after a header that could not be read.
    bool hasCurrent;
    // A position in the file itself, so bytesBefore must not be added to it.
    uint64_t endRecordPosition;
    uint32_t centralSize;
    uint32_t centralOffset;
    ZipEntryInfo info;
    uint64_t localHeaderOffset;
    // Null while no entry is open; there is at most one.
    ZipReaderEntryState* entry;
    std::shared_ptr<const ZipIndex> index;
};

namespace {

// Looks back at most 64 KiB from the end for the end record's signature; the match nearest the
// end wins.
bool findEndRecord(FILE* file, uint64_t& position)
{
    if (fseeko(file, 0, SEEK_END) != 0)
        return false;
    const off_t end = ftello(file);
    if (end < 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(end);
    if (size <= 4)
        return false;
    const uint64_t maxBack = size < 0xFFFF ? size : 0xFFFF;
    unsigned char window[kSearchWindow + 4];
    uint64_t back = 4;
    while (back < maxBack) {
        back = back + kSearchWindow > maxBack ? maxBack : back + kSearchWindow;
        const uint64_t start = size - back;
        // Neighbouring windows overlap by four bytes, so that a signature across their border is
        // seen whole. In a large file the first window is the last 1028 bytes, and the second
        // begins 1024 bytes before it.
        const uint64_t length = (size - start) < sizeof(window) ? size - start : sizeof(window);
        if (!ZipBytes::readAt(file, start, window, static_cast<size_t>(length)))
            return false;
        // Begins at the last offset with four bytes behind it: a length of 1028 starts the search
        // at 1024.
        for (uint64_t i = length - 3; i-- > 0;) {
            if (ZipBytes::get(window + i, 4) == kEndSignature) {
                position = start + i;
                return true;
            }
        }
    }
    return false;
}

// Reads the current central header into the handle's record.
int readEntryHeader(ZipReader* r)
{
    unsigned char h[kCentralHeaderSize];
    if (!ZipBytes::readAt(r->file, r->bytesBefore + r->entryPosition, h, sizeof h))
        return ZipIoError;
    if (ZipBytes::get(h, 4) != kCentralSignature)
        return ZipBadArchive;
    ZipEntryInfo& e = r->info;
    e.versionMadeBy = ZipBytes::get(h + 4, 2);
    e.versionNeeded = ZipBytes::get(h + 6, 2);
    e.flag = ZipBytes::get(h + 8, 2);
    e.compressionMethod = ZipBytes::get(h + 10, 2);
    e.dosDate = ZipBytes::get(h + 12, 4);
    e.crc = ZipBytes::get(h + 16, 4);
    e.compressedSize = ZipBytes::get(h + 20, 4);
    e.uncompressedSize = ZipBytes::get(h + 24, 4);
    e.nameLength = ZipBytes::get(h + 28, 2);
    e.extraLength = ZipBytes::get(h + 30, 2);
    e.commentLength = ZipBytes::get(h + 32, 2);
    e.diskNumberStart = ZipBytes::get(h + 34, 2);
    e.internalAttributes = ZipBytes::get(h + 36, 2);
    e.externalAttributes = ZipBytes::get(h + 38, 4);
    e.localHeaderOffset = ZipBytes::get(h + 42, 4);
    // Worked out from the central header alone; ZipReaderGetEntryInfo puts the real offset into
    // the caller's copy when the local header agrees.
    e.dataOffset = static_cast<uint32_t>(e.localHeaderOffset + kLocalHeaderSize + e.nameLength + e.extraLength);
    // Cleared for every header read, so showKeys has to run afterwards to bring back the keys of
    // an open entry.
    e.keys[0] = e.keys[1] = e.keys[2] = 0;
    ZipReaderDosDateToTm(e.dosDate, &e.date);
    r->localHeaderOffset = e.localHeaderOffset;
    return ZipOk;
}

// The current record shows the keys of the entry open for reading when it is that entry.
void showKeys(ZipReader* r)
{
    const ZipReaderEntryState* s = r->entry;
    if (s && r->hasCurrent && r->entryPosition == s->entryPosition)
        std::memcpy(r->info.keys, s->keys, sizeof s->keys);
}

int makeCurrent(ZipReader* r)
{
    const int err = readEntryHeader(r);
    // After a failure the record still holds the previous entry, so it must not count as current.
    r->hasCurrent = err == ZipOk;
    showKeys(r);
    return err;
}

struct LocalHeader {
    uint64_t dataPosition;    // behind the local name and extra field
    uint64_t extraPosition;
    uint32_t extraSize;
};

// The local header must agree with the central one it belongs to.
int checkLocalHeader(ZipReader* r, LocalHeader& out)
{
    unsigned char h[kLocalHeaderSize];
    if (!ZipBytes::readAt(r->file, r->bytesBefore + r->localHeaderOffset, h, sizeof h))
        return ZipBadArchive;
    const ZipEntryInfo& e = r->info;
    if (ZipBytes::get(h, 4) != kLocalSignature)
        return ZipBadArchive;
    const uint32_t flag = ZipBytes::get(h + 6, 2);
    const uint32_t method = ZipBytes::get(h + 8, 2);
    // Stored (0) and deflated (8) are the methods that ZipReaderReadEntry can handle.
    if (method != e.compressionMethod || (method != 0 && method != Z_DEFLATED))
        return ZipBadArchive;
    // Flag bit 3 says that the CRC and sizes follow the data, so the local fields need not hold
    // them; the central values are used instead.
    if (!(flag & 8)) {
        if (ZipBytes::get(h + 14, 4) != e.crc || ZipBytes::get(h + 18, 4) != e.compressedSize ||
            ZipBytes::get(h + 22, 4) != e.uncompressedSize)
            return ZipBadArchive;
    }
    const uint32_t nameLength = ZipBytes::get(h + 26, 2);
    if (nameLength != e.nameLength)
        return ZipBadArchive;
    out.extraSize = ZipBytes::get(h + 28, 2);
    out.extraPosition = r->localHeaderOffset + kLocalHeaderSize + nameLength;
    // Uses the length of the local extra field, which may differ from the central one.
    out.dataPosition = out.extraPosition + out.extraSize;
    return ZipOk;
}

// Copies up to size bytes of a field at position; text fields are terminated when shorter.
bool copyField(ZipReader* r, uint64_t position, uint32_t length, void* buffer, uint32_t size, bool text)
{
    // A missing buffer means that the caller does not want this field, which counts as success.
    if (!buffer || size == 0)
        return true;
    const uint32_t n = length < size ? length : size;
    if (!ZipBytes::readAt(r->file, r->bytesBefore + position, buffer, n))
        return false;
    // A field that fills the buffer gets no terminator: ten bytes are terminated in a buffer of 11
    // but not in one of 10.
    if (text && length < size)
        static_cast<char*>(buffer)[length] = 0;
    return true;
}

// The zip64 end record's locator sits right before the classic end record.
bool hasZip64Locator(FILE* file, uint64_t endPosition)
{
    constexpr uint32_t kLocatorSignature = 0x07064B50;
    constexpr uint64_t kLocatorSize = 20;
    unsigned char locator[4];
    // The first test keeps the subtraction from wrapping when the end record lies near the start
    // of the file.
    return endPosition >= kLocatorSize && ZipBytes::readAt(file, endPosition - kLocatorSize, locator, sizeof locator) &&
           ZipBytes::get(locator, 4) == kLocatorSignature;
}

// A known index is taken without reading the directory when the file has not been written
// since that index's directory was read, and after a read when the directory is the same
// bytes; any other is built anew.
int buildIndex(ZipReader* r, const std::shared_ptr<const ZipIndex>& known, const ZipFileStamp* stamp)
{
    try {
        if (known && stamp && known->stillDescribes(*stamp)) {
            r->index = known;
            return ZipOk;
        }
        std::vector<unsigned char> directory;
        if (!ZipIndex::readDirectory(r->file, r->bytesBefore + r->centralOffset, r->centralSize, directory))
            return ZipIoError;
        if (known && known->describes(directory, r->centralOffset, r->global.entryCount)) {
            // Noting the newer stamp lets the next open skip the directory once that stamp has
            // settled.
            if (stamp)
                known->noteStamp(*stamp);
            r->index = known;
            return ZipOk;
        }
        std::shared_ptr<ZipIndex> made = std::make_shared<ZipIndex>();
        const int built = made->build(std::move(directory), r->centralOffset, r->global.entryCount);
        if (built != ZipOk)
            return built;
        if (stamp)
            made->noteStamp(*stamp);
        // From here on the table is shared as const, and only its stamp may still change.
        r->index = std::move(made);
        return ZipOk;
    } catch (const std::bad_alloc&) {
        return ZipInternalError;
    }
}

int locateInIndex(ZipReader* reader, const char* name, size_t length, int caseMode)
{
    const ZipIndex::Entry* found = nullptr;
    try {
        found = reader->index->find(name, length, caseMode);
    } catch (const std::bad_alloc&) {
        return ZipInternalError;
    }
    if (!found)
        return ZipEndOfList;
    // Kept so that a match whose header cannot be read leaves the reader on the entry it had.
    const uint32_t savedIndex = reader->entryIndex;
    const uint64_t savedPosition = reader->entryPosition;
    reader->entryIndex = found->index;
    reader->entryPosition = found->position;
    if (makeCurrent(reader) == ZipOk)
        return ZipOk;
    reader->entryIndex = savedIndex;
    reader->entryPosition = savedPosition;
    // Reads the earlier header again, because the failed attempt cleared hasCurrent.
    makeCurrent(reader);
    return ZipEndOfList;
}

} // namespace

ZipReader* ZipReaderOpen(const char* path)
{
    int result = ZipOk;
    return ZipReaderOpenChecked(path, &result);
}

ZipReader* ZipReaderOpenChecked(const char* path, int* result)
{
    return ZipReaderOpenChecked(path, result, nullptr);
}

ZipReader* ZipReaderOpenChecked(const char* path, int* result, const std::shared_ptr<const ZipIndex>& known)
{
    int ignored = ZipOk;
    int& why = result ? *result : ignored;
    // Set in advance for the early returns below; the cases with another cause overwrite it.
    why = ZipBadArchive;
    if (!path)
        return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    // Taken before anything is read, so that any write after the reads shows in the next one.
    ZipFileStamp stamp;
    // Without a stamp the archive still opens, but its directory has to be read even when a known
    // index is given.
    const bool stamped = ZipFileStamp::take(file, stamp);
    uint64_t endPosition = 0;
    unsigned char rec[kEndRecordSize];
    if (!findEndRecord(file, endPosition) || !ZipBytes::readAt(file, endPosition, rec, sizeof rec)) {
        std::fclose(file);
        return nullptr;
    }
    stamp.endPosition = endPosition;
    std::memcpy(stamp.endRecord, rec, sizeof rec);
    // With zip64 records the fields of the classic record may be mere markers for values stored
    // elsewhere, so they are not used.
    if (hasZip64Locator(file, endPosition)) {
        win32::OutputDebugStringA("Zip archive refused: it has zip64 end records\n");
        std::fclose(file);
        why = ZipUnsupported;
        return nullptr;
    }
    const uint32_t disk = ZipBytes::get(rec + 4, 2);
    const uint32_t centralDisk = ZipBytes::get(rec + 6, 2);
    const uint32_t entriesHere = ZipBytes::get(rec + 8, 2);
    const uint32_t entries = ZipBytes::get(rec + 10, 2);
    const uint32_t centralSize = ZipBytes::get(rec + 12, 4);
    const uint32_t centralOffset = ZipBytes::get(rec + 16, 4);
    const uint32_t commentLength = ZipBytes::get(rec + 20, 2);
    // Added in 64 bits, because two 32-bit fields can sum to more than 32 bits hold.
    const uint64_t centralEnd = static_cast<uint64_t>(centralOffset) + centralSize;
    // The archive must lie on a single disk, and its directory must end no later than the end
    // record begins. This also keeps bytesBefore from wrapping.
    if (disk != 0 || centralDisk != 0 || entriesHere != entries || endPosition < centralEnd) {
        std::fclose(file);
        return nullptr;
    }
    ZipReader* r = new (std::nothrow) ZipReader();
    if (!r) {
        std::fclose(file);
        return nullptr;
    }
    r->file = file;
    r->global.entryCount = entries;
    r->global.commentLength = commentLength;
    // The directory is taken to end right at the end record, so any difference is data in front of
    // the archive. A record at 1500 with offset 900 and size 100 gives 500.
    r->bytesBefore = endPosition - centralEnd;
    r->endRecordPosition = endPosition;
    r->centralSize = centralSize;
    r->centralOffset = centralOffset;
    r->entry = nullptr;
    // Needs file, bytesBefore, the directory's place and the entry count, so the fields above must
    // be set first.
    const int indexed = buildIndex(r, known, stamped ? &stamp : nullptr);
    if (indexed != ZipOk) {
        if (indexed == ZipUnsupported)
            win32::OutputDebugStringA("Zip archive refused: it has more than 65535 entries\n");
        std::fclose(file);
        delete r;
        why = indexed;
        return nullptr;
    }
    // The result is not checked: an archive that is empty, or whose first header cannot be read,
    // still opens, but without a current entry.
    ZipReaderFirstEntry(r);
    why = ZipOk;
    return r;
}

int ZipReaderClose(ZipReader* reader)
{
    if (!reader)
        return ZipBadParameter;
    // The CRC result is dropped here; a caller who wants it must call ZipReaderCloseEntry before
    // closing the reader.
    if (reader->entry)
        ZipReaderCloseEntry(reader);
    std::fclose(reader->file);
    delete reader;
    return ZipOk;
}

int ZipReaderGetGlobalInfo(ZipReader* reader, ZipGlobalInfo* info)
{
    if (!reader || !info)
        return ZipBadParameter;
    *info = reader->global;
    return ZipOk;
}

int ZipReaderGetComment(ZipReader* reader, char* buffer, uint32_t size)
{
    if (!reader)
        return ZipBadParameter;
    uint32_t n = reader->global.commentLength < size ? reader->global.commentLength : size;
    if (n > 0 && !buffer)
        return ZipBadParameter;
    if (n > 0 && !ZipBytes::readAt(reader->file, reader->endRecordPosition + kEndRecordSize, buffer, n))
        return ZipIoError;
    // Terminated only when the buffer has a byte to spare. The returned count leaves the
    // terminator out.
    if (buffer && size > reader->global.commentLength)
        buffer[reader->global.commentLength] = 0;
    return static_cast<int>(n);
}

int ZipReaderFirstEntry(ZipReader* reader)
{
    if (!reader)
        return ZipBadParameter;
    reader->entryIndex = 0;
    reader->entryPosition = reader->centralOffset;
    if (reader->global.entryCount == 0) {
        reader->hasCurrent = false;
        return ZipEndOfList;
    }
    return makeCurrent(reader);
}

int ZipReaderNextEntry(ZipReader* reader)
{
    if (!reader)
        return ZipBadParameter;
    // The reader does not move at the end of the list, so the last entry stays current.
    if (!reader->hasCurrent || reader->entryIndex + 1 >= reader->global.entryCount)
        return ZipEndOfList;
    const ZipEntryInfo& e = reader->info;
    // Uses the lengths of the current header, so it must run before makeCurrent replaces them. A
    // name of 10 bytes without extra field or comment moves on by 56.
    reader->entryPosition += kCentralHeaderSize + e.nameLength + e.extraLength + e.commentLength;
    ++reader->entryIndex;
    return makeCurrent(reader);
}

int ZipReaderLocateEntry(ZipReader* reader, const char* name, int caseMode)
{
    if (!reader || !name)
        return ZipBadParameter;
    const size_t length = std::strlen(name);
    if (length >= kMaxNameLength)
        return ZipBadParameter;
    // Ends the search for an empty archive, and also after a header that could not be read.
    if (!reader->hasCurrent)
        return ZipEndOfList;
    return locateInIndex(reader, name, length, caseMode);
}

int ZipReaderGetEntryInfo(ZipReader* reader, ZipEntryInfo* info, char* name, uint32_t nameSize,
                          void* extra, uint32_t extraSize, char* comment, uint32_t commentSize)
{
    if (!reader)
        return ZipBadParameter;
    if (!reader->hasCurrent)
        return ZipEndOfList;
    int err = readEntryHeader(reader);
    if (err != ZipOk)
        return err;
    // Reading the header again has cleared the keys in the record.
    showKeys(reader);
    const ZipEntryInfo& e = reader->info;
    const uint64_t namePosition = reader->entryPosition + kCentralHeaderSize;
    const uint64_t extraPosition = namePosition + e.nameLength;
    const uint64_t commentPosition = extraPosition + e.extraLength;
    if (!copyField(reader, namePosition, e.nameLength, name, nameSize, true) ||
        !copyField(reader, extraPosition, e.extraLength, extra, extraSize, false) ||
        !copyField(reader, commentPosition, e.commentLength, comment, commentSize, true))
        return ZipIoError;
    if (info) {
        *info = e;
        // Writers may give the local header another extra field than the central one, and the
        // archive may sit behind a prefix: the data offset is where the bytes really are.
        LocalHeader local;
        // A local header that does not agree is no error here; the caller then keeps the offset
        // worked out from the central header.
        if (checkLocalHeader(reader, local) == ZipOk)
            info->dataOffset = static_cast<uint32_t>(reader->bytesBefore + local.dataPosition);
    }
    return ZipOk;
}

namespace {

// What opening the current entry checks before any state is made: the local header, the
// cipher header of an encrypted entry, and the keys that header leaves.
int startEntry(ZipReader* reader, const char* password, LocalHeader& local, uint32_t keys[3], uint64_t& position,
               uint64_t& compressedLeft, uint8_t* checkByte = nullptr)
{
    if (!reader || !reader->hasCurrent)
        return ZipBadParameter;
    // Only one entry can be open, so even a mere check ends a read in progress, and that entry's
    // CRC result is lost.
    if (reader->entry)
        ZipReaderCloseEntry(reader);
    int err = checkLocalHeader(reader, local);
    if (err != ZipOk)
        return err;
    const ZipEntryInfo& e = reader->info;
    const bool encrypted = (e.flag & 1) != 0;
    // The cipher header counts as part of the compressed size; a smaller size would make the
    // subtraction below wrap.
    if (encrypted && e.compressedSize < ZipCryptHeaderSize)
        return ZipBadArchive;
    keys[0] = keys[1] = keys[2] = 0;
    // Without a password an encrypted entry deciphers with the starting keys: wrong bytes,
    // reported like a wrong password.
    if (encrypted || (password && *password))
        ZipCryptInitKeys(password, keys);
    position = local.dataPosition;
    compressedLeft = e.compressedSize;
    if (encrypted) {
        unsigned char header[ZipCryptHeaderSize];
        if (!ZipBytes::readAt(reader->file, reader->bytesBefore + position, header, sizeof header))
            return ZipIoError;
        // Deciphering the header also moves the keys on to where the entry's data begins, so it is
        // needed even when nobody asks for the check byte.
        ZipCryptDecryptBuffer(header, sizeof header, keys);
        if (checkByte)
            *checkByte = header[ZipCryptHeaderSize - 1];
        compressedLeft -= ZipCryptHeaderSize;
        position += ZipCryptHeaderSize;
    }
    return ZipOk;
}

} // namespace

int ZipReaderOpenEntry(ZipReader* reader, const char* password)
{
    LocalHeader local;
    uint32_t keys[3];
    uint64_t position = 0, compressedLeft = 0;
    int err = startEntry(reader, password, local, keys, position, compressedLeft);
    if (err != ZipOk)
        return err;
    const ZipEntryInfo& e = reader->info;
    // The parentheses zero the whole state, which gives zlib its default allocators and starts the
    // counters and the CRC at 0.
    ZipReaderEntryState* s = new (std::nothrow) ZipReaderEntryState();
    if (!s)
        return ZipInternalError;
    s->encrypted = (e.flag & 1) != 0;
    s->method = e.compressionMethod;
    s->file = reader->file;
    s->bytesBefore = reader->bytesBefore;
    s->localExtraPosition = local.extraPosition;
    s->localExtraSize = local.extraSize;
    s->expectedCrc = e.crc;
    s->compressedLeft = compressedLeft;
    s->uncompressedLeft = e.uncompressedSize;
    s->position = position;
    s->entryPosition = reader->entryPosition;
    std::memcpy(s->keys, keys, sizeof keys);

    if (s->method == Z_DEFLATED) {
        // Negative window bits select raw deflate data, since zip entries carry no zlib header or
        // trailer.
        if (inflateInit2(&s->stream, -MAX_WBITS) != Z_OK) {
            delete s;
            return ZipInternalError;
        }
        // Tells ZipReaderCloseEntry to release the stream; a stored entry has none.
        s->streamStarted = true;
    }
    reader->entry = s;
    showKeys(reader);
    return ZipOk;
}

int ZipReaderCheckEntry(ZipReader* reader)
{
    LocalHeader local;
    uint32_t keys[3];
    uint64_t position = 0, compressedLeft = 0;
    // Passes no password, so an encrypted entry is deciphered with the starting keys. No entry is
    // open afterwards.
    const int err = startEntry(reader, nullptr, local, keys, position, compressedLeft);
    if (err == ZipOk)
        std::memcpy(reader->info.keys, keys, sizeof keys);
    return err;
}

int ZipReaderCheckPassword(ZipReader* reader, const char* password)
{
    // An entry that is not encrypted has no password to check and is refused.
    if (!reader || !reader->hasCurrent || !(reader->info.flag & 1))
        return ZipBadParameter;
    LocalHeader local;
    uint32_t keys[3];
    uint64_t position = 0, compressedLeft = 0;
    uint8_t check = 0;
    const int err = startEntry(reader, password, local, keys, position, compressedLeft, &check);
    if (err != ZipOk)
        return err;
    const ZipEntryInfo& e = reader->info;
    // With the sizes behind the data the CRC-32 was not known when the header was made.
    const uint8_t expected = (e.flag & 8) ? static_cast<uint8_t>(e.dosDate >> 8) : static_cast<uint8_t>(e.crc >> 24);
    // Only one byte is compared, so about one wrong password in 256 passes too. For a CRC-32 of
    // 0xAB123456 the expected byte is 0xAB.
    return check == expected ? ZipOk : ZipBadPassword;
}

int ZipReaderReadEntry(ZipReader* reader, void* buffer, uint32_t length)
{
    if (!reader || !reader->entry)
        return ZipBadParameter;
    ZipReaderEntryState* s = reader->entry;
    if (length == 0)
        return 0;
    if (!buffer)
        return ZipBadParameter;

    uint64_t want = length;
    if (want > s->uncompressedLeft)
        want = s->uncompressedLeft;
    // The count is returned as an int, so a single call cannot deliver more than this.
    if (want > INT_MAX)
        want = INT_MAX;
    // Taken before the loop, so that a data error counts as a wrong password only if no earlier
    // call has delivered bytes.
    const bool producedBefore = s->produced > 0;
    z_stream& z = s->stream;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(want);
    uint32_t produced = 0;

    // At the end of the entry avail_out starts at 0 and the call returns 0.
    while (z.avail_out > 0) {
        // Refills only an empty buffer, because the new bytes overwrite it from the start.
        if (z.avail_in == 0 && s->compressedLeft > 0) {
            const uint32_t n = s->compressedLeft < kRawBufferSize ? static_cast<uint32_t>(s->compressedLeft) : kRawBufferSize;
            if (!ZipBytes::readAt(s->file, s->bytesBefore + s->position, s->buffer, n))
                return ZipIoError;
            // Each raw byte is deciphered once and in file order, since the keys depend on all the
            // bytes before it.
            if (s->encrypted) {
                ZipCryptDecryptBuffer(s->buffer, n, s->keys);
                showKeys(reader);
            }
            s->position += n;
            s->compressedLeft -= n;
            z.next_in = s->buffer;
            z.avail_in = n;
        }
        uint32_t n = 0;
        int err = Z_OK;
        if (s->method == 0) {
            if (z.avail_in == 0)
                // The data ended before the size the headers promise.
                return produced > 0 ? static_cast<int>(produced) : ZipBadArchive;
            // Stored data moves through the stream's pointers and counters as well, without zlib,
            // so the code below serves both methods.
            n = z.avail_in < z.avail_out ? z.avail_in : z.avail_out;
            std::memcpy(z.next_out, z.next_in, n);
            z.next_in += n;
            z.avail_in -= n;
            z.next_out += n;
            z.avail_out -= n;
        } else {
            // The deflate data has ended although the headers promise more; bytes already produced
            // in this call are delivered first.
            if (s->streamEnded)
                return produced > 0 ? static_cast<int>(produced) : ZipBadArchive;
            const Bytef* out = z.next_out;
            err = inflate(&z, Z_SYNC_FLUSH);
            n = static_cast<uint32_t>(z.next_out - out);
            if (err == Z_DATA_ERROR && s->encrypted && !producedBefore)
                return ZipBadPassword;
        }
        // next_out is already past the new bytes, so their start lies n bytes back.
        s->crc = libdeflate_crc32(s->crc, z.next_out - n, n);
        // Cannot wrap, because avail_out was limited to uncompressedLeft at the start.
        s->uncompressedLeft -= n;
        s->produced += n;
        produced += n;
        if (err == Z_STREAM_END) {
            s->streamEnded = true;
            return static_cast<int>(produced);
        }
        // Z_BUF_ERROR means that inflate could make no progress. Bytes produced so far are
        // returned, and the next call reports the error; other errors are returned at once.
        if (err != Z_OK)
            return err == Z_BUF_ERROR && produced > 0 ? static_cast<int>(produced) : err;
    }
    return static_cast<int>(produced);
}

int64_t ZipReaderTell(ZipReader* reader)
{
    if (!reader || !reader->entry)
        return ZipBadParameter;
    // Counts uncompressed bytes handed out, not the position in the file.
    return static_cast<int64_t>(reader->entry->produced);
}

int ZipReaderAtEntryEnd(ZipReader* reader)
{
    if (!reader || !reader->entry)
        return ZipBadParameter;
    // Goes by the size in the headers, so an entry of size 0 is at its end as soon as it is
    // opened.
    return reader->entry->uncompressedLeft == 0 ? 1 : 0;
}

int ZipReaderGetLocalExtra(ZipReader* reader, void* buffer, uint32_t length)
{
    if (!reader || !reader->entry)
        return ZipBadParameter;
    ZipReaderEntryState* s = reader->entry;
    const uint32_t left = s->localExtraSize - s->localExtraRead;
    // A null buffer asks how many bytes are left and reads nothing.
    if (!buffer)
        return static_cast<int>(left);
    const uint32_t n = length < left ? length : left;
    if (n == 0)
        return 0;
    if (!ZipBytes::readAt(s->file, s->bytesBefore + s->localExtraPosition + s->localExtraRead, buffer, n))
        return ZipIoError;
    // The next call goes on from here. This count is separate from the data position, so both can
    // be read in turn.
    s->localExtraRead += n;
    return static_cast<int>(n);
}

int ZipReaderCloseEntry(ZipReader* reader)
{
    if (!reader || !reader->entry)
        return ZipBadParameter;
    ZipReaderEntryState* s = reader->entry;
    // The CRC-32 is judged only when all promised bytes were read; an entry closed earlier reports
    // ZipOk.
    const int err = (s->uncompressedLeft == 0 && s->crc != s->expectedCrc) ? ZipCrcError : ZipOk;
    if (s->streamStarted)
        inflateEnd(&s->stream);
    delete s;
    reader->entry = nullptr;
    return err;
}

FILE* ZipReaderGetFile(ZipReader* reader)
{
    // The file stays the reader's, which closes it. Reads here seek first, so a caller may move
    // its position.
    return reader ? reader->file : nullptr;
}

std::shared_ptr<const ZipIndex> ZipReaderIndex(ZipReader* reader)
{
    // Given to ZipReaderOpenChecked, the index can save a later open of the same archive from
    // building it again. It lives on after the reader is closed, for as long as someone holds it.
    return reader ? reader->index : nullptr;
}

int ZipIsFirstEntryEncrypted(const char* path)
{
    ZipReader* reader = ZipReaderOpen(path);
    if (!reader)
        return ZipBadParameter;
    ZipEntryInfo info;
    int err = ZipReaderFirstEntry(reader);
    if (err == ZipOk)
        err = ZipReaderGetEntryInfo(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    ZipReaderClose(reader);
    // Gives 1 or 0 for the encryption flag, otherwise the error code; an empty archive gives
    // ZipEndOfList.
    return err == ZipOk ? static_cast<int>(info.flag & 1) : err;
}

// Folds only 'a' to 'z'. The separators '/' and '\' stay different here, unlike in ZipIndex::find.
int ZipReaderCompareNoCase(const char* a, const char* b)
{
    for (;;) {
        char ca = *a++;
        char cb = *b++;
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<char>(ca - 0x20);
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<char>(cb - 0x20);
        // A name that is the beginning of the other sorts before it.
        if (ca == 0)
            return cb == 0 ? 0 : -1;
        if (cb == 0)
            return 1;
        if (ca != cb) {
            // Compared as signed on every platform, so bytes from 0x80 up sort before ASCII.
            const signed char sa = static_cast<signed char>(ca);
            const signed char sb = static_cast<signed char>(cb);
            return sa < sb ? -1 : 1;
        }
    }
}

int ZipReaderCompareNames(const char* a, const char* b, int caseMode)
{
    // Mode 1 compares exactly; every other value ignores the case of ASCII letters.
    if (caseMode == 1)
        return std::strcmp(a, b);
    return ZipReaderCompareNoCase(a, b);
}
