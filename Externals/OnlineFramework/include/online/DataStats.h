#pragma once
// Time-stamped samples that answer sums and averages over a recent window.
// Samples are stamped with the framework's monotonic clock (microseconds);
// at most 500 are kept, the oldest dropped first.
#include <cstdint>
#include <map>

#include "online/Event.h"
#include "online/OnlineClock.h"

template <typename T>
class CDataStats {
public:
    static constexpr std::uint32_t kDefaultMaxSamples = 500;

    void AddData(T value) {
        m_lock.LockWrite();
        m_samples.emplace(GetOnlineClock().GetMonotonicUs(), value);
        while (m_nMaxSamples != 0 && m_samples.size() > m_nMaxSamples) m_samples.erase(m_samples.begin());
        m_lock.UnlockWrite();
    }
    // Sum of the samples of the last `seconds` whole seconds; every sample
    // when that is below one second.
    T GetSum(float seconds) {
        std::uint32_t count = 0;
        return Window(seconds, count);
    }
    // Their sum divided by their count; 0 for an empty window.
    T GetAverage(float seconds) {
        std::uint32_t count = 0;
        const T sum = Window(seconds, count);
        return count ? sum / static_cast<T>(count) : T();
    }
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_samples.size()); }

private:
    T Window(float seconds, std::uint32_t& count) {
        m_lock.LockRead();
        const std::int64_t window = static_cast<std::int64_t>(seconds > 0.0f ? seconds : 0.0f) * 1000000;
        const std::int64_t now = GetOnlineClock().GetMonotonicUs();
        T sum = T();
        for (auto it = m_samples.rbegin(); it != m_samples.rend(); ++it) {
            if (window != 0 && now - it->first > window) break;
            sum += it->second;
            ++count;
        }
        m_lock.UnlockRead();
        return sum;
    }

    CReadWriteLock m_lock;
    std::multimap<std::int64_t, T> m_samples;
    std::uint32_t m_nMaxSamples = kDefaultMaxSamples;
};
