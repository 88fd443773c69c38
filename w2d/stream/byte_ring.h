#pragma once
// Byte FIFO kept as a ring; grows by a quarter over the size needed and never shrinks.
#include "w2d/stream/result.h"
#include "w2d/stream/types.h"

class WT_Byte_Ring {
public:
    WT_Byte_Ring() : m_count(0), m_capacity(0), m_head(0), m_buffer(nullptr) {}
    ~WT_Byte_Ring() { delete[] m_buffer; }
    WT_Byte_Ring(WT_Byte_Ring const&) = delete;
    WT_Byte_Ring& operator=(WT_Byte_Ring const&) = delete;

    WT_Integer32 count() const { return m_count; }
    // No_Memory when the ring cannot grow; nothing changes then.
    WT_Result add(WT_Integer32 n, WT_Byte const* bytes);
    // Puts bytes in front of the held ones (they come out first).
    WT_Result add_front(WT_Integer32 n, WT_Byte const* bytes);
    void fetch(WT_Integer32 n, WT_Integer32 start, WT_Byte* out) const;
    void remove(WT_Integer32 n);
    void pop(WT_Integer32 n, WT_Byte* out)
    {
        fetch(n, 0, out);
        remove(n);
    }
    void pop_last();
    void clear() { m_count = m_head = 0; }

private:
    WT_Result reserve(WT_Integer32 total);

    WT_Integer32 m_count;
    WT_Integer32 m_capacity;
    WT_Integer32 m_head;
    WT_Byte* m_buffer;
};
