/*
 * Builds critical sections on a heap-allocated std::recursive_mutex, and events on a mutex, a
 * condition variable and a flag. CreateEventA registers an event as a handle; setting, resetting
 * and waiting look that handle up again and touch the flag only under the event's own lock. A
 * critical section must be initialized before it is entered.
 */
#include "platform/win32/sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/win32/handles_impl.h"
#include "platform/win32/immortal.h"

namespace win32 {

namespace {

struct EventObject : detail::HandleObject {
    EventObject(bool manual, bool signalled) : HandleObject(Event), manualReset(manual), state(signalled) {}
    std::mutex lock;
    std::condition_variable changed;
    const bool manualReset;
    bool state;
};

EventObject* eventOf(HANDLE handle)
{
    return static_cast<EventObject*>(detail::lookUpHandle(handle, detail::HandleObject::Event));
}

} // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    if (section)
        section->impl = new std::recursive_mutex();
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    static_cast<std::recursive_mutex*>(section->impl)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    if (section) {
        delete static_cast<std::recursive_mutex*>(section->impl);
        // With impl null a second delete does nothing; entering again needs a new
        // InitializeCriticalSection first.
        section->impl = nullptr;
    }
}

CRITICAL_SECTION* ProcessCriticalSection()
{
    // Made once, thread-safely, and kept past static destruction: readers may still be
    // torn down then.
    static CRITICAL_SECTION* section = [] {
        CRITICAL_SECTION* s = KeptForever(new CRITICAL_SECTION());
        InitializeCriticalSection(s);
        return s;
    }();
    return section;
}

HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name)
{
    if (security || name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EventObject* event = new (std::nothrow) EventObject(manualReset != FALSE, initialState != FALSE);
    if (!event) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return detail::registerHandle(event);
}

BOOL SetEvent(HANDLE handle)
{
    EventObject* event = eventOf(handle);
    if (!event)
        return FALSE;
    {
        // Changing the flag under the lock keeps a waiter from missing it between its check and
        // its sleep.
        std::lock_guard<std::mutex> guard(event->lock);
        event->state = true;
    }
    // An auto-reset signal can release one wait only, so waking one thread is enough.
    if (event->manualReset)
        event->changed.notify_all();
    else
        event->changed.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    EventObject* event = eventOf(handle);
    if (!event)
        return FALSE;
    std::lock_guard<std::mutex> guard(event->lock);
    event->state = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    EventObject* event = eventOf(handle);
    if (!event)
        return WAIT_FAILED;
    std::unique_lock<std::mutex> guard(event->lock);
    // Tested before sleeping and after each wake-up: an event already set returns at once, a
    // timeout of 0 just polls, and spurious wake-ups are ignored.
    const auto ready = [event] { return event->state; };
    if (milliseconds == INFINITE)
        event->changed.wait(guard, ready);
    else if (!event->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    // Still under the lock, so no second waiter sees the same signal. Signals are not counted: two
    // SetEvent calls before a wait let one wait through.
    if (!event->manualReset)
        event->state = false;
    return WAIT_OBJECT_0;
}

} // namespace win32
