#pragma once
// The registrar: runs a registry script, the text a module carries to describe its registry
// entries. The subset understood:
//   script   := root*
//   root     := ("HKCR" | "HKEY_CLASSES_ROOT" | "HKLM" | "HKEY_LOCAL_MACHINE") "{" key* "}"
//   key      := ["ForceRemove" | "NoRemove"] name ["=" value] ["{" (key | "val" name "=" value)* "}"]
//   value    := "s" quoted | "d" (quoted | number)
//   name     := quoted | "{" text "}" | a run of characters up to white space, "=", "{" or "}"
// A quoted text is in single quotes, '' standing for one. Every %NAME% in names and texts is
// replaced from the replacement table ("%%" is one "%"); an unknown name is an error.
// Registering creates keys and sets values; a ForceRemove key is deleted with everything
// below it first. Unregistering deletes named values and then each key that has no subkeys
// left, keeping NoRemove keys and whatever other writers put below a key. The whole script
// is parsed before anything is changed, so a script with an error changes nothing.
#include <string>
#include <vector>

#include "platform/com/HResult.h"

namespace com {

class Registrar {
public:
    void AddReplacement(std::u16string key, std::u16string value);
    void ClearReplacements() { m_replacements.clear(); }

    // S_OK; DISP_E_EXCEPTION for a script it cannot read; a registry failure as
    // HRESULT_FROM_WIN32.
    HRESULT Register(const char* script);
    HRESULT Unregister(const char* script);

private:
    HRESULT Run(const char* script, bool doRegister);

    std::vector<std::pair<std::u16string, std::u16string>> m_replacements;
};

constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);

} // namespace com
