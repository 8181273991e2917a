#pragma once
// Task handlers: each holds one bit of a 32-bit identity space and runs the
// queued tasks whose affinity mask has that bit. The engine device owns one
// main-thread handler and runs at most one task per device step. Worker
// handlers are the engine user's to create, each on a thread of its own that
// calls runOnce; the engine starts none itself.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace task {

class CTask;

// Identity bits currently held by handlers (guarded by the identity mutex).
extern u32 g_taskHandlerIds;
// Bits of the handlers that run on the main thread.
extern u32 g_mainThreadHandlerMask;
// Bits of worker handlers (the CPU task-handler threads).
extern u32 g_workerHandlerMask;
// Number of worker handlers: with at least one, the texture manager reads
// mipmapped textures in the background.
extern s32 g_workerHandlerCount;
// g_workerHandlerCount and g_workerHandlerMask read under the identity
// mutex (handlers may be made on other threads).
s32 getWorkerHandlerCount();
u32 getWorkerHandlerMask();

class CTaskHandler
{
public:
	// Takes the lowest free identity bit; with all 32 bits taken the handler
	// gets identity 0 and so matches no task.
	CTaskHandler();
	virtual ~CTaskHandler();

	CTaskHandler(const CTaskHandler&) = delete;
	CTaskHandler& operator=(const CTaskHandler&) = delete;

	virtual void setTask(CTask* task) = 0;

	u32 getId() const { return Id; }
	CTask* getCurrentTask() const { return CurrentTask; }

protected:
	u32 Id;
	CTask* CurrentTask;
};

class CCpuTaskHandlerThread : public CTaskHandler
{
public:
	CCpuTaskHandlerThread();
	~CCpuTaskHandlerThread() override;

	void setTask(CTask* task) override;

	// Takes at most one task (waiting for a queued task when wait is set), runs
	// it and deletes it when managed. Always true.
	bool runOnce(bool wait);
};

// The handler of the main thread: its bit lives in g_mainThreadHandlerMask.
class CMainThreadTaskHandler : public CCpuTaskHandlerThread
{
public:
	CMainThreadTaskHandler();
	~CMainThreadTaskHandler() override;
};

} // namespace task
} // namespace zorvex
