#include "engine/DataObject.h"

#include <cstdio>
#include <cstring>

#include "platform/com/MemoryStream.h"
#include "platform/com/Object.h"
#include "platform/com/WideText.h"

namespace engine {

namespace {

bool readFile(const std::string& path, std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// An object that answers nothing but IUnknown.
class CPlainUnknown : public com::ObjectRoot, public IDispatch {
public:
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        static const com::InterfaceEntry entries[] = {com::Entry<CPlainUnknown, IDispatch>(IID_IDispatch)};
        count = 1;
        return entries;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

class CDataObject : public com::ObjectRoot, public com::NoDispatch<ITsDataObject>, public IHostRecord {
public:
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        static const com::InterfaceEntry entries[] = {com::Entry<CDataObject, ITsDataObject>(IID_ITsDataObject),
                                                      com::Entry<CDataObject, ITsDataObject>(IID_IDispatch),
                                                      com::Entry<CDataObject, IHostRecord>(IID_IHostRecord)};
        count = 3;
        return entries;
    }

    void Set(DataObjectKind kind, std::string bytes, bool readable, std::u16string name)
    {
        m_kind = kind;
        m_bytes = std::move(bytes);
        m_readable = readable;
        m_name = std::move(name);
    }

    HRESULT Storage(IUnknown** Storage) override
    {
        m_calls.push_back("Storage");
        if (!Storage)
            return E_POINTER;
        *Storage = nullptr;
        if (m_kind == DataObjectKind::NoStorage)
            return E_FAIL;
        if (m_kind == DataObjectKind::NotAStream)
            return com::CreateInstance<CPlainUnknown>(nullptr, IID_IUnknown, reinterpret_cast<void**>(Storage));
        if (!m_readable)
            return E_FAIL;
        if (!m_stream) {
            win32::HGLOBAL block = win32::GlobalAlloc(win32::GMEM_MOVEABLE, m_bytes.size());
            if (!block)
                return E_OUTOFMEMORY;
            if (!m_bytes.empty()) {
                std::memcpy(win32::GlobalLock(block), m_bytes.data(), m_bytes.size());
                win32::GlobalUnlock(block);
            }
            HRESULT hr = CreateStreamOnHGlobal(block, 1, &m_stream);
            if (FAILED(hr)) {
                win32::GlobalFree(block);
                return hr;
            }
            std::string().swap(m_bytes); // the stream holds them now
        }
        LARGE_INTEGER start;
        start.QuadPart = 0;
        m_stream->Seek(start, STREAM_SEEK_SET, nullptr);
        *Storage = m_stream;
        m_stream->AddRef();
        return S_OK;
    }

    HRESULT StorageName(BSTR* Name) override
    {
        m_calls.push_back("StorageName");
        if (!Name)
            return E_POINTER;
        *Name = nullptr;
        if (m_kind == DataObjectKind::NoName)
            return E_FAIL;
        *Name = SysAllocString(m_name.c_str());
        return *Name ? S_OK : E_OUTOFMEMORY;
    }

    const std::vector<std::string>& Calls() override { return m_calls; }
    std::string Tree() override
    {
        std::string out;
        if (!m_stream)
            return out;
        win32::HGLOBAL block = nullptr;
        if (FAILED(GetHGlobalFromStream(m_stream, &block)))
            return out;
        size_t size = win32::GlobalSize(block);
        if (size) {
            out.assign(static_cast<char*>(win32::GlobalLock(block)), size);
            win32::GlobalUnlock(block);
        }
        return out;
    }

    void FinalRelease()
    {
        if (m_stream)
            m_stream->Release();
    }

private:
    DataObjectKind m_kind = DataObjectKind::File;
    std::string m_bytes;
    bool m_readable = true;
    std::u16string m_name;
    IStream* m_stream = nullptr;
    std::vector<std::string> m_calls;
};

ITsDataObject* make(DataObjectKind kind, std::string bytes, bool readable, std::u16string name)
{
    com::Object<CDataObject>* object = nullptr;
    if (FAILED(com::Object<CDataObject>::Create(&object)))
        return nullptr;
    object->Set(kind, std::move(bytes), readable, std::move(name));
    return object;
}

} // namespace

ITsDataObject* NewDataObject(const std::string& path, DataObjectKind kind, const std::u16string& name)
{
    std::string bytes;
    bool readable = readFile(path, bytes);
    return make(kind, std::move(bytes), readable, name.empty() ? com::WideFromUtf8(path) : name);
}

ITsDataObject* NewMemoryDataObject(const std::string& bytes, const std::u16string& name)
{
    return make(DataObjectKind::File, bytes, true, name);
}

std::string DataObjectBytes(ITsDataObject* object) { return TreeOf(object); }

} // namespace engine
