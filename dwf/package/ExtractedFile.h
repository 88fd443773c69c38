#pragma once
// A file that receives an extracted member: made new (never an existing name or a link,
// mode 0600) and removed again unless it is kept.
#include <cstdint>
#include <string>

#include "platform/win32/handles.h"

namespace DWFReader {

class ExtractedFile {
public:
    explicit ExtractedFile(const char* path);
    ~ExtractedFile();
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;

    bool isOpen() const { return m_handle != win32::INVALID_HANDLE_VALUE; }
    bool write(const void* bytes, uint32_t count);
    // Closes the file and keeps it; false (and the file removed) when closing fails.
    bool keep();

private:
    win32::HANDLE m_handle;
    std::string m_path;
    bool m_kept = false;
};

} // namespace DWFReader
