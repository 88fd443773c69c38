/*
 * Turns host values into text and reaches the record kept behind a COM object. CallsOf and TreeOf
 * both go through RecordOf, and give an empty result when the object is null or does not answer
 * for IID_IHostRecord.
 */
#include "engine/HostRecord.h"

#include <cstdio>

#include "platform/com/WideText.h"

namespace engine {

std::string Utf8(const WCHAR* text) { return com::Utf8FromWide(com::WideView(text)); }
std::string Utf8(const std::u16string& text) { return com::Utf8FromWide(text); }

std::string NumberText(double value)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", value);
    return buf;
}

std::string VariantText(const VARIANT& v)
{
    char buf[64];
    switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: std::snprintf(buf, sizeof buf, "I2 %d", v.iVal); return buf;
    case VT_I4: std::snprintf(buf, sizeof buf, "I4 %d", v.lVal); return buf;
    case VT_UI1: std::snprintf(buf, sizeof buf, "UI1 %u", v.bVal); return buf;
    case VT_R4: std::snprintf(buf, sizeof buf, "R4 %.9g", v.fltVal); return buf;
    case VT_R8: std::snprintf(buf, sizeof buf, "R8 %.17g", v.dblVal); return buf;
    // VARIANT_TRUE is -1, so another non-zero value, such as 1, is shown as odd instead of passing
    // for true.
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? "BOOL true" : v.boolVal ? "BOOL odd" : "BOOL false";
    case VT_BSTR: return "\"" + Utf8(v.bstrVal) + "\"";
    case VT_DISPATCH: return v.punkVal ? "DISPATCH" : "DISPATCH null";
    case VT_UNKNOWN: return v.punkVal ? "UNKNOWN" : "UNKNOWN null";
    // A type without a case is shown by its number alone, its content left out.
    default: std::snprintf(buf, sizeof buf, "VT %u", v.vt); return buf;
    }
}

// The returned pointer carries no reference of its own: use it while object is held, and do not
// release it.
IHostRecord* RecordOf(IUnknown* object)
{
    if (!object)
        return nullptr;
    IHostRecord* record = nullptr;
    if (FAILED(object->QueryInterface(IID_IHostRecord, reinterpret_cast<void**>(&record))))
        return nullptr;
    record->Release(); // the caller holds the object, which keeps the record alive
    return record;
}

std::vector<std::string> CallsOf(IUnknown* object)
{
    IHostRecord* r = RecordOf(object);
    return r ? r->Calls() : std::vector<std::string>{};
}

std::string TreeOf(IUnknown* object)
{
    IHostRecord* r = RecordOf(object);
    return r ? r->Tree() : std::string();
}

} // namespace engine
