/*
 * Owns the heap-allocated counters from construction to destruction; later writes, Reset included,
 * go through SetValue, which holds them to the counter's own bounds, and an index must lie in 0 to
 * 6.
 */
#include "cars/CarCounterSet.h"

CarCounterSet::CarCounterSet() {
    for (int i = 0; i < kCount; ++i) {
        m_counters[i] = new BoundedCounter;
        m_counters[i]->m_max = i == 0 ? 2000 : 100;
        m_counters[i]->m_value = i == 0 ? 2000 : 0;
    }
}

CarCounterSet::~CarCounterSet() {
    for (BoundedCounter*& counter : m_counters) {
        delete counter;
        counter = nullptr;
    }
}

void CarCounterSet::Reset() {
    SetValue(0, 2000);
    for (int i = 1; i < kCount; ++i) SetValue(i, 0);
}

int CarCounterSet::GetValue(int index) const { return m_counters[index]->m_value; }

void CarCounterSet::SetValue(int index, int value) {
    BoundedCounter& counter = *m_counters[index];
    // Writing 2500 to counter 0 stores 2000.
    if (value < counter.m_min)
        value = counter.m_min;
    else if (value > counter.m_max)
        value = counter.m_max;
    counter.m_value = value;
}
