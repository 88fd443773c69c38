/*
 * Implements a COM data object that hands out a stream and a name and records the calls made to
 * those two methods. The New functions obtain a stream from a file, the caller or a memory block
 * and pass one reference to make, which gives it to the object or releases it on failure. The
 * object keeps that reference until FinalRelease, and each successful Storage call over a stream
 * adds one for its caller.
 */
#include "engine/DataObject.h"

#include <cstring>

#include "platform/com/FileStream.h"
#include "platform/com/MemoryStream.h"
#include "platform/com/Object.h"
#include "platform/com/WideText.h"

namespace engine {

namespace {

// An object that answers nothing but IUnknown.
class CPlainUnknown : public com::ObjectRoot, public IDispatch {
public:
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        // IDispatch is listed too, though its methods answer E_NOTIMPL. With no row for IStream, a
        // host asking for a stream is refused.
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
        // IDispatch is answered through the ITsDataObject base. The array is returned as a bare
        // pointer, so count must be changed along with the rows.
        static const com::InterfaceEntry entries[] = {com::Entry<CDataObject, ITsDataObject>(IID_ITsDataObject),
                                                      com::Entry<CDataObject, ITsDataObject>(IID_IDispatch),
                                                      com::Entry<CDataObject, IHostRecord>(IID_IHostRecord)};
        count = 3;
        return entries;
    }

    // Takes the reference to stream (null: Storage fails).
    void Set(DataObjectKind kind, IStream* stream, std::u16string name)
    {
        m_kind = kind;
        // A stream already held is not released here, so this is meant to be called once, right
        // after creation.
        m_stream = stream;
        m_name = std::move(name);
    }

    HRESULT Storage(IUnknown** Storage) override
    {
        // Recorded before the checks, so calls that fail appear in the list as well.
        m_calls.push_back("Storage");
        if (!Storage)
            return E_POINTER;
        *Storage = nullptr;
        if (m_kind == DataObjectKind::NoStorage)
            return E_FAIL;
        if (m_kind == DataObjectKind::NotAStream)
            return com::CreateInstance<CPlainUnknown>(nullptr, IID_IUnknown, reinterpret_cast<void**>(Storage));
        if (!m_stream)
            return E_FAIL;
        // Each call hands the stream from its start; one that cannot seek stays where it is.
        LARGE_INTEGER start;
        start.QuadPart = 0;
        // All callers share one stream and its position, so a second Storage call also rewinds the
        // stream an earlier caller still holds.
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
        // The caller owns the string and frees it with SysFreeString.
        return *Name ? S_OK : E_OUTOFMEMORY;
    }

    const std::vector<std::string>& Calls() override { return m_calls; }
    std::string Tree() override
    {
        std::string out;
        if (!m_stream)
            return out;
        win32::HGLOBAL block = nullptr;
        // Works only for a stream made over a global memory block; one over a file gives "". The
        // block still belongs to the stream, so it is locked and unlocked but not freed.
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
    std::u16string m_name;
    IStream* m_stream = nullptr;
    std::vector<std::string> m_calls;
};

ITsDataObject* make(DataObjectKind kind, IStream* stream, std::u16string name)
{
    com::Object<CDataObject>* object = nullptr;
    // The reference to stream is used up on this path too, so callers have nothing to release
    // after make returns null.
    if (FAILED(com::Object<CDataObject>::Create(&object))) {
        if (stream)
            stream->Release();
        return nullptr;
    }
    object->Set(kind, stream, std::move(name));
    return object;
}

} // namespace

ITsDataObject* NewDataObject(const std::string& path, DataObjectKind kind, const std::u16string& name)
{
    IStream* stream = nullptr;
    // A failed open leaves stream null, which later makes Storage return E_FAIL. The other two
    // kinds do not open the file at all.
    if (kind == DataObjectKind::File || kind == DataObjectKind::NoName)
        CreateStreamOnFile(path.c_str(), &stream);
    return make(kind, stream, name.empty() ? com::WideFromUtf8(path) : name);
}

ITsDataObject* NewStreamDataObject(IStream* stream, const std::u16string& name)
{
    // make takes over one reference, so this one is added for it and the caller keeps its own.
    if (stream)
        stream->AddRef();
    return make(DataObjectKind::File, stream, name);
}

ITsDataObject* NewMemoryDataObject(const std::string& bytes, const std::u16string& name)
{
    // CreateStreamOnHGlobal needs a movable block. Empty input gives a block of size 0, which is
    // neither locked nor copied into.
    win32::HGLOBAL block = win32::GlobalAlloc(win32::GMEM_MOVEABLE, bytes.size());
    if (!block)
        return nullptr;
    if (!bytes.empty()) {
        std::memcpy(win32::GlobalLock(block), bytes.data(), bytes.size());
        win32::GlobalUnlock(block);
    }
    IStream* stream = nullptr;
    // The 1 makes the stream free the block on its last release, so the block is freed by hand
    // only when no stream was made.
    if (FAILED(CreateStreamOnHGlobal(block, 1, &stream))) {
        win32::GlobalFree(block);
        return nullptr;
    }
    return make(DataObjectKind::File, stream, name);
}

std::string DataObjectBytes(ITsDataObject* object) { return TreeOf(object); }

} // namespace engine
