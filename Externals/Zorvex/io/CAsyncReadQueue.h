#pragma once
// Asynchronous disk reads: one worker thread serves the requests of the whole
// process strictly one after another, in submission order, with pread. The
// callback runs on the worker thread (never in a signal handler).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "zorvex/io/CReadFile.h"

namespace zorvex::io {

class CAsyncReadQueue {
public:
    struct SAsyncReadDesc {
        CReadFile* file = nullptr; // no reference: the caller keeps the file alive
        AsyncReadCallback callback = nullptr;
        void* userData = nullptr;
        int descriptor = -1;
        std::int64_t position = 0;
        void* buffer = nullptr;
        std::uint32_t count = 0;
    };

    static CAsyncReadQueue& instance();

    // Queues a request of file; false (nothing queued) when it cannot be
    // served: no open stream, a negative position, or no worker thread.
    bool submit(CReadFile* file, int descriptor, void* buffer, std::uint32_t count, std::int64_t position,
                AsyncReadCallback callback, void* userData);

    // Blocks until every request submitted so far has completed.
    void waitIdle();
    // Called when a file goes away: waits until none of its requests is
    // queued or running. On the worker thread itself (a callback dropping its
    // file) the file's queued requests are withdrawn instead: their file and
    // stream no longer exist.
    void forgetFile(const CReadFile* file);

    ~CAsyncReadQueue();

private:
    CAsyncReadQueue() = default;
    void run();
    static void serve(SAsyncReadDesc& request);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<SAsyncReadDesc> m_waiting;
    bool m_busy = false;
    const CReadFile* m_current = nullptr;
    bool m_stopping = false;
    bool m_started = false;
    std::thread m_worker;
};

} // namespace zorvex::io
