// Loads the fuzz bytes as an embedded font stream, read in pieces of the first byte's size,
// and deletes the font when it loads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/gdi/embedded_font.h"

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    std::size_t piece;
};

unsigned long readInput(void* stream, void* buffer, unsigned long size)
{
    auto* in = static_cast<Input*>(stream);
    std::size_t n = in->size - in->at;
    if (n > size)
        n = size;
    if (n > in->piece)
        n = in->piece;
    std::memcpy(buffer, in->data + in->at, n);
    in->at += n;
    return static_cast<unsigned long>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (4u << 20))
        return 0;
    Input in{data, size, 0, size ? static_cast<std::size_t>(data[0] % 64 + 1) * 1024 : 1};
    void* font = nullptr;
    unsigned long privilege = 0;
    unsigned long status = 0;
    if (gdi::TTLoadEmbeddedFont(&font, gdi::TTLOAD_PRIVATE, &privilege, gdi::LICENSE_PREVIEWPRINT, &status,
                                &readInput, &in, nullptr, nullptr, nullptr) == gdi::E_NONE)
        gdi::TTDeleteEmbeddedFont(font, 0, &status);
    return 0;
}
