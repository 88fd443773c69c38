#pragma once
// The stand-in host engine: it enters its own classes in the class table, registers and
// unregisters a filter module by calling the module's entry points, and creates filters the
// way the real host does: ProgID to class identifier through the registry, then the class
// factory of the server that the class key names.
#include <string>

#include "engine/DataObject.h"
#include "engine/EventSink.h"
#include "engine/HostNode.h"
#include "engine/HostObjects.h"
#include "filter/host/TsFilter.h"

namespace engine {

class CHostEngine {
public:
    CHostEngine();
    ~CHostEngine();
    CHostEngine(const CHostEngine&) = delete;
    CHostEngine& operator=(const CHostEngine&) = delete;

    // The host's classes are in the table while an engine exists.
    HRESULT Status() const { return m_status; }

    // Loads the module, runs DllRegisterServer or DllUnregisterServer, unloads it.
    // CO_E_DLLNOTFOUND when it does not load, CO_E_ERRORINDLL without the entry point.
    static HRESULT RegisterModule(const std::string& modulePath);
    static HRESULT UnregisterModule(const std::string& modulePath);

    // A filter by its ProgID, optionally as the inner object of an aggregate.
    static HRESULT CreateFilter(IUnknown* outer, REFIID riid, void** object,
                                const char16_t* progId = kTsFilterProgId);

    // A new, empty document (rules apply to every node made below it).
    static CHostNode* NewDocument(const HostRules* rules = nullptr);

private:
    HRESULT m_status;
};

} // namespace engine
