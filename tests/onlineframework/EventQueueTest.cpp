/*
 * Drives the typed event queue under a hand-set frame clock, then the mutex wrapper, then the same
 * queue between two threads. An event carries the frame at which it was made, and a find measures
 * its age against the current frame, so the cases set clock.frames before a push and again before
 * a lookup. GetData copies the oldest event of a type and leaves it queued; Pop removes it, so a
 * reader calls them in that order.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "online/Event.h"
#include "online/Matching.h"
#include "support/online/OnlineFakes.h"

namespace {

enum TestEvents { EVENT_A = 0x300001, EVENT_B = 0x300002 };

class EventQueueTest : public ::testing::Test {
protected:
    testsupport::FakeOnlineClock clock;
};

TEST_F(EventQueueTest, EventsExpireAfterTwentyFramesWhenAnyFindWalksPast) {
    CEventQueue<TestEvents, 20> queue;
    clock.frames = 100;
    queue.Push(EVENT_A);
    // The event was pushed at frame 100 with a limit of 20: at 119 its age is 19 and it is found,
    // at 120 its age is 20 and it is gone.
    clock.frames = 119;
    EXPECT_TRUE(queue.Find(EVENT_A));
    clock.frames = 120;
    EXPECT_FALSE(queue.Find(EVENT_B));
    EXPECT_FALSE(queue.HasEvents()) << "dropped on the way to another type";
    EXPECT_FALSE(queue.Find(EVENT_A));
}

TEST_F(EventQueueTest, GetDataAndRemoveAllDoNotAge) {
    CEventQueue<TestEvents, 20> queue;
    const std::int32_t code = 5;
    queue.Push(EVENT_A, &code, sizeof code);
    queue.Push(EVENT_B);
    queue.Push(EVENT_B);
    clock.frames = 500;
    std::int32_t out = 0;
    EXPECT_EQ(queue.GetData(EVENT_A, &out, sizeof out), 4);
    EXPECT_EQ(out, 5);
    queue.RemoveAll(EVENT_B);
    EXPECT_TRUE(queue.HasEvents());
    // This is the first call here that looks at age. It drops the event that GetData could still
    // read at frame 500, so the same GetData below returns -1.
    EXPECT_FALSE(queue.Find(EVENT_A));
    EXPECT_EQ(queue.GetData(EVENT_A, &out, sizeof out), -1);
}

TEST_F(EventQueueTest, QueueWithoutAgeingKeepsEvents) {
    CEventQueue<TestEvents, 0> queue;
    queue.Push(EVENT_A);
    clock.frames = 1000000;
    EXPECT_TRUE(queue.Find(EVENT_A));
    EXPECT_TRUE(queue.Pop(EVENT_A));
    EXPECT_FALSE(queue.Pop(EVENT_A));
}

TEST_F(EventQueueTest, OldestFirstAndPopRemovesOne) {
    CEventQueue<TestEvents, 20> queue;
    const std::int32_t first = 1, second = 2;
    queue.Push(EVENT_A, &first, sizeof first);
    queue.Push(EVENT_B);
    queue.Push(EVENT_A, &second, sizeof second);
    std::int32_t out = 0;
    ASSERT_EQ(queue.GetData(EVENT_A, &out, sizeof out), 4);
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(queue.Pop(EVENT_A));
    ASSERT_EQ(queue.GetData(EVENT_A, &out, sizeof out), 4);
    EXPECT_EQ(out, 2);
    EXPECT_TRUE(queue.Find(EVENT_B));
    queue.Clear();
    EXPECT_FALSE(queue.HasEvents());
}

TEST_F(EventQueueTest, GetDataChecksTheDestination) {
    CEventQueue<TestEvents, 20> queue;
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    queue.Push(EVENT_A, bytes, 4);
    // An event pushed with 0 bytes is still an event: GetData returns 0 for it, not -1, and writes
    // nothing to the destination.
    queue.Push(EVENT_B, bytes, 0);
    std::uint8_t out[4] = {};
    EXPECT_EQ(queue.GetData(EVENT_A, out, 4), 4);
    EXPECT_EQ(out[3], 4);
    // A destination of 3 bytes for 4 bytes of data is refused outright; the data are not cut to
    // fit.
    EXPECT_EQ(queue.GetData(EVENT_A, out, 3), -1);
    EXPECT_EQ(queue.GetData(EVENT_A, nullptr, 4), -1);
    EXPECT_EQ(queue.GetData(EVENT_A, out, 0), -1);
    EXPECT_TRUE(queue.Find(EVENT_A)) << "a refused copy leaves the event";
    std::uint8_t untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(queue.GetData(EVENT_B, untouched, 4), 0);
    EXPECT_EQ(untouched[0], 9);
}

TEST_F(EventQueueTest, CopiedEventsTakeTheCurrentFrame) {
    const std::uint8_t bytes[2] = {7, 8};
    CEvent original(EVENT_A, bytes, 2);
    clock.frames = 30;
    EXPECT_TRUE(original.IsExpired(true));
    EXPECT_FALSE(original.IsExpired(false));
    // Copying keeps the data but renews the frame: at frame 30 the original counts as expired and
    // its copy does not.
    CEvent copy(original);
    EXPECT_FALSE(copy.IsExpired(true));
    std::uint8_t out[2] = {};
    EXPECT_EQ(copy.GetData(out, 2), 2);
    EXPECT_EQ(out[1], 8);
}

TEST(FrameworkMutex, IsRecursiveAndExcludesOtherThreads) {
    tMutex mutex;
    MutexInit(&mutex);
    MutexLock(&mutex);
    MutexLock(&mutex);
    int busy = 0;
    // The probe needs a thread of its own, because a trylock by the owner of a recursive mutex
    // succeeds.
    std::thread([&] { busy = pthread_mutex_trylock(&mutex); }).join();
    EXPECT_EQ(busy, EBUSY);
    MutexUnlock(&mutex);
    MutexUnlock(&mutex);
    int free = -1;
    std::thread([&] {
        free = pthread_mutex_trylock(&mutex);
        if (free == 0) MutexUnlock(&mutex);
    }).join();
    EXPECT_EQ(free, 0);
    MutexDestroy(&mutex);
}

TEST(FrameworkMutex, QueueCarriesEventsBetweenThreads) {
    CEventQueue<TestEvents, 0> queue;
    constexpr int kCount = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) queue.Push(EVENT_A, &i, sizeof i);
    });
    int taken = 0;
    int expected = 0;
    while (taken < kCount) {
        int value = -1;
        // An empty queue gives -1, which turns into a huge unsigned number beside sizeof and so
        // differs from 4; the loop then polls again. Only this thread pops, so the event just read
        // is still the oldest one when Pop runs.
        if (queue.GetData(EVENT_A, &value, sizeof value) == sizeof value) {
            EXPECT_EQ(value, expected++);
            queue.Pop(EVENT_A);
            ++taken;
        }
    }
    producer.join();
    EXPECT_FALSE(queue.HasEvents());
}

TEST(FrameworkStatics, MatchingQueuesAge) {
    EXPECT_EQ(CMatching::GetEvents().GetExpire(), 20);
    EXPECT_EQ(CMatching::GetInternalEvents().GetExpire(), 20);
}

} // namespace
