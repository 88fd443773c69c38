/*
 * Checks how identifiers become text, both for a fixed value and for newly made ones, and how they
 * are made when the system call fails. Two helpers check the compact and the dashed shape. The
 * failure is simulated by a switch that has to be reset, or later tests would see it too.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "dwf/package/GuidText.h"
#include "platform/win32/uuid.h"

namespace {

// The cast is needed because isdigit is undefined for negative char values.
bool isUpperHex(char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'); }

void expectCompact(const std::string& s)
{
    ASSERT_EQ(s.size(), 32u) << s;
    for (char c : s)
        EXPECT_TRUE(isUpperHex(c)) << s;
}

void expectDashed(const std::string& s)
{
    ASSERT_EQ(s.size(), 36u) << s;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(s[i], '-') << s;
        else
            EXPECT_TRUE(isUpperHex(s[i])) << s;
    }
}

TEST(GuidText, BothFormsOfAKnownIdentifier)
{
    GUID g{0x00112233u, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
    EXPECT_STREQ(DWFUtil::GuidText(g, false).toUtf8(), "00112233-4455-6677-8899-AABBCCDDEEFF");
    // The compact form takes the parts from last to first. The eight bytes of Data4 are reversed,
    // but 6677, 4455 and 00112233 keep their own digit order.
    EXPECT_STREQ(DWFUtil::GuidText(g, true).toUtf8(), "FFEEDDCCBBAA99886677445500112233");
}

TEST(GuidText, NewIdentifiersHaveTheirShapeAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        DWFUtil::String compact, dashed;
        DWFUtil::GuidText(compact, true);
        DWFUtil::GuidText(dashed, false);
        expectCompact(compact.toUtf8());
        expectDashed(dashed.toUtf8());
        seen.insert(compact.toUtf8());
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(GuidText, FallbackWhenTheSystemCannotMakeOne)
{
    win32::SetUuidCreateNoAddress(true);
    GUID a = DWFUtil::NewGuid();
    GUID b = DWFUtil::NewGuid();
    DWFUtil::String text;
    DWFUtil::GuidText(text, false);
    win32::SetUuidCreateNoAddress(false);
    // The tick count fills the first three parts: they overlap by one byte each.
    EXPECT_EQ((a.Data1 & 0xFF), static_cast<uint32_t>(a.Data2 >> 8));
    // For example, the parts 0x1234, 0x3456 and 0x5678 share 0x34 and then 0x56.
    EXPECT_EQ(static_cast<uint32_t>(a.Data2 & 0xFF), static_cast<uint32_t>(a.Data3 >> 8));
    EXPECT_LE(a.Data1, 0xFFFFu);
    // The random part moves on between calls.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(a.Data4), 8),
              std::string(reinterpret_cast<const char*>(b.Data4), 8));
    expectDashed(text.toUtf8());
}

TEST(UuidCreate, RandomVersionAndVariantBits)
{
    GUID g{};
    ASSERT_EQ(win32::UuidCreate(&g), win32::RPC_S_OK);
    // The top four bits of Data3 hold version 4, and the top two bits of Data4 hold binary 10, the
    // variant.
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] >> 6, 2);
    EXPECT_EQ(win32::UuidCreate(nullptr), win32::RPC_S_UUID_NO_ADDRESS);
}

} // namespace
