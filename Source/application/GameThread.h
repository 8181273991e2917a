#pragma once
// The game's thread base: Start runs Run on a thread of its own. Destroying
// an object whose thread still runs raises the stop request and waits for
// the thread to end (a thread is never torn down in the middle of its work).
#include <atomic>
#include <cstdint>
#include <thread>

class GameThread {
public:
    GameThread() = default;
    virtual ~GameThread();
    GameThread(const GameThread&) = delete;
    GameThread& operator=(const GameThread&) = delete;

    // Sets the running flag and starts the thread; false when one already runs.
    bool Start();
    // Waits for a started thread to end.
    void Join();
    bool IsRunning() const { return m_bRunning != 0; }
    bool IsStopRequested() const { return m_bStopRequested != 0; }

    // The thread body; its result is the thread's exit value.
    virtual int Run() = 0;

protected:
    // For derived destructors: ends the thread before their fields go.
    void StopThread();

    std::atomic<std::uint8_t> m_bRunning{0};
    std::atomic<std::uint8_t> m_bStopRequested{0};
    std::thread m_thread;
    int m_nResult = 0;
};
