/*
 * Answers questions about a DWF package through the zip reader it opens on the local file, and
 * owns what that work leaves behind. While the state is Complete, lookups go to the archive
 * directory; in another state they go to the entry records kept by member name. Opening a member
 * prefers a file already extracted, then an existing record, and otherwise builds a record from
 * the directory. Locating a member also makes it the archive's current entry, which the calls that
 * follow depend on. Destruction frees the records, closes the archive, deletes the temporary paths
 * and lastly gives up the folder lock.
 */
#include "dwf/package/PackageReader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "dwf/foundation/FileIStream.h"

#include "dwf/package/MemberStream.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/sync.h"

namespace DWFReader {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool beginsWithSeparator(const DWFUtil::String& name)
{
    const char* text = name.toUtf8();
    return text && (text[0] == '\\' || text[0] == '/');
}

DWFUtil::String withoutSeparator(const DWFUtil::String& name)
{
    return beginsWithSeparator(name) ? DWFUtil::String(name.toUtf8() + 1) : name;
}

// The name and extra buffers are released with delete[], so whoever fills a record must allocate
// them as arrays or leave them null.
void freeRecord(ArchiveFileInfo* record)
{
    if (!record)
        return;
    delete[] record->name;
    delete[] record->extra;
    delete record;
}

} // namespace

// The caller must supply 12 readable bytes, since no length is passed and the check reaches b[11].
// A W2D version below 6.00 still writes version although the answer is UnknownStream.
int32_t DetectDwfStreamType(const unsigned char* b, unsigned& version)
{
    if (!b)
        return UnknownStream;
    bool dwf = std::memcmp(b, "(DWF V", 6) == 0;
    if (!dwf && std::memcmp(b, "(W2D V", 6) != 0)
        return (b[0] == 0x50 && b[1] == 0x4B && b[2] == 0x03 && b[3] == 0x04) ? BareZipStream : UnknownStream;
    if (!isDigit(b[6]) || !isDigit(b[7]) || b[8] != '.' || !isDigit(b[9]) || !isDigit(b[10]) || b[11] != ')')
        return UnknownStream;
    // "(DWF V06.01)" gives 0 + 600 + 0 + 1 = 601 and so a package, while "(DWF V00.55)" gives 55
    // and so a classic stream.
    version = 1000u * (b[6] - '0') + 100u * (b[7] - '0') + 10u * (b[9] - '0') + (b[10] - '0');
    if (dwf)
        return version >= 600 ? DwfPackageStream : ClassicDwfStream;
    return version >= 600 ? W2dStream : UnknownStream;
}

// With an empty file name no archive is opened, yet the state stays Complete. Lookups by name then
// report WrongState, and type detection answers UnknownStream.
DwfReader::DwfReader(const DWFUtil::String& fileName, const DWFUtil::String& password,
                     const std::shared_ptr<const ZipIndex>& knownDirectory)
    : m_fileName(fileName), m_password(password)
{
    win32::ProcessCriticalSection();
    DWFManifest::Interfaces* interfaces = new (std::nothrow) DWFManifest::Interfaces();
    if (!interfaces)
        throw DWF::DwfResult::OutOfMemory;
    m_interfaces = DWFManifest::InterfacesRef(interfaces);
    if (!fileName.isEmpty()) {
        int why = ZipOk;
        m_archive = ZipReaderOpenChecked(fileName.toUtf8(), &why, knownDirectory);
        if (!m_archive)
            throw why == ZipUnsupported ? DWF::DwfResult::UnsupportedArchive : DWF::DwfResult::FileOpenFailed;
        // A failed stat is not an error here: the byte counts just stay 0.
        struct stat st;
        if (::stat(fileName.toUtf8(), &st) == 0 && st.st_size > 0)
            m_localBytes = static_cast<uint64_t>(st.st_size);
        m_consumedBytes = m_localBytes;
    }
}

// The order matters. Files must go before their folder, and the lock descriptor is closed last,
// because a folder whose lock can be taken counts as abandoned and may be swept by another
// process.
DwfReader::~DwfReader()
{
    for (auto& pair : m_records)
        freeRecord(pair.second);
    m_records.clear();
    m_driver.reset();
    if (m_archive) {
        ZipReaderClose(m_archive);
        m_archive = nullptr;
    }
    removeCreatedPaths();
    if (m_folderLock >= 0)
        ::close(m_folderLock);
}

void DwfReader::lock() { win32::EnterCriticalSection(win32::ProcessCriticalSection()); }

void DwfReader::unlock() { win32::LeaveCriticalSection(win32::ProcessCriticalSection()); }

void DwfReader::setState(int32_t state)
{
    ReaderLock guard;
    m_state = state;
}

int32_t DwfReader::getState()
{
    ReaderLock guard;
    return m_state;
}

int32_t DwfReader::getDwfType(unsigned& version, DWFUtil::String& typeInfoName)
{
    if (getState() != Complete)
        throw DWF::DwfResult::ReaderIncomplete;
    // Both halves hold 0xFFFFFFFF until a type is recorded. A version of 601 is stored as 6 and 1
    // and put together again here. UnknownStream is never recorded, so such a file is sniffed
    // again on the next call.
    if (m_major != 0xFFFFFFFFu && m_minor != 0xFFFFFFFFu) {
        version = m_major * 100 + m_minor;
        typeInfoName = m_typeInfoName;
        return m_streamType;
    }
    if (!m_archive)
        return UnknownStream;
    FILE* file = ZipReaderGetFile(m_archive);
    // The FILE belongs to the zip reader, so its position is saved and put back even when the read
    // comes up short.
    const off_t saved = ftello(file);
    unsigned char first[12];
    const bool whole = fseeko(file, 0, SEEK_SET) == 0 && std::fread(first, 1, sizeof first, file) == sizeof first;
    fseeko(file, saved, SEEK_SET);
    if (!whole)
        return UnknownStream;
    unsigned found = 0;
    const int32_t type = DetectDwfStreamType(first, found);
    if (type == UnknownStream)
        return UnknownStream;
    recordDwfType(type, found);
    version = found;
    if (type != DwfPackageStream)
        return type;
    setTypeInfoName(getTypeInfoName());
    typeInfoName = m_typeInfoName;
    return type;
}

DWF::DwfResult DwfReader::getEntryInfo(const DWFUtil::String& name, ZipEntryInfo& info)
{
    if (getState() == Complete) {
        if (!m_archive)
            return DWF::DwfResult::WrongState;
        // This call is more than a check: it moves the archive to the member, and
        // ZipReaderGetEntryInfo below takes no name and describes the current entry.
        if (!hasEntry(name))
            return DWF::DwfResult::NotFound;
        if (ZipReaderGetEntryInfo(m_archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != ZipOk)
            return DWF::DwfResult::ZipFailed;
        return DWF::DwfResult::Ok;
    }
    const ArchiveFileInfo* r = findRecord(name);
    if (!r)
        return DWF::DwfResult::NotFound;
    info.versionMadeBy = info.versionNeeded = r->version;
    info.flag = r->flag;
    info.compressionMethod = r->method;
    // The date fills the high 16 bits and the time the low 16, so date 0x5A21 and time 0x6000 make
    // 0x5A216000. openEntryStream splits the value the same way.
    info.dosDate = static_cast<uint32_t>(r->date) * 65536u + r->time;
    ZipReaderDosDateToTm(info.dosDate, &info.date);
    info.crc = r->crc32;
    info.compressedSize = r->compressedSize;
    info.uncompressedSize = r->uncompressedSize;
    info.nameLength = r->nameLength;
    info.extraLength = r->extraLength;
    info.commentLength = info.diskNumberStart = info.internalAttributes = info.externalAttributes = 0;
    return DWF::DwfResult::Ok;
}

// Walks the directory from its first entry and stops at the first name containing ".TYPEINFO". The
// file position is restored afterwards but the archive's current entry is not, so a member must be
// located again before it is used.
DWFUtil::String DwfReader::getTypeInfoName()
{
    if (getState() != Complete)
        throw DWF::DwfResult::ReaderIncomplete;
    if (!m_archive)
        return DWFUtil::String("");
    FILE* file = ZipReaderGetFile(m_archive);
    const off_t saved = ftello(file);
    DWFUtil::String found("");
    for (int err = ZipReaderFirstEntry(m_archive); err == ZipOk; err = ZipReaderNextEntry(m_archive)) {
        ZipEntryInfo info;
        char name[260];
        if (ZipReaderGetEntryInfo(m_archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != ZipOk)
            break;
        // A name that fills the buffer is cut to 259 characters to leave room for the terminator.
        name[info.nameLength < sizeof name ? info.nameLength : sizeof name - 1] = 0;
        const char* mark = std::strstr(name, ".TYPEINFO");
        const size_t length = std::strlen(name);
        if (mark && length >= 9) {
            // The suffix has 9 characters, so "ePlot.TYPEINFO", 14 long, yields "ePlot".
            found = DWFUtil::String(name, 0, static_cast<unsigned>(length - 9));
            break;
        }
    }
    fseeko(file, saved, SEEK_SET);
    return found;
}

// When the state is Complete, success leaves the archive positioned on the member; getEntryInfo
// and the extraction code rely on that.
bool DwfReader::hasEntry(const DWFUtil::String& name)
{
    if (getState() == Complete) {
        if (!m_archive)
            throw DWF::DwfResult::WrongState;
        if (name.isEmpty())
            return false;
        return ZipReaderLocateEntry(m_archive, name.toUtf8(), 0) == ZipOk;
    }
    return findRecord(name) != nullptr;
}

bool DwfReader::findMaterialised(const DWFUtil::String& name, DWFUtil::String& path)
{
    const auto* pair = m_extracted.find(name);
    if (pair == m_extracted.end())
        return false;
    path = pair->value;
    return true;
}

// Only the lookup is recorded here. Deletion goes by m_createdPaths, which the path joins when
// newPrivatePath makes it.
void DwfReader::addMaterialised(const DWFUtil::String& name, const DWFUtil::String& path)
{
    m_extracted.insert(name, path);
}

DWFUtil::String DwfReader::password() { return m_password; }

void DwfReader::recordDwfType(int32_t type, unsigned version)
{
    if (type == UnknownStream)
        return;
    m_streamType = type;
    m_major = version / 100;
    m_minor = version % 100;
}

// The destructor closes whichever archive is held at that time.
void DwfReader::setArchive(ZipReader* archive) { m_archive = archive; }

void DwfReader::setTypeInfoName(const DWFUtil::String& name) { m_typeInfoName = name; }

// openEntryStream stores its keys without a leading separator, so "/a.xml" misses at first and is
// then found as "a.xml". The record returned still belongs to m_records.
ArchiveFileInfo* DwfReader::findRecord(const DWFUtil::String& name)
{
    auto pair = m_records.find(name);
    if (pair == m_records.end() && beginsWithSeparator(name))
        pair = m_records.find(withoutSeparator(name));
    return pair == m_records.end() ? nullptr : pair->second;
}

IStream* DwfReader::openEntryStream(const DWFUtil::String& name, bool keepCopy)
{
    DWFUtil::String path;
    if (findMaterialised(name, path)) {
        DWFUtil::FileIStream* file = DWFUtil::FileIStream::open(path, DWFUtil::FileIStream::ReadMode);
        return file;
    }
    ArchiveFileInfo* record = findRecord(name);
    if (!record) {
        // Outside the Complete state there is no directory to build a record from, so a member
        // without a record is reported as not found.
        if (!hasEntry(name) || getState() != Complete)
            throw DWF::DwfResult::NotFound;
        ZipEntryInfo info;
        // Also leaves the member as the archive's current entry, which the header check below
        // works on.
        const DWF::DwfResult described = getEntryInfo(name, info);
        if (described.code() < 0)
            throw described;
        // The local header must agree with the directory, or the data offset means nothing.
        if (ZipReaderCheckEntry(m_archive) != ZipOk)
            throw DWF::DwfResult(DWF::DwfResult::ZipFailed);

        const DWFUtil::String key = withoutSeparator(name);
        record = new (std::nothrow) ArchiveFileInfo();
        const unsigned length = key.utf8Length();
        char* text = record ? new (std::nothrow) char[length + 1] : nullptr;
        // A null text means that either allocation failed; deleting a null record is harmless.
        if (!text) {
            delete record;
            throw DWF::DwfResult::OutOfMemory;
        }
        // The extra byte copies the terminator too.
        std::memcpy(text, key.toUtf8(), length + 1);
        record->version = static_cast<uint16_t>(info.versionNeeded);
        record->flag = static_cast<uint16_t>(info.flag);
        record->method = static_cast<uint16_t>(info.compressionMethod);
        record->date = static_cast<uint16_t>(info.dosDate >> 16);
        record->time = static_cast<uint16_t>(info.dosDate & 0xFFFF);
        record->crc32 = info.crc;
        record->compressedSize = info.compressedSize;
        record->uncompressedSize = info.uncompressedSize;
        record->nameLength = static_cast<uint16_t>(info.nameLength);
        record->extraLength = static_cast<uint16_t>(info.extraLength);
        record->name = text;
        record->dataOffset = info.dataOffset;
        record->localHeaderOffset = info.localHeaderOffset;
        // Until the insert succeeds the map does not own the record, so a throw from it must free
        // the record here.
        try {
            DWFUtil::TreeInsert(m_records, key, record);
        } catch (...) {
            freeRecord(record);
            throw;
        }
    }
    // The stream is handed the record that m_records owns, and the destructor frees it; this is
    // why streams have to be released before the reader.
    return CChildStream::create(this, record, keepCopy);
}

void DwfReader::removeCreatedPaths()
{
    // Runs backwards through the order of creation, because rmdir succeeds only on an empty
    // folder: extracted files first, then the folder, then its lock file.
    for (uint32_t i = m_createdPaths.size(); i-- > 0;) {
        const char* path = m_createdPaths[i].toUtf8();
        // Mostly each path is what it was made as, or was never made: one call settles it.
        const bool folder = m_createdPaths[i] == m_tempFolder;
        if ((folder ? ::rmdir(path) : std::remove(path)) == 0 || errno == ENOENT)
            continue;
        // The first attempt went by what the path was made as. This one goes by what is there now,
        // and lstat looks at a link itself and not at its target.
        struct stat st;
        if (::lstat(path, &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            ::rmdir(path);
        else
            std::remove(path);
        // A path that survives both attempts is only reported to the debug output; nothing is
        // thrown, since this runs from the destructor.
        if (::lstat(path, &st) == 0) {
            const std::string line = std::string("Unable to delete file \"") + path + "\"\n";
            win32::OutputDebugStringA(line.c_str());
        }
    }
    m_createdPaths.clear();
}

} // namespace DWFReader
