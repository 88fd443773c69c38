/*
 * Passes debug text to one replaceable sink shared by the whole process.
 */
#include "platform/win32/debug_output.h"

#include <mutex>
#include <utility>

namespace win32 {

namespace {

std::mutex& sinkLock()
{
    static std::mutex m;
    return m;
}

DebugOutputSink& currentSink()
{
    static DebugOutputSink sink;
    return sink;
}

} // namespace

void OutputDebugStringA(const char* text)
{
    if (!text)
        return;
    // Held while the sink runs, so a sink must not itself call OutputDebugStringA or
    // SetDebugOutputSink.
    std::lock_guard<std::mutex> guard(sinkLock());
    if (currentSink())
        currentSink()(text);
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    std::lock_guard<std::mutex> guard(sinkLock());
    DebugOutputSink old = std::move(currentSink());
    currentSink() = std::move(sink);
    return old;
}

} // namespace win32
