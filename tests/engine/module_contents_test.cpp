// What the loaded module carries beside its entry points: the type library in its order,
// the string table, and the toolkit's counted base and container members that it exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "filter/host/TsFilter.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Resources.h"
#include "platform/com/TypeLib.h"
#include "platform/win32/module.h"

namespace {

// Loads the built module with dlopen and compares the data it carries with tables written out in
// the tests. The fixture opens the module for each test and finds, from the address of an entry
// point, the instance by which the type library and the string table are looked up. The export
// tests use the dlopen handle instead, through symbol(), and call what they find as plain
// functions on raw storage. Names, order and mangled symbols are compared exactly, so a change to
// the module's library or exports has to be made in these tables too.
class ModuleContents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW binds the module's symbols at once, so an unresolved one fails here with the
        // loader's message and not in the middle of a test. RTLD_LOCAL keeps the module's symbols
        // out of the global scope, which is why the tests reach them through the handle.
        m_handle = dlopen(TSF_FILTER_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        // The instance is a different thing from the dlopen handle: it is looked up by an address
        // inside the module's image, here that of an exported entry point.
        m_instance = win32::ModuleFromAddress(dlsym(m_handle, "DllGetClassObject"));
        ASSERT_NE(m_instance, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp has failed, and after a failed dlopen
        // there is no handle to close.
        if (m_handle)
            dlclose(m_handle);
    }
    // Gives null for a name that is not exported, so it serves both for fetching functions and for
    // proving that a name stays hidden.
    void* symbol(const char* name) const { return dlsym(m_handle, name); }

    // Owns one dlopen reference, given back in TearDown. Pointers from symbol() and the type
    // library are good only until then.
    void* m_handle = nullptr;
    win32::HINSTANCE m_instance = nullptr;
};

using com::TypeKind;

TEST_F(ModuleContents, TypeLibraryListsItsEntriesInOrder)
{
    const com::TypeLibrary* library = com::ModuleTypeLibrary(m_instance);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(*library->libid, LIBID_TSFILTER_DWF6Lib);
    EXPECT_EQ(library->majorVersion, 1);
    EXPECT_EQ(library->minorVersion, 0);
    // The same locale appears as the key 409 when the module registers its type library.
    EXPECT_EQ(library->locale, 0x409u);
    EXPECT_EQ(std::u16string(library->helpString), u"TsFilter_DWF6 1.0 Type Library");

    struct Row {
        TypeKind kind;
        const char16_t* name;
        // Null for the enums and records, which have no GUID in the library; the classes and
        // interfaces each have one.
        const GUID* guid;
    };
    const Row rows[] = {
        {TypeKind::CoClass, u"TsFilterDWF6", &CLSID_TsFilterDWF6},
        {TypeKind::Interface, u"ITsFilter", &IID_ITsFilter},
        {TypeKind::Interface, u"ITsDataObject", &IID_ITsDataObject},
        {TypeKind::Enum, u"TS_STORAGE_TYPE", nullptr},
        {TypeKind::Enum, u"TS_STORAGE_SCHEME", nullptr},
        {TypeKind::Interface, u"ITsDocument", &IID_ITsDocument},
        {TypeKind::Interface, u"ITsFilters", &IID_ITsFilters},
        {TypeKind::Enum, u"TS_REGISTRY_KEY", nullptr},
        {TypeKind::Interface, u"ITsFilterSave", &IID_ITsFilterSave},
        {TypeKind::Interface, u"ITsDescriptorNative", &IID_ITsDescriptorNative},
        {TypeKind::Enum, u"TS_MATRIX_TYPE", nullptr},
        {TypeKind::Enum, u"TS_MATRIX_OPERATION", nullptr},
        {TypeKind::Record, u"tagRECT", nullptr},
        {TypeKind::Record, u"RECTD", nullptr},
        {TypeKind::Record, u"CUBE", nullptr},
        {TypeKind::Enum, u"TS_RECT_TYPE", nullptr},
        {TypeKind::Enum, u"TS_CUBE_TYPE", nullptr},
        {TypeKind::DispInterface, u"_ITsFilterEvents", &DIID__ITsFilterEvents},
        {TypeKind::CoClass, u"TsSaveStructure", &CLSID_TsSaveStructure},
        {TypeKind::Interface, u"ITsSaveStructure", &IID_ITsSaveStructure},
        {TypeKind::Enum, u"TS_OBJECT_TYPE", nullptr},
        {TypeKind::CoClass, u"TsSaveVectorData", &CLSID_TsSaveVectorData},
        {TypeKind::Interface, u"ITsSaveVectorData", &IID_ITsSaveVectorData},
        {TypeKind::Enum, u"TS_POLY_FILL_MODE", nullptr},
        {TypeKind::CoClass, u"TsSaveRasterData", &CLSID_TsSaveRasterData},
        {TypeKind::Interface, u"ITsSaveRasterData", &IID_ITsSaveRasterData},
        {TypeKind::Enum, u"TS_RASTER_TYPE", nullptr},
        {TypeKind::CoClass, u"TsSaveVectorDataD", &CLSID_TsSaveVectorDataD},
        {TypeKind::Interface, u"ITsSaveVectorDataD", &IID_ITsSaveVectorDataD},
    };
    // A fatal check, because the loop indexes rows by the library's own count and would run past
    // the 29 rows if the library had more.
    ASSERT_EQ(library->entryCount, sizeof rows / sizeof rows[0]);
    for (size_t i = 0; i < library->entryCount; ++i) {
        const com::TypeLibEntry& entry = library->entries[i];
        // Adds the index to any failure below, since the comparisons alone do not say which entry
        // differs.
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(entry.name), rows[i].name);
        EXPECT_EQ(entry.kind, rows[i].kind);
        // Both sides must agree on having a GUID before the next lines dereference the two
        // pointers. A mismatch ends the test here instead of reading through null.
        ASSERT_EQ(entry.guid != nullptr, rows[i].guid != nullptr);
        if (rows[i].guid) {
            EXPECT_EQ(*entry.guid, *rows[i].guid);
        }
    }
    EXPECT_EQ(std::u16string(library->entries[0].docString), u"TsFilterDWF6 Class");
    // The filter class implements ITsFilter by default and ITsFilterSave beside it.
    ASSERT_EQ(library->entries[0].implTypeCount, 3u);
    EXPECT_EQ(*library->entries[0].implTypes[0].iid, IID_ITsFilter);
    // The flags are compared for equality, so a further flag on the default interface would fail
    // as well.
    EXPECT_EQ(library->entries[0].implTypes[0].flags, com::IMPLTYPEFLAG_FDEFAULT);
    EXPECT_EQ(*library->entries[0].implTypes[1].iid, IID_ITsFilterSave);
}

// Tells apart the three outcomes of the lookup: a class with a default source, a class without one
// (E_FAIL), and a GUID that belongs to no class (TYPE_E_ELEMENTNOTFOUND). ITsFilter's GUID is in
// the library, but as an interface, so it counts as not found.
TEST_F(ModuleContents, DefaultSourceInterfaceOfEachClass)
{
    const com::TypeLibrary* library = com::ModuleTypeLibrary(m_instance);
    ASSERT_NE(library, nullptr);
    struct Row {
        const char* name;
        const CLSID* clsid;
        HRESULT result;
    };
    const Row rows[] = {
        {"TsFilterDWF6", &CLSID_TsFilterDWF6, S_OK},
        {"TsSaveStructure", &CLSID_TsSaveStructure, S_OK},
        {"TsSaveVectorData", &CLSID_TsSaveVectorData, S_OK},
        {"TsSaveRasterData", &CLSID_TsSaveRasterData, S_OK},
        {"TsSaveVectorDataD", &CLSID_TsSaveVectorDataD, E_FAIL},
        {"an interface is no class", &IID_ITsFilter, TYPE_E_ELEMENTNOTFOUND},
    };
    for (const Row& row : rows) {
        // Starts as a GUID that is neither expected answer. A lookup that failed without touching
        // the output would leave IID_IUnknown here and be noticed, because failure has to give the
        // zero GUID.
        IID source = IID_IUnknown;
        EXPECT_EQ(com::GetDefaultSourceInterface(*library, *row.clsid, &source), row.result) << row.name;
        EXPECT_EQ(source, row.result == S_OK ? DIID__ITsFilterEvents : GUID{}) << row.name;
    }
    EXPECT_EQ(com::GetDefaultSourceInterface(*library, CLSID_TsFilterDWF6, nullptr), E_POINTER);
}

// Only the filter class can be had from the module; the save classes are the filter's own.
TEST_F(ModuleContents, SaveClassesAreNotInTheObjectTable)
{
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    // The type must match the entry point's real signature, as dlsym returns a bare address and
    // nothing checks the cast.
    auto get = reinterpret_cast<GetClassObject>(symbol("DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    for (const CLSID* clsid :
         {&CLSID_TsSaveStructure, &CLSID_TsSaveVectorData, &CLSID_TsSaveVectorDataD, &CLSID_TsSaveRasterData}) {
        void* factory = this;
        EXPECT_EQ(get(*clsid, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    }
}

TEST_F(ModuleContents, StringTableHoldsTheModuleName)
{
    WCHAR text[32] = u"x";
    EXPECT_EQ(com::LoadStringW(m_instance, 100, text, 32), 13);
    EXPECT_EQ(std::u16string(text), u"TsFilter_DWF6");
    // A room of 9 holds 8 characters and the terminator, so the 13-character name is cut after
    // "TsFilter". The return value counts the characters copied, without the terminator.
    EXPECT_EQ(com::LoadStringW(m_instance, 100, text, 9), 8) << "cut to the room there is";
    EXPECT_EQ(std::u16string(text), u"TsFilter");
    // The buffer still holds "TsFilter" from the call before, so the zero in text[0] shows that an
    // unknown id empties the buffer and does not merely return 0.
    EXPECT_EQ(com::LoadStringW(m_instance, 101, text, 32), 0);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(com::LoadStringW(m_instance, 100, text, 0), 0);
    // An image without a table (this test program) has no strings.
    EXPECT_EQ(com::LoadStringW(win32::ModuleFromAddress(reinterpret_cast<const void*>(&dlopen)), 100, text, 32), 0);
}

TEST_F(ModuleContents, ContainerMembersAreExported)
{
    // These are Itanium C++ ABI names. A changed namespace, parameter type or const in the toolkit
    // gives another string and shows up here as a missing export. Templates appear once per
    // instantiation, so one instantiation being exported says nothing about another.
    const char* exported[] = {
        "_ZN7DWFUtil8RefCountC1Ev",
        "_ZN7DWFUtil8RefCountC1ERKS0_",
        "_ZN7DWFUtil8RefCountaSERKS0_",
        "_ZN7DWFUtil8RefCountD1Ev",
        "_ZN7DWFUtil8RefCount6IncRefEv",
        "_ZN7DWFUtil8RefCount6DecRefEv",
        "_ZN7DWFUtil8RefCount12UnReferencedEv",
        "_ZTVN7DWFUtil8RefCountE",
        // ObjectRef<DWFManifest::Section>::~ObjectRef(), ObjectRef<DWFEPlot::EPlotPage>::operator=
        "_ZN7DWFUtil9ObjectRefIN11DWFManifest7SectionEED1Ev",
        "_ZN7DWFUtil9ObjectRefIN8DWFEPlot9EPlotPageEEaSERKS3_",
        // Vector<double>::push_back(const double&), Vector<String>::pop_back()
        "_ZN7DWFUtil6VectorIdE9push_backERKd",
        "_ZN7DWFUtil6VectorINS_6StringEE8pop_backEv",
        // _BaseMap<String, String, 0, 0>::erase(const String&)
        "_ZN7DWFUtil8_BaseMapINS_6StringES1_Li0ELi0EE5eraseERKS1_",
        // The map's own members: Map<String, String, 0>::Map(),
        // Map<String, DWFReader::ArchiveFileInfo*, 0>::Map(const Map&),
        // Map<ObjectRef<DWFManifest::Section>, ObjectRef<DWFEPlot::EPlotPage>, 0>::operator=,
        // Map<String, DWFEPlot::EPlotSectionManager::_SectionDataStruct*, 0>::~Map()
        "_ZN7DWFUtil3MapINS_6StringES1_Li0EEC1Ev",
        "_ZN7DWFUtil3MapINS_6StringEPN9DWFReader15ArchiveFileInfoELi0EEC1ERKS5_",
        "_ZN7DWFUtil3MapINS_9ObjectRefIN11DWFManifest7SectionEEENS1_IN8DWFEPlot9EPlotPageEEELi0EEaSERKS8_",
        "_ZN7DWFUtil3MapINS_6StringEPN8DWFEPlot19EPlotSectionManager18_SectionDataStructELi0EED1Ev",
        // The package reader's root builders: ObjectRef<DWFManifestBuilders::ManifestBuilder>::~ObjectRef(),
        // ObjectRef<DWFEPlot::EPlotPageBuilder>::ObjectRef(EPlotPageBuilder*),
        // ObjectRef<DWFEPlot::EPlotGlobalBuilder>::operator=
        "_ZN7DWFUtil9ObjectRefIN19DWFManifestBuilders15ManifestBuilderEED1Ev",
        "_ZN7DWFUtil9ObjectRefIN8DWFEPlot16EPlotPageBuilderEEC1EPS2_",
        "_ZN7DWFUtil9ObjectRefIN8DWFEPlot18EPlotGlobalBuilderEEaSERKS3_",
    };
    for (const char* name : exported)
        EXPECT_NE(symbol(name), nullptr) << name;
    // What the toolkit keeps to itself stays inside: String::toUtf8() const.
    EXPECT_EQ(symbol("_ZNK7DWFUtil6String6toUtf8Ev"), nullptr);
}

// The exported counting works as a caller outside the module sees it.
TEST_F(ModuleContents, ExportedCountingCounts)
{
    using Make = void (*)(void*);
    using Count = int (*)(void*);
    // The members are called as free functions with the object's address as first argument, which
    // is how this ABI passes the hidden this pointer. The constructor takes raw storage the same
    // way.
    auto construct = reinterpret_cast<Make>(symbol("_ZN7DWFUtil8RefCountC1Ev"));
    auto copy = reinterpret_cast<void (*)(void*, const void*)>(symbol("_ZN7DWFUtil8RefCountC1ERKS0_"));
    auto incRef = reinterpret_cast<Make>(symbol("_ZN7DWFUtil8RefCount6IncRefEv"));
    auto decRef = reinterpret_cast<Make>(symbol("_ZN7DWFUtil8RefCount6DecRefEv"));
    auto unreferenced = reinterpret_cast<Count>(symbol("_ZN7DWFUtil8RefCount12UnReferencedEv"));
    auto destroy = reinterpret_cast<Make>(symbol("_ZN7DWFUtil8RefCountD1Ev"));
    auto* vtable = static_cast<void**>(symbol("_ZTVN7DWFUtil8RefCountE"));
    // Each pointer is called or used below, so one missing export has to stop the test before a
    // jump through null.
    ASSERT_TRUE(construct && copy && incRef && decRef && unreferenced && destroy && vtable);

    // Its object: the table pointer, then the count.
    alignas(void*) unsigned char object[2 * sizeof(void*)] = {};
    // Left unconstructed on purpose: the copy constructor below is what makes an object of it.
    alignas(void*) unsigned char other[2 * sizeof(void*)] = {};
    construct(object);
    EXPECT_EQ(*reinterpret_cast<void**>(object), vtable + 2) << "past the offset and the type";
    // A new object starts at a count of zero, which UnReferenced reports as 1.
    EXPECT_EQ(unreferenced(object), 1);
    incRef(object);
    incRef(object);
    EXPECT_EQ(unreferenced(object), 0);
    // The count is 2 at this point. After the two DecRef calls the original is back at 0, while
    // the copy keeps its own 2 and so is still referenced.
    copy(other, object);
    decRef(object);
    decRef(object);
    EXPECT_EQ(unreferenced(object), 1);
    EXPECT_EQ(unreferenced(other), 0) << "a copy takes the count along";
    // Raw storage gets no destructor call of its own, so both are destroyed by hand. The copy is
    // destroyed with its count still at 2.
    destroy(object);
    destroy(other);
}

} // namespace
