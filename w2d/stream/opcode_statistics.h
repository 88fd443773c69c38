#pragma once
// Per-opcode counts and byte totals of a stream being read.
#include "w2d/stream/types.h"

class WT_File;

struct WT_Opcode_Statistics {
    static const int kIndexCount = 369; // counting indices 0 to 368
    static const int kNameCount = 367;  // the name table covers 0 to 366

    explicit WT_Opcode_Statistics(WT_File* file);

    // Credits the bytes since the previous opcode to it and counts a new one at index.
    void count(int index);
    // The same with the opcode's start given (the file's opcode start).
    void count(int index, WT_Unsigned_Integer32 start)
    {
        if (index < 0 || index >= kIndexCount)
            return;
        m_byte_totals[m_current_index] += start - m_last_start;
        m_last_start = start;
        m_current_index = index;
        m_counts[index] += 1;
    }
    // Name of the opcodes counted at index (negative: the current index); "" for an index no
    // opcode uses, null outside 0 to 368.
    char const* name(int index) const;

    WT_Unsigned_Integer32 m_last_start;
    WT_Integer32 m_current_index;
    WT_File* m_file;
    WT_Unsigned_Integer32 m_counts[kIndexCount];
    WT_Unsigned_Integer32 m_byte_totals[kIndexCount];
};
