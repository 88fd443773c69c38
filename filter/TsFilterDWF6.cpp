/*
 * Opens a drawing from the host's stream and holds what the open acquired until the object is
 * released or reopened. OpenDocument stores the data object and document first, checks the
 * stream's first 12 bytes, creates the contents node, and only then stores stream, contents,
 * filters and the major version, which GetNode tests before it does anything. A reopen drops the
 * earlier open state up front and the page list, directory and password at the end. FinalRelease
 * gives back the remaining references and disconnects the event sinks last.
 */
#include "filter/TsFilterDWF6.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "filter/TsHostCalls.h"
#include "platform/win32/module.h"
#include "platform/win32/version.h"

namespace {

// The "(DWF V" prefix spells the version as digits, a point and digits; it is read without
// regard to the locale.
double ReadVersionNumber(const char* text)
{
    // Reading stops at the first character that fits neither part, so "06.01)" gives 6 + 0 * 0.1 +
    // 1 * 0.01 = 6.01, and text without a leading digit or point gives 0.
    double value = 0.0;
    const char* p = text;
    while (*p >= '0' && *p <= '9')
        value = value * 10.0 + (*p++ - '0');
    if (*p == '.') {
        double scale = 0.1;
        for (++p; *p >= '0' && *p <= '9'; ++p, scale /= 10.0)
            value += (*p - '0') * scale;
    }
    return value;
}

} // namespace

HRESULT ITsFilterImpl::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    com::ConnectionPointBase* all[] = {&m_eventsPoint};
    return com::EnumConnectionPoints(all, 1, points);
}

HRESULT ITsFilterImpl::FindConnectionPoint(REFIID riid, IConnectionPoint** point)
{
    com::ConnectionPointBase* all[] = {&m_eventsPoint};
    return com::FindConnectionPoint(all, 1, riid, point);
}

// ITsFilterSave is in the interface table below but gets S_FALSE here, so callers are promised
// error info for ITsFilter alone.
HRESULT ITsFilterImpl::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_ITsFilter ? S_OK : S_FALSE; }

void ITsFilterImpl::BindEvents()
{
    m_eventsPoint.SetOwner(ControllingUnknown(), static_cast<IConnectionPointContainer*>(this));
}

const com::InterfaceEntry* CTsFilterDWF6::Interfaces(size_t& count)
{
    // Static, because the caller goes on using the returned pointer after this call.
    static const com::InterfaceEntry entries[] = {
        com::Entry<CTsFilterDWF6, ITsFilter>(IID_ITsFilter),
        com::Entry<CTsFilterDWF6, ITsFilterSave>(IID_ITsFilterSave),
        com::Entry<CTsFilterDWF6, ISupportErrorInfo>(IID_ISupportErrorInfo),
        com::Entry<CTsFilterDWF6, IConnectionPointContainer>(IID_IConnectionPointContainer),
    };
    count = sizeof entries / sizeof entries[0];
    return entries;
}

HRESULT CTsFilterDWF6::FinalConstruct()
{
    BindEvents();
    return S_OK;
}

void CTsFilterDWF6::FinalRelease()
{
    DeleteEmbeddedFonts();
    WipePassword();
    ReleaseOpenState();
    if (m_dataObject)
        m_dataObject->Release();
    if (m_document)
        m_document->Release();
    m_dataObject = nullptr;
    m_document = nullptr;
    if (m_node)
        m_node->Release();
    if (m_vectorBlock)
        m_vectorBlock->Release();
    if (m_hyperLink)
        m_hyperLink->Release();
    if (m_namedViews)
        m_namedViews->Release();
    m_node = nullptr;
    m_vectorBlock = nullptr;
    m_hyperLink = nullptr;
    m_namedViews = nullptr;
    // The sinks go before the object they are connected to.
    for (size_t i = 0; i < m_eventsPoint.SlotCount(); ++i)
        if (m_eventsPoint.Sink(i))
            m_eventsPoint.Unadvise(static_cast<DWORD>(i + 1));
}

// Zeroing the major version makes GetNode refuse until an open succeeds again. The data object,
// document, page list and password are left alone; the pointers are nulled, so a second call
// releases nothing twice.
void CTsFilterDWF6::ReleaseOpenState()
{
    if (m_inputStream)
        m_inputStream->Release();
    if (m_contents)
        m_contents->Release();
    if (m_filters)
        m_filters->Release();
    m_inputStream = nullptr;
    m_contents = nullptr;
    m_filters = nullptr;
    m_formatMajorVersion = 0;
    m_inputKind = TS_INPUT_PACKAGE;
}

HRESULT CTsFilterDWF6::RecogniseHeader(const unsigned char* header, LONG* inputKind)
{
    // The search needs a terminated string, so the caller must put a zero after the 12 header
    // bytes.
    const char* text = reinterpret_cast<const char*>(header);
    if (std::strstr(text, "(DWF V06")) {
        // The digits follow the six characters "(DWF V": a header starting "(DWF V06.01)" reads as
        // 6.01 and passes, while 06.30 reads as 6.3 and is refused.
        if (ReadVersionNumber(text + 6) >= 6.2)
            return E_FAIL;
        *inputKind = TS_INPUT_PACKAGE;
        return S_OK;
    }
    if (std::strstr(text, "(W2D V06.0")) {
        *inputKind = TS_INPUT_BARE_W2D;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CTsFilterDWF6::OpenDocument(ITsDataObject* DataObject, ITsDocument* Document, ITsFilters* Filters)
{
    if (!DataObject || !Document)
        return E_POINTER;
    try {
        // The new reference is taken before the old one is released, so reopening with the same
        // object cannot drop its last reference in between.
        DataObject->AddRef();
        if (m_dataObject)
            m_dataObject->Release();
        m_dataObject = DataObject;
        Document->AddRef();
        if (m_document)
            m_document->Release();
        m_document = Document;

        // What the open sets is committed only at the end, so a failed open (or reopen)
        // leaves the object unopened rather than half set.
        ReleaseOpenState();

        IUnknown* storage = nullptr;
        IStream* stream = nullptr;
        if (SUCCEEDED(DataObject->Storage(&storage)) && storage) {
            if (FAILED(storage->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))))
                stream = nullptr;
            storage->Release();
        }
        if (!stream)
            return E_FAIL;

        // Two bytes more than are read, all zero, so the text RecogniseHeader searches is
        // terminated even when all 12 bytes arrive.
        unsigned char header[14] = {};
        LARGE_INTEGER start;
        start.QuadPart = 0;
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        ULONG got = 0;
        stream->Read(header, 12, &got); // a short stream leaves zeros
        LONG kind = TS_INPUT_PACKAGE;
        if (FAILED(RecogniseHeader(header, &kind))) {
            stream->Release();
            return E_FAIL;
        }

        TsPutAttribute(Document, u"DocType", TsVariantI4(3), 2);
        TsPutAttribute(Document, u"Format", CTsVariantText(u"Design Web Format").Value(), 2);

        CTsVariantText index(u"Contents");
        IDispatch* child = nullptr;
        ITsContents* contents = nullptr;
        if (SUCCEEDED(Document->CreateChild(index.Value(), TsVariantI2(TS_CONTENTS), VARIANT_TRUE, nullptr, &child)) &&
            child) {
            if (FAILED(child->QueryInterface(IID_ITsContents, reinterpret_cast<void**>(&contents))))
                contents = nullptr;
        }
        if (child)
            child->Release();
        if (!contents) {
            stream->Release();
            return E_FAIL;
        }
        // The number of pages is not known yet; CountPages replaces the -1 when the first node of
        // a package is loaded.
        TsPutAttribute(contents, u"TotalNodes", TsVariantI4(-1), 0);

        // The stream and contents references obtained above pass to the members without another
        // AddRef. Filters belongs to the caller and may be null, so it gets its own.
        m_inputStream = stream;
        m_contents = contents;
        if (Filters)
            Filters->AddRef();
        m_filters = Filters;
        m_inputKind = kind;
        m_formatMajorVersion = 6;
        // A new input gets its own first pass, containers and password.
        ResetPackageState();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

std::u16string CTsFilterDWF6::ModuleVersionText(const WCHAR* modulePath)
{
    std::u16string text = u"0.0.0.0";
    DWORD handle = 0;
    DWORD size = win32::GetFileVersionInfoSizeW(modulePath, &handle);
    if (size == 0)
        return text;
    std::vector<unsigned char> block;
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        return text;
    }
    void* fixed = nullptr;
    UINT length = 0;
    if (!win32::GetFileVersionInfoW(modulePath, handle, size, block.data()) ||
        !win32::VerQueryValueW(block.data(), u"\\", &fixed, &length) || !fixed ||
        length < sizeof(win32::VS_FIXEDFILEINFO))
        return text;
    // This points into block, which must stay alive until the numbers are formatted.
    const auto* info = static_cast<const win32::VS_FIXEDFILEINFO*>(fixed);
    char buf[48];
    // Each half of a 32-bit word is one number: 0x00060002 gives "6.2". Four numbers of at most
    // 65535 need 23 characters and a terminator, well within buf.
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", info->dwProductVersionMS >> 16, info->dwProductVersionMS & 0xFFFF,
                  info->dwProductVersionLS >> 16, info->dwProductVersionLS & 0xFFFF);
    text.assign(buf, buf + std::strlen(buf));
    return text;
}
