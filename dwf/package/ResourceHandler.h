#pragma once
// Producers of one package member each: they know the member's role, MIME type, title and
// wanted name, and write its bytes into the member the package writer has open.
#include "dwf/foundation/IOHandler.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/RefCount.h"
#include "dwf/foundation/String.h"

namespace DWFXmlObjects {
class XmlObject;
}

namespace DWFWriter {

class DwfWriter;

// The IOHandler that sends bytes and text into the writer's open member.
class DwfResourceWriter : public DWFUtil::IOHandler {
public:
    explicit DwfResourceWriter(DwfWriter* writer) : m_writer(writer) {}

    using DWFUtil::IOHandler::read;
    uint32_t write(const void* bytes, uint32_t count) override;
    uint32_t write(const DWFUtil::String& text) override;
    uint32_t write(const char16_t* text) override;
    uint32_t write(const char* text) override;

    bool failed() const { return m_failed; }

private:
    DwfWriter* m_writer;
    bool m_failed = false;
};

class ResourceHandler : public DWFUtil::RefCount {
public:
    ResourceHandler(const DWFUtil::String& role, const DWFUtil::String& mime);
    ResourceHandler(const DWFUtil::String& extension, const DWFUtil::String& role, const DWFUtil::String& mime);
    ResourceHandler(const DWFUtil::String& requestedName, const DWFUtil::String& extension,
                    const DWFUtil::String& role, const DWFUtil::String& mime);
    ~ResourceHandler() override;

    // Writes the resource into the open member.
    virtual bool write() = 0;

    const DWFUtil::String& role() const { return m_role; }
    const DWFUtil::String& mime() const { return m_mime; }
    const DWFUtil::String& title() const { return m_title; }
    const DWFUtil::String& extension() const { return m_extension; }
    const DWFUtil::String& requestedName() const { return m_requestedName; }
    void setTitle(const DWFUtil::String& title) { m_title = title; }
    void setExtension(const DWFUtil::String& extension) { m_extension = extension; }
    void setRequestedName(const DWFUtil::String& name) { m_requestedName = name; }
    void setWriter(DwfWriter* writer) { m_writer = writer; }
    DwfWriter* writer() const { return m_writer; }

    // Null when no writer was set; throws OutOfMemory when memory runs out.
    DwfResourceWriter* makeWriter() const;

private:
    DwfWriter* m_writer = nullptr;
    DWFUtil::String m_role;
    DWFUtil::String m_mime;
    DWFUtil::String m_title;
    DWFUtil::String m_requestedName;
    DWFUtil::String m_extension;
};

using ResourceHandlerRef = DWFUtil::ObjectRef<ResourceHandler>;

// Copies a file from disk into the member.
class FileResourceHandler : public ResourceHandler {
public:
    FileResourceHandler(const DWFUtil::String& path, const DWFUtil::String& role, const DWFUtil::String& mime);

    const DWFUtil::String& path() const { return m_path; }
    bool write() override;

private:
    DWFUtil::String m_path;
};

} // namespace DWFWriter

namespace DWFEPlot {

// Serialises an XML object (a page or global descriptor) into the member. The object is
// held by whoever made the handler.
class XmlObjectResourceHandler : public DWFWriter::ResourceHandler {
public:
    XmlObjectResourceHandler(const DWFXmlObjects::XmlObject* object, const DWFUtil::String& role);

    bool write() override;

private:
    const DWFXmlObjects::XmlObject* m_object;
};

} // namespace DWFEPlot
