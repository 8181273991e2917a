// The sound engine's mutex, polling read-write lock and clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "qan/QanLock.h"

namespace {

using namespace std::chrono_literals;

// Runs fn on its own thread; the future tells whether it has returned.
template <typename Fn>
std::future<void> Start(Fn fn)
{
    // Without the async policy the call could be deferred and not run until get(). The returned
    // future's destructor waits for fn, so a lock that fn needs must be released before the future
    // goes out of scope.
    return std::async(std::launch::async, fn);
}

// Waiting does not consume the future, so one future can be polled several times.
bool Finishes(std::future<void>& f, std::chrono::milliseconds within)
{
    return f.wait_for(within) == std::future_status::ready;
}

TEST(QanRWLockTest, WriterWaitsForReaderAndGetsInSoonAfter)
{
    QanRWLock lock;
    lock.LockRead();
    std::atomic<bool> holding{false};
    auto writer = Start([&] {
        lock.LockWrite();
        holding = true;
        lock.UnlockWrite();
    });
    EXPECT_FALSE(Finishes(writer, 30ms));
    EXPECT_FALSE(holding.load());
    const auto released = std::chrono::steady_clock::now();
    lock.UnlockRead();
    ASSERT_TRUE(Finishes(writer, 2s));
    EXPECT_TRUE(holding.load());
    // One 1 ms poll, with generous room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - released, 500ms);
}

TEST(QanRWLockTest, ReadersShareAndAreAdmittedBesideAWaitingWriter)
{
    QanRWLock lock;
    lock.LockRead();
    // This read lock stays held after its thread has ended; the main thread releases it below with
    // the second of its two UnlockRead calls.
    auto second = Start([&] { lock.LockRead(); });
    ASSERT_TRUE(Finishes(second, 2s));

    // A writer now waits for both readers; a third reader still gets in.
    auto writer = Start([&] {
        lock.LockWrite();
        lock.UnlockWrite();
    });
    EXPECT_FALSE(Finishes(writer, 20ms));
    auto third = Start([&] {
        lock.LockRead();
        lock.UnlockRead();
    });
    EXPECT_TRUE(Finishes(third, 2s));
    // The third reader's unlock must not admit the writer while two read locks remain.
    EXPECT_FALSE(Finishes(writer, 10ms));

    lock.UnlockRead();
    lock.UnlockRead();
    EXPECT_TRUE(Finishes(writer, 2s));
}

TEST(QanRWLockTest, ReaderWaitsForHoldingWriter)
{
    QanRWLock lock;
    lock.LockWrite();
    auto reader = Start([&] {
        lock.LockRead();
        lock.UnlockRead();
    });
    auto writer = Start([&] {
        lock.LockWrite();
        lock.UnlockWrite();
    });
    EXPECT_FALSE(Finishes(reader, 30ms));
    // The writer has already had the reader's 30 ms to get in, so a short wait is enough.
    EXPECT_FALSE(Finishes(writer, 1ms));
    lock.UnlockWrite();
    EXPECT_TRUE(Finishes(reader, 2s));
    EXPECT_TRUE(Finishes(writer, 2s));
}

TEST(QanRWLockTest, WritersExcludeEachOtherUnderContention)
{
    QanRWLock lock;
    // Deliberately not atomic: the write lock alone protects it, and a lost update would leave it
    // below 3 × 50 = 150.
    int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    auto work = [&] {
        for (int i = 0; i < 50; ++i) {
            lock.LockWrite();
            // fetch_add returns the count before the addition, so anything but 0 means another
            // writer is inside.
            if (inside.fetch_add(1) != 0)
                overlap = true;
            ++counter;
            inside.fetch_sub(1);
            lock.UnlockWrite();
            lock.LockRead();
            lock.UnlockRead();
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(counter, 150);
}

TEST(QanMutexTest, TryLockFailsAtOnceWhenHeldElsewhere)
{
    QanMutex mutex;
    mutex.Lock();
    // The attempt needs another thread, so that it meets a foreign owner rather than relocking its
    // own mutex.
    auto attempt = std::async(std::launch::async, [&] { return mutex.TryLock(); });
    ASSERT_EQ(attempt.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(attempt.get());
    mutex.Unlock();

    auto free = std::async(std::launch::async, [&] {
        const bool got = mutex.TryLock();
        if (got)
            mutex.Unlock();
        return got;
    });
    EXPECT_TRUE(free.get());
}

TEST(QanMutexTest, ExplicitInitAndDestroyPairWithTheObject)
{
    QanMutex mutex;
    mutex.Init(); // already initialised: nothing happens
    mutex.Lock();
    mutex.Unlock();
    // The mutex is unlocked before it is destroyed; Init then makes the same object usable again.
    mutex.Destroy();
    mutex.Init();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

TEST(QanClockTest, TimeNeverDecreasesAndSleepAdvancesIt)
{
    double last = QanGetTime();
    for (int i = 0; i < 1000; ++i) {
        const double now = QanGetTime();
        EXPECT_GE(now, last);
        last = now;
    }
    QanSleep(5);
    // Time is in seconds: the 5 ms sleep must show as at least 4 ms, leaving a margin for clock
    // granularity.
    EXPECT_GE(QanGetTime() - last, 0.004);
    EXPECT_TRUE(pthread_equal(QanCurrentThread(), pthread_self()));
}

std::atomic<int> g_sleeps{0};
double FixedTime()
{
    return 42.5;
}
void CountingSleep(int ms)
{
    // Adds up the milliseconds asked for, not the calls. It is atomic because the waiting reader's
    // thread adds while the test thread reads.
    g_sleeps += ms;
    std::this_thread::yield();
}

TEST(QanClockTest, ReplacedClockAndSleepServeTheLocks)
{
    QanSetTimeFunctions(&FixedTime, &CountingSleep);
    EXPECT_EQ(QanGetTime(), 42.5);
    QanRWLock lock;
    lock.LockWrite();
    auto reader = Start([&] {
        lock.LockRead();
        lock.UnlockRead();
    });
    // The count can grow only if the blocked reader polls through the replaced sleep, so the
    // writer holds on until that is seen.
    while (g_sleeps.load() < 3)
        std::this_thread::yield();
    lock.UnlockWrite();
    // The reader must finish before the default functions return, so that it does not use them
    // while they are being swapped.
    reader.get();
    QanSetTimeFunctions(nullptr, nullptr);
    EXPECT_NE(QanGetTime(), 42.5);
}

} // namespace
