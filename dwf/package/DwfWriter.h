#pragma once
// Writes one DWF 6 package: the zip archive behind the version prefix, one member at a time
// on behalf of a section descriptor, and "manifest.xml" with the central directory on close.
#include <cstdint>
#include <map>

#include "dwf/foundation/Map.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/String.h"
#include "dwf/foundation/Vector.h"
#include "dwf/package/ResourceHandler.h"

struct ZipWriter;

namespace DWFWriter {

class SectionManager;
class SectionDescriptor;
class ClosedSectionDescriptor;

class DwfWriter {
public:
    struct _resourceInfo {
        uint32_t uncompressedSize = 0;
        uint32_t compressedSize = 0;
        uint32_t localHeaderPosition = 0;
        uint32_t dataPosition = 0;
        unsigned char* centralHeader = nullptr;
    };

    // Opens the package; a failure to open is thrown as a DwfResult.
    DwfWriter(const DWFUtil::String& path, SectionManager* manager, const DWFUtil::String& typeName,
              const ResourceHandlerRef& typeHandler, const DWFUtil::String& password, uint32_t version);
    DwfWriter(const DWFUtil::String& path, SectionManager* manager, const DWFUtil::String& typeName,
              const ResourceHandlerRef& typeHandler, uint32_t version);
    DwfWriter(const DwfWriter&) = delete;
    DwfWriter& operator=(const DwfWriter&) = delete;
    ~DwfWriter();

    int32_t open();
    bool openEntry(SectionDescriptor* descriptor, const DWFUtil::String& name, const DWFUtil::String& role,
                   const DWFUtil::String& mime);
    bool write(const void* bytes, uint32_t count);
    // A member the zip writer cannot finish is taken out of the package, as by rejectEntry.
    bool closeEntry();
    // Takes the open member out of the package: its bytes, its listing and its record. The
    // package's close then reports the failure.
    bool rejectEntry();
    // Writes the "descriptor.xml" still due from live descriptors, then the manifest; false
    // when the package is not open, any member of it was rejected or not written, or the
    // manifest declares no interface.
    bool close();

    bool uniqueName(const DWFUtil::String& prefix, DWFUtil::String& name);
    bool uniqueResourceName(SectionDescriptor* descriptor, const DWFUtil::String& extension, DWFUtil::String& name);
    bool addSection(SectionDescriptor* descriptor);
    bool addInterface(const DWFUtil::String& objectId, const DWFUtil::String& name, const DWFUtil::String& href);
    bool addProperty(const DWFUtil::String& name, const DWFUtil::String& value);

    uint32_t entrySize(const DWFUtil::String& name) const;
    bool readStoredEntry(const DWFUtil::String& name, void* buffer, uint32_t& size);
    bool blankEntryName(const DWFUtil::String& name);

    bool openClosedSection(const DWFUtil::String& sourceHref, const DWFUtil::String& title,
                           ClosedSectionDescriptor*& descriptor);
    bool openClosedSectionByDirectory(const DWFUtil::String& directory, ClosedSectionDescriptor*& descriptor);
    bool openClosedSectionBySource(const DWFUtil::String& sourceHref, ClosedSectionDescriptor*& descriptor);

    void addSectionDescriptor() { ++m_liveDescriptors; }
    void removeSectionDescriptor()
    {
        if (m_liveDescriptors)
            --m_liveDescriptors;
    }
    // Counted as above, and known to the writer: close writes its descriptor member, and a
    // descriptor still alive when the writer goes is cut loose from it.
    void addSectionDescriptor(SectionDescriptor* descriptor);
    void removeSectionDescriptor(SectionDescriptor* descriptor);
    uint32_t liveDescriptors() const { return m_liveDescriptors; }

    SectionManager* sectionManager() const { return m_manager; }
    bool isOpen() const { return m_zip != nullptr; }
    bool entryOpen() const { return m_entryOpen; }
    // True once a member was rejected, or the manifest could not be written completely or
    // declares no interface.
    bool failed() const { return m_failed; }
    // -12 when the writer was destroyed with descriptors alive; the destructor cannot throw.
    static int32_t lastDestructionResult();

private:
    bool startEntry(const DWFUtil::String& name);
    bool finishEntry();
    void dropOpenMember();

    ZipWriter* m_zip = nullptr;
    SectionManager* m_manager;
    // A tree, not the sorted array of DWFUtil::Map: a member's record goes in among the
    // others, which would cost the square of the member count there.
    std::map<DWFUtil::String, _resourceInfo, DWFUtil::KeyLess> m_records;
    DWFUtil::String m_openName;
    SectionDescriptor* m_openDescriptor = nullptr;
    DWFUtil::String m_openRole;
    DWFUtil::String m_openMime;
    DWFUtil::Vector<SectionDescriptor*> m_descriptors;
    DWFUtil::String m_path;
    bool m_entryOpen = false;
    bool m_failed = false;
    uint32_t m_liveDescriptors = 0;
    uint32_t m_version;
    DWFUtil::String m_password;
    DWFUtil::String m_typeName;
    ResourceHandlerRef m_typeHandler;
};

} // namespace DWFWriter
