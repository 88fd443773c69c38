#pragma once
// Stand-in for the system's critical sections and events.
#include <cstdint>

#include "platform/com/ComTypes.h"
#include "platform/win32/handles.h"

namespace win32 {

// A recursive lock: the owning thread may enter it again and leaves it as often.
struct CRITICAL_SECTION {
    void* impl = nullptr;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// The one critical section shared by the whole process: made on first use, never deleted.
CRITICAL_SECTION* ProcessCriticalSection();

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// An event object; a manual-reset event stays signalled until ResetEvent, an auto-reset one
// lets one wait through and clears itself. Names are not supported (null only). Released
// with CloseHandle.
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

} // namespace win32
