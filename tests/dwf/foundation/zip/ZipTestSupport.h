#pragma once
// Shared fixtures of the zip tests: a private temporary folder, file helpers, a small archive
// builder with fixed encryption headers (so that bad-password cases are repeatable), and a
// reader that drains every entry of an archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <zlib.h>

#include "dwf/foundation/zip/ZipCrypto.h"
#include "dwf/foundation/zip/ZipReader.h"

namespace ziptest {

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zip-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~TempDir()
    {
        if (!m_path.empty())
            if (std::system(("rm -rf '" + m_path + "'").c_str()) != 0) {
            }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that deflate somewhat but not trivially: text runs mixed with noise.
inline std::string sampleBytes(size_t size, uint32_t seed)
{
    std::string s;
    s.reserve(size);
    uint32_t x = seed * 2654435761u + 1;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        if ((x >> 28) < 6) {
            const char* words[] = {"polyline ", "contour ", "(W2D V06.00) ", "layer 7 ", "\r\n"};
            s += words[(x >> 16) % 5];
        } else {
            s += static_cast<char>(x >> 20);
        }
    }
    s.resize(size);
    return s;
}

inline uint32_t crcOf(const std::string& bytes)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline std::string rawDeflate(const std::string& bytes)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline void putLE(std::string& s, uint32_t v, int width)
{
    for (int i = 0; i < width; ++i, v >>= 8)
        s += static_cast<char>(v & 0xFF);
}

inline uint32_t getLE(const std::string& s, size_t at, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s.at(at + static_cast<size_t>(i)));
    return v;
}

inline void setLE(std::string& s, size_t at, uint32_t v, int width)
{
    for (int i = 0; i < width; ++i, v >>= 8)
        s.at(at + static_cast<size_t>(i)) = static_cast<char>(v & 0xFF);
}

struct Member {
    std::string name;
    std::string data;
    int method = 8;
    std::string password;
    std::string localExtra;
    std::string centralExtra;
};

// Builds an archive by hand, independent of the writer under test. The encryption header is
// fixed, so an archive built twice is the same bytes. With offsetsFromStart false the stored
// offsets count from behind the prefix.
inline std::string buildArchive(const std::vector<Member>& members, const std::string& prefix = "",
                                bool offsetsFromStart = true, const std::string& comment = "")
{
    const uint32_t base = offsetsFromStart ? 0 : static_cast<uint32_t>(prefix.size());
    std::string out = prefix;
    std::string central;
    const uint32_t dosDate = (46u << 25) | (5u << 21) | (17u << 16) | (9u << 11) | (30u << 5);
    for (const Member& m : members) {
        std::string payload = m.method == 8 ? rawDeflate(m.data) : m.data;
        const uint32_t flag = m.password.empty() ? 0 : 1;
        if (!m.password.empty()) {
            uint32_t keys[3];
            ZipCryptInitKeys(m.password.c_str(), keys);
            std::string sealed;
            const uint32_t crc = crcOf(m.data);
            for (int i = 0; i < 11; ++i)
                sealed += static_cast<char>(ZipCryptEncryptByte(static_cast<uint8_t>(0x31 + 7 * i), keys));
            sealed += static_cast<char>(ZipCryptEncryptByte(static_cast<uint8_t>(crc >> 24), keys));
            ZipCryptEncryptBuffer(&payload[0], static_cast<uint32_t>(payload.size()), keys);
            payload = sealed + payload;
        }
        const uint32_t offset = static_cast<uint32_t>(out.size()) - base;
        auto fields = [&](std::string& h) {
            putLE(h, 20, 2);
            putLE(h, flag, 2);
            putLE(h, static_cast<uint32_t>(m.method), 2);
            putLE(h, dosDate, 4);
            putLE(h, crcOf(m.data), 4);
            putLE(h, static_cast<uint32_t>(payload.size()), 4);
            putLE(h, static_cast<uint32_t>(m.data.size()), 4);
            putLE(h, static_cast<uint32_t>(m.name.size()), 2);
        };
        putLE(out, 0x04034B50, 4);
        fields(out);
        putLE(out, static_cast<uint32_t>(m.localExtra.size()), 2);
        out += m.name + m.localExtra + payload;

        putLE(central, 0x02014B50, 4);
        putLE(central, 20, 2);
        fields(central);
        putLE(central, static_cast<uint32_t>(m.centralExtra.size()), 2);
        putLE(central, 0, 2);
        putLE(central, 0, 2);
        putLE(central, 0, 2);
        putLE(central, 0x20, 4);
        putLE(central, offset, 4);
        central += m.name + m.centralExtra;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size()) - base;
    out += central;
    putLE(out, 0x06054B50, 4);
    putLE(out, 0, 2);
    putLE(out, 0, 2);
    putLE(out, static_cast<uint32_t>(members.size()), 2);
    putLE(out, static_cast<uint32_t>(members.size()), 2);
    putLE(out, static_cast<uint32_t>(central.size()), 4);
    putLE(out, centralOffset, 4);
    putLE(out, static_cast<uint32_t>(comment.size()), 2);
    return out + comment;
}

// Zip64 end record and locator put in front of the classic end record, whose fields stay
// as a writer leaves them when they still fit.
inline std::string withZip64Records(const std::string& prefix)
{
    std::string archive = buildArchive({Member{"manifest.xml", "<m/>", 8, "", "", ""}}, prefix);
    const size_t end = archive.size() - 22;
    std::string records;
    putLE(records, 0x06064B50, 4);
    putLE(records, 44, 4);
    putLE(records, 0, 4); // high half of the record size
    putLE(records, 45, 2);
    putLE(records, 45, 2);
    putLE(records, 0, 4);
    putLE(records, 0, 4);
    for (int i = 0; i < 2; ++i) {
        putLE(records, 1, 4);
        putLE(records, 0, 4);
    }
    putLE(records, getLE(archive, end + 12, 4), 4);
    putLE(records, 0, 4);
    putLE(records, getLE(archive, end + 16, 4), 4);
    putLE(records, 0, 4);
    const uint32_t recordAt = static_cast<uint32_t>(end);
    putLE(records, 0x07064B50, 4);
    putLE(records, 0, 4);
    putLE(records, recordAt, 4);
    putLE(records, 0, 4);
    putLE(records, 1, 4);
    archive.insert(end, records);
    return archive;
}

// Empty stored entries past what a 16-bit count holds; the count keeps its low 16 bits,
// or is the largest it can be.
inline std::string withEntries(uint32_t count, bool saturated)
{
    std::vector<Member> members(count);
    for (uint32_t i = 0; i < count; ++i) {
        members[i].name = "m" + std::to_string(i);
        members[i].method = 0;
    }
    std::string archive = buildArchive(members);
    if (saturated) {
        setLE(archive, archive.size() - 22 + 8, 0xFFFF, 2);
        setLE(archive, archive.size() - 22 + 10, 0xFFFF, 2);
    }
    return archive;
}

// Where the fields of a one-entry archive without comment lie.
struct Layout {
    size_t end;     // end record
    size_t central; // first central header
    size_t local;   // first local header
};

inline Layout layoutOf(const std::string& archive)
{
    Layout l;
    l.end = archive.size() - 22;
    const uint32_t centralSize = getLE(archive, l.end + 12, 4);
    const uint32_t centralOffset = getLE(archive, l.end + 16, 4);
    const size_t before = l.end - centralOffset - centralSize;
    l.central = before + centralOffset;
    l.local = before + getLE(archive, l.central + 42, 4);
    return l;
}

// What reading the current entry came to.
struct Outcome {
    int openEntry = 0;
    int read = 0;  // the first negative code, or 0 when the entry ended
    int close = 0;
    std::string data;
};

inline Outcome drainCurrent(ZipReader* reader, const char* password, uint32_t chunk)
{
    Outcome o;
    o.openEntry = ZipReaderOpenEntry(reader, password);
    if (o.openEntry != ZipOk)
        return o;
    std::vector<char> buffer(chunk);
    for (;;) {
        const int n = ZipReaderReadEntry(reader, buffer.data(), chunk);
        if (n <= 0) {
            o.read = n;
            break;
        }
        o.data.append(buffer.data(), static_cast<size_t>(n));
    }
    o.close = ZipReaderCloseEntry(reader);
    return o;
}

struct Entry {
    std::string name;
    ZipEntryInfo info;
    Outcome outcome;
};

// Reads every entry of an archive; false when the archive does not open.
inline bool readArchive(const std::string& path, const char* password, std::vector<Entry>& entries, uint32_t chunk = 65536)
{
    ZipReader* reader = ZipReaderOpen(path.c_str());
    if (!reader)
        return false;
    for (int err = ZipReaderFirstEntry(reader); err == ZipOk; err = ZipReaderNextEntry(reader)) {
        Entry e;
        char name[1024];
        if (ZipReaderGetEntryInfo(reader, &e.info, name, sizeof name, nullptr, 0, nullptr, 0) != ZipOk)
            break;
        e.name.assign(name, e.info.nameLength < sizeof name ? e.info.nameLength : sizeof name);
        e.outcome = drainCurrent(reader, password, chunk);
        entries.push_back(e);
    }
    ZipReaderClose(reader);
    return true;
}

// Runs a shell command in the folder; the exit status, with its output in output.
inline int run(const std::string& dir, const std::string& command, std::string* output = nullptr)
{
    const std::string full = "cd '" + dir + "' && " + command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool havePeer(const std::string& command)
{
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool inCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

} // namespace ziptest

// In CI a missing peer fails the test; elsewhere the test is skipped with a message.
#define ZIPTEST_REQUIRE_PEER(command)                                                   \
    do {                                                                               \
        if (!ziptest::havePeer(command)) {                                             \
            if (ziptest::inCi())                                                       \
                FAIL() << "peer '" << (command) << "' is not installed";               \
            GTEST_SKIP() << "peer '" << (command) << "' is not installed";             \
        }                                                                              \
    } while (0)
