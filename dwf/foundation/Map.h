#pragma once
// Array of key/value pairs kept sorted by key and searched by bisection. Keys are compared
// with K's own == and <, so String keys order by the form they were made in.
#include <cstdint>
#include <new>

#include "dwf/foundation/Vector.h"

namespace DWFUtil {

template <class K, class V>
struct MapPair {
    MapPair() = default;
    MapPair(const K& k, const V& v) : key(k), value(v) {}
    K key{};
    V value{};
};

namespace detail {
template <class K, class V>
struct MovesAsBytes<MapPair<K, V>> : std::integral_constant<bool, MovesAsBytes<K>::value && MovesAsBytes<V>::value> {};
} // namespace detail

template <class K, class V, int A = 0, int B = 0>
class _BaseMap : public detail::ArrayStore<MapPair<K, V>> {
    using Store = detail::ArrayStore<MapPair<K, V>>;

public:
    using pair = MapPair<K, V>;

    _BaseMap() = default;
    // A copy always allocates, even of an empty map.
    _BaseMap(const _BaseMap& other) : Store() { this->copyFrom(other, true); }
    _BaseMap& operator=(const _BaseMap& other)
    {
        if (this != &other) {
            this->clear();
            this->copyFrom(other, false);
        }
        return *this;
    }

    uint32_t size() const { return this->m_size; }
    uint32_t capacity() const { return this->m_capacity; }
    bool empty() const { return this->m_size == 0; }
    pair* begin() { return this->m_begin; }
    pair* end() { return this->m_end; }
    const pair* begin() const { return this->m_begin; }
    const pair* end() const { return this->m_end; }

    pair* find(const K& key) { return this->m_data + findIndex(key); }
    const pair* find(const K& key) const { return this->m_data + findIndex(key); }

    // A key already present keeps its pair and its value.
    pair* insert(const K& key, const V& value)
    {
        int32_t p = likelyInsertion(key);
        if (p == -1 && this->m_size && this->m_data[0].key == key)
            return this->m_data;
        if (p >= 0 && this->m_data[p].key == key)
            return this->m_data + p;
        uint32_t slot = static_cast<uint32_t>(p + 1);
        this->insertAt(slot, pair(key, value));
        return this->m_data + slot;
    }
    pair* insert(const pair& p) { return insert(p.key, p.value); }

    void erase(const K& key)
    {
        uint32_t i = 0;
        while (i < this->m_size) {
            uint32_t run = 0;
            while (i + run < this->m_size && this->m_data[i + run].key == key)
                ++run;
            if (run)
                this->removeAt(i, run);
            else
                ++i;
        }
    }

private:
    uint32_t findIndex(const K& key) const
    {
        uint32_t count = this->m_size;
        uint32_t lo = 0, hi = count - 1;
        while (hi < count && lo <= hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (this->m_data[mid].key == key)
                return mid;
            if (key < this->m_data[mid].key)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        return count;
    }
    // Index of the last pair whose key is not above the key; -1 when every key is above it.
    int32_t likelyInsertion(const K& key) const
    {
        uint32_t lo = 0, hi = this->m_size;
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (key < this->m_data[mid].key)
                hi = mid;
            else
                lo = mid + 1;
        }
        return static_cast<int32_t>(lo) - 1;
    }
};

// Orders keys with K's own <, as the map above does, for tree maps that many inserts in
// the middle would make slow here.
struct KeyLess {
    template <class K>
    bool operator()(const K& a, const K& b) const
    {
        return a < b;
    }
};

// Adds to a tree map keeping a present key's value; a failed allocation is thrown as the
// toolkit's own result, as the map above throws it.
template <class Tree, class K, class V>
void TreeInsert(Tree& tree, const K& key, const V& value)
{
    try {
        tree.emplace(key, value);
    } catch (const std::bad_alloc&) {
        throw DWF::DwfResult::OutOfMemory;
    }
}

// Its own members do the base's work. They are defined apart from their declarations so that
// an explicit instance of the map makes them too, as it makes the base's.
template <class K, class V, int A = 0>
class Map : public _BaseMap<K, V, A, 0> {
public:
    Map();
    Map(const Map& other);
    Map& operator=(const Map& other);
    ~Map();
};

template <class K, class V, int A>
Map<K, V, A>::Map() = default;
template <class K, class V, int A>
Map<K, V, A>::Map(const Map&) = default;
template <class K, class V, int A>
Map<K, V, A>& Map<K, V, A>::operator=(const Map&) = default;
template <class K, class V, int A>
Map<K, V, A>::~Map() = default;

} // namespace DWFUtil
