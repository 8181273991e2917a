// Tasks and their completion signalling.
#include "zorvex/task/CTask.h"

#include <chrono>

#include "zorvex/task/CTaskQueue.h"

namespace zorvex {
namespace task {

CTask::CTask(u32 affinityMask, bool managed)
	: AffinityMask(affinityMask), Finished(false), Managed(managed), Submitted(false)
{
}

CTask::~CTask()
{
	// Only a task that was submitted is taken off the queue.
	if (Submitted)
		getTaskQueue().remove(this);
}

void CTask::submit()
{
	// Set before the push, because from then on a handler may run the task and, if it is managed,
	// delete it.
	Submitted = true;
	getTaskQueue().push(this);
}

bool CTask::wait(u32 milliseconds)
{
	std::unique_lock<std::mutex> lock(Mutex);
	// Zero means no time limit; otherwise false is returned if the time runs out first.
	if (milliseconds == 0) {
		Condition.wait(lock, [this] { return Finished; });
		return true;
	}
	return Condition.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Finished; });
}

u32 CTask::getTaskHandlerAffinityMask() const
{
	return AffinityMask;
}

bool CTask::isManaged() const
{
	return Managed;
}

bool CTask::isFinished() const
{
	std::lock_guard<std::mutex> lock(Mutex);
	return Finished;
}

void CTask::finish()
{
	std::lock_guard<std::mutex> lock(Mutex);
	// Runs with Mutex held and before waiters can see Finished, so it must not call wait() or
	// isFinished() on this task.
	onDone();
	Finished = true;
	Condition.notify_all();
}

CCpuTask::CCpuTask(IRunnable* runnable, u32 affinityMask, bool managed)
	: CTask(affinityMask, managed), Runnable(runnable)
{
}

CCpuTask::~CCpuTask()
{
	// The task owns its runnable.
	delete Runnable;
}

void CCpuTask::run()
{
	if (Runnable)
		Runnable->run();
	finish();
}

} // namespace task
} // namespace zorvex
