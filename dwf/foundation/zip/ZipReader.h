#pragma once
// Zip archive reader: free functions over a ZipReader handle. Positions are taken relative to
// the archive's own start as worked out from its end record, so an archive behind a text prefix
// reads like any other. Entries are read into the caller's memory only; no name reaches the disk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "dwf/foundation/zip/ZipTypes.h"

struct ZipGlobalInfo {
    uint32_t entryCount;
    uint32_t commentLength;
};

struct ZipEntryInfo {
    uint32_t versionMadeBy;
    uint32_t versionNeeded;
    uint32_t flag;              // bit 0: encrypted; bit 3: sizes and CRC also follow the data
    uint32_t compressionMethod; // 0 stored, 8 deflated
    uint32_t dosDate;
    uint32_t crc;
    uint32_t compressedSize;    // counts the encryption header of an encrypted entry
    uint32_t dataOffset;        // file position where the encryption header or the data begins
    uint32_t localHeaderOffset; // as stored in the central directory
    uint32_t uncompressedSize;
    uint32_t nameLength;
    uint32_t extraLength;
    uint32_t commentLength;
    uint32_t diskNumberStart;
    uint32_t internalAttributes;
    uint32_t externalAttributes;
    uint32_t keys[3];           // cipher keys of the entry open for reading
    ZipDateTime date;
};

struct ZipReader;
class ZipIndex;

// Null on any failure.
ZipReader* ZipReaderOpen(const char* path);
// The same; result receives why it failed: ZipUnsupported for an archive with zip64 end
// records or more than 65,535 entries, ZipBadArchive for anything else it cannot open.
ZipReader* ZipReaderOpenChecked(const char* path, int* result);
// The same; known, the index of an earlier open, is taken instead of a new one when the
// archive's directory is still the same bytes at the same place (it is read and compared).
ZipReader* ZipReaderOpenChecked(const char* path, int* result, const std::shared_ptr<const ZipIndex>& known);
// The directory index the reader finds members by, for a later open of the same file.
std::shared_ptr<const ZipIndex> ZipReaderIndex(ZipReader* reader);
int ZipReaderClose(ZipReader* reader);
int ZipReaderGetGlobalInfo(ZipReader* reader, ZipGlobalInfo* info);
// Copies at most size bytes of the archive comment; the count, or -1.
int ZipReaderGetComment(ZipReader* reader, char* buffer, uint32_t size);

int ZipReaderFirstEntry(ZipReader* reader);
int ZipReaderNextEntry(ZipReader* reader);
// Case mode 1 compares exactly, 0 and 2 without regard to letter case. Leading separators and
// the kind of separator do not matter. The name is UTF-8; stored names are taken as
// ZipReaderNameToUtf8 gives them.
int ZipReaderLocateEntry(ZipReader* reader, const char* name, int caseMode);
int ZipReaderGetEntryInfo(ZipReader* reader, ZipEntryInfo* info, char* name, uint32_t nameSize,
                          void* extra, uint32_t extraSize, char* comment, uint32_t commentSize);

// A null or empty password opens without one.
int ZipReaderOpenEntry(ZipReader* reader, const char* password);
// What ZipReaderOpenEntry without a password answers, short of running out of memory,
// without opening the entry (an entry left open is closed, as opening would).
int ZipReaderCheckEntry(ZipReader* reader);
// Whether password passes the check byte that ends the current encrypted entry's cipher
// header (the high byte of its DOS time when its sizes follow the data, else of its CRC-32),
// without opening the entry: ZipOk or ZipBadPassword; ZipBadParameter for an entry that is
// not encrypted; what opening would answer when the header cannot be had. A wrong password
// passes one time in 256, so only many entries together tell it from a right one.
int ZipReaderCheckPassword(ZipReader* reader, const char* password);
// The number of bytes produced (0 at the end of the entry), or a negative code.
int ZipReaderReadEntry(ZipReader* reader, void* buffer, uint32_t length);
int64_t ZipReaderTell(ZipReader* reader);
int ZipReaderAtEntryEnd(ZipReader* reader);
int ZipReaderGetLocalExtra(ZipReader* reader, void* buffer, uint32_t length);
// -105 when the entry was read to its end and its CRC-32 differs.
int ZipReaderCloseEntry(ZipReader* reader);

FILE* ZipReaderGetFile(ZipReader* reader);

// 1 when the archive's first entry is encrypted, 0 when not, negative when it cannot be read.
int ZipIsFirstEntryEncrypted(const char* path);

int ZipReaderCompareNames(const char* a, const char* b, int caseMode);
int ZipReaderCompareNoCase(const char* a, const char* b);

// A stored entry name as UTF-8: as stored when the entry's flag has bit 11 or the name is
// well-formed UTF-8 already, else decoded from code page 437. The result is cut to fit and
// terminated; answers its length.
size_t ZipReaderNameToUtf8(uint32_t flag, const char* stored, size_t length, char* out, size_t outSize);
