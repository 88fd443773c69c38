/*
 * Builds a zip archive front to back in one FILE. An entry's local header goes out with blank CRC
 * and sizes, its data passes through one buffer inside the ZipWriter, and closing the entry seeks
 * back to fill the blanks in. Central headers gather in a chain of memory blocks until
 * ZipWriterClose writes them behind the last entry, followed by the end record. One entry state
 * serves the whole writer, so a single entry is open at a time, and only the latest one can be
 * discarded. The expected order is open, then open, write and close per entry, then
 * ZipWriterClose.
 */
#include "dwf/foundation/zip/ZipWriter.h"

#include <cstring>
#include <ctime>
#include <new>

#include <unistd.h>

#include "dwf/foundation/zip/ZipBytes.h"
#include "dwf/foundation/zip/ZipCrypto.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kDescriptorSignature = 0x08074B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kVersion = 20;
constexpr uint32_t kArchiveAttribute = 0x20;
// Largest value of a 16-bit field. It bounds names, extras and comments, and also the entry count,
// so a writer holding 65,535 entries refuses another.
constexpr uint32_t kMaxField = 0xFFFF;
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;
// General-purpose bit 11: the name and comment are UTF-8.
constexpr uint32_t kUtf8Flag = 0x800;
// "Version made by" of a name outside ASCII: host NTFS, under which readers that translate
// names from a DOS code page honour the flag; the external attributes keep their DOS meaning.
constexpr uint32_t kMadeByNtfs = (11u << 8) | kVersion;

// A zero length succeeds before bytes is looked at, which lets callers pass a null extra field or
// comment along with length 0.
bool writeAll(FILE* file, const void* bytes, size_t length)
{
    return length == 0 || fwrite(bytes, 1, length, file) == length;
}

uint32_t currentDosDate()
{
    const time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local))
        return 0;
    ZipDateTime date;
    date.seconds = static_cast<uint32_t>(local.tm_sec);
    date.minutes = static_cast<uint32_t>(local.tm_min);
    date.hours = static_cast<uint32_t>(local.tm_hour);
    date.day = static_cast<uint32_t>(local.tm_mday);
    date.month = static_cast<uint32_t>(local.tm_mon);
    date.year = static_cast<uint32_t>(local.tm_year + 1900);
    return ZipWriterDosDate(date);
}

// Bits 1 and 2 of the general-purpose flag, which record how hard the deflater tried: 2 for
// maximum, 4 for fast, 6 for fastest, 0 for normal. Level 9 on an encrypted entry thus gives 2 | 9
// = 11.
uint32_t levelBits(int level)
{
    if (level == 8 || level == 9)
        return 2;
    if (level == 2)
        return 4;
    if (level == 1)
        return 6;
    return 0;
}

// Appends a piece to the central directory and answers where it landed, or null.
unsigned char* appendToBlocks(ZipWriter* w, const unsigned char* bytes, uint32_t length)
{
    ZipWriterBlock* last = w->lastBlock;
    // A piece is kept whole: when it does not fit the rest of the last block, that rest stays
    // unused and a new block begins. ZipWriterDiscardEntry relies on a header lying in one run.
    if (!last || last->capacity - last->used < length) {
        ZipWriterBlock* block = new (std::nothrow) ZipWriterBlock();
        if (!block)
            return nullptr;
        block->capacity = length > ZipWriterBlockSize ? length : ZipWriterBlockSize;
        block->data = new (std::nothrow) unsigned char[block->capacity];
        if (!block->data) {
            delete block;
            return nullptr;
        }
        // Linked only once its data exists, so running out of memory leaves the chain as it was.
        if (last)
            last->next = block;
        else
            w->firstBlock = block;
        w->lastBlock = last = block;
    }
    unsigned char* place = last->data + last->used;
    std::memcpy(place, bytes, length);
    last->used += length;
    return place;
}

void freeBlocks(ZipWriter* w)
{
    for (ZipWriterBlock* b = w->firstBlock; b;) {
        ZipWriterBlock* next = b->next;
        delete[] b->data;
        delete b;
        b = next;
    }
    w->firstBlock = w->lastBlock = nullptr;
}

// Writes what the output buffer holds, enciphered when the entry is.
int flushBuffer(ZipWriter* w)
{
    ZipWriterEntryState& e = w->entry;
    // The stream's avail_out is the fill mark for deflated and stored entries alike; what it lacks
    // from the full size is waiting to be written.
    const uint32_t n = ZipWriterBufferSize - e.stream.avail_out;
    if (e.encrypted)
        ZipCryptEncryptBuffer(e.buffer, n, e.keys);
    if (!writeAll(w->file, e.buffer, n))
        return ZipIoError;
    e.stream.next_out = e.buffer;
    e.stream.avail_out = ZipWriterBufferSize;
    e.pending = 0;
    return ZipOk;
}

// Version needed, flag, method and date: the same run in the local and the central header.
void putEntryFields(unsigned char* p, const ZipWriterEntryState& e)
{
    // These 10 bytes are followed in both headers by CRC and sizes, which is why
    // ZipWriterCloseEntry patches at offset 14 in the local header (4 + 10) and 16 in the central
    // one (6 + 10).
    ZipBytes::put(p, kVersion, 2);
    ZipBytes::put(p + 2, e.flag, 2);
    ZipBytes::put(p + 4, e.method, 2);
    ZipBytes::put(p + 6, e.dosDate, 4);
}

bool isAscii(const char* text, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// Null counts as empty. Anything over 65,535 is reported as 65,536, so narrowing cannot make a
// huge length look small: 4,294,967,301 would otherwise turn into 5 and pass the limit check.
uint32_t fieldLength(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    return n > kMaxField ? kMaxField + 1 : static_cast<uint32_t>(n);
}

// Prepares the entry state, builds the central header in memory, then writes the local header and,
// with a password, the cipher header. On failure it returns with whatever it has acquired still in
// the entry state; ZipWriterOpenEntry releases that.
int startEntry(ZipWriter* w, const char* name, const ZipWriterFileInfo* fileInfo,
               const void* localExtra, uint32_t localExtraLength,
               const void* centralExtra, uint32_t centralExtraLength,
               const char* comment, int method, int level, const char* password)
{
    ZipWriterEntryState& e = w->entry;
    const uint32_t nameLength = fieldLength(name);
    const uint32_t commentLength = fieldLength(comment);
    // Lengths that do not fit their 16-bit fields would give a broken archive.
    if (nameLength > kMaxField || commentLength > kMaxField || localExtraLength > kMaxField ||
        centralExtraLength > kMaxField || (localExtraLength && !localExtra) ||
        (centralExtraLength && !centralExtra) || w->entryCount >= kMaxField)
        return ZipBadParameter;

    // A packed date from the caller wins, then its split date, and the clock is asked only when
    // there is no file info.
    e.dosDate = fileInfo ? (fileInfo->dosDate ? fileInfo->dosDate : ZipWriterDosDate(fileInfo->date)) : currentDosDate();
    e.encrypted = password && *password;
    // 9 sets bit 0 (encrypted) and bit 3 (sizes follow the data). With bit 3 the password check
    // byte comes from the DOS time, known now, rather than from the CRC, known only at close.
    e.flag = levelBits(level) | (e.encrypted ? 9u : 0u);
    // Readers take an unflagged name for code page 437; plain ASCII names stay as they were.
    if (!isAscii(name, nameLength) || (comment && !isAscii(comment, commentLength)))
        e.flag |= kUtf8Flag;
    e.method = static_cast<uint32_t>(method);
    e.crc = 0;
    e.uncompressedSize = 0;
    e.compressedSize = 0;
    // Forgets the previous entry's directory piece, so a discard of this entry cannot take that
    // one out.
    e.storedCentralHeader = nullptr;
    e.discardable = false;

    if (fflush(w->file) != 0)
        return ZipIoError;
    e.localHeaderPosition = ftello(w->file);
    // The central header stores this position in 32 bits, so an entry starting beyond 4 GiB is
    // refused before a byte of it is written.
    if (e.localHeaderPosition < 0 || static_cast<uint64_t>(e.localHeaderPosition) > kMaxSize)
        return ZipIoError;
    // From here the start position is valid, so even an entry that fails to open can have its
    // partial bytes cut off by ZipWriterDiscardEntry.
    e.discardable = true;

    e.centralHeaderLength = kCentralHeaderSize + nameLength + centralExtraLength + commentLength;
    e.centralHeader = new (std::nothrow) unsigned char[e.centralHeaderLength];
    if (!e.centralHeader)
        return ZipInternalError;
    unsigned char* c = e.centralHeader;
    // CRC and sizes at 16 to 27 stay zero until the entry is closed; the disk number at 34 stays
    // zero for good.
    std::memset(c, 0, kCentralHeaderSize);
    ZipBytes::put(c, kCentralSignature, 4);
    // The name alone picks the host; a comment outside ASCII sets flag bit 11 but leaves the host
    // byte at 0.
    ZipBytes::put(c + 4, isAscii(name, nameLength) ? kVersion : kMadeByNtfs, 2);
    putEntryFields(c + 6, e);
    ZipBytes::put(c + 28, nameLength, 2);
    ZipBytes::put(c + 30, centralExtraLength, 2);
    ZipBytes::put(c + 32, commentLength, 2);
    ZipBytes::put(c + 36, fileInfo ? fileInfo->internalAttributes : 0, 2);
    ZipBytes::put(c + 38, fileInfo ? fileInfo->externalAttributes : kArchiveAttribute, 4);
    ZipBytes::put(c + 42, static_cast<uint32_t>(e.localHeaderPosition), 4);
    std::memcpy(c + kCentralHeaderSize, name, nameLength);
    if (centralExtraLength)
        std::memcpy(c + kCentralHeaderSize + nameLength, centralExtra, centralExtraLength);
    if (commentLength)
        std::memcpy(c + kCentralHeaderSize + nameLength + centralExtraLength, comment, commentLength);

    unsigned char local[kLocalHeaderSize] = {};
    ZipBytes::put(local, kLocalSignature, 4);
    putEntryFields(local + 4, e);
    ZipBytes::put(local + 26, nameLength, 2);
    ZipBytes::put(local + 28, localExtraLength, 2);
    if (!writeAll(w->file, local, sizeof local) || !writeAll(w->file, name, nameLength) ||
        !writeAll(w->file, localExtra, localExtraLength) || fflush(w->file) != 0)
        return ZipIoError;
    // Taken ahead of the cipher header, so for an encrypted entry this is where that header
    // begins.
    e.dataPosition = ftello(w->file);

    if (e.encrypted) {
        uint8_t header[ZipCryptHeaderSize];
        ZipCryptInitKeys(password, e.keys);
        // The DOS time is the low half of dosDate, and the shift moves it to the top, where a
        // CRC's high byte would be. For 14:30:00 the time is 0x73C0, the value passed is
        // 0x73C00000 and the check byte is 0x73.
        ZipCryptMakeHeader(e.dosDate << 16, header, e.keys);
        if (!writeAll(w->file, header, sizeof header))
            return ZipIoError;
        // The compressed size in the headers counts the cipher header, so the running total starts
        // from it.
        e.compressedSize = ZipCryptHeaderSize;
    }

    // Set for stored entries too: ZipWriterWrite uses these stream fields as its output cursor
    // even when zlib is not involved.
    e.stream.next_out = e.buffer;
    e.stream.avail_out = ZipWriterBufferSize;
    e.pending = 0;
    if (method == Z_DEFLATED) {
        e.stream.zalloc = nullptr;
        e.stream.zfree = nullptr;
        e.stream.opaque = nullptr;
        // Negative window bits ask for raw deflate, without zlib's header and checksum; zip keeps
        // its own CRC-32 in the headers.
        if (deflateInit2(&e.stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return ZipInternalError;
        e.streamStarted = true;
    }
    return ZipOk;
}

} // namespace

// With append, new entries go behind whatever the file holds, and a file that cannot be opened for
// update is created instead. The old contents are not parsed, so the directory written at close
// lists only this writer's entries. The writer returned owns the FILE until ZipWriterClose.
ZipWriter* ZipWriterOpen(const char* path, int append, int version)
{
    if (!path)
        return nullptr;
    FILE* file = nullptr;
    if (append) {
        // "a" mode would send the header patches to the end of the file; update mode keeps them
        // in place.
        file = std::fopen(path, "r+b");
        if (file && fseeko(file, 0, SEEK_END) != 0) {
            std::fclose(file);
            return nullptr;
        }
    }
    if (!file)
        file = std::fopen(path, "w+b");
    if (!file)
        return nullptr;
    // Version 600 gives the 12 bytes "(DWF V06.00)", written without a terminator. Header
    // positions count from the start of the file, so in a new file the first local header is at
    // 12.
    if (version >= 600) {
        char prefix[32];
        const int n = std::snprintf(prefix, sizeof prefix, "(DWF V%02d.%02d)", version / 100, version % 100);
        if (n <= 0 || !writeAll(file, prefix, static_cast<size_t>(n))) {
            std::fclose(file);
            return nullptr;
        }
    }
    ZipWriter* w = new (std::nothrow) ZipWriter();
    if (!w) {
        std::fclose(file);
        return nullptr;
    }
    w->file = file;
    return w;
}

int ZipWriterOpenEntry(ZipWriter* writer, const char* name, const ZipWriterFileInfo* fileInfo,
                       const void* localExtra, uint32_t localExtraLength,
                       const void* centralExtra, uint32_t centralExtraLength,
                       const char* comment, int method, int level, const char* password)
{
    if (!writer || (method != 0 && method != Z_DEFLATED))
        return ZipBadParameter;
    // An entry left open is closed first; if that fails its code is returned and the new entry is
    // not started.
    if (writer->entryOpen) {
        const int err = ZipWriterCloseEntry(writer);
        if (err != ZipOk)
            return err;
    }
    const int err = startEntry(writer, name ? name : "-", fileInfo, localExtra, localExtraLength, centralExtra,
                               centralExtraLength, comment, method, level, password);
    // Frees the stream and the header, but bytes already written stay in the file until
    // ZipWriterDiscardEntry truncates it.
    if (err != ZipOk) {
        if (writer->entry.streamStarted)
            deflateEnd(&writer->entry.stream);
        writer->entry.streamStarted = false;
        delete[] writer->entry.centralHeader;
        writer->entry.centralHeader = nullptr;
        return err;
    }
    writer->entryOpen = true;
    return ZipOk;
}

int ZipWriterWrite(ZipWriter* writer, const void* bytes, uint32_t length)
{
    if (!writer || !writer->entryOpen || (length && !bytes))
        return ZipBadParameter;
    ZipWriterEntryState& e = writer->entry;
    z_stream& z = e.stream;
    // The CRC covers the plain input, before deflating and enciphering.
    e.crc = static_cast<uint32_t>(crc32(e.crc, static_cast<const Bytef*>(bytes), length));
    z.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    z.avail_in = length;
    // Ends when the input is used up, not when it has reached the file: output may wait in the
    // buffer or inside zlib until a later flush. For a stored entry with 10 bytes to write and 4
    // free, the first pass copies 4, the next flushes and copies 6.
    while (z.avail_in > 0) {
        if (z.avail_out == 0) {
            const int err = flushBuffer(writer);
            if (err != ZipOk)
                return err;
        }
        const uInt inBefore = z.avail_in;
        const uInt outBefore = z.avail_out;
        int err = Z_OK;
        if (e.method == Z_DEFLATED) {
            err = deflate(&z, Z_NO_FLUSH);
        } else {
            const uInt n = z.avail_in < z.avail_out ? z.avail_in : z.avail_out;
            std::memcpy(z.next_out, z.next_in, n);
            z.next_in += n;
            z.avail_in -= n;
            z.next_out += n;
            z.avail_out -= n;
        }
        // Both totals grow by what this pass moved, measured from the counters saved before it;
        // flushing resets avail_out and so must stay ahead of that saving.
        e.uncompressedSize += inBefore - z.avail_in;
        e.compressedSize += outBefore - z.avail_out;
        e.pending = ZipWriterBufferSize - z.avail_out;
        // A code from zlib itself, not a ZipResult.
        if (err != Z_OK)
            return err;
    }
    return ZipOk;
}

// Finishes the data, writes the descriptor if flagged, files the central header and patches the
// local one, skipping the later steps once one fails. The entry counts as closed either way, so
// after a failure the caller can still discard it but not write to it.
int ZipWriterCloseEntry(ZipWriter* writer)
{
    if (!writer || !writer->entryOpen)
        return ZipBadParameter;
    ZipWriterEntryState& e = writer->entry;
    z_stream& z = e.stream;
    int err = ZipOk;
    if (e.streamStarted) {
        z.avail_in = 0;
        for (;;) {
            if (z.avail_out == 0 && (err = flushBuffer(writer)) != ZipOk)
                break;
            const uInt outBefore = z.avail_out;
            // Z_OK here means the buffer filled before zlib was done, so the loop flushes and asks
            // again until Z_STREAM_END.
            const int zerr = deflate(&z, Z_FINISH);
            e.compressedSize += outBefore - z.avail_out;
            if (zerr == Z_STREAM_END)
                break;
            if (zerr != Z_OK) {
                err = zerr;
                break;
            }
        }
        deflateEnd(&z);
        e.streamStarted = false;
    }
    if (err == ZipOk)
        err = flushBuffer(writer);
    // The totals must fit the 32-bit header fields. An entry that is too large gets no central
    // header, and its data stays in the file unless discarded.
    if (err == ZipOk && (e.uncompressedSize > kMaxSize || e.compressedSize > kMaxSize))
        err = ZipIoError;

    // CRC, compressed size, uncompressed size: the same 12 bytes serve the descriptor, the central
    // header and the local header.
    unsigned char sizes[12];
    ZipBytes::put(sizes, e.crc, 4);
    ZipBytes::put(sizes + 4, static_cast<uint32_t>(e.compressedSize), 4);
    ZipBytes::put(sizes + 8, static_cast<uint32_t>(e.uncompressedSize), 4);
    if (err == ZipOk && (e.flag & 8)) {
        unsigned char signature[4];
        ZipBytes::put(signature, kDescriptorSignature, 4);
        if (((e.flag & 1) && !writeAll(writer->file, signature, 4)) || !writeAll(writer->file, sizes, sizeof sizes))
            err = ZipIoError;
    }
    if (err == ZipOk) {
        // Must precede appendToBlocks, which copies the header; the original is freed below.
        std::memcpy(e.centralHeader + 16, sizes, sizeof sizes);
        e.storedCentralHeader = appendToBlocks(writer, e.centralHeader, e.centralHeaderLength);
        if (!e.storedCentralHeader)
            err = ZipInternalError;
    }
    if (err == ZipOk) {
        // The end is noted before seeking back and restored afterwards, or the next entry would
        // overwrite this one's data.
        const off_t end = (fflush(writer->file) == 0) ? ftello(writer->file) : -1;
        if (end < 0 || fseeko(writer->file, e.localHeaderPosition + 14, SEEK_SET) != 0 ||
            !writeAll(writer->file, sizes, sizeof sizes) || fseeko(writer->file, end, SEEK_SET) != 0)
            err = ZipIoError;
    }
    // Follows the directory rather than err: if only the patching failed, the header is already in
    // the blocks and the end record's count has to include it.
    if (e.storedCentralHeader)
        ++writer->entryCount;
    delete[] e.centralHeader;
    e.centralHeader = nullptr;
    writer->entryOpen = false;
    return err;
}

// Carries on after an error, keeping the first code, so that the blocks, the FILE and the writer
// are released in every case but a null handle. The handle is invalid afterwards, whatever is
// returned.
int ZipWriterClose(ZipWriter* writer, const char* comment)
{
    if (!writer)
        return ZipBadParameter;
    int err = ZipOk;
    if (writer->entryOpen)
        err = ZipWriterCloseEntry(writer);
    const off_t centralPosition = (fflush(writer->file) == 0) ? ftello(writer->file) : -1;
    if (centralPosition < 0 && err == ZipOk)
        err = ZipIoError;
    uint64_t centralSize = 0;
    for (ZipWriterBlock* b = writer->firstBlock; b; b = b->next) {
        if (!writeAll(writer->file, b->data, b->used) && err == ZipOk)
            err = ZipIoError;
        centralSize += b->used;
    }
    freeBlocks(writer);

    const size_t fullComment = comment ? std::strlen(comment) : 0;
    // An overlong archive comment is cut to 65,535 bytes, whereas an overlong entry comment is
    // refused.
    const uint32_t commentLength = fullComment > kMaxField ? kMaxField : static_cast<uint32_t>(fullComment);
    unsigned char end[kEndRecordSize] = {};
    ZipBytes::put(end, kEndSignature, 4);
    // Entries on this disk and entries in total, equal because the archive is a single volume.
    ZipBytes::put(end + 8, writer->entryCount, 2);
    ZipBytes::put(end + 10, writer->entryCount, 2);
    ZipBytes::put(end + 12, static_cast<uint32_t>(centralSize), 4);
    ZipBytes::put(end + 16, static_cast<uint32_t>(centralPosition), 4);
    ZipBytes::put(end + 20, commentLength, 2);
    if ((!writeAll(writer->file, end, sizeof end) || !writeAll(writer->file, comment, commentLength)) && err == ZipOk)
        err = ZipIoError;
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    if (std::fclose(writer->file) != 0 && err == ZipOk)
        err = ZipIoError;
    delete writer;
    return err;
}

// Takes back the latest entry, open or closed, and cuts the file to where its local header began.
// It works once per entry, as discardable is cleared. An entry whose opening or closing failed
// before its header was filed needs just the cut.
int ZipWriterDiscardEntry(ZipWriter* writer)
{
    if (!writer || !writer->entry.discardable)
        return ZipBadParameter;
    ZipWriterEntryState& e = writer->entry;
    if (writer->entryOpen) {
        if (e.streamStarted)
            deflateEnd(&e.stream);
        e.streamStarted = false;
        delete[] e.centralHeader;
        e.centralHeader = nullptr;
        writer->entryOpen = false;
    } else if (e.storedCentralHeader) {
        // Closed last, so its central header is the last piece of the directory.
        ZipWriterBlock* last = writer->lastBlock;
        // The header must be the tail of the last block. With 300 bytes used and an 80-byte header
        // it has to start at 220, and used drops back to 220 for the next piece to overwrite.
        if (!last || last->used < e.centralHeaderLength ||
            last->data + last->used - e.centralHeaderLength != e.storedCentralHeader)
            return ZipBadParameter;
        last->used -= e.centralHeaderLength;
        --writer->entryCount;
        e.storedCentralHeader = nullptr;
    }
    e.discardable = false;
    int err = ZipOk;
    // ftruncate acts on the descriptor beneath the stream, so buffered bytes are flushed first;
    // written later they would land past the cut.
    if (fflush(writer->file) != 0 || ftruncate(fileno(writer->file), e.localHeaderPosition) != 0)
        err = ZipIoError;
    // Truncating does not move the position; without this the next write would leave a gap of
    // zeros.
    if (fseeko(writer->file, e.localHeaderPosition, SEEK_SET) != 0)
        err = ZipIoError;
    return err;
}

// Overwrites length bytes at position with spaces and returns the stream to where it was, also
// after a failed write.
int ZipWriterReserveSpace(FILE* file, int64_t position, uint32_t length)
{
    if (!file)
        return ZipIoError;
    const off_t back = ftello(file);
    if (back < 0 || fseeko(file, position, SEEK_SET) != 0)
        return ZipIoError;
    unsigned char blanks[256];
    ZipWriterFillBlanks(blanks, sizeof blanks);
    int err = ZipOk;
    // Goes out in chunks of at most 256 bytes: a length of 600 becomes 256, 256 and 88.
    for (uint32_t left = length; left > 0 && err == ZipOk;) {
        const uint32_t n = left < sizeof blanks ? left : static_cast<uint32_t>(sizeof blanks);
        if (!writeAll(file, blanks, n))
            err = ZipIoError;
        left -= n;
    }
    if (fseeko(file, back, SEEK_SET) != 0 && err == ZipOk)
        err = ZipIoError;
    return err;
}

int ZipWriterFillBlanks(void* buffer, uint32_t length)
{
    if (length && !buffer)
        return ZipBadParameter;
    if (length)
        std::memset(buffer, 0x20, length);
    return ZipOk;
}
