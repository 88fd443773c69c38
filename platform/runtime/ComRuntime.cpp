/*
 * Provides the COM entry points for turning a class id or program name into an object. A program
 * name is resolved to a class id, the class id to a class factory, and CoCreateInstance asks that
 * factory for the object. At both lookup steps, entries registered in the process come before
 * those in the registry, where a class id leads to a shared library that is loaded on demand.
 * Registered factories, names and loaded libraries live in one Runtime object behind one lock.
 */
#include "platform/com/ComRuntime.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "platform/com/WideText.h"
#include "platform/win32/registry.h"

namespace {

// Each entry owns one reference to its factory, taken by CoRegisterClassObject and given back by
// CoRevokeClassObject.
struct RegisteredClass {
    CLSID clsid;
    IUnknown* factory;
    DWORD cookie;
};

struct NamedClass {
    std::u16string progId;
    CLSID clsid;
};

struct LoadedServer {
    std::string path;
    void* handle;
};

struct Runtime {
    // Recursive because factories and DllCanUnloadNow are called with the lock held and may call
    // back into these functions on the same thread.
    std::recursive_mutex lock;
    std::vector<RegisteredClass> classes;
    std::vector<NamedClass> progIds;
    std::vector<LoadedServer> servers;
    DWORD nextCookie = 1;
};

Runtime& runtime()
{
    static Runtime* r = new Runtime; // outlives every static destructor that may release objects
    return *r;
}

// The caller must make sure that digits units can be read. Eight digits fill value exactly; more
// would push the first ones out.
bool readHex(const char16_t* text, int digits, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int d = com::HexDigitValue(text[i]);
        if (d < 0)
            return false;
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    return true;
}

// Reads the default value of a registry key below HKEY_CLASSES_ROOT.
bool classesRootDefault(const std::u16string& path, std::u16string& value)
{
    using namespace win32;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    bool ok = false;
    // The first query only learns type and size; a value that is not a plain string is refused
    // before its data is read.
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // The extra zeroed unit ends the text even if the value was stored without its terminator,
        // which WideView relies on to stop.
        std::vector<BYTE> data(size + sizeof(WCHAR));
        if (RegQueryValueExW(key, nullptr, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            value = com::WideView(reinterpret_cast<const char16_t*>(data.data()));
            ok = true;
        }
    }
    RegCloseKey(key);
    return ok;
}

std::u16string guidText(REFGUID guid)
{
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

using GetClassObjectEntry = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadEntry = HRESULT (*)();

} // namespace

HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

// A request for 0 bytes still gets a block, so null means only that memory ran out.
void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

int StringFromGUID2(REFGUID guid, LPOLESTR text, int max)
{
    // The text takes 38 units and its terminator one more; the returned count of 39 includes the
    // terminator.
    if (!text || max < 39)
        return 0;
    static const char digits[] = "0123456789ABCDEF";
    int n = 0;
    // Writes the highest digit first and pads with zeros: 0x1F with count 4 becomes 001F.
    auto put = [&](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            text[n++] = static_cast<WCHAR>(digits[(value >> (i * 4)) & 0xF]);
    };
    text[n++] = u'{';
    put(guid.Data1, 8);
    text[n++] = u'-';
    put(guid.Data2, 4);
    text[n++] = u'-';
    put(guid.Data3, 4);
    text[n++] = u'-';
    // The first two bytes of Data4 form the fourth group, and the other six follow the last dash.
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    text[n++] = u'-';
    for (int i = 2; i < 8; ++i)
        put(guid.Data4[i], 2);
    text[n++] = u'}';
    text[n++] = 0;
    return n;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    // Cleared first, so a text that fails to parse leaves an all-zero id instead of the caller's
    // old value.
    std::memset(clsid, 0, sizeof *clsid);
    std::u16string_view t = com::WideView(text);
    // The length is tested first, which keeps the fixed offsets here and below inside the text. A
    // null text gives an empty view and fails here too.
    if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' || t[19] != u'-' ||
        t[24] != u'-')
        return CO_E_CLASSSTRING;
    const char16_t* p = t.data();
    uint32_t v;
    // Collected separately and copied out only at the end, so a bad digit late in the text never
    // leaves a half-filled id.
    GUID g{};
    if (!readHex(p + 1, 8, v))
        return CO_E_CLASSSTRING;
    g.Data1 = v;
    if (!readHex(p + 10, 4, v))
        return CO_E_CLASSSTRING;
    g.Data2 = static_cast<uint16_t>(v);
    if (!readHex(p + 15, 4, v))
        return CO_E_CLASSSTRING;
    g.Data3 = static_cast<uint16_t>(v);
    // Positions of the byte pairs; the jump from 22 to 25 steps over the dash at 24.
    const int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!readHex(p + offsets[i], 2, v))
            return CO_E_CLASSSTRING;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *clsid = g;
    return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    std::memset(clsid, 0, sizeof *clsid);
    try {
        std::u16string_view name = com::WideView(progId);
        if (name.empty())
            return CO_E_CLASSSTRING;
        {
            Runtime& r = runtime();
            std::lock_guard<std::recursive_mutex> guard(r.lock);
            for (const NamedClass& c : r.progIds) {
                if (com::EqualNoCase(c.progId, name)) {
                    *clsid = c.clsid;
                    return S_OK;
                }
            }
        }
        // The lock is already released here: only the list of registered names needs it, not the
        // registry lookup.
        std::u16string value;
        if (!classesRootDefault(std::u16string(name) + u"\\CLSID", value))
            return CO_E_CLASSSTRING;
        return CLSIDFromString(value.c_str(), clsid);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    try {
        Runtime& r = runtime();
        std::unique_lock<std::recursive_mutex> guard(r.lock);
        // Registered factories are tried before context is looked at, so they are found whatever
        // context the caller passes.
        for (const RegisteredClass& c : r.classes)
            if (c.clsid == clsid)
                return c.factory->QueryInterface(riid, object);
        if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
            return REGDB_E_CLASSNOTREG;
        std::u16string path;
        if (!com::InprocServerPath(clsid, path))
            return REGDB_E_CLASSNOTREG;
        std::string file = com::Utf8FromWide(path);
        void* handle = nullptr;
        // Reusing the handle keeps one dlopen per listed path, which the single dlclose in
        // CoFreeUnusedLibraries balances. Paths are compared as text, so two spellings of one file
        // make two entries.
        for (const LoadedServer& s : r.servers)
            if (s.path == file)
                handle = s.handle;
        if (!handle) {
            // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and
            // RTLD_LOCAL keeps the server's symbols from resolving those of libraries loaded
            // later.
            handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return CO_E_DLLNOTFOUND;
            r.servers.push_back({file, handle});
        }
        auto entry = reinterpret_cast<GetClassObjectEntry>(dlsym(handle, "DllGetClassObject"));
        if (!entry)
            return CO_E_ERRORINDLL;
        // The server's own code runs without the lock, so a slow or nested class lookup in it does
        // not hold up other threads.
        guard.unlock();
        return entry(clsid, riid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, riid, object);
    // Drops the reference CoGetClassObject handed over, whether or not the instance was made; the
    // new object has to live without it.
    factory->Release();
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie)
{
    if (!factory || !cookie)
        return E_INVALIDARG;
    try {
        Runtime& r = runtime();
        std::lock_guard<std::recursive_mutex> guard(r.lock);
        // The push comes before AddRef and the cookie step because it alone can throw; on failure
        // the factory's count and the next cookie are unchanged.
        r.classes.push_back({clsid, factory, r.nextCookie});
        factory->AddRef();
        *cookie = r.nextCookie++;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    IUnknown* factory = nullptr;
    {
        Runtime& r = runtime();
        std::lock_guard<std::recursive_mutex> guard(r.lock);
        for (auto it = r.classes.begin(); it != r.classes.end(); ++it) {
            if (it->cookie == cookie) {
                factory = it->factory;
                r.classes.erase(it);
                break;
            }
        }
    }
    // Release waits until the lock is gone, since it may destroy the factory and run its
    // destructor. No match means the cookie is unknown or already revoked.
    if (!factory)
        return E_INVALIDARG;
    factory->Release();
    return S_OK;
}

void CoFreeUnusedLibraries()
{
    Runtime& r = runtime();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    for (auto it = r.servers.begin(); it != r.servers.end();) {
        auto canUnload = reinterpret_cast<CanUnloadEntry>(dlsym(it->handle, "DllCanUnloadNow"));
        // A server without DllCanUnloadNow, or one that answers anything but S_OK, stays loaded.
        // The question is asked under the lock, so no other thread can pick up the handle from the
        // list meanwhile.
        if (canUnload && canUnload() == S_OK) {
            dlclose(it->handle);
            it = r.servers.erase(it);
        } else {
            ++it;
        }
    }
}

namespace com {

HRESULT RegisterProgID(LPCOLESTR progId, REFCLSID clsid)
{
    std::u16string_view name = WideView(progId);
    if (name.empty())
        return E_INVALIDARG;
    try {
        Runtime& r = runtime();
        std::lock_guard<std::recursive_mutex> guard(r.lock);
        // Registering a name again replaces its class id, so the list holds a name once, ignoring
        // ASCII case, and RevokeProgID can stop at the first match.
        for (NamedClass& c : r.progIds) {
            if (EqualNoCase(c.progId, name)) {
                c.clsid = clsid;
                return S_OK;
            }
        }
        r.progIds.push_back({std::u16string(name), clsid});
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RevokeProgID(LPCOLESTR progId)
{
    std::u16string_view name = WideView(progId);
    Runtime& r = runtime();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    for (auto it = r.progIds.begin(); it != r.progIds.end(); ++it) {
        if (EqualNoCase(it->progId, name)) {
            r.progIds.erase(it);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

bool InprocServerPath(REFCLSID clsid, std::u16string& path)
{
    // An empty path counts as no server, so CoGetClassObject reports the class as not registered
    // instead of trying to load a nameless file.
    return classesRootDefault(u"CLSID\\" + guidText(clsid) + u"\\InprocServer32", path) && !path.empty();
}

size_t LoadedServerCount()
{
    Runtime& r = runtime();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    return r.servers.size();
}

} // namespace com
