/*
 * Sends text to a memory buffer or a COM stream through one interface, as UTF-8 in both cases. The
 * base class refuses each call, so a handler supports just what it overrides. The memory handler
 * appends on write and builds its String when text is next asked for; the stream handler remembers
 * a failure.
 */
#include "dwf/foundation/IOHandler.h"

#include <cstring>

namespace DWFUtil {

IOHandler::~IOHandler() = default;
uint32_t IOHandler::read(void*, uint32_t) { return Failed; }
uint32_t IOHandler::read(String&) { return Failed; }
uint32_t IOHandler::read(char16_t*, uint32_t) { return Failed; }
uint32_t IOHandler::read(char*, uint32_t) { return Failed; }
uint32_t IOHandler::write(const void*, uint32_t) { return Failed; }
uint32_t IOHandler::write(const String&) { return Failed; }
uint32_t IOHandler::write(const char16_t*) { return Failed; }
uint32_t IOHandler::write(const char*) { return Failed; }

const String& StringIOHandler::text() const
{
    // A run of writes costs one rebuild here, at the next request for the text.
    if (m_stale) {
        m_text = String(m_buffer.c_str(), true);
        m_stale = false;
    }
    return m_text;
}

uint32_t StringIOHandler::read(String& text)
{
    text = this->text();
    return Done;
}

namespace {

// At most size - 1 units, always terminated.
template <class C>
void copyTerminated(C* buffer, uint32_t size, const C* text, unsigned length)
{
    if (!buffer || size == 0)
        return;
    // One unit is kept for the terminator: size 4 and "abcdef" give "abc" and a zero. The readers
    // answer Done even when the text was cut.
    unsigned n = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, n * sizeof(C));
    buffer[n] = 0;
}

} // namespace

uint32_t StringIOHandler::read(char16_t* buffer, uint32_t size)
{
    const String& t = text();
    copyTerminated(buffer, size, t.toUtf16(), t.utf16Length());
    return Done;
}

uint32_t StringIOHandler::read(char* buffer, uint32_t size)
{
    copyTerminated(buffer, size, m_buffer.c_str(), static_cast<unsigned>(m_buffer.size()));
    return Done;
}

uint32_t StringIOHandler::write(const String& text)
{
    m_buffer.append(text.toUtf8(), text.utf8Length());
    m_stale = true;
    return Done;
}

uint32_t StringIOHandler::write(const char16_t* text) { return write(String(text, false)); }

uint32_t StringIOHandler::write(const char* text) { return write(String(text, false)); }

uint32_t IStreamIOHandler::write(const void* bytes, uint32_t count)
{
    if (!m_stream) {
        m_failed = true;
        return Failed;
    }
    if (count == 0)
        return Done;
    ULONG written = 0;
    // A short write fails even if the stream reports success, as FileIStream does for a partial
    // one. The flag is not reset, so one check after the last write covers them all.
    if (FAILED(m_stream->Write(bytes, count, &written)) || written != count) {
        m_failed = true;
        return Failed;
    }
    return Done;
}

uint32_t IStreamIOHandler::write(const String& text) { return write(text.toUtf8(), text.utf8Length()); }

uint32_t IStreamIOHandler::write(const char16_t* text) { return write(String(text, false)); }

uint32_t IStreamIOHandler::write(const char* text)
{
    // The cast selects the byte overload; without it this method would call itself. Null text
    // counts as 0 bytes.
    return write(static_cast<const void*>(text), text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

} // namespace DWFUtil
