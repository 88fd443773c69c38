/*
 * Checks that debug text reaches the installed sink, that null text adds nothing, and that a
 * replaced sink is handed back to its replacer.
 */
#include "platform/win32/debug_output.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DebugOutput, GoesToTheInstalledSinkAndIsDroppedWithoutOne)
{
    std::string seen;
    win32::DebugOutputSink old = win32::SetDebugOutputSink([&](const char* t) { seen += t; });
    win32::OutputDebugStringA("Bad password\n");
    win32::OutputDebugStringA(nullptr);
    win32::OutputDebugStringA("x");
    EXPECT_EQ(seen, "Bad password\nx");

    win32::DebugOutputSink mine = win32::SetDebugOutputSink(nullptr);
    EXPECT_TRUE(static_cast<bool>(mine)) << "the replaced sink is handed back";
    win32::OutputDebugStringA("dropped");
    EXPECT_EQ(seen, "Bad password\nx");
    // Put back at the end so that later tests find the sink they started with.
    win32::SetDebugOutputSink(old);
}

} // namespace
