/*
 * Holds the sinks attached to one outgoing interface and lists them, or an object's points,
 * through enumerators. Advise asks the sink for the point's interface and stores the reference it
 * gets in a slot; Unadvise finds that slot from the cookie and gives the reference up. Since a
 * cookie is derived from a slot's position, the array is not compacted when a sink leaves. An
 * enumerator copies its list when made, so later changes to the point do not disturb a walk in
 * progress.
 */
#include "platform/com/ConnectionPoint.h"

#include <new>
#include <type_traits>

namespace com {

namespace {

// A snapshot enumerator: it holds references on what it lists.
template <class Interface, class Item>
class Enumerator final : public Interface {
public:
    // Takes one reference per item, matched by the Release loop in the destructor. m_refs starts
    // at zero, so the creator must call AddRef before handing the enumerator out.
    explicit Enumerator(std::vector<Item> items) : m_items(std::move(items))
    {
        for (Item& item : m_items)
            unknownOf(item)->AddRef();
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == iid()) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Next(ULONG count, Item* items, ULONG* fetched) override
    {
        // A caller asking for several items needs fetched to learn how many entries were filled;
        // for a single item the return code tells enough.
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && m_next < m_items.size()) {
            items[n] = m_items[m_next++];
            unknownOf(items[n])->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        // A short batch answers S_FALSE: with three items and m_next at 2, Next(2) delivers one
        // item and sets fetched to 1.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // Clamping keeps m_next within the list, so this subtraction cannot wrap. With three items
        // and m_next at 1, Skip(5) moves to 3 and answers S_FALSE.
        size_t left = m_items.size() - m_next;
        m_next += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    HRESULT Clone(Interface** clone) override
    {
        if (!clone)
            return E_POINTER;
        auto* copy = new (std::nothrow) Enumerator(m_items);
        if (!copy) {
            *clone = nullptr;
            return E_OUTOFMEMORY;
        }
        // The copy gets the whole list as well as the position, so a Reset on it still returns to
        // the first item.
        copy->m_next = m_next;
        copy->AddRef();
        *clone = copy;
        return S_OK;
    }

private:
    ~Enumerator()
    {
        for (Item& item : m_items)
            unknownOf(item)->Release();
    }
    static IUnknown* unknownOf(CONNECTDATA& d) { return d.pUnk; }
    static IUnknown* unknownOf(IConnectionPoint* p) { return p; }
    static const IID& iid()
    {
        if constexpr (std::is_same_v<Interface, IEnumConnections>)
            return IID_IEnumConnections;
        else
            return IID_IEnumConnectionPoints;
    }

    std::vector<Item> m_items;
    size_t m_next = 0;
    ULONG m_refs = 0;
};

} // namespace

ConnectionPointBase::~ConnectionPointBase()
{
    for (IUnknown* sink : m_sinks)
        if (sink)
            sink->Release();
}

HRESULT ConnectionPointBase::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPointBase::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

HRESULT ConnectionPointBase::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = m_container;
    if (!m_container)
        return E_UNEXPECTED;
    // The point borrows its container pointer, as an owned reference would keep the embedding
    // object alive; only the pointer given to the caller is counted.
    m_container->AddRef();
    return S_OK;
}

HRESULT ConnectionPointBase::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    // The slot must hold the pointer answered for m_iid, not the sink passed in, because
    // ConnectionPoint::Sink casts it straight to the event interface. QueryInterface already
    // counted it, so storing it needs no AddRef.
    void* typed = nullptr;
    if (FAILED(sink->QueryInterface(m_iid, &typed)) || !typed)
        return CONNECT_E_CANNOTCONNECT;
    try {
        // Emptied slots are reused first: with slots A, null, C the new sink gets cookie 2, and a
        // full array of three grows to give cookie 4.
        for (size_t i = 0; i < m_sinks.size(); ++i) {
            if (!m_sinks[i]) {
                m_sinks[i] = static_cast<IUnknown*>(typed);
                *cookie = static_cast<DWORD>(i + 1);
                return S_OK;
            }
        }
        m_sinks.push_back(static_cast<IUnknown*>(typed));
        *cookie = static_cast<DWORD>(m_sinks.size());
        return S_OK;
    } catch (const std::bad_alloc&) {
        static_cast<IUnknown*>(typed)->Release();
        return E_OUTOFMEMORY;
    }
}

HRESULT ConnectionPointBase::Unadvise(DWORD cookie)
{
    // Zero is refused before cookie - 1 is used as an index, where it would wrap.
    if (cookie == 0 || cookie > m_sinks.size() || !m_sinks[cookie - 1])
        return CONNECT_E_NOCONNECTION;
    IUnknown* sink = m_sinks[cookie - 1];
    // The slot is emptied before Release, which may destroy the sink and run code that calls back
    // into this point.
    m_sinks[cookie - 1] = nullptr;
    sink->Release();
    return S_OK;
}

HRESULT ConnectionPointBase::EnumConnections(IEnumConnections** connections)
{
    if (!connections)
        return E_POINTER;
    *connections = nullptr;
    try {
        std::vector<CONNECTDATA> items;
        // Cookies come from the slot, not from the place in the list: slots A, null, C yield
        // cookies 1 and 3, which Unadvise accepts.
        for (size_t i = 0; i < m_sinks.size(); ++i)
            if (m_sinks[i])
                items.push_back({m_sinks[i], static_cast<DWORD>(i + 1)});
        auto* e = new Enumerator<IEnumConnections, CONNECTDATA>(std::move(items));
        e->AddRef();
        *connections = e;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT FindConnectionPoint(ConnectionPointBase* const* points, size_t count, REFIID riid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    for (size_t i = 0; i < count; ++i) {
        if (points[i]->Iid() == riid) {
            *point = points[i];
            points[i]->AddRef();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT EnumConnectionPoints(ConnectionPointBase* const* points, size_t count, IEnumConnectionPoints** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        std::vector<IConnectionPoint*> items(points, points + count);
        // The enumerator's references on the points are forwarded to their owner, so an
        // outstanding enumerator keeps that object alive.
        auto* e = new Enumerator<IEnumConnectionPoints, IConnectionPoint*>(std::move(items));
        e->AddRef();
        *out = e;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace com
