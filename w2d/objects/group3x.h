#pragma once
// Group 3X: the run-length coding of bitonal image rows that streams carry. One-dimensional
// Modified Huffman codes (white codes for colour index 0, black for index 1), a 2-bit mode per
// row (coded, coded and combined with the row before, uncoded), bits packed lowest bit first.
#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

class WT_Group3X {
public:
    // Codes rows of packed pixels (each row on a byte, (columns + 7) / 8 bytes, the most
    // significant bit first; bit value = colour index), every row in the coded mode. On
    // success code is a malloc'd buffer the caller frees.
    static WT_Result encode(WT_Byte const* rows, WT_Integer32 row_count, WT_Integer32 columns, WT_Byte*& code,
                            WT_Integer32& code_size);
    // Decodes code into rows of (columns + 7) / 8 bytes (packed) or of columns bytes, one
    // colour index per pixel. Malformed code, runs longer than a row, or code that ends
    // early: Corrupt_Data, nothing allocated is left behind. On success out is a malloc'd
    // buffer the caller frees.
    static WT_Result decode(WT_Byte const* code, WT_Integer32 code_size, WT_Integer32 row_count, WT_Integer32 columns,
                            bool packed, WT_Byte*& out, WT_Integer32& out_size);
};
