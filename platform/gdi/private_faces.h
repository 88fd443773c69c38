#pragma once
// Private faces: font bytes added for this process under a family name. A face added here is
// found by that name (without regard to case) ahead of the installed faces, by the text
// measurer and by the fonts of the drawing interface alike.
#include <cstddef>
#include <cstdint>

namespace gdi {

// 0 names no face.
using Private_Face = uint32_t;

// Copies the bytes and adds the face they hold under family (UTF-16, NUL-terminated, at most
// 31 units are used). 0 when family is empty or the bytes hold no scalable face.
Private_Face add_private_face(const char16_t* family, const void* data, size_t size);

// False for a handle that names no face. Fonts made from the face before keep working.
bool remove_private_face(Private_Face face);

} // namespace gdi
