// Reads every entry of an arbitrary archive: listing, names, comments, extra fields, and each
// entry's bytes with and without a password.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "dwf/foundation/zip/ZipReader.h"
#include "platform/win32/temp_names.h"

namespace {

// The reader works on files; each input goes to one private file, removed after each run.
const std::string& scratchPath()
{
    static const std::string path = win32::CreateTempFile("fuzz-zip-reader-", "");
    return path;
}

// Caps what one entry may inflate, so that a small bomb does not stall the run.
constexpr uint64_t kMaxPerEntry = 1 << 20;

void drain(ZipReader* reader, const char* password)
{
    if (ZipReaderOpenEntry(reader, password) != ZipOk)
        return;
    char extra[64];
    ZipReaderGetLocalExtra(reader, nullptr, 0);
    ZipReaderGetLocalExtra(reader, extra, sizeof extra);
    std::vector<char> buffer(7919);
    uint64_t total = 0;
    for (int n; total < kMaxPerEntry && (n = ZipReaderReadEntry(reader, buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0;)
        total += static_cast<uint64_t>(n);
    ZipReaderTell(reader);
    ZipReaderAtEntryEnd(reader);
    ZipReaderCloseEntry(reader);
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

    ZipReader* reader = ZipReaderOpen(path.c_str());
    if (!reader) {
        std::remove(path.c_str());
        return 0;
    }
    ZipGlobalInfo global;
    ZipReaderGetGlobalInfo(reader, &global);
    char comment[300];
    ZipReaderGetComment(reader, comment, sizeof comment);

    std::string firstName;
    for (int err = ZipReaderFirstEntry(reader); err == ZipOk; err = ZipReaderNextEntry(reader)) {
        ZipEntryInfo info;
        char name[260];
        char extra[40];
        char entryComment[40];
        if (ZipReaderGetEntryInfo(reader, &info, name, sizeof name, extra, sizeof extra, entryComment, sizeof entryComment) != ZipOk)
            continue;
        if (firstName.empty())
            firstName.assign(name, info.nameLength < sizeof name - 1 ? info.nameLength : sizeof name - 1);
        drain(reader, (info.flag & 1) ? "pw" : nullptr);
        if (info.flag & 1)
            drain(reader, nullptr);
    }
    if (!firstName.empty() && ZipReaderLocateEntry(reader, firstName.c_str(), 0) == ZipOk)
        drain(reader, "pw");
    ZipReaderLocateEntry(reader, "/manifest.xml", 0);
    // A later open of the same file takes the index this one built.
    std::shared_ptr<const ZipIndex> index = ZipReaderIndex(reader);
    ZipReaderClose(reader);
    int result = 0;
    if (ZipReader* again = ZipReaderOpenChecked(path.c_str(), &result, index)) {
        if (!firstName.empty() && ZipReaderLocateEntry(again, firstName.c_str(), 0) == ZipOk)
            drain(again, nullptr);
        ZipReaderLocateEntry(again, "MANIFEST.XML", 0);
        ZipReaderClose(again);
    }
    ZipIsFirstEntryEncrypted(path.c_str());
    std::remove(path.c_str());
    return 0;
}
