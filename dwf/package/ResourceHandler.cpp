/*
 * Moves the bytes of one package member from a disk file or an XML object into the member the
 * package writer has open. A handler's write makes a DwfResourceWriter over the writer set on it,
 * sends everything through that and takes its result from the failure flag kept there. The writer
 * must therefore be set before write is called; without one, write throws.
 */
#include "dwf/package/ResourceHandler.h"

#include <cstring>
#include <memory>
#include <new>

#include "dwf/foundation/DwfResult.h"
#include "dwf/foundation/FileIStream.h"
#include "dwf/foundation/XmlObject.h"
#include "dwf/foundation/XmlSerializer.h"
#include "dwf/package/DwfWriter.h"

using DWFUtil::String;

namespace DWFWriter {

namespace {

constexpr uint32_t WriteFailed = static_cast<uint32_t>(-2);

// Files are copied in small pieces so nothing big is held in memory.
constexpr uint32_t CopyPiece = 1024;

// Last folder separator of a path: this platform writes '/', stored paths may hold '\'.
int lastSeparator(const String& path)
{
    // The later of the two separators counts: in a/b\c it is the one at index 3.
    return std::max(path.findLast(u'\\'), path.findLast(u'/'));
}

} // namespace

uint32_t DwfResourceWriter::write(const void* bytes, uint32_t count)
{
    // Null bytes count as nothing to write: the call succeeds and the failure flag stays as it is.
    if (!bytes)
        return Done;
    if (m_writer && m_writer->write(bytes, count))
        return Done;
    // Never cleared again, so one failed write marks the whole output even if later writes
    // succeed. Callers can ignore single results and ask failed() at the end.
    m_failed = true;
    return WriteFailed;
}

uint32_t DwfResourceWriter::write(const String& text) { return write(text.toUtf8()); }

uint32_t DwfResourceWriter::write(const char16_t* text)
{
    if (!text)
        return Done;
    return write(String(text).toUtf8());
}

uint32_t DwfResourceWriter::write(const char* text)
{
    // Empty text returns before the writer is reached, so it succeeds even when no writer is set.
    if (!text || !*text)
        return Done;
    return write(static_cast<const void*>(text), static_cast<uint32_t>(std::strlen(text)));
}

ResourceHandler::ResourceHandler(const String& role, const String& mime) : m_role(role), m_mime(mime) {}

ResourceHandler::ResourceHandler(const String& extension, const String& role, const String& mime)
    : m_role(role), m_mime(mime), m_extension(extension)
{
}

ResourceHandler::ResourceHandler(const String& requestedName, const String& extension, const String& role,
                                 const String& mime)
    : m_role(role), m_mime(mime), m_requestedName(requestedName), m_extension(extension)
{
}

ResourceHandler::~ResourceHandler() = default;

DwfResourceWriter* ResourceHandler::makeWriter() const
{
    if (!m_writer)
        return nullptr;
    DwfResourceWriter* writer = new (std::nothrow) DwfResourceWriter(m_writer);
    if (!writer)
        throw DWF::DwfResult::OutOfMemory;
    return writer;
}

FileResourceHandler::FileResourceHandler(const String& path, const String& role, const String& mime)
    : ResourceHandler(role, mime), m_path(path)
{
    int slash = lastSeparator(path);
    setTitle(slash < 0 ? path : path.substring(static_cast<unsigned>(slash + 1)));
    int dot = path.findLast(u'.');
    // A dot inside a folder name is not an extension: in out.d/page the dot is at 3 and the
    // separator at 5, so none is set. Without a separator slash is -1, and page.png gives "png".
    if (dot > slash)
        setExtension(path.substring(static_cast<unsigned>(dot + 1)));
}

bool FileResourceHandler::write()
{
    DWFUtil::FileIStream* stream = DWFUtil::FileIStream::open(m_path, DWFUtil::FileIStream::ReadMode);
    std::unique_ptr<DwfResourceWriter> out(makeWriter());
    if (!out) {
        // The stream is a plain pointer, so it has to be released by hand before the throw.
        stream->Release();
        throw DWF::DwfResult::OutOfMemory;
    }
    // A file that cannot be opened or read fails the member rather than leaving it empty.
    bool readFailed = !stream->isOpen();
    unsigned char piece[CopyPiece];
    while (!readFailed) {
        ULONG got = 0;
        HRESULT hr = stream->Read(piece, CopyPiece, &got);
        if (hr < 0) {
            readFailed = true;
            break;
        }
        // Zero bytes mark the end of the file, so an empty file succeeds with nothing written.
        if (got == 0)
            break;
        // Only the bytes actually read are passed on: a file of 2500 bytes can go out as 1024,
        // 1024 and 452.
        out->write(static_cast<const void*>(piece), got);
        if (out->failed())
            break;
    }
    stream->Release();
    return !readFailed && !out->failed();
}

} // namespace DWFWriter

namespace DWFEPlot {

XmlObjectResourceHandler::XmlObjectResourceHandler(const DWFXmlObjects::XmlObject* object, const String& role)
    : ResourceHandler(role, String("text/xml")), m_object(object)
{
}

bool XmlObjectResourceHandler::write()
{
    std::unique_ptr<DWFWriter::DwfResourceWriter> out(makeWriter());
    if (!out)
        throw DWF::DwfResult::OutOfMemory;
    // A null object writes nothing and still counts as success.
    if (m_object) {
        DWFXmlObjects::XmlSerializer serializer(*out);
        m_object->serialise(serializer);
    }
    // No result is taken from serialise, so the flag is the only sign that some part of the text
    // was not written.
    return !out->failed();
}

} // namespace DWFEPlot
