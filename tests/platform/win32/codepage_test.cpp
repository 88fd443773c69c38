/*
 * Checks the conversions between UTF-16 and code page 1252 in both directions. Each table row is
 * converted twice, first without a buffer to get the size and then into a buffer larger than
 * needed, and both calls must agree with the expected bytes. Guard bytes behind the expected end
 * show a write that goes too far. The remaining tests cover short buffers, the caller's default
 * character and refused arguments, where the result is 0.
 */
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table: the text, how its length is passed, and whether some character had to be
// replaced.
struct Conversion {
    const char* what;
    std::u16string text;
    bool terminated;      // pass -1 as the count (converts the terminating 0 too)
    std::string bytes;    // expected output, the 0 included when terminated
    bool used_default;
};

class CodePageConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(CodePageConversion, ConvertsAndSizes)
{
    const Conversion& c = GetParam();
    const int count = c.terminated ? -1 : static_cast<int>(c.text.size());

    // Set to true so that a row expecting false passes only if the call writes the flag.
    bool used = true;
    // No buffer and a size of 0 ask for the number of bytes needed; the flag is reported on this
    // call too.
    const int needed = win32::WideCharToMultiByte(win32::CP_ACP, 0, c.text.c_str(), count, nullptr, 0, nullptr, &used);
    EXPECT_EQ(needed, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(used, c.used_default);

    // The four spare bytes hold a value none of the expected results contain, so the one after the
    // result shows an overrun.
    std::string out(c.bytes.size() + 4, '\x7F');
    // Starts as the opposite of what is expected, so a flag left untouched fails.
    used = !c.used_default;
    const int written = win32::WideCharToMultiByte(win32::CP_ACP, 0, c.text.c_str(), count, out.data(),
                                                   static_cast<int>(out.size()), nullptr, &used);
    ASSERT_EQ(written, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(out.substr(0, written), c.bytes);
    EXPECT_EQ(out[written], '\x7F') << "wrote past the result";
    EXPECT_EQ(used, c.used_default);
}

// The row with a terminator builds its string with a length, since a plain literal would drop the
// final 0. In 1252 the byte 0x80 stands for the euro sign, so U+0080 has no byte left and becomes
// "?", while 0x81 is unassigned and carries U+0081 unchanged. A surrogate pair yields one "?" and
// not two. Cases are named by number because test names may not hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Windows1252, CodePageConversion,
    ::testing::Values(
        Conversion{"plain ASCII with terminator", u"Plan", true, std::string("Plan\0", 5), false},
        Conversion{"counted, no terminator", u"Plan", false, "Plan", false},
        Conversion{"Latin-1 range kept", u"caf\u00E9 \u00FF", false, "caf\xE9 \xFF", false},
        Conversion{"1252 specials", u"\u20AC\u2122\u0178\u2026", false, "\x80\x99\x9F\x85", false},
        Conversion{"unassigned 1252 bytes round-trip as C1", u"\u0081\u008D", false, "\x81\x8D", false},
        Conversion{"C1 with a 1252 glyph is unmappable", u"\u0080", false, "?", true},
        Conversion{"outside the code page", u"a\u4E2Db", false, "a?b", true},
        Conversion{"surrogate pair is one character", u"x\U0001F600y", false, "x?y", true},
        Conversion{"lone surrogate", u"\xD800z", false, "?z", true}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return "case" + std::to_string(info.index); });

TEST(CodePageConversion, TooSmallBufferFailsWithoutOverrun)
{
    char out[4] = {'#', '#', '#', '#'};
    // "Plan" with its terminator needs 5 bytes. The stated size of 3 keeps the fourth byte outside
    // the buffer, as a guard.
    EXPECT_EQ(win32::WideCharToMultiByte(win32::CP_ACP, 0, u"Plan", -1, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(out[3], '#');
    EXPECT_EQ(win32::WideCharToMultiByte(win32::CP_ACP, 0, u"Plan", -1, out, 4, nullptr, nullptr), 0)
        << "no room for the terminator";
}

TEST(CodePageConversion, DefaultCharacterIsTheCallers)
{
    char out[3] = {};
    const char star = '*';
    bool used = false;
    // One replaced character and the terminator make 2 bytes.
    EXPECT_EQ(win32::WideCharToMultiByte(1252, 0, u"\u4E2D", -1, out, 3, &star, &used), 2);
    EXPECT_EQ(out[0], '*');
    EXPECT_EQ(out[1], '\0');
    EXPECT_TRUE(used);
}

TEST(CodePageConversion, RefusesBadArguments)
{
    char out[8];
    // Each row has one bad argument in a call that would otherwise work; code page 0 is CP_ACP.
    struct Bad {
        const char* what;
        std::uint32_t code_page;
        std::uint32_t flags;
        const char16_t* text;
        int count;
        char* buffer;
        int size;
    } cases[] = {
        {"unknown code page", 65001, 0, u"a", -1, out, 8},
        {"flags", 0, 0x400, u"a", -1, out, 8},
        {"null source", 0, 0, nullptr, -1, out, 8},
        {"empty count", 0, 0, u"a", 0, out, 8},
        {"count below -1", 0, 0, u"a", -2, out, 8},
        {"negative size", 0, 0, u"a", -1, out, -1},
        {"null buffer with a size", 0, 0, u"a", -1, nullptr, 8},
    };
    for (const Bad& b : cases)
        EXPECT_EQ(win32::WideCharToMultiByte(b.code_page, b.flags, b.text, b.count, b.buffer, b.size, nullptr, nullptr), 0)
            << b.what;
}

TEST(CodePageConversion, BytesWidenThroughTheSameTable)
{
    const char bytes[] = "caf\xE9 \x80\x81\x9F";
    // The length is explicit and leaves out the terminator, which is checked by itself below.
    const std::u16string expected(u"caf\u00E9 \u20AC\u0081\u0178", 8);
    for (std::uint32_t page : {win32::CP_ACP, win32::CP_THREAD_ACP, win32::CP_1252}) {
        // Eight characters and the terminator, counted in UTF-16 units.
        EXPECT_EQ(win32::MultiByteToWideChar(page, 0, bytes, -1, nullptr, 0), 9);
        // One unit more than the result needs, kept as a guard.
        std::u16string out(10, u'#');
        ASSERT_EQ(win32::MultiByteToWideChar(page, 0, bytes, -1, out.data(), 10), 9);
        EXPECT_EQ(out.substr(0, 8), expected);
        EXPECT_EQ(out[8], u'\0');
        EXPECT_EQ(out[9], u'#') << "wrote past the result";
    }
    // Three units do not fit into two, and the failed call must leave the first unit as it was.
    char16_t small[3] = {u'#', u'#', u'#'};
    EXPECT_EQ(win32::MultiByteToWideChar(win32::CP_ACP, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(small[0], u'#');
    // From here the buffer is large enough, so the refusals come from the code page, the flags,
    // the null source and the count of 0.
    EXPECT_EQ(win32::MultiByteToWideChar(437, 0, "abc", 3, small, 3), 0);
    EXPECT_EQ(win32::MultiByteToWideChar(win32::CP_ACP, 1, "abc", 3, small, 3), 0);
    EXPECT_EQ(win32::MultiByteToWideChar(win32::CP_ACP, 0, nullptr, 3, small, 3), 0);
    EXPECT_EQ(win32::MultiByteToWideChar(win32::CP_ACP, 0, "abc", 0, small, 3), 0);
}

} // namespace
