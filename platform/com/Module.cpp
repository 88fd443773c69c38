/*
 * Keeps an image's COM server state and hands out its class factories. GetClassObject finds the
 * class in the table bound by Init, creates its factory on first request and caches it in the slot
 * of the same index until Term. A factory locks the module while it has references besides the
 * cached one, so CanUnloadNow depends on the counting in AddRef and Release. Registration walks
 * the same table, and its entries can run registry scripts through UpdateRegistryFromScript.
 */
#include "platform/com/Module.h"

#include <new>

#include "platform/com/Registrar.h"
#include "platform/com/TypeLib.h"

namespace com {

ModuleState& ThisModule()
{
    // Built in place and never destroyed: a module that stays loaded until exit is unloaded
    // after static destruction, and its unload path, late releases included, still needs it.
    alignas(ModuleState) static unsigned char storage[sizeof(ModuleState)];
    static ModuleState* state = new (storage) ModuleState();
    return *state;
}

void ModuleState::Init(const ObjectTableEntry* entries, size_t count, win32::HINSTANCE instance)
{
    // The table is referenced, not copied, so it must stay valid until Term. Factories cached for
    // an earlier table are not released here; Term has to come first.
    m_entries = entries;
    m_count = count;
    m_instance = instance;
    m_factories.assign(count, nullptr);
}

void ModuleState::Term()
{
    for (ClassFactory*& f : m_factories) {
        // This gives up only the module's own reference; a factory held elsewhere lives on until
        // its holder releases it.
        if (f)
            f->Release();
        f = nullptr;
    }
    // Frees the buffer too: the state is never destroyed, so nothing else would.
    std::vector<ClassFactory*>().swap(m_factories);
    m_entries = nullptr;
    // With a count of 0, GetClassObject never indexes the emptied cache.
    m_count = 0;
}

std::u16string ModuleState::ModulePath() const
{
    WCHAR path[win32::MAX_PATH_CHARS + 1];
    DWORD n = win32::GetModuleFileNameW(m_instance, path, win32::MAX_PATH_CHARS + 1);
    // A result above MAX_PATH_CHARS fills the whole buffer, which means the path was cut off; a
    // truncated path is reported as none.
    if (n == 0 || n > win32::MAX_PATH_CHARS)
        return {};
    return std::u16string(path, n);
}

HRESULT ModuleState::GetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (size_t i = 0; i < m_count; ++i) {
        if (*m_entries[i].clsid != clsid)
            continue;
        if (!m_factories[i]) {
            m_factories[i] = new (std::nothrow) ClassFactory(m_entries[i].creator);
            if (!m_factories[i])
                return E_OUTOFMEMORY;
        }
        // A successful query raises the count from 1 to 2 and so locks the module. An unsupported
        // riid leaves the factory cached and unlocked.
        return m_factories[i]->QueryInterface(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ModuleState::RegisterServer(const TypeLibrary* library)
{
    for (size_t i = 0; i < m_count; ++i) {
        if (!m_entries[i].updateRegistry)
            continue;
        // Nothing is rolled back: when a later entry fails, the earlier ones stay registered and
        // the type library is not reached.
        HRESULT hr = m_entries[i].updateRegistry(true);
        if (FAILED(hr))
            return hr;
    }
    if (!library)
        return S_OK;
    std::u16string path = ModulePath();
    return RegisterTypeLib(*library, path.c_str());
}

HRESULT ModuleState::UnregisterServer(const TypeLibrary* library)
{
    for (size_t i = 0; i < m_count; ++i) {
        if (!m_entries[i].updateRegistry)
            continue;
        HRESULT hr = m_entries[i].updateRegistry(false);
        if (FAILED(hr))
            return hr;
    }
    return library ? UnRegisterTypeLib(*library) : S_OK;
}

HRESULT ModuleState::UpdateRegistryFromScript(const char* script, bool doRegister,
                                              const std::vector<Replacement>& replacements) const
{
    try {
        Registrar registrar;
        // Added first, so a caller's own "MODULE" replacement overrides the path.
        registrar.AddReplacement(u"MODULE", ModulePath());
        for (const Replacement& r : replacements)
            registrar.AddReplacement(r.key, r.value);
        return doRegister ? registrar.Register(script) : registrar.Unregister(script);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef()
{
    // Only the step from 1 to 2 locks, as the cached reference must not keep the module loaded.
    // Two clients take the count to 3 with one lock, and Release undoes it on the way from 2 to 1.
    if (++m_refs == 2)
        ThisModule().Lock();
    return m_refs;
}

ULONG ClassFactory::Release()
{
    // The count is copied because the object may be gone by the return.
    ULONG left = --m_refs;
    if (left == 1)
        ThisModule().Unlock();
    if (left == 0)
        delete this;
    return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return m_creator ? m_creator(outer, riid, object) : E_UNEXPECTED;
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    if (lock)
        ThisModule().Lock();
    else
        ThisModule().Unlock();
    return S_OK;
}

} // namespace com
