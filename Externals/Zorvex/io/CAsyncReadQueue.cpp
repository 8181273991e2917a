/*
 * Runs file reads on one background thread that is started by the first accepted request. submit()
 * appends a request under the mutex and wakes run(), which takes the oldest one, releases the
 * mutex and lets serve() do the read and the callback. waitIdle() and forgetFile() sleep on a
 * second condition variable that run() signals after each request.
 */
#include "CAsyncReadQueue.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

#include "zorvex/io/FileNameTableCodec.h"

namespace zorvex::io {

CAsyncReadQueue& CAsyncReadQueue::instance() {
    static CAsyncReadQueue queue;
    return queue;
}

CAsyncReadQueue::~CAsyncReadQueue() {
    {
        // The flag changes under the mutex so that the worker cannot miss the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The worker empties the queue before it leaves, so this join also waits for the reads and
    // callbacks still outstanding.
    if (m_worker.joinable()) m_worker.join();
}

bool CAsyncReadQueue::submit(CReadFile* file, int descriptor, void* buffer, std::uint32_t count,
                             std::int64_t position, AsyncReadCallback callback, void* userData) {
    if (!file || descriptor < 0 || position < 0 || (!buffer && count > 0)) return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopping) return false;
    if (!m_started) {
        try {
            // The new thread blocks on the mutex until submit() releases it. If the thread cannot
            // be created, m_started stays false and a later submit() tries again.
            m_worker = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
        m_started = true;
    }
    SAsyncReadDesc request;
    request.file = file;
    request.callback = callback;
    request.userData = userData;
    request.descriptor = descriptor;
    request.position = position;
    request.buffer = buffer;
    request.count = count;
    file->m_pendingRequests.fetch_add(1, std::memory_order_acq_rel);
    m_waiting.push_back(request);
    lock.unlock();
    m_wake.notify_one();
    return true;
}

void CAsyncReadQueue::waitIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
}

void CAsyncReadQueue::forgetFile(const CReadFile* file) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waiting here on the worker would never end, because only the worker itself can clear m_busy
    // after the callback returns.
    if (m_started && std::this_thread::get_id() == m_worker.get_id()) {
        for (auto it = m_waiting.begin(); it != m_waiting.end();)
            it = it->file == file ? m_waiting.erase(it) : it + 1;
        return;
    }
    auto involved = [this, file] {
        if (m_busy && m_current == file) return true;
        for (const SAsyncReadDesc& request : m_waiting)
            if (request.file == file) return true;
        return false;
    };
    m_idle.wait(lock, [&] { return !involved(); });
}

void CAsyncReadQueue::serve(SAsyncReadDesc& request) {
    std::uint8_t* out = static_cast<std::uint8_t*>(request.buffer);
    std::int64_t done = 0;
    int error = 0;
    while (done < request.count) {
        // pread may deliver fewer bytes than asked, so the loop continues at the advanced offset.
        // With 100 bytes wanted and 60 delivered, the next call asks for 40 at position + 60.
        const ssize_t got = ::pread(request.descriptor, out + done, request.count - done, request.position + done);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno ? errno : EIO;
            break;
        }
        // End of file is not an error: the callback gets the shorter count.
        if (got == 0) break;
        done += got;
    }
    const std::int32_t result = error ? -1 : static_cast<std::int32_t>(done);
    // Only a read that starts within the first four bytes is shifted: position 3 qualifies,
    // position 4 does not.
    if (!error && request.file->isTableShifted() && request.position < 4)
        nametable::shiftHead(out, static_cast<std::size_t>(done), request.position, false);
    request.file->m_pendingRequests.fetch_sub(1, std::memory_order_acq_rel);
    if (request.callback) request.callback(result, error, request.file, request.userData);
}

void CAsyncReadQueue::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty()) break; // stopping with nothing left
        SAsyncReadDesc request = m_waiting.front();
        m_waiting.pop_front();
        m_busy = true;
        m_current = request.file;
        // The read and the callback run without the mutex, so other threads can queue requests
        // meanwhile and a callback may call submit() itself.
        lock.unlock();
        serve(request);
        lock.lock();
        m_busy = false;
        m_current = nullptr;
        // Waiters have different conditions on this one variable, so all of them must wake and
        // test their own.
        m_idle.notify_all();
    }
    m_idle.notify_all();
}

} // namespace zorvex::io
