#pragma once
// Stand-in for the system's kernel handles and the file calls made on them. A handle is an
// opaque object of this layer; CloseHandle releases any kind (files and events).
#include <cstdint>

#include "platform/com/ComTypes.h"

namespace win32 {

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Access rights.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
// Sharing (accepted and not enforced: the file system here has no share modes).
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;        // fails when the name exists (never follows a link)
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
// Attribute flags (accepted; new files are always made readable by their owner only).
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
// Seek origins.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

// Last-error values this layer reports.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_IO = 1117;

// The calling thread's last error, set by every call of this layer that fails.
DWORD GetLastError();
void SetLastError(DWORD error);

// Opens or creates a file. Files this call creates get mode 0600. Security and template
// must be null. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile);

// Reads up to count bytes at the file pointer; *read 0 at the end of the file is success.
// Overlapped must be null.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);

// Moves the file pointer: a 32-bit distance, or 64 bits when high is given (high then receives
// the high half of the new position). Returns the low half of the new position, or
// INVALID_SET_FILE_POINTER with the last error set (a position before the start is refused).
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);

BOOL CloseHandle(HANDLE handle);

} // namespace win32
