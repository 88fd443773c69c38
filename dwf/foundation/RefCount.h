#pragma once
// Intrusive reference count of the toolkit's shared objects. The count is plain: the
// toolkit runs on one thread. A new object starts at 0; the first ObjectRef brings it to 1.
#include <cstdint>

namespace DWFUtil {

class RefCount {
public:
    RefCount() = default;
    RefCount(const RefCount& other) : m_count(other.m_count) {}
    RefCount& operator=(const RefCount& other)
    {
        m_count = other.m_count;
        return *this;
    }
    virtual ~RefCount();

    virtual void DecRef();
    virtual void IncRef();
    virtual int UnReferenced();

    uint32_t refCount() const { return m_count; }

private:
    uint32_t m_count = 0;
};

} // namespace DWFUtil
