/*
 * Explains in a user's words why an input file, the temporary folder or the filter module cannot
 * be used. For a package it repeats the steps of an import and gives the first cause it meets as
 * text; an empty string means that it found none. The zip layer is asked before the package
 * reader, so that damage and wrong passwords are told apart before XML is parsed. Codes the reader
 * throws are caught by DWF::ThrownCode and put into words by readerCause. The zip handle has one
 * current entry, which looking up or walking members moves.
 */
#include "tools/host_diagnosis.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dwf/foundation/DwfResult.h"
#include "dwf/foundation/XmlParser.h"
#include "dwf/foundation/zip/ZipReader.h"
#include "dwf/package/EPlotDwfReader.h"
#include "dwf/package/XmlBuilder.h"
#include "platform/win32/temp_names.h"

namespace diagnosis {

namespace {

// "6.00" from the version number the header carries (major times 100 plus minor).
std::string versionText(unsigned version)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", version / 100, version % 100);
    return text;
}

InputLook unreadable(std::string cause)
{
    InputLook look;
    look.cause = std::move(cause);
    return look;
}

std::string utf8(const DWFUtil::String& text)
{
    const char* bytes = text.toUtf8();
    return bytes ? bytes : "";
}

// A member name as a user can read it: as it stands, or quoted with C escapes when it is
// empty or holds a control character, so that nothing in it is lost or cut.
std::string printableName(const std::string& name)
{
    // Bytes from 0x80 up count as printable, so UTF-8 text passes unchanged. The loop needs
    // unsigned char for that, or such bytes could be negative and compare below 0x20.
    bool plain = !name.empty();
    for (unsigned char c : name)
        plain = plain && c >= 0x20 && c != 0x7F;
    if (plain)
        return name;
    std::string text = "\"";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            // A newline becomes \x0A and a zero byte \x00. A quote or backslash is escaped only
            // here: a name without control characters has already been returned with them as they
            // stand.
            std::snprintf(escaped, sizeof escaped, c == '"' || c == '\\' ? "\\%c" : "\\x%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

// Owns the zip handle for one scope and closes it on the way out. zip() is null when opening
// failed, and why() then tells the reason. Copying is barred, as two owners would close the same
// handle.
class Archive {
public:
    explicit Archive(const std::string& path) : m_zip(ZipReaderOpenChecked(path.c_str(), &m_why)) {}
    ~Archive()
    {
        if (m_zip)
            ZipReaderClose(m_zip);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ZipReader* zip() const { return m_zip; }
    int why() const { return m_why; }

private:
    // Must stay declared above m_zip: members are initialised in this order, and the open call in
    // m_zip's initialiser writes the reason here. Declared below, the default ZipOk would be
    // stored afterwards and hide the reason.
    int m_why = ZipOk;
    ZipReader* m_zip;
};

// The current entry's stored name as UTF-8, whole: a 0 byte in it stays.
std::string currentName(ZipReader* zip, const ZipEntryInfo& info)
{
    std::vector<char> stored(info.nameLength + 1);
    std::vector<char> name(3 * info.nameLength + 1);
    if (ZipReaderGetEntryInfo(zip, nullptr, stored.data(), static_cast<uint32_t>(stored.size()), nullptr, 0, nullptr,
                              0) != ZipOk)
        return "";
    return std::string(name.data(), ZipReaderNameToUtf8(info.flag, stored.data(), info.nameLength, name.data(),
                                                        name.size()));
}

// result stays ZipOk for an encrypted member when no password was given, since it is then not
// read. encrypted must therefore be looked at before result, as memberCause does.
struct MemberRead {
    bool found = false;
    bool encrypted = false;
    int result = ZipOk; // of opening, reading to the end and closing
    std::string name;   // as stored
    uint64_t size = 0;  // inflated, as the directory says
};

// Finds the member as the package reader finds it and reads it whole through the zip layer.
MemberRead readMember(ZipReader* zip, const std::string& name, const std::string& password)
{
    MemberRead m;
    ZipEntryInfo info{};
    if (name.empty() || ZipReaderLocateEntry(zip, name.c_str(), 0) != ZipOk ||
        ZipReaderGetEntryInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != ZipOk)
        return m;
    m.found = true;
    m.encrypted = (info.flag & 1) != 0;
    m.name = currentName(zip, info);
    m.size = info.uncompressedSize;
    if (m.encrypted && password.empty())
        return m;
    std::vector<char> buffer(65536);
    m.result = ZipReaderOpenEntry(zip, m.encrypted ? password.c_str() : nullptr);
    if (m.result != ZipOk)
        return m;
    int got;
    while ((got = ZipReaderReadEntry(zip, buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0) {
    }
    const int closed = ZipReaderCloseEntry(zip);
    // A read error counts before the result of closing. After a full read the result of closing
    // still counts, so a member that fails only on closing is not taken for whole.
    m.result = got < 0 ? got : closed;
    return m;
}

// Whether the password opens the package's encrypted members: one of them reads whole with
// its checksum, or most pass their check byte. A wrong password passes a check byte one time
// in 256; a right one fails it only where a member is damaged.
bool passwordFits(ZipReader* zip, const std::string& password)
{
    unsigned sealed = 0;
    unsigned passed = 0;
    std::vector<std::string> passing;
    for (int at = ZipReaderFirstEntry(zip); at == ZipOk; at = ZipReaderNextEntry(zip)) {
        ZipEntryInfo info{};
        // Bit 0 of the flag marks an encrypted entry; plain ones say nothing about the password.
        if (ZipReaderGetEntryInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != ZipOk || !(info.flag & 1))
            continue;
        ++sealed;
        if (ZipReaderCheckPassword(zip, password.c_str()) == ZipOk) {
            ++passed;
            // Names are kept for later, since readMember moves the zip's current entry and would
            // derail this walk.
            passing.push_back(currentName(zip, info));
        }
    }
    // More than half must pass: 2 of 3 settles it, as 4 > 3, while 2 of 4 gives 4 > 4 and goes on
    // to the full reads. With no encrypted member the answer is false.
    if (2 * passed > sealed)
        return true;
    for (const std::string& name : passing) {
        const MemberRead m = readMember(zip, name, password);
        if (m.found && m.result == ZipOk)
            return true;
    }
    return false;
}

// Why a member the import reads cannot be had from the zip layer, naming it and the role it
// has (may be empty): "" when it reads whole.
std::string memberCause(ZipReader* zip, const MemberRead& m, const std::string& role, const std::string& password)
{
    if (m.encrypted && password.empty())
        return "the package is protected by a password: give it with --password";
    if (m.result == ZipOk)
        return "";
    // A wrong password can show up as damage too, so the password is tested over the entire
    // package before the member is called damaged.
    if (m.encrypted && !passwordFits(zip, password))
        return "wrong password";
    std::string why;
    switch (m.result) {
    case ZipCrcError: why = "its checksum is wrong"; break;
    case ZipBadArchive: why = "its local header or its data does not agree with the zip directory"; break;
    case ZipIoError: why = "its data lies beyond the end of the file"; break;
    default: why = "its data does not inflate"; break;
    }
    return "damaged member " + printableName(m.name) + (role.empty() ? "" : ", " + role) + " (" + why + ")";
}

// Counts how deep the elements of a document nest and whether it ends with its elements closed.
class NestingCounter : public DWFUtil::IXmlParserCallback {
public:
    int32_t startElement(const DWFUtil::XmlParser::Element&) override
    {
        // An element that starts with none open after others have been seen is a second root, as
        // when a closes and b starts beside it.
        if (m_open == 0 && m_deepest > 0)
            m_secondRoot = true;
        m_deepest = std::max(m_deepest, ++m_open);
        return 0;
    }
    int32_t endElement(const DWFUtil::XmlParser::Element&) override
    {
        // Guards the unsigned count, which would wrap to a huge value below 0.
        if (m_open > 0)
            --m_open;
        return 0;
    }
    int32_t startPrefixMapping(const DWFUtil::String&, const DWFUtil::String&, const DWFUtil::String&) override
    {
        return 0;
    }
    int32_t endPrefixMapping(const DWFUtil::String&) override { return 0; }

    uint32_t open() const { return m_open; }
    uint32_t deepest() const { return m_deepest; }
    bool secondRoot() const { return m_secondRoot; }

private:
    uint32_t m_open = 0;
    uint32_t m_deepest = 0;
    bool m_secondRoot = false;
};

// Why the text of an XML member, named as what, cannot be built on: "" when it is well-formed
// and nests no deeper than the package reader takes.
std::string xmlCause(DWFReader::DwfReader& reader, const DWFUtil::String& name, const std::string& what)
{
    NestingCounter counter;
    int32_t result = 0;
    DWF::ThrownCode([&] {
        IStream* stream = reader.openEntryStream(name, false);
        if (!stream)
            return;
        DWFUtil::XmlParser parser(&counter);
        // The same limit as the package reader's, so that the two agree on what is too large.
        parser.setInputLimit(reader.xmlMemberLimit());
        result = parser.parse(stream);
        stream->Release();
    });
    // Parser codes not named below give no cause by themselves; importCause then has the package
    // reader read the same member and puts what it throws into words.
    if (result == DWF::DwfResult::MemberTooLarge)
        return what + " is too large to read (more than " + std::to_string(reader.xmlMemberLimit() >> 20) + " MB)";
    if (result == DWF::DwfResult::MalformedXml || counter.secondRoot())
        return what + " is not well-formed XML";
    if (result == 0 && counter.deepest() == 0)
        return what + " is not well-formed XML (it holds no element)";
    if (result == 0 && counter.open() > 0)
        return what + " is not well-formed XML (it ends before its elements close)";
    // Comes last, so a document found both broken and too deep is reported as broken.
    if (counter.deepest() > DWFXmlBuilder::XmlBuilderDriver::kMaxDepth)
        return what + " nests its elements " + std::to_string(counter.deepest()) + " deep, deeper than the " +
               std::to_string(DWFXmlBuilder::XmlBuilderDriver::kMaxDepth) + " the reader takes";
    return "";
}

// What a code the package reader threw while reading a member, named as what, means to a user.
std::string readerCause(int32_t code, const std::string& what)
{
    switch (code) {
    case DWF::DwfResult::WrongPassword: return "wrong password";
    case DWF::DwfResult::MissingPart: return what + " describes nothing the filter reads";
    case DWF::DwfResult::NotFound: return what + " cannot be read whole";
    case DWF::DwfResult::MalformedXml: return what + " is not well-formed XML";
    case DWF::DwfResult::UnsupportedVersion:
    case DWF::DwfResult::VersionTooNew: return what + " is of a version the filter does not read";
    case DWF::DwfResult::MemberTooLarge: return what + " is too large to read";
    case DWF::DwfResult::OutOfMemory: return "out of memory";
    default: return "damaged: " + what + " stops the package reader with code " + std::to_string(code);
    }
}

// The XML member, found as m, reads whole and parses as the import reads it: "" or why not.
std::string xmlMemberCause(ZipReader* zip, DWFEPlot::EPlotDwfReader& reader, const MemberRead& m,
                           const std::string& name, const std::string& role, const std::string& what,
                           const std::string& password)
{
    // Damage in the zip layer is reported ahead of XML trouble, as broken data can fail to parse
    // as well.
    std::string cause = memberCause(zip, m, role, password);
    if (cause.empty())
        cause = xmlCause(reader, DWFUtil::String(name.c_str()), what);
    return cause;
}

// The descriptor href of the page'th page section of the manifest (from 1), as the import
// counts pages: sections of the ePlot page type that list a descriptor. "" when there is none.
std::string pageDescriptorOf(const DWFManifest::Manifest& manifest, long page)
{
    if (!manifest.sections().Object())
        return "";
    long at = 0;
    for (const DWFManifest::SectionRef& section : manifest.sections()->sections()) {
        const DWFManifest::Resource* descriptor = section.Object() ? DWFEPlot::PageDescriptorOf(*section.Object()) : nullptr;
        // ++at runs only for a section that has a descriptor, so other sections take no page
        // number: with sections X, A, B where only A and B have one, page 2 is B. A page below 1
        // or past the last matches none.
        if (descriptor && ++at == page)
            return utf8(descriptor->href());
    }
    return "";
}

// The graphics of a page in the order the import reads them: the main one (the last of its
// role), then each markup.
std::vector<std::string> pageGraphicsOf(const DWFEPlot::EPlotPage& page)
{
    // Place 0 is held for the main graphics, whatever its position in the list. With a markup M,
    // then mains G and H, the result is H, M: H overwrites G, and M was appended behind the held
    // place.
    std::vector<std::string> graphics(1);
    bool hasMain = false;
    if (page.resources().Object())
        for (const DWFEPlot::EPlotResourceRef& resource : page.resources()->resources()) {
            if (!resource.Object())
                continue;
            if (resource->role() == "2d streaming graphics") {
                graphics[0] = utf8(resource->href());
                hasMain = true;
            } else if (resource->role() == "2d vector markup")
                graphics.push_back(utf8(resource->href()));
        }
    // Without a main one the held place goes, or its empty name would be looked up and reported as
    // a missing member.
    if (!hasMain)
        graphics.erase(graphics.begin());
    return graphics;
}

// Why the package fails the import of the page, step by step as the import reads it: the
// manifest, the page's descriptor, then the page's graphics and the room to extract them.
std::string importCause(const std::string& path, const std::string& password, long page)
{
    Archive archive(path);
    ZipReader* zip = archive.zip();
    if (!zip)
        return archive.why() == ZipUnsupported
                   ? "the zip archive uses zip64 records or holds more than 65,535 members, which the filter does not read"
                   : "damaged: the zip archive after the DWF header cannot be read";
    const MemberRead manifestMember = readMember(zip, "manifest.xml", password);
    if (!manifestMember.found)
        return "no manifest: the package has no member manifest.xml";
    DWFEPlot::EPlotDwfReader reader(DWFUtil::String(path.c_str()), DWFUtil::String(password.c_str()));
    const std::string manifestWhat = "the manifest (member manifest.xml)";
    std::string cause = xmlMemberCause(zip, reader, manifestMember, "manifest.xml", "", manifestWhat, password);
    if (!cause.empty())
        return cause;
    DWFManifest::ManifestRef manifest;
    int32_t code = DWF::ThrownCode([&] { manifest = reader.getManifest(); });
    // A null manifest without a thrown code is treated like a missing part, so that
    // manifest.Object() is not null where it is dereferenced below.
    if (code == 0 && !manifest.Object())
        code = DWF::DwfResult::MissingPart;
    if (code == DWF::DwfResult::MissingPart)
        return manifestWhat + " holds no DWF manifest";
    if (code)
        return readerCause(code, manifestWhat);

    const std::string descriptor = pageDescriptorOf(*manifest.Object(), page);
    if (descriptor.empty())
        return "";
    const std::string pageName = "page " + std::to_string(page);
    const std::string descriptorRole = pageName + "'s descriptor";
    const std::string descriptorWhat = descriptorRole + " " + printableName(descriptor);
    const MemberRead descriptorMember = readMember(zip, descriptor, password);
    if (!descriptorMember.found)
        return descriptorWhat + ", which the manifest names, is missing from the package";
    cause = xmlMemberCause(zip, reader, descriptorMember, descriptor, descriptorRole, descriptorWhat, password);
    if (!cause.empty())
        return cause;
    DWFEPlot::EPlotPageRef described;
    code = DWF::ThrownCode([&] { described = reader.getPage(DWFUtil::String(descriptor.c_str())); });
    if (code)
        return readerCause(code, descriptorWhat);
    if (!described.Object())
        return "";

    const std::string graphicsRole = pageName + "'s graphics";
    for (const std::string& graphic : pageGraphicsOf(*described.Object())) {
        const std::string what = graphicsRole + " " + printableName(graphic);
        // The member is read whole here, but a fault in its data is reported only after name, size
        // and folder have passed.
        const MemberRead m = readMember(zip, graphic, password);
        if (!m.found)
            return what + ", which its descriptor names, is missing from the package";
        // In the order extraction meets them: the name, the size, the folder, then the data.
        if (!DWFReader::IsSafeMemberName(m.name.data(), static_cast<uint32_t>(m.name.size())))
            return what + " is stored as " + printableName(m.name) + ", a name the reader does not extract (" +
                   (m.name.find('\0') != std::string::npos ? "it holds a 0 byte" : "it leads out of its folder") + ")";
        if (m.size > DWFReader::DwfReader::kDefaultExtractionLimit)
            return what + " is too large to extract (more than " +
                   std::to_string(DWFReader::DwfReader::kDefaultExtractionLimit >> 30) + " GB)";
        cause = TempFolderCause(m.size);
        if (cause.empty())
            cause = memberCause(zip, m, graphicsRole, password);
        if (!cause.empty())
            return cause;
    }
    return "";
}

} // namespace

InputLook LookAtHeader(const unsigned char* header, size_t got)
{
    // At most 12 bytes are copied into 14 zeroed ones, so a short file leaves zeros behind its
    // bytes rather than unset memory.
    unsigned char first[14] = {};
    std::memcpy(first, header, std::min<size_t>(got, 12));
    if (got == 0)
        return unreadable("an empty file");
    unsigned version = 0;
    switch (DWFReader::DetectDwfStreamType(first, version)) {
    case DWFReader::DwfPackageStream:
        if (version < 600 || version >= 620)
            return unreadable("a DWF package of version " + versionText(version) +
                              ", which the filter does not read (6.00 to 6.19 are read)");
        return InputLook{InputKind::Package, ""};
    case DWFReader::W2dStream:
        if (version >= 610)
            return unreadable("a W2D stream of version " + versionText(version) +
                              ", which the filter does not read (6.00 to 6.09 are read)");
        return InputLook{InputKind::W2DStream, ""};
    case DWFReader::ClassicDwfStream:
        return unreadable("a DWF file of version " + versionText(version) + "; only DWF 6 packages are read");
    case DWFReader::BareZipStream:
        return unreadable("a zip archive without the 12-byte DWF header \"(DWF V06.00)\": not a DWF package");
    default:
        // The type was not recognised, but the opening six characters still say W2D, so the
        // message can name the version as the cause.
        if (std::memcmp(first, "(W2D V", 6) == 0)
            return unreadable("a W2D stream of a version the filter does not read (6.00 to 6.09 are read)");
        return unreadable("not a DWF or W2D file");
    }
}

std::string PackageCause(const std::string& path, bool hasPassword, const std::string& password, long page)
{
    std::string cause;
    // Without hasPassword the text in password is ignored and an empty one used, which the member
    // checks take as no password given.
    const int32_t code = DWF::ThrownCode([&] { cause = importCause(path, hasPassword ? password : "", page); });
    return code ? readerCause(code, "the package") : cause;
}

// Goes from the folder's existence to its kind, rights and room, and words each failure with the
// system's own text for the matching errno. Room that exactly equals needed is enough.
std::string TempFolderCause(uint64_t needed)
{
    const std::string folder = win32::UserTempFolder();
    const std::string named = "the temporary folder " + folder + ": ";
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return named + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return named + std::strerror(ENOTDIR);
    // Creating a file in a folder takes both write and search rights on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return named + std::strerror(errno);
    struct statvfs room;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4,096,000, too little for 5,000,000. The cast makes the product 64 bits wide. No
    // free file entries also count as full. If statvfs itself fails, no cause is given for room.
    if (::statvfs(folder.c_str(), &room) == 0 &&
        (room.f_favail == 0 || static_cast<uint64_t>(room.f_bavail) * room.f_frsize < needed))
        return named + std::strerror(ENOSPC);
    return "";
}

// Asks for the size of the input, but at least 1 MB (1u << 20 is 1,048,576 bytes). An empty path,
// a missing file or a small one leaves that minimum.
std::string SaveTempFolderCause(const std::string& input)
{
    uint64_t needed = 1u << 20;
    struct stat st;
    if (!input.empty() && ::stat(input.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > needed)
        needed = static_cast<uint64_t>(st.st_size);
    return TempFolderCause(needed);
}

std::string ModuleCause(HRESULT hr)
{
    switch (hr) {
    case REGDB_E_CLASSNOTREG:
    case CO_E_CLASSSTRING: return "the filter module is not registered (run: tsf_host register)";
    case CO_E_DLLNOTFOUND:
        return "the registered filter module is not found or does not load (run: tsf_host register)";
    case CO_E_ERRORINDLL: return "the registered module is not a filter module (run: tsf_host register)";
    case E_OUTOFMEMORY: return "out of memory";
    default: return "the filter cannot be made";
    }
}

// The file itself is looked at before hr, so a missing path or a folder is named as such whatever
// code the registration gave.
std::string ModuleFileCause(const std::string& path, HRESULT hr)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return path + ": " + (errno == ENOENT ? "no such file" : std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return path + ": a folder, not a module";
    if (hr == CO_E_ERRORINDLL)
        return path + ": not a filter module (it has no registration entry points)";
    if (hr == CO_E_DLLNOTFOUND)
        return path + ": not a module that loads";
    return path + ": the module's registration fails";
}

// The thrown code is dropped: pages lives outside the guarded call, so a failure gives the entries
// gathered before it, or an empty list.
std::vector<PageInfo> ManifestPages(const std::string& path, const std::string& password)
{
    std::vector<PageInfo> pages;
    DWF::ThrownCode([&] {
        DWFEPlot::EPlotDwfReader reader(DWFUtil::String(path.c_str()), DWFUtil::String(password.c_str()));
        const DWFUtil::Vector<DWFEPlot::EPlotPageRef> found = reader.getPages();
        for (uint32_t i = 0; i < found.size(); ++i) {
            PageInfo page;
            // A null page still adds an entry with default values, so the list keeps the positions
            // of the package's pages.
            if (const DWFEPlot::EPlotPage* p = found[i].Object()) {
                page.title = p->name().toUtf8();
                if (const DWFEPlot::EPlotPaper* paper = p->paper().Object()) {
                    page.width = paper->width();
                    page.height = paper->height();
                    page.units = paper->units().toUtf8();
                }
            }
            pages.push_back(page);
        }
    });
    return pages;
}

std::string PaperText(const PageInfo& page)
{
    // Two decimals at most: 8.50 becomes 8.5 and 11.00 becomes 11. 100.00 keeps the zeros before
    // the point, because the point stops the loop. -0.001 prints as -0.00, is cut to -0 and given
    // as 0.
    auto number = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        std::string s = text;
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
        return s == "-0" ? std::string("0") : s;
    };
    return number(page.width) + " x " + number(page.height) + (page.units.empty() ? "" : " " + page.units);
}

} // namespace diagnosis
