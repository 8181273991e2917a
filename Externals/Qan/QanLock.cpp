/*
 * Wraps a pthread mutex, builds a polling reader-writer lock on it, and supplies a clock and a
 * sleep that the host can replace. The lock's waiting goes through QanSleep, so a replaced sleep
 * function also sets how it waits.
 */
#include "qan/QanLock.h"

#include <time.h>

#include <atomic>

void QanMutex::Init()
{
    if (m_initialised)
        return;
    pthread_mutex_init(&m_mutex, nullptr);
    m_initialised = true;
}

void QanMutex::Destroy()
{
    if (!m_initialised)
        return;
    pthread_mutex_destroy(&m_mutex);
    m_initialised = false;
}

void QanMutex::Lock()
{
    pthread_mutex_lock(&m_mutex);
}

void QanMutex::Unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

bool QanMutex::TryLock()
{
    return pthread_mutex_trylock(&m_mutex) == 0;
}

void QanRWLock::LockRead()
{
    for (;;) {
        // The mutex guards the two counters just briefly; the held lock is the raised count. It is
        // released before sleeping so that the current holder can get in to unlock.
        m_mutex.Lock();
        if (m_writer == 0) {
            ++m_readers;
            m_mutex.Unlock();
            return;
        }
        m_mutex.Unlock();
        QanSleep(1);
    }
}

void QanRWLock::UnlockRead()
{
    m_mutex.Lock();
    --m_readers;
    m_mutex.Unlock();
}

void QanRWLock::LockWrite()
{
    for (;;) {
        m_mutex.Lock();
        if (m_writer == 0 && m_readers == 0) {
            m_writer = 1;
            m_mutex.Unlock();
            return;
        }
        m_mutex.Unlock();
        QanSleep(1);
    }
}

void QanRWLock::UnlockWrite()
{
    m_mutex.Lock();
    --m_writer;
    m_mutex.Unlock();
}

namespace {

double SystemTime()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds from an arbitrary starting point, so only differences between two calls mean
    // anything.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 0.000000001;
}

void SystemSleep(int ms)
{
    if (ms <= 0)
        return;
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the remaining time back into wait, so the loop sleeps just
    // the rest.
    while (nanosleep(&wait, &wait) != 0) {
    }
}

std::atomic<QanTimeFunction> g_time{&SystemTime};
std::atomic<QanSleepFunction> g_sleep{&SystemSleep};

} // namespace

double QanGetTime()
{
    return g_time.load(std::memory_order_acquire)();
}

void QanSleep(int ms)
{
    g_sleep.load(std::memory_order_acquire)(ms);
}

pthread_t QanCurrentThread()
{
    return pthread_self();
}

void QanSetTimeFunctions(QanTimeFunction time, QanSleepFunction sleep)
{
    // Null restores the system function.
    g_time.store(time ? time : &SystemTime, std::memory_order_release);
    g_sleep.store(sleep ? sleep : &SystemSleep, std::memory_order_release);
}
