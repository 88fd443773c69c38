// The module TsFilter_DWF6: its object table, registry script, type library, string table,
// version block, the four entry points the host calls, and the toolkit's counted base and
// container instances that it exports beside them.
#include "dwf/foundation/Map.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/RefCount.h"
#include "dwf/foundation/String.h"
#include "dwf/foundation/Vector.h"
#include "dwf/foundation/XmlEnums.h"
#include "dwf/foundation/XmlName.h"
#include "dwf/foundation/XmlNamespace.h"
#include "dwf/foundation/XmlParser.h"
#include "dwf/foundation/XmlPrefixMapping.h"
#include "dwf/package/ArchiveFileInfo.h"
#include "dwf/package/DwfWriter.h"
#include "dwf/package/EPlotBuilders.h"
#include "dwf/package/EPlotGlobal.h"
#include "dwf/package/EPlotPage.h"
#include "dwf/package/EPlotResources.h"
#include "dwf/package/EPlotSectionManager.h"
#include "dwf/package/Manifest.h"
#include "dwf/package/ManifestBuilders.h"
#include "dwf/package/ManifestSections.h"
#include "dwf/package/Properties.h"
#include "dwf/package/ResourceHandler.h"
#include "dwf/package/XmlBuilder.h"
#include "filter/TsFilterDWF6.h"
#include "platform/com/Module.h"
#include "platform/com/Resources.h"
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

using com::TypeKind;
// The default flag marks the interface a client gets when it names only the class. With the source
// flag added, it marks the default interface that the class calls and the client implements.
constexpr int kDefault = com::IMPLTYPEFLAG_FDEFAULT;
constexpr int kDefaultSource = com::IMPLTYPEFLAG_FDEFAULT | com::IMPLTYPEFLAG_FSOURCE;

// One default in each direction: ITsFilter for incoming calls, the events for outgoing ones.
// ITsFilterSave carries no flag, so a client has to ask for it by its identifier.
const com::TypeLibImplType kFilterClassTypes[] = {
    {&IID_ITsFilter, kDefault}, {&IID_ITsFilterSave, 0}, {&DIID__ITsFilterEvents, kDefaultSource}};
const com::TypeLibImplType kSaveStructureTypes[] = {{&IID_ITsSaveStructure, kDefault},
                                                    {&DIID__ITsFilterEvents, kDefaultSource}};
const com::TypeLibImplType kSaveVectorTypes[] = {{&IID_ITsSaveVectorData, kDefault},
                                                 {&DIID__ITsFilterEvents, kDefaultSource}};
const com::TypeLibImplType kSaveRasterTypes[] = {{&IID_ITsSaveRasterData, kDefault},
                                                 {&DIID__ITsFilterEvents, kDefaultSource}};
// The only class here without an event source; its single interface is its default.
const com::TypeLibImplType kSaveVectorDTypes[] = {{&IID_ITsSaveVectorDataD, kDefault}};

// Builds a class entry. N is deduced from the array, so the stored count follows the table when a
// row is added or removed. The entry keeps the addresses of clsid and types, not copies, so both
// must be objects that last as long as the library table; a temporary would leave a dangling
// pointer.
template <size_t N>
constexpr com::TypeLibEntry coclass(const char16_t* name, const CLSID& clsid, const char16_t* doc,
                                    const com::TypeLibImplType (&types)[N])
{
    // For kFilterClassTypes N is 3, for kSaveVectorDTypes it is 1.
    return {TypeKind::CoClass, name, &clsid, doc, types, N};
}
// Builds an entry that lists no implemented types, hence the null pointer with count 0. The kind
// is a parameter because the event interface is described as a dispatch interface while the others
// are plain ones. As in coclass, the address of iid is kept.
constexpr com::TypeLibEntry interface(const char16_t* name, const IID& iid, TypeKind kind = TypeKind::Interface)
{
    return {kind, name, &iid, nullptr, nullptr, 0};
}
// For enums and records, which have no identifier in this table: the pointer to it is null, so
// code that walks the entries must test it before reading through it.
constexpr com::TypeLibEntry named(TypeKind kind, const char16_t* name) { return {kind, name, nullptr, nullptr, nullptr, 0}; }

// The library's entries in its order. Only the filter class is in the object table and the
// registry; the save classes are made by the filter alone.
const com::TypeLibEntry kTypeLibEntries[] = {
    coclass(u"TsFilterDWF6", CLSID_TsFilterDWF6, u"TsFilterDWF6 Class", kFilterClassTypes),
    interface(u"ITsFilter", IID_ITsFilter),
    interface(u"ITsDataObject", IID_ITsDataObject),
    named(TypeKind::Enum, u"TS_STORAGE_TYPE"),
    named(TypeKind::Enum, u"TS_STORAGE_SCHEME"),
    interface(u"ITsDocument", IID_ITsDocument),
    interface(u"ITsFilters", IID_ITsFilters),
    named(TypeKind::Enum, u"TS_REGISTRY_KEY"),
    interface(u"ITsFilterSave", IID_ITsFilterSave),
    interface(u"ITsDescriptorNative", IID_ITsDescriptorNative),
    named(TypeKind::Enum, u"TS_MATRIX_TYPE"),
    named(TypeKind::Enum, u"TS_MATRIX_OPERATION"),
    named(TypeKind::Record, u"tagRECT"),
    named(TypeKind::Record, u"RECTD"),
    named(TypeKind::Record, u"CUBE"),
    named(TypeKind::Enum, u"TS_RECT_TYPE"),
    named(TypeKind::Enum, u"TS_CUBE_TYPE"),
    interface(u"_ITsFilterEvents", DIID__ITsFilterEvents, TypeKind::DispInterface),
    coclass(u"TsSaveStructure", CLSID_TsSaveStructure, nullptr, kSaveStructureTypes),
    interface(u"ITsSaveStructure", IID_ITsSaveStructure),
    named(TypeKind::Enum, u"TS_OBJECT_TYPE"),
    coclass(u"TsSaveVectorData", CLSID_TsSaveVectorData, nullptr, kSaveVectorTypes),
    interface(u"ITsSaveVectorData", IID_ITsSaveVectorData),
    named(TypeKind::Enum, u"TS_POLY_FILL_MODE"),
    coclass(u"TsSaveRasterData", CLSID_TsSaveRasterData, nullptr, kSaveRasterTypes),
    interface(u"ITsSaveRasterData", IID_ITsSaveRasterData),
    named(TypeKind::Enum, u"TS_RASTER_TYPE"),
    coclass(u"TsSaveVectorDataD", CLSID_TsSaveVectorDataD, nullptr, kSaveVectorDTypes),
    interface(u"ITsSaveVectorDataD", IID_ITsSaveVectorDataD),
};

// The library is version 1.0 in locale 0x409, US English. The identifier here is the one that the
// registry script gives under the class's TypeLib key. The entry count is computed from the array,
// so a new entry needs no second edit.
const com::TypeLibrary kTypeLibrary = {
    &LIBID_TSFILTER_DWF6Lib, 1, 0, 0x409, u"TsFilter_DWF6 1.0 Type Library", kTypeLibEntries,
    sizeof kTypeLibEntries / sizeof kTypeLibEntries[0],
};

const com::StringResource kStrings[] = {
    {100, u"TsFilter_DWF6"}, // the project name
};

// Ties the class identifier to the function that writes its registry keys and the one that makes
// an instance. A further class that the host may create directly needs a row here as well as its
// own registry script.
const com::ObjectTableEntry kObjectTable[] = {
    {&CLSID_TsFilterDWF6, &CTsFilterDWF6::UpdateRegistry, &com::CreateInstance<CTsFilterDWF6>},
};

} // namespace

extern "C" {
// Declared ahead of the definitions because the load function below takes the address of
// DllGetClassObject.
HRESULT DllCanUnloadNow();
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}

// Runs the one script in either direction, so the keys removed are described by the same text as
// the keys written. The version is read from the module's own file at run time and put in place of
// %VERSION%, which keeps the registry entry in step with the version block at the end of this
// file.
HRESULT CTsFilterDWF6::UpdateRegistry(bool doRegister)
{
    // The path, the replacement list and the version text all allocate, and the caller expects an
    // HRESULT, so no exception may leave this function. Whatever is thrown is answered as
    // E_OUTOFMEMORY, even when memory was not the cause.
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
    // A constructor function is handed no instance handle, so the module is found from the address
    // of a function that lies inside it. Any function defined in this module would do; one from
    // another library would give that library's handle.
    win32::HINSTANCE instance = win32::ModuleFromAddress(reinterpret_cast<const void*>(&DllGetClassObject));
    // Has to come before the entry points are used, since they all go through ThisModule and the
    // object table is made known to it here.
    com::ThisModule().Init(kObjectTable, sizeof kObjectTable / sizeof kObjectTable[0], instance);
    win32::DisableThreadLibraryCalls(instance);
}

// Runs when the module is unloaded, or at exit after static destruction when it stays loaded.
__attribute__((destructor)) static void TsFilterModuleUnload() { com::ThisModule().Term(); }

extern "C" {

// Default visibility keeps the entry point in the module's dynamic symbols even when the rest is
// built hidden; the host finds these four by name. extern "C" keeps that name free of C++
// mangling.
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return com::ThisModule().CanUnloadNow(); }

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return com::ThisModule().GetClassObject(rclsid, riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    // Registration and unregistration are given the same library description, so what one enters
    // the other can find again.
    return com::ThisModule().RegisterServer(&kTypeLibrary);
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return com::ThisModule().UnregisterServer(&kTypeLibrary);
}

} // extern "C"

// The two tables have internal linkage, being in the unnamed namespace, so these lines have to
// stay in this source file, after the tables.
TSF_TYPE_LIBRARY_RESOURCE(kTypeLibrary);
TSF_STRING_TABLE_RESOURCE(kStrings);

// The toolkit's container instances over package types, made here so that the module
// exports their members (the version script names them).
namespace DWFUtil {
// An explicit instantiation emits the members of the template for this type whether or not the
// filter calls them. The type must be complete here, which is why the package headers are
// included, and every ordinary member of ObjectRef must compile for it. The lines stand inside
// DWFUtil because the language wants an instantiation in a namespace that encloses the template.
template class ObjectRef<DWFWriter::ResourceHandler>;
template class ObjectRef<DWFWriter::FileResourceHandler>;
template class ObjectRef<DWFEPlot::EPlotGlobal>;
template class ObjectRef<DWFEPlot::EPlotPage>;
template class ObjectRef<DWFEPlot::EPlotPaper>;
template class ObjectRef<DWFEPlot::EPlotProperties>;
template class ObjectRef<DWFEPlot::EPlotResources>;
// References to related types are still unrelated classes: instantiating ObjectRef for
// EPlotResource emits nothing for the graphic, image and font resources, so each has a line of its
// own.
template class ObjectRef<DWFEPlot::EPlotResource>;
template class ObjectRef<DWFEPlot::EPlotGraphicResource>;
template class ObjectRef<DWFEPlot::EPlotImageResource>;
template class ObjectRef<DWFEPlot::EPlotFontResource>;
template class ObjectRef<DWFEPlot::EPlotBookmark>;
template class ObjectRef<DWFManifest::Manifest>;
template class ObjectRef<DWFManifest::Sections>;
template class ObjectRef<DWFManifest::Section>;
template class ObjectRef<DWFManifest::Source>;
template class ObjectRef<DWFManifest::Toc>;
template class ObjectRef<DWFManifest::Resource>;
template class ObjectRef<DWFManifest::Interface>;
template class ObjectRef<DWFManifest::Interfaces>;
template class ObjectRef<DWFManifest::Property>;
template class ObjectRef<DWFManifest::AnyProperty>;
template class ObjectRef<DWFManifest::Properties>;
template class ObjectRef<DWFManifest::Dependency>;
template class ObjectRef<DWFManifest::Dependencies>;
template class ObjectRef<DWFManifest::ManifestNamespace>;
template class ObjectRef<DWFXmlFramework::XmlName>;
template class ObjectRef<DWFXmlFramework::XmlNamespace>;
template class ObjectRef<DWFXmlFramework::XmlPrefixMapping>;
template class ObjectRef<DWFXmlBuilder::XmlBuilder>;
template class ObjectRef<DWFManifestBuilders::ManifestBuilder>;
template class ObjectRef<DWFEPlot::EPlotPageBuilder>;
template class ObjectRef<DWFEPlot::EPlotGlobalBuilder>;

// The storage template is named separately because instantiating a class does not instantiate
// members it inherits or those of other templates it uses. The variable argument list lets an
// element type that contains a comma through whole; a single parameter would split Pair<A, B> into
// two arguments.
#define TSF_EXPORT_VECTOR(...)                                                                                         \
    template class detail::ArrayStore<__VA_ARGS__>;                                                                    \
    template class Vector<__VA_ARGS__>;
// The page import reads a graphic's transform and a paper's clip rectangle into vectors of this
// type.
TSF_EXPORT_VECTOR(double)
TSF_EXPORT_VECTOR(long)
TSF_EXPORT_VECTOR(String)
TSF_EXPORT_VECTOR(DWFXmlObjects::XmlBooleanEnum*)
TSF_EXPORT_VECTOR(XmlParser::Attribute)
TSF_EXPORT_VECTOR(ObjectRef<DWFXmlFramework::XmlPrefixMapping>)
TSF_EXPORT_VECTOR(ObjectRef<DWFXmlBuilder::XmlBuilder>)
TSF_EXPORT_VECTOR(ObjectRef<DWFManifest::Section>)
TSF_EXPORT_VECTOR(ObjectRef<DWFManifest::Resource>)
TSF_EXPORT_VECTOR(ObjectRef<DWFManifest::Interface>)
TSF_EXPORT_VECTOR(ObjectRef<DWFManifest::Dependency>)
TSF_EXPORT_VECTOR(ObjectRef<DWFManifest::Dependencies>)
TSF_EXPORT_VECTOR(ObjectRef<DWFManifest::Property>)
TSF_EXPORT_VECTOR(ObjectRef<DWFManifest::AnyProperty>)
TSF_EXPORT_VECTOR(ObjectRef<DWFEPlot::EPlotResource>)
TSF_EXPORT_VECTOR(ObjectRef<DWFEPlot::EPlotPage>)
TSF_EXPORT_VECTOR(ObjectRef<DWFEPlot::EPlotBookmark>)
#undef TSF_EXPORT_VECTOR

#define TSF_EXPORT_MAP(K, ...)                                                                                         \
    template class detail::ArrayStore<MapPair<K, __VA_ARGS__>>;                                                        \
    template class _BaseMap<K, __VA_ARGS__, 0, 0>;                                                                     \
    template class Map<K, __VA_ARGS__, 0>;
TSF_EXPORT_MAP(String, ObjectRef<DWFXmlFramework::XmlPrefixMapping>)
TSF_EXPORT_MAP(String, ObjectRef<DWFXmlFramework::XmlName>)
TSF_EXPORT_MAP(String, DWFXmlObjects::XmlStringEnum*)
TSF_EXPORT_MAP(String, const DWFXmlObjects::XmlStringEnum*)
TSF_EXPORT_MAP(String, String)
TSF_EXPORT_MAP(String, DWFXmlBuilder::BuilderFactory)
TSF_EXPORT_MAP(String, DWFReader::ArchiveFileInfo*)
TSF_EXPORT_MAP(String, DWFWriter::DwfWriter::_resourceInfo)
TSF_EXPORT_MAP(String, DWFEPlot::EPlotSectionManager::_SectionDataStruct*)
TSF_EXPORT_MAP(String, ObjectRef<DWFEPlot::EPlotPage>)
TSF_EXPORT_MAP(ObjectRef<DWFManifest::Section>, ObjectRef<DWFEPlot::EPlotPage>)
#undef TSF_EXPORT_MAP
} // namespace DWFUtil

// File and product version alike: the project's version, whose words are one argument list.
#define TSF_FILTER_VERSION_RESOURCE(...) TSF_VERSION_RESOURCE(__VA_ARGS__)
// The extra macro level is needed because TSF_VERSION_WORDS stands for several words with commas
// between them. Passing through TSF_FILTER_VERSION_RESOURCE expands it first, so if the words were
// 1, 2, 3, 4 the inner macro would receive eight arguments; called directly, it would see only
// two, each still an unexpanded name.
TSF_FILTER_VERSION_RESOURCE(TSF_VERSION_WORDS, TSF_VERSION_WORDS)
