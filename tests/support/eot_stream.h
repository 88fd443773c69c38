#pragma once
// Embedded font streams for the tests: the embedded OpenType header of a version around the
// bytes of an installed TrueType face.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace tsf_test {

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::string dejavu_sans_bytes()
{
    std::ifstream in(kDejaVuSans, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Eot_Fields {
    std::u16string family = u"Embedded Sans";
    uint32_t version = 0x00020001;
    uint32_t flags = 0;
    uint16_t magic = 0x504C;
};

inline void put_le(std::string& s, uint32_t v, int width)
{
    for (int i = 0; i < width; ++i, v >>= 8)
        s += static_cast<char>(v & 0xFF);
}

// The stream of font (the face's bytes, XORed with 0x50 when the flags say so).
inline std::string eot_stream(const std::string& font, const Eot_Fields& fields = Eot_Fields())
{
    std::string body;
    put_le(body, static_cast<uint32_t>(font.size()), 4);
    put_le(body, fields.version, 4);
    put_le(body, fields.flags, 4);
    body += std::string(10, '\x02'); // PANOSE
    body += '\x01';                  // charset
    body += '\x00';                  // italic
    put_le(body, 400, 4);            // weight
    put_le(body, 0, 2);              // fsType
    put_le(body, fields.magic, 2);
    for (int i = 0; i < 6 + 1 + 4; ++i) // Unicode and code-page ranges, checksum, reserved
        put_le(body, 0, 4);
    auto name = [&](const std::u16string& text) {
        put_le(body, 0, 2);
        put_le(body, static_cast<uint32_t>(text.size() * 2), 2);
        for (char16_t c : text)
            put_le(body, c, 2);
    };
    name(fields.family);
    name(u"Book");
    name(u"Version 1.0");
    name(fields.family + u" Book");
    if (fields.version >= 0x00020001)
        name(u""); // root string
    if (fields.version == 0x00020002) {
        put_le(body, 0, 4); // root string checksum
        put_le(body, 0, 4); // EUDC code page
        name(u"");          // signature
        put_le(body, 0, 4); // EUDC flags
        put_le(body, 0, 4); // EUDC font size
    }
    std::string data = font;
    if (fields.flags & 0x10000000)
        for (char& c : data)
            c = static_cast<char>(c ^ 0x50);
    std::string out;
    put_le(out, static_cast<uint32_t>(4 + body.size() + data.size()), 4);
    return out + body + data;
}

} // namespace tsf_test
