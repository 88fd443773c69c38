// The module as the host meets it: registered through its entry points, found through the
// registry, loaded by the class table and asked for filters.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/HostEngine.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ErrorInfo.h"
#include "tests/platform/com/registry_fixture.h"

namespace {

// Drives the module through its life with a host: registration into a registry, creation of
// filters through that registry, and release until the module may be unloaded. The registration
// tests render the whole registry as text and compare it with expected text built here, leaving
// out the type library's keys, which are checked separately. The last test follows DllCanUnloadNow
// through each step, so every reference taken there has to be released in the order shown.
// Comparing whole texts requires that each test begins with an empty registry.
const char kClassKey[] = "{43004A45-679B-41EC-944B-C84D8E26F634}";

// Builds the text of the class keys in the order in which the registry lists them, each key
// followed by its values, with @ for the default value. The order matters because the result is
// compared as one string. The InprocServer32 value is the very path the module was loaded from.
std::string expectedRegistry()
{
    std::string module = TSF_FILTER_MODULE;
    std::string folder = module.substr(0, module.rfind('/'));
    return std::string("[HKCR\\TsFilter_DWF6.TsFilterDWF6.1]\n@=\"TsFilterDWF6 Class\"\n"
                       "[HKCR\\TsFilter_DWF6.TsFilterDWF6.1\\CLSID]\n@=\"") + kClassKey + "\"\n"
           "[HKCR\\TsFilter_DWF6.TsFilterDWF6]\n@=\"TsFilterDWF6 Class\"\n"
           "[HKCR\\TsFilter_DWF6.TsFilterDWF6\\CLSID]\n@=\"" + kClassKey + "\"\n"
           "[HKCR\\TsFilter_DWF6.TsFilterDWF6\\CurVer]\n@=\"TsFilter_DWF6.TsFilterDWF6.1\"\n"
           "[HKCR\\CLSID]\n[HKCR\\CLSID\\" + kClassKey + "]\n@=\"TsFilterDWF6 Class\"\n"
           "[HKCR\\CLSID\\" + kClassKey + "\\ProgID]\n@=\"TsFilter_DWF6.TsFilterDWF6.1\"\n"
           "[HKCR\\CLSID\\" + kClassKey + "\\VersionIndependentProgID]\n@=\"TsFilter_DWF6.TsFilterDWF6\"\n"
           "[HKCR\\CLSID\\" + kClassKey + "\\InprocServer32]\n@=\"" + module + "\"\n\"ThreadingModel\"=\"Apartment\"\n"
           "[HKCR\\CLSID\\" + kClassKey + "\\TypeLib]\n@=\"{CA298B76-C157-42C7-A6A5-AE3AEE3641E7}\"\n";
}

// Follows the class keys in the full text, so callers append it to expectedRegistry(). The version
// comes from a macro that expands to a string literal and is joined to its neighbours at compile
// time.
const char kFilterEntry[] =
    "[HKLM\\Software]\n[HKLM\\Software\\Tessaron]\n[HKLM\\Software\\Tessaron\\TsFilters]\n"
    "@=\"Tessaron COM Filters\"\n[HKLM\\Software\\Tessaron\\TsFilters\\TsFilterDWF6]\n"
    "\"ProgID\"=\"TsFilter_DWF6.TsFilterDWF6\"\n\"Designer\"=\"Tessaron Software\"\n\"Group\"=\"Vector\"\n"
    "\"Version\"=\"" TSF_FILTER_VERSION_TEXT "\"\n\"Format\"=\"Design Web Format\"\n\"Extension\"=\"*.DWF\"\n"
    "\"BlockSupport\"=dword:00000012\n\"RasterSupport\"=dword:0000011f\n"
    "\"SaveFormat\"=\"Design Web Format (DWF6)\"\n\"SaveExtension\"=\"DWF\"\n\"StorageType\"=dword:00000001\n"
    "\"AppID\"=\"T6Filter\"\n";

class ModuleRegistration : public tsf_test::TempRegistry {};

// The names of the interface keys, sorted.
std::vector<std::string> interfaceKeyNames(const std::string& text)
{
    std::vector<std::string> names;
    // The opening brace keeps the parent key [HKCR\Interface] itself from matching.
    const std::string head = "[HKCR\\Interface\\{";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const size_t end = text.find("]\n", at);
        // The search starts behind the head, whose own backslashes would otherwise match. A
        // backslash before the closing bracket marks a subkey; if none follows at all, find gives
        // npos, which is larger than end, and the key is kept.
        if (text.find('\\', at + head.size()) < end)
            continue; // a subkey
        // Skips the bracket and the newline, to the first character of the line below the key. If
        // that line is not a default value, the key adds no name.
        const size_t value = end + 2;
        if (text.compare(value, 3, "@=\"") == 0)
            names.push_back(text.substr(value + 3, text.find('"', value + 3) - value - 3));
    }
    // Sorting frees the expected list from the order of registration. It goes by character code,
    // so "ITsFilterSave" comes before "ITsFilters" and the name with a leading underscore comes
    // last.
    std::sort(names.begin(), names.end());
    return names;
}

// The registry without the type library's keys.
std::string withoutTypeLibrary(const std::string& text)
{
    std::string out;
    // Set by a key line and kept for the value lines below it, until the next key line decides
    // anew.
    bool skip = false;
    size_t start = 0;
    while (start < text.size()) {
        // The last line needs its newline too, since the next start is taken as one past the
        // newline found.
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // rfind with position 0 tests for a prefix. The TypeLib subkey of the class therefore
        // stays in the text, because its line begins with [HKCR\CLSID.
        if (line[0] == '[')
            skip = line.rfind("[HKCR\\TypeLib", 0) == 0 || line.rfind("[HKCR\\Interface", 0) == 0;
        if (!skip)
            out += line + "\n";
    }
    return out;
}

TEST_F(ModuleRegistration, RegisterWritesTheClassKeysAndTheFilterEntry)
{
    ASSERT_EQ(engine::CHostEngine::RegisterModule(TSF_FILTER_MODULE), S_OK);
    std::string text = win32::RegistryText();
    EXPECT_EQ(withoutTypeLibrary(text), expectedRegistry() + kFilterEntry);
    EXPECT_NE(text.find("[HKCR\\TypeLib\\{CA298B76-C157-42C7-A6A5-AE3AEE3641E7}\\1.0]\n"
                        "@=\"TsFilter_DWF6 1.0 Type Library\"\n"),
              std::string::npos);
    // Matches the end of a key line together with the value below it, so the path must stand under
    // the library's own version and locale.
    EXPECT_NE(text.find("\\1.0\\409\\win32]\n@=\"" + std::string(TSF_FILTER_MODULE) + "\""), std::string::npos);
    EXPECT_NE(text.find("[HKCR\\Interface\\{74245F7B-0521-4E28-8AA0-8C9C8EA3AC79}]\n@=\"ITsFilter\""),
              std::string::npos);
    // One key per interface of the library; its classes, enums and records get none.
    EXPECT_EQ(interfaceKeyNames(text),
              (std::vector<std::string>{"ITsDataObject", "ITsDescriptorNative", "ITsDocument", "ITsFilter",
                                        "ITsFilterSave", "ITsFilters", "ITsSaveRasterData", "ITsSaveStructure",
                                        "ITsSaveVectorData", "ITsSaveVectorDataD", "_ITsFilterEvents"}));
}

TEST_F(ModuleRegistration, RegisteringTwiceWritesTheKeysAnew)
{
    ASSERT_EQ(engine::CHostEngine::RegisterModule(TSF_FILTER_MODULE), S_OK);
    // Stale values below the keys that are written anew go; the others' keys stay.
    using namespace win32;
    // Plants one stale value in the class key itself and one in a subkey that registration does
    // not write, so both a leftover value and a leftover subkey would show.
    for (const char16_t* path : {u"CLSID\\{43004A45-679B-41EC-944B-C84D8E26F634}",
                                 u"CLSID\\{43004A45-679B-41EC-944B-C84D8E26F634}\\Stale"}) {
        HKEY key = nullptr;
        // Opens the key if it exists and creates it if not; the loop needs both, the first path
        // being there already and the second not.
        RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, 0, nullptr, &key, nullptr);
        const char16_t v[] = u"x";
        // The size is in bytes and includes the terminator, here 4 for one character of two bytes.
        RegSetValueExW(key, u"Stale", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), sizeof v);
        RegCloseKey(key);
    }
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessaron\\TsFilters\\TsFilterDWF6", 0, nullptr, 0, 0, nullptr,
                    &key, nullptr);
    const char16_t v[] = u"x";
    RegSetValueExW(key, u"Stale", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), sizeof v);
    RegCloseKey(key);
    ASSERT_EQ(engine::CHostEngine::RegisterModule(TSF_FILTER_MODULE), S_OK);
    EXPECT_EQ(withoutTypeLibrary(win32::RegistryText()), expectedRegistry() + kFilterEntry);
}

TEST_F(ModuleRegistration, UnregisterRemovesEverythingButTheClassesKeyAndOtherFilters)
{
    using namespace win32;
    HKEY key = nullptr;
    // Another filter's entry keeps the shared parent keys in use, so the first unregistration has
    // to leave them and their title in place.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessaron\\TsFilters\\OtherFilter", 0, nullptr, 0, 0, nullptr,
                    &key, nullptr);
    RegCloseKey(key);
    ASSERT_EQ(engine::CHostEngine::RegisterModule(TSF_FILTER_MODULE), S_OK);
    ASSERT_EQ(engine::CHostEngine::UnregisterModule(TSF_FILTER_MODULE), S_OK);
    EXPECT_EQ(RegistryText(), "[HKCR\\CLSID]\n[HKCR\\TypeLib]\n[HKCR\\Interface]\n[HKLM\\Software]\n"
                              "[HKLM\\Software\\Tessaron]\n[HKLM\\Software\\Tessaron\\TsFilters]\n"
                              "@=\"Tessaron COM Filters\"\n[HKLM\\Software\\Tessaron\\TsFilters\\OtherFilter]\n");
    // With the other filter gone, the second round shows the opposite case: the emptied TsFilters
    // and Tessaron keys are removed as well, and only Software is left under HKLM.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Tessaron\\TsFilters\\OtherFilter");
    ASSERT_EQ(engine::CHostEngine::RegisterModule(TSF_FILTER_MODULE), S_OK);
    ASSERT_EQ(engine::CHostEngine::UnregisterModule(TSF_FILTER_MODULE), S_OK);
    EXPECT_EQ(RegistryText(), "[HKCR\\CLSID]\n[HKCR\\TypeLib]\n[HKCR\\Interface]\n[HKLM\\Software]\n");
}

TEST_F(ModuleRegistration, AModuleThatDoesNotLoadIsReported)
{
    EXPECT_EQ(engine::CHostEngine::RegisterModule("/nonexistent/TsFilter_DWF6.so"), CO_E_DLLNOTFOUND);
    EXPECT_EQ(engine::CHostEngine::UnregisterModule("/nonexistent/TsFilter_DWF6.so"), CO_E_DLLNOTFOUND);
}

using CanUnload = HRESULT (*)();

TEST_F(ModuleRegistration, TheHostCreatesFiltersThroughTheRegistryPlainAndAggregated)
{
    engine::CHostEngine host;
    ASSERT_EQ(host.Status(), S_OK);
    ITsFilter* filter = nullptr;
    // The creation goes by ProgID, so without a registration it already fails at turning that name
    // into a class id.
    EXPECT_EQ(engine::CHostEngine::CreateFilter(nullptr, IID_ITsFilter, reinterpret_cast<void**>(&filter)),
              CO_E_CLASSSTRING); // not registered yet
    ASSERT_EQ(engine::CHostEngine::RegisterModule(TSF_FILTER_MODULE), S_OK);

    // A second reference to the same image as the class table loads, so canUnload sees the counts
    // that the created filters change. It also keeps the function pointers valid until the dlclose
    // at the end.
    void* handle = dlopen(TSF_FILTER_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto canUnload = reinterpret_cast<CanUnload>(dlsym(handle, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_OK); // right after loading
    ASSERT_EQ(engine::CHostEngine::CreateFilter(nullptr, IID_ITsFilter, reinterpret_cast<void**>(&filter)), S_OK);
    // One living filter is enough to hold the module.
    EXPECT_EQ(canUnload(), S_FALSE);

    struct Row {
        const IID* iid;
        HRESULT result;
    } rows[] = {{&IID_IUnknown, S_OK},         {&IID_ITsFilterSave, S_OK},   {&IID_ISupportErrorInfo, S_OK},
                {&IID_IConnectionPointContainer, S_OK}, {&IID_IDispatch, E_NOINTERFACE}, {&IID_IStream, E_NOINTERFACE}};
    for (const Row& row : rows) {
        // Starts null for each row, so the release below runs only where an interface was handed
        // out and each reference is given back.
        IUnknown* other = nullptr;
        EXPECT_EQ(filter->QueryInterface(*row.iid, reinterpret_cast<void**>(&other)), row.result);
        if (other)
            other->Release();
    }
    ISupportErrorInfo* errors = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ITsFilter), S_OK);
    // Rich error information is offered for ITsFilter only, although the object implements
    // ITsFilterSave too.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ITsFilterSave), S_FALSE);
    errors->Release();
    filter->Release();
    EXPECT_EQ(canUnload(), S_OK);

    // Aggregated: only IUnknown may be asked for at creation; the interfaces then belong
    // to the outer object.
    struct Outer final : IUnknown {
        // Answers IUnknown itself and passes other requests to the inner object. This makes the
        // outer object the single identity of the aggregate.
        HRESULT QueryInterface(REFIID riid, void** out) override
        {
            if (riid == IID_IUnknown) {
                *out = this;
                ++refs;
                return S_OK;
            }
            return inner->QueryInterface(riid, out);
        }
        // Only counts: the object lives on the stack and must not delete itself at zero.
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
        // The inner object's own IUnknown, held by one reference that is released explicitly
        // below. Forwarding relies on it, so it goes last.
        IUnknown* inner = nullptr;
        // The one reference stands for the test itself; a return to 1 means that no interface
        // handed out is still held.
        ULONG refs = 1;
    } outer;
    EXPECT_EQ(engine::CHostEngine::CreateFilter(&outer, IID_ITsFilter, reinterpret_cast<void**>(&filter)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(engine::CHostEngine::CreateFilter(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    ASSERT_EQ(outer.QueryInterface(IID_ITsFilter, reinterpret_cast<void**>(&filter)), S_OK);
    IUnknown* identity = nullptr;
    // Asking the filter's interface for IUnknown must lead back to the outer object. The outer
    // count runs 2 with the filter, 3 with the identity, then 2 and 1 as they are released.
    filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, &outer);
    identity->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    filter->Release();
    EXPECT_EQ(outer.refs, 1u);
    // Releasing the outer references did not free the filter; this last reference to the inner
    // object does, and only then may the module go.
    outer.inner->Release();
    EXPECT_EQ(canUnload(), S_OK);

    IClassFactory* factory = nullptr;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(kTsFilterVersionedProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TsFilterDWF6);
    ASSERT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(canUnload(), S_FALSE); // a held factory keeps the module
    // The lock belongs to the module and not to this factory pointer: it outlasts the release, and
    // a factory fetched later can undo it.
    factory->LockServer(1);
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    ASSERT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(0);
    factory->Release();
    EXPECT_EQ(canUnload(), S_OK);

    // Called directly, past the registry and the class table, so the result is the module's own
    // answer.
    auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(handle, "DllGetClassObject"));
    // Any value but null will do, so that the null checked below proves the entry point cleared
    // the output on failure. An interface id stands in for an unknown class.
    void* none = &none;
    EXPECT_EQ(getClassObject(IID_ITsFilter, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    // Only the entry points and the version block are exported.
    EXPECT_EQ(dlsym(handle, "_ZN3com10ThisModuleEv"), nullptr);
    dlclose(handle);
}

} // namespace
