// The task queue, handler identities and task completion.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "zorvex/task/CTask.h"
#include "zorvex/task/CTaskHandler.h"
#include "zorvex/task/CTaskQueue.h"

using namespace zorvex;
using namespace zorvex::task;

namespace {

// Records the order in which tasks ran, and how many are alive.
struct SRecord
{
	std::vector<int> ran;
	int alive = 0;
};

// The functor keeps a raw pointer, so the record must outlive the task that carries it. The tests
// declare the record before their tasks for this reason.
struct SAppend
{
	SRecord* record;
	int value;
	void operator()() const { record->ran.push_back(value); }
};

// Counting in the constructor and destructor lets a test see that a task was deleted without
// touching the freed object.
class CountedTask : public CCpuTask
{
public:
	CountedTask(SRecord& r, int value, u32 mask, bool managed)
		: CCpuTask(new SFunction<SAppend>(SAppend{&r, value}), mask, managed), Record(r)
	{
		++Record.alive;
	}
	~CountedTask() override { --Record.alive; }

	void onDone() override { DoneCalls++; }

	SRecord& Record;
	int DoneCalls = 0;
};

// Every test starts and ends with an empty queue and no handler identities.
class TaskQueueTest : public ::testing::Test
{
protected:
	// A fatal failure here skips the test body. The tests compare exact identity bits such as 1
	// and 2, which hold only if no earlier handler still owns a bit.
	void SetUp() override
	{
		ASSERT_EQ(getTaskQueue().size(), 0u);
		ASSERT_EQ(g_taskHandlerIds, 0u);
	}
	// Runs after the test body's locals are destroyed, so stack tasks must have left the queue by
	// now. Leftover identities show up in the next SetUp.
	void TearDown() override { EXPECT_EQ(getTaskQueue().size(), 0u); }
};

TEST_F(TaskQueueTest, HandlerIdentitiesAndMasks)
{
	{
		CMainThreadTaskHandler main;
		EXPECT_EQ(main.getId(), 1u);
		EXPECT_EQ(g_mainThreadHandlerMask, 1u);
		EXPECT_EQ(g_workerHandlerMask, 0u);
		// The main thread's handler is no worker.
		EXPECT_EQ(getWorkerHandlerCount(), 0);
		{
			CCpuTaskHandlerThread worker;
			EXPECT_EQ(worker.getId(), 2u);
			EXPECT_EQ(g_workerHandlerMask, 2u);
			EXPECT_EQ(getWorkerHandlerMask(), 2u);
			EXPECT_EQ(getWorkerHandlerCount(), 1);
			// Each identity is a single bit, so the main thread's 1 and the worker's 2 combine to
			// 3.
			EXPECT_EQ(g_taskHandlerIds, 3u);
		}
		EXPECT_EQ(g_workerHandlerMask, 0u);
		EXPECT_EQ(getWorkerHandlerCount(), 0);
		// A freed bit is reused: the lowest clear bit comes first.
		CCpuTaskHandlerThread again;
		EXPECT_EQ(again.getId(), 2u);
	}
	EXPECT_EQ(g_taskHandlerIds, 0u);
	EXPECT_EQ(g_mainThreadHandlerMask, 0u);
	EXPECT_EQ(g_workerHandlerCount, 0);
}

TEST_F(TaskQueueTest, IdentitySpaceExhaustedGivesNoIdentity)
{
	std::vector<std::unique_ptr<CCpuTaskHandlerThread>> handlers;
	// One handler for each bit of the 32-bit mask, which leaves no clear bit for the next one.
	for (int i = 0; i < 32; ++i)
		handlers.emplace_back(new CCpuTaskHandlerThread());
	EXPECT_EQ(g_taskHandlerIds, 0xFFFFFFFFu);
	CCpuTaskHandlerThread extra;
	// With identity 0, the AND with a task's mask is 0, so even a task open to all handlers does
	// not match.
	EXPECT_EQ(extra.getId(), 0u);

	SRecord record;
	CountedTask task(record, 1, 0xFFFFFFFFu, false);
	task.submit();
	extra.runOnce(false); // matches nothing
	EXPECT_TRUE(record.ran.empty());
	// Bits are given out from the lowest up, so index 5 holds 1 << 5 = 32, which the full mask
	// includes.
	handlers[5]->runOnce(false);
	EXPECT_EQ(record.ran, std::vector<int>{1});
}

TEST_F(TaskQueueTest, EmptyQueueReturnsAtOnce)
{
	CMainThreadTaskHandler main;
	// With false the call does not wait for a task, and it returns true even though nothing ran.
	EXPECT_TRUE(main.runOnce(false));
	EXPECT_EQ(main.getCurrentTask(), nullptr);
}

TEST_F(TaskQueueTest, AffinitySkipsOlderTaskThatExcludesHandler)
{
	CMainThreadTaskHandler main;      // bit 1
	CCpuTaskHandlerThread other;      // bit 2
	SRecord record;
	// The masks are 2, 1 and all bits. Main (1) can therefore take newer and newest, other (2) can
	// take older and newest, and both together can take all three.
	CountedTask older(record, 1, other.getId(), false);
	CountedTask newer(record, 2, g_mainThreadHandlerMask, false);
	CountedTask newest(record, 3, 0xFFFFFFFFu, false);
	older.submit();
	newer.submit();
	newest.submit();

	// What each handler could take.
	EXPECT_EQ(getTaskQueue().size(main.getId()), 2u);
	EXPECT_EQ(getTaskQueue().size(other.getId()), 2u);
	EXPECT_EQ(getTaskQueue().size(main.getId() | other.getId()), 3u);
	// The oldest task has mask 2, and 2 & 1 is 0, so main passes over it and takes the next match.
	main.runOnce(false);
	EXPECT_EQ(record.ran, std::vector<int>{2});
	EXPECT_EQ(getTaskQueue().size(), 2u);
	// The older task stays in place, ahead of the newest one.
	other.runOnce(false);
	EXPECT_EQ(record.ran, (std::vector<int>{2, 1}));
	main.runOnce(false);
	EXPECT_EQ(record.ran, (std::vector<int>{2, 1, 3}));
	// The queue is empty now, so a further step must not run a finished task again.
	main.runOnce(false);
	EXPECT_EQ(record.ran.size(), 3u);
	EXPECT_EQ(newer.DoneCalls, 1);
	EXPECT_TRUE(newer.isFinished());
}

TEST_F(TaskQueueTest, ManagedTasksAreDeletedUnmanagedKept)
{
	CMainThreadTaskHandler main;
	SRecord record;
	(new CountedTask(record, 7, 0xFFFFFFFFu, true))->submit();
	CountedTask* unmanaged = new CountedTask(record, 8, 0xFFFFFFFFu, false);
	unmanaged->submit();
	EXPECT_EQ(record.alive, 2);
	// Tasks run in the order of submission, so the managed task 7 goes first and its deletion
	// drops the count from 2 to 1.
	main.runOnce(false);
	EXPECT_EQ(record.alive, 1);
	// The count stays at 1 because an unmanaged task belongs to its creator, who may still read it
	// and must delete it.
	main.runOnce(false);
	EXPECT_EQ(record.alive, 1);
	EXPECT_TRUE(unmanaged->isFinished());
	delete unmanaged;
	EXPECT_EQ(record.alive, 0);
	EXPECT_EQ(record.ran, (std::vector<int>{7, 8}));
}

TEST_F(TaskQueueTest, WaitOnFinishedAndNeverRunTasks)
{
	CMainThreadTaskHandler main;
	SRecord record;
	CountedTask done(record, 1, 0xFFFFFFFFu, false);
	done.submit();
	main.runOnce(false);
	EXPECT_TRUE(done.wait(0));
	EXPECT_TRUE(done.wait(5));

	// This task is not submitted, so only the 20 ms limit can end the wait.
	CountedTask never(record, 2, 0xFFFFFFFFu, false);
	const auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(never.wait(20));
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
	EXPECT_FALSE(never.isFinished());
}

TEST_F(TaskQueueTest, TaskDestroyedAfterTimedOutWaitLeavesTheQueue)
{
	CMainThreadTaskHandler main;
	SRecord record;
	{
		CountedTask task(record, 1, 0xFFFFFFFFu, false);
		task.submit();
		// No handler runs during the wait, so it times out with the task still queued. The
		// destructor at the end of the block must take it out, or the next step would reach a dead
		// object.
		EXPECT_FALSE(task.wait(1));
	}
	EXPECT_EQ(getTaskQueue().size(), 0u);
	main.runOnce(false);
	EXPECT_TRUE(record.ran.empty());
	EXPECT_EQ(record.alive, 0);
}

TEST_F(TaskQueueTest, WorkerSubmitsForMainThreadAndWaits)
{
	// The texture-binding pattern: another thread submits a main-thread task
	// and waits; the main thread runs it in its next step.
	CMainThreadTaskHandler main;
	SRecord record;
	std::atomic<bool> finished{false};
	std::thread worker([&] {
		CountedTask task(record, 42, g_mainThreadHandlerMask, false);
		task.submit();
		// A limit of 0 waits until the task has run, however long that takes. This also keeps the
		// task on this thread's stack alive while the main thread runs it.
		finished = task.wait(0);
	});
	// The step below does not wait, so if it came before the push it would find nothing and the
	// worker would wait forever.
	while (getTaskQueue().size() == 0)
		std::this_thread::yield();
	main.runOnce(false);
	worker.join();
	EXPECT_TRUE(finished);
	EXPECT_EQ(record.ran, std::vector<int>{42});
}

TEST_F(TaskQueueTest, WaitingHandlerWakesOnPush)
{
	CCpuTaskHandlerThread handler;
	SRecord record;
	CountedTask task(record, 5, 0xFFFFFFFFu, false);
	std::thread runner([&] { handler.runOnce(true); });
	// Gives the runner time to start waiting on the empty queue. If the push still comes first,
	// the runner finds the task at once and the results are the same.
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	task.submit();
	runner.join();
	EXPECT_TRUE(task.isFinished());
	EXPECT_EQ(record.ran, std::vector<int>{5});
}

} // namespace
