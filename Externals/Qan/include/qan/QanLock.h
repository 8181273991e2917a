#pragma once
// The sound engine's locking and timing primitives: a plain mutex, a polling
// read-write lock, the engine clock in seconds, a millisecond sleep and the
// calling thread's handle.

#include <pthread.h>

#include <cstdint>

// A non-recursive POSIX mutex with default attributes. It is initialised on
// construction and destroyed with the object; Init and Destroy may also be
// called explicitly (each does nothing when the mutex is already in the
// state it would produce). Locking a mutex the caller already holds waits
// forever.
class QanMutex {
public:
    QanMutex() { Init(); }
    ~QanMutex() { Destroy(); }
    QanMutex(const QanMutex&) = delete;
    QanMutex& operator=(const QanMutex&) = delete;

    void Init();
    void Destroy();
    void Lock();
    void Unlock();
    // True when the mutex was free and is now held; never waits.
    bool TryLock();

private:
    pthread_mutex_t m_mutex;
    bool m_initialised = false;
};

// A read-write lock that polls: each failed attempt sleeps 1 ms. A reader
// waits only for a writer that holds the lock, never for one that is still
// waiting, so readers may nest locks of this kind in any order. Not
// re-entrant in either mode.
class QanRWLock {
public:
    QanRWLock() = default;
    QanRWLock(const QanRWLock&) = delete;
    QanRWLock& operator=(const QanRWLock&) = delete;

    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();

private:
    std::int32_t m_readers = 0;
    std::int32_t m_writer = 0;
    QanMutex m_mutex;
};

// The engine clock: monotonic seconds.
double QanGetTime();
// Suspends the calling thread for ms milliseconds.
void QanSleep(int ms);
// The calling thread's POSIX handle.
pthread_t QanCurrentThread();

// Replaces the clock and the sleep (for tests); null restores the system's.
using QanTimeFunction = double (*)();
using QanSleepFunction = void (*)(int ms);
void QanSetTimeFunctions(QanTimeFunction time, QanSleepFunction sleep);
