// Extraction of members to temporary files. Every file lies in one private folder the reader
// makes (mode 0700) under a name the reader makes; a member's name only lends the file its
// last part, cleaned, so that the extension survives.
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dwf/package/ExtractedFile.h"
#include "dwf/package/MemberStream.h"
#include "dwf/package/PackageReader.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/temp_names.h"

namespace DWFReader {

namespace {

constexpr uint32_t kExtractStep = 256 * 1024;
constexpr uint32_t kStreamStep = 64 * 1024;
constexpr size_t kLastPartKept = 64;
constexpr uint32_t kStoredNameSize = 260;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Beside each reader's folder lies its lock file, locked while the reader lives: a folder
// whose lock can be taken belongs to a reader that is gone. A folder without one is not ours
// to judge and stays.
constexpr const char* kFolderPrefix = "dwf";

// Empties and removes a folder whose reader is gone: only its own entries, links not
// followed; a folder holding a folder stays.
void removeFolder(int parent, const char* name)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat st;
    DIR* dir = ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid() ? ::fdopendir(folder) : nullptr;
    if (!dir) {
        ::close(folder);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ::unlinkat(folder, e->d_name, 0);
    }
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Whether no reader of this process made its folder under parent before. The folders that
// readers of ended processes left are swept then, once: listing the temporary folder for every
// reader would cost each page of a long package that much again.
bool firstFolderIn(const std::string& parent)
{
    static std::mutex guard;
    static std::set<std::string> swept;
    std::lock_guard<std::mutex> hold(guard);
    return swept.insert(parent).second;
}

// The last part of the member name, reduced to letters, digits, '.', '-' and '_'.
std::string cleanLastPart(const char* name)
{
    const char* last = name;
    for (const char* p = name; *p; ++p)
        if (isSeparator(*p))
            last = p + 1;
    std::string part;
    for (const char* p = last; *p; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        part += plain ? c : '_';
    }
    if (part.size() > kLastPartKept)
        part.erase(0, part.size() - kLastPartKept);
    return part.empty() ? "member" : part;
}

} // namespace

bool IsSafeMemberName(const char* name, uint32_t length)
{
    if (!name || length == 0)
        return false;
    if (std::memchr(name, 0, length))
        return false;
    // One leading separator roots a name as some writers store it; members are known
    // without it. Two, or a rooted drive or "..", stay refused below.
    if (isSeparator(name[0])) {
        ++name;
        if (--length == 0)
            return false;
    }
    if (isSeparator(name[0]))
        return false;
    const char c = name[0];
    if (length >= 2 && name[1] == ':' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        return false;
    uint32_t start = 0;
    for (uint32_t i = 0; i <= length; ++i) {
        if (i == length || isSeparator(name[i])) {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.')
                return false;
            start = i + 1;
        }
    }
    return true;
}

DWFUtil::String DwfReader::makeTempPath(const DWFUtil::String& memberName)
{
    const char* text = memberName.toUtf8();
    if (!IsSafeMemberName(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0))
        throw DWF::DwfResult::InvalidArgument;
    return newPrivatePath(cleanLastPart(text).c_str());
}

DWFUtil::String DwfReader::makeScratchPath() { return newPrivatePath("spill"); }

// The private folder, made on first use after its lock, which is held while the reader lives.
void DwfReader::makePrivateFolder()
{
    const std::string parent = win32::UserTempFolder();
    std::string folder;
    const int lock = win32::CreateLockedTempItem(parent, kFolderPrefix, "", win32::TempItemKind::Folder, folder);
    if (lock < 0)
        throw DWF::DwfResult::TempPathFailed;
    m_folderLock = lock;
    // Removed in the reverse order: the folder before its lock.
    m_createdPaths.push_back(DWFUtil::String((folder + win32::kTempLockSuffix).c_str()));
    m_tempFolder = DWFUtil::String(folder.c_str());
    m_createdPaths.push_back(m_tempFolder);
    if (firstFolderIn(parent))
        win32::RemoveAbandonedTempItems(parent, kFolderPrefix, "", removeFolder);
}

DWFUtil::String DwfReader::newPrivatePath(const char* lastPart)
{
    if (m_tempFolder.isEmpty())
        makePrivateFolder();
    const std::string path =
        std::string(m_tempFolder.toUtf8()) + "/" + std::to_string(++m_extractCount) + "-" + lastPart;
    const DWFUtil::String result(path.c_str());
    m_createdPaths.push_back(result);
    return result;
}

DWFUtil::String DwfReader::materializeEntry(const DWFUtil::String& name)
{
    DWFUtil::String path;
    if (findMaterialised(name, path))
        return path;
    if (getState() != Complete)
        return extractThroughStream(name);
    if (!hasEntry(name))
        return DWFUtil::String("");
    return extractWithArchive(name);
}

// The zip reader's own road: the member is read in steps and written as it comes, so no
// size from the directory decides an allocation, and a member whose CRC-32 does not match
// leaves no file behind.
DWFUtil::String DwfReader::extractWithArchive(const DWFUtil::String& name)
{
    if (!m_archive)
        throw DWF::DwfResult::WrongState;
    ZipEntryInfo info;
    char stored[kStoredNameSize];
    if (ZipReaderGetEntryInfo(m_archive, &info, stored, sizeof stored - 1, nullptr, 0, nullptr, 0) != ZipOk)
        throw DWF::DwfResult::ZipFailed;
    const uint32_t storedLength = info.nameLength < sizeof stored - 1 ? info.nameLength : sizeof stored - 1;
    stored[storedLength] = 0;
    if (!IsSafeMemberName(stored, storedLength))
        throw DWF::DwfResult::InvalidArgument;
    if (info.uncompressedSize > m_extractionLimit)
        throw DWF::DwfResult::MemberTooLarge;

    std::unique_ptr<unsigned char[]> step(new (std::nothrow) unsigned char[kExtractStep]);
    if (!step)
        throw DWF::DwfResult::OutOfMemory;
    const char* password = m_password.isEmpty() ? nullptr : m_password.toUtf8();
    if (ZipReaderOpenEntry(m_archive, password) != ZipOk)
        throw DWF::DwfResult::ZipFailed;

    const DWFUtil::String target = makeTempPath(DWFUtil::String(stored));
    ExtractedFile file(target.toUtf8());
    if (!file.isOpen()) {
        ZipReaderCloseEntry(m_archive);
        throw DWF::DwfResult::FileOpenFailed;
    }
    uint64_t total = 0;
    int last = 0;
    bool written = true;
    while (written && total < info.uncompressedSize) {
        last = ZipReaderReadEntry(m_archive, step.get(), kExtractStep);
        if (last <= 0)
            break;
        written = file.write(step.get(), static_cast<uint32_t>(last));
        total += static_cast<uint32_t>(last);
    }
    const int closed = ZipReaderCloseEntry(m_archive);
    if (!written)
        throw DWF::DwfResult::FileWriteFailed;
    const bool encrypted = (info.flag & 1) != 0;
    const bool shortRead = total < info.uncompressedSize;
    // A stored member deciphered with the wrong password reads whole and fails its CRC-32.
    if (last == ZipBadPassword || (password && shortRead) || (encrypted && closed == ZipCrcError)) {
        win32::OutputDebugStringA("Bad password\n");
        throw DWF::DwfResult::WrongPassword;
    }
    if (shortRead || closed != ZipOk)
        throw DWF::DwfResult::ZipFailed;
    if (!file.keep())
        throw DWF::DwfResult::FileWriteFailed;
    addMaterialised(name, target);
    return target;
}

// After a member stream failed, the entry records are all there is: the member is read
// through a stream that keeps its copy, written when the stream lets go of it.
DWFUtil::String DwfReader::extractThroughStream(const DWFUtil::String& name)
{
    const ArchiveFileInfo* record = findRecord(name);
    if (!record)
        throw DWF::DwfResult::NotFound;
    if (record->uncompressedSize > m_extractionLimit)
        throw DWF::DwfResult::MemberTooLarge;
    IStream* stream = openEntryStream(name, true);
    if (!stream)
        throw DWF::DwfResult::OutOfMemory;
    std::unique_ptr<unsigned char[]> step(new (std::nothrow) unsigned char[kStreamStep]);
    if (!step) {
        stream->Release();
        throw DWF::DwfResult(DWF::DwfResult::OutOfMemory);
    }
    uint64_t total = 0;
    for (;;) {
        ULONG got = 0;
        const HRESULT hr = stream->Read(step.get(), kStreamStep, &got);
        if (FAILED(hr)) {
            stream->Release();
            throw DWF::DwfResult(static_cast<DWF::DwfResult::Enum>(hr));
        }
        if (got == 0)
            break;
        total += got;
    }
    stream->Release();
    if (total < record->uncompressedSize)
        throw DWF::DwfResult(DWF::DwfResult::ReadFailed);
    DWFUtil::String path;
    if (findMaterialised(name, path))
        return path;
    throw DWF::DwfResult::ReadFailed;
}

} // namespace DWFReader
