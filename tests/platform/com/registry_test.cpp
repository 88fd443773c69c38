/*
 * Drives the registry calls against a file-backed registry and checks both their result codes and
 * the text they leave. The fixture gives each test its own file, so every test starts empty and
 * creates the keys it needs. Most checks go through handles or RegistryText, while the persistence
 * tests read or rewrite the file itself to show that it is the real store. Strings are passed as
 * UTF-16 with sizes in bytes, which the two string helpers take care of.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/com/WideText.h"
#include "tests/platform/com/registry_fixture.h"

using namespace win32;

namespace {

class Registry : public tsf_test::TempRegistry {};

// The registry wants bytes, not characters, and the terminator counts: "first" has five characters
// and is stored as 12 bytes.
LONG setString(HKEY key, const char16_t* name, const std::u16string& text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2));
}

// Asks for the size with a null buffer first, then reads into a buffer of that size. On failure
// the text is empty, so a caller who must tell an empty value from a missing one has to pass
// result. The data is read up to its first zero, so the value must come with a terminator.
std::u16string queryString(HKEY key, const char16_t* name, LONG* result = nullptr)
{
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
        std::vector<BYTE> data(size);
        // Here size goes in as the capacity of the buffer, as set by the first call.
        r = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
        if (result)
            *result = r;
        return reinterpret_cast<const char16_t*>(data.data());
    }
    if (result)
        *result = r;
    return {};
}

// Reads the file directly, bypassing the registry calls, so a test sees what was really written.
std::string fileText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Name and NAME address one value: the data of the second write wins, but the spelling of the
// first stays. A null name addresses the default value, which the text shows as @.
TEST_F(Registry, KeysAndValuesCompareWithoutCaseAndKeepTheirSpelling)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Alpha\\Beta", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(setString(key, nullptr, u"default"), ERROR_SUCCESS);
    EXPECT_EQ(setString(key, u"Name", u"first"), ERROR_SUCCESS);
    EXPECT_EQ(setString(key, u"NAME", u"second"), ERROR_SUCCESS); // same value, replaced
    // 287 is 0x11F, which appears as dword:0000011f in the text below.
    DWORD number = 287;
    EXPECT_EQ(RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"ALPHA\\beta", 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_EQ(queryString(again, nullptr), u"default");
    EXPECT_EQ(queryString(again, u"name"), u"second");
    DWORD type = 0, got = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(again, u"count", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(got, 287u);
    LONG r = 0;
    queryString(again, u"missing", &r);
    EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
    RegCloseKey(again);

    // Alpha was never created by name, yet it has a line of its own as the parent of Beta. The
    // values keep the order in which they were first set.
    EXPECT_EQ(RegistryText(), "[HKCR\\Alpha]\n[HKCR\\Alpha\\Beta]\n@=\"default\"\n\"Name\"=\"second\"\n"
                              "\"Count\"=dword:0000011f\n");
}

// "abcdef" plus its terminator is seven UTF-16 units, so 14 bytes are needed and the 4-byte buffer
// is refused. The size comes back through the same variable that carried the capacity in.
TEST_F(Registry, SmallBufferReportsTheSizeNeeded)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    setString(key, u"v", u"abcdef");
    BYTE small[4];
    DWORD size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    RegCloseKey(key);
}

// A still has B below it, so the plain delete is refused. C is a leaf and can be deleted by path,
// after which the tree call removes A together with B.
TEST_F(Registry, DeletingAKeyWithSubkeysNeedsTheTreeCall)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"A\\B\\C", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"A\\B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"A"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"A", 0, 0, &key), ERROR_FILE_NOT_FOUND);
    // Deleting a missing tree is reported as not found, so a caller that doesn't mind must accept
    // that code as well.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"A"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryText(), "");
}

// The handle outlives its key. A write through it must report the deletion instead of bringing the
// key back, and the handle still has to be closed.
TEST_F(Registry, AnOpenHandleToADeletedKeyFailsCleanly)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Gone", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Gone"), ERROR_SUCCESS);
    EXPECT_EQ(setString(key, u"v", u"x"), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

// The names are deliberately out of alphabetical order, so a store that sorted them would fail.
TEST_F(Registry, EnumerationFollowsCreationOrder)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"P", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    for (const char16_t* n : {u"zeta", u"alpha", u"mid"}) {
        HKEY child = nullptr;
        RegCreateKeyExW(key, n, 0, nullptr, 0, 0, nullptr, &child, nullptr);
        RegCloseKey(child);
        // The value has the same name as the subkey just created; the two are kept apart and
        // listed by separate calls.
        setString(key, n, u"v");
    }
    std::vector<std::u16string> keys, values;
    WCHAR name[16];
    for (DWORD i = 0;; ++i) {
        // The size is set again in each round because the call overwrites it: it goes in as the
        // capacity in characters and comes out as the length without the terminator. Left alone,
        // it would shrink to 4 after "zeta" and be too small for "alpha".
        DWORD size = 16;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        keys.emplace_back(name, size);
    }
    for (DWORD i = 0;; ++i) {
        DWORD size = 16;
        if (RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        values.emplace_back(name, size);
    }
    std::vector<std::u16string> expected = {u"zeta", u"alpha", u"mid"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(values, expected);
    RegCloseKey(key);
}

TEST_F(Registry, ChangesPersistInTheFileAndAreReadBackFromIt)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Q", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    setString(key, u"Quote", u"a \"b\" \\ c\nd");
    RegCloseKey(key);
    // The file is read while this process is still running, so the change must be on disk by now
    // and not wait for exit.
    std::string text = fileText(path());
    // Quotes and backslashes are escaped and the line break is written as \n, so a value always
    // fits on one line of the file.
    EXPECT_EQ(text, "[HKLM\\Software]\n[HKLM\\Software\\Q]\n\"Quote\"=\"a \\\"b\\\" \\\\ c\\nd\"\n");

    // Another process writes the file: the next call sees its contents.
    {
        // Truncating drops the Software keys written above. The last check of this test expects
        // them to be gone, so the file's contents replace what was held in memory instead of being
        // merged into it.
        std::ofstream f(path(), std::ios::trunc);
        f << "[HKCR\\Other]\n@=\"from file\"\n";
    }
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Other", 0, 0, &key), ERROR_SUCCESS);
    EXPECT_EQ(queryString(key, nullptr), u"from file");
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, 0, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DamagedLinesInTheFileAreSkipped)
{
    {
        std::ofstream f(path(), std::ios::trunc);
        // In order: a line of no known form, a value before any key, an unknown root, a good key
        // with a good value, a value without a proper name and data, a good number and an unclosed
        // key. The damaged line inside Good must not end that key, as the number after it still
        // belongs there. The number is hexadecimal, so 10 comes back as 00000010.
        f << "garbage\n\"orphan\"=\"x\"\n[HKXX\\Bad]\n[HKCR\\Good]\n\"ok\"=\"1\"\n\"broken=\"\n\"n\"=dword:10\n[HKCR\n";
    }
    EXPECT_EQ(RegistryText(), "[HKCR\\Good]\n\"ok\"=\"1\"\n\"n\"=dword:00000010\n");
}

// Refused are a null parent key, a missing place for the new handle, a REG_DWORD that isn't four
// bytes long, and a value type that this registry doesn't store.
TEST_F(Registry, BadArgumentsAreRefused)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(nullptr, u"x", 0, 0, &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"x", 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"x", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    BYTE three[3] = {};
    EXPECT_EQ(RegSetValueExW(key, u"d", 0, REG_DWORD, three, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(key, u"b", 0, 3 /* binary */, three, 3), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

} // namespace
