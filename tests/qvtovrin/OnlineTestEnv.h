#pragma once
// What every online-client test sets up: a clock the test moves, names that
// resolve to 127.0.0.1 (a gate holds chosen names back), captured log lines,
// and a clean process-wide state afterwards.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVTovrinSettings.h"
#include "Online/QVTovrinSocket.h"
#include "Online/QVX.h"

namespace onlinetest {

// Lives for the whole process: a lookup thread may finish after its test.
struct NameGate {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> held;
    std::atomic<int> resolves{0};

    bool Resolve(const std::string& name, std::uint32_t* address) {
        ++resolves;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held.count(name) == 0; });
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".test") != 0) return false;
        *address = htonl(INADDR_LOOPBACK);
        return true;
    }
};
inline NameGate& Gate() {
    static NameGate* gate = new NameGate;
    return *gate;
}

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_now = 0;
        QVXSetClock([this] { return m_now.load(); });
        QVXSetResolver([](const std::string& name, std::uint32_t* address) { return Gate().Resolve(name, address); });
        QVXSetDebugLogSink([this](const char* line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log += line;
        });
        InitNetwork();
        QVTovrinSetSettings(QVTovrinSettings{});
        QVTovrinSereverConfig::ResetProcessState();
    }
    void TearDown() override {
        OpenGate();
        QVXSetClock(nullptr);
        QVXSetResolver(nullptr);
        QVXSetDebugLogSink(nullptr);
        ClearHostCache();
        QVTovrinSetSettings(QVTovrinSettings{});
        QVTovrinSereverConfig::ResetProcessState();
    }

    void SetNow(std::int64_t ms) { m_now = ms; }
    std::string Log() {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log;
    }
    void ClearLog() {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.clear();
    }
    // Names ending in ".test" resolve to 127.0.0.1, others never; held names wait for OpenGate.
    static void HoldName(const std::string& name) {
        std::lock_guard<std::mutex> lock(Gate().mutex);
        Gate().held.insert(name);
    }
    static void OpenGate() {
        {
            std::lock_guard<std::mutex> lock(Gate().mutex);
            Gate().held.clear();
        }
        Gate().changed.notify_all();
    }
    static int ResolveCount() { return Gate().resolves.load(); }

    // Steps until done() holds, in real time, without moving the test clock.
    template <class Step>
    static bool RunUntil(Step step, const std::function<bool()>& done, int limitMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // A loopback port with nothing listening on it.
    static std::uint16_t ClosedPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(fd);
        return ntohs(address.sin_port);
    }

private:
    std::atomic<std::int64_t> m_now{0};
    std::mutex m_logMutex;
    std::string m_log;
};

} // namespace onlinetest
