#pragma once
// Growable array of the toolkit. Capacity grows in steps of 16 elements; elements are
// copied by assignment; allocation failure is thrown as DwfResult::OutOfMemory.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "dwf/foundation/DwfResult.h"
#include "dwf/foundation/MovesAsBytes.h"

namespace DWFUtil {

namespace detail {

// Smallest multiple of 16 above n.
inline uint32_t growthCapacity(uint32_t n) { return (n / 16 + 1) * 16; }

template <class T>
T* allocateArray(uint32_t count)
{
    T* data = new (std::nothrow) T[count];
    if (!data)
        throw DWF::DwfResult::OutOfMemory;
    return data;
}

template <class T>
T* copyArray(const T* source, uint32_t count, uint32_t capacity)
{
    T* data = allocateArray<T>(capacity);
    try {
        for (uint32_t i = 0; i < count; ++i)
            data[i] = source[i];
    } catch (...) {
        delete[] data;
        throw;
    }
    return data;
}

// Storage shared by Vector and the map: size, capacity, begin, end and the array; every
// element is assigned into place, and a failed allocation leaves the old array in place.
template <class T>
class ArrayStore {
public:
    ArrayStore() = default;
    ArrayStore(const ArrayStore&) = delete;
    ArrayStore& operator=(const ArrayStore&) = delete;
    ~ArrayStore() { delete[] m_data; }

    void clear()
    {
        delete[] m_data;
        m_data = nullptr;
        m_size = m_capacity = 0;
        sync();
    }

protected:
    void copyFrom(const ArrayStore& other, bool always)
    {
        if (other.m_size == 0 && !always)
            return;
        uint32_t capacity = growthCapacity(other.m_size);
        m_data = copyArray(other.m_data, other.m_size, capacity);
        m_capacity = capacity;
        m_size = other.m_size;
        sync();
    }

    // Puts value into slot, moving the later elements one up.
    template <class U>
    void insertAt(uint32_t slot, U&& value)
    {
        if (m_capacity < m_size + 1) {
            // First, while every old element is intact: value may be one of them.
            regrow(growthCapacity(m_size + 1), slot, [&](T* data) { data[slot] = static_cast<U&&>(value); });
        } else if (slot == m_size) {
            m_data[slot] = static_cast<U&&>(value);
        } else {
            T copy(static_cast<U&&>(value));
            if constexpr (MovesAsBytes<T>::value && !std::is_trivially_copyable_v<T>) {
                // The slot past the end lets go of what it held, the later elements move up a
                // slot as bytes, and the gap becomes the empty object it is in bytes.
                m_data[m_size] = T();
                std::memmove(static_cast<void*>(m_data + slot + 1), static_cast<const void*>(m_data + slot),
                             sizeof(T) * (m_size - slot));
                std::memset(static_cast<void*>(m_data + slot), 0, sizeof(T));
            } else {
                for (uint32_t i = m_size; i > slot; --i)
                    shift(m_data[i], m_data[i - 1]);
            }
            m_data[slot] = static_cast<T&&>(copy);
        }
        ++m_size;
        sync();
    }

    // Room for count elements in one allocation, when there is less; the capacity stays a
    // multiple of 16.
    void reserveRoom(uint32_t count)
    {
        if (count <= m_capacity)
            return;
        regrow((count + 15) / 16 * 16, m_size, [](T*) {});
        sync();
    }

    // A new array of capacity slots: fill runs first, then the elements move in, skipping slot
    // gap (none when gap is the size). A failure leaves the old array in place.
    template <class Fill>
    void regrow(uint32_t capacity, uint32_t gap, Fill fill)
    {
        T* data = allocateArray<T>(capacity);
        try {
            fill(data);
            if constexpr (MovesAsBytes<T>::value && !std::is_trivially_copyable_v<T>) {
                // The new slots hold empty objects, nothing to let go of; the old ones are
                // left empty so that freeing them frees nothing they handed over.
                if (m_size) {
                    std::memcpy(static_cast<void*>(data), static_cast<const void*>(m_data), sizeof(T) * gap);
                    std::memcpy(static_cast<void*>(data + gap + 1), static_cast<const void*>(m_data + gap),
                                sizeof(T) * (m_size - gap));
                    std::memset(static_cast<void*>(m_data), 0, sizeof(T) * m_size);
                }
            } else {
                for (uint32_t i = 0; i < gap; ++i)
                    shift(data[i], m_data[i]);
                for (uint32_t i = gap; i < m_size; ++i)
                    shift(data[i + 1], m_data[i]);
            }
        } catch (...) {
            delete[] data;
            throw;
        }
        delete[] m_data;
        m_data = data;
        m_capacity = capacity;
    }

    // Moves where that cannot fail, so a failure halfway leaves every element intact.
    static void shift(T& to, T& from)
    {
        if constexpr (std::is_nothrow_move_assignable_v<T>)
            to = static_cast<T&&>(from);
        else
            to = from;
    }

    // The vacated slots keep their old content until they are overwritten or freed.
    void removeAt(uint32_t index, uint32_t count)
    {
        for (uint32_t j = index; j + count < m_size; ++j)
            shift(m_data[j], m_data[j + count]);
        m_size -= count;
        sync();
    }

    void sync()
    {
        m_begin = m_data;
        m_end = m_data ? m_data + m_size : nullptr;
    }

    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_data = nullptr;
};

} // namespace detail

template <class T>
class Vector : public detail::ArrayStore<T> {
    using Store = detail::ArrayStore<T>;

public:
    Vector() = default;
    Vector(const Vector& other) : Store() { this->copyFrom(other, false); }
    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            this->clear();
            this->copyFrom(other, false);
        }
        return *this;
    }

    void push_back(const T& value) { this->insertAt(this->m_size, value); }
    void push_back(T&& value) { this->insertAt(this->m_size, static_cast<T&&>(value)); }

    // Makes room for count elements at once, so that a list whose length is known is filled
    // with one allocation: the capacity is the one push_back's steps would reach for count.
    void reserve(uint32_t count) { this->reserveRoom(count); }

    void pop_back()
    {
        if (this->m_size)
            this->removeAt(this->m_size - 1, 1);
    }

    void erase(T*& position)
    {
        for (uint32_t i = 0; i < this->m_size; ++i)
            if (this->m_data + i == position) {
                this->removeAt(i, 1);
                return;
            }
    }

    uint32_t size() const { return this->m_size; }
    uint32_t capacity() const { return this->m_capacity; }
    bool empty() const { return this->m_size == 0; }
    T& operator[](uint32_t index) { return this->m_data[index]; }
    const T& operator[](uint32_t index) const { return this->m_data[index]; }
    T& back() { return this->m_data[this->m_size - 1]; }
    const T& back() const { return this->m_data[this->m_size - 1]; }
    T* begin() { return this->m_begin; }
    T* end() { return this->m_end; }
    const T* begin() const { return this->m_begin; }
    const T* end() const { return this->m_end; }
};

} // namespace DWFUtil
