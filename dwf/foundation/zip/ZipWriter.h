#pragma once
// Zip archive writer: one entry after the other, stored or raw-deflated, optionally protected
// with traditional zip encryption; the central directory is kept in memory and written on close.
#include <cstdint>
#include <cstdio>

#include <zlib.h>

#include "dwf/foundation/zip/ZipTypes.h"

constexpr uint32_t ZipWriterBufferSize = 16384;
constexpr uint32_t ZipWriterBlockSize = 4080;

// Optional per-entry information; dosDate is used when not 0, else date is packed.
struct ZipWriterFileInfo {
    ZipDateTime date;
    uint32_t dosDate;
    uint32_t internalAttributes;
    uint32_t externalAttributes;
};

// One block of the central directory. A central header never straddles two blocks, so the
// place noted for it stays one piece of memory.
struct ZipWriterBlock {
    ZipWriterBlock* next;
    uint32_t capacity;
    uint32_t used;
    unsigned char* data;
};

struct ZipWriterEntryState {
    z_stream stream;
    bool streamStarted;
    unsigned char buffer[ZipWriterBufferSize];
    uint32_t pending;               // bytes waiting in buffer
    int64_t localHeaderPosition;
    unsigned char* centralHeader;   // built in memory, stored on close
    uint32_t centralHeaderLength;
    uint32_t flag;
    uint32_t method;
    uint32_t dosDate;
    uint32_t crc;
    uint32_t keys[3];
    bool encrypted;
    int64_t dataPosition;           // just behind the local header, before any encryption header
    uint64_t uncompressedSize;
    uint64_t compressedSize;        // counts the encryption header
    unsigned char* storedCentralHeader; // where the central header landed in the block list
    bool discardable;               // the entry in hand, or the one closed last, can still be taken out
};

struct ZipWriter {
    FILE* file;
    ZipWriterBlock* firstBlock;
    ZipWriterBlock* lastBlock;
    bool entryOpen;
    uint32_t entryCount;
    ZipWriterEntryState entry;
};

// Entry names and comments are UTF-8; those that are not plain ASCII are flagged so.

// Opens "w+b", or keeps what the file holds when appending; a version of 600 or more writes
// the "(DWF Vxx.yy)" prefix first. Null on failure.
ZipWriter* ZipWriterOpen(const char* path, int append, int version);
int ZipWriterOpenEntry(ZipWriter* writer, const char* name, const ZipWriterFileInfo* fileInfo,
                       const void* localExtra, uint32_t localExtraLength,
                       const void* centralExtra, uint32_t centralExtraLength,
                       const char* comment, int method, int level, const char* password);
int ZipWriterWrite(ZipWriter* writer, const void* bytes, uint32_t length);
int ZipWriterCloseEntry(ZipWriter* writer);
int ZipWriterClose(ZipWriter* writer, const char* comment);
// Takes the entry in hand, or the entry closed last, out of the archive: the file is cut back
// to its local header and its central header is dropped. -102 when there is no such entry.
int ZipWriterDiscardEntry(ZipWriter* writer);

// Writes length blanks at position and returns to where the file was.
int ZipWriterReserveSpace(FILE* file, int64_t position, uint32_t length);
int ZipWriterFillBlanks(void* buffer, uint32_t length);
