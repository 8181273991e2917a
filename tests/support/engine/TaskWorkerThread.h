#pragma once
// A CPU task-handler thread for tests and benchmarks: the handler is made on
// the caller's thread (so the engine counts it at once) and runs queued
// tasks on a thread of its own until the object goes.
#include <atomic>
#include <chrono>
#include <thread>

#include "zorvex/task/CTaskHandler.h"
#include "zorvex/task/CTaskQueue.h"

namespace testsupport {

class TaskWorkerThread
{
public:
    TaskWorkerThread()
        : m_thread([this] {
              // Polls instead of waiting on the queue, so that it always sees
              // the stop request.
              while (!m_stop.load()) {
                  m_handler.runOnce(false);
                  if (zorvex::task::getTaskQueue().size() == 0)
                      std::this_thread::sleep_for(std::chrono::microseconds(200));
                  else
                      std::this_thread::yield();
              }
          })
    {
    }
    ~TaskWorkerThread()
    {
        m_stop = true;
        m_thread.join();
    }
    TaskWorkerThread(const TaskWorkerThread&) = delete;
    TaskWorkerThread& operator=(const TaskWorkerThread&) = delete;

private:
    zorvex::task::CCpuTaskHandlerThread m_handler;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testsupport
