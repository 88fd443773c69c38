#pragma once
// The preset dictionary shared by the zlib and LZ stream coders: typical stream content
// (opcode names, colour maps, every four-digit number) so that a page's first objects
// already compress well. Built once from its description, never stored as a literal.
#include <cstddef>
#include <cstdint>

class WT_Compression_Dictionary {
public:
    static constexpr int Stored_Size = 13524;  // the bytes and a terminating NUL
    static constexpr int Size = 13523;         // what the LZ coder primes its history with
    static constexpr int Zlib_Size = 11476;    // what zlib is given: Stored_Size less 2,048

    // Stored_Size bytes; the last is 0.
    static const std::uint8_t* bytes();
};
