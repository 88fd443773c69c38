#pragma once
// What the stand-in host records, reachable from any of its objects: the calls made on the
// object as text lines (with copied data), and for nodes the whole tree below them. Tests
// ask an object for IHostRecord and compare text.
#include <string>
#include <vector>

#include "platform/com/Variant.h"

namespace engine {

inline constexpr IID IID_IHostRecord = {0x3E2D6A10, 0x7C4B, 0x4F0E, {0x9A, 0x51, 0x2B, 0x8C, 0x44, 0x19, 0x6D, 0x02}};

struct IHostRecord : IUnknown {
    // Calls in order, one line each.
    virtual const std::vector<std::string>& Calls() = 0;
    // The object with its attributes and children, indented by depth.
    virtual std::string Tree() = 0;

protected:
    ~IHostRecord() = default;
};

// A VARIANT as text: I4 3, I2 1101, BOOL true, R8 2.5, "text", DISPATCH, EMPTY.
std::string VariantText(const VARIANT& value);
std::string Utf8(const WCHAR* text);
// A double with up to nine significant digits.
std::string NumberText(double value);
std::string Utf8(const std::u16string& text);

// The record of an object, null when it is not one of the host's.
IHostRecord* RecordOf(IUnknown* object);
std::vector<std::string> CallsOf(IUnknown* object);
std::string TreeOf(IUnknown* object);

} // namespace engine
