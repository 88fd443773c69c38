#pragma once
// Writes archives through the writer under test.
#include <string>
#include <vector>

#include "dwf/foundation/zip/ZipWriter.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"

namespace ziptest {

// Writes the members with the writer, each in pieces of the given size; the first failure, or 0.
inline int writeWithWriter(const std::string& path, const std::vector<Member>& members, size_t piece = 10000,
                           int version = 600)
{
    ZipWriter* w = ZipWriterOpen(path.c_str(), 0, version);
    if (!w)
        return -1;
    int err = 0;
    for (const Member& m : members) {
        err = ZipWriterOpenEntry(w, m.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, m.method, -1,
                                 m.password.c_str());
        for (size_t at = 0; err == 0 && at < m.data.size(); at += piece) {
            const size_t n = m.data.size() - at < piece ? m.data.size() - at : piece;
            err = ZipWriterWrite(w, m.data.data() + at, static_cast<uint32_t>(n));
        }
        if (err == 0)
            err = ZipWriterCloseEntry(w);
        if (err != 0)
            break;
    }
    const int closed = ZipWriterClose(w, nullptr);
    return err != 0 ? err : closed;
}

} // namespace ziptest
