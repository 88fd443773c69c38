#pragma once
// The generic reader of a DWF 6 package in a local file: sniffs the stream type, answers
// entry records, hands out member streams and extracts members to private temporary files,
// all of which it deletes when it is destroyed. A plain object, deleted by its maker; every
// member stream must be released before the reader is deleted.
#include <cstdint>
#include <map>
#include <memory>

#include "dwf/foundation/DwfResult.h"
#include "dwf/foundation/Map.h"
#include "dwf/foundation/String.h"
#include "dwf/foundation/Vector.h"
#include "dwf/foundation/XmlParser.h"
#include "dwf/foundation/zip/ZipReader.h"
#include "dwf/package/ArchiveFileInfo.h"
#include "dwf/package/Manifest.h"
#include "dwf/package/XmlBuilder.h"
#include "platform/com/Stream.h"

namespace DWFReader {

// What the first 12 bytes of a stream say it is.
enum DwfStreamType : int32_t {
    DwfPackageStream = 0, // "(DWF V" and a version of at least 6.00
    W2dStream = 1,        // "(W2D V" and a version of at least 6.00
    ClassicDwfStream = 2, // "(DWF V" below 6.00
    BareZipStream = 3,    // a zip archive without prefix
    UnknownStream = 4,    // anything else, a malformed version, or W2D below 6.00
};

// Sniffs the first 12 bytes; version (major times 100 plus minor) is written only when the
// prefix carries a well-formed one.
int32_t DetectDwfStreamType(const unsigned char* first12, unsigned& version);

class DwfReader : public DWFUtil::IXmlParserCallback {
public:
    enum State : int32_t {
        NotStarted = 0,
        Receiving = 1,
        StoppedBySink = 2,
        NotAPackageState = 3,   // or an encryption header that cannot be had
        Complete = 4,           // the whole package is in the local file
        BadPasswordState = 5,
        OutOfMemoryState = 6,
        ShortDataState = 7,     // open, seek or short-data failure
        SourceReadState = 8,
        LocalWriteState = 9,
    };

    // Opens the archive unless fileName is empty (no archive: -4 thrown). knownDirectory, the
    // directory() of an earlier reader of the file, spares indexing a directory that is still
    // the same bytes; a changed one is indexed anew.
    DwfReader(const DWFUtil::String& fileName, const DWFUtil::String& password,
              const std::shared_ptr<const ZipIndex>& knownDirectory = nullptr);
    ~DwfReader() override;
    DwfReader(const DwfReader&) = delete;
    DwfReader& operator=(const DwfReader&) = delete;

    // The parser's callbacks drive the builders of the document being read.
    int32_t startElement(const DWFUtil::XmlParser::Element& element) override;
    int32_t startPrefixMapping(const DWFUtil::String& uri, const DWFUtil::String& prefix,
                               const DWFUtil::String& schemaLocation) override;
    int32_t endElement(const DWFUtil::XmlParser::Element& element) override;
    int32_t endPrefixMapping(const DWFUtil::String& uri) override;

    virtual int32_t getDwfType(unsigned& version, DWFUtil::String& typeInfoName);
    virtual DWF::DwfResult getEntryInfo(const DWFUtil::String& name, ZipEntryInfo& info);
    virtual DWFUtil::String getTypeInfoName();
    virtual bool hasEntry(const DWFUtil::String& name);
    virtual void addInterface(const DWFManifest::InterfaceRef& interface);
    virtual bool findMaterialised(const DWFUtil::String& name, DWFUtil::String& path);
    virtual void addMaterialised(const DWFUtil::String& name, const DWFUtil::String& path);
    virtual DWFUtil::String password();
    virtual void setRootBuilder(const DWFXmlBuilder::XmlBuilderRef& builder);
    virtual void recordDwfType(int32_t type, unsigned version);
    virtual void setArchive(ZipReader* archive);
    virtual void setTypeInfoName(const DWFUtil::String& name);

    // Reads "manifest.xml" once; later calls answer the same object. -3 without the member,
    // -2 when the parse made no manifest; a code a builder throws passes out.
    DWFManifest::ManifestRef getManifest();

    // The manifest's product properties; others receives every other property. True when
    // the manifest has any property at all.
    bool getProductInfo(DWFUtil::String& sourceVendor, DWFUtil::String& sourceName, DWFUtil::String& sourceVersion,
                        DWFUtil::String& packagerVendor, DWFUtil::String& packagerVersion,
                        DWFUtil::Vector<DWFManifest::AnyPropertyRef>& others);
    // True when any of the five came back non-empty.
    bool getProductInfo(DWFUtil::String& sourceVendor, DWFUtil::String& sourceName, DWFUtil::String& sourceVersion,
                        DWFUtil::String& packagerVendor, DWFUtil::String& packagerVersion);
    // True when others is not empty.
    bool getProductInfo(DWFUtil::Vector<DWFManifest::AnyPropertyRef>& others);

    const DWFManifest::InterfacesRef& interfaces() const { return m_interfaces; }
    const DWFXmlBuilder::XmlBuilderRef& rootBuilder() const { return m_rootBuilder; }

    // A member stream over the member (the caller owns one reference); with keepCopy the
    // member is also written to a temporary file once the stream has read all of it.
    IStream* openEntryStream(const DWFUtil::String& name, bool keepCopy);
    // The path of a temporary file holding the member's bytes; "" when there is no such member.
    DWFUtil::String materializeEntry(const DWFUtil::String& name);
    // A new path inside the reader's private folder for the member's bytes; the name itself
    // only lends the file its last part, cleaned.
    DWFUtil::String makeTempPath(const DWFUtil::String& memberName);
    // A new path inside the private folder for bytes that belong to no member name.
    DWFUtil::String makeScratchPath();

    static void lock();
    static void unlock();
    void setState(int32_t state);
    int32_t getState();

    // The most bytes a manifest or descriptor may inflate to; more ends its read with -29.
    static constexpr uint64_t kDefaultXmlMemberLimit = 64u << 20;
    void setXmlMemberLimit(uint64_t bytes) { m_xmlMemberLimit = bytes; }
    uint64_t xmlMemberLimit() const { return m_xmlMemberLimit; }

    // The most bytes a member may inflate to for extraction; more ends it with -29 and no file.
    static constexpr uint64_t kDefaultExtractionLimit = 3ull << 30;
    void setExtractionLimit(uint64_t bytes) { m_extractionLimit = bytes; }

    // A reader on a file has all its data: nothing more arrives.
    bool readSourceChunk() { return false; }

    const DWFUtil::String& fileName() const { return m_fileName; }
    // The archive's directory index, for the next reader of the same file; null without one.
    std::shared_ptr<const ZipIndex> directory() const { return ZipReaderIndex(m_archive); }
    uint64_t bytesInLocalCopy() const { return m_localBytes; }

protected:
    // Parses the stream into the root builder; a code thrown by a builder passes out. A
    // member whose directory says it inflates past the XML limit is not read at all; one
    // whose bytes cannot all be read answers -3, as a member that is not there.
    int32_t parseWithRoot(IStream* stream, const DWFUtil::String& name);
    ArchiveFileInfo* findRecord(const DWFUtil::String& name);

private:
    DWFUtil::String extractWithArchive(const DWFUtil::String& name);
    DWFUtil::String extractThroughStream(const DWFUtil::String& name);
    void removeCreatedPaths();
    DWFUtil::String newPrivatePath(const char* lastPart);
    void makePrivateFolder();

    uint64_t m_localBytes = 0;
    uint64_t m_consumedBytes = 0;
    int32_t m_state = Complete;
    std::map<DWFUtil::String, ArchiveFileInfo*, DWFUtil::KeyLess> m_records; // one per member opened
    DWFUtil::Map<DWFUtil::String, DWFUtil::String> m_extracted;
    std::unique_ptr<DWFXmlBuilder::XmlBuilderDriver> m_driver; // builder stack and namespaces of a parse
    DWFXmlBuilder::XmlBuilderRef m_rootBuilder;
    int32_t m_streamType = UnknownStream;
    uint32_t m_major = 0xFFFFFFFFu;
    uint32_t m_minor = 0xFFFFFFFFu;
    DWFUtil::String m_fileName;
    DWFManifest::ManifestRef m_manifest;
    DWFUtil::String m_password;
    DWFManifest::InterfacesRef m_interfaces;
    DWFUtil::Vector<DWFUtil::String> m_createdPaths;
    DWFUtil::String m_tempFolder;
    DWFUtil::String m_typeInfoName;
    ZipReader* m_archive = nullptr;
    uint32_t m_extractCount = 0;
    uint64_t m_xmlMemberLimit = kDefaultXmlMemberLimit;
    uint64_t m_extractionLimit = kDefaultExtractionLimit;
    int m_folderLock = -1; // held while the reader lives
};

// Holds the process-wide lock for a scope.
class ReaderLock {
public:
    ReaderLock() { DwfReader::lock(); }
    ~ReaderLock() { DwfReader::unlock(); }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;
};

// A member name that may be written out at all: not empty, no 0 byte, no drive letter, no
// ".." part, and not absolute once one leading separator is dropped.
bool IsSafeMemberName(const char* name, uint32_t length);

} // namespace DWFReader
