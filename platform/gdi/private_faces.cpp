/*
 * Keeps a process-wide table of faces loaded from memory, keyed by a nonzero handle and searched
 * by family name. Adding and removing hold face_mutex() and, once the table has changed, call
 * forget_face_requests() before letting the lock go. The lookup returns a shared pointer, so a
 * face already handed out outlives the removal of its entry.
 */
#include "platform/gdi/private_faces.h"

#include "platform/gdi/face_library.h"

#include <map>
#include <new>

namespace gdi {

namespace {

struct Entry {
    std::string family; // lower case
    std::shared_ptr<Face> face;
};

std::map<Private_Face, Entry>& registry()
{
    static std::map<Private_Face, Entry> entries;
    return entries;
}

Private_Face g_last_handle = 0;

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay intact and only A to Z lose their
// case.
std::string lower_ascii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

Private_Face add_private_face(const char16_t* family, const void* data, size_t size)
{
    if (!family || family[0] == 0 || !data || size == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(face_mutex());
    try {
        auto bytes = std::make_shared<const std::vector<unsigned char>>(static_cast<const unsigned char*>(data),
                                                                        static_cast<const unsigned char*>(data) + size);
        std::shared_ptr<Face> face = load_memory_face(std::move(bytes));
        if (!face)
            return 0;
        Private_Face handle = ++g_last_handle;
        // Once the counter wraps, 0 and handles still in use are skipped, since 0 tells the caller
        // of failure.
        while (handle == 0 || registry().count(handle) != 0)
            handle = ++g_last_handle;
        registry()[handle] = Entry{lower_ascii(face_name_utf8(family)), std::move(face)};
        forget_face_requests();
        return handle;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool remove_private_face(Private_Face face)
{
    std::lock_guard<std::recursive_mutex> lock(face_mutex());
    if (registry().erase(face) == 0)
        return false;
    forget_face_requests();
    return true;
}

// Takes no lock itself; the table changes under face_mutex(), so the caller has to hold it.
std::shared_ptr<Face> find_private_face(const std::string& family, bool bold, bool italic)
{
    const std::string wanted = lower_ascii(family);
    std::shared_ptr<Face> best;
    // Scores run from 0 to 2, so -1 lets a family's first face win even when neither style
    // matches.
    int best_score = -1;
    for (const auto& [handle, entry] : registry()) {
        if (entry.family != wanted)
            continue;
        const FT_Long style = entry.face->face->style_flags;
        const int score = (((style & FT_STYLE_FLAG_BOLD) != 0) == bold ? 1 : 0) +
                          (((style & FT_STYLE_FLAG_ITALIC) != 0) == italic ? 1 : 0);
        // Strictly greater keeps the lowest handle on a tie: for bold italic, a bold face and an
        // italic face both score 1.
        if (score > best_score) {
            best = entry.face;
            best_score = score;
        }
    }
    return best;
}

} // namespace gdi
