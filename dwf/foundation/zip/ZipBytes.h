#pragma once
// Little-endian fields of zip headers, and positioned reads and writes on a runtime file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ZipBytes {

inline uint32_t get(const unsigned char* p, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline void put(unsigned char* p, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) {
        p[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

// Reads exactly size bytes at an absolute file position; false on any shortfall.
inline bool readAt(FILE* file, uint64_t position, void* buffer, size_t size)
{
    if (position > static_cast<uint64_t>(INT64_MAX))
        return false;
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
        return false;
    return size == 0 || fread(buffer, 1, size, file) == size;
}

} // namespace ZipBytes
