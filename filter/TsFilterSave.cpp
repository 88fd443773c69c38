// The filter's save entry points: CreateDocument makes the export target on a temporary
// package and hands out the save structure; CloseDocument finishes the package and copies it
// into the host's output stream.
#include <cstdio>

#include "export/DWFExport.h"
#include "export/SaveStructure.h"
#include "filter/TsFilterDWF6.h"
#include "platform/com/WideText.h"
#include "platform/win32/temp_names.h"

namespace {

// Both the buffer size and the end test of TsCopyFileToStream: a read shorter than this ends the
// copy. A file of 5,000 bytes goes out as 2,048, 2,048 and 904.
constexpr size_t kCopyPiece = 2048;

// The options a descriptor names; each is set only when present and of a numeric kind.
struct SaveOptions {
    double userDpi = 0.0;
    LONG pages = 1;
    // Tells an option named as false from one not named, so that an unnamed one does not overwrite
    // the value held from the previous document.
    bool hasKeep = false;
    bool keep = false;
    bool hasMono = false;
    LONG mono = 0;
};

bool getOption(ITsDescriptorAttributes* attributes, const char16_t* name, VARIANT& value)
{
    // Initialised before anything can fail, so callers may clear value even when this returns
    // false.
    VariantInit(&value);
    BSTR bstrName = SysAllocString(name);
    if (!bstrName)
        return false;
    const bool present = SUCCEEDED(attributes->GetAttribute(bstrName, nullptr, &value));
    SysFreeString(bstrName);
    return present;
}

// A null descriptor, or one without the attribute interface, yields the defaults. One VARIANT
// serves the four lookups, so it is cleared after each: getOption initialises it again and would
// lose a string or object still held.
SaveOptions readOptions(ITsDescriptorNative* descriptor)
{
    SaveOptions options;
    CTsRef<ITsDescriptorAttributes> attributes;
    if (!descriptor || FAILED(descriptor->QueryInterface(IID_ITsDescriptorAttributes, attributes.OutVoid())) ||
        !attributes)
        return options;
    VARIANT value;
    if (getOption(attributes.Get(), u"UserDPI", value))
        TsVariantNumber(value, options.userDpi);
    VariantClear(&value);
    LONG number = 0;
    // A negative count becomes 1 while 0 passes through: -3 gives 1, 0 gives 0, 5 gives 5.
    if (getOption(attributes.Get(), u"Pages", value) && TsVariantLong(value, number))
        options.pages = number < 0 ? 1 : number;
    VariantClear(&value);
    if (getOption(attributes.Get(), u"KeepDrawColors", value) && TsVariantLong(value, number)) {
        options.hasKeep = true;
        // Compared with VARIANT_TRUE, which is -1, so a converted 1 counts as false though still
        // as named.
        options.keep = number == VARIANT_TRUE;
    }
    VariantClear(&value);
    if (getOption(attributes.Get(), u"MonoColor", value) && TsVariantLong(value, number)) {
        options.hasMono = true;
        options.mono = number;
    }
    VariantClear(&value);
    return options;
}

} // namespace

CTsFilterSaveState::~CTsFilterSaveState()
{
    DiscardDocument();
    if (output)
        output->Release();
}

void CTsFilterSaveState::DiscardDocument()
{
    // The target goes first because it was opened on the package file being removed. Clearing the
    // pointer lets CreateDocument accept a new document. The output stream stays held.
    delete target;
    target = nullptr;
    packageFile.Remove();
    packagePath.clear();
}

HRESULT CTsFilterDWF6::CreateDocument(ITsDataObject* DataObject, ITsDescriptorNative* Descriptor,
                                      IUnknown** SaveObject)
{
    if (SaveObject)
        *SaveObject = nullptr;
    if (!DataObject || !SaveObject)
        return E_POINTER;
    // One document at a time: the one still open keeps its target and package.
    if (m_save.target)
        return E_UNEXPECTED;
    try {
        com::Object<CTsSaveStructure>* structure = nullptr;
        HRESULT hr = com::Object<CTsSaveStructure>::Create(&structure);
        if (FAILED(hr))
            return hr;
        CTsRef<ITsSaveStructure> keep; // ours until the end; the host's reference may stay unconfigured
        *keep.Out() = structure;
        const HRESULT handedOut = structure->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(SaveObject));

        CTsRef<IUnknown> storage;
        IStream* stream = nullptr;
        if (FAILED(DataObject->Storage(storage.Out())) || !storage ||
            FAILED(storage->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))))
            return E_FAIL;
        // CloseDocument keeps its stream, so the previous one is released here, once the new one
        // is in hand.
        if (m_save.output)
            m_save.output->Release();
        m_save.output = stream;

        const SaveOptions options = readOptions(Descriptor);
        if (options.hasKeep)
            m_save.keepDrawColors = options.keep ? 1 : 0;
        if (options.hasMono) {
            m_save.monoColor = options.mono;
            m_save.useMonoColor = 1;
        }

        m_save.packagePath = m_save.packageFile.Create("tsd", "");
        if (m_save.packagePath.empty())
            return E_FAIL;
        // From here the non-null target marks the document as open, so a failure must go through
        // DiscardDocument or later CreateDocument calls would return E_UNEXPECTED.
        m_save.target = new CDWFExport();
        const std::u16string path = com::WideFromUtf8(m_save.packagePath);
        hr = m_save.target->Open(path.c_str(), 0, 0, 0, 0, options.pages);
        if (FAILED(hr)) {
            m_save.DiscardDocument();
            return hr;
        }

        structure->SetFirstPage(true);
        structure->SetExport(m_save.target);
        structure->SetDescriptor(Descriptor);
        structure->SetPages(options.pages);
        structure->SetKeepDrawColors(m_save.keepDrawColors != 0);
        structure->SetUseMonoColor(m_save.useMonoColor != 0);
        structure->SetMonoColor(m_save.monoColor);
        // 300.0 is passed on, -1.0 is passed as 0.0, and exactly 0.0, the default for an option
        // not given, makes no call.
        if (options.userDpi != 0.0)
            structure->SetUserDPI(options.userDpi > 0.0 ? options.userDpi : 0.0);
        return handedOut;
    } catch (...) {
        m_save.DiscardDocument();
        return E_FAIL;
    }
}

// A failed EndPage is remembered but Close still runs and the package is still copied, with E_FAIL
// returned at the end. A failed Close, or an exception from either call, leaves complete false and
// nothing is written to the stream.
HRESULT CTsFilterDWF6::CloseDocument()
{
    if (!m_save.target)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    bool complete = false;
    try {
        if (FAILED(m_save.target->EndPage()))
            result = E_FAIL;
        complete = SUCCEEDED(m_save.target->Close());
    } catch (...) {
        complete = false;
    }
    // Deleted before the copy below, so that the target is done with the file before it is read.
    delete m_save.target;
    m_save.target = nullptr;

    // An unfinished package is not handed to the host as if it were one.
    if (!complete) {
        m_save.DiscardDocument();
        return E_FAIL;
    }
    if (FAILED(TsCopyFileToStream(m_save.packagePath, m_save.output)))
        result = E_FAIL;
    m_save.DiscardDocument();
    return result;
}

HRESULT TsCopyFileToStream(const std::string& path, IStream* stream)
{
    if (!stream)
        return E_FAIL;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return E_FAIL;
    HRESULT result = S_OK;
    unsigned char piece[kCopyPiece];
    size_t got = 0;
    // The test comes after the write, so an empty file still causes one Write of 0 bytes.
    do {
        got = std::fread(piece, 1, sizeof piece, file);
        ULONG written = 0;
        const HRESULT hr = stream->Write(piece, static_cast<ULONG>(got), &written);
        if (FAILED(hr) || written != got) {
            result = E_FAIL;
            break;
        }
    } while (got == sizeof piece);
    // A short read ends the loop both at the end of the file and on a read error; ferror tells
    // them apart.
    if (std::ferror(file))
        result = E_FAIL;
    std::fclose(file);
    return result;
}
