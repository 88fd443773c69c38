/*
 * Parses a registry script and applies it to the registry. Run first turns the whole text into
 * trees of ScriptKey under their root keys, with Parser filling in the %name% replacements on the
 * way, and only then walks the trees with registerKey or unregisterKey. Replacements must
 * therefore be added before Register or Unregister is called. A syntax error leaves the registry
 * untouched, while a registry error stops the walk and leaves earlier changes in place.
 */
#include "platform/com/Registrar.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/com/WideText.h"
#include "platform/win32/registry.h"

namespace com {

namespace {

using namespace win32;

// A value given by the script: dword counts when number is set, text otherwise. For a key's
// default value, present tells an empty string from no value at all.
struct ScriptValue {
    bool present = false;
    bool number = false;
    std::u16string text;
    DWORD dword = 0;
};

struct ScriptKey {
    // ForceRemove clears the old key before registering; NoRemove keeps the key when
    // unregistering. Each flag matters in one direction only.
    enum Flag { Plain, ForceRemove, NoRemove } flag = Plain;
    std::u16string name;
    ScriptValue value;
    std::vector<std::pair<std::u16string, ScriptValue>> values;
    std::vector<ScriptKey> keys;
};

struct ScriptRoot {
    HKEY root;
    std::vector<ScriptKey> keys;
};

// A recursive descent parser with one forward-moving position. Its methods return false on a
// syntax error and do not rewind, so a failure ends the parse. It holds references to the text and
// the replacements, which must outlive it.
class Parser {
public:
    Parser(const std::string& text, const std::vector<std::pair<std::u16string, std::u16string>>& replacements)
        : m_text(text), m_replacements(replacements)
    {
    }

    bool Parse(std::vector<ScriptRoot>& roots)
    {
        for (;;) {
            skipSpace();
            // The end of the text is valid only here, between root blocks, so an empty script
            // succeeds with no roots.
            if (m_pos >= m_text.size())
                return true;
            std::u16string name;
            if (!readName(name))
                return false;
            ScriptRoot root;
            if (EqualNoCase(name, u"HKCR") || EqualNoCase(name, u"HKEY_CLASSES_ROOT"))
                root.root = HKEY_CLASSES_ROOT;
            else if (EqualNoCase(name, u"HKLM") || EqualNoCase(name, u"HKEY_LOCAL_MACHINE"))
                root.root = HKEY_LOCAL_MACHINE;
            else
                return false;
            if (!expect('{') || !readBody(root.keys, nullptr))
                return false;
            roots.push_back(std::move(root));
        }
    }

private:
    void skipSpace()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    // Skips white space even when the answer is no, but leaves the character itself in place.
    bool peek(char c)
    {
        skipSpace();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }
    bool expect(char c)
    {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }

    // Expands %name% without regard to case, and %% to a single percent sign: with NAME set to
    // Foo, "%name%.1 100%%" becomes "Foo.1 100%". An unknown name or an unpaired percent sign
    // fails.
    bool replace(const std::string& raw, std::u16string& out)
    {
        std::string result;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                result += raw[i];
                continue;
            }
            size_t end = raw.find('%', i + 1);
            if (end == std::string::npos)
                return false;
            if (end == i + 1) {
                result += '%';
            } else {
                std::u16string key = WideFromUtf8(raw.substr(i + 1, end - i - 1));
                const std::u16string* found = nullptr;
                for (const auto& r : m_replacements)
                    if (EqualNoCase(r.first, key))
                        found = &r.second;
                if (!found)
                    return false;
                result += Utf8FromWide(*found);
            }
            // Continues after the closing percent sign, so inserted text is not scanned again and
            // may itself contain percent signs.
            i = end;
        }
        out = WideFromUtf8(result);
        return true;
    }

    bool readQuoted(std::u16string& out)
    {
        if (!expect('\''))
            return false;
        std::string raw;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '\'') {
                // A doubled quote stands for one quote within the text: 'it''s' reads as it's.
                // Only a single one ends the token.
                if (m_pos < m_text.size() && m_text[m_pos] == '\'') {
                    raw += '\'';
                    ++m_pos;
                    continue;
                }
                return replace(raw, out);
            }
            raw += c;
        }
        return false;
    }

    bool readName(std::u16string& out)
    {
        skipSpace();
        if (m_pos >= m_text.size())
            return false;
        if (m_text[m_pos] == '\'')
            return readQuoted(out);
        std::string raw;
        // A name in braces ("{clsid}") is one token; a brace followed by white space opens a body.
        if (m_text[m_pos] == '{' && m_pos + 1 < m_text.size() &&
            !std::isspace(static_cast<unsigned char>(m_text[m_pos + 1]))) {
            size_t end = m_text.find('}', m_pos);
            if (end == std::string::npos)
                return false;
            raw = m_text.substr(m_pos, end + 1 - m_pos);
            m_pos = end + 1;
            return replace(raw, out);
        }
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (std::isspace(static_cast<unsigned char>(c)) || c == '=' || c == '{' || c == '}' || c == '\'')
                break;
            raw += c;
            ++m_pos;
        }
        // An empty bare token is an error, which also stops the parse at a stray '=' or '}'; an
        // empty name must be written as ''.
        return !raw.empty() && replace(raw, out);
    }

    bool readValue(ScriptValue& value)
    {
        std::u16string kind;
        if (!readName(kind))
            return false;
        value.present = true;
        // A string value has to be quoted, whereas a number may be quoted or bare.
        if (EqualNoCase(kind, u"s"))
            return readQuoted(value.text);
        if (!EqualNoCase(kind, u"d"))
            return false;
        value.number = true;
        std::u16string digits;
        if (peek('\'')) {
            if (!readQuoted(digits))
                return false;
        } else if (!readName(digits)) {
            return false;
        }
        std::string n = Utf8FromWide(digits);
        if (n.empty())
            return false;
        char* end = nullptr;
        // Base 0 lets the prefix choose the radix: 0x10 gives 16, 010 gives 8 and 10 gives 10.
        // Trailing characters, or a value that does not fit in 32 bits, are rejected.
        unsigned long long v = std::strtoull(n.c_str(), &end, 0);
        if (*end || v > 0xFFFFFFFFull)
            return false;
        value.dword = static_cast<DWORD>(v);
        return true;
    }

    // Reads entries up to and including the closing brace.
    bool readBody(std::vector<ScriptKey>& keys, ScriptKey* owner)
    {
        for (;;) {
            if (expect('}'))
                return true;
            std::u16string word;
            // Must be checked before readName consumes the quote. Quoting lets a key be called
            // 'val' or 'NoRemove' without being taken for a keyword.
            bool quoted = peek('\'');
            if (!readName(word))
                return false;
            if (!quoted && EqualNoCase(word, u"val")) {
                // The body of a root has no owning key, so named values are allowed only inside a
                // key.
                if (!owner)
                    return false;
                std::u16string name;
                ScriptValue value;
                if (!readName(name) || !expect('=') || !readValue(value))
                    return false;
                owner->values.emplace_back(std::move(name), std::move(value));
                continue;
            }
            ScriptKey key;
            if (!quoted && EqualNoCase(word, u"ForceRemove")) {
                key.flag = ScriptKey::ForceRemove;
                if (!readName(word))
                    return false;
            } else if (!quoted && EqualNoCase(word, u"NoRemove")) {
                key.flag = ScriptKey::NoRemove;
                if (!readName(word))
                    return false;
            }
            // The registry would take a backslash as a path through several keys, but each
            // ScriptKey must stand for exactly one level.
            if (word.find(u'\\') != std::u16string::npos)
                return false;
            key.name = word;
            // Both the value and the body are optional: a missing '=' or '{' just moves on, while
            // a malformed part after one fails.
            if (expect('=') && !readValue(key.value))
                return false;
            if (expect('{') && !readBody(key.keys, &key))
                return false;
            keys.push_back(std::move(key));
        }
    }

    const std::string& m_text;
    const std::vector<std::pair<std::u16string, std::u16string>>& m_replacements;
    size_t m_pos = 0;
};

HRESULT fromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

LONG setValue(HKEY key, const std::u16string& name, const ScriptValue& value)
{
    // A null name addresses the key's default value.
    const WCHAR* n = name.empty() ? nullptr : name.c_str();
    if (value.number)
        return RegSetValueExW(key, n, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.dword), 4);
    // The size is in bytes and includes the terminating null: "ab" is stored as (2 + 1) * 2 = 6
    // bytes.
    return RegSetValueExW(key, n, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>((value.text.size() + 1) * sizeof(WCHAR)));
}

// Creates the key, then its default value, named values and children, in that order. The loops run
// only while r is ERROR_SUCCESS, so the first error skips the rest but still passes through
// RegCloseKey.
LONG registerKey(HKEY parent, const ScriptKey& k)
{
    if (k.flag == ScriptKey::ForceRemove) {
        LONG r = RegDeleteTreeW(parent, k.name.c_str());
        // A key that did not exist yet is no error on a first registration.
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
            return r;
    }
    HKEY key = nullptr;
    LONG r = RegCreateKeyExW(parent, k.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    if (k.value.present)
        r = setValue(key, u"", k.value);
    for (size_t i = 0; r == ERROR_SUCCESS && i < k.values.size(); ++i)
        r = setValue(key, k.values[i].first, k.values[i].second);
    for (size_t i = 0; r == ERROR_SUCCESS && i < k.keys.size(); ++i)
        r = registerKey(key, k.keys[i]);
    RegCloseKey(key);
    return r;
}

// Undoes a key from the inside out: its named values first, then its children, then the key itself
// if nothing else lives below it. Parts already missing count as removed, so unregistering twice
// succeeds.
LONG unregisterKey(HKEY parent, const ScriptKey& k)
{
    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(parent, k.name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (r == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS; // nothing of it is there
    if (r != ERROR_SUCCESS)
        return r;
    for (const auto& v : k.values) {
        r = RegDeleteValueW(key, v.first.c_str());
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) {
            RegCloseKey(key);
            return r;
        }
    }
    for (const ScriptKey& child : k.keys) {
        r = unregisterKey(key, child);
        if (r != ERROR_SUCCESS) {
            RegCloseKey(key);
            return r;
        }
    }
    // Counted after the script's own children are gone. If another program added a subkey, the
    // count is 1 and the key stays, even one marked ForceRemove.
    DWORD subKeys = 0;
    r = RegQueryInfoKeyW(key, &subKeys, nullptr);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return r;
    if (k.flag == ScriptKey::NoRemove || subKeys > 0)
        return ERROR_SUCCESS;
    // The key has no subkeys by now, so this removes just the key and the values left in it, the
    // default one included.
    r = RegDeleteTreeW(parent, k.name.c_str());
    return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
}

} // namespace

void Registrar::AddReplacement(std::u16string key, std::u16string value)
{
    // Replacing in place keeps names unique regardless of case, so the latest value wins.
    for (auto& r : m_replacements) {
        if (EqualNoCase(r.first, key)) {
            r.second = std::move(value);
            return;
        }
    }
    m_replacements.emplace_back(std::move(key), std::move(value));
}

HRESULT Registrar::Register(const char* script) { return Run(script, true); }
HRESULT Registrar::Unregister(const char* script) { return Run(script, false); }

HRESULT Registrar::Run(const char* script, bool doRegister)
{
    if (!script)
        return E_INVALIDARG;
    try {
        std::string text(script);
        std::vector<ScriptRoot> roots;
        Parser parser(text, m_replacements);
        // Parsing finishes before the first registry call, so a bad script is refused as a whole.
        if (!parser.Parse(roots))
            return DISP_E_EXCEPTION;
        for (const ScriptRoot& root : roots) {
            for (const ScriptKey& key : root.keys) {
                // Keys are handled in script order in both directions, and the first error ends
                // the run.
                LONG r = doRegister ? registerKey(root.root, key) : unregisterKey(root.root, key);
                if (r != ERROR_SUCCESS)
                    return fromWin32(r);
            }
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace com
