/*
 * Builds and searches a hash table over the central directory of a zip archive. The directory's
 * bytes are handed over whole to the build, which makes a slot for each counted header and chains
 * the slots into buckets by a hash of the name; a search hashes the wanted name the same way and
 * walks one chain. Slots point at names by offset, into the directory bytes or into a buffer of
 * decoded names, so both must stay unchanged after the build. A file stamp, noted later under a
 * lock, tells whether the table still fits a file.
 */
#include "dwf/foundation/zip/ZipIndex.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include <sys/stat.h>

#include "dwf/foundation/zip/ZipBytes.h"
#include "dwf/foundation/zip/ZipReader.h"
#include "dwf/foundation/zip/ZipTypes.h"

namespace {

constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kUtf8Flag = 0x800;
constexpr size_t kKeptNameLength = 255;
// Code page 437 takes up to three UTF-8 bytes a byte; a name of 255 such bytes loses its
// last character to the terminator.
constexpr size_t kUtf8NameRoom = kKeptNameLength * 3;
constexpr uint32_t kMostEntries = 0xFFFF;
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

char asBackslash(char c) { return c == '/' ? '\\' : c; }

// 0x80 in every byte of x that is zero, 0 elsewhere.
uint64_t zeroBytes(uint64_t x) { return ~(((x & ~kHigh) + ~kHigh) | x | ~kHigh); }

// Eight name bytes as they compare without letter case: '/' made '\', 'a' to 'z' made upper
// case, every other byte kept.
uint64_t comparedWord(uint64_t w)
{
    // Marks each '/' with 0x80, shifts the mark down to 0x01 and multiplies it by the XOR of the
    // two separators, 0x73, so that 0x2F becomes 0x5C.
    w ^= (zeroBytes(w ^ (kOnes * '/')) >> 7) * ('/' ^ '\\');
    const uint64_t low = w & ~kHigh;
    // Sets the high bit of each byte from 'a' up: 0x61 + 0x1F is 0x80. The largest sum is 0x7F +
    // 0x1F, so nothing carries into the next byte.
    const uint64_t atLeastA = low + kOnes * (0x80 - 'a');
    const uint64_t pastZ = low + kOnes * (0x7F - 'z');
    // The mark 0x80 shifted right by two is 0x20, the bit between lower and upper case. Masking
    // with ~w leaves bytes from 0x80 up alone.
    return w ^ ((atLeastA & ~pastZ & ~w & kHigh) >> 2);
}

// Tells hashName at which end of a loaded word the first bytes of the name lie.
bool littleEndian()
{
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

struct NameHash {
    uint32_t hash;
    bool ascii;
};

// Case is folded for every caller, so one hash serves both case modes and sameName settles the
// rest. The ascii result is true when no byte has its high bit set.
NameHash hashName(const char* name, size_t length)
{
    // The length goes in because the last word is padded with zeros, which alone would not tell a
    // short name from one ending in zero bytes.
    uint64_t h = length * kMultiplier;
    uint64_t seen = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, name + i, 8);
        seen |= w;
        h = (h ^ comparedWord(w)) * kMultiplier;
    }
    if (i < length) {
        // The last eight bytes in one load where the name has them, the bytes hashed already
        // shifted out; the same value as the tail copied into a cleared word.
        uint64_t w = 0;
        if (length >= 8) {
            std::memcpy(&w, name + length - 8, 8);
            // With length 11 and i at 8, three bytes are left; the load from offset 3 also holds
            // five hashed ones, which a shift by 40 bits drops.
            w = littleEndian() ? w >> (8 * (8 - (length - i))) : w << (8 * (8 - (length - i)));
        } else {
            std::memcpy(&w, name + i, length - i);
        }
        seen |= w;
        h = (h ^ comparedWord(w)) * kMultiplier;
    }
    h ^= h >> 29;
    h *= kMultiplier;
    return NameHash{static_cast<uint32_t>(h >> 32), (seen & kHigh) == 0};
}

void skipSeparators(const char*& name, size_t& length)
{
    while (length > 0 && isSeparator(*name)) {
        ++name;
        --length;
    }
}

// Reads length bytes of both names, so the caller must have found their lengths equal. Separators
// match each other even in the exact mode.
bool sameName(const char* a, const char* b, size_t length, bool exact)
{
    for (size_t i = 0; i < length; ++i) {
        const char ca = asBackslash(a[i]);
        const char cb = asBackslash(b[i]);
        if (exact ? ca != cb : folded(ca) != folded(cb))
            return false;
    }
    return true;
}

} // namespace

const char* ZipIndex::nameOf(const Slot& slot) const
{
    return slot.decoded ? m_decoded.data() + slot.nameStart
                        : reinterpret_cast<const char*>(m_directory.data()) + slot.nameStart;
}

bool ZipIndex::readDirectory(FILE* file, uint64_t position, uint64_t size, std::vector<unsigned char>& directory)
{
    // May throw when memory runs out; buildIndex turns std::bad_alloc into an error code.
    directory.resize(static_cast<size_t>(size));
    return ZipBytes::readAt(file, position, directory.data(), directory.size());
}

bool ZipIndex::describes(const std::vector<unsigned char>& directory, uint64_t offset, uint32_t count) const
{
    // The cheap comparisons run first, so the bytes are compared only for a directory with the
    // same place and count.
    return offset == m_offset && count == m_count && directory == m_directory;
}

bool ZipFileStamp::take(FILE* file, ZipFileStamp& stamp)
{
    // Read before fstat, so that a write falling between the two calls shows a time too close to
    // the look for the stamp to settle.
    timespec now{};
    struct stat st;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || fstat(fileno(file), &st) != 0)
        return false;
    const auto nanoseconds = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.modified = nanoseconds(st.st_mtim);
    stamp.changed = nanoseconds(st.st_ctim);
    stamp.lookedAt = nanoseconds(now);
    return true;
}

bool ZipFileStamp::sameAs(const ZipFileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size && modified == other.modified &&
           changed == other.changed && endPosition == other.endPosition &&
           std::memcmp(endRecord, other.endRecord, kEndRecordSize) == 0;
}

bool ZipFileStamp::settled() const
{
    const int64_t latest = std::max(modified, changed);
    // A last write at 10 s and a look at 13 s are settled, being 3 s apart with a step of 2 s; a
    // look at 11 s is not.
    return latest < lookedAt && lookedAt - latest > kTimeStep;
}

void ZipIndex::noteStamp(const ZipFileStamp& stamp) const
{
    // Readers share a finished table as const; the stamp is the one part that still changes, so it
    // alone needs the lock.
    std::lock_guard<std::mutex> hold(m_stampLock);
    m_stamp = stamp;
    m_stamped = true;
}

bool ZipIndex::stillDescribes(const ZipFileStamp& stamp) const
{
    std::lock_guard<std::mutex> hold(m_stampLock);
    return m_stamped && m_stamp.settled() && m_stamp.sameAs(stamp);
}

int ZipIndex::build(std::vector<unsigned char> directory, uint64_t offset, uint32_t count)
{
    m_decoded.clear();
    m_slots.clear();
    m_buckets.clear();
    // The names are kept where they lie.
    m_directory = std::move(directory);
    m_offset = offset;
    m_count = count;
    m_slots.reserve(count);
    // Headers beyond the count are walked too, only to tell a count that has wrapped.
    uint64_t at = 0;
    uint64_t headers = 0;
    while (at + kCentralHeaderSize <= m_directory.size()) {
        const unsigned char* h = m_directory.data() + at;
        if (ZipBytes::get(h, 4) != kCentralSignature)
            break;
        const uint32_t nameLength = ZipBytes::get(h + 28, 2);
        const size_t kept = std::min<size_t>(nameLength, kKeptNameLength);
        if (headers < count) {
            // Only the kept part of the name has to lie inside the directory; a name cut off
            // earlier ends the table.
            if (at + kCentralHeaderSize + kept > m_directory.size())
                break;
            const uint32_t flag = ZipBytes::get(h + 8, 2);
            const char* stored = reinterpret_cast<const char*>(h + kCentralHeaderSize);
            const char* name = stored;
            size_t length = kept;
            skipSeparators(name, length);
            NameHash hashed = hashName(name, length);
            Slot slot;
            slot.decoded = false;
            slot.nameStart = static_cast<uint32_t>(name - reinterpret_cast<const char*>(m_directory.data()));
            // Pure ASCII reads the same in both encodings, so such a name is used where it lies.
            if (!hashed.ascii && !(flag & kUtf8Flag)) {
                // Searched names are UTF-8; a stored name not flagged as such may need decoding.
                const size_t start = m_decoded.size();
                m_decoded.resize(start + kUtf8NameRoom);
                const size_t utf8 = ZipReaderNameToUtf8(flag, stored, kept, m_decoded.data() + start, kUtf8NameRoom);
                const char* text = m_decoded.data() + start;
                length = utf8;
                skipSeparators(text, length);
                m_decoded.resize(start + utf8);
                slot.decoded = true;
                // An offset rather than a pointer, because a later resize may move m_decoded.
                slot.nameStart = static_cast<uint32_t>(text - m_decoded.data());
                hashed = hashName(text, length);
            }
            slot.entry.index = static_cast<uint32_t>(headers);
            slot.entry.position = offset + at;
            slot.nameLength = static_cast<uint32_t>(length);
            slot.hash = hashed.hash;
            slot.next = kNoSlot;
            m_slots.push_back(slot);
        }
        ++headers;
        // Steps by the full stored name length, not the kept part, plus the extra field and the
        // comment.
        at += kCentralHeaderSize + nameLength + ZipBytes::get(h + 30, 2) + ZipBytes::get(h + 32, 2);
    }
    // With 65537 entries a 16-bit count wraps to 1, but the walk still meets 65537 headers.
    if (headers > kMostEntries) {
        m_slots.clear();
        return ZipUnsupported;
    }
    size_t buckets = 16;
    // A power of two, so that a mask can pick the bucket, and at least twice the number of slots:
    // 100 slots get 256 buckets.
    while (buckets < m_slots.size() * 2)
        buckets *= 2;
    m_buckets.assign(buckets, kNoSlot);
    // Linked from the last slot back, so that each chain runs in directory order.
    for (size_t i = m_slots.size(); i-- > 0;) {
        uint32_t& first = m_buckets[m_slots[i].hash & (buckets - 1)];
        m_slots[i].next = first;
        first = static_cast<uint32_t>(i);
    }
    return ZipOk;
}

const ZipIndex::Entry* ZipIndex::find(const char* name, size_t length, int caseMode) const
{
    // No buckets exist before a build or after a refused one, and the mask below needs at least
    // one.
    if (m_buckets.empty())
        return nullptr;
    skipSeparators(name, length);
    const uint32_t hash = hashName(name, length).hash;
    for (uint32_t i = m_buckets[hash & (m_buckets.size() - 1)]; i != kNoSlot; i = m_slots[i].next) {
        const Slot& s = m_slots[i];
        // The hash and the length are checked first; equal lengths also keep sameName inside both
        // names.
        if (s.hash == hash && s.nameLength == length && sameName(nameOf(s), name, length, caseMode == 1))
            return &s.entry;
    }
    return nullptr;
}
