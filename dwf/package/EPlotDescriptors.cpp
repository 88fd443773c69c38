/*
 * Builds the global and page sections of a package being written and ties each section's XML
 * object to its descriptor member. A section manager call creates the descriptor, then the object,
 * and hands the object over through setGlobal or setPage, which also install the handler that
 * serialises it. Resources added to a page are written at once, and their entries on the page are
 * filled in from the handler and the stored member. The descriptor member itself may be written as
 * late as the descriptor's destructor, so the object can still change until then.
 */
#include "dwf/package/EPlotDescriptors.h"

#include <new>

#include "dwf/package/DwfWriter.h"
#include "dwf/package/EPlotSectionManager.h"
#include "dwf/package/PackageConstants.h"

using DWFUtil::String;

namespace DWFEPlot {

namespace {

const char* const kGlobalDirectory = "ePlotGlobal";
const char* const kDescriptorRole = "descriptor";

DWFXmlFramework::XmlNamespaceRef makeNamespace()
{
    // The nothrow form gives null on failure, which lets the shortage be reported as a result code
    // instead of std::bad_alloc.
    EPlotNamespace* ns = new (std::nothrow) EPlotNamespace();
    if (!ns)
        throw DWF::DwfResult::OutOfMemory;
    return DWFXmlFramework::XmlNamespaceRef(ns);
}

// Reports a failed allocation by return value and leaves the descriptor's former handler in place,
// so setGlobal and setPage can give up without having changed anything.
DWF::DwfResult::Enum giveHandler(DWFWriter::SectionDescriptor& descriptor, const DWFXmlObjects::XmlObject* object)
{
    XmlObjectResourceHandler* handler = new (std::nothrow) XmlObjectResourceHandler(object, String(kDescriptorRole));
    if (!handler)
        return DWF::DwfResult::OutOfMemory;
    descriptor.setDescriptorHandler(DWFWriter::ResourceHandlerRef(handler));
    return DWF::DwfResult::Ok;
}

// Qualifies the object's elements with the prefix, so its root declares the namespace.
template <class Ref>
void bindPrefix(Ref& object, const DWFXmlFramework::XmlNamespaceRef& ns, const String& prefix)
{
    if (object && ns)
        object->bindNamespace(ns, prefix);
}

// Has to run from the destructor of the class that owns the object: by the time the base
// destructor runs, m_global or m_page is already gone and nothing could be serialised.
template <class Ref>
void finishDescriptor(DWFWriter::SectionDescriptor& descriptor, Ref& object, DWFXmlFramework::XmlNamespaceRef& ns,
                      const String& prefix)
{
    // A destructor is implicitly noexcept, so an exception leaving it would end the program.
    // Everything that can fail during the late write is therefore caught here.
    try {
        bindPrefix(object, ns, prefix);
        // Without an object there is nothing to serialise, and a descriptor member that was
        // written earlier must not be written a second time.
        if (object && !descriptor.descriptorWritten())
            descriptor.writeDescriptor();
    } catch (...) {
        // Destruction goes on without the descriptor member.
    }
    // The namespace is let go only after the write, which needs it for the prefix, and also when
    // the write failed.
    ns = DWFXmlFramework::XmlNamespaceRef();
}

} // namespace

// If makeNamespace throws, only the base part and the members built so far are destroyed; this
// class's destructor, and with it the late descriptor write, does not run.
EPlotGlobalDescriptor::EPlotGlobalDescriptor(DWFWriter::DwfWriter* writer, const String& sourceProvider)
    : SectionDescriptor(writer, String(DWFPackage::kEPlotGlobalSectionType), String(kGlobalDirectory), String(),
                        sourceProvider, String(kGlobalDirectory)),
      m_namespace(makeNamespace()), m_prefix("ePlot")
{
}

EPlotGlobalDescriptor::~EPlotGlobalDescriptor()
{
    // The order matters: the descriptor member is attempted before finish() ends the section.
    finishDescriptor(*this, m_global, m_namespace, m_prefix);
    finish();
}

void EPlotGlobalDescriptor::prepareDescriptor() { bindPrefix(m_global, m_namespace, m_prefix); }

DWF::DwfResult::Enum EPlotGlobalDescriptor::setGlobal(const EPlotGlobalRef& global)
{
    // The handler comes first and the member follows only on success, so after OutOfMemory
    // global() still returns the object that the old handler serialises.
    DWF::DwfResult::Enum result = giveHandler(*this, global.Object());
    if (result == DWF::DwfResult::Ok)
        m_global = global;
    return result;
}

EPlotPageDescriptor::EPlotPageDescriptor(DWFWriter::DwfWriter* writer, const String& title, const String& sourceHref,
                                         const String& sourceProvider, const String& directory)
    : SectionDescriptor(writer, String(DWFPackage::kEPlotPageSectionType), title, sourceHref, sourceProvider,
                        directory),
      m_namespace(makeNamespace()), m_prefix("ePlot")
{
}

EPlotPageDescriptor::EPlotPageDescriptor(DWFWriter::DwfWriter* writer, const String& title, const String& sourceHref,
                                         const String& sourceProvider)
    : SectionDescriptor(writer, String(DWFPackage::kEPlotPageSectionType), title, sourceHref, sourceProvider),
      m_namespace(makeNamespace()), m_prefix("ePlot")
{
}

EPlotPageDescriptor::~EPlotPageDescriptor()
{
    finishDescriptor(*this, m_page, m_namespace, m_prefix);
    finish();
}

void EPlotPageDescriptor::prepareDescriptor() { bindPrefix(m_page, m_namespace, m_prefix); }

DWF::DwfResult::Enum EPlotPageDescriptor::setPage(const EPlotPageRef& page)
{
    DWF::DwfResult::Enum result = giveHandler(*this, page.Object());
    if (result == DWF::DwfResult::Ok)
        m_page = page;
    return result;
}

void EPlotPageDescriptor::setTitle(const String& title)
{
    SectionDescriptor::setTitle(title);
    // A page that already has a name keeps it, so here a new title changes the section alone.
    // Pages from createPageSectionIn start out named, either by the caller or by their fresh
    // identifier.
    if (m_page && m_page->name().isEmpty())
        m_page->setName(title);
}

// Does not put the resource on the page; that is the caller's part, before or after this call. A
// null resource is allowed: the member is then written, but no page entry describes it.
void EPlotPageDescriptor::addResource(DWF::DwfResult::Enum& result, const EPlotResourceRef& resource,
                                      const DWFWriter::ResourceHandlerRef& handler)
{
    String member;
    // The base class writes the member and reports its name in member. The null test must stand
    // first because the handler is dereferenced right after it.
    if (!handler || !SectionDescriptor::addResource(handler.Object(), member)) {
        // The page must not point at a member the package does not hold.
        if (resource && m_page && m_page->resources())
            m_page->resources()->removeResource(resource);
        result = DWF::DwfResult::ResourceRejected;
        return;
    }
    if (resource) {
        // Filled in only now because the member's name and size are not known before it has been
        // written.
        resource->setHref(member);
        resource->setRole(handler->role());
        resource->setMime(handler->mime());
        resource->setTitle(handler->title());
        resource->setSize(static_cast<long>(entrySize(member)));
    }
    result = DWF::DwfResult::Ok;
}

} // namespace DWFEPlot

namespace DWFEPlot {

EPlotGlobalDescriptor* EPlotSectionManager::createGlobalSection(DWFWriter::DwfWriter* writer,
                                                                const String& sourceProvider)
{
    EPlotGlobalDescriptor* descriptor = new (std::nothrow) EPlotGlobalDescriptor(writer, sourceProvider);
    if (!descriptor)
        throw DWF::DwfResult::OutOfMemory;
    EPlotGlobal* global = new (std::nothrow) EPlotGlobal();
    if (!global) {
        // The descriptor holds no global yet, so its destructor skips the descriptor member and
        // only finishes the section.
        delete descriptor;
        throw DWF::DwfResult::OutOfMemory;
    }
    // The temporary reference takes over the new object, which is why the failure branch below
    // deletes the descriptor alone.
    DWF::DwfResult::Enum result = descriptor->setGlobal(EPlotGlobalRef(global));
    if (result != DWF::DwfResult::Ok) {
        delete descriptor;
        throw result;
    }
    return descriptor;
}

EPlotPageDescriptor* EPlotSectionManager::createPageSection(DWFWriter::DwfWriter* writer, const String& name,
                                                            const String& sourceHref, const String& sourceObjectId)
{
    // The manager's own product name serves as source provider, and the empty directory asks for a
    // generated one.
    return createPageSectionIn(writer, name, sourceHref, m_sourceProductName, sourceObjectId, String());
}

EPlotPageDescriptor* EPlotSectionManager::createPageSectionIn(DWFWriter::DwfWriter* writer, const String& name,
                                                              const String& sourceHref, const String& sourceProvider,
                                                              const String& sourceObjectId, const String& directory)
{
    // An empty directory must select the shorter constructor, since the longer one would pass the
    // empty text on as the directory.
    EPlotPageDescriptor* descriptor =
        directory.isEmpty() ? new (std::nothrow) EPlotPageDescriptor(writer, name, sourceHref, sourceProvider)
                            : new (std::nothrow) EPlotPageDescriptor(writer, name, sourceHref, sourceProvider, directory);
    if (!descriptor)
        throw DWF::DwfResult::OutOfMemory;
    descriptor->setSourceObjectId(sourceObjectId);
    EPlotPage* page = new (std::nothrow) EPlotPage(EPlotPage::FreshName{});
    if (!page) {
        delete descriptor;
        throw DWF::DwfResult::OutOfMemory;
    }
    // Holding the page from here on frees it if setPage fails, while on success the descriptor
    // shares it.
    EPlotPageRef held(page);
    // An unnamed page keeps the fresh identifier it was made with.
    if (!name.isEmpty())
        page->setName(name);
    DWF::DwfResult::Enum result = descriptor->setPage(held);
    if (result != DWF::DwfResult::Ok) {
        delete descriptor;
        throw result;
    }
    return descriptor;
}

} // namespace DWFEPlot
