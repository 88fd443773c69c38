/*
 * Keeps a registry as a tree of nodes in memory, mirrored in a text file when an environment
 * variable names one. Calls on a key run through onKey, which locks the single store, reloads the
 * tree, walks the key's names down from its root and passes the node found to the call's own code.
 * Calls that change the tree end with save, which rewrites the whole file. Reloading throws nodes
 * away, so a key holds names and no node pointer. Without a file the tree in memory is the
 * registry.
 */
#include "platform/win32/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/com/WideText.h"

namespace win32 {

// What an HKEY points to. The path is looked up again on each call, so a key whose node was
// deleted gets ERROR_KEY_DELETED, and works again once the same path is recreated.
struct RegistryKey {
    int root;                          // 0 classes root, 1 local machine
    std::vector<std::u16string> path;  // names below the root
    // Set for the two static root keys, which RegCloseKey must not delete.
    bool predefined;
};

namespace {

// The type decides which field counts: text for REG_SZ, number for REG_DWORD. Text is held without
// a terminating 0, which copyData adds. An empty name is allowed and is written as '@'.
struct Value {
    std::u16string name;
    DWORD type;
    std::u16string text;
    DWORD number;
};

// Children sit behind pointers, so a Node* stays good while its siblings' vector grows. Values sit
// in the vector itself, so a Value* lasts only until the next insertion or removal.
struct Node {
    std::u16string name;
    std::vector<Value> values;
    std::vector<std::unique_ptr<Node>> children;

    // Ignores case. ensurePath asks here before it adds a node, so siblings never differ by case
    // alone.
    Node* child(std::u16string_view n) const
    {
        for (const auto& c : children)
            if (com::EqualNoCase(c->name, n))
                return c.get();
        return nullptr;
    }
    Value* value(std::u16string_view n)
    {
        for (Value& v : values)
            if (com::EqualNoCase(v.name, n))
                return &v;
        return nullptr;
    }
};

// Indexed by RegistryKey::root; parse repeats the same names and numbers, so the two must change
// together.
const char* const kRootNames[2] = {"HKCR", "HKLM"};

// The members do not lock. Callers hold the lock around load, save and text, and since the mutex
// is not recursive, code run by onKey must not call the public functions.
struct Store {
    std::mutex lock;
    Node roots[2];

    void clear()
    {
        for (Node& r : roots) {
            r.values.clear();
            r.children.clear();
        }
    }
};

Store& store()
{
    static Store* s = new Store; // never destroyed: keys may be closed during exit
    return *s;
}

// Null when the variable is unset or empty. It is read on each load and save, so a changed
// variable takes effect at the next call.
const char* registryFile()
{
    const char* f = std::getenv(kRegistryFileVariable);
    return f && *f ? f : nullptr;
}

// Text form: strings are quoted with backslash escapes for '\', '"' and line breaks.
void appendQuoted(std::string& out, std::u16string_view text)
{
    out += '"';
    // Works on UTF-8 bytes. Those of a multi-byte character are 0x80 or above, so none is mistaken
    // for a quote, backslash or line break.
    for (char c : com::Utf8FromWide(text)) {
        if (c == '\\' || c == '"')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    out += '"';
}

// Writes a header with the full path, then the values, then each child as a section of its own. A
// node without values still gets its header, which is what keeps empty keys alive across a reload.
void writeNode(std::string& out, const Node& node, const std::string& path)
{
    out += '[' + path + "]\n";
    for (const Value& v : node.values) {
        if (v.name.empty())
            out += '@';
        else
            appendQuoted(out, v.name);
        out += '=';
        if (v.type == REG_DWORD) {
            // "dword:" and eight hex digits with the terminator take 15 bytes. The number 10 gives
            // dword:0000000a, which parse reads back in base 16.
            char buf[20];
            std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.number));
            out += buf;
        } else {
            appendQuoted(out, v.text);
        }
        out += '\n';
    }
    for (const auto& c : node.children)
        writeNode(out, *c, path + '\\' + com::Utf8FromWide(c->name));
}

std::string text(const Store& s)
{
    std::string out;
    for (int r = 0; r < 2; ++r)
        for (const auto& c : s.roots[r].children)
            writeNode(out, *c, std::string(kRootNames[r]) + '\\' + com::Utf8FromWide(c->name));
    return out;
}

// Reads a quoted string at line[pos]; pos ends after the closing quote.
bool readQuoted(const std::string& line, size_t& pos, std::u16string& result)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    std::string raw;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            // Converted only when complete, because one character may be spread over several raw
            // bytes.
            result = com::WideFromUtf8(raw);
            return true;
        }
        if (c == '\\' && pos + 1 < line.size()) {
            char e = line[++pos];
            // Any escaped character other than n and r stands for itself, which covers the quote
            // and the backslash.
            raw += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            raw += c;
        }
    }
    return false;
}

// Follows the names from root and adds the nodes that are missing; existing ones keep their
// spelling. *created is only ever set to true, so the caller must start it at false. An empty list
// answers root itself.
Node* ensurePath(Node& root, const std::vector<std::u16string>& names, bool* created = nullptr)
{
    Node* node = &root;
    for (const std::u16string& n : names) {
        Node* next = node->child(n);
        if (!next) {
            node->children.push_back(std::make_unique<Node>());
            next = node->children.back().get();
            next->name = n;
            if (created)
                *created = true;
        }
        node = next;
    }
    return node;
}

std::vector<std::u16string> splitPath(std::u16string_view path)
{
    std::vector<std::u16string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Replaces the whole tree with what the content describes. Lines that do not fit the format are
// skipped without an error.
void parse(Store& s, const std::string& content)
{
    s.clear();
    Node* current = nullptr;
    size_t begin = 0;
    while (begin < content.size()) {
        size_t end = content.find('\n', begin);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            std::u16string path = com::WideFromUtf8(line.substr(1, line.size() - 2));
            std::vector<std::u16string> names = splitPath(path);
            // Reset before the checks, so that values under a refused header are dropped and do
            // not land in the section before it.
            current = nullptr;
            // A root name alone is not enough: [HKLM] splits into one name and is skipped.
            if (names.size() < 2)
                continue;
            int root = names[0] == u"HKCR" ? 0 : names[0] == u"HKLM" ? 1 : -1;
            if (root < 0)
                continue;
            names.erase(names.begin());
            current = ensurePath(s.roots[root], names);
            continue;
        }
        if (!current)
            continue;
        Value v{};
        size_t pos = 0;
        if (line[0] == '@')
            pos = 1;
        else if (!readQuoted(line, pos, v.name))
            continue;
        if (pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        // pos may now equal the line's length, which compare accepts; the check above keeps it
        // from going beyond, where compare would throw.
        if (line.compare(pos, 6, "dword:") == 0) {
            v.type = REG_DWORD;
            v.number = static_cast<DWORD>(std::strtoul(line.c_str() + pos + 6, nullptr, 16));
        } else if (readQuoted(line, pos, v.text)) {
            v.type = REG_SZ;
        } else {
            continue;
        }
        // When a name is repeated within a section, the last entry wins but keeps the first one's
        // place.
        if (Value* old = current->value(v.name))
            *old = v;
        else
            current->values.push_back(v);
    }
}

// With a file set, the file decides: it is read in full on each call, so changes made by other
// processes are seen. If it does not exist yet, the content stays empty and so does the tree.
void load(Store& s)
{
    const char* file = registryFile();
    if (!file)
        return;
    std::string content;
    if (FILE* f = std::fopen(file, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            content.append(buf, n);
        std::fclose(f);
    }
    parse(s, content);
}

int gWriteError = 0; // under the store's lock

// Not every failure sets errno, so EIO fills in for 0 and a nonzero gWriteError always means that
// a save failed.
LONG cannotWrite(int error)
{
    gWriteError = error ? error : EIO;
    return ERROR_CANTWRITE;
}

// Without a file there is nothing to do and the call succeeds. After a failed save the change
// exists in memory only, and the next load from the file drops it.
LONG save(Store& s)
{
    const char* file = registryFile();
    if (!file)
        return ERROR_SUCCESS;
    // Written beside the file and renamed over it, so a reader never sees half a registry.
    std::string temp = std::string(file) + ".new";
    // Cleared so that a failure that sets no errno is not reported with a stale one.
    errno = 0;
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return cannotWrite(errno);
    std::string content = text(s);
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose comes first in the expression so that it runs even after a short write. It also
    // flushes the buffer, so a full disk may show up only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), file) != 0) {
        // Copied before remove, which may change errno.
        const int error = errno;
        std::remove(temp.c_str());
        return cannotWrite(error);
    }
    return ERROR_SUCCESS;
}

// The position in the array equals the root number in each entry.
RegistryKey gRoots[2] = {{0, {}, true}, {1, {}, true}};

bool validKey(HKEY key) { return key != nullptr; }

// Null when a name on the way no longer exists. An empty path answers the root node.
Node* resolve(Store& s, HKEY key)
{
    Node* node = &s.roots[key->root];
    for (const std::u16string& n : key->path) {
        node = node->child(n);
        if (!node)
            return nullptr;
    }
    return node;
}

// Runs body(store, node) on the key's node with the store loaded and locked; body returns the result.
template <typename Body>
LONG onKey(HKEY key, Body&& body)
{
    try {
        Store& s = store();
        // Held until body returns, which makes load, change and save one step for the threads of
        // this process.
        std::lock_guard<std::mutex> guard(s.lock);
        // Must come before resolve: loading from a file destroys the nodes below the roots. For
        // the same reason body must not keep the node.
        load(s);
        Node* node = resolve(s, key);
        if (!node)
            return ERROR_KEY_DELETED;
        return body(s, *node);
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

// The new key copies its parent's path, so either may be closed first. The caller owns it until
// RegCloseKey.
HKEY openedBelow(HKEY key, const std::vector<std::u16string>& names)
{
    auto* opened = new RegistryKey{key->root, key->path, false};
    opened->path.insert(opened->path.end(), names.begin(), names.end());
    return opened;
}

std::u16string_view nameOf(const WCHAR* name) { return com::WideView(name); }

// Sizes count characters. On entry *size includes room for the terminator, and after success it
// does not: "Run" with *size 3 fails and sets it to 4; with 4 it succeeds and sets it to 3. A null
// buffer also gets ERROR_MORE_DATA and the size needed.
LONG copyName(const std::u16string& n, WCHAR* out, DWORD* size)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    if (!out || *size < n.size() + 1) {
        *size = static_cast<DWORD>(n.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(out, n.data(), n.size() * sizeof(WCHAR));
    out[n.size()] = 0;
    *size = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
}

// Sizes count bytes, including a string's terminator: "ab" needs (2 + 1) * 2 = 6. The type is
// stored even when the buffer proves too small.
LONG copyData(const Value& v, DWORD* type, BYTE* data, DWORD* size)
{
    if (type)
        *type = v.type;
    DWORD needed = v.type == REG_DWORD ? 4 : static_cast<DWORD>((v.text.size() + 1) * sizeof(WCHAR));
    // Without a buffer this is a question about the size, so it succeeds where copyName would
    // report ERROR_MORE_DATA.
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (!size)
        return ERROR_INVALID_PARAMETER;
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (v.type == REG_DWORD) {
        std::memcpy(data, &v.number, 4);
    } else {
        std::memcpy(data, v.text.data(), v.text.size() * sizeof(WCHAR));
        // Written bytewise, since a BYTE buffer need not be aligned for WCHAR.
        std::memset(data + v.text.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
    }
    *size = needed;
    return ERROR_SUCCESS;
}

} // namespace

HKEY ClassesRootKey() { return &gRoots[0]; }
HKEY LocalMachineKey() { return &gRoots[1]; }

// Creates all missing levels of subKey and saves only if at least one was added. When saving
// fails, *result stays null.
LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD, WCHAR*, DWORD, REGSAM, void*, HKEY* result,
                     DWORD* disposition)
{
    if (!validKey(key) || !result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return onKey(key, [&](Store& s, Node& base) -> LONG {
        std::vector<std::u16string> names = splitPath(nameOf(subKey));
        bool created = false;
        ensurePath(base, names, &created);
        if (created) {
            LONG saved = save(s);
            if (saved != ERROR_SUCCESS)
                return saved;
        }
        *result = openedBelow(key, names);
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

// Changes nothing and so never saves. A missing subkey gives ERROR_FILE_NOT_FOUND, while
// ERROR_KEY_DELETED means that the key passed in is itself gone.
LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD, REGSAM, HKEY* result)
{
    if (!validKey(key) || !result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return onKey(key, [&](Store&, Node& base) -> LONG {
        std::vector<std::u16string> names = splitPath(nameOf(subKey));
        Node* node = &base;
        for (const std::u16string& n : names) {
            node = node->child(n);
            if (!node)
                return ERROR_FILE_NOT_FOUND;
        }
        *result = openedBelow(key, names);
        return ERROR_SUCCESS;
    });
}

// Needs no lock: a key owns its names and no part of the store.
LONG RegCloseKey(HKEY key)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->predefined)
        delete key;
    return ERROR_SUCCESS;
}

namespace {

LONG deleteBelow(HKEY key, const WCHAR* subKey, bool tree)
{
    if (!validKey(key))
        return ERROR_INVALID_PARAMETER;
    return onKey(key, [&](Store& s, Node& base) -> LONG {
        Node* parent = &base;
        std::vector<std::u16string> names = splitPath(nameOf(subKey));
        // No names means the key itself. The tree form empties it but leaves the node, so the key
        // stays usable; the plain form refuses.
        if (names.empty()) {
            if (!tree)
                return ERROR_ACCESS_DENIED;
            parent->values.clear();
            parent->children.clear();
            return save(s);
        }
        // Stops one name early: for A\B\C parent ends at B, whose children are then searched for
        // C.
        for (size_t i = 0; i + 1 < names.size(); ++i) {
            parent = parent->child(names[i]);
            if (!parent)
                return ERROR_FILE_NOT_FOUND;
        }
        for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
            if (!com::EqualNoCase((*it)->name, names.back()))
                continue;
            // Only subkeys block a plain delete; values go with the key.
            if (!tree && !(*it)->children.empty())
                return ERROR_ACCESS_DENIED;
            // Frees the whole subtree and invalidates the iterator, so the loop must be left at
            // once.
            parent->children.erase(it);
            return save(s);
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

} // namespace

LONG RegDeleteKeyW(HKEY key, const WCHAR* subKey) { return deleteBelow(key, subKey, false); }
LONG RegDeleteTreeW(HKEY key, const WCHAR* subKey) { return deleteBelow(key, subKey, true); }

LONG RegSetValueExW(HKEY key, const WCHAR* name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (!validKey(key) || (type != REG_SZ && type != REG_DWORD))
        return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && (!data || size != 4))
        return ERROR_INVALID_PARAMETER;
    // A null pointer with size 0 is accepted and stores an empty string.
    if (type == REG_SZ && size && !data)
        return ERROR_INVALID_PARAMETER;
    return onKey(key, [&](Store& s, Node& node) -> LONG {
        Value v{std::u16string(nameOf(name)), type, {}, 0};
        if (type == REG_DWORD) {
            std::memcpy(&v.number, data, 4);
        } else {
            // An odd last byte is ignored: size 5 gives 2 units.
            size_t units = size / sizeof(WCHAR);
            std::u16string t(units, u'\0');
            if (units)
                std::memcpy(&t[0], data, units * sizeof(WCHAR));
            // Cuts at the first 0, so data with and without a terminator is stored alike, and
            // anything behind that 0 is lost.
            size_t zero = t.find(u'\0');
            if (zero != std::u16string::npos)
                t.resize(zero);
            v.text = t;
        }
        if (Value* old = node.value(v.name)) {
            // Overwriting keeps the spelling the value was first stored with, even if the caller's
            // differs in case.
            v.name = old->name;
            *old = v;
        } else {
            node.values.push_back(v);
        }
        return save(s);
    });
}

LONG RegQueryValueExW(HKEY key, const WCHAR* name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (!validKey(key))
        return ERROR_INVALID_PARAMETER;
    return onKey(key, [&](Store&, Node& node) -> LONG {
        Value* v = node.value(nameOf(name));
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        return copyData(*v, type, data, size);
    });
}

LONG RegDeleteValueW(HKEY key, const WCHAR* name)
{
    if (!validKey(key))
        return ERROR_INVALID_PARAMETER;
    return onKey(key, [&](Store& s, Node& node) -> LONG {
        std::u16string_view n = nameOf(name);
        for (auto it = node.values.begin(); it != node.values.end(); ++it) {
            if (com::EqualNoCase(it->name, n)) {
                node.values.erase(it);
                return save(s);
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

// The index is a position in creation order, which the file preserves. Deleting a subkey moves the
// later ones down by one, so a caller that deletes while counting upwards skips entries.
LONG RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD*, WCHAR*, DWORD*, FILETIME*)
{
    if (!validKey(key))
        return ERROR_INVALID_PARAMETER;
    return onKey(key, [&](Store&, Node& node) -> LONG {
        if (index >= node.children.size())
            return ERROR_NO_MORE_ITEMS;
        return copyName(node.children[index]->name, name, nameSize);
    });
}

LONG RegEnumValueW(HKEY key, DWORD index, WCHAR* name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataSize)
{
    if (!validKey(key))
        return ERROR_INVALID_PARAMETER;
    return onKey(key, [&](Store&, Node& node) -> LONG {
        if (index >= node.values.size())
            return ERROR_NO_MORE_ITEMS;
        const Value& v = node.values[index];
        // On success *nameSize becomes the length without terminator. If copyData then reports
        // ERROR_MORE_DATA, the caller must restore *nameSize before trying again, or the name no
        // longer fits.
        LONG r = copyName(v.name, name, nameSize);
        if (r != ERROR_SUCCESS)
            return r;
        return copyData(v, type, data, dataSize);
    });
}

// Counts direct children only, and either pointer may be null.
LONG RegQueryInfoKeyW(HKEY key, DWORD* subKeys, DWORD* values)
{
    if (!validKey(key))
        return ERROR_INVALID_PARAMETER;
    return onKey(key, [&](Store&, Node& node) -> LONG {
        if (subKeys)
            *subKeys = static_cast<DWORD>(node.children.size());
        if (values)
            *values = static_cast<DWORD>(node.values.size());
        return ERROR_SUCCESS;
    });
}

// Answers the same text that save writes, after a reload, so it shows what the file holds now.
std::string RegistryText()
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    load(s);
    return text(s);
}

// The errno value of the latest failed save. A later successful save does not reset it; only clear
// does.
int RegistryWriteError(bool clear)
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    const int error = gWriteError;
    if (clear)
        gWriteError = 0;
    return error;
}

// No load is needed, as the content is dropped anyway. The file is rewritten empty, not removed,
// and a failure shows only in RegistryWriteError.
void RegistryClear()
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.clear();
    save(s);
}

} // namespace win32
