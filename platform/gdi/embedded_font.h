#pragma once
// Font embedding: a font stream in the embedded OpenType layout (header, names, then the
// font data) loaded as a private face for the life of its handle. A loaded face is found by
// its family name ahead of the installed faces.
#include <cstdint>

namespace gdi {

// Reads up to size bytes of the font stream into buffer; answers the number read.
using READEMBEDPROC = unsigned long (*)(void* stream, void* buffer, unsigned long size);

// Load flags and privileges callers pass (kept for their meaning; the face is private either way).
constexpr unsigned long TTLOAD_PRIVATE = 0x00000001;
constexpr unsigned long LICENSE_PREVIEWPRINT = 0x0004;

// Header flags of the stream.
constexpr uint32_t TTEMBED_SUBSET = 0x00000001;
constexpr uint32_t TTEMBED_TTCOMPRESSED = 0x00000004;
constexpr uint32_t TTEMBED_XORENCRYPTDATA = 0x10000000;

// Status codes: 0 loaded or deleted, anything else a failure.
enum : long {
    E_NONE = 0,
    E_NOFREEMEMORY = 0x0006,
    E_READFROMSTREAMFAILED = 0x000B,
    E_NOTATRUETYPEFONT = 0x0100,
    E_ERRORCOMPRESSINGFONTDATA = 0x0102,
    E_FONTDATAINVALID = 0x0103,
    E_HEADERINVALID = 0x0200,
    E_FONTNAMEINVALID = 0x0201,
    E_DELETEFAILED = 0x0202,
    E_ADDFONTFAILED = 0x0203,
    E_API_NOTIMPL = 0x0001,
    E_HANDLEINVALID = 0x0002,
};

// Loads the font the stream holds. On success *font is its handle (delete it with
// TTDeleteEmbeddedFont) and *status 0; otherwise *font is null. Compressed font data is
// refused. The family names, when given, receive the face's family name (Windows form:
// UTF-16, at most 32 units with the terminator; Mac form: 8-bit, likewise).
long TTLoadEmbeddedFont(void** font, unsigned long flags, unsigned long* privilegeStatus, unsigned long privileges,
                        unsigned long* status, READEMBEDPROC read, void* stream, char16_t* windowsFamilyName,
                        char* macFamilyName, void* loadInfo);

// Removes a loaded face; the handle is gone afterwards.
long TTDeleteEmbeddedFont(void* font, unsigned long flags, unsigned long* status);

} // namespace gdi
