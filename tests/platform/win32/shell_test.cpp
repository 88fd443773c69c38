/*
 * Checks case-blind text search, finding a loaded image's path from an address inside it, and
 * reading version blocks. The address of a zlib function stands for a known image: pathOf turns it
 * into a path, which the version test then queries. The query of a well-formed block uses one
 * filled in by hand on the stack.
 */
#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

#include "platform/win32/module.h"
#include "platform/win32/strings.h"
#include "platform/win32/version.h"

using namespace win32;

namespace {

TEST(StrStrIW, FindsWithoutRegardToCase)
{
    // The "aab" row makes the search start again after a partial match at 0, and an empty needle
    // matches at 0.
    struct Row {
        const char16_t* text;
        const char16_t* find;
        int at; // -1: not found
    } rows[] = {
        {u"page.html#Sheet 2", u"sheet", 10},
        {u"HTTP://x", u"http://", 0},
        {u"abc", u"", 0},
        {u"", u"a", -1},
        {u"abc", u"abcd", -1},
        {u"aab", u"ab", 1},
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", 0},
    };
    for (const Row& row : rows) {
        const WCHAR* found = StrStrIW(row.text, row.find);
        EXPECT_EQ(found ? found - row.text : -1, row.at);
    }
    EXPECT_EQ(StrStrIW(nullptr, u"a"), nullptr);
    EXPECT_EQ(StrStrIW(u"a", nullptr), nullptr);
}

std::u16string pathOf(const void* address)
{
    WCHAR path[MAX_PATH_CHARS + 1];
    DWORD n = GetModuleFileNameW(ModuleFromAddress(address), path, MAX_PATH_CHARS + 1);
    // A failed lookup returns 0, which gives an empty string here.
    return std::u16string(path, n);
}

TEST(ModuleName, TheFullPathOfTheImageHoldingAnAddress)
{
    std::u16string zlib = pathOf(reinterpret_cast<const void*>(&zlibVersion));
    ASSERT_FALSE(zlib.empty());
    EXPECT_EQ(zlib[0], u'/');
    EXPECT_NE(zlib.find(u"libz"), std::u16string::npos);

    WCHAR small[5];
    // Four characters and the terminator fill the buffer; a return equal to its size tells the
    // caller the path was cut.
    EXPECT_EQ(GetModuleFileNameW(ModuleFromAddress(reinterpret_cast<const void*>(&zlibVersion)), small, 5), 5u);
    EXPECT_EQ(small[4], 0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 0u);
    EXPECT_EQ(ModuleFromAddress(nullptr), nullptr);
}

TEST(VersionInformation, AnImageWithoutABlockHasNone)
{
    std::u16string zlib = pathOf(reinterpret_cast<const void*>(&zlibVersion));
    // Starts nonzero so that the later check proves the call wrote 0.
    DWORD handle = 1;
    EXPECT_EQ(GetFileVersionInfoSizeW(zlib.c_str(), &handle), 0u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"/nonexistent/lib.so", nullptr), 0u);
    EXPECT_EQ(GetFileVersionInfoSizeW(nullptr, nullptr), 0u);
    VersionResource r{};
    EXPECT_FALSE(GetFileVersionInfoW(zlib.c_str(), 0, sizeof r, &r));
}

TEST(VersionInformation, OnlyTheRootBlockOfAWellFormedBlockIsAnswered)
{
    VersionResource r{};
    r.length = sizeof(VersionResource);
    r.fixed.dwSignature = kFixedFileInfoSignature;
    r.fixed.dwProductVersionMS = 0x00130000;
    r.fixed.dwProductVersionLS = 0x00000035;
    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(&r, u"\\", &fixed, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(fixed)->dwProductVersionMS, 0x00130000u);
    EXPECT_FALSE(VerQueryValueW(&r, u"\\StringFileInfo", &fixed, &length));
    // The signature alone now decides, since nothing else in the block has changed.
    r.fixed.dwSignature = 0;
    EXPECT_FALSE(VerQueryValueW(&r, u"\\", &fixed, &length));
}

} // namespace
