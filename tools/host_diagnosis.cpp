#include "tools/host_diagnosis.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "dwf/foundation/DwfResult.h"
#include "dwf/foundation/zip/ZipReader.h"
#include "dwf/package/EPlotDwfReader.h"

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

// Why the zip layer cannot give every member whole: the first member that fails, or "".
std::string zipCause(const std::string& path, bool hasPassword, const std::string& password)
{
    int why = ZipOk;
    ZipReader* zip = ZipReaderOpenChecked(path.c_str(), &why);
    if (!zip)
        return why == ZipUnsupported ? "the zip archive uses zip64 records or holds more than 65,535 members, "
                                       "which the filter does not read"
                                     : "damaged: the zip archive after the DWF header cannot be read";
    struct Closer {
        ZipReader* zip;
        ~Closer() { ZipReaderClose(zip); }
    } closer{zip};
    if (ZipReaderLocateEntry(zip, "manifest.xml", 1) != ZipOk)
        return "no manifest: the package has no member manifest.xml";
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[65536]);
    if (!buffer)
        return "";
    for (int at = ZipReaderFirstEntry(zip); at == ZipOk; at = ZipReaderNextEntry(zip)) {
        ZipEntryInfo info{};
        char stored[1024];
        char name[1024];
        if (ZipReaderGetEntryInfo(zip, &info, stored, sizeof stored, nullptr, 0, nullptr, 0) != ZipOk)
            return "damaged: the zip directory cannot be read";
        ZipReaderNameToUtf8(info.flag, stored, std::min<size_t>(info.nameLength, sizeof stored), name, sizeof name);
        const bool encrypted = (info.flag & 1) != 0;
        if (encrypted && (!hasPassword || password.empty()))
            return "the package is protected by a password: give it with --password";
        int result = ZipReaderOpenEntry(zip, encrypted ? password.c_str() : nullptr);
        while (result == ZipOk) {
            const int got = ZipReaderReadEntry(zip, buffer.get(), 65536);
            if (got <= 0) {
                result = got;
                break;
            }
        }
        const int closed = ZipReaderCloseEntry(zip);
        if (result == ZipOk)
            result = closed;
        // One wrong password in 256 passes the check byte; what it then decrypts fails later.
        if (result == ZipBadPassword || (encrypted && result != ZipOk))
            return "wrong password";
        if (result != ZipOk)
            return std::string("damaged member ") + name + (result == ZipCrcError ? " (its checksum is wrong)" : "");
    }
    return "";
}

// What a code the package reader threw means to a user.
std::string readerCause(int32_t code)
{
    switch (code) {
    case DWF::DwfResult::WrongPassword: return "wrong password";
    case DWF::DwfResult::MissingPart: return "no manifest, or a page without its descriptor";
    case DWF::DwfResult::NotFound: return "a member the manifest names is missing from the package";
    case DWF::DwfResult::MalformedXml: return "the manifest or a page descriptor is not well-formed XML";
    case DWF::DwfResult::UnsupportedVersion:
    case DWF::DwfResult::VersionTooNew: return "the manifest is of a version the filter does not read";
    case DWF::DwfResult::MemberTooLarge: return "the manifest or a page descriptor is too large to read";
    case DWF::DwfResult::OutOfMemory: return "out of memory";
    case DWF::DwfResult::TempPathFailed:
    case DWF::DwfResult::TempFolderFailed: return "no room for the package's members in the temporary folder";
    default: return "damaged: the package reader stops with code " + std::to_string(code);
    }
}

} // namespace

InputLook LookAtHeader(const unsigned char* header, size_t got)
{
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
        if (std::memcmp(first, "(W2D V", 6) == 0)
            return unreadable("a W2D stream of a version the filter does not read (6.00 to 6.09 are read)");
        return unreadable("not a DWF or W2D file");
    }
}

std::string PackageCause(const std::string& path, bool hasPassword, const std::string& password)
{
    std::string cause = zipCause(path, hasPassword, password);
    if (!cause.empty())
        return cause;
    const int32_t code = DWF::ThrownCode([&] {
        DWFEPlot::EPlotDwfReader reader(DWFUtil::String(path.c_str()), DWFUtil::String(password.c_str()));
        if (!reader.getManifest().Object())
            throw DWF::DwfResult::MissingPart;
        reader.getPages();
    });
    return code ? readerCause(code) : "";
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

std::vector<PageInfo> ManifestPages(const std::string& path, const std::string& password)
{
    std::vector<PageInfo> pages;
    DWF::ThrownCode([&] {
        DWFEPlot::EPlotDwfReader reader(DWFUtil::String(path.c_str()), DWFUtil::String(password.c_str()));
        const DWFUtil::Vector<DWFEPlot::EPlotPageRef> found = reader.getPages();
        for (uint32_t i = 0; i < found.size(); ++i) {
            PageInfo page;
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
