#include "dwf/foundation/zip/ZipIndex.h"

#include <algorithm>
#include <cstring>

#include "dwf/foundation/zip/ZipBytes.h"
#include "dwf/foundation/zip/ZipReader.h"
#include "dwf/foundation/zip/ZipTypes.h"

namespace {

constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr size_t kKeptNameLength = 255;
constexpr uint32_t kMostEntries = 0xFFFF;

std::string folded(const std::string& name)
{
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    return key;
}

bool byKey(const ZipIndex::Entry& a, const ZipIndex::Entry& b)
{
    const int c = a.key.compare(b.key);
    return c < 0 || (c == 0 && a.index < b.index);
}

} // namespace

std::string ZipIndex::normalise(const char* name, size_t length)
{
    size_t skip = 0;
    while (skip < length && (name[skip] == '/' || name[skip] == '\\'))
        ++skip;
    std::string out(name + skip, length - skip);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

int ZipIndex::build(FILE* file, uint64_t bytesBefore, uint64_t offset, uint64_t size, uint32_t count)
{
    m_entries.clear();
    // The directory lies before the end record, inside the file: reading it whole costs no
    // more than the file's own size.
    std::vector<unsigned char> directory(static_cast<size_t>(size));
    if (!ZipBytes::readAt(file, bytesBefore + offset, directory.data(), directory.size()))
        return ZipIoError;
    m_entries.reserve(count);
    // Headers beyond the count are walked too, only to tell a count that has wrapped.
    uint64_t at = 0;
    uint64_t headers = 0;
    while (at + kCentralHeaderSize <= directory.size()) {
        const unsigned char* h = directory.data() + at;
        if (ZipBytes::get(h, 4) != kCentralSignature)
            break;
        const uint32_t nameLength = ZipBytes::get(h + 28, 2);
        const size_t kept = std::min<size_t>(nameLength, kKeptNameLength);
        if (headers < count) {
            if (at + kCentralHeaderSize + kept > directory.size())
                break;
            // Searched names are UTF-8; so is the stored one when its flag says so.
            char utf8[kKeptNameLength * 3];
            const size_t length = ZipReaderNameToUtf8(ZipBytes::get(h + 8, 2),
                                                      reinterpret_cast<const char*>(h + kCentralHeaderSize), kept,
                                                      utf8, sizeof utf8);
            Entry e;
            e.name = normalise(utf8, length);
            e.key = folded(e.name);
            e.index = static_cast<uint32_t>(headers);
            e.position = offset + at;
            m_entries.push_back(std::move(e));
        }
        ++headers;
        at += kCentralHeaderSize + nameLength + ZipBytes::get(h + 30, 2) + ZipBytes::get(h + 32, 2);
    }
    if (headers > kMostEntries) {
        m_entries.clear();
        return ZipUnsupported;
    }
    std::sort(m_entries.begin(), m_entries.end(), byKey);
    return ZipOk;
}

const ZipIndex::Entry* ZipIndex::find(const char* name, size_t length, int caseMode) const
{
    const std::string wanted = normalise(name, length);
    Entry probe;
    probe.key = folded(wanted);
    probe.index = 0;
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), probe, byKey);
    for (; it != m_entries.end() && it->key == probe.key; ++it)
        if (caseMode != 1 || it->name == wanted)
            return &*it;
    return nullptr;
}
