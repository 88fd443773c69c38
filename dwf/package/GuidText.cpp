/*
 * Makes identifiers and formats them as text. The String overload chains the other two functions:
 * NewGuid supplies the value, the GUID overload formats it, and the result is stored in the
 * caller's string.
 */
#include "dwf/package/GuidText.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win32/tick.h"
#include "platform/win32/uuid.h"

namespace DWFUtil {

namespace {
bool g_seeded = false;
}

GUID NewGuid()
{
    GUID guid{};
    // Only this status leads to the fallback. A tick count of 0x12345678 gives Data1 0x1234, Data2
    // 0x3456 and Data3 0x5678.
    if (win32::UuidCreate(&guid) == win32::RPC_S_UUID_NO_ADDRESS) {
        uint32_t t = win32::GetTickCount();
        // Seeded from the tick count rather than a constant, so that two processes do
        // not draw the same bytes.
        if (!g_seeded) {
            // Seeded once per process: seeding again within the same tick would repeat the same
            // Data4 bytes.
            std::srand(t);
            g_seeded = true;
        }
        guid.Data1 = t >> 16;
        guid.Data2 = static_cast<uint16_t>((t >> 8) & 0xFFFF);
        guid.Data3 = static_cast<uint16_t>(t & 0xFFFF);
        for (int i = 0; i < 8; ++i)
            guid.Data4[i] = static_cast<uint8_t>(std::rand() & 0xFF);
    }
    return guid;
}

// For 00112233-4455-6677-8899-AABBCCDDEEFF the compact form is FFEEDDCCBBAA99886677445500112233:
// Data4 backwards, then Data3, Data2 and Data1.
String GuidText(const GUID& g, bool compact)
{
    char text[40];
    if (compact)
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X%02X%02X%04X%04X%08X", g.Data4[7], g.Data4[6],
                      g.Data4[5], g.Data4[4], g.Data4[3], g.Data4[2], g.Data4[1], g.Data4[0], g.Data3, g.Data2,
                      static_cast<unsigned>(g.Data1));
    else
        std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                      static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                      g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return String(text);
}

// The returned reference is out itself, so it is valid only as long as the caller's string.
const String& GuidText(String& out, bool compact)
{
    out = GuidText(NewGuid(), compact);
    return out;
}

} // namespace DWFUtil
