#pragma once
// Fixed-width names the stream toolkit uses for its operands.
#include <cstddef>
#include <cstdint>

typedef std::uint8_t WT_Byte;
typedef std::int16_t WT_Integer16;
typedef std::uint16_t WT_Unsigned_Integer16;
typedef std::int32_t WT_Integer32;
typedef std::uint32_t WT_Unsigned_Integer32;
typedef bool WT_Boolean;

#define WD_True true
#define WD_False false
