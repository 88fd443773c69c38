#pragma once
// Object wrappers of the COM stand-in: a class states its interfaces in a table and
// implements their operations; the wrappers add IUnknown. Object<T> is a plain object with
// single-threaded reference counting; AggregatedObject<T> is the inner object of an
// aggregate, whose interfaces hand every IUnknown call to the outer object. Every wrapper
// holds a lock on the module that built it for its lifetime.
#include <cstddef>
#include <new>
#include <utility>

#include "platform/com/ClassFactory.h"
#include "platform/com/Module.h"

namespace com {

struct InterfaceEntry {
    const IID* iid;
    void* (*cast)(void* object); // from the class's own pointer to the interface
};

template <class T, class I>
void* CastTo(void* object)
{
    return static_cast<I*>(static_cast<T*>(object));
}

template <class T, class I>
constexpr InterfaceEntry Entry(const IID& iid)
{
    return {&iid, &CastTo<T, I>};
}

// Finds riid in the table (IID_IUnknown answers the first entry) without adding a
// reference; E_NOINTERFACE with *out null otherwise.
HRESULT FindInterface(void* object, const InterfaceEntry* entries, size_t count, REFIID riid, void** out);

// Base of every implementation class. A class T : ObjectRoot, I1, I2... provides
//   static const InterfaceEntry* Interfaces(size_t& count);
// and may override FinalConstruct (a failure undoes the creation) and FinalRelease.
class ObjectRoot {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // The unknown that owns this object's identity: the outer object of an aggregate, else
    // the object itself. Set by the wrapper before FinalConstruct.
    IUnknown* ControllingUnknown() const { return m_controlling; }
    void SetControllingUnknown(IUnknown* unknown) { m_controlling = unknown; }

protected:
    ObjectRoot() = default;
    ~ObjectRoot() = default;
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;

    ULONG m_refs = 0;

private:
    IUnknown* m_controlling = nullptr;
};

template <class T>
HRESULT QueryTable(T* self, REFIID riid, void** out)
{
    size_t count = 0;
    const InterfaceEntry* entries = T::Interfaces(count);
    HRESULT hr = FindInterface(self, entries, count, riid, out);
    if (SUCCEEDED(hr))
        static_cast<IUnknown*>(*out)->AddRef();
    return hr;
}

template <class T>
IUnknown* FirstInterface(T* self)
{
    size_t count = 0;
    const InterfaceEntry* entries = T::Interfaces(count);
    return static_cast<IUnknown*>(entries[0].cast(self));
}

template <class T>
class Object final : public T {
public:
    template <class... Args>
    explicit Object(Args&&... args) : T(std::forward<Args>(args)...)
    {
        this->SetControllingUnknown(FirstInterface<T>(this));
        ThisModule().Lock();
    }

    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        return QueryTable<T>(this, riid, out);
    }
    ULONG AddRef() override { return ++this->m_refs; }
    ULONG Release() override
    {
        ULONG left = --this->m_refs;
        if (left == 0) {
            this->m_refs = 1; // keeps a stray AddRef/Release pair in FinalRelease from deleting twice
            this->FinalRelease();
            delete this;
        }
        return left;
    }

    // A new object with one reference, FinalConstruct done; E_OUTOFMEMORY or its failure.
    template <class... Args>
    static HRESULT Create(Object** out, Args&&... args)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        auto* object = new (std::nothrow) Object(std::forward<Args>(args)...);
        if (!object)
            return E_OUTOFMEMORY;
        object->AddRef();
        HRESULT hr = object->FinalConstruct();
        if (FAILED(hr)) {
            object->Release();
            return hr;
        }
        *out = object;
        return S_OK;
    }

private:
    ~Object() { ThisModule().Unlock(); }
};

// The class inside an aggregate: its IUnknown belongs to the outer object.
template <class T>
class ContainedObject final : public T {
public:
    explicit ContainedObject(IUnknown* outer) { this->SetControllingUnknown(outer); }
    HRESULT QueryInterface(REFIID riid, void** out) override { return this->ControllingUnknown()->QueryInterface(riid, out); }
    ULONG AddRef() override { return this->ControllingUnknown()->AddRef(); }
    ULONG Release() override { return this->ControllingUnknown()->Release(); }
};

// The inner unknown of an aggregate: the outer object holds it, asks it for the class's
// interfaces and releases it last.
template <class T>
class AggregatedObject final : public IUnknown {
public:
    explicit AggregatedObject(IUnknown* outer) : m_contained(outer) { ThisModule().Lock(); }

    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return QueryTable<T>(&m_contained, riid, out);
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0) {
            m_refs = 1;
            m_contained.FinalRelease();
            delete this;
        }
        return left;
    }

    T& Contained() { return m_contained; }

private:
    ~AggregatedObject() { ThisModule().Unlock(); }

    ContainedObject<T> m_contained;
    ULONG m_refs = 0;
};

// The creator of a class factory: a plain object, or with an outer unknown the inner object
// of an aggregate (which may be asked for IUnknown only).
template <class T>
HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer) {
        if (!T::kAggregatable)
            return CLASS_E_NOAGGREGATION;
        if (riid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        auto* inner = new (std::nothrow) AggregatedObject<T>(outer);
        if (!inner)
            return E_OUTOFMEMORY;
        inner->AddRef();
        HRESULT hr = inner->Contained().FinalConstruct();
        if (SUCCEEDED(hr))
            hr = inner->QueryInterface(riid, out);
        inner->Release();
        return hr;
    }
    Object<T>* object = nullptr;
    HRESULT hr = Object<T>::Create(&object);
    if (FAILED(hr))
        return hr;
    hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

} // namespace com
