#pragma once
// Intrusive reference count of the toolkit's shared objects. The count is plain: the
// toolkit runs on one thread. A new object starts at 0; the first ObjectRef brings it to 1.
#include <cstdint>

namespace DWFUtil {

class RefCount {
public:
    // Out of line, so that the module can export them. A copy takes the other's count.
    RefCount();
    RefCount(const RefCount& other);
    RefCount& operator=(const RefCount& other);
    virtual ~RefCount();

    virtual void DecRef();
    virtual void IncRef();
    virtual int UnReferenced();

    uint32_t refCount() const { return m_count; }

private:
    uint32_t m_count = 0;
};

} // namespace DWFUtil
