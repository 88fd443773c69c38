#pragma once
// The package reader's record of one archive member, made from the zip reader's entry
// record the first time a stream over the member is asked for.
#include <cstdint>

namespace DWFReader {

class CFileDecompressor;

struct ArchiveFileInfo {
    uint16_t version = 0;
    uint16_t flag = 0;             // bit 0: encrypted
    uint16_t method = 0;           // 0 stored, 8 deflated
    uint16_t date = 0;             // high half of the DOS date and time
    uint16_t time = 0;             // low half
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;   // counts the encryption header of an encrypted member
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    char* name = nullptr;          // owned
    unsigned char* extra = nullptr; // owned
    uint64_t dataOffset = 0;       // file position of the member's data (or its encryption header)
    uint64_t localHeaderOffset = 0;
    CFileDecompressor* decompressor = nullptr; // while a member stream over it lives

    bool encrypted() const { return (flag & 1) != 0; }
};

} // namespace DWFReader
