#pragma once
// Marks element types whose objects may change address by a copy of their bytes, and whose
// all-zero bytes are the empty object: the containers then open a gap by moving bytes.
#include <type_traits>

namespace DWFUtil {
namespace detail {

template <class T>
struct MovesAsBytes : std::is_trivially_copyable<T> {};

} // namespace detail
} // namespace DWFUtil
