#pragma once
// The central directory as a table sorted by normalised name, built once per archive, so
// that finding a member costs the same for the first entry and the last.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ZipIndex {
public:
    struct Entry {
        std::string key;    // normalised, 'a' to 'z' folded to upper case, cut to 255 bytes
        std::string name;   // normalised, letter case kept
        uint32_t index;     // position in the directory
        uint64_t position;  // of the central header, from the archive's start
    };

    // Walks count headers from offset; a header that is not one ends the table there, as it
    // ends a walk. ZipUnsupported when the directory holds more headers than a 16-bit count
    // can say; ZipIoError when it cannot be read.
    int build(FILE* file, uint64_t bytesBefore, uint64_t offset, uint64_t size, uint32_t count);

    // The entry that a walk from the first would find first, or null.
    const Entry* find(const char* name, size_t length, int caseMode) const;

    // Leading separators dropped, every '/' made '\'.
    static std::string normalise(const char* name, size_t length);

private:
    std::vector<Entry> m_entries;
};
