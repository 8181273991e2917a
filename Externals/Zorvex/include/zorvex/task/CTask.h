#pragma once
// Deferred work: tasks are put on the process-wide queue and run by a task
// handler whose identity bit is in the task's affinity mask.
#include <condition_variable>
#include <mutex>

#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace task {

class CTask
{
public:
	// affinityMask: the handler bits allowed to run the task (all by default).
	// managed: the handler deletes the task after running it; nobody may wait
	// for a managed task, since it is gone as soon as it has finished.
	explicit CTask(u32 affinityMask = 0xFFFFFFFFu, bool managed = false);
	// A task destroyed while still queued (for example after a timed wait ran
	// out) is taken off the queue, so no handler runs a deleted task.
	virtual ~CTask();

	CTask(const CTask&) = delete;
	CTask& operator=(const CTask&) = delete;

	// Appends the task to the queue.
	virtual void submit();

	// Blocks until the task has finished; 0 means no time limit, otherwise the
	// wait ends after that many milliseconds. True when the task finished.
	virtual bool wait(u32 milliseconds);

	virtual u32 getTaskHandlerAffinityMask() const;
	virtual bool isManaged() const;

	// The work. Implementations end with finish().
	virtual void run() = 0;

	// Called under the task's mutex just before the task is marked finished.
	virtual void onDone() {}

	bool isFinished() const;

protected:
	// Marks the task finished and wakes every waiter.
	void finish();

private:
	u32 AffinityMask;
	mutable std::mutex Mutex;
	std::condition_variable Condition;
	bool Finished;
	bool Managed;
	bool Submitted;
};

// A function object run by a CPU task.
class IRunnable
{
public:
	virtual ~IRunnable() = default;
	virtual void run() = 0;
};

// Wraps any callable value (with operator()) as a runnable.
template <class F>
class SFunction : public IRunnable
{
public:
	explicit SFunction(const F& function) : Function(function) {}
	// Takes the function object over without copying it (for bodies whose
	// members must not be copied on the thread that creates the task).
	explicit SFunction(F&& function) : Function(static_cast<F&&>(function)) {}
	void run() override { Function(); }

	F Function;
};

// A task that runs a function object it owns.
class CCpuTask : public CTask
{
public:
	// Takes ownership of the runnable (may be null: the task only finishes).
	explicit CCpuTask(IRunnable* runnable, u32 affinityMask = 0xFFFFFFFFu, bool managed = false);
	~CCpuTask() override;

	void run() override;

	IRunnable* getRunnable() const { return Runnable; }

private:
	IRunnable* Runnable;
};

} // namespace task
} // namespace zorvex
