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

// The reader works on files; each input goes to one private file under $TMPDIR, rewritten for
// each run and removed when the process ends.
std::string scratchFolder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

void removeScratch();

const std::string& scratchPath()
{
    static const std::string path = [] {
        std::string pattern = scratchFolder() + "/fuzz-package-reader-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        const int fd = mkstemp(name.data());
        if (fd >= 0)
            close(fd);
        std::atexit(removeScratch);
        return std::string(name.data());
    }();
    return path;
}

void removeScratch() { std::remove(scratchPath().c_str()); }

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
    const std::string& path = scratchPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::vector<std::string> names = memberNames(path.c_str());
    readAll(path.c_str(), "", names);
    readAll(path.c_str(), "secret", names);
    return 0;
}
