#pragma once
// One section of a package being written: its type, title, source and directory; it
// registers the section when made, names and writes the section's members through resource
// handlers, and writes its own "descriptor.xml" once, at the latest when destroyed.
#include "dwf/foundation/String.h"
#include "dwf/package/ResourceHandler.h"

namespace DWFWriter {

class DwfWriter;

class SectionDescriptor {
public:
    // Throws DwfResult::InvalidArgument for a null writer.
    SectionDescriptor(DwfWriter* writer, const DWFUtil::String& type, const DWFUtil::String& title,
                      const DWFUtil::String& sourceHref, const DWFUtil::String& sourceProvider,
                      const DWFUtil::String& directory);
    // The directory is made from the type: type, "_" and a new compact identifier.
    SectionDescriptor(DwfWriter* writer, const DWFUtil::String& type, const DWFUtil::String& title,
                      const DWFUtil::String& sourceHref, const DWFUtil::String& sourceProvider);
    SectionDescriptor(const SectionDescriptor&) = delete;
    SectionDescriptor& operator=(const SectionDescriptor&) = delete;
    virtual ~SectionDescriptor();

    virtual bool acceptResource(ResourceHandler* handler, const DWFUtil::String& memberName);

    const DWFUtil::String& type() const { return m_type; }
    const DWFUtil::String& title() const { return m_title; }
    const DWFUtil::String& sourceHref() const { return m_sourceHref; }
    const DWFUtil::String& sourceProvider() const { return m_sourceProvider; }
    const DWFUtil::String& sourceObjectId() const { return m_sourceObjectId; }
    const DWFUtil::String& directory() const { return m_directory; }
    void setType(const DWFUtil::String& type) { m_type = type; }
    void setTitle(const DWFUtil::String& title) { m_title = title; }
    void setSourceHref(const DWFUtil::String& href) { m_sourceHref = href; }
    void setSourceProvider(const DWFUtil::String& provider) { m_sourceProvider = provider; }
    void setSourceObjectId(const DWFUtil::String& objectId);
    void setDirectory(const DWFUtil::String& directory) { m_directory = directory; }

    uint32_t entrySize(const DWFUtil::String& memberName) const;
    // Null once the writer is gone.
    DwfWriter* writer() const { return m_writer; }
    // Called by a writer destroyed before this descriptor: nothing is written from then on.
    void detachWriter();
    // The writer went first, so whatever was still due was never written.
    bool writerLost() const { return m_writerLost; }

    void setDescriptorHandler(const ResourceHandlerRef& handler);
    const ResourceHandlerRef& descriptorHandler() const { return m_descriptorHandler; }

    bool writeResource(ResourceHandler* handler, const DWFUtil::String& memberName);
    bool addResource(ResourceHandler* handler, DWFUtil::String& memberName);
    bool writeDescriptor();
    bool descriptorWritten() const { return m_descriptorWritten; }

protected:
    // Writes the descriptor member if still due; never throws (destructors call it).
    void finish();
    // Runs just before the descriptor member is written.
    virtual void prepareDescriptor() {}

private:
    void registerWithWriter();

    ResourceHandlerRef m_descriptorHandler;
    DwfWriter* m_writer;
    DWFUtil::String m_type;
    DWFUtil::String m_title;
    DWFUtil::String m_sourceHref;
    DWFUtil::String m_sourceProvider;
    DWFUtil::String m_sourceObjectId;
    DWFUtil::String m_directory;
    bool m_descriptorWritten = false;
    bool m_finished = false;
    bool m_writerLost = false;
};

// A section already in the package that takes no new resources.
class ClosedSectionDescriptor : public SectionDescriptor {
public:
    using SectionDescriptor::SectionDescriptor;
    bool acceptResource(ResourceHandler* handler, const DWFUtil::String& memberName) override;
};

} // namespace DWFWriter
