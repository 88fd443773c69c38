/*
 * Runs registration scripts through com::Registrar against a temporary registry and compares the
 * resulting registry text with what each script should leave. The replacements have to be added
 * before Register or Unregister, because both read the same script with its %NAME% marks. Foreign
 * keys and values are planted with addValue, so the tests can tell what the registrar removes from
 * what it must leave. Unreadable scripts have to leave the registry empty.
 */
#include <gtest/gtest.h>

#include "platform/com/Registrar.h"
#include "tests/platform/com/registry_fixture.h"

using namespace win32;

namespace {

// Inside this namespace the plain name Registrar means the fixture, so the class under test has to
// be written com::Registrar.
class Registrar : public tsf_test::TempRegistry {};

// The script covers each form once or more: a doubled quote stands for one quote, and numbers may
// be decimal (18) or quoted hexadecimal ('0x11F'). NoRemove marks keys that survive Unregister,
// ForceRemove marks keys that are emptied before writing, and unmarked keys such as Maker follow
// neither rule.
const char kScript[] = R"(
HKCR
{
    Sample.Thing.1 = s 'Thing Class'
    {
        CLSID = s '{11111111-2222-3333-4444-555555555555}'
    }
    NoRemove CLSID
    {
        ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Thing Class'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
HKLM
{
    NoRemove Software
    {
        Maker
        {
            Things = s 'Maker''s things'
            {
                ForceRemove Thing
                {
                    val Version = s '%VERSION%'
                    val Support = d 18
                    val Hex = d '0x11F'
                }
            }
        }
    }
}
)";

// Keys appear in script order with parents before children, and a key without a default value has
// no @ line. Numbers are printed as eight hexadecimal digits, so 18 becomes 00000012.
const char kRegistered[] =
    "[HKCR\\Sample.Thing.1]\n@=\"Thing Class\"\n"
    "[HKCR\\Sample.Thing.1\\CLSID]\n@=\"{11111111-2222-3333-4444-555555555555}\"\n"
    "[HKCR\\CLSID]\n"
    "[HKCR\\CLSID\\{11111111-2222-3333-4444-555555555555}]\n@=\"Thing Class\"\n"
    "[HKCR\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32]\n@=\"/lib/thing.so\"\n"
    "\"ThreadingModel\"=\"Apartment\"\n"
    "[HKLM\\Software]\n[HKLM\\Software\\Maker]\n[HKLM\\Software\\Maker\\Things]\n@=\"Maker's things\"\n"
    "[HKLM\\Software\\Maker\\Things\\Thing]\n\"Version\"=\"1.2.3.4\"\n\"Support\"=dword:00000012\n"
    "\"Hex\"=dword:0000011f\n";

com::Registrar withReplacements()
{
    com::Registrar r;
    r.AddReplacement(u"MODULE", u"/lib/thing.so");
    r.AddReplacement(u"VERSION", u"1.2.3.4");
    return r;
}

// Plants a value that the script doesn't know, creating the parent keys on the way. ASSERT_EQ
// needs a void function and leaves just this helper on failure, not the calling test.
void addValue(const char16_t* path, HKEY root, const char16_t* name)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    const char16_t text[] = u"stale";
    // The size is in bytes and includes the terminator: six UTF-16 units make 12.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
}

TEST_F(Registrar, RegisterWritesTheScriptWithReplacements)
{
    com::Registrar r = withReplacements();
    ASSERT_EQ(r.Register(kScript), S_OK);
    EXPECT_EQ(RegistryText(), kRegistered);
}

// Old is a subkey and Extra a value, each under a ForceRemove key, so both ways of leaving stale
// data are tried. Kept sits in an unmarked key and must survive.
TEST_F(Registrar, ForceRemoveKeysAreWrittenAnewOthersAreKept)
{
    com::Registrar r = withReplacements();
    addValue(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Old", HKEY_CLASSES_ROOT, u"x");
    addValue(u"Software\\Maker\\Things\\Thing", HKEY_LOCAL_MACHINE, u"Extra");
    addValue(u"Sample.Thing.1", HKEY_CLASSES_ROOT, u"Kept");
    ASSERT_EQ(r.Register(kScript), S_OK);
    // The second run meets the keys of the first one and must succeed just the same.
    ASSERT_EQ(r.Register(kScript), S_OK);
    std::string text = RegistryText();
    EXPECT_EQ(text.find("Old"), std::string::npos);
    EXPECT_EQ(text.find("Extra"), std::string::npos);
    EXPECT_NE(text.find("\"Kept\"=\"stale\""), std::string::npos); // not a ForceRemove key
}

// Foreign keys are added after Register, beside the script's own keys. Unregister must then take
// out the script's leaves but stop at a parent that still holds something foreign.
TEST_F(Registrar, UnregisterRemovesWhatItWroteAndKeepsNoRemoveAndForeignKeys)
{
    com::Registrar r = withReplacements();
    ASSERT_EQ(r.Register(kScript), S_OK);
    addValue(u"CLSID\\{99999999-0000-0000-0000-000000000000}", HKEY_CLASSES_ROOT, u"other");
    addValue(u"Software\\Maker\\Things\\OtherThing", HKEY_LOCAL_MACHINE, u"other");
    ASSERT_EQ(r.Unregister(kScript), S_OK);
    // Things and Maker are not marked NoRemove; they stay because OtherThing is still below them,
    // and Things keeps its default value as well. Sample.Thing.1 has nothing foreign and is gone
    // completely.
    EXPECT_EQ(RegistryText(), "[HKCR\\CLSID]\n[HKCR\\CLSID\\{99999999-0000-0000-0000-000000000000}]\n"
                              "\"other\"=\"stale\"\n[HKLM\\Software]\n[HKLM\\Software\\Maker]\n"
                              "[HKLM\\Software\\Maker\\Things]\n@=\"Maker's things\"\n"
                              "[HKLM\\Software\\Maker\\Things\\OtherThing]\n\"other\"=\"stale\"\n");
    // Once the foreign keys are gone, a second run clears the rest, NoRemove keys excepted.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-0000-0000-0000-000000000000}");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Maker\\Things\\OtherThing");
    // Thing and the class key are already missing in this run, which must not count as a failure.
    // Maker and Things are now empty and go, leaving the two NoRemove keys.
    ASSERT_EQ(r.Unregister(kScript), S_OK);
    EXPECT_EQ(RegistryText(), "[HKCR\\CLSID]\n[HKLM\\Software]\n");
}

// Missing keys are no error, and the NoRemove keys must not be created as a side effect of looking
// for them.
TEST_F(Registrar, UnregisterOfNothingSucceeds)
{
    com::Registrar r = withReplacements();
    EXPECT_EQ(r.Unregister(kScript), S_OK);
    EXPECT_EQ(RegistryText(), "");
}

struct BadScript {
    const char* what;
    const char* script;
};

// Each row breaks one rule of the script language. 4294967296 is one more than a 32-bit value can
// hold, and the C++ text 'A\\B' reaches the registrar with a single backslash.
const BadScript kBadScripts[] = {
    {"unknown root", "HKCU { A = s 'x' }"},
    {"unclosed root", "HKCR { A = s 'x' "},
    {"unclosed quote", "HKCR { A = s 'x }"},
    {"unknown value kind", "HKCR { A = b 'x' }"},
    {"number too large", "HKCR { A { val N = d 4294967296 } }"},
    {"number with junk", "HKCR { A { val N = d 12z } }"},
    {"val outside a key", "HKCR { val N = s 'x' }"},
    {"unknown replacement", "HKCR { A = s '%NOPE%' }"},
    {"open replacement", "HKCR { A = s '%MODULE' }"},
    {"path in a key name", "HKCR { 'A\\B' = s 'x' }"},
    {"missing value", "HKCR { A = }"},
};

TEST_F(Registrar, AScriptItCannotReadChangesNothing)
{
    com::Registrar r = withReplacements();
    for (const BadScript& bad : kBadScripts) {
        SCOPED_TRACE(bad.what);
        // A valid block comes first, so a registrar that wrote keys while still reading would
        // leave Before behind. The empty registry text below shows that an error later in the
        // script also cancels the part before it.
        std::string script = std::string("HKLM { Before = s 'y' }\n") + bad.script;
        EXPECT_EQ(r.Register(script.c_str()), com::DISP_E_EXCEPTION);
        EXPECT_EQ(r.Unregister(script.c_str()), com::DISP_E_EXCEPTION);
        EXPECT_EQ(RegistryText(), "");
    }
    // A null script is reported as a bad argument, unlike a script that is present but can't be
    // read.
    EXPECT_EQ(r.Register(nullptr), E_INVALIDARG);
}

// No replacements are added here, so a doubled percent sign must be handled without looking up a
// name.
TEST_F(Registrar, PercentPercentIsOnePercent)
{
    com::Registrar r;
    ASSERT_EQ(r.Register("HKCR { A = s '100%%' }"), S_OK);
    EXPECT_EQ(RegistryText(), "[HKCR\\A]\n@=\"100%\"\n");
}

} // namespace
