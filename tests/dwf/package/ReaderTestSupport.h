#pragma once
// Fixtures of the package reader tests: packages written to a private folder, a capture of
// the debugger output, and a drain of a member stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dwf/foundation/DwfResult.h"
#include "dwf/package/PackageReader.h"
#include "platform/com/HResult.h"
#include "platform/win32/debug_output.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"

namespace readertest {

constexpr const char* kPrefix = "(DWF V06.00)";

inline DWFUtil::String s(const std::string& text) { return DWFUtil::String(text.c_str()); }

inline ziptest::Member member(const std::string& name, const std::string& data, int method = 8,
                              const std::string& password = "")
{
    ziptest::Member m;
    m.name = name;
    m.data = data;
    m.method = method;
    m.password = password;
    return m;
}

// Collects what goes to the debugger while it lives.
class DebugCapture {
public:
    DebugCapture()
    {
        m_old = win32::SetDebugOutputSink([this](const char* text) { m_text += text; });
    }
    ~DebugCapture() { win32::SetDebugOutputSink(m_old); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    const std::string& text() const { return m_text; }

private:
    win32::DebugOutputSink m_old;
    std::string m_text;
};

// What reading a stream to its end came to: the first failure (or S_OK) and the bytes.
struct Drained {
    HRESULT hr = S_OK;
    std::string bytes;
};

inline Drained drain(IStream* stream, uint32_t chunk)
{
    Drained d;
    std::vector<char> buffer(chunk);
    for (;;) {
        ULONG got = 0;
        d.hr = stream->Read(buffer.data(), chunk, &got);
        if (FAILED(d.hr) || got == 0)
            break;
        d.bytes.append(buffer.data(), got);
    }
    return d;
}

// Reads a member through a fresh reader's member stream.
inline Drained readMember(const std::string& path, const std::string& password, const std::string& name,
                          uint32_t chunk = 65536)
{
    DWFReader::DwfReader reader(DWFUtil::String(path.c_str()), DWFUtil::String(password.c_str()));
    IStream* stream = reader.openEntryStream(DWFUtil::String(name.c_str()), false);
    Drained d = drain(stream, chunk);
    stream->Release();
    return d;
}

// Runs body and answers the bare DwfResult code it threw, 0 when it threw none.
template <class F>
int32_t thrownCode(F&& body)
{
    return DWF::ThrownCode(std::forward<F>(body));
}

// A private folder that receives the packages a test writes.
class PackageTest : public ::testing::Test {
protected:
    std::string writeBytes(const std::string& bytes)
    {
        const std::string path = m_dir.file("p" + std::to_string(++m_count) + ".dwf");
        ziptest::writeFile(path, bytes);
        return path;
    }
    std::string write(const std::vector<ziptest::Member>& members, const std::string& prefix = kPrefix)
    {
        return writeBytes(ziptest::buildArchive(members, prefix));
    }

    ziptest::TempDir m_dir;
    int m_count = 0;
};

// Points $TMPDIR at a folder while it lives, so that a reader's own folder lands where a test
// can see all of it.
class TempFolderRedirect {
public:
    explicit TempFolderRedirect(const std::string& folder)
    {
        const char* old = std::getenv("TMPDIR");
        m_old = old ? old : "";
        m_had = old != nullptr;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempFolderRedirect()
    {
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TempFolderRedirect(const TempFolderRedirect&) = delete;
    TempFolderRedirect& operator=(const TempFolderRedirect&) = delete;

private:
    std::string m_old;
    bool m_had = false;
};

// The files in a folder, without "." and "..".
std::vector<std::string> filesIn(const std::string& folder);
bool exists(const std::string& path);
// Permission bits of a path, or -1.
int modeOf(const std::string& path);

} // namespace readertest
