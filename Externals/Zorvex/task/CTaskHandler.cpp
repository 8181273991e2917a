// Task handler identities and the handler that runs queued tasks.
#include "zorvex/task/CTaskHandler.h"

#include <mutex>

#include "zorvex/task/CTask.h"
#include "zorvex/task/CTaskQueue.h"

namespace zorvex {
namespace task {

u32 g_taskHandlerIds = 0;
u32 g_mainThreadHandlerMask = 0;
u32 g_workerHandlerMask = 0;
s32 g_workerHandlerCount = 0;

namespace {

std::mutex& identityMutex()
{
	static std::mutex mutex;
	return mutex;
}

} // namespace

s32 getWorkerHandlerCount()
{
	std::lock_guard<std::mutex> lock(identityMutex());
	return g_workerHandlerCount;
}

u32 getWorkerHandlerMask()
{
	std::lock_guard<std::mutex> lock(identityMutex());
	return g_workerHandlerMask;
}

CTaskHandler::CTaskHandler() : Id(0), CurrentTask(nullptr)
{
	std::lock_guard<std::mutex> lock(identityMutex());
	for (u32 bit = 0; bit < 32; ++bit) {
		const u32 mask = 1u << bit;
		if ((g_taskHandlerIds & mask) == 0) {
			g_taskHandlerIds |= mask;
			Id = mask;
			break;
		}
	}
}

CTaskHandler::~CTaskHandler()
{
	std::lock_guard<std::mutex> lock(identityMutex());
	g_taskHandlerIds &= ~Id;
}

CCpuTaskHandlerThread::CCpuTaskHandlerThread()
{
	std::lock_guard<std::mutex> lock(identityMutex());
	g_workerHandlerMask |= Id;
	++g_workerHandlerCount;
}

CCpuTaskHandlerThread::~CCpuTaskHandlerThread()
{
	std::lock_guard<std::mutex> lock(identityMutex());
	if (g_workerHandlerMask & Id)
		--g_workerHandlerCount;
	g_workerHandlerMask &= ~Id;
}

void CCpuTaskHandlerThread::setTask(CTask* task)
{
	CurrentTask = task;
}

bool CCpuTaskHandlerThread::runOnce(bool wait)
{
	if (getTaskQueue().takeTask(this, wait)) {
		CTask* task = CurrentTask;
		// An unmanaged task may be destroyed by its waiter as soon as it
		// finishes, so ownership is read before it runs.
		const bool managed = task->isManaged();
		// The queue mutex is not held while the task runs.
		task->run();
		if (managed)
			delete task;
		CurrentTask = nullptr;
	}
	return true;
}

CMainThreadTaskHandler::CMainThreadTaskHandler()
{
	std::lock_guard<std::mutex> lock(identityMutex());
	g_workerHandlerMask &= ~Id;
	--g_workerHandlerCount;
	g_mainThreadHandlerMask |= Id;
}

CMainThreadTaskHandler::~CMainThreadTaskHandler()
{
	std::lock_guard<std::mutex> lock(identityMutex());
	g_mainThreadHandlerMask &= ~Id;
}

} // namespace task
} // namespace zorvex
