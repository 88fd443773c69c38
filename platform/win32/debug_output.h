#pragma once
// Stand-in for the debugger output. Text goes to a sink that tests and tools may replace;
// without one it is dropped, as it is on a system where no debugger listens.
#include <functional>

namespace win32 {

using DebugOutputSink = std::function<void(const char* text)>;

void OutputDebugStringA(const char* text);

// Installs the sink (an empty function drops the text) and answers the one it replaces.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

} // namespace win32
