#pragma once
// Task handlers: each holds one bit of a 32-bit identity space and runs the
// queued tasks whose affinity mask has that bit. The engine device owns one
// main-thread handler and runs at most one task per device step; no worker
// handlers are started.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace task {

class CTask;

// Identity bits currently held by handlers (guarded by the identity mutex).
extern u32 g_taskHandlerIds;
// Bits of the handlers that run on the main thread.
extern u32 g_mainThreadHandlerMask;
// Bits of worker handlers (none in this system).
extern u32 g_workerHandlerMask;
// Number of worker handlers (0 in this system).
extern s32 g_workerHandlerCount;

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
