// The module TsFilter_DWF6: its object table, registry script, type library, version block
// and the four entry points the host calls.
#include "filter/TsFilterDWF6.h"
#include "platform/com/Module.h"
#include "platform/com/TypeLib.h"
#include "platform/win32/module.h"
#include "platform/win32/version.h"
#include "tsf_version.h"

namespace {

// The registry script (resource 101 of the module).
const char kRegistryScript[] = R"(
HKCR
{
    TsFilter_DWF6.TsFilterDWF6.1 = s 'TsFilterDWF6 Class'
    {
        CLSID = s '{43004A45-679B-41EC-944B-C84D8E26F634}'
    }
    TsFilter_DWF6.TsFilterDWF6 = s 'TsFilterDWF6 Class'
    {
        CLSID = s '{43004A45-679B-41EC-944B-C84D8E26F634}'
        CurVer = s 'TsFilter_DWF6.TsFilterDWF6.1'
    }
    NoRemove CLSID
    {
        ForceRemove {43004A45-679B-41EC-944B-C84D8E26F634} = s 'TsFilterDWF6 Class'
        {
            ProgID = s 'TsFilter_DWF6.TsFilterDWF6.1'
            VersionIndependentProgID = s 'TsFilter_DWF6.TsFilterDWF6'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '{CA298B76-C157-42C7-A6A5-AE3AEE3641E7}'
        }
    }
}
HKLM
{
    NoRemove Software
    {
        Tessaron
        {
            TsFilters = s 'Tessaron COM Filters'
            {
                ForceRemove TsFilterDWF6
                {
                    val ProgID = s 'TsFilter_DWF6.TsFilterDWF6'
                    val Designer = s 'Tessaron Software'
                    val Group = s 'Vector'
                    val Version = s '%VERSION%'
                    val Format = s 'Design Web Format'
                    val Extension = s '*.DWF'
                    val BlockSupport = d 18
                    val RasterSupport = d 287
                    val SaveFormat = s 'Design Web Format (DWF6)'
                    val SaveExtension = s 'DWF'
                    val StorageType = d 1
                    val AppID = s 'T6Filter'
                }
            }
        }
    }
}
)";

const com::TypeLibInterface kTypeLibInterfaces[] = {
    {u"ITsFilter", &IID_ITsFilter},
    {u"ITsDataObject", &IID_ITsDataObject},
    {u"ITsDocument", &IID_ITsDocument},
    {u"ITsFilters", &IID_ITsFilters},
    {u"ITsFilterSave", &IID_ITsFilterSave},
    {u"ITsDescriptorNative", &IID_ITsDescriptorNative},
    {u"_ITsFilterEvents", &DIID__ITsFilterEvents},
    {u"ITsSaveStructure", &IID_ITsSaveStructure},
    {u"ITsSaveVectorData", &IID_ITsSaveVectorData},
    {u"ITsSaveRasterData", &IID_ITsSaveRasterData},
    {u"ITsSaveVectorDataD", &IID_ITsSaveVectorDataD},
};

const com::TypeLibrary kTypeLibrary = {
    &LIBID_TSFILTER_DWF6Lib, 1, 0, 0x409, u"TsFilter_DWF6 1.0 Type Library", kTypeLibInterfaces,
    sizeof kTypeLibInterfaces / sizeof kTypeLibInterfaces[0],
};

const com::ObjectTableEntry kObjectTable[] = {
    {&CLSID_TsFilterDWF6, &CTsFilterDWF6::UpdateRegistry, &com::CreateInstance<CTsFilterDWF6>},
};

} // namespace

extern "C" {
HRESULT DllCanUnloadNow();
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}

HRESULT CTsFilterDWF6::UpdateRegistry(bool doRegister)
{
    try {
        std::u16string path = com::ThisModule().ModulePath();
        std::vector<com::Replacement> replacements = {{u"VERSION", ModuleVersionText(path.c_str())}};
        return com::ThisModule().UpdateRegistryFromScript(kRegistryScript, doRegister, replacements);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Loading and unloading the module.
__attribute__((constructor)) static void TsFilterModuleLoad()
{
    win32::HINSTANCE instance = win32::ModuleFromAddress(reinterpret_cast<const void*>(&DllGetClassObject));
    com::ThisModule().Init(kObjectTable, sizeof kObjectTable / sizeof kObjectTable[0], instance);
    win32::DisableThreadLibraryCalls(instance);
}

// Runs when the module is unloaded, or at exit after static destruction when it stays loaded.
__attribute__((destructor)) static void TsFilterModuleUnload() { com::ThisModule().Term(); }

extern "C" {

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return com::ThisModule().CanUnloadNow(); }

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return com::ThisModule().GetClassObject(rclsid, riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return com::ThisModule().RegisterServer(&kTypeLibrary);
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return com::ThisModule().UnregisterServer(&kTypeLibrary);
}

} // extern "C"

// File and product version alike: the project's version, whose words are one argument list.
#define TSF_FILTER_VERSION_RESOURCE(...) TSF_VERSION_RESOURCE(__VA_ARGS__)
TSF_FILTER_VERSION_RESOURCE(TSF_VERSION_WORDS, TSF_VERSION_WORDS)
