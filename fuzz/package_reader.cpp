// Opens a package from arbitrary bytes and reads everything in it: the type, the manifest and
// its pages, every member through a member stream (twice, to share the cache), as a page or
// global descriptor, and by extraction.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "dwf/package/EPlotDwfReader.h"

namespace {

// The reader works on files. Each input goes to one private file under $TMPDIR that is
// unlinked as soon as it is made, so nothing stays behind however the run ends; the reader
// opens it again through the process's descriptor table.
int scratchFile()
{
    static const int fd = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/fuzz-package-reader-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        const int made = mkstemp(name.data());
        if (made >= 0)
            unlink(name.data());
        return made;
    }();
    return fd;
}

constexpr uint64_t kMaxPerMember = 1 << 20;

std::vector<std::string> memberNames(const char* path)
{
    std::vector<std::string> names;
    ZipReader* zip = ZipReaderOpen(path);
    if (!zip)
        return names;
    for (int err = ZipReaderFirstEntry(zip); err == ZipOk && names.size() < 64; err = ZipReaderNextEntry(zip)) {
        ZipEntryInfo info;
        char name[260];
        if (ZipReaderGetEntryInfo(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != ZipOk)
            break;
        name[info.nameLength < sizeof name - 1 ? info.nameLength : sizeof name - 1] = 0;
        names.push_back(name);
    }
    ZipReaderClose(zip);
    return names;
}

void drain(IStream* stream)
{
    std::vector<char> buffer(7919);
    uint64_t total = 0;
    for (;;) {
        ULONG got = 0;
        if (stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got) < 0 || got == 0)
            break;
        total += got;
        if (total >= kMaxPerMember)
            break;
    }
}

template <class F>
void guarded(F&& body)
{
    try {
        body();
    } catch (DWF::DwfResult::Enum) {
    } catch (const DWF::DwfResult&) {
    }
}

void readAll(const char* path, const char* password, const std::vector<std::string>& names)
{
    guarded([&] {
        DWFEPlot::EPlotDwfReader reader{DWFUtil::String(path), DWFUtil::String(password)};
        unsigned version = 0;
        DWFUtil::String info;
        guarded([&] { reader.getDwfType(version, info); });
        guarded([&] { reader.getManifest(); });
        guarded([&] { reader.getPages(); });
        for (const std::string& name : names) {
            const DWFUtil::String member(name.c_str());
            guarded([&] {
                IStream* first = reader.openEntryStream(member, true);
                IStream* second = reader.openEntryStream(member, false);
                drain(first);
                drain(second);
                second->Release();
                first->Release();
            });
            guarded([&] { reader.getPage(member); });
            guarded([&] { reader.getGlobal(member); });
            guarded([&] { reader.materializeEntry(member); });
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = scratchFile();
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return 0;
    for (size_t at = 0; at < size;) {
        const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
        if (n <= 0)
            return 0;
        at += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::vector<std::string> names = memberNames(path.c_str());
    readAll(path.c_str(), "", names);
    readAll(path.c_str(), "secret", names);
    return 0;
}
