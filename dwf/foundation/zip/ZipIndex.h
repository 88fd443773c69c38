#pragma once
// The central directory as a hash table over normalised names, built once per archive, so
// that finding a member costs the same for the first entry and the last. Building it costs
// one read of the directory and one pass over its names, eight bytes a step: names are not
// copied unless they need decoding, and nothing is sorted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class ZipIndex {
public:
    struct Entry {
        uint32_t index;     // position in the directory
        uint64_t position;  // of the central header, from the archive's start
    };

    // The directory's bytes, read whole: it lies before the end record, inside the file, so
    // reading it costs no more than the file's own size. False when it cannot be read.
    static bool readDirectory(FILE* file, uint64_t position, uint64_t size, std::vector<unsigned char>& directory);

    // Walks count headers of the directory found at offset; a header that is not one ends the
    // table there, as it ends a walk. ZipUnsupported when the directory holds more headers
    // than a 16-bit count can say.
    int build(std::vector<unsigned char> directory, uint64_t offset, uint32_t count);

    // True when this table was built from the same directory bytes at the same offset with the
    // same count: then it is what building from them would make.
    bool describes(const std::vector<unsigned char>& directory, uint64_t offset, uint32_t count) const;

    // The entry that a walk from the first would find first, or null. Names compare with
    // leading separators dropped and '/' taken as '\'; case mode 1 exactly, others with 'a' to
    // 'z' folded to upper case. A stored name counts its first 255 bytes only, as UTF-8.
    const Entry* find(const char* name, size_t length, int caseMode) const;

private:
    struct Slot {
        Entry entry;
        uint32_t nameStart;  // leading separators dropped
        uint32_t nameLength;
        bool decoded;        // the name lies in m_decoded, else in m_directory
        uint32_t hash;       // of the name as it compares without letter case
        uint32_t next;       // the next slot of the same bucket, in directory order
    };

    const char* nameOf(const Slot& slot) const;

    std::vector<unsigned char> m_directory;
    uint64_t m_offset = 0;
    uint32_t m_count = 0;
    std::vector<char> m_decoded; // UTF-8 of names stored in code page 437
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_buckets; // first slot of each chain; the mask is size - 1
};
