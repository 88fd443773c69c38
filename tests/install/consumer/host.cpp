// A host of the module, built against an installed prefix: its interface headers come with
// the module's target alone, and it links the runtime only. It finds the filter through the
// registry, by its ProgID and by its class identifier, asks it for both of its interfaces,
// opens nothing and lets it go, as a host probes a filter before it hands it a drawing.
// Prints a line per road; 0 only when both worked and the module was unloaded at the end.
#include <cstdio>

#include "filter/host/TsFilter.h"
#include "platform/com/ComRuntime.h"

namespace {

bool check(bool ok, const char* road, const char* what, HRESULT hr = S_OK)
{
    if (!ok)
        std::fprintf(stderr, "by %s: %s (0x%08X)\n", road, what, static_cast<unsigned>(hr));
    return ok;
}

// Creates the filter of clsid, asks it for ITsFilterSave, calls OpenDocument without a drawing
// and releases both interfaces; the last release must free it.
bool probe(const char* road, REFCLSID clsid)
{
    ITsFilter* filter = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITsFilter, reinterpret_cast<void**>(&filter));
    if (!check(SUCCEEDED(hr) && filter, road, "CoCreateInstance(ITsFilter)", hr))
        return false;
    ITsFilterSave* save = nullptr;
    hr = filter->QueryInterface(IID_ITsFilterSave, reinterpret_cast<void**>(&save));
    bool ok = check(SUCCEEDED(hr) && save, road, "QueryInterface(ITsFilterSave)", hr);
    hr = filter->OpenDocument(nullptr, nullptr, nullptr);
    ok = check(hr == E_POINTER, road, "OpenDocument(null, null, null) is not E_POINTER", hr) && ok;
    if (save)
        save->Release();
    ok = check(filter->Release() == 0, road, "a reference stays after the last Release") && ok;
    if (ok)
        std::printf("filter by %s: ITsFilter ITsFilterSave OpenDocument E_POINTER\n", road);
    return ok;
}

} // namespace

int main()
{
    if (FAILED(CoInitialize(nullptr)))
        return 1;
    bool ok = true;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kTsFilterProgId, &clsid);
    if (check(SUCCEEDED(hr) && clsid == CLSID_TsFilterDWF6, "ProgID", "CLSIDFromProgID", hr))
        ok = probe("ProgID", clsid) && ok;
    else
        ok = false;
    CLSID versioned{};
    hr = CLSIDFromProgID(kTsFilterVersionedProgId, &versioned);
    ok = check(SUCCEEDED(hr) && versioned == CLSID_TsFilterDWF6, "versioned ProgID", "CLSIDFromProgID", hr) && ok;
    ok = probe("class identifier", CLSID_TsFilterDWF6) && ok;
    CoFreeUnusedLibraries();
    ok = check(com::LoadedServerCount() == 0, "class identifier", "the module stays loaded once released") && ok;
    CoUninitialize();
    return ok ? 0 : 1;
}
