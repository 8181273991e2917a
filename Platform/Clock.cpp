/*
 * Supplies the time in milliseconds and a sleep, from the steady clock or from functions installed
 * through SetClock, which one mutex guards.
 */
#include "platform/Platform.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace platform {
namespace {
std::mutex g_clockMutex;
std::function<std::uint64_t()> g_now;
std::function<void(std::uint32_t)> g_sleep;
const auto g_start = std::chrono::steady_clock::now();
} // namespace

std::uint64_t NowMs() {
    {
        // The installed function runs under this lock, so it must not call NowMs, SleepMs or
        // SetClock.
        std::lock_guard<std::mutex> lock(g_clockMutex);
        if (g_now) return g_now();
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count());
}

void SleepMs(std::uint32_t ms) {
    std::function<void(std::uint32_t)> sleep;
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        // Copied so the lock is released before sleeping; otherwise NowMs would block in other
        // threads meanwhile.
        sleep = g_sleep;
    }
    if (sleep) {
        sleep(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetClock(std::function<std::uint64_t()> now, std::function<void(std::uint32_t)> sleep) {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    // An empty function brings back the built-in behaviour for its half.
    g_now = std::move(now);
    g_sleep = std::move(sleep);
}

} // namespace platform
