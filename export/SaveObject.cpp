/*
 * Reads host VARIANT values as numbers: TsVariantLong copies the 32-bit integer kinds directly and
 * sends the rest through TsVariantNumber, which widens them to double.
 */
#include "export/SaveObject.h"

#include "filter/ImportTruncate.h"

// On false, number is left untouched. A VT_BOOL gives its stored value, so VARIANT_TRUE reads as
// -1, not 1.
bool TsVariantNumber(const VARIANT& value, double& number)
{
    switch (value.vt) {
    case VT_I2: number = value.iVal; return true;
    case VT_I4: number = value.lVal; return true;
    case VT_INT: number = value.intVal; return true;
    case VT_UI1: number = value.bVal; return true;
    case VT_I1: number = value.cVal; return true;
    case VT_UI2: number = value.uiVal; return true;
    case VT_UI4: number = value.ulVal; return true;
    case VT_UINT: number = value.uintVal; return true;
    case VT_R4: number = value.fltVal; return true;
    case VT_R8: number = value.dblVal; return true;
    case VT_BOOL: number = value.boolVal; return true;
    default: return false;
    }
}

bool TsVariantLong(const VARIANT& value, LONG& number)
{
    // Integer kinds keep every bit (a colour held as VT_UI4 keeps its top byte).
    switch (value.vt) {
    case VT_I4: number = value.lVal; return true;
    case VT_INT: number = value.intVal; return true;
    case VT_UI4: number = static_cast<LONG>(value.ulVal); return true;
    case VT_UINT: number = static_cast<LONG>(value.uintVal); return true;
    default: break;
    }
    // Through a double, a VT_UI4 of 0xFF000000 would saturate; NaN has no integer value and is
    // refused.
    double d = 0.0;
    if (!TsVariantNumber(value, d) || std::isnan(d))
        return false;
    number = ImportTruncate32(d);
    return true;
}
