#pragma once
// Stand-in for the system's conversion of UTF-16 text to an 8-bit code page. The system's
// 8-bit code page (code page 0) is fixed to Windows-1252, so results do not depend on the
// machine the toolkit runs on.
#include <cstdint>

namespace win32 {

constexpr std::uint32_t CP_ACP = 0;      // the system's 8-bit code page
constexpr std::uint32_t CP_THREAD_ACP = 3; // the thread's 8-bit code page (the same fixed one)
constexpr std::uint32_t CP_1252 = 1252;  // Western European, the one the system code page stands for

// Converts wide_count UTF-16 units (-1: up to and including the terminating 0) into out.
// out_size 0 asks for the size needed. Returns the number of bytes written (or needed),
// 0 on failure: an unknown code page, flags other than 0, a null or empty source, a
// negative size, or an output buffer too small for the whole result. Units the code page
// cannot hold become default_char ('?' when null), and *used_default is then set; a valid
// surrogate pair counts as one such character.
int WideCharToMultiByte(std::uint32_t code_page, std::uint32_t flags, const char16_t* wide, int wide_count,
                        char* out, int out_size, const char* default_char, bool* used_default);

// Converts byte_count bytes (-1: up to and including the terminating 0) of an 8-bit code page
// into UTF-16 units in out; out_size 0 asks for the units needed. Returns the units written
// (or needed), 0 on failure: an unknown code page, flags other than 0, a null or empty
// source, a negative size, or an output buffer too small for the whole result.
int MultiByteToWideChar(std::uint32_t code_page, std::uint32_t flags, const char* bytes, int byte_count,
                        char16_t* out, int out_size);

} // namespace win32
