/*
 * Keeps the host classes registered for the life of an engine object, runs a module's registration
 * entry points, and creates filters by looking a ProgID up first and then asking COM for the class
 * it names.
 */
#include "engine/HostEngine.h"

#include <dlfcn.h>

#include "platform/com/ComRuntime.h"

namespace engine {

namespace {

using EntryPoint = HRESULT (*)();

HRESULT callEntry(const std::string& path, const char* name)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, name));
    // The module must stay loaded until the entry point has returned, so the result is taken
    // before dlclose.
    HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
    dlclose(handle);
    return hr;
}

} // namespace

CHostEngine::CHostEngine() : m_status(RegisterHostClasses()) {}

CHostEngine::~CHostEngine()
{
    RevokeHostClasses();
    CoFreeUnusedLibraries();
}

HRESULT CHostEngine::RegisterModule(const std::string& modulePath)
{
    return callEntry(modulePath, "DllRegisterServer");
}

HRESULT CHostEngine::UnregisterModule(const std::string& modulePath)
{
    return callEntry(modulePath, "DllUnregisterServer");
}

HRESULT CHostEngine::CreateFilter(IUnknown* outer, REFIID riid, void** object, const char16_t* progId)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    // A ProgID that cannot be resolved ends here, with *object already null.
    if (FAILED(hr))
        return hr;
    return CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, riid, object);
}

CHostNode* CHostEngine::NewDocument(const HostRules* rules) { return NewHostNode(TS_DOCUMENT, u"Document", rules); }

} // namespace engine
