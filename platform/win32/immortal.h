#pragma once
// Process-wide objects that are made once and deliberately never freed (they must outlive
// static destruction). The leak checker is told so, since a module that unloads takes the
// pointer that holds them with it.
#if defined(__SANITIZE_ADDRESS__)
#define TSF_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TSF_LEAK_CHECKED 1
#endif
#endif
#ifdef TSF_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace win32 {

template <class T>
T* KeptForever(T* object)
{
#ifdef TSF_LEAK_CHECKED
    if (object)
        __lsan_ignore_object(object);
#endif
    return object;
}

} // namespace win32
