/*
 * Parses an embedded font stream and registers its font data as a private face, then hands the
 * caller an opaque handle that later removes it. Control runs from TTLoadEmbeddedFont through
 * read_header, which leaves the stream exactly at the first byte of font data, to
 * add_private_face. The stream is read forward only, so the header fields must be taken in their
 * order, including those whose values are dropped. The handle owns just a small record with the
 * face's identifier; TTDeleteEmbeddedFont frees it.
 */
#include "platform/gdi/embedded_font.h"

#include "platform/gdi/private_faces.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace gdi {

namespace {

constexpr uint16_t kMagic = 0x504C;
constexpr uint32_t kVersion1 = 0x00010000;
constexpr uint32_t kVersion2 = 0x00020001;
constexpr uint32_t kVersion3 = 0x00020002;
// Fixed part of the header: sizes, version, flags, PANOSE, charset, italic, weight, fsType,
// magic, four Unicode and two code-page ranges, checksum adjustment, four reserved words.
constexpr size_t kFixedHeader = 4 + 4 + 4 + 4 + 10 + 1 + 1 + 4 + 2 + 2 + 16 + 8 + 4 + 16;
// Font data beyond this is taken for a damaged header rather than allocated.
constexpr uint32_t kMaxFontData = 64u << 20;

// A handle names the private face the font's bytes were added as.
struct Loaded_Font {
    Private_Face face = 0;
};

// Reads the stream through the caller's procedure, keeping a count of what was asked for.
class Stream_Reader {
public:
    Stream_Reader(READEMBEDPROC read, void* stream) : m_read(read), m_stream(stream) {}

    // Fills the whole buffer or fails. The procedure may deliver less than was asked, so the loop
    // goes on until size is used up: 100,000 bytes are asked for as 65,536 and then 34,464, with
    // further calls after short reads.
    bool bytes(void* buffer, size_t size)
    {
        unsigned char* out = static_cast<unsigned char*>(buffer);
        while (size > 0) {
            const unsigned long want = size > 0x10000 ? 0x10000ul : static_cast<unsigned long>(size);
            const unsigned long got = m_read(m_stream, out, want);
            // Zero means the stream ended early. A count above the request would make the unsigned
            // size wrap around and the loop run on.
            if (got == 0 || got > want)
                return false;
            out += got;
            size -= got;
            m_consumed += got;
        }
        return true;
    }
    // Values are put together byte by byte as little-endian, whatever the host's own order: the
    // bytes 4C 50 give 0x504C.
    bool u16(uint16_t& v)
    {
        unsigned char b[2];
        if (!bytes(b, 2))
            return false;
        v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool u32(uint32_t& v)
    {
        unsigned char b[4];
        if (!bytes(b, 4))
            return false;
        v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
            (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
    // A size-prefixed block after its padding word; text blocks are UTF-16LE.
    bool block(std::vector<unsigned char>& out)
    {
        // The padding value is dropped but must be read to keep the position. The size has 16
        // bits, so a block holds at most 65,535 bytes; an empty one succeeds with out cleared.
        uint16_t padding = 0;
        uint16_t size = 0;
        if (!u16(padding) || !u16(size))
            return false;
        out.resize(size);
        return size == 0 || bytes(out.data(), size);
    }
    // The caller's procedure can only read, so bytes are passed over by reading them into scratch.
    // They still count in consumed().
    bool skip(uint32_t size)
    {
        unsigned char scratch[256];
        while (size > 0) {
            const uint32_t n = size > sizeof scratch ? static_cast<uint32_t>(sizeof scratch) : size;
            if (!bytes(scratch, n))
                return false;
            size -= n;
        }
        return true;
    }
    uint64_t consumed() const { return m_consumed; }

private:
    READEMBEDPROC m_read;
    void* m_stream;
    uint64_t m_consumed = 0;
};

std::u16string utf16_of(const std::vector<unsigned char>& bytes)
{
    std::u16string text;
    // Stops at the first NUL, and an odd byte at the end is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

// The header up to the font data; E_NONE with the family name and the font data's size.
long read_header(Stream_Reader& in, std::u16string& family, uint32_t& dataSize, uint32_t& flags)
{
    uint32_t eotSize = 0;
    uint32_t version = 0;
    if (!in.u32(eotSize) || !in.u32(dataSize) || !in.u32(version) || !in.u32(flags))
        return E_READFROMSTREAMFAILED;
    // The four values above took 16 bytes of the 80-byte fixed part, so 64 remain and the magic
    // number sits at offset 18 of them.
    unsigned char rest[kFixedHeader - 16];
    if (!in.bytes(rest, sizeof rest))
        return E_READFROMSTREAMFAILED;
    // PANOSE (10), charset, italic, weight (4), fsType (2): the magic number follows.
    const size_t magicAt = 10 + 1 + 1 + 4 + 2;
    const uint16_t magic = static_cast<uint16_t>(rest[magicAt] | (rest[magicAt + 1] << 8));
    // Checked before the variable part, because the version decides which blocks follow.
    if (magic != kMagic || (version != kVersion1 && version != kVersion2 && version != kVersion3))
        return E_HEADERINVALID;
    std::vector<unsigned char> name;
    if (!in.block(name)) // family
        return E_READFROMSTREAMFAILED;
    family = utf16_of(name);
    // These names are read only to move past them; name is reused and family already holds its own
    // copy.
    for (int i = 0; i < 3; ++i) // style, version and full names
        if (!in.block(name))
            return E_READFROMSTREAMFAILED;
    if (version >= kVersion2 && !in.block(name)) // root string
        return E_READFROMSTREAMFAILED;
    // The last version adds these fields between the root string and the font data. The size limit
    // keeps a damaged length from driving a long skip.
    if (version == kVersion3) {
        uint32_t rootChecksum = 0;
        uint32_t eudcCodePage = 0;
        uint32_t eudcFlags = 0;
        uint32_t eudcSize = 0;
        if (!in.u32(rootChecksum) || !in.u32(eudcCodePage) || !in.block(name) /* signature */ ||
            !in.u32(eudcFlags) || !in.u32(eudcSize) || eudcSize > kMaxFontData || !in.skip(eudcSize))
            return E_READFROMSTREAMFAILED;
    }
    if (family.empty())
        return E_FONTNAMEINVALID;
    // The total size counts the header and the data; a stream that says less is damaged.
    if (static_cast<uint64_t>(eotSize) < in.consumed() + dataSize)
        return E_HEADERINVALID;
    return E_NONE;
}

} // namespace

long TTLoadEmbeddedFont(void** font, unsigned long, unsigned long* privilegeStatus, unsigned long,
                        unsigned long* status, READEMBEDPROC read, void* stream, char16_t* windowsFamilyName,
                        char* macFamilyName, void*)
{
    // The outputs are cleared before any check, so every failure return leaves a null handle.
    if (font)
        *font = nullptr;
    unsigned long scratch = 0;
    // A local takes the place of a missing status, so the writes need no test.
    if (!status)
        status = &scratch;
    *status = 0;
    if (privilegeStatus)
        *privilegeStatus = 0;
    if (!font || !read)
        return E_HANDLEINVALID;

    Stream_Reader in(read, stream);
    std::u16string family;
    uint32_t dataSize = 0;
    uint32_t flags = 0;
    long result = read_header(in, family, dataSize, flags);
    if (result != E_NONE)
        return result;
    // Refused before any font data is read or allocated.
    if (flags & TTEMBED_TTCOMPRESSED)
        return E_ERRORCOMPRESSINGFONTDATA;
    // dataSize comes straight from the stream and sizes the allocation below, so it is bounded
    // first.
    if (dataSize == 0 || dataSize > kMaxFontData)
        return E_FONTDATAINVALID;

    std::vector<unsigned char> data;
    try {
        data.resize(dataSize);
    } catch (const std::bad_alloc&) {
        return E_NOFREEMEMORY;
    }
    if (!in.bytes(data.data(), dataSize))
        return E_READFROMSTREAMFAILED;
    // Undone in place over the whole data, since the face loader needs the plain font bytes.
    if (flags & TTEMBED_XORENCRYPTDATA)
        for (unsigned char& b : data)
            b ^= 0x50;
    // Allocated before the face is added, so that running out of memory here cannot leave a
    // registered face without a handle to remove it.
    Loaded_Font* loaded = new (std::nothrow) Loaded_Font;
    if (!loaded)
        return E_NOFREEMEMORY;
    loaded->face = add_private_face(family.c_str(), data.data(), data.size());
    if (!loaded->face) {
        delete loaded;
        return E_NOTATRUETYPEFONT;
    }
    if (windowsFamilyName) {
        // At most 31 units are copied, leaving room for the terminator in a 32-unit buffer.
        const size_t n = family.size() < 31 ? family.size() : 31;
        std::memcpy(windowsFamilyName, family.data(), n * sizeof(char16_t));
        windowsFamilyName[n] = 0;
    }
    if (macFamilyName) {
        // Each UTF-16 unit gives one character, with '?' for those outside ASCII.
        size_t n = 0;
        for (; n < family.size() && n < 31; ++n)
            macFamilyName[n] = family[n] < 0x80 ? static_cast<char>(family[n]) : '?';
        macFamilyName[n] = 0;
    }
    *font = loaded;
    return E_NONE;
}

// font must be a handle from TTLoadEmbeddedFont that has not been deleted yet; only null is
// refused.
long TTDeleteEmbeddedFont(void* font, unsigned long, unsigned long* status)
{
    unsigned long scratch = 0;
    if (!status)
        status = &scratch;
    *status = 0;
    if (!font)
        return E_HANDLEINVALID;
    Loaded_Font* loaded = static_cast<Loaded_Font*>(font);
    const bool removed = remove_private_face(loaded->face);
    // The record is freed even when the face could not be removed, so a failed delete cannot be
    // tried again with the same handle.
    delete loaded;
    return removed ? E_NONE : E_DELETEFAILED;
}

} // namespace gdi
