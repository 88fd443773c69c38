/*
 * Checks the process-wide critical section and the event handles under real threads. The section
 * is tested by a counter that loses updates if two threads get in together, the events by polling
 * with short timeouts and by waking a blocked thread.
 */
#include "platform/win32/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace win32;

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION* cs = ProcessCriticalSection();
    ASSERT_EQ(cs, ProcessCriticalSection()) << "one section for the process";
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            EnterCriticalSection(cs);
            // The second entry by the same thread would block forever if the section were not
            // recursive; each entry needs its own leave.
            EnterCriticalSection(cs);
            // Read and write are split so that an overlap would lose a count and end below 2 x
            // 2000 = 4000.
            const int seen = counter;
            counter = seen + 1;
            LeaveCriticalSection(cs);
            LeaveCriticalSection(cs);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 4000);
}

TEST(Event, ManualResetStaysSignalledUntilReset)
{
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << "a manual-reset event is not cleared by a wait";
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
}

TEST(Event, AutoResetLetsOneWaitThrough)
{
    HANDLE e = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
}

TEST(Event, WakesAWaitingThread)
{
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    // Starts as a failure, so only a finished wait can give WAIT_OBJECT_0.
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
    // May run before the waiter blocks; manual reset keeps the signal until it does.
    SetEvent(e);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(e);
}

TEST(Event, NamedEventsAreNotSupported)
{
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "name"), nullptr);
}

} // namespace
