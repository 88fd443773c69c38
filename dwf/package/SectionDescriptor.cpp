/*
 * Ties one section of a package to the package writer: it registers itself on construction, stores
 * resources as members under the section's directory and writes descriptor.xml at most once.
 * Adding a resource picks a name, asks acceptResource, opens the member, lets the handler write
 * and then closes or rejects the member. All output goes through m_writer, so after detachWriter
 * adding and writing return false. The descriptor needs its handler set first; finish writes it if
 * writeDescriptor has not been called before.
 */
#include "dwf/package/SectionDescriptor.h"

#include "dwf/foundation/DwfResult.h"
#include "dwf/package/DwfWriter.h"
#include "dwf/package/SectionManager.h"

using DWFUtil::String;

namespace DWFWriter {

namespace {

DwfWriter* checked(DwfWriter* writer)
{
    // Called from the initialiser lists, so a null writer throws before a constructor body can use
    // it.
    if (!writer)
        throw DWF::DwfResult::InvalidArgument;
    return writer;
}

} // namespace

SectionDescriptor::SectionDescriptor(DwfWriter* writer, const String& type, const String& title,
                                     const String& sourceHref, const String& sourceProvider, const String& directory)
    : m_writer(checked(writer)), m_type(type), m_title(title.isEmpty() ? directory : title),
      m_sourceHref(sourceHref), m_sourceProvider(sourceProvider), m_directory(directory)
{
    registerWithWriter();
}

SectionDescriptor::SectionDescriptor(DwfWriter* writer, const String& type, const String& title,
                                     const String& sourceHref, const String& sourceProvider)
    : m_writer(checked(writer)), m_type(type), m_title(title), m_sourceHref(sourceHref),
      m_sourceProvider(sourceProvider)
{
    // Fills m_directory, so it has to come before the title falls back to that name.
    m_writer->uniqueName(type, m_directory);
    if (m_title.isEmpty())
        m_title = m_directory;
    registerWithWriter();
}

// Derived parts are already gone here, so virtual calls made from finish reach this class's
// versions. A derived class can call finish earlier, as a second call does nothing.
SectionDescriptor::~SectionDescriptor() { finish(); }

void SectionDescriptor::registerWithWriter()
{
    m_writer->addSection(this);
    m_writer->addSectionDescriptor(this);
}

void SectionDescriptor::detachWriter()
{
    m_writer = nullptr;
    m_writerLost = true;
}

void SectionDescriptor::finish()
{
    if (m_finished)
        return;
    // Set before the work, so a repeated call returns at once even if the descriptor could not be
    // written.
    m_finished = true;
    try {
        if (!m_descriptorWritten)
            writeDescriptor();
    } catch (...) {
        // Out of memory while writing the descriptor: the member is lost, destruction goes on.
    }
    // Comes after the descriptor, which still needs the writer. A detached writer is not called.
    if (m_writer)
        m_writer->removeSectionDescriptor(this);
    m_descriptorHandler = ResourceHandlerRef();
}

bool SectionDescriptor::acceptResource(ResourceHandler*, const String&) { return true; }

void SectionDescriptor::setSourceObjectId(const String& objectId)
{
    m_sourceObjectId = objectId;
    if (SectionManager* manager = m_writer ? m_writer->sectionManager() : nullptr)
        manager->sourceObjectIdChanged(this);
}

uint32_t SectionDescriptor::entrySize(const String& memberName) const
{
    return m_writer ? m_writer->entrySize(memberName) : 0;
}

void SectionDescriptor::setDescriptorHandler(const ResourceHandlerRef& handler)
{
    // The first handler stays and later ones are ignored while it is held.
    if (!m_descriptorHandler)
        m_descriptorHandler = handler;
}

bool SectionDescriptor::writeResource(ResourceHandler* handler, const String& memberName)
{
    if (!handler || !m_writer || !m_writer->openEntry(this, memberName, handler->role(), handler->mime()))
        return false;
    // Has to precede write, because the handler builds its output from this writer.
    handler->setWriter(m_writer);
    bool written = false;
    try {
        written = handler->write();
    } catch (...) {
        // The member is still open, so it is rejected before the exception goes on to the caller.
        m_writer->rejectEntry();
        throw;
    }
    // A member its handler could not produce is taken out, not left listed half written;
    // the next member is not refused either way.
    if (!written) {
        m_writer->rejectEntry();
        return false;
    }
    return m_writer->closeEntry();
}

bool SectionDescriptor::addResource(ResourceHandler* handler, String& memberName)
{
    if (!handler || !m_writer)
        return false;
    String file;
    // A requested name is taken as given, without a check for uniqueness here: "plan" with
    // extension "xml" gives plan.xml. Otherwise the writer makes up the name.
    if (!handler->requestedName().isEmpty()) {
        file = handler->requestedName();
        if (!handler->extension().isEmpty())
            file = file + "." + handler->extension();
    } else if (!m_writer->uniqueResourceName(this, handler->extension(), file)) {
        return false;
    }
    String name = m_directory + "\\" + file;
    // Asked before the member is opened, so a refusal leaves nothing to take back.
    if (!acceptResource(handler, name))
        return false;
    if (!writeResource(handler, name))
        return false;
    // Set only on success; on any failure the caller's string is unchanged.
    memberName = name;
    return true;
}

bool SectionDescriptor::writeDescriptor()
{
    if (!m_descriptorHandler || m_descriptorWritten || !m_writer)
        return false;
    // Set before writing, so a failed descriptor is not tried again, not even by finish.
    m_descriptorWritten = true;
    prepareDescriptor();
    ResourceHandlerRef handler = m_descriptorHandler;
    bool written = writeResource(handler.Object(), m_directory + "\\descriptor.xml");
    m_descriptorHandler = ResourceHandlerRef();
    return written;
}

// Makes addResource fail every time. The descriptor is still written, since writeDescriptor calls
// writeResource without asking here.
bool ClosedSectionDescriptor::acceptResource(ResourceHandler*, const String&) { return false; }

} // namespace DWFWriter
