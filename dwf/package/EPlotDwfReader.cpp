/*
 * Adds ePlot pages and the global section to the generic package reader by parsing their
 * descriptor members on demand. A lookup creates a builder, installs it as the root builder, runs
 * the parse and takes the finished object from the builder. getPages walks the manifest, so it
 * needs a completely read package, and it gets its pages through getPage and thus through the same
 * cache. Failures reach the caller either as bare result codes or as DwfResult objects, depending
 * on the step that failed.
 */
#include "dwf/package/EPlotDwfReader.h"

#include <new>
#include <string>

#include "dwf/package/EPlotBuilders.h"
#include "dwf/package/PackageConstants.h"
#include "platform/win32/debug_output.h"

namespace DWFEPlot {

namespace {

// Strips one leading separator so that both spellings of a member share a cache key: "/p/d.xml"
// and "p/d.xml" both give "p/d.xml". A null text or a name without separator comes back unchanged.
DWFUtil::String withoutSeparator(const DWFUtil::String& name)
{
    const char* text = name.toUtf8();
    return text && (text[0] == '\\' || text[0] == '/') ? DWFUtil::String(text + 1) : name;
}

} // namespace

EPlotDwfReader::EPlotDwfReader(const DWFUtil::String& fileName, const DWFUtil::String& password,
                               const std::shared_ptr<const ZipIndex>& knownDirectory)
    : DwfReader(fileName, password, knownDirectory)
{
    DWFManifest::Interface* ePlot = new (std::nothrow) DWFManifest::Interface(DWFManifest::EPlotInterface());
    if (!ePlot)
        throw DWF::DwfResult::OutOfMemory;
    addInterface(DWFManifest::InterfaceRef(ePlot));
}

EPlotDwfReader::~EPlotDwfReader()
{
    m_pageCache.clear();
    m_pagesBySection.clear();
    m_pages.clear();
}

void EPlotDwfReader::setRootBuilder(const DWFXmlBuilder::XmlBuilderRef& builder) { DwfReader::setRootBuilder(builder); }

template <class Builder>
int32_t EPlotDwfReader::parseDescriptor(const DWFUtil::String& descriptorName, DWFUtil::ObjectRef<Builder>& builder)
{
    IStream* stream = openEntryStream(descriptorName, false);
    if (!stream)
        throw DWF::DwfResult::NotFound;
    // Releases the stream on every way out, including the throws below and exceptions from the
    // parse.
    struct Release {
        IStream* stream;
        ~Release() { stream->Release(); }
    } release{stream};
    Builder* made = new (std::nothrow) Builder();
    if (!made)
        throw DWF::DwfResult::OutOfMemory;
    // Stored in the caller's reference before parsing, because the caller fetches the page or
    // global from the builder after this method has returned.
    builder = DWFUtil::ObjectRef<Builder>(made);
    setRootBuilder(DWFXmlBuilder::XmlBuilderRef(made));
    int32_t result;
    try {
        result = parseWithRoot(stream, descriptorName);
    } catch (DWF::DwfResult::Enum code) {
        // A thrown code becomes the return value, so that getPage and getGlobal can tell
        // MissingPart from the other failures in one place.
        return code;
    }
    // A descriptor that cannot be read whole is reported as one that is not there.
    if (result == DWF::DwfResult::NotFound)
        throw DWF::DwfResult::NotFound;
    return result;
}

EPlotPageRef EPlotDwfReader::getPage(const DWFUtil::String& descriptorName)
{
    const DWFUtil::String key = withoutSeparator(descriptorName);
    // The name is tried as given, then without its separator. Entries are stored under the
    // stripped key only, so after "/p/d.xml" was parsed either spelling finds the page, the first
    // one on the second try.
    auto cached = m_pageCache.find(descriptorName);
    if (cached == m_pageCache.end())
        cached = m_pageCache.find(key);
    if (cached != m_pageCache.end())
        return cached->second;

    DWFUtil::ObjectRef<EPlotPageBuilder> builder;
    const int32_t result = parseDescriptor(descriptorName, builder);
    // A descriptor that yields no page is not an error here and gives an empty reference; getPages
    // is stricter about it.
    if (result == DWF::DwfResult::MissingPart)
        return EPlotPageRef();
    // Thrown as a DwfResult object, while parseDescriptor throws the bare enum value, so a caller
    // that wants to catch both needs two handlers.
    if (result < 0)
        throw DWF::DwfResult(static_cast<DWF::DwfResult::Enum>(result));
    EPlotPageRef page = builder->page();
    // An empty page is not cached, so asking for it again parses the member again.
    if (page)
        DWFUtil::TreeInsert(m_pageCache, key, page);
    return page;
}

EPlotGlobalRef EPlotDwfReader::getGlobal(const DWFUtil::String& descriptorName)
{
    DWFUtil::ObjectRef<EPlotGlobalBuilder> builder;
    const int32_t result = parseDescriptor(descriptorName, builder);
    if (result == DWF::DwfResult::MissingPart)
        return EPlotGlobalRef();
    if (result < 0)
        throw DWF::DwfResult(static_cast<DWF::DwfResult::Enum>(result));
    return builder->global();
}

// Stops at the first descriptor, whereas getPages takes each descriptor resource of the section.
// The pointer is not an owning one and is good only while the section's table of contents keeps
// the resource.
const DWFManifest::Resource* PageDescriptorOf(const DWFManifest::Section& section)
{
    if (section.type() != DWFPackage::kEPlotPageSectionType || !section.toc().Object())
        return nullptr;
    for (const DWFManifest::ResourceRef& resource : section.toc()->resources())
        if (resource.Object() && resource->role() == "descriptor")
            return resource.Object();
    return nullptr;
}

DWFUtil::Vector<EPlotPageRef> EPlotDwfReader::getPages()
{
    if (getState() != Complete)
        throw DWF::DwfResult::ReaderIncomplete;
    // The manifest is walked only while the list is empty; once filled, later calls return the
    // same page objects.
    if (m_pages.empty()) {
        const DWFManifest::ManifestRef manifest = getManifest();
        if (manifest && manifest->sections()) {
            for (const DWFManifest::SectionRef& section : manifest->sections()->sections()) {
                if (!section || section->type() != DWFPackage::kEPlotPageSectionType)
                    continue;
                const std::string line = std::string("Found ePlot section ") + section->name().toUtf8() + " (" +
                                         (section->source() ? section->source()->href().toUtf8() : "") + " - " +
                                         section->title().toUtf8() + ")\n";
                win32::OutputDebugStringA(line.c_str());
                if (!section->toc())
                    continue;
                for (const DWFManifest::ResourceRef& resource : section->toc()->resources()) {
                    if (!resource || resource->role() != "descriptor")
                        continue;
                    EPlotPageRef page = getPage(resource->href());
                    // A descriptor listed in the manifest must yield a page, so the empty
                    // reference that getPage allows becomes an error here.
                    if (!page)
                        throw DWF::DwfResult::MissingPart;
                    m_pages.push_back(page);
                    DWFUtil::TreeInsert(m_pagesBySection, section, page);
                }
            }
        }
    }
    return m_pages;
}

} // namespace DWFEPlot
