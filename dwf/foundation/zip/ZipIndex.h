#pragma once
// The central directory as a hash table over normalised names, built once per archive, so
// that finding a member costs the same for the first entry and the last. Building it costs
// one read of the directory and one pass over its names, eight bytes a step: names are not
// copied unless they need decoding, and nothing is sorted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

// What an open sees of an archive's file without reading its directory: the file's identity,
// size and times, where its end record lies and the record's bytes, and when they were looked
// at. Every write to a file sets its change time to the clock of the moment, cut to the file
// system's step.
struct ZipFileStamp {
    // The coarsest step of a file time on a local file system (two seconds).
    static constexpr int64_t kTimeStep = 2000000000;
    static constexpr size_t kEndRecordSize = 22;

    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds since the epoch
    int64_t changed = 0;
    uint64_t endPosition = 0;
    unsigned char endRecord[kEndRecordSize] = {};
    int64_t lookedAt = 0; // the clock, read before the file's times

    // The clock and the open file's identity, size and times, taken before anything of the file
    // is read; false when they cannot be had. The end record is the caller's to fill in.
    static bool take(FILE* file, ZipFileStamp& stamp);
    // Every field but the time of the look is the same.
    bool sameAs(const ZipFileStamp& other) const;
    // The file's times lie more than a step before the look, so any write after the look
    // gives them other values; a time ahead of the clock never settles.
    bool settled() const;
};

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

    // Notes the stamp of a file whose directory was read after the stamp was taken and found to
    // be, or made, this table's.
    void noteStamp(const ZipFileStamp& stamp) const;
    // True when the file shows the stamp last noted and that stamp had settled: nothing has
    // been written to the file since its directory was read, so it is still this table's.
    // Anything else is no answer: the directory is read and compared.
    bool stillDescribes(const ZipFileStamp& stamp) const;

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
    // What the table knows of its file; later opens of the same file may note a newer stamp.
    mutable std::mutex m_stampLock;
    mutable ZipFileStamp m_stamp;
    mutable bool m_stamped = false;
};
