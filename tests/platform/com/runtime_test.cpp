/*
 * Tests GUID text conversion, the path from a program id to a living object, and task memory. A
 * program id gives a class id, and the class id leads to a class object registered in the process
 * or to a server named in the registry. CProbe and ProbeFactory are a small class and its factory
 * for the first way, and writeClassKey prepares registry entries for the second. Object locks and
 * factory references are counted along the way, so a test must release and revoke what it took.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/ComRuntime.h"
#include "platform/com/Object.h"
#include "tests/platform/com/registry_fixture.h"

namespace {

// The bytes within each field all differ, so a field written in the wrong byte order would show in
// the text.
constexpr GUID kGuid = {0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(GuidText, RoundTripsInTheBracedUpperCaseForm)
{
    // The braced form has 38 characters, and the terminator makes 39. One place less gives 0
    // instead of a shortened text.
    WCHAR text[39];
    ASSERT_EQ(StringFromGUID2(kGuid, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{0123ABCD-4567-89EF-0123-456789ABCDEF}");
    EXPECT_EQ(StringFromGUID2(kGuid, text, 38), 0);
    CLSID back{};
    // Lower case is accepted on reading, though writing gives upper case.
    ASSERT_EQ(CLSIDFromString(u"{0123abcd-4567-89ef-0123-456789abcdef}", &back), S_OK);
    EXPECT_EQ(back, kGuid);
}

TEST(GuidText, MalformedTextsAreRefused)
{
    // Each text breaks one rule: nothing at all, no braces, one digit too few, one too many, a
    // wrong separator, a letter that is no hexadecimal digit, a wrong closing mark, and a null
    // pointer.
    const char16_t* bad[] = {
        u"",
        u"0123ABCD-4567-89EF-0123-456789ABCDEF",
        u"{0123ABCD-4567-89EF-0123-456789ABCDE}",
        u"{0123ABCD-4567-89EF-0123-456789ABCDEFF}",
        u"{0123ABCD_4567-89EF-0123-456789ABCDEF}",
        u"{0123ABCG-4567-89EF-0123-456789ABCDEF}",
        u"{0123ABCD-4567-89EF-0123-456789ABCDEF)",
        nullptr,
    };
    for (const char16_t* text : bad) {
        // Starting from a real id shows that a refused text clears the output and doesn't leave
        // the old id in it.
        CLSID id = kGuid;
        EXPECT_EQ(CLSIDFromString(text, &id), CO_E_CLASSSTRING);
        EXPECT_EQ(id, CLSID{});
    }
    // The text is valid here, so the error can only come from the missing output.
    EXPECT_EQ(CLSIDFromString(u"{0123ABCD-4567-89EF-0123-456789ABCDEF}", nullptr), E_INVALIDARG);
}

// A small creatable class for the class table.
inline constexpr IID IID_IProbe = {0x5A5A0001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
struct IProbe : IUnknown {
    virtual int Value() = 0;
};

// The single entry makes IProbe available by its id. The count returned must match the length of
// the table, so a new interface needs both changed.
class CProbe : public com::ObjectRoot, public IProbe {
public:
    int Value() override { return 42; }
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        // The table is static because the caller gets a pointer to it and uses it after this
        // method has returned.
        static const com::InterfaceEntry entries[] = {com::Entry<CProbe, IProbe>(IID_IProbe)};
        count = 1;
        return entries;
    }
};

constexpr CLSID kProbeClass = {0x5A5A0002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

// The factory lives on the test's stack, so Release only counts and never deletes. The count
// starts at 1 for the test itself, and any extra reference still held by the class table would
// show in refs.
class ProbeFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = this;
            // The pointer handed out carries its own reference, which the receiver has to release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        return com::CreateInstance<CProbe>(outer, riid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    ULONG refs = 1;
};

class ClassTable : public tsf_test::TempRegistry {};

// Follows one object from registration to release: the factory is registered, the name gives the
// class id in whatever case it is written, and the class id gives the object. After revocation the
// same class id must no longer create anything.
TEST_F(ClassTable, ProcessProgIdsCreateThroughRegisteredClassObjects)
{
    ProbeFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kProbeClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    ASSERT_EQ(com::RegisterProgID(u"Test.Probe", kProbeClass), S_OK);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"test.PROBE", &clsid), S_OK);
    EXPECT_EQ(clsid, kProbeClass);
    IProbe* probe = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IProbe, reinterpret_cast<void**>(&probe)), S_OK);
    EXPECT_EQ(probe->Value(), 42);
    // One living object holds the module with one lock, and the count falls back to 0 on its
    // release. The exact numbers require that no other object is alive at this point.
    EXPECT_EQ(com::ThisModule().LockCount(), 1);
    probe->Release();
    EXPECT_EQ(com::ThisModule().LockCount(), 0);

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie can be used once; the second attempt is a bad argument.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    EXPECT_EQ(factory.refs, 1u);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IProbe, reinterpret_cast<void**>(&probe)),
              REGDB_E_CLASSNOTREG);
    // probe still held the address of the released object before the failed call, so null shows
    // that the call cleared it.
    EXPECT_EQ(probe, nullptr);
    // The program id was registered apart from the class object and needs its own revocation.
    EXPECT_EQ(com::RevokeProgID(u"Test.Probe"), S_OK);
}

// The class id starts as a real one to show that a failed lookup clears it. An empty name is
// treated as an unknown one, while a null name is a bad argument.
TEST_F(ClassTable, UnknownProgIdFailsCleanly)
{
    CLSID clsid = kProbeClass;
    EXPECT_EQ(CLSIDFromProgID(u"No.Such.Thing", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, CLSID{});
    EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
}

// Writes the two registry entries that creation by name depends on: the program id's CLSID key,
// and the class's InprocServer32 key with the server's path. A null server leaves out the second,
// which gives a class that can be named but not created. Sizes are in bytes with the terminator
// included.
void writeClassKey(const char16_t* progId, const char16_t* clsidText, const char16_t* server)
{
    using namespace win32;
    HKEY key = nullptr;
    std::u16string progKey = std::u16string(progId) + u"\\CLSID";
    RegCreateKeyExW(HKEY_CLASSES_ROOT, progKey.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsidText),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(clsidText) + 1) * 2));
    RegCloseKey(key);
    if (!server)
        return;
    std::u16string classKey = std::u16string(u"CLSID\\") + clsidText + u"\\InprocServer32";
    RegCreateKeyExW(HKEY_CLASSES_ROOT, classKey.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(server) + 1) * 2));
    RegCloseKey(key);
}

// The three entries fail at different points: no server is given, the server's file doesn't exist,
// or the class id is not a GUID. The caller can tell them apart by the code.
TEST_F(ClassTable, RegistryProgIdsAndServersThatCannotBeUsed)
{
    writeClassKey(u"Reg.NoServer", u"{5A5A0003-0000-0000-0102-030405060708}", nullptr);
    writeClassKey(u"Reg.Missing", u"{5A5A0004-0000-0000-0102-030405060708}", u"/nonexistent/module.so");
    writeClassKey(u"Reg.BadId", u"not a guid", nullptr);

    struct Row {
        const char16_t* progId;
        HRESULT progResult;
        HRESULT createResult;
    } rows[] = {
        {u"Reg.NoServer", S_OK, REGDB_E_CLASSNOTREG},
        {u"Reg.Missing", S_OK, CO_E_DLLNOTFOUND},
        {u"Reg.BadId", CO_E_CLASSSTRING, S_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.progId, row.progId + std::char_traits<char16_t>::length(row.progId)));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(row.progId, &clsid), row.progResult);
        // Without a class id there is nothing to create, so the createResult of such a row is not
        // used.
        if (FAILED(row.progResult))
            continue;
        // The pointer is a marker that is never followed; it must be replaced by null when
        // creation fails.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)),
                  row.createResult);
        EXPECT_EQ(object, nullptr);
    }
    // A server that failed to load must not stay in the count of loaded ones.
    EXPECT_EQ(com::LoadedServerCount(), 0u);
}

// A request for zero bytes still gives a real block that has to be freed, and freeing null does
// nothing.
TEST(TaskMemory, AllocatesAndFrees)
{
    void* block = CoTaskMemAlloc(0);
    EXPECT_NE(block, nullptr);
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}

} // namespace
