#pragma once
// Packages whose members inflate to far more than the file holds, made at run time without
// holding a member in memory: for the tests and benchmarks of hostile input.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/dwf/foundation/zip/ZipTestSupport.h"
#include "tests/dwf/package/ManifestFixture.h"

namespace tsf_test {

// A member given as a head, a unit repeated count times and a tail, deflated as it is made,
// so that a member of hundreds of MB never sits in memory.
struct Repeated {
    std::string name;
    std::string head;
    std::string unit;
    uint64_t count = 0;
    std::string tail;

    uint64_t size() const { return head.size() + unit.size() * count + tail.size(); }
    // The byte at a position of the member.
    char at(uint64_t i) const
    {
        if (i < head.size())
            return head[i];
        i -= head.size();
        if (i < unit.size() * count)
            return unit[i % unit.size()];
        return tail[i - unit.size() * count];
    }
};

// Raw deflate and CRC-32 of the member, fed in steps.
inline void deflateRepeated(const Repeated& m, std::string& out, uint32_t& crc)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    crc = 0;
    std::vector<unsigned char> buffer(1 << 16);
    auto feed = [&](const std::string& bytes, int flush) {
        crc = static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(m.head, Z_NO_FLUSH);
    std::string block;
    for (uint64_t left = m.count; left > 0;) {
        const uint64_t n = std::min<uint64_t>(left, (1u << 20) / std::max<size_t>(m.unit.size(), 1) + 1);
        block.clear();
        for (uint64_t i = 0; i < n; ++i)
            block += m.unit;
        feed(block, Z_NO_FLUSH);
        left -= n;
    }
    feed(m.tail, Z_FINISH);
    deflateEnd(&z);
}

// A package of such members behind the prefix, its offsets counted from the file's start.
inline std::string hostilePackage(const std::vector<Repeated>& members)
{
    std::string out = "(DWF V06.00)";
    std::string central;
    for (const Repeated& m : members) {
        std::string data;
        uint32_t crc = 0;
        deflateRepeated(m, data, crc);
        const uint32_t offset = static_cast<uint32_t>(out.size());
        auto fields = [&](std::string& h) {
            ziptest::putLE(h, 20, 2);
            ziptest::putLE(h, 0, 2);
            ziptest::putLE(h, 8, 2);
            ziptest::putLE(h, 0x5A212345, 4);
            ziptest::putLE(h, crc, 4);
            ziptest::putLE(h, static_cast<uint32_t>(data.size()), 4);
            ziptest::putLE(h, static_cast<uint32_t>(m.size()), 4);
            ziptest::putLE(h, static_cast<uint32_t>(m.name.size()), 2);
            ziptest::putLE(h, 0, 2);
        };
        ziptest::putLE(out, 0x04034B50, 4);
        fields(out);
        out += m.name + data;
        ziptest::putLE(central, 0x02014B50, 4);
        ziptest::putLE(central, 20, 2);
        fields(central);
        for (int width : {2, 2, 2, 4})
            ziptest::putLE(central, 0, width);
        ziptest::putLE(central, offset, 4);
        central += m.name;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    ziptest::putLE(out, 0x06054B50, 4);
    ziptest::putLE(out, 0, 4);
    ziptest::putLE(out, static_cast<uint32_t>(members.size()), 2);
    ziptest::putLE(out, static_cast<uint32_t>(members.size()), 2);
    ziptest::putLE(out, static_cast<uint32_t>(central.size()), 4);
    ziptest::putLE(out, centralOffset, 4);
    ziptest::putLE(out, 0, 2);
    return out;
}

inline Repeated plainMember(const std::string& name, const std::string& text) { return Repeated{name, text, "", 0, ""}; }

// The fixture's manifest with its page descriptor's href in both places replaced.
inline std::string manifestPointingAt(const std::string& descriptor)
{
    std::string text = smallManifestText();
    const std::string old = "Page1/descriptor.xml";
    for (size_t at = text.find(old); at != std::string::npos; at = text.find(old, at + descriptor.size()))
        text.replace(at, old.size(), descriptor);
    return text;
}

} // namespace tsf_test
