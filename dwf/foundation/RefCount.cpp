/*
 * Counts references without acting on them: DecRef frees nothing at zero, so the holder must ask
 * UnReferenced and delete the object itself.
 */
#include "dwf/foundation/RefCount.h"

namespace DWFUtil {

RefCount::RefCount() = default;

RefCount::RefCount(const RefCount& other) : m_count(other.m_count) {}

RefCount& RefCount::operator=(const RefCount& other)
{
    m_count = other.m_count;
    return *this;
}

RefCount::~RefCount() = default;

void RefCount::DecRef() { --m_count; }

void RefCount::IncRef() { ++m_count; }

int RefCount::UnReferenced() { return m_count == 0 ? 1 : 0; }

} // namespace DWFUtil
