#pragma once
// Connection points of the COM stand-in: the container and point interfaces with their
// enumerators, and ConnectionPoint<Events>, the point an object embeds for one outgoing
// interface. Its sink array keeps a slot per Advise; Unadvise empties the slot (cookies
// are slot numbers plus one), so firing walks the slots in order and skips empty ones.
#include <cstddef>
#include <vector>

#include "platform/com/Unknown.h"

inline constexpr IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnectionPoints = {0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** clone) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IEnumConnectionPoints : IUnknown {
    virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** clone) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

namespace com {

// The part of a connection point that does not depend on the sink's interface.
class ConnectionPointBase : public IConnectionPoint {
public:
    // owner: the containing object's controlling unknown, which holds the point's
    // references; container: its IConnectionPointContainer.
    ConnectionPointBase(const IID& iid, IUnknown* owner, IConnectionPointContainer* container)
        : m_iid(iid), m_owner(owner), m_container(container)
    {
    }
    ~ConnectionPointBase();
    ConnectionPointBase(const ConnectionPointBase&) = delete;
    ConnectionPointBase& operator=(const ConnectionPointBase&) = delete;

    void SetOwner(IUnknown* owner, IConnectionPointContainer* container)
    {
        m_owner = owner;
        m_container = container;
    }
    const IID& Iid() const { return m_iid; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return m_owner ? m_owner->AddRef() : 1; }
    ULONG Release() override { return m_owner ? m_owner->Release() : 1; }
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

protected:
    // The sinks as their own interface, one slot per Advise, null for an emptied slot.
    std::vector<IUnknown*> m_sinks;

private:
    IID m_iid;
    IUnknown* m_owner;
    IConnectionPointContainer* m_container;
};

template <class Events>
class ConnectionPoint : public ConnectionPointBase {
public:
    ConnectionPoint(const IID& iid, IUnknown* owner = nullptr, IConnectionPointContainer* container = nullptr)
        : ConnectionPointBase(iid, owner, container)
    {
    }

    size_t SlotCount() const { return m_sinks.size(); }
    // The sink in a slot, or null.
    Events* Sink(size_t slot) const { return static_cast<Events*>(m_sinks[slot]); }
};

// FindConnectionPoint and EnumConnectionPoints over an object's points.
HRESULT FindConnectionPoint(ConnectionPointBase* const* points, size_t count, REFIID riid, IConnectionPoint** point);
HRESULT EnumConnectionPoints(ConnectionPointBase* const* points, size_t count, IEnumConnectionPoints** out);

} // namespace com
