#pragma once
// Exports a drawing through CDWFExport into a package in a private temporary folder, then
// takes the package apart with tools that share no code with the writer: Python's zipfile
// lists and extracts the members, unzip tests the archive, xmllint checks the XML, and zlib
// inflates the compressed blocks of the W2D members.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "export/DWFExport.h"
#include "tests/dwf/foundation/zip/ZipTestSupport.h"

namespace export_test {

// Points the user's temporary folder at a private one while it lives.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_dir.path(); }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    // Names of the files in the folder, sorted.
    std::vector<std::string> files() const;

private:
    ziptest::TempDir m_dir;
    std::string m_saved;
    bool m_had = false;
};

std::u16string wide(const std::string& text);

inline bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Member {
    std::string name;
    std::string bytes;
};

// The package's members in archive order, as Python's zipfile reads them.
struct Unpacked {
    std::vector<Member> members;
    std::string problems; // what zipfile's own test or the listing reported
};
Unpacked unpack(const std::string& dir, const std::string& package);

// Every compressed block of a W2D stream inflated by zlib with the preset dictionary, the
// bytes between blocks kept: the same stream as if written uncompressed. blocks counts them;
// problems says what zlib refused.
std::string inflate_blocks(const std::string& stream, int& blocks, std::string& problems);

// One line per drawable and drawing attribute the project's reader finds in stream, in order,
// and the result that ended reading.
std::vector<std::string> read_back(const std::string& stream, WT_Result* end = nullptr);

// Points this process's open descriptors of the file at path to /dev/full, so that what is
// written to it from now on fails as on a full disk; false when there is none or no /dev/full.
bool fill_disk_under(const std::string& path);

// Open, draw, end the page, close: the package's path, or "" when a step failed.
std::string export_page(TempFolder& folder, const std::function<void(CDWFExport&)>& draw);

} // namespace export_test
