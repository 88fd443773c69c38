#pragma once
// Owning handle of a RefCount object: binding counts in, releasing counts out and deletes
// the object when the last handle lets go. One pointer wide.
#include <functional>
#include <type_traits>

#include "dwf/foundation/MovesAsBytes.h"
#include "dwf/foundation/RefCount.h"

namespace DWFUtil {

template <class T>
class ObjectRef {
public:
    ObjectRef(T* object = nullptr) : m_object(object)
    {
        if (m_object)
            m_object->IncRef();
    }
    ObjectRef(const ObjectRef& other) : m_object(nullptr) { bind(other.m_object); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ObjectRef(const ObjectRef<U>& other) : m_object(nullptr)
    {
        bind(other.Object());
    }
    ObjectRef(ObjectRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~ObjectRef() { unbind(); }

    void operator=(const ObjectRef& other) { newBinding(other.m_object); }
    void operator=(ObjectRef&& other) noexcept
    {
        if (other.m_object == m_object) {
            if (&other != this)
                other.release();
            return;
        }
        T* old = m_object;
        m_object = other.m_object;
        other.m_object = nullptr;
        if (old) {
            old->DecRef();
            if (old->UnReferenced())
                delete old;
        }
    }

    T* operator->() const { return m_object; }
    T* Object() const { return m_object; }
    operator int() const { return m_object ? 1 : 0; }

    // Handles used as map keys are ordered and equal by the address they hold.
    bool operator==(const ObjectRef& other) const { return m_object == other.m_object; }
    bool operator!=(const ObjectRef& other) const { return m_object != other.m_object; }
    bool operator<(const ObjectRef& other) const { return std::less<T*>()(m_object, other.m_object); }

protected:
    void release()
    {
        unbind();
        m_object = nullptr;
    }
    void bind(T* object)
    {
        m_object = object;
        if (m_object)
            m_object->IncRef();
    }
    void unbind()
    {
        if (m_object) {
            m_object->DecRef();
            if (m_object->UnReferenced())
                delete m_object;
        }
    }
    void newBinding(T* object)
    {
        if (object == m_object)
            return;
        // Count the new object in before letting the old one go: the old one may own it.
        T* old = m_object;
        bind(object);
        if (old) {
            old->DecRef();
            if (old->UnReferenced())
                delete old;
        }
    }

private:
    T* m_object;
};

namespace detail {
// A handle is the pointer it holds; the empty one is null.
template <class T>
struct MovesAsBytes<ObjectRef<T>> : std::true_type {};
} // namespace detail

} // namespace DWFUtil
