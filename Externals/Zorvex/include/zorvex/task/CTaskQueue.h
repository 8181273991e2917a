#pragma once
// The process-wide task queue: task pointers in submission order, guarded by a
// mutex, with a condition that wakes handlers waiting for work. The queue
// does not own the tasks.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace task {

class CTask;
class CTaskHandler;

class CTaskQueue
{
public:
	// Appends the task and wakes one waiting handler.
	void push(CTask* task);

	// Gives the handler the oldest task whose affinity mask shares a bit with
	// the handler's identity and removes it (later tasks keep their order).
	// With wait set, first waits while the queue is empty. False when no
	// queued task matches (no wait for a matching one).
	bool takeTask(CTaskHandler* handler, bool wait);

	// Takes a task off the queue without running it; false when not queued.
	bool remove(CTask* task);

	// Number of queued tasks.
	u32 size() const;
	// Number of queued tasks that a handler holding any of these identity
	// bits may take.
	u32 size(u32 handlerBits) const;

private:
	mutable std::mutex Mutex;
	std::condition_variable Condition;
	std::vector<CTask*> Tasks;
};

// The queue, created on the first call (thread-safe).
CTaskQueue& getTaskQueue();

} // namespace task
} // namespace zorvex
