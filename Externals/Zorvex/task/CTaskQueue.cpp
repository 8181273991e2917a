// The process-wide task queue.
#include "zorvex/task/CTaskQueue.h"

#include <algorithm>

#include "zorvex/task/CTask.h"
#include "zorvex/task/CTaskHandler.h"

namespace zorvex {
namespace task {

// Null is dropped because takeTask dereferences the entries it scans; the notify comes after Mutex
// is released so that a woken thread can take it.
void CTaskQueue::push(CTask* task)
{
	if (!task)
		return;
	{
		std::lock_guard<std::mutex> lock(Mutex);
		Tasks.push_back(task);
	}
	Condition.notify_one();
}

bool CTaskQueue::takeTask(CTaskHandler* handler, bool wait)
{
	std::unique_lock<std::mutex> lock(Mutex);
	// The wait ends once Tasks is non-empty, whatever the masks say, so a waiting call can still
	// return false.
	if (wait)
		Condition.wait(lock, [this] { return !Tasks.empty(); });
	const u32 id = handler->getId();
	for (auto it = Tasks.begin(); it != Tasks.end(); ++it) {
		// The oldest match wins: with masks 2, 1, 3 and id 1, the second task is taken.
		if ((*it)->getTaskHandlerAffinityMask() & id) {
			CTask* task = *it;
			Tasks.erase(it);
			handler->setTask(task);
			return true;
		}
	}
	return false;
}

bool CTaskQueue::remove(CTask* task)
{
	std::lock_guard<std::mutex> lock(Mutex);
	auto it = std::find(Tasks.begin(), Tasks.end(), task);
	if (it == Tasks.end())
		return false;
	Tasks.erase(it);
	return true;
}

u32 CTaskQueue::size() const
{
	std::lock_guard<std::mutex> lock(Mutex);
	return static_cast<u32>(Tasks.size());
}

// A task counts once, however many bits of its mask match.
u32 CTaskQueue::size(u32 handlerBits) const
{
	std::lock_guard<std::mutex> lock(Mutex);
	u32 count = 0;
	for (const CTask* task : Tasks)
		if (task->getTaskHandlerAffinityMask() & handlerBits)
			++count;
	return count;
}

CTaskQueue& getTaskQueue()
{
	static CTaskQueue queue;
	return queue;
}

} // namespace task
} // namespace zorvex
