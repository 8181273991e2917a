#pragma once
// A car's seven bounded counters: counter 0 a resource that starts full at
// 2000, counters 1 to 6 empty with room for 100. Every write is held to the
// counter's bounds.
#include <cstdint>

struct BoundedCounter {
    std::int32_t m_min = 0;
    std::int32_t m_max = 0;
    std::int32_t m_value = 0;
};

class CarCounterSet {
public:
    static constexpr int kCount = 7;

    CarCounterSet();
    virtual ~CarCounterSet();
    CarCounterSet(const CarCounterSet&) = delete;
    CarCounterSet& operator=(const CarCounterSet&) = delete;

    // Counter 0 full, the others empty.
    void Reset();
    int GetValue(int index) const;
    void SetValue(int index, int value);
    // The sums are taken wide: any delta ends at a bound, never overflows.
    void AddValue(int index, int delta) { SetValue(index, Wide(std::int64_t{GetValue(index)} + delta)); }
    void SubtractValue(int index, int delta) { SetValue(index, Wide(std::int64_t{GetValue(index)} - delta)); }

private:
    static int Wide(std::int64_t value) {
        return static_cast<int>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
    }
    BoundedCounter* m_counters[kCount] = {};
};
