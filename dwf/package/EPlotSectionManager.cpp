/*
 * Collects what an ePlot package's manifest needs while the package is being written, then turns
 * it into XML. addSection makes a record for a descriptor, and later calls find that record again
 * by the descriptor's directory to add resources, dependencies or a new source object id.
 * Interfaces and properties belong to the whole package and gather in shared lists. writeManifest
 * comes last: it moves the records into a Manifest tree in the order of addition, frees them and
 * returns the text. After that, descriptors added before it no longer have a record.
 */
#include "dwf/package/EPlotSectionManager.h"

#include <new>

#include "dwf/foundation/DwfResult.h"
#include "dwf/package/GuidText.h"
#include "dwf/package/SectionDescriptor.h"
#include "platform/com/Variant.h"

using DWFUtil::String;
using namespace DWFManifest;

namespace DWFEPlot {

namespace {

// Turns a failed allocation into a thrown DwfResult, so callers use the pointer without a null
// test. The cast forwards the arguments as std::forward would, so references stay references.
template <class T, class... Args>
T* make(Args&&... args)
{
    T* object = new (std::nothrow) T(static_cast<Args&&>(args)...);
    if (!object)
        throw DWF::DwfResult::OutOfMemory;
    return object;
}

SourceRef sourceOf(const DWFWriter::SectionDescriptor& d)
{
    return SourceRef(make<Source>(d.sourceProvider(), d.sourceHref(), d.sourceObjectId()));
}

} // namespace

// The same index goes into the record and its Dependencies element, so the list already names its
// owning section before a dependency is added.
EPlotSectionManager::_SectionDataStruct::_SectionDataStruct(uint32_t sectionIndex, const SectionRef& manifestSection)
    : index(sectionIndex), dependencies(make<Dependencies>(sectionIndex)), section(manifestSection)
{
}

EPlotSectionManager::_SectionDataStruct::~_SectionDataStruct() = default;

EPlotSectionManager::EPlotSectionManager(const String& sourceProductVendor, const String& sourceProductName,
                                         const String& sourceProductVersion, const String& dwfProductVendor,
                                         const String& dwfProductVersion)
    : m_sourceProductVendor(sourceProductVendor), m_sourceProductName(sourceProductName),
      m_sourceProductVersion(sourceProductVersion), m_dwfProductVendor(dwfProductVendor),
      m_dwfProductVersion(dwfProductVersion), m_interfaces(make<Interfaces>()), m_properties(make<Properties>())
{
}

EPlotSectionManager::~EPlotSectionManager() { clearSections(); }

// A null entry, as writeManifest can leave behind, does no harm here because deleting null does
// nothing.
void EPlotSectionManager::clearSections()
{
    for (auto& entry : m_sections)
        delete entry.second;
    m_sections.clear();
}

// The key is the descriptor's current directory, not its address: a descriptor whose directory
// changed after addSection is no longer found. A null descriptor gives null, which lets callers
// pass theirs on untested.
EPlotSectionManager::_SectionDataStruct* EPlotSectionManager::record(DWFWriter::SectionDescriptor* descriptor) const
{
    if (!descriptor)
        return nullptr;
    const auto entry = m_sections.find(descriptor->directory());
    return entry == m_sections.end() ? nullptr : entry->second;
}

bool EPlotSectionManager::uniqueName(const String& prefix, String& name)
{
    String id;
    // With the prefix "page" the result is "page_" followed by 32 hexadecimal digits.
    name = prefix + "_" + DWFUtil::GuidText(id, true);
    return true;
}

bool EPlotSectionManager::addSection(DWFWriter::SectionDescriptor* descriptor)
{
    // The directory is the key for later lookups, so an empty one or one already recorded is
    // refused before anything is allocated.
    if (!descriptor || descriptor->directory().isEmpty() || record(descriptor))
        return false;
    SourceRef source = sourceOf(*descriptor);
    TocRef toc(make<Toc>());
    SectionRef section(make<Section>(descriptor->directory(), source, toc));
    section->setTitle(descriptor->title());
    section->setType(descriptor->type());
    // Indexes are one-based: the first section gets 1, the second 2. The count goes up only once
    // the record exists, so a failed allocation uses up no index.
    _SectionDataStruct* data = make<_SectionDataStruct>(m_sectionCount + 1, section);
    ++m_sectionCount;
    try {
        DWFUtil::TreeInsert(m_sections, descriptor->directory(), data);
    } catch (...) {
        // Until the insertion succeeds the map does not own the record, so it has to be freed
        // here.
        delete data;
        throw;
    }
    // Keeps the order of addition, which the map, sorted by directory, loses.
    m_order.push_back(descriptor->directory());
    return true;
}

void EPlotSectionManager::sourceObjectIdChanged(DWFWriter::SectionDescriptor* descriptor)
{
    _SectionDataStruct* data = record(descriptor);
    // A null descriptor also ends here, since record returns null for it; the descriptor can be
    // dereferenced below.
    if (!data || !data->section)
        return;
    const SourceRef& old = data->section->source();
    // Provider and href come from the recorded source and only the object id from the descriptor.
    // The new Source is complete before setSource replaces the one it was read from.
    if (old)
        data->section->setSource(SourceRef(make<Source>(old->provider(), old->href(), descriptor->sourceObjectId())));
    else
        data->section->setSource(sourceOf(*descriptor));
}

bool EPlotSectionManager::addInterface(const String& objectId, const String& name, const String& href)
{
    // The list ignores an objectId it already holds, so true does not mean that an entry was
    // added.
    m_interfaces->add(InterfaceRef(make<Interface>(objectId, name, href)));
    return true;
}

bool EPlotSectionManager::declaresInterface() const
{
    return m_interfaces && !m_interfaces->interfaces().empty();
}

bool EPlotSectionManager::addProperty(const String& name, const String& value)
{
    return m_properties->add(AnyPropertyRef(make<Property>(name, value)));
}

bool EPlotSectionManager::addProperty(const String& name, const VARIANT& value)
{
    return m_properties->add(AnyPropertyRef(make<Property>(name, value)));
}

// On false both outputs keep their old values. A section without a source still succeeds, with an
// empty href.
bool EPlotSectionManager::sectionSource(const String& directory, String& sourceHref, String& title)
{
    const auto entry = m_sections.find(directory);
    if (entry == m_sections.end() || !entry->second->section)
        return false;
    const SectionRef& section = entry->second->section;
    sourceHref = section->source() ? section->source()->href() : String();
    title = section->title();
    return true;
}

bool EPlotSectionManager::findSectionBySource(const String& sourceHref, const String& title, String& sourceProvider,
                                              String& directory)
{
    // Walking m_order rather than the map makes the section added first win when several share a
    // source href.
    for (const String& dir : m_order) {
        const auto entry = m_sections.find(dir);
        if (entry == m_sections.end())
            continue;
        const SectionRef& section = entry->second->section;
        if (!section || !section->source() || section->source()->href() != sourceHref)
            continue;
        // An empty title matches any section. With sections "A" and "B" from one href, an empty
        // title finds the earlier one, while "B" skips "A".
        if (!title.isEmpty() && section->title() != title)
            continue;
        sourceProvider = section->source()->provider();
        directory = section->name();
        return true;
    }
    return false;
}

bool EPlotSectionManager::addDependency(DWFWriter::SectionDescriptor* descriptor,
                                        DWFWriter::SectionDescriptor* dependsOn)
{
    // Both sections must have been added before, because the dependency is stored as the target's
    // index. If the third section depends on the first, the list with sectionIndex 3 receives a
    // Dependency with sectionIndex 1.
    _SectionDataStruct* from = record(descriptor);
    _SectionDataStruct* to = record(dependsOn);
    if (!from || !to)
        return false;
    from->dependencies->add(DependencyRef(make<Dependency>(to->index)));
    return true;
}

bool EPlotSectionManager::uniqueResourceName(DWFWriter::SectionDescriptor*, const String& extension, String& name)
{
    String id;
    name = DWFUtil::GuidText(id, true);
    // The extension is passed without its dot: "png" gives 32 digits and ".png", and an empty one
    // leaves the bare digits.
    if (!extension.isEmpty())
        name = name + "." + extension;
    return true;
}

bool EPlotSectionManager::addResource(DWFWriter::SectionDescriptor* descriptor, const String& href, const String& role,
                                      const String& mime)
{
    _SectionDataStruct* data = record(descriptor);
    if (!data || !data->section || !data->section->toc())
        return false;
    data->section->toc()->add(ResourceRef(make<Resource>(role, mime, href)));
    return true;
}

bool EPlotSectionManager::removeResource(DWFWriter::SectionDescriptor* descriptor, const String& href,
                                         const String& role, const String& mime)
{
    // True only if the table of contents reports a removal for this role, mime and href; an
    // unknown descriptor gives false.
    _SectionDataStruct* data = record(descriptor);
    return data && data->section && data->section->toc() && data->section->toc()->remove(role, mime, href);
}

String EPlotSectionManager::writeManifest()
{
    SectionsRef sections(make<Sections>());
    addProperty(String("DwfFrameworkVersion"), String("2.1"));
    addProperty(String("SourceProductVendor"), m_sourceProductVendor);
    addProperty(String("SourceProductName"), m_sourceProductName);
    addProperty(String("SourceProductVersion"), m_sourceProductVersion);
    addProperty(String("DwfProductVendor"), m_dwfProductVendor);
    addProperty(String("DwfProductVersion"), m_dwfProductVersion);
    addProperty(String("DwfToolkitVersion"), String("6.0.1.14"));

    // The manifest shares the still empty sections list through its handle, so the sections added
    // in the loop below show up in it.
    ManifestRef manifest(make<Manifest>(m_properties, sections));
    manifest->setInterfaces(m_interfaces);
    // Sections must go out in the order of addition, as dependencies refer to them by index. If
    // "b" was added before "a", "b" has index 1, but the map would deliver "a" first.
    for (const String& dir : m_order) {
        auto entry = m_sections.find(dir);
        if (entry == m_sections.end())
            continue;
        _SectionDataStruct* data = entry->second;
        sections->add(data->section);
        // Sections without dependencies get no Dependencies element. The manifest keeps its own
        // handle to the list, so the list outlives the record deleted below.
        if (data->dependencies && !data->dependencies->dependencies().empty())
            manifest->addDependencies(data->dependencies);
        delete data;
        // Should a later step throw before the map is cleared, clearSections meets null here
        // instead of a pointer already freed.
        entry->second = nullptr;
    }
    m_sections.clear();
    m_order = DWFUtil::Vector<String>();

    DWFXmlFramework::XmlNamespaceRef ns(make<ManifestNamespace>());
    // Binding waits until the tree is assembled, because Manifest::resolveName can reach only the
    // children attached by then.
    manifest->bindNamespace(ns, String("dwf"));
    return manifest->toString();
}

} // namespace DWFEPlot
