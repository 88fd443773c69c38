/*
 * Writes a DWF package as one zip archive: members go in one at a time, the section manager is
 * told of each, and the manifest follows last, when the package closes. A member runs through
 * openEntry(), any number of write() calls, then closeEntry() or rejectEntry(); its positions and
 * sizes are copied into a record kept by name, because the zip writer reuses its single entry
 * state for the next member. Those records later serve size queries, reading back of stored bytes
 * and blanking of names. Failures while a member is handled collect in one flag, which close()
 * turns into its result.
 */
#include "dwf/package/DwfWriter.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <zlib.h>

#include "dwf/foundation/DwfResult.h"
#include "dwf/foundation/zip/ZipWriter.h"
#include "dwf/package/SectionDescriptor.h"
#include "dwf/package/SectionManager.h"

using DWFUtil::String;

namespace DWFWriter {

namespace {

// The one version open() accepts. Being 600, it also makes ZipWriterOpen put the "(DWF Vxx.yy)"
// prefix ahead of the first member.
constexpr uint32_t PackageVersion = 600;
// Behind the local header's fixed part sits the member's name.
constexpr int64_t LocalHeaderNameOffset = 30;

// Shared by all writers and overwritten by each destructor, so it tells only of the writer
// destroyed last.
int32_t g_lastDestruction = 0;

const char* passwordOf(const String& password) { return password.isEmpty() ? nullptr : password.toUtf8(); }

} // namespace

DwfWriter::DwfWriter(const String& path, SectionManager* manager, const String& typeName,
                     const ResourceHandlerRef& typeHandler, const String& password, uint32_t version)
    : m_manager(manager), m_path(path), m_version(version), m_password(password), m_typeName(typeName),
      m_typeHandler(typeHandler)
{
    // A throw here means the destructor never runs, which leaks nothing: open() fails only while
    // m_zip is null.
    int32_t result = open();
    if (result != 0)
        throw static_cast<DWF::DwfResult::Enum>(result);
}

DwfWriter::DwfWriter(const String& path, SectionManager* manager, const String& typeName,
                     const ResourceHandlerRef& typeHandler, uint32_t version)
    : DwfWriter(path, manager, typeName, typeHandler, String(), version)
{
}

DwfWriter::~DwfWriter()
{
    // close() can throw, for instance when memory runs out. In that case it has already closed the
    // archive and cleared m_zip, which is why the handler tests the pointer first.
    try {
        if (isOpen())
            close();
    } catch (...) {
        // Destruction must not throw; the archive is dropped unfinished.
        if (m_zip) {
            ZipWriterClose(m_zip, nullptr);
            m_zip = nullptr;
        }
    }
    // Descriptors still alive must not reach this writer once it is gone.
    for (SectionDescriptor* descriptor : m_descriptors)
        descriptor->detachWriter();
    // A destructor can neither return nor throw its result, so it is left here for
    // lastDestructionResult().
    g_lastDestruction = m_liveDescriptors ? DWF::DwfResult::DescriptorsOutstanding : 0;
}

int32_t DwfWriter::lastDestructionResult() { return g_lastDestruction; }

int32_t DwfWriter::open()
{
    if (m_version != PackageVersion)
        return DWF::DwfResult::UnsupportedVersion;
    // A second call on an open archive changes nothing; reopening with append 0 would empty the
    // file.
    if (m_zip)
        return 0;
    m_zip = ZipWriterOpen(m_path.toUtf8(), 0, static_cast<int>(m_version));
    return m_zip ? 0 : DWF::DwfResult::ZipFailed;
}

void DwfWriter::addSectionDescriptor(SectionDescriptor* descriptor)
{
    // The overload without argument runs for a null descriptor too; only the list, which the
    // destructor and close() walk, is limited to real pointers.
    addSectionDescriptor();
    if (descriptor)
        m_descriptors.push_back(descriptor);
}

void DwfWriter::removeSectionDescriptor(SectionDescriptor* descriptor)
{
    for (SectionDescriptor** it = m_descriptors.begin(); it != m_descriptors.end(); ++it)
        if (*it == descriptor) {
            m_descriptors.erase(it);
            removeSectionDescriptor();
            // Leaves at once, as erase() makes the iterator invalid. A descriptor not found in the
            // list still reaches the plain overload below.
            return;
        }
    removeSectionDescriptor();
}

bool DwfWriter::startEntry(const String& name)
{
    if (ZipWriterOpenEntry(m_zip, name.toUtf8(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                           Z_DEFAULT_COMPRESSION, passwordOf(m_password)) == 0)
        return true;
    // What a failed start left in the file goes too.
    ZipWriterDiscardEntry(m_zip);
    // Stays set for the rest of the archive's life, so close() returns false even if every later
    // member succeeds.
    m_failed = true;
    return false;
}

bool DwfWriter::openEntry(SectionDescriptor* descriptor, const String& name, const String& role, const String& mime)
{
    if (m_entryOpen || !m_zip || name.isEmpty())
        return false;
    // The zip entry comes first and the manager second, so a member that could not be started is
    // never listed in the manifest.
    if (!startEntry(name))
        return false;
    if (!m_manager || !m_manager->addResource(descriptor, name, role, mime)) {
        // A member nobody lists would only be dead weight in the archive.
        ZipWriterDiscardEntry(m_zip);
        m_failed = true;
        return false;
    }
    m_entryOpen = true;
    m_openName = name;
    m_openDescriptor = descriptor;
    m_openRole = role;
    m_openMime = mime;
    _resourceInfo info;
    // Copied now, while the zip writer's entry state still describes this member. The sizes are
    // known only once the entry closes, and finishEntry() adds them.
    info.localHeaderPosition = static_cast<uint32_t>(m_zip->entry.localHeaderPosition);
    info.dataPosition = static_cast<uint32_t>(m_zip->entry.dataPosition);
    m_records.erase(name);
    DWFUtil::TreeInsert(m_records, name, info);
    return true;
}

bool DwfWriter::write(const void* bytes, uint32_t count)
{
    if (!m_entryOpen || !m_zip)
        return false;
    // A failed write leaves the member open; the caller still has to end it with closeEntry() or
    // rejectEntry().
    if (ZipWriterWrite(m_zip, bytes, count) != 0) {
        m_failed = true;
        return false;
    }
    return true;
}

bool DwfWriter::finishEntry()
{
    int result = ZipWriterCloseEntry(m_zip);
    auto record = m_records.find(m_openName);
    if (record != m_records.end()) {
        record->second.uncompressedSize = static_cast<uint32_t>(m_zip->entry.uncompressedSize);
        record->second.compressedSize = static_cast<uint32_t>(m_zip->entry.compressedSize);
        // Points into the central directory blocks held by the zip writer, so it may be used only
        // while m_zip is open.
        record->second.centralHeader = m_zip->entry.storedCentralHeader;
    }
    return result == 0;
}

// The open member leaves the archive, the manager's listing and the records.
void DwfWriter::dropOpenMember()
{
    // Works for an entry still open, as from rejectEntry(), and for one just closed, as after a
    // failed finishEntry(), since the zip writer can take out either.
    ZipWriterDiscardEntry(m_zip);
    if (m_manager && m_openDescriptor)
        m_manager->removeResource(m_openDescriptor, m_openName, m_openRole, m_openMime);
    m_records.erase(m_openName);
    m_entryOpen = false;
    m_openDescriptor = nullptr;
    m_failed = true;
}

bool DwfWriter::closeEntry()
{
    if (!m_entryOpen || !m_zip)
        return false;
    if (!finishEntry()) {
        dropOpenMember();
        return false;
    }
    m_entryOpen = false;
    m_openDescriptor = nullptr;
    return true;
}

bool DwfWriter::rejectEntry()
{
    if (!m_entryOpen || !m_zip)
        return false;
    dropOpenMember();
    return true;
}

bool DwfWriter::close()
{
    if (!m_zip)
        return false;
    if (m_entryOpen)
        closeEntry();
    // Live descriptors' members are written now: the package can take nothing later.
    const DWFUtil::Vector<SectionDescriptor*> live = m_descriptors;
    // Walks a copy, so the loop holds even if writing a descriptor changes m_descriptors.
    for (SectionDescriptor* descriptor : live)
        if (!descriptor->descriptorWritten())
            descriptor->writeDescriptor();
    // Read only now, so that failures while closing the open member or writing the descriptors
    // count as well.
    bool ok = !m_failed;
    m_openName = String("manifest.xml");
    // Uses startEntry() rather than openEntry(), so the manifest is not registered with the
    // manager as a resource.
    if (startEntry(m_openName)) {
        // Must be set before the manifest is written, because write() refuses while no entry is
        // open.
        m_entryOpen = true;
        m_records.erase(m_openName);
        _resourceInfo info;
        info.localHeaderPosition = static_cast<uint32_t>(m_zip->entry.localHeaderPosition);
        info.dataPosition = static_cast<uint32_t>(m_zip->entry.dataPosition);
        DWFUtil::TreeInsert(m_records, m_openName, info);
        std::unique_ptr<DwfResourceWriter> out(new (std::nothrow) DwfResourceWriter(this));
        if (!out) {
            ZipWriterClose(m_zip, nullptr);
            m_zip = nullptr;
            m_entryOpen = false;
            throw DWF::DwfResult::OutOfMemory;
        }
        // Written all the same, but reported: no reader takes a package without an interface.
        if (!m_manager || !m_manager->declaresInterface())
            ok = false;
        String manifest = m_manager ? m_manager->writeManifest() : String();
        out->write(manifest);
        if (out->failed())
            ok = false;
        if (!finishEntry())
            ok = false;
        m_entryOpen = false;
    } else {
        ok = false;
    }
    if (ZipWriterClose(m_zip, nullptr) != 0)
        ok = false;
    // Cleared whatever the result: the archive is finished, and later calls that need it return
    // false. The records stay, so entrySize() still answers.
    m_zip = nullptr;
    m_failed = !ok;
    return ok;
}

bool DwfWriter::uniqueName(const String& prefix, String& name)
{
    return m_manager && m_manager->uniqueName(prefix, name);
}

bool DwfWriter::uniqueResourceName(SectionDescriptor* descriptor, const String& extension, String& name)
{
    return m_manager && m_manager->uniqueResourceName(descriptor, extension, name);
}

bool DwfWriter::addSection(SectionDescriptor* descriptor)
{
    if (!m_zip || !descriptor || !m_manager)
        return false;
    return m_manager->addSection(descriptor);
}

bool DwfWriter::addInterface(const String& objectId, const String& name, const String& href)
{
    return m_manager && m_manager->addInterface(objectId, name, href);
}

bool DwfWriter::addProperty(const String& name, const String& value)
{
    return m_manager && m_manager->addProperty(name, value);
}

uint32_t DwfWriter::entrySize(const String& name) const
{
    const auto record = m_records.find(name);
    // An unknown name gives 0, just like an empty member.
    return record == m_records.end() ? 0 : record->second.uncompressedSize;
}

bool DwfWriter::readStoredEntry(const String& name, void* buffer, uint32_t& size)
{
    const auto record = m_records.find(name);
    if (record == m_records.end())
        return false;
    // A null buffer asks only for the size needed. With 120 stored bytes, a buffer of 100 is
    // refused, while one of 200 receives 120 and size becomes 120. The bytes come as stored, still
    // compressed and with any encryption header.
    if (!buffer) {
        size = record->second.compressedSize;
        return true;
    }
    if (size < record->second.compressedSize || !m_zip)
        return false;
    std::FILE* file = m_zip->file;
    // The stream is shared with the zip writer, and C requires a flush or a seek between writing
    // and reading it.
    std::fflush(file);
    const off_t back = ftello(file);
    if (back < 0 || fseeko(file, record->second.dataPosition, SEEK_SET) != 0)
        return false;
    size_t got = std::fread(buffer, 1, record->second.compressedSize, file);
    bool ok = got == record->second.compressedSize;
    // Goes back even after a short read, since the zip writer carries on from this position.
    if (fseeko(file, back, SEEK_SET) != 0)
        ok = false;
    if (ok)
        size = record->second.compressedSize;
    return ok;
}

bool DwfWriter::blankEntryName(const String& name)
{
    const auto record = m_records.find(name);
    if (record == m_records.end() || !m_zip)
        return false;
    // Counted in UTF-8 bytes, the form in which the name was handed to the zip writer. For a
    // 7-byte name whose local header starts at 1000, the blanks cover 1030 to 1036.
    const uint32_t length = name.utf8Length();
    std::fflush(m_zip->file);
    if (ZipWriterReserveSpace(m_zip->file, record->second.localHeaderPosition + LocalHeaderNameOffset, length) != 0)
        return false;
    // The central header is kept in memory until the archive closes; its name follows its
    // 46-byte fixed part.
    if (record->second.centralHeader)
        ZipWriterFillBlanks(record->second.centralHeader + 46, length);
    return true;
}

bool DwfWriter::openClosedSection(const String& sourceHref, const String& title, ClosedSectionDescriptor*& descriptor)
{
    // Cleared first, so the caller finds null whenever the result is false.
    descriptor = nullptr;
    String provider, directory;
    if (!m_manager || !m_manager->findSectionBySource(sourceHref, title, provider, directory))
        return false;
    descriptor = new (std::nothrow) ClosedSectionDescriptor(this, String(), title, sourceHref, provider, directory);
    if (!descriptor)
        throw DWF::DwfResult::OutOfMemory;
    return true;
}

bool DwfWriter::openClosedSectionByDirectory(const String& directory, ClosedSectionDescriptor*& descriptor)
{
    descriptor = nullptr;
    String href, title;
    if (!m_manager || !m_manager->sectionSource(directory, href, title))
        return false;
    // Looks up twice: the directory gives source and title, and these lead back to the section's
    // provider and directory.
    return openClosedSection(href, title, descriptor);
}

bool DwfWriter::openClosedSectionBySource(const String& sourceHref, ClosedSectionDescriptor*& descriptor)
{
    return openClosedSection(sourceHref, String(), descriptor);
}

} // namespace DWFWriter
