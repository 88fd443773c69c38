/*
 * Gives the export tests a folder to save into and ways to look at what was saved. A TempFolder
 * redirects TMPDIR, a document is saved through export_page or a test's own target, and unpack
 * splits the package into members. A page stream can then go to read_back, which turns drawing
 * objects into text lines for comparison, or to inflate_blocks, which undoes the compression.
 * fill_disk_under makes an open file fail its writes. TMPDIR belongs to the whole process, so
 * folders that overlap have to be destroyed in the reverse order of their creation.
 */
#include "tests/export/export_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "tests/w2d/support/stream_helpers.h"
#include "w2d/objects/color.h"
#include "w2d/objects/contour_set.h"
#include "w2d/objects/ellipse.h"
#include "w2d/objects/fill_pattern.h"
#include "w2d/objects/image.h"
#include "w2d/objects/line_weight.h"
#include "w2d/objects/merge_control.h"
#include "w2d/objects/polyline.h"
#include "w2d/stream/dictionary.h"

namespace export_test {

TempFolder::TempFolder()
{
    // setenv may invalidate the pointer from getenv, so the value is copied first. m_had tells an
    // unset variable from an empty one, so that the destructor can restore either.
    const char* saved = std::getenv("TMPDIR");
    m_had = saved != nullptr;
    if (saved)
        m_saved = saved;
    setenv("TMPDIR", m_dir.path().c_str(), 1);
}

TempFolder::~TempFolder()
{
    if (m_had)
        setenv("TMPDIR", m_saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::vector<std::string> TempFolder::files() const
{
    std::vector<std::string> names;
    // readdir gives no fixed order, hence the sort below. Subfolders appear by name and are not
    // entered, and a folder that cannot be opened reads as empty.
    if (DIR* dir = opendir(path().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Widens each char by itself without decoding UTF-8, so only ASCII text keeps its meaning.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

Unpacked unpack(const std::string& dir, const std::string& package)
{
    // Members are saved as member0, member1 and so on, because their real names can contain
    // backslashes; those names go to the output, one per line in archive order. testzip first
    // reads the members and checks their CRCs.
    static const char* const kScript =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "if bad is not None:\n"
        "    sys.exit('bad member ' + bad)\n"
        "for n, i in enumerate(z.infolist()):\n"
        "    open('member%d' % n, 'wb').write(z.read(i))\n"
        "    print(i.filename)\n";
    Unpacked out;
    ziptest::writeFile(dir + "/unpack.py", kScript);
    std::string listing;
    if (ziptest::run(dir, "python3 unpack.py '" + package + "'", &listing) != 0) {
        out.problems = listing;
        return out;
    }
    size_t at = 0;
    while (at < listing.size()) {
        const size_t end = listing.find('\n', at);
        Member m;
        // If the last line has no newline, end is npos and substr clamps the length to what is
        // left.
        m.name = listing.substr(at, end - at);
        // The size before push_back is the index the script used for this member's file.
        m.bytes = ziptest::readFile(dir + "/member" + std::to_string(out.members.size()));
        out.members.push_back(m);
        at = end == std::string::npos ? listing.size() : end + 1;
    }
    return out;
}

// The result is the 12-byte header, the content of each block in turn, and whatever follows the
// last block unchanged. blocks is reset here, but problems is only added to; on a problem the text
// so far is returned. A stream shorter than 12 bytes makes the last substr throw.
std::string inflate_blocks(const std::string& stream, int& blocks, std::string& problems)
{
    static const size_t kHeader = 12;
    static const size_t kMarker = 7;
    blocks = 0;
    std::string out = stream.substr(0, kHeader);
    size_t at = kHeader;
    // A zlib block: "{", a 4-byte size, the 2-byte block kind 0x0011, the zlib stream, "}".
    while (at + kMarker < stream.size() && stream[at] == '{' && stream[at + 5] == 0x11 && stream[at + 6] == 0) {
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + at + kMarker));
        // The block's stored size is not used: zlib finds its own end, and the input left over
        // tells how much it consumed.
        z.avail_in = uInt(stream.size() - at - kMarker);
        unsigned char buffer[16384];
        int result;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            result = inflate(&z, Z_NO_FLUSH);
            // Setting the dictionary returns Z_OK when it fits, so the loop goes on. Input cut
            // short ends the loop with Z_BUF_ERROR, which is reported below.
            if (result == Z_NEED_DICT)
                result = inflateSetDictionary(&z, WT_Compression_Dictionary::bytes(),
                                              WT_Compression_Dictionary::Zlib_Size);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
        } while (result == Z_OK);
        const size_t consumed = stream.size() - at - kMarker - z.avail_in;
        inflateEnd(&z);
        if (result != Z_STREAM_END) {
            problems += "block " + std::to_string(blocks) + ": zlib result " + std::to_string(result) + "\n";
            return out;
        }
        ++blocks;
        at += kMarker + consumed;
        if (at >= stream.size() || stream[at] != '}') {
            problems += "block " + std::to_string(blocks) + " not closed\n";
            return out;
        }
        ++at;
    }
    out += stream.substr(at);
    return out;
}

namespace {

std::string point(WT_Logical_Point const& p) { return std::to_string(p.m_x) + "," + std::to_string(p.m_y); }

std::string points(const char* kind, WT_Point_Set const& set)
{
    std::string line = kind;
    for (WT_Integer32 i = 0; i < set.count(); ++i)
        line += " " + point(set.points()[i]);
    return line;
}

// The id decides the cast, so each case must name the class that belongs to it. Objects without a
// case give an empty string, which read_back drops.
std::string describe(WT_Object& object)
{
    switch (object.object_id()) {
    case WT_Object::Polyline_ID:
        return points("polyline", static_cast<WT_Polyline&>(object));
    case WT_Object::Polygon_ID:
        return points("polygon", static_cast<WT_Polygon&>(object));
    case WT_Object::Outline_Ellipse_ID:
    case WT_Object::Filled_Ellipse_ID: {
        WT_Ellipse& e = static_cast<WT_Ellipse&>(object);
        return std::string(object.object_id() == WT_Object::Filled_Ellipse_ID ? "filled" : "outline") +
               " ellipse " + point(e.position()) + " " + std::to_string(e.major()) + " " +
               std::to_string(e.minor());
    }
    case WT_Object::Contour_Set_ID: {
        WT_Contour_Set& c = static_cast<WT_Contour_Set&>(object);
        // Counts first, then the points in one run: contours of 3 and 4 points give "contours 3
        // 4:" and seven points.
        std::string line = "contours";
        for (WT_Integer32 i = 0; i < c.contours(); ++i)
            line += " " + std::to_string(c.counts()[i]);
        line += ":";
        for (WT_Integer32 i = 0; i < c.total_points(); ++i)
            line += " " + point(c.points()[i]);
        return line;
    }
    case WT_Object::Image_ID: {
        WT_Image& image = static_cast<WT_Image&>(object);
        // The writer may store bitonal rows coded; what counts is the rows they decode to.
        if (image.format() == WT_Image::Group3X_Mapped && image.convert_group_3X_to_bitonal() != WT_Result::Ok)
            return "image that does not decode";
        std::string line = "image " + std::to_string(image.format()) + " " + std::to_string(image.columns()) +
                           "x" + std::to_string(image.rows()) + " " + point(image.min_corner()) + " " +
                           point(image.max_corner()) + " data " + w2d_test::hex(std::string(
                               reinterpret_cast<const char*>(image.data()), size_t(image.data_size())));
        if (WT_Color_Map const* map = image.color_map()) {
            line += " map " + std::to_string(map->size());
            // Two colours are printed at most, so maps of equal size that differ only later read
            // alike.
            for (WT_Integer32 i = 0; i < std::min<WT_Integer32>(map->size(), 2); ++i) {
                WT_RGBA32 const& c = map->map()[i];
                line += " " + std::to_string(c.m_r) + "," + std::to_string(c.m_g) + "," + std::to_string(c.m_b);
            }
        }
        return line;
    }
    case WT_Object::Color_ID: {
        WT_RGBA32 c = static_cast<WT_Color&>(object).rgba();
        return "color " + std::to_string(c.m_r) + "," + std::to_string(c.m_g) + "," + std::to_string(c.m_b);
    }
    case WT_Object::Line_Weight_ID:
        return "weight " + std::to_string(static_cast<WT_Line_Weight&>(object).weight_value());
    case WT_Object::Merge_Control_ID:
        return "merge " + std::to_string(static_cast<WT_Merge_Control&>(object).merge_control());
    case WT_Object::Fill_Pattern_ID:
        return "fill pattern " + std::to_string(static_cast<WT_Fill_Pattern&>(object).pattern_id());
    default:
        return std::string();
    }
}

} // namespace

std::vector<std::string> read_back(const std::string& stream, WT_Result* end)
{
    std::vector<std::string> lines;
    w2d_test::Read_Log log = w2d_test::read_stream(stream, w2d_test::Delivery{"all", 0, false},
                                                   [&](WT_Object& object, WT_File&) {
                                                       std::string line = describe(object);
                                                       if (!line.empty())
                                                           lines.push_back(line);
                                                   });
    if (end)
        *end = log.end;
    return lines;
}

std::string export_page(TempFolder& folder, const std::function<void(CDWFExport&)>& draw)
{
    const std::string path = folder.file("out.dwf");
    CDWFExport target;
    if (target.Open(wide(path).c_str(), 0, 0, 0, 0, 1) != S_OK)
        return std::string();
    draw(target);
    // If EndPage fails, Close is not called and the target is simply destroyed; the caller sees an
    // empty path.
    if (target.EndPage() != S_OK || target.Close() != S_OK)
        return std::string();
    return path;
}

// Points a file already open in this process at /dev/full: its owner keeps the same descriptor
// number, but writes fail with ENOSPC. The path must equal the link text in /proc/self/fd, so one
// that runs through a symbolic link is not found.
bool fill_disk_under(const std::string& path)
{
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        return false;
    bool found = false;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(dir)) {
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink adds no terminator, so n marks the end of the text. The entries . and ..
            // are not links and fail here.
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0 || std::string(target, static_cast<size_t>(n)) != path)
                continue;
            found = ::dup2(full, std::atoi(e->d_name)) >= 0 || found;
        }
        ::closedir(dir);
    }
    ::close(full);
    return found;
}

} // namespace export_test
