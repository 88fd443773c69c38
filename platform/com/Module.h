#pragma once
// The module state a COM server keeps: its lock count (objects alive plus LockServer
// locks), its instance handle, and its object table of creatable classes with their cached
// class factories. Every image (a module, or a host with objects of its own) has one, given
// by ThisModule().
#include <cstddef>
#include <string>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "platform/win32/module.h"

namespace com {

struct TypeLibrary;
class ClassFactory;

using CreatorFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);
using UpdateRegistryFunction = HRESULT (*)(bool doRegister);

struct ObjectTableEntry {
    const CLSID* clsid;
    UpdateRegistryFunction updateRegistry;
    CreatorFunction creator;
};

struct Replacement {
    std::u16string key;
    std::u16string value;
};

class ModuleState {
public:
    ModuleState() = default;
    ~ModuleState() { Term(); }
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;

    // Binds the module to its instance and object table; Term releases the cached factories
    // (again, it does nothing).
    void Init(const ObjectTableEntry* entries, size_t count, win32::HINSTANCE instance);
    void Term();

    LONG Lock() { return ++m_locks; }
    LONG Unlock() { return --m_locks; }
    LONG LockCount() const { return m_locks; }
    win32::HINSTANCE Instance() const { return m_instance; }

    // The full path of the module's file, "" when it cannot be told.
    std::u16string ModulePath() const;

    // S_OK when nothing holds the module, else S_FALSE.
    HRESULT CanUnloadNow() const { return m_locks == 0 ? S_OK : S_FALSE; }
    // The cached factory of a class in the table; CLASS_E_CLASSNOTAVAILABLE for any other.
    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object);

    // Every table entry's registration, then the type library when one is given; the first
    // failure is the result.
    HRESULT RegisterServer(const TypeLibrary* library);
    HRESULT UnregisterServer(const TypeLibrary* library);

    // Runs a registry script with the replacements and "MODULE" -> ModulePath().
    HRESULT UpdateRegistryFromScript(const char* script, bool doRegister,
                                     const std::vector<Replacement>& replacements) const;

private:
    LONG m_locks = 0;
    win32::HINSTANCE m_instance = nullptr;
    const ObjectTableEntry* m_entries = nullptr;
    size_t m_count = 0;
    std::vector<ClassFactory*> m_factories;
};

// This image's module state.
ModuleState& ThisModule();

// The class factory of the object table: it creates through its entry's creator and is
// cached by the module. While anyone but the module holds it, it keeps the module locked.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(CreatorFunction creator) : m_creator(creator) {}

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

private:
    ~ClassFactory() = default;

    CreatorFunction m_creator;
    ULONG m_refs = 1; // the module's own reference
};

} // namespace com
