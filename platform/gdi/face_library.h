#pragma once
// The process's outline faces, loaded once with FreeType: private faces by family name, then
// installed ones through fontconfig (with its substitution), then a fixed table of files.
// Text measuring and glyph outlines share them.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace gdi {

struct Logical_Font;

// One loaded face with the advances asked of it so far (font units).
struct Face {
    FT_Face face = nullptr;
    std::shared_ptr<const std::vector<unsigned char>> bytes; // a private face's data
    std::unordered_map<uint32_t, int32_t> advances;
    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face();
};

// FreeType objects are touched only while this is held.
std::recursive_mutex& face_mutex();

// The face for a logical font's name, weight (700 and above is bold), italic flag and pitch
// and family bits; null when none loads. The caller holds face_mutex().
std::shared_ptr<Face> find_face(const Logical_Font& font);

// The face name as UTF-8 (at most 31 units are read).
std::string face_name_utf8(const char16_t* name);

// Shared with the private-face registry; the caller holds face_mutex().
FT_Library freetype_library();
// Forgets which face answered which request, after the private faces changed.
void forget_face_requests();
// The private face added under family (compared without regard to ASCII case) that best
// matches the style, or null.
std::shared_ptr<Face> find_private_face(const std::string& family, bool bold, bool italic);
// A face over bytes in memory that the Face keeps alive; null when they hold no scalable face.
std::shared_ptr<Face> load_memory_face(std::shared_ptr<const std::vector<unsigned char>> bytes);

} // namespace gdi
