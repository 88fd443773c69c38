/*
 * Writes a member's bytes to a newly created file that lasts only if keep succeeds. The
 * constructor opens it, write may be called repeatedly, and destruction without keep closes and
 * deletes it.
 */
#include "dwf/package/ExtractedFile.h"

#include <unistd.h>

namespace DWFReader {

ExtractedFile::ExtractedFile(const char* path) : m_path(path ? path : "")
{
    // CREATE_NEW fails if the path exists. The handle is then invalid, so the destructor leaves
    // the existing file alone.
    m_handle = win32::CreateFileA(m_path.c_str(), win32::GENERIC_WRITE, 0, nullptr, win32::CREATE_NEW,
                                  win32::FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

ExtractedFile::~ExtractedFile()
{
    if (m_kept)
        return;
    if (isOpen()) {
        win32::CloseHandle(m_handle);
        ::unlink(m_path.c_str());
    }
}

bool ExtractedFile::write(const void* bytes, uint32_t count)
{
    const char* p = static_cast<const char*>(bytes);
    // A write may take fewer bytes than asked, so the rest is retried; zero progress counts as
    // failure, or the loop would never end.
    while (isOpen() && count > 0) {
        DWORD written = 0;
        if (!win32::WriteFile(m_handle, p, count, &written, nullptr) || written == 0)
            return false;
        p += written;
        count -= written;
    }
    return isOpen();
}

bool ExtractedFile::keep()
{
    if (!isOpen())
        return false;
    const bool closed = win32::CloseHandle(m_handle) != 0;
    // Reset even when closing failed, so the destructor does not close the handle twice.
    m_handle = win32::INVALID_HANDLE_VALUE;
    if (!closed) {
        ::unlink(m_path.c_str());
        return false;
    }
    m_kept = true;
    return true;
}

} // namespace DWFReader
