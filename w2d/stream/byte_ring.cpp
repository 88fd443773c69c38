/*
 * Keeps bytes in a circular buffer where the byte at an index sits at (m_head + index) %
 * m_capacity. add and add_front call reserve first, so their modulo never meets a zero capacity.
 * Reading has two halves: fetch copies without consuming, and remove advances the head. fetch does
 * not check its range, so callers keep start + n within count().
 */
#include "w2d/stream/byte_ring.h"

#include <cstring>
#include <new>

WT_Result WT_Byte_Ring::reserve(WT_Integer32 total)
{
    if (total <= m_capacity)
        return WT_Result::Ok;
    if (total > 0x3FFFFFFF)
        return WT_Result::No_Memory;
    // The limit above keeps the extra quarter within 32 signed bits. A total of 100 gives 101 + 25
    // = 126.
    WT_Integer32 needed = total + 1;
    WT_Integer32 capacity = needed + needed / 4;
    WT_Byte* buffer = new (std::nothrow) WT_Byte[capacity];
    if (!buffer)
        return WT_Result::No_Memory;
    // fetch still needs the old buffer, head and capacity, so it runs before they are replaced; it
    // lays the bytes out from index 0.
    fetch(m_count, 0, buffer);
    delete[] m_buffer;
    m_buffer = buffer;
    m_capacity = capacity;
    m_head = 0;
    return WT_Result::Ok;
}

WT_Result WT_Byte_Ring::add(WT_Integer32 n, WT_Byte const* bytes)
{
    if (n <= 0)
        return WT_Result::Ok;
    if (n > 0x3FFFFFFF - m_count)
        return WT_Result::No_Memory;
    WT_Result result = reserve(m_count + n);
    if (result != WT_Result::Ok)
        return result;
    WT_Integer32 tail = (m_head + m_count) % m_capacity;
    WT_Integer32 first = m_capacity - tail < n ? m_capacity - tail : n;
    std::memcpy(m_buffer + tail, bytes, first);
    if (first < n)
        std::memcpy(m_buffer, bytes + first, n - first);
    m_count += n;
    return WT_Result::Ok;
}

WT_Result WT_Byte_Ring::add_front(WT_Integer32 n, WT_Byte const* bytes)
{
    if (n <= 0)
        return WT_Result::Ok;
    if (n > 0x3FFFFFFF - m_count)
        return WT_Result::No_Memory;
    WT_Result result = reserve(m_count + n);
    if (result != WT_Result::Ok)
        return result;
    // Steps the head back around the ring: head 2, n 5 and capacity 10 give 7.
    m_head = (m_head - n % m_capacity + m_capacity) % m_capacity;
    for (WT_Integer32 i = 0; i < n; ++i)
        m_buffer[(m_head + i) % m_capacity] = bytes[i];
    m_count += n;
    return WT_Result::Ok;
}

void WT_Byte_Ring::fetch(WT_Integer32 n, WT_Integer32 start, WT_Byte* out) const
{
    if (n <= 0 || m_capacity == 0)
        return;
    WT_Integer32 from = (m_head + start) % m_capacity;
    WT_Integer32 first = m_capacity - from < n ? m_capacity - from : n;
    std::memcpy(out, m_buffer + from, first);
    if (first < n)
        std::memcpy(out + first, m_buffer, n - first);
}

void WT_Byte_Ring::remove(WT_Integer32 n)
{
    if (n <= 0)
        return;
    if (n >= m_count) {
        m_count = m_head = 0;
        return;
    }
    m_head = (m_head + n) % m_capacity;
    m_count -= n;
}

void WT_Byte_Ring::pop_last()
{
    if (m_count > 0)
        --m_count;
    if (m_count == 0)
        m_head = 0;
}
