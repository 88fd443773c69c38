#pragma once
// Byte and text sink (and source) that the XML writer emits through. Implementations
// answer 1 for success; the base answers -1 for everything.
#include <cstdint>
#include <string>

#include "dwf/foundation/String.h"
#include "platform/com/Stream.h"

namespace DWFUtil {

class IOHandler {
public:
    static constexpr uint32_t Failed = static_cast<uint32_t>(-1);
    static constexpr uint32_t Done = 1;

    virtual ~IOHandler();
    virtual uint32_t read(void* buffer, uint32_t size);
    virtual uint32_t read(String& text);
    virtual uint32_t read(char16_t* buffer, uint32_t size);
    virtual uint32_t read(char* buffer, uint32_t size);
    virtual uint32_t write(const void* bytes, uint32_t count);
    virtual uint32_t write(const String& text);
    virtual uint32_t write(const char16_t* text);
    virtual uint32_t write(const char* text);
};

// Collects the text in a String.
class StringIOHandler : public IOHandler {
public:
    StringIOHandler() = default;

    using IOHandler::read;
    using IOHandler::write;
    uint32_t read(String& text) override;
    uint32_t read(char16_t* buffer, uint32_t size) override;
    uint32_t read(char* buffer, uint32_t size) override;
    uint32_t write(const String& text) override;
    uint32_t write(const char16_t* text) override;
    uint32_t write(const char* text) override;

    const String& text() const;

private:
    // Collected as UTF-8 bytes: appending to a String piece by piece would copy it each time.
    std::string m_buffer;
    mutable String m_text;
    mutable bool m_stale = false;
};

// Writes the text as UTF-8 into a COM stream (a FileIStream for a file); does not own it.
class IStreamIOHandler : public IOHandler {
public:
    explicit IStreamIOHandler(IStream* stream) : m_stream(stream) {}

    using IOHandler::write;
    uint32_t write(const void* bytes, uint32_t count) override;
    uint32_t write(const String& text) override;
    uint32_t write(const char16_t* text) override;
    uint32_t write(const char* text) override;

    // True once a write fell short or failed.
    bool failed() const { return m_failed; }

private:
    IStream* m_stream;
    bool m_failed = false;
};

} // namespace DWFUtil
