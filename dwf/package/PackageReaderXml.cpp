// The reader's XML side: the parser's callbacks, the manifest and its product properties.
#include <new>

#include "dwf/package/ManifestBuilders.h"
#include "dwf/package/PackageReader.h"
#include "platform/com/HResult.h"

namespace DWFReader {

namespace {

// Releases a stream however the scope is left.
struct StreamHolder {
    IStream* stream;
    ~StreamHolder()
    {
        if (stream)
            stream->Release();
    }
};

} // namespace

int32_t DwfReader::startElement(const DWFUtil::XmlParser::Element& element)
{
    // The parser is given this reader as its target, so each event is handed on to the driver that
    // parseWithRoot installed. While no driver is installed the event is ignored and 0 is
    // returned.
    return m_driver ? m_driver->startElement(element) : 0;
}

int32_t DwfReader::startPrefixMapping(const DWFUtil::String& uri, const DWFUtil::String& prefix,
                                      const DWFUtil::String& schemaLocation)
{
    return m_driver ? m_driver->startPrefixMapping(uri, prefix, schemaLocation) : 0;
}

int32_t DwfReader::endElement(const DWFUtil::XmlParser::Element& element)
{
    return m_driver ? m_driver->endElement(element) : 0;
}

int32_t DwfReader::endPrefixMapping(const DWFUtil::String& uri)
{
    return m_driver ? m_driver->endPrefixMapping(uri) : 0;
}

void DwfReader::addInterface(const DWFManifest::InterfaceRef& interface) { m_interfaces->add(interface); }

void DwfReader::setRootBuilder(const DWFXmlBuilder::XmlBuilderRef& builder) { m_rootBuilder = builder; }

int32_t DwfReader::parseWithRoot(IStream* stream, const DWFUtil::String& name)
{
    const ArchiveFileInfo* record = findRecord(name);
    // The recorded size is checked before any driver or parser exists. A size equal to the limit
    // still passes, and so does a name without a record, which is why the parser gets the same
    // limit below.
    if (record && record->uncompressedSize > m_xmlMemberLimit)
        return DWF::DwfResult::MemberTooLarge;
    DWFXmlBuilder::XmlBuilderDriver* driver = new (std::nothrow) DWFXmlBuilder::XmlBuilderDriver(m_rootBuilder);
    if (!driver)
        throw DWF::DwfResult::OutOfMemory;
    m_driver.reset(driver);
    // Holds a reference to m_driver itself, so the driver goes away on a normal return and on an
    // exception alike, and the callbacks go back to ignoring events. The parser is declared later
    // and is therefore destroyed first.
    struct DropDriver {
        std::unique_ptr<DWFXmlBuilder::XmlBuilderDriver>& driver;
        ~DropDriver() { driver.reset(); }
    } drop{m_driver};
    DWFUtil::XmlParser parser(this);
    parser.setInputLimit(m_xmlMemberLimit);
    const int32_t result = parser.parse(stream);
    // A member that cannot deliver its bytes (CRC-32, inflate or password) is as good as
    // missing, however much of it parsed.
    if (FAILED(parser.readFailure()))
        return DWF::DwfResult::NotFound;
    return result;
}

DWFManifest::ManifestRef DwfReader::getManifest()
{
    // The manifest is parsed once and the same object is handed out afterwards. A call that throws
    // leaves m_manifest null, so the next call starts over.
    if (m_manifest)
        return m_manifest;
    if (!hasEntry(DWFUtil::String("manifest.xml")))
        throw DWF::DwfResult::NotFound;
    // The holder releases the stream on each of the throws below as well as on success.
    StreamHolder holder{openEntryStream(DWFUtil::String("manifest.xml"), false)};
    if (!holder.stream)
        throw DWF::DwfResult::ReadFailed;
    DWFManifestBuilders::ManifestBuilder* builder = new (std::nothrow) DWFManifestBuilders::ManifestBuilder();
    if (!builder)
        throw DWF::DwfResult::OutOfMemory;
    // The plain pointer is still needed after the parse, because the manifest is fetched from the
    // builder itself once the driver is gone.
    m_rootBuilder = DWFXmlBuilder::XmlBuilderRef(builder);
    // The parse result is not looked at, but for a member too large to read: a member that
    // cannot deliver its bytes, like text the builder cannot use, ends with whatever the
    // builder made by then.
    if (parseWithRoot(holder.stream, DWFUtil::String("manifest.xml")) == DWF::DwfResult::MemberTooLarge)
        throw DWF::DwfResult::MemberTooLarge;
    m_manifest = builder->manifest();
    if (!m_manifest)
        throw DWF::DwfResult::MissingPart;
    return m_manifest;
}

bool DwfReader::getProductInfo(DWFUtil::String& sourceVendor, DWFUtil::String& sourceName,
                               DWFUtil::String& sourceVersion, DWFUtil::String& packagerVendor,
                               DWFUtil::String& packagerVersion, DWFUtil::Vector<DWFManifest::AnyPropertyRef>& others)
{
    const DWFManifest::ManifestRef manifest = getManifest();
    if (!manifest)
        throw DWF::DwfResult::ReadFailed;
    // Cleared before the first return, so the caller gets an empty list when there are no
    // properties. The five strings are not cleared: each keeps its old content unless a matching
    // property is found.
    others.clear();
    const DWFManifest::PropertiesRef& properties = manifest->properties();
    if (!properties)
        return false;
    bool any = false;
    for (const DWFManifest::AnyPropertyRef& p : properties->properties()) {
        // Set for every entry, whatever its kind, so the result tells that the list was not empty
        // and not that a product field was found.
        any = true;
        // Only Property objects are looked at. A plain SimpleProperty fails the cast and is
        // skipped without being put into others.
        const DWFManifest::Property* property = dynamic_cast<const DWFManifest::Property*>(p.Object());
        if (!property)
            continue;
        const DWFUtil::String& name = property->name();
        if (name == "SourceProductVendor")
            sourceVendor = property->value();
        else if (name == "SourceProductName")
            sourceName = property->value();
        else if (name == "SourceProductVersion")
            sourceVersion = property->value();
        else if (name == "PackagerProductVendor" || name == "DwfProductVendor")
            packagerVendor = property->value();
        else if (name == "PackagerProductVersion" || name == "DwfProductVersion")
            packagerVersion = property->value();
        else
            others.push_back(p);
    }
    return any;
}

bool DwfReader::getProductInfo(DWFUtil::String& sourceVendor, DWFUtil::String& sourceName,
                               DWFUtil::String& sourceVersion, DWFUtil::String& packagerVendor,
                               DWFUtil::String& packagerVersion)
{
    DWFUtil::Vector<DWFManifest::AnyPropertyRef> others;
    getProductInfo(sourceVendor, sourceName, sourceVersion, packagerVendor, packagerVersion, others);
    // Judged by the strings and not by the fuller overload's result: a manifest with only unknown
    // properties gives true there but leaves empty strings empty, hence false here.
    return !sourceVendor.isEmpty() || !sourceName.isEmpty() || !sourceVersion.isEmpty() ||
           !packagerVendor.isEmpty() || !packagerVersion.isEmpty();
}

bool DwfReader::getProductInfo(DWFUtil::Vector<DWFManifest::AnyPropertyRef>& others)
{
    // Throwaway targets: the known product fields are sorted out of the list but not reported.
    DWFUtil::String a, b, c, d, e;
    getProductInfo(a, b, c, d, e, others);
    return !others.empty();
}

} // namespace DWFReader
